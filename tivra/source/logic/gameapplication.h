// The game application: the object the runner steps every frame. It initialises the game in timed phases
// (localisation, script system, session, databases), makes the null objects of every game type, loads the game's
// databases in their fixed order, checks the game data against the shipped data, reloads content folders when they
// change, switches between the console idlers of the program's states and refreshes the game every frame.
#pragma once

#include "containers/qel_array.h"
#include "game_database.h"
#include "marrun_application.h"
#include "settings/qel_reload_manager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CFileWatchReloader;
class CGameSynchronizationManager;
class CTask;

// Reads every define again on request: registered with the reload manager under "defines".
class CDefinesReloader : public CReloadDispatcher
{
public:
    bool ReloadWithArguments(const std::vector<std::string>& arguments) override { return Reload(); }
    bool ReloadAll() override { return Reload(); }

    // Reads the defines and logs their number followed by " defines loaded"; false when they were not read.
    bool Reload();
};

class CGameApplication : public CMarrunApplication
{
public:
    // The full initialisation also loads the game and enters the front end; an application that does those
    // itself (the interface application) starts without it.
    CGameApplication(const SApplicationModeFlags& modeFlags, bool fullInitialization);
    ~CGameApplication() override;

    void Init() override;
    // The base shutdown, then the session stops.
    void Shutdown() override;
    // The idler's logic, then the contexts' frame step and the end of the graphics frame, then the game's refresh.
    void UpdateApplication() override;

    // The front end and the four game states, each with its console idler; the switch takes effect at the end of
    // the next frame.
    void GoToFrontEnd() override;
    void StartNewGame(std::unique_ptr<SMarrunHostOptions> options) override;
    void LoadSavegame(std::unique_ptr<CFile> file, std::unique_ptr<SMarrunHostOptions> options) override;
    void JoinServer(const std::string& address, const std::string& password) override;
    void JoinServerEntry(const SMarrunServerEntry& entry, const std::string& password) override;
    void StartGame(CQelGameSetup* setup) override;
    CMarrunMapGraphics* GetMapGraphics() override { return nullptr; }
    CMarrunMainView* GetMainView() override { return nullptr; }

    // "Init Game..." to "Init Game Done": the null objects, the main database list and what follows it, the
    // content-folder reloaders and the data checksum.
    void InitGame();
    // Refreshes the countries whose modifier changed, holding the interface mutex and then the game-state lock.
    virtual void PerFrameGameUpdate();
    // Waits for the post-load map step when one runs as a task.
    virtual void WaitForLoadTask();

    virtual void AddPreGraphicsDatabases(CQelArray<SDatabaseObjectFunctions>& list);
    virtual void AddPartyDatabases(CQelArray<SDatabaseObjectFunctions>& list);
    virtual void AddGameDatabases(CQelArray<SDatabaseObjectFunctions>& list);
    // The application group of null objects, then list A and list B.
    virtual void LoadPreGraphicsDatabases();
    // Runs after the main database list and its following readers.
    virtual void OnGameDatabasesLoaded() {}

    // One content-folder reloader per watched folder, in their fixed order.
    void RegisterReloadWatchers();
    // The launcher's text of a save: the local player's country, "observer" wording for an observer.
    std::string GetLauncherSaveDescription();

    bool IsFullInitialization() const { return m_FullInitialization; }
    bool IsDebugMode() const { return GetModeFlags().m_DebugMode; }
    const CQelArray<std::unique_ptr<CFileWatchReloader>>& GetReloaders() const { return m_Reloaders; }
    CDefinesReloader* GetDefinesReloader() const { return m_DefinesReloader.get(); }
    // Whether the data checksum matched the shipped data's at the last InitGame.
    bool HasVerifiedData() const { return m_DataVerified; }

private:
    // Compares the data checksum with the shipped data's, tells the achievements, and logs the identity lines in
    // debug mode.
    void VerifyContent();
    void AddReloader(const char* folder, const char* name, bool debugOnly,
                     std::function<void(const std::string&)> reload);

    std::unique_ptr<CGameSynchronizationManager> m_SynchronizationManager;
    std::unique_ptr<CDefinesReloader> m_DefinesReloader;
    CQelArray<std::unique_ptr<CFileWatchReloader>> m_Reloaders;
    bool m_FullInitialization;
    bool m_DataVerified = false;
};

// The game application while one exists, else null.
CGameApplication* GetGameApplication();

// A start-up progress text: to the standard output (flushed) and to the dedicated-server log.
void PrintGameProgress(const char* text);

// The fourteen names of event targets that the game gives ids first, in order.
const CQelArray<uint16_t>& GetBuiltInEventTargetNames();
