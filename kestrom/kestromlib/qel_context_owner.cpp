#include "qel_context_owner.h"

#include "DX11/gfx_dx11_master_context.h"
#include "OpenGL4/gfx_gl4_master_context.h"
#include "audio2_fmod.h"
#include "audio2_null.h"
#include "gfx_master_context.h"
#include "gfx_null_master_context.h"
#include "log/qel_log.h"
#include "math/qel_camera.h"
#include "platform_message_box.h"
#include "platform_time.h"
#include "qel_application_tweakables.h"
#include "qel_audio2.h"
#include "qel_game_controller.h"
#include "qel_graphics_settings.h"
#include "qel_gui_console.h"
#include "qel_gui_context.h"
#include "qel_gui_drawer.h"
#include "qel_program.h"
#include "qel_system_settings.h"
#include "qel_telemetry_batch.h"
#include "qel_texture_reloader.h"
#include "qel_window.h"
#include "qel_yund_wrapper.h"
#include "settings/qel_commandline.h"
#include "settings/qel_console_command.h"
#include "settings/qel_settings.h"
#include "yund_api.h"
#include "yund_social.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace
{
constexpr const char* PLATFORM_NAME = "steam";

TMatchmakingContextFactory s_MatchmakingFactory;

// The settings' view of the graphics device.
class CGraphicsDeviceBridge : public IQelGraphicsDevice
{
public:
    explicit CGraphicsDeviceBridge(CGfxMasterContext* device) : m_Device(device) {}

    void GetSampleCounts(CQelArray<uint32_t>& counts) override
    {
        counts.Clear();
        for (const SGfxMultisampleMode& mode : m_Device->GetCapabilities().m_MultisampleModes)
            counts.Add(static_cast<uint32_t>(mode.m_SampleCount));
    }
    uint32_t GetMaxAnisotropy() override
    {
        const int32_t maximum = m_Device->GetCapabilities().m_MaxAnisotropy;
        return maximum > 0 ? static_cast<uint32_t>(maximum) : 0u;
    }
    void SetAnisotropy(uint32_t level) override
    {
        m_Device->SetMaxAnisotropy(static_cast<int32_t>(level > INT32_MAX ? INT32_MAX : level));
    }
    // The main swap chain presents with the new flag from its next frame on.
    void SetVsync(bool enabled) override
    {
        if (CGfxSwapChain* swapChain = m_Device->GetMainSwapChain())
            swapChain->SetVsync(enabled);
    }

private:
    CGfxMasterContext* m_Device;
};

CGraphicsSettings* FindGraphicsSettings()
{
    CQelProgram* program = GetProgram();
    CSystemSettings* systemSettings = program ? program->GetSystemSettings() : nullptr;
    return systemSettings ? &systemSettings->GetGraphicsSettings() : nullptr;
}

bool ProgramHasGraphics()
{
    const CQelProgram* program = GetProgram();
    return program && program->HasGraphics();
}

// Copies the text into a field of that size; longer texts are cut, the field always ends with a NUL.
void CopyField(char* field, size_t size, const char* text)
{
    if (!text)
        return;
    const size_t length = strnlen(text, size - 1);
    std::memcpy(field, text, length);
    field[length] = '\0';
}
}  // namespace

// Matchmaking ---------------------------------------------------------------------------------------------------

void SetMatchmakingContextFactory(TMatchmakingContextFactory factory)
{
    s_MatchmakingFactory = std::move(factory);
}

// Renderer choice -----------------------------------------------------------------------------------------------

SRendererChoice ReadRendererChoice(const CQelCommandLine* commandLine, bool graphics, EGfxRenderType setting)
{
    SRendererChoice choice;
    choice.m_Graphics = graphics;
    choice.m_Setting = setting;
    if (commandLine)
    {
        choice.m_OpenGlOption = commandLine->HasOption("opengl");
        choice.m_Dx11Option = commandLine->HasOption("dx11");
        choice.m_TestRendererOption = commandLine->HasOption("testrenderer");
        choice.m_RandomRendererOption = commandLine->HasOption("randomrenderer");
    }
    return choice;
}

EGfxRenderType ChooseRenderType(const SRendererChoice& choice, uint64_t counter)
{
    if (!choice.m_Graphics)
        return GFX_RENDER_TYPE_NULL;
    if (choice.m_OpenGlOption)
        return GFX_RENDER_TYPE_OPENGL;
    if (choice.m_Dx11Option)
        return GFX_RENDER_TYPE_DX11;
    if (choice.m_TestRendererOption)
        return GFX_RENDER_TYPE_TEST;
    if (choice.m_RandomRendererOption || choice.m_Setting == GFX_RENDER_TYPE_RANDOM)
    {
        const EGfxRenderType kind = (counter & 1) != 0 ? GFX_RENDER_TYPE_OPENGL : GFX_RENDER_TYPE_DX11;
        QEL_LOG_DEBUG("randomly selected renderer: %s", kind == GFX_RENDER_TYPE_OPENGL ? "opengl 4.1" : "dx11");
        return kind;
    }
    return choice.m_Setting;
}

