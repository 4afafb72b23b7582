#include "qel_main.h"

#include "files/virtualfilesystem.h"
#include "kestrom_reload_manager.h"
#include "kestrom_startup.h"
#include "log/qel_log.h"
#include "platform_signals.h"
#include "qel_application.h"
#include "qel_application_window.h"
#include "qel_context_owner.h"
#include "qel_crash_report.h"
#include "qel_events.h"
#include "qel_game_setup.h"
#include "qel_graphics_settings.h"
#include "qel_launch_flags.h"
#include "qel_program.h"
#include "qel_runner.h"
#include "qel_window.h"
#include "settings/qel_commandline.h"
#include "settings/qel_settings.h"
#include "settings/qel_tweakable.h"
#include "system/qel_clock.h"
#include "system/qel_system_utils.h"
#include "thread/qel_task_pool.h"

#include <SDL.h>

#include <cstdio>
#include <string>

namespace
{
// No game registered its setup.
constexpr int NO_GAME_SETUP_EXIT_CODE = 1;
// SDL or its video part could not start.
constexpr int SDL_FAILED_EXIT_CODE = 1;
// The program's graphics could not be made; the user has seen why.
constexpr int RENDER_BACKEND_EXIT_CODE = 1;
// The game setup made nothing to run.
constexpr int NO_RUNNER_EXIT_CODE = 1;

// What the entry made, in the order it made it; everything is optional so that every early exit can end through
// the same shutdown.
struct SProgramParts
{
    CQelGameSetup* m_Setup = nullptr;
    CQelRunnerHost* m_RunnerHost = nullptr;
    bool m_Loggers = false;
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
    if (parts.m_Setup)
        parts.m_Setup->BeforeShutdown();
    if (parts.m_RunnerHost)
    {
        SetRunnerHost(nullptr);
        delete parts.m_RunnerHost;
        parts.m_RunnerHost = nullptr;
    }
    if (parts.m_Setup)
    {
        // The render thread lets go of the window's context while the window still exists.
        parts.m_Setup->GetContextOwner().ShutdownGraphics();
        parts.m_Setup->DestroyWindows();
        // The session closes before the contexts that may still talk to it.
        parts.m_Setup->GetContextOwner().ShutdownOnlineServices();
        parts.m_Setup->GetContextOwner().ShutdownContexts();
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
    // The setup's log files close before the file system goes.
    if (parts.m_Setup)
    {
        if (parts.m_Loggers)
            parts.m_Setup->DestroyLoggers();
        delete parts.m_Setup;
        parts.m_Setup = nullptr;
    }
    return VfsShutdown();
}

// With graphics: the setup's windows. A window that could not be made leaves the render back end without one,
// which then fails.
void CreateProgramWindows(CQelGameSetup& setup)
{
    setup.CreateWindows();
    const CQelArray<CQelApplicationWindow*>& windows = setup.GetWindows();
    if (windows.GetSize() > 0)
        CreateNativeWindows(windows.begin(), windows.GetSize());
    DrainSdlEventQueue();
}

// The swap interval of every native window, once the render back end is up; from then on the window follows the
// display-mode and fullscreen-resolution settings.
void InitProgramWindowGraphics(CQelGameSetup& setup)
{
    CQelArray<CQelApplicationWindowSDL*> sdlWindows;
    for (CQelApplicationWindow* window : setup.GetWindows())
    {
        CQelApplicationWindowSDL* sdlWindow = dynamic_cast<CQelApplicationWindowSDL*>(window);
        if (sdlWindow && sdlWindow->GetNativeWindow())
            sdlWindows.Add(sdlWindow);
    }
    if (sdlWindows.IsEmpty())
        return;
    InitWindowGraphics(sdlWindows.begin(), sdlWindows.GetSize(), MakeWindowSettings());
    ConnectWindowToGraphicsSettings(&setup, setup.AllowsWindowModeChange());
}
}  // namespace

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
    // Passwords and tokens given on the command line never reach a log file or a crash report.
    SetMaskedLaunchArguments(argc, argv);
    const std::string& options = GetMaskedLaunchArguments();
    QEL_LOG_DEBUG("Command line: %s", options.empty() ? "(no options)" : options.c_str());

    CQelWindow::GetOrCreate();
    SProgramParts parts;
    // The game's setup names the program and its content archive, so it comes before the file system.
    parts.m_Setup = CreateGameSetup();
    if (!parts.m_Setup)
    {
        ShutdownProgram(parts);
        return NO_GAME_SETUP_EXIT_CODE;
    }
    CQelGameSetup& setup = *parts.m_Setup;
    parts.m_RunnerHost = new CQelRunnerHost;
    SetRunnerHost(parts.m_RunnerHost);

    std::string userdir;
    const bool hasUserdir = commandLine.FindOptionValue("userdir", userdir);
    const int mountResult =
        StartupMountFileSystem(hasUserdir ? userdir.c_str() : nullptr, setup.GetName(), setup.GetArchiveName());
    if (mountResult != 0)
    {
        ShutdownProgram(parts);
        return mountResult;
    }

    // From here on a crash leaves a crash folder in the user folder and starts the crash-report program.
    InstallCrashHandler(setup);

    setup.CreateLoggers();
    parts.m_Loggers = true;

    InitTaskThreads();
    parts.m_TaskThreads = true;
    setup.HandleCommandLine(argc, argv);
    RunStartupObjects();
    parts.m_StartupObjects = true;

    if (!setup.InitSdlAndProgram())
    {
        ShutdownProgram(parts);
        return SDL_FAILED_EXIT_CODE;
    }
    GetOOSCheckSettings().ApplyToGlobals();
    CreateKestromReloadManager();
    if (!GetEventPump())
        CreateEventPump()->StopTextInput();

    CreateProgramWindows(setup);
    // A failed render back end has logged and shown its message; the program ends through the same shutdown.
    if (!setup.InitPlatformServices())
    {
        ShutdownProgram(parts);
        return RENDER_BACKEND_EXIT_CODE;
    }
    InitProgramWindowGraphics(setup);

    CQelArray<CQelRunner*> runners;
    setup.CreateRunners(*parts.m_RunnerHost, runners);
    // Without a runner nothing would ever run a frame or ask to quit.
    if (runners.GetSize() == 0)
    {
        QEL_LOG_ERROR("The game setup made no runner: nothing to run");
        ShutdownProgram(parts);
        return NO_RUNNER_EXIT_CODE;
    }
    for (CQelRunner* runner : runners)
        parts.m_RunnerHost->AddRunner(runner);
    setup.ChooseContent();
    setup.AfterContent();
    parts.m_RunnerHost->m_Running = true;
    InitRunners(*parts.m_RunnerHost);

    const double startupSeconds = startupClock.GetElapsed();
    QEL_LOG_DEBUG("Total startup duration: %f seconds", startupSeconds);
    SendStartupTimerTelemetry(setup.GetContextOwner().GetOnlineServicesHandle(), startupSeconds);

    RunRunners(*parts.m_RunnerHost);
    ShutdownProgram(parts);
    return 0;
}
