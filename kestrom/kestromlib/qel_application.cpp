#include "qel_application.h"

#include "files/checksum.h"
#include "files/qel_file_watcher.h"
#include "log/qel_log.h"
#include "platform_signals.h"
#include "platform_thread.h"
#include "qel_application_tweakables.h"
#include "qel_context_owner.h"
#include "qel_engine_settings.h"
#include "qel_events.h"
#include "qel_game_setup.h"
#include "qel_graphics_frame.h"
#include "qel_gui_asset_loading.h"
#include "qel_gui_context.h"
#include "qel_mouse.h"
#include "qel_program.h"
#include "qel_window.h"
#include "qel_yund_wrapper.h"
#include "settings/qel_commandline.h"
#include "settings/qel_settings.h"
#include "system/qel_clock.h"

#include <SDL.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace
{
constexpr size_t kWorkingBufferSize = 52428800;
constexpr const char* kChecksumManifest = "checksum_manifest.txt";
// Seconds between two looks at the watched files.
constexpr double kFileWatcherInterval = 0.25;

CApplication* s_Application = nullptr;
uint32_t s_FrameNumber = 0;
}  // namespace

CApplication* GetApplication()
{
    return s_Application;
}

uint32_t GetFrameNumber()
{
    return s_FrameNumber;
}

int32_t ChooseMainThreadProcessor(uint64_t processMask)
{
    const int32_t count = std::popcount(processMask);
    if (count < 2)
        return -1;
    const int32_t wanted = std::min(count, count / 2 + 1);
    int32_t seen = 0;
    for (int32_t processor = 0; processor < 64; ++processor)
    {
        if (((processMask >> processor) & 1) != 0 && ++seen == wanted)
            return processor;
    }
    return -1;
}

void PinMainThread()
{
    uint64_t mask = 0;
    if (!PlatformGetCurrentThreadAffinityMask(mask))
        return;
    const int32_t processor = ChooseMainThreadProcessor(mask);
    if (processor < 0)
        return;
    if (!PlatformPinCurrentThread(uint64_t{1} << processor))
        QEL_LOG_ERROR("The main thread could not be tied to processor %d", processor);
}

// ---------------------------------------------------------------------------------------------------------------
// Quit handshake

void CQuitHandshake::AddListener(const void* owner, TQuitListenerFunction function)
{
    // A listener without a function could never answer; refusing it here keeps the handshake from stalling.
    if (!function)
    {
        QEL_LOG_ERROR("A quit listener without a function was not added");
        return;
    }
    m_Listeners.Add(SListener{owner, std::move(function)});
}

void CQuitHandshake::RemoveListener(const void* owner)
{
    for (int32_t i = 0; i < m_Listeners.GetSize(); ++i)
    {
        if (m_Listeners[i].m_Owner != owner)
            continue;
        m_Listeners.EraseAt(i);
        // A listener added after the handshake began lies past the limit and was never counted in it.
        if (i < m_Limit)
            --m_Limit;
        // m_Index is the listener being asked; Advance steps past it, so the one that moves into a removed
        // current slot must be stepped onto, not over.
        if (i <= m_Index)
            --m_Index;
        return;
    }
}

void CQuitHandshake::Begin()
{
    if (m_State != QUIT_HANDSHAKE_IDLE)
        return;
    m_State = QUIT_HANDSHAKE_ASKING;
    m_Index = -1;
    m_Limit = m_Listeners.GetSize();
    ++m_TokenCounter;
}

void CQuitHandshake::Advance()
{
    while (m_State == QUIT_HANDSHAKE_ASKING)
    {
        ++m_Index;
        if (m_Index >= m_Limit)
            break;
        ++m_TokenCounter;
        // Copied: the listener may add or remove listeners while it runs.
        const TQuitListenerFunction function = m_Listeners[m_Index].m_Function;
        function(CQelPtr<CShutdownController>(new CShutdownController(m_TokenCounter, this)));
    }
    if (m_State == QUIT_HANDSHAKE_ASKING && m_Index >= m_Limit)
        m_State = QUIT_HANDSHAKE_AGREED;
}

