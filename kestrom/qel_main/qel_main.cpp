#include "qel_main.h"

#include "kestrom_reload_manager.h"
#include "kestrom_startup.h"
#include "platform_message_box.h"
#include "platform_signals.h"
#include "qel_application.h"
#include "qel_application_window.h"
#include "qel_clock.h"
#include "qel_commandline.h"
#include "qel_events.h"
#include "qel_launch_flags.h"
#include "qel_log.h"
#include "qel_program.h"
#include "qel_runner.h"
#include "qel_settings.h"
#include "qel_system_utils.h"
#include "qel_tweakable.h"
#include "qel_window.h"
#include "thread/qel_task_pool.h"
#include "virtualfilesystem.h"

#include <SDL.h>

#include <cstdio>
#include <string>

namespace
{
constexpr const char* kGameName = "Dravik";
constexpr const char* kContentArchive = "dravik.qel";

// SDL or its video part could not start.
constexpr int SDL_FAILED_EXIT_CODE = 1;
// The program's graphics could not be made; the user has seen why.
constexpr int RENDER_BACKEND_EXIT_CODE = 1;

// The front end of the least application: it has nothing to show yet.
class CFrontEndIdler : public CIdler
{
public:
    void OnInputEvent(const SQelInputEvent& event) override {}
};

// Stands for the game's application until it exists: it starts, runs empty front-end frames and quits through
// the quit handshake when the operating system asks.
class CLeastApplication : public CApplication
{
public:
    explicit CLeastApplication(const SApplicationModeFlags& modeFlags) : CApplication(kGameName, modeFlags)
    {
        SetPendingIdler(new CFrontEndIdler);
    }
};

// What the entry made, in the order it made it; everything is optional so that every early exit can end through
// the same shutdown.
struct SProgramParts
{
    CQelRunnerHost* m_RunnerHost = nullptr;
    CQelApplicationWindowSDL* m_Window = nullptr;
    bool m_StartupObjects = false;
    bool m_TaskThreads = false;
};

void StopTaskPools()
{
    CTaskPool& shortPool = GetShortTaskPool();
    StopTaskThreads(shortPool, shortPool.GetWorkerCount());
    CTaskPool& longPool = GetLongTaskPool();
    StopTaskThreads(longPool, longPool.GetWorkerCount());
}

bool ShutdownProgram(SProgramParts& parts)
{
    if (parts.m_RunnerHost)
    {
        SetRunnerHost(nullptr);
        delete parts.m_RunnerHost;
        parts.m_RunnerHost = nullptr;
    }
    if (parts.m_Window)
    {
        delete parts.m_Window;
        parts.m_Window = nullptr;
    }
    InstallReloadManager(nullptr);
    DestroyEventPump();
    DestroyProgram();
    PlatformRemoveQuitSignalHandlers();
    SDL_Quit();
    CQelWindow::DestroyGlobal();
    DestroyCommandLine();
    if (parts.m_StartupObjects)
    {
        ShutdownStartupObjects();
        DestroyStartupObjectList();
    }
    if (parts.m_TaskThreads)
        StopTaskPools();
    return VfsShutdown();
}

// Until the game's launch-option parser exists, the engine's flags are the only ones: each option is offered as
// its name, or its name, '=' and its value.
void ParseLaunchFlags(const CQelCommandLine& commandLine)
{
    for (const CQelCommandLine::SOption& option : commandLine.GetOptions())
        ParseEngineLaunchFlag(option.m_Value.empty() ? option.m_Name : option.m_Name + "=" + option.m_Value);
}

// False when SDL's event part, or with graphics its video part, cannot start.
bool InitSdlAndProgram()
{
    // SIGINT and SIGTERM stay with the engine's handlers.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_EVENTS) != 0)
    {
        QEL_LOG_ERROR("SDL_Init failed: %s\n", SDL_GetError());
        return false;
    }
    const bool videoStarted = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;

    if (CQelSettingsManager* settings = GetSettingsManager())
        settings->LoadSettingsFile();
    CreateSystemAndClock();

    CQelProgram* program = CreateProgram(nullptr);
    SInputDeviceSettings deviceSettings;
    deviceSettings.m_NoGraphicsFlag = g_NoGraphics;
    CreateInputDevices(program, SInputDeviceChoice{}, deviceSettings);

    if (!videoStarted && program->HasGraphics())
    {
        QEL_LOG_ERROR("SDL_InitSubsystem( SDL_INIT_VIDEO ) failed.\n");
        return false;
    }
    return true;
}

// With graphics: the program's window with its drawing context. False when it could not be made.
bool CreateProgramWindow(SProgramParts& parts)
{
    CQelProgram* program = GetProgram();
    if (!program || !program->HasGraphics())
        return true;
    const SQelWindowSettings windowSettings;
    parts.m_Window = new CQelApplicationWindowSDL(BuildWindowDescription(kGameName, windowSettings));
    CQelApplicationWindow* const windows[] = {parts.m_Window};
    CreateNativeWindows(windows, 1);
    DrainSdlEventQueue();
    if (!parts.m_Window->GetNativeWindow() || !parts.m_Window->GetGLContext())
        return false;
    CQelApplicationWindowSDL* const sdlWindows[] = {parts.m_Window};
    InitWindowGraphics(sdlWindows, 1, windowSettings);
    return true;
}
} // namespace