CGfxMasterContextInterface* CreateMasterContext(EGfxRenderType kind)
{
    switch (kind)
    {
    case GFX_RENDER_TYPE_DX11: return new CGfxDX11MasterContext;
    case GFX_RENDER_TYPE_OPENGL: return new CGfxGL4MasterContext;
    // The test renderer draws nothing: it runs on the null back end and reports itself by its own name.
    case GFX_RENDER_TYPE_TEST:
    case GFX_RENDER_TYPE_NULL: return new CGfxNullMasterContext;
    default: return nullptr;
    }
}

bool CreateGraphicsBackend()
{
    CGraphicsSettings* graphicsSettings = FindGraphicsSettings();
    if (graphicsSettings)
        graphicsSettings->EnumerateGraphicsDevices();

    const bool graphics = ProgramHasGraphics();
    CQelWindow* window = CQelWindow::Get();
    // The performance counter's lowest bit, at the counter's 10 MHz.
    const uint64_t counter = static_cast<uint64_t>(PlatformMonotonicNanoseconds()) / 100;
    const EGfxRenderType chosen =
        ChooseRenderType(ReadRendererChoice(GetCommandLine(), graphics, g_RendererSetting->GetValue()), counter);
    // Direct3D cannot show anything here: a display gets OpenGL for it.
    const EGfxRenderType kind = GetRendererForDisplay(chosen);

    SGfxDeviceSetup setup;
    setup.m_RenderType = kind;
    setup.m_Window = window ? window->GetNativeWindow() : nullptr;
    setup.m_AdapterIndex = g_DeviceSetting->GetValue();
    CGfxMasterContextInterface* backEnd = CreateMasterContext(kind);
    CGfxMasterContext* device = backEnd ? new CGfxMasterContext(backEnd, kind) : nullptr;
    // A device whose set-up failed holds nothing but itself, so it goes without a shutdown.
    if (!device || !device->Init(setup))
    {
        delete device;
        QEL_LOG_ERROR("Failed creating render backend");
        PlatformShowMessageBox("Error", "Failed creating render backend.");
        return false;
    }
    CreateMasterContextCallbackList();
    SGfxSwapChainProperties swapChain;
    swapChain.m_Window = setup.m_Window;
    if (setup.m_Window)
        SDL_GetWindowSize(setup.m_Window, &swapChain.m_Width, &swapChain.m_Height);
    swapChain.m_Vsync = g_VsyncSetting->GetValue();
    device->SetMainSwapChain(device->CreateSwapChain(swapChain).Get());
    return true;
}

void DestroyGraphicsBackend()
{
    CGfxMasterContext* device = GetGfxMasterContext();
    if (!device)
        return;
    device->Shutdown();
    delete device;
}

// Audio ---------------------------------------------------------------------------------------------------------

bool CreateAudioInstance(bool graphics, TAudioFactory factory)
{
    if (GetAudio2Instance())
        return false;
    SAudio2CreateParams params;
    params.m_Backend = graphics ? 1 : 0;
    CQelAudio2* audio = (factory ? factory : &CreateAudio2)(params);
    if (!audio)
    {
        QEL_LOG_ERROR("QelAudio2: Failed to create instance, falling back on null driver.");
        audio = new NAudio2Null::CNullContext;
    }
    SetAudio2Instance(audio);
    return true;
}

// Online services -----------------------------------------------------------------------------------------------

void BuildOnlineServicesStartRecord(SYundInitParams& record, const char* gameId, const char* version,
                                    const char* platformUserId)
{
    std::memset(&record, 0, sizeof(record));
    CopyField(record.m_GameId, sizeof(record.m_GameId), gameId);
    CopyField(record.m_Version, sizeof(record.m_Version), version);
    CopyField(record.m_Platform, sizeof(record.m_Platform), PLATFORM_NAME);
    CopyField(record.m_PlatformUserId, sizeof(record.m_PlatformUserId), platformUserId);
    record.m_Reserved = 0;
    record.m_Option0 = 0;
    record.m_Option1 = 1;
    record.m_Option2 = 10;
}

void SendStartupTimerTelemetry(uint64_t onlineHandle, double seconds)
{
    char duration[64];
    std::snprintf(duration, sizeof(duration), "%.3f", seconds);
    STelemetryBatch batch(onlineHandle);
    AddTelemetryEvent(batch, "startup_timer");
    AddTelemetryEventField(batch, "variant", "");
    AddTelemetryEventField(batch, "build_type", "release");
    AddTelemetryEventField(batch, "total_duration", duration);
    FlushAndFreeTelemetryBatch(batch);
}