CShutdownController::CShutdownController(int32_t id, CQuitHandshake* handshake) : m_Id(id), m_Handshake(handshake)
{
}

CShutdownController::~CShutdownController()
{
    if (IsCurrent() && m_Handshake->m_State == QUIT_HANDSHAKE_HELD)
        m_Handshake->m_State = QUIT_HANDSHAKE_ASKING;
}

bool CShutdownController::IsCurrent() const
{
    return m_Handshake && m_Handshake->m_TokenCounter == m_Id;
}

bool CShutdownController::Hold()
{
    if (!IsCurrent() || m_Handshake->m_State != QUIT_HANDSHAKE_ASKING)
        return false;
    m_Handshake->m_State = QUIT_HANDSHAKE_HELD;
    return true;
}

// Only the token that holds the quit may answer it: an old token must not restart or end a later handshake.
bool CShutdownController::Cancel()
{
    if (!IsCurrent() || m_Handshake->m_State != QUIT_HANDSHAKE_HELD)
        return false;
    m_Handshake->m_State = QUIT_HANDSHAKE_IDLE;
    return true;
}

bool CShutdownController::Proceed()
{
    if (!IsCurrent() || m_Handshake->m_State != QUIT_HANDSHAKE_HELD)
        return false;
    m_Handshake->m_State = QUIT_HANDSHAKE_ASKING;
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Application

CApplication::CApplication(const std::string& name, const SApplicationModeFlags& modeFlags,
                           const std::string& versionName)
    : m_Name(name), m_QuitHandshake(new CQuitHandshake), m_ModeFlags(modeFlags),
      m_Checksum(std::make_unique<CChecksum>(versionName)), m_WantedWorkingBufferSize(kWorkingBufferSize)
{
    if (CQelGameSetup* setup = GetGameSetup())
        m_ContextOwner = &setup->GetContextOwner();
    s_Application = this;
    SetApplicationWindowHooks(this);
    CQelProgram* program = GetProgram();
    if (program && program->HasGraphics())
        SDL_ShowCursor(SDL_DISABLE);
}

CApplication::~CApplication()
{
    // The idlers go before the application is unpublished: their destructors may still ask for it.
    m_PreviousIdler.reset();
    m_PendingIdler.reset();
    m_CurrentIdler.reset();
    // Without a shutdown the "gui" reloader would outlive the application that registered it.
    StopGuiAssets();
    if (GetApplicationWindowHooks() == this)
        SetApplicationWindowHooks(nullptr);
    if (s_Application == this)
        s_Application = nullptr;
}

void CApplication::Init()
{
    m_WorkingBuffer.reset(new uint8_t[m_WantedWorkingBufferSize]);
    m_WorkingBufferSize = m_WantedWorkingBufferSize;
    ApplyInputTypeSetting();
    CQelProgram* program = GetProgram();
    if (program && m_ContextOwner)
        program->SetControllerGroup(m_ContextOwner->GetControllerGroup());
    PinMainThread();
    StartGuiAssets();
    OnInit();
    // The settings file always holds every registered setting after a start, also on the first start.
    if (CQelSettingsManager* settings = GetSettingsManager())
        settings->SaveSettingsFile();
    if (program && program->HasGraphics())
    {
        CQelCompoundSettingsReader reader;
        ReadCompoundSettingsFile(reader);
    }
}

void CApplication::Shutdown()
{
    OnShutdown();
    StopGuiAssets();
}

void CApplication::StartGuiAssets()
{
    CQelGuiContext* gui = m_ContextOwner ? m_ContextOwner->GetGuiContext() : nullptr;
    if (!gui || m_GuiReloaderRegistered)
        return;
    RegisterGuiAssetReloader(gui);
    m_GuiReloaderRegistered = true;
    gui->LoadGuiFiles(false, QEL_GUI_FOLDER, GetGuiExclusions(), nullptr);
    const CQelCommandLine* commandLine = GetCommandLine();
    if (!commandLine || !commandLine->HasOption("filewatcher") || commandLine->HasOption("nofilewatcher"))
        return;
    m_FileWatcher = std::make_unique<CQelFileWatcher>();
    m_FileWatcher->WatchFolder(QEL_GUI_FOLDER, QEL_GUI_FOLDER, ".gui");
    if (!::GetFileWatcher())
        SetFileWatcher(m_FileWatcher.get());
    QEL_LOG_DEBUG("File watcher on: %d .gui files watched", m_FileWatcher->GetWatchedFileCount());
}

void CApplication::StopGuiAssets()
{
    if (m_FileWatcher && ::GetFileWatcher() == m_FileWatcher.get())
        SetFileWatcher(nullptr);
    m_FileWatcher.reset();
    if (!m_GuiReloaderRegistered)
        return;
    m_GuiReloaderRegistered = false;
    UnregisterGuiAssetReloader();
}

void CApplication::Update()
{
    if (m_Quit || m_QuitConfirmed)
        return;
    // Whatever else set SDL's cursor in between, the one the mouse chose is shown.
    ApplyRequestedCursor();
    DoFrame();
}

CQelEvents* CApplication::GetFrameEventPump() const
{
    return m_EventPump ? m_EventPump : GetEventPump();
}

double CApplication::ReadClock() const
{
    if (m_Clock)
        return m_Clock->GetElapsed();
    CHighPerformanceClock* clock = GetGlobalClock();
    return clock ? clock->GetElapsed() : 0.0;
}

void CApplication::DoFrame()
{
    s_FrameNumber = static_cast<uint32_t>(m_FrameCounter);
    // The platform's callbacks: the matchmaking announces hosted games from here.
    if (m_ContextOwner)
    {
        if (IMatchmakingContext* matchmaking = m_ContextOwner->GetMatchmakingContext())
            matchmaking->ProcessEvents();
    }
    GetYundWrapper().RunCallbacks();

    CQelProgram* program = GetProgram();
    CMouse* mouse = program ? program->GetMouse() : nullptr;
    bool osQuit = false;
    if (CQelEvents* pump = GetFrameEventPump())
    {
        osQuit = pump->PumpEvents(m_CurrentIdler.get(), mouse, program ? program->GetKeyboard() : nullptr,
                                  program ? program->GetTouchDevice() : nullptr,
                                  program ? program->GetControllerGroup() : nullptr);
    }
    // SIGINT and SIGTERM are the operating system asking to quit, like SDL's quit event.
    if (PlatformTakeQuitSignal())
        osQuit = true;
    if (mouse)
    {
        mouse->ClearPolledFlag();
        mouse->UpdatePosition();
    }

    CQuitHandshake& handshake = *m_QuitHandshake;
    if (osQuit)
        handshake.Begin();
    if (handshake.GetState() == QUIT_HANDSHAKE_ASKING)
        handshake.Advance();
    if (handshake.GetState() == QUIT_HANDSHAKE_AGREED)
    {
        m_QuitConfirmed = true;
        if (m_CurrentIdler)
            m_CurrentIdler->OnQuit();
    }
    if (m_QuitConfirmed)
    {
        QEL_LOG_DEBUG("Quit: Quit event from os");
        m_Quit = true;
        return;
    }

    // Without a graphics root nothing throttles the frame here.
    SDL_Delay(0);

    const double now = ReadClock();
    m_FrameDelta = m_FrameStart == 0.0 ? GetFixedFrameTime() : now - m_FrameStart;
    m_FrameStart = now;

    // Files edited on disk are reloaded between frames, a few times a second.
    if (m_FileWatcher)
        m_FileWatcher->PollEvery(now, kFileWatcherInterval);
    UpdateApplication();
    if (m_CurrentIdler)
        m_CurrentIdler->Update(true);
    m_FrameEnd = ReadClock();

    if (m_SwitchPending)
        SwitchToPendingIdler();

    ++m_FrameCounter;
    if (m_FrameCounter == 0)
        m_FrameCounter = 1;
}

void CApplication::SwitchToPendingIdler()
{
    m_PreviousIdler = std::move(m_CurrentIdler);
    if (m_PreviousIdler)
    {
        m_PreviousIdler->Deactivate();
        m_PreviousIdler->OnExit();
    }
    if (!m_KeepPrevious)
        m_PreviousIdler.reset();

    m_CurrentIdler = std::move(m_PendingIdler);
    m_SwitchPending = false;
    if (!m_CurrentIdler)
        return;
    CQelProgram* program = GetProgram();
    m_CurrentIdler->Activate();
    m_CurrentIdler->SetContext(program ? program->GetMouse() : nullptr, program ? program->GetKeyboard() : nullptr,
                               program ? program->GetControllerGroup() : nullptr);
    m_CurrentIdler->OnEnter();
    m_CurrentIdler->OnEntered();
}

void CApplication::SetPendingIdler(CIdler* idler)
{
    m_PendingIdler.reset(idler);
    m_SwitchPending = true;
    m_KeepPrevious = false;
}

void CApplication::RequestQuit()
{
    QEL_LOG_DEBUG("Quit: Quit from inside game");
    m_Quit = true;
}

void CApplication::AddResizeCallback(std::function<void(int32_t width, int32_t height)> callback)
{
    m_ResizeCallbacks.Add(std::move(callback));
}

void CApplication::OnResize(int32_t width, int32_t height)
{
    // Until the graphics root exists, a program with graphics stands for it.
    CQelProgram* program = GetProgram();
    if (!program || !program->HasGraphics() || !m_ResizeEnabled)
        return;
    if (width == m_LastWidth && height == m_LastHeight)
        return;
    ResizeMainSwapChain(width, height);
    if (CMouse* mouse = program->GetMouse())
        mouse->SetBounds(width, height);
    if (m_ContextOwner)
        m_ContextOwner->OnWindowResized(width, height);
    // A callback may add callbacks: by index over the ones there now, each copied, since adding may move the array.
    const int32_t count = m_ResizeCallbacks.GetSize();
    for (int32_t index = 0; index < count; ++index)
    {
        const std::function<void(int32_t, int32_t)> callback = m_ResizeCallbacks[index];
        if (callback)
            callback(width, height);
    }
    m_LastWidth = width;
    m_LastHeight = height;
}

void CApplication::ToggleFullscreen()
{
    CQelWindow* window = CQelWindow::Get();
    SDL_Window* native = window ? window->GetNativeWindow() : nullptr;
    if (!m_FullscreenToggleAllowed || !native)
        return;
    if (SDL_GetWindowFlags(native) & SDL_WINDOW_FULLSCREEN)
        SDL_SetWindowFullscreen(native, 0);
    else
        SDL_SetWindowFullscreen(native, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool CApplication::ComputeChecksums(bool useExisting)
{
    if (m_ChecksumsDone)
        return true;
    // Debug and develop starts must never match a normal build in multiplayer or ironman.
    if (m_ModeFlags.m_DebugMode || m_ModeFlags.m_Develop || m_ModeFlags.m_DebugOrDevelop)
        m_Checksum->GetDataDigest().update(kDevelopChecksumMarker,
                                           static_cast<uint32_t>(std::strlen(kDevelopChecksumMarker)));
    bool computed = true;
    if (useExisting)
    {
        m_Checksum->Finalize();
    }
    else
    {
        std::string error;
        computed = ComputeGameChecksum(*m_Checksum, kChecksumManifest, error);
        if (!computed)
            QEL_LOG_ERROR("The game checksum could not be computed: %s", error.c_str());
    }
    m_ChecksumsDone = true;
    return computed;
}

std::string CApplication::GetApplicationChecksumText() const
{
    return GetGameVersionDisplay(*m_Checksum);
}