int QelMain(int argc, char** argv)
{
    CHighPerformanceClock startupClock;
    startupClock.Start();
    std::setvbuf(stdout, nullptr, _IONBF, 512);
    std::setvbuf(stderr, nullptr, _IONBF, 512);

    // The thread record must be switched on before anything logs, so that IsMainThread answers truly.
    EnableThreadInfo(true);
    SetCurrentThreadName("Main Thread");
    SetCurrentThreadIsMain(true);
    // SIGINT and SIGTERM, also during the start-up, become a quit through the quit handshake of the first frame.
    PlatformInstallQuitSignalHandlers();

    // A command line that fails to parse leaves an empty option set; the program runs on.
    CreateCommandLine(argc, argv);
    ApplyTweakablesFromCommandLine(argc, argv);
    const CQelCommandLine& commandLine = *GetCommandLine();
    // Passwords and tokens given on the command line never reach a log file.
    const std::string options = MaskLaunchArgumentText(commandLine.ToText());
    QEL_LOG_DEBUG("Command line: %s", options.empty() ? "(no options)" : options.c_str());

    CQelWindow::GetOrCreate();
    SProgramParts parts;
    parts.m_RunnerHost = new CQelRunnerHost;
    SetRunnerHost(parts.m_RunnerHost);

    std::string userdir;
    const bool hasUserdir = commandLine.FindOptionValue("userdir", userdir);
    const int mountResult = StartupMountFileSystem(hasUserdir ? userdir.c_str() : nullptr, kGameName, kContentArchive);
    if (mountResult != 0)
    {
        ShutdownProgram(parts);
        return mountResult;
    }

    InitTaskThreads();
    parts.m_TaskThreads = true;
    ParseLaunchFlags(commandLine);
    RunStartupObjects();
    parts.m_StartupObjects = true;

    if (!InitSdlAndProgram())
    {
        ShutdownProgram(parts);
        return SDL_FAILED_EXIT_CODE;
    }
    GetOOSCheckSettings().ApplyToGlobals();
    CreateKestromReloadManager();
    if (!GetEventPump())
        CreateEventPump()->StopTextInput();

    if (!CreateProgramWindow(parts))
    {
        QEL_LOG_ERROR("Failed creating render backend");
        PlatformShowMessageBox("Error", "Failed creating render backend.");
        ShutdownProgram(parts);
        return RENDER_BACKEND_EXIT_CODE;
    }

    SApplicationModeFlags modeFlags;
    modeFlags.m_DebugMode = g_DebugMode;
    modeFlags.m_ReleaseMode = g_ReleaseMode;
    modeFlags.m_Develop = g_Develop;
    modeFlags.m_DebugOrDevelop = g_DebugOrDevelop;
    parts.m_RunnerHost->AddRunner(new CQelLegacyApplicationRunner(new CLeastApplication(modeFlags)));
    parts.m_RunnerHost->m_Running = true;
    InitRunners(*parts.m_RunnerHost);

    QEL_LOG_DEBUG("Total startup duration: %f seconds", startupClock.GetElapsed());

    RunRunners(*parts.m_RunnerHost);
    ShutdownProgram(parts);
    return 0;
}