std::string UInt64ToText(uint64_t value)
{
    char digits[21];
    int position = sizeof(digits);
    do
    {
        digits[--position] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return std::string(digits + position, digits + sizeof(digits));
}

void InitOnlineServices(CContextOwner& owner, const char* gameId, const char* version)
{
    // No Steam user exists on this machine, so the platform user id stays empty.
    const std::string platformUserId;
    QEL_LOG_DEBUG("Universe: %s", PLATFORM_NAME);
    SYundInitParams record;
    BuildOnlineServicesStartRecord(record, gameId, version, platformUserId.c_str());
    owner.m_OnlineServicesHandle = InitYundWrapper(record);
}

// Network back end, matchmaking and social ----------------------------------------------------------------------

void ChooseNetworkBackend(CContextOwner& owner, const CQelCommandLine* commandLine)
{
    owner.m_NetworkBackendKind =
        commandLine && commandLine->HasOption("qelmp") ? NETWORK_BACKEND_QELMP : NETWORK_BACKEND_STEAM;
}

void InitMatchmakingContext(CContextOwner& owner, bool graphics, double waitLimitSeconds)
{
    if (owner.m_Matchmaking)
        return;
    const int32_t kind = owner.m_NetworkBackendKind;
    owner.m_Matchmaking.reset(s_MatchmakingFactory ? s_MatchmakingFactory(kind) : CreateMatchmakingContext(kind));
    if (graphics || kind != NETWORK_BACKEND_QELMP)
        return;
    IMatchmakingContext* context = owner.m_Matchmaking.get();
    // Without a context the wait could never end.
    if (!context)
    {
        QEL_LOG_ERROR("No matchmaking context for the qelmp back end; the start-up does not wait for it");
        return;
    }
    std::fputs("Waiting for QEL MP...\n", stdout);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(waitLimitSeconds);
    while (!context->IsReady() && !context->IsConnected())
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            QEL_LOG_ERROR("QEL MP was not ready after %.0f seconds; the start-up goes on without it", waitLimitSeconds);
            break;
        }
        context->ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::fputs("Done Waiting!\n", stdout);
}

void InitSocial(CContextOwner& owner)
{
    if (owner.m_SocialSystem)
    {
        QEL_LOG_ERROR("Social system is already initialized.");
        return;
    }
    owner.m_SocialSystem = std::make_unique<SSocialSystem>();
    owner.m_SocialSystem->m_Interface = std::make_unique<CYundSocialInterface>();
    owner.m_SocialSystem->m_Initialised = true;
    owner.m_SocialSystem->m_Interface->Start();
}

void ShutdownSocial(CContextOwner& owner)
{
    if (!owner.m_SocialSystem)
        return;
    if (owner.m_SocialSystem->m_Interface)
        owner.m_SocialSystem->m_Interface->Stop();
    else
        QEL_LOG_ERROR("Shutdown called but no social interface exists.");
    owner.m_SocialSystem.reset();
}

// GUI ---------------------------------------------------------------------------------------------------------

std::unique_ptr<CQelGuiContext> CreateGuiContext()
{
    CQelProgram* program = GetProgram();
    auto context = std::make_unique<CQelGuiContext>(program ? program->GetMouse() : nullptr,
                                                    program ? program->GetKeyboard() : nullptr);
    if (GetGfxMasterContext())
    {
        auto drawer = std::make_unique<CQelGuiDrawer>();
        drawer->Init();
        context->AttachDrawer(std::move(drawer));
    }
    CQelWindow* window = CQelWindow::Get();
    SDL_Window* native = window ? window->GetNativeWindow() : nullptr;
    if (native)
    {
        int32_t width = 0;
        int32_t height = 0;
        SDL_GetWindowSize(native, &width, &height);
        context->SetScreenSize({static_cast<float>(width), static_cast<float>(height)});
    }
    // There is no console window yet: the GUI's commands join the command registry with the context, and the
    // console teardown runs when the context goes.
    RegisterGuiConsoleCommands(context.get());
    return context;
}

void DestroyGuiContext(std::unique_ptr<CQelGuiContext>& context)
{
    if (!context)
        return;
    RunConsoleTeardownCallbacks();
    context.reset();
}

// Per frame -----------------------------------------------------------------------------------------------------

