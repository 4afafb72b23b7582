// The game-setup object: tells the engine which program it runs (name, identifier, version, content archive),
// owns the application windows and adds the runners. The game derives from it and registers a factory.
#pragma once

#include "containers/qel_array.h"
#include "qel_connect_arguments.h"

#include <cstdint>
#include <memory>
#include <vector>

class CContextOwner;
class CQelApplicationWindow;
class CSystemSettings;
class CQelRunner;
struct CQelRunnerHost;
struct SBuildRevision;
struct SQelCrashReportSettings;

class CQelGameSetup
{
public:
    // Publishes this setup as the process's one setup.
    CQelGameSetup();
    CQelGameSetup(const CQelGameSetup&) = delete;
    CQelGameSetup& operator=(const CQelGameSetup&) = delete;
    // Clears the published pointer and destroys the windows still held.
    virtual ~CQelGameSetup();

    // Window title and user-folder name.
    virtual const char* GetName() const = 0;
    virtual const char* GetGameId() const { return GetName(); }
    // File name of the content archive the user-folder set-up mounts.
    virtual const char* GetArchiveName() const = 0;
    virtual const char* GetVersion() const { return "TestVersion"; }
    virtual bool UsesProgramFolderAsUserFolder() const { return false; }
    // Discovery and mounting of downloadable content and mods.
    virtual void ChooseContent() = 0;
    // Made once the file system is mounted; torn down by DestroyLoggers before the setup goes.
    virtual void CreateLoggers() {}
    virtual void DestroyLoggers() {}
    // Runs right after ChooseContent.
    virtual void AfterContent() {}
    virtual void OnHook() {}
    // With graphics, one window titled with the program's name.
    virtual void CreateWindows();
    // Appends the program's runners to the list; the caller hands them to the host.
    virtual void CreateRunners(CQelRunnerHost& host, CQelArray<CQelRunner*>& runners) {}
    // Opens the online-services session with the game's identifier and version, then lets the context owner make
    // its contexts. False when the render back end could not be made (the user has been told).
    virtual bool InitPlatformServices();
    virtual void OnGameStep() {}
    // Main thread, first thing of the shutdown: the windows, the online-services session and the task pools are
    // still there. Work that must not outlive them is stopped here.
    virtual void BeforeShutdown() {}
    virtual bool AllowsWindowModeChange() const { return false; }
    virtual bool IsCrashReportEnabled() const { return true; }
    // Fills in the program's crash-report settings over the record's defaults; the engine's setup keeps them.
    virtual void GetCrashReportSettings(SQelCrashReportSettings& settings) const {}
    // Offers each command-line option to the engine's launch-flag parser.
    virtual void HandleCommandLine(int32_t argc, const char* const* argv);
    // One record per source tree of the build.
    virtual void GetBuildRevisions(std::vector<SBuildRevision>& revisions) const = 0;
    // Made on the first request and kept by the setup. Its graphics settings list the displays when it is made,
    // so the first request comes after SDL's video part started.
    virtual CSystemSettings* GetSystemSettings();

    // SDL's event and video parts, the system settings (marked started), the settings file with the editor
    // settings handed to the process logger, the system object and clock, and the program with its input devices.
    // False when SDL's event part cannot start, or its video part while the program has graphics.
    bool InitSdlAndProgram();

    // Deletes every window and empties the list.
    void DestroyWindows();
    const CQelArray<CQelApplicationWindow*>& GetWindows() const { return m_Windows; }
    CContextOwner& GetContextOwner() { return *m_ContextOwner; }

    // The server the launch options ask to join, with its password; empty until the options name one.
    SQelConnectRequest& GetConnectRequest() { return m_ConnectRequest; }
    const SQelConnectRequest& GetConnectRequest() const { return m_ConnectRequest; }
    const std::string& GetConnectPassword() const { return m_ConnectRequest.m_Password; }
    void SetConnectRequest(const SQelConnectRequest& request) { m_ConnectRequest = request; }
    // Once the join has been asked for, so that a return to the front end does not join again.
    void ClearConnectRequest() { m_ConnectRequest = SQelConnectRequest(); }

protected:
    std::unique_ptr<CContextOwner> m_ContextOwner;
    std::unique_ptr<CSystemSettings> m_SystemSettings;
    CQelArray<CQelApplicationWindow*> m_Windows;
    SQelConnectRequest m_ConnectRequest;
};

// The process's setup while one exists, else null.
CQelGameSetup* GetGameSetup();

// The game registers its setup's maker from a static initialiser; the engine cannot name the game's class.
using TGameSetupFactory = CQelGameSetup* (*)();
void SetGameSetupFactory(TGameSetupFactory factory);
// A new setup from the registered factory; null when none is registered.
CQelGameSetup* CreateGameSetup();

// Registers a factory during static initialisation.
struct SGameSetupRegistrar
{
    explicit SGameSetupRegistrar(TGameSetupFactory factory) { SetGameSetupFactory(factory); }
};