void UpdateContexts(CContextOwner& owner, float delta, float realDelta, const CCamera* const* cameras,
                    int32_t cameraCount, int32_t cameraIndex)
{
    // Used by the animation, entity and particle contexts once they exist.
    const float scaledDelta = delta * GetDeltaTimeScale();
    (void)scaledDelta;

    const CCamera* camera = cameras && cameraIndex >= 0 && cameraIndex < cameraCount ? cameras[cameraIndex] : nullptr;
    if (camera)
    {
        owner.m_ListenerPosition = camera->m_Position;
        owner.m_ListenerForward = camera->m_Target - camera->m_Position;
    }
    else
    {
        owner.m_ListenerPosition = CVector3f{1.0f, 0.0f, 0.0f};
        owner.m_ListenerForward = CVector3f{-1.0f, 0.0f, 0.0f};
    }

    if (CQelAudio2* audio = GetAudio2Instance())
        audio->Update();

    if (CQelGameControllerGroup* controllers = owner.m_ControllerGroup.get())
    {
        controllers->UpdateControllerStates();
        for (int32_t slot = 0; slot < QEL_CONTROLLER_SLOT_COUNT; ++slot)
        {
            if (CQelGameController* controller = controllers->GetController(slot))
                controller->Update(realDelta);
        }
    }
}

// CContextOwner -------------------------------------------------------------------------------------------------

CContextOwner::CContextOwner() = default;

CContextOwner::~CContextOwner()
{
    ShutdownOnlineServices();
    ShutdownContexts();
}

bool CContextOwner::InitContexts()
{
    const bool graphics = ProgramHasGraphics();
    if (!CreateGraphicsBackend())
        return false;
    m_OwnsGraphicsDevice = true;
    if (CGfxMasterContext* device = GetGfxMasterContext())
    {
        m_GraphicsDeviceBridge = std::make_unique<CGraphicsDeviceBridge>(device);
        SetGraphicsDevice(m_GraphicsDeviceBridge.get());
        m_TextureReloader = std::make_unique<CTextureReloader>();
        if (CReloadManager* manager = GetReloadManager())
            manager->AddListener(TEXTURE_RELOAD_CATEGORY, m_TextureReloader.get());
        if (CGraphicsSettings* graphicsSettings = FindGraphicsSettings())
        {
            graphicsSettings->EnumerateMultisampling();
            graphicsSettings->EnumerateAnisotropicFiltering();
        }
    }

    m_OwnsAudio = CreateAudioInstance(graphics);

    m_ControllerGroup = std::make_unique<CQelGameControllerGroup>();
    if (CQelProgram* program = GetProgram())
        program->SetControllerGroup(m_ControllerGroup.get());

    ChooseNetworkBackend(*this, GetCommandLine());
    InitMatchmakingContext(*this, graphics);
    InitSocial(*this);
    m_GuiContext = CreateGuiContext();
    return true;
}

void CContextOwner::ShutdownContexts()
{
    // The drawer holds graphics resources: the GUI goes before the device.
    DestroyGuiContext(m_GuiContext);
    ShutdownSocial(*this);
    m_Matchmaking.reset();
    if (m_ControllerGroup)
    {
        CQelProgram* program = GetProgram();
        if (program && program->GetControllerGroup() == m_ControllerGroup.get())
            program->SetControllerGroup(nullptr);
        m_ControllerGroup.reset();
    }
    if (m_OwnsAudio)
    {
        CQelAudio2* audio = GetAudio2Instance();
        SetAudio2Instance(nullptr);
        if (audio)
            audio->Shutdown();
        delete audio;
        m_OwnsAudio = false;
    }
    ShutdownGraphics();
}

void CContextOwner::OnWindowResized(int32_t width, int32_t height)
{
    if (m_GuiContext)
        m_GuiContext->SetScreenSize({static_cast<float>(width), static_cast<float>(height)});
}

void CContextOwner::ShutdownGraphics()
{
    // ShutdownGraphics runs before the windows go and before ShutdownContexts: the drawer's effect and buffers
    // must go while the device exists.
    DestroyGuiContext(m_GuiContext);
    if (m_TextureReloader)
    {
        if (CReloadManager* manager = GetReloadManager())
            manager->RemoveListener(TEXTURE_RELOAD_CATEGORY, m_TextureReloader.get());
        m_TextureReloader.reset();
    }
    if (m_GraphicsDeviceBridge)
    {
        if (GetGraphicsDevice() == m_GraphicsDeviceBridge.get())
            SetGraphicsDevice(nullptr);
        m_GraphicsDeviceBridge.reset();
    }
    if (m_OwnsGraphicsDevice)
    {
        DestroyGraphicsBackend();
        m_OwnsGraphicsDevice = false;
    }
}

void CContextOwner::ShutdownOnlineServices()
{
    if (m_OnlineServicesHandle == 0)
        return;
    CYundWrapper& wrapper = GetYundWrapper();
    if (wrapper.GetHandle() == m_OnlineServicesHandle)
        wrapper.Shutdown();
    else
        Yund_Shutdown(m_OnlineServicesHandle);
    m_OnlineServicesHandle = 0;
}
