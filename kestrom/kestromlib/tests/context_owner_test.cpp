#include "DX11/gfx_dx11_master_context.h"
#include "OpenGL4/gfx_gl4_master_context.h"
#include "OpenGL4/gfx_gl4_swap_chain.h"
#include "OpenGL4/sdl/gfx_gl4_sdl_platform.h"
#include "audio2_null.h"
#include "files/virtualfilesystem.h"
#include "gfx_master_context.h"
#include "gfx_null_master_context.h"
#include "gfx_render_context.h"
#include "kestrom_reload_manager.h"
#include "log/qel_log.h"
#include "math/qel_camera.h"
#include "qel_audio2.h"
#include "qel_context_owner.h"
#include "qel_graphics_frame.h"
#include "qel_graphics_settings.h"
#include "qel_gui_context.h"
#include "qel_program.h"
#include "qel_testing.h"
#include "qel_texture_reloader.h"
#include "qel_window.h"
#include "qel_yund_wrapper.h"
#include "sdl_session.h"
#include "settings/qel_commandline.h"
#include "settings/qel_console_command.h"
#include "settings/qel_settings.h"
#include "yund_api.h"
#include "yund_social.h"
#include "yund_telemetry.h"

#include <gtest/gtest.h>

#include <GL/glew.h>
#include <SDL.h>
#include <cjson/cJSON.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The process-wide objects a test touches are put back at its end.
class ContextOwner : public CRecordingLoggerTest
{
protected:
    void TearDown() override
    {
        DestroyGraphicsBackend();
        SetMatchmakingContextFactory(nullptr);
        if (CQelAudio2* audio = GetAudio2Instance())
        {
            SetAudio2Instance(nullptr);
            delete audio;
        }
        DestroyProgram();
        DestroyCommandLine();
        if (CQelWindow* window = CQelWindow::Get())
            window->SetNativeWindow(nullptr);
        CRecordingLoggerTest::TearDown();
    }

    static void UseCommandLine(std::vector<const char*> arguments)
    {
        arguments.insert(arguments.begin(), "dravik");
        ASSERT_TRUE(CreateCommandLine(static_cast<int>(arguments.size()), arguments.data()));
    }

    static CQelProgram* MakeProgram(bool graphics)
    {
        CQelProgram* program = CreateProgram(nullptr);
        SInputDeviceSettings settings;
        settings.m_NoGraphicsFlag = !graphics;
        CreateInputDevices(program, SInputDeviceChoice{}, settings);
        return program;
    }
};

struct SRendererCase
{
    const char* m_Name;
    SRendererChoice m_Choice;
    uint64_t m_Counter;
    EGfxRenderType m_Expected;
    const char* m_RandomLog;  // the choice logged, or null when none is random
};

SRendererChoice Choice(bool graphics, bool openGl, bool dx11, bool test, bool random, EGfxRenderType setting)
{
    SRendererChoice choice;
    choice.m_Graphics = graphics;
    choice.m_OpenGlOption = openGl;
    choice.m_Dx11Option = dx11;
    choice.m_TestRendererOption = test;
    choice.m_RandomRendererOption = random;
    choice.m_Setting = setting;
    return choice;
}
}  // namespace

TEST_F(ContextOwner, RendererChoiceFollowsOptionsThenTheSetting)
{
    const SRendererCase cases[] = {
        {"opengl beats dx11", Choice(true, true, true, false, false, GFX_RENDER_TYPE_DX11), 0, GFX_RENDER_TYPE_OPENGL,
         nullptr},
        {"dx11 over the setting", Choice(true, false, true, false, false, GFX_RENDER_TYPE_OPENGL), 0,
         GFX_RENDER_TYPE_DX11, nullptr},
        {"dx11 beats testrenderer", Choice(true, false, true, true, false, GFX_RENDER_TYPE_OPENGL), 0,
         GFX_RENDER_TYPE_DX11, nullptr},
        {"testrenderer beats random", Choice(true, false, false, true, true, GFX_RENDER_TYPE_DX11), 1,
         GFX_RENDER_TYPE_TEST, nullptr},
        {"setting alone", Choice(true, false, false, false, false, GFX_RENDER_TYPE_OPENGL), 1, GFX_RENDER_TYPE_OPENGL,
         nullptr},
        {"setting 3, odd counter", Choice(true, false, false, false, false, GFX_RENDER_TYPE_RANDOM), 7,
         GFX_RENDER_TYPE_OPENGL, "opengl 4.1"},
        {"setting 3, even counter", Choice(true, false, false, false, false, GFX_RENDER_TYPE_RANDOM), 8,
         GFX_RENDER_TYPE_DX11, "dx11"},
        {"randomrenderer over setting 1", Choice(true, false, false, false, true, GFX_RENDER_TYPE_OPENGL), 2,
         GFX_RENDER_TYPE_DX11, "dx11"},
        {"headless with opengl", Choice(false, true, false, false, false, GFX_RENDER_TYPE_OPENGL), 1,
         GFX_RENDER_TYPE_NULL, nullptr},
        {"headless with dx11 and testrenderer", Choice(false, false, true, true, false, GFX_RENDER_TYPE_DX11), 1,
         GFX_RENDER_TYPE_NULL, nullptr},
        {"headless with setting 3", Choice(false, false, false, false, true, GFX_RENDER_TYPE_RANDOM), 1,
         GFX_RENDER_TYPE_NULL, nullptr},
    };
    for (const SRendererCase& c : cases)
    {
        m_Log.Clear();
        EXPECT_EQ(ChooseRenderType(c.m_Choice, c.m_Counter), c.m_Expected) << c.m_Name;
        const std::vector<std::string> debug = m_Log.GetTexts(LOG_KESTROM_DEBUG);
        if (c.m_RandomLog)
        {
            ASSERT_EQ(debug.size(), 1u) << c.m_Name;
            EXPECT_EQ(debug[0], std::string("randomly selected renderer: ") + c.m_RandomLog + "\n") << c.m_Name;
        }
        else
        {
            EXPECT_TRUE(debug.empty()) << c.m_Name;
        }
    }
}

TEST_F(ContextOwner, RendererOptionsComeFromTheCommandLine)
{
    CQelCommandLine commandLine;
    const char* const argv[] = {"dravik", "-dx11", "--testrenderer", "-randomrenderer"};
    ASSERT_TRUE(commandLine.ParseArguments(4, argv));
    const SRendererChoice choice = ReadRendererChoice(&commandLine, true, GFX_RENDER_TYPE_OPENGL);
    EXPECT_FALSE(choice.m_OpenGlOption);
    EXPECT_TRUE(choice.m_Dx11Option);
    EXPECT_TRUE(choice.m_TestRendererOption);
    EXPECT_TRUE(choice.m_RandomRendererOption);
    EXPECT_EQ(choice.m_Setting, GFX_RENDER_TYPE_OPENGL);
    // No command line: the setting decides.
    EXPECT_FALSE(ReadRendererChoice(nullptr, true, GFX_RENDER_TYPE_DX11).m_OpenGlOption);
}

TEST_F(ContextOwner, EachRendererHasItsBackEnd)
{
    const std::unique_ptr<CGfxMasterContextInterface> dx11(CreateMasterContext(GFX_RENDER_TYPE_DX11));
    const std::unique_ptr<CGfxMasterContextInterface> openGl(CreateMasterContext(GFX_RENDER_TYPE_OPENGL));
    const std::unique_ptr<CGfxMasterContextInterface> null(CreateMasterContext(GFX_RENDER_TYPE_NULL));
    const std::unique_ptr<CGfxMasterContextInterface> test(CreateMasterContext(GFX_RENDER_TYPE_TEST));
    EXPECT_NE(dynamic_cast<CGfxDX11MasterContext*>(dx11.get()), nullptr);
    EXPECT_NE(dynamic_cast<CGfxGL4MasterContext*>(openGl.get()), nullptr);
    EXPECT_EQ(typeid(*null), typeid(CGfxNullMasterContext));
    EXPECT_EQ(typeid(*test), typeid(CGfxNullMasterContext));
    EXPECT_EQ(CreateMasterContext(GFX_RENDER_TYPE_RANDOM), nullptr);
}

namespace
{
std::string RenderTypeAnswer()
{
    SConsoleCommandResult result;
    CConsoleCommandRegistry::CreateGlobal().Execute(result, {"rendertype"});
    return result.m_Message;
}
}  // namespace

TEST_F(ContextOwner, HeadlessDrawsWithTheNullRendererWhateverTheOptions)
{
    CScopedDummySdl sdl(SDL_INIT_VIDEO);
    UseCommandLine({"-opengl", "-dx11"});
    MakeProgram(false);
    ASSERT_TRUE(CreateGraphicsBackend());
    CGfxMasterContext* device = GetGfxMasterContext();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetRenderType(), GFX_RENDER_TYPE_NULL);
    EXPECT_EQ(typeid(*device->GetBackEnd()), typeid(CGfxNullMasterContext));
    EXPECT_EQ(RenderTypeAnswer(), "Null renderer");
    EXPECT_TRUE(device->GetRenderThread().IsRunning());
    ASSERT_NE(device->GetMainSwapChain(), nullptr);
    EXPECT_EQ(device->GetMainSwapChain()->GetProperties().m_Window, nullptr);
    // Frames run through the render thread and end there.
    EndGraphicsFrame();
    EndGraphicsFrame();
    QueueRenderThreadTask(nullptr)->Wait();
    EXPECT_EQ(device->GetMainRenderContext()->GetEndedFrameCount(), 2u);
    DestroyGraphicsBackend();
    EXPECT_EQ(GetGfxMasterContext(), nullptr);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, "Graphics device shut down after 2 frames"), 1) << m_Log.Dump();
}

TEST_F(ContextOwner, TheTestRendererRunsOnTheNullBackEndWithoutAWindow)
{
    CScopedDummySdl sdl(SDL_INIT_VIDEO);
    UseCommandLine({"-testrenderer"});
    MakeProgram(true);
    ASSERT_TRUE(CreateGraphicsBackend());
    CGfxMasterContext* device = GetGfxMasterContext();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetRenderType(), GFX_RENDER_TYPE_TEST);
    EXPECT_EQ(RenderTypeAnswer(), "Test Renderer");
    // The null swap chain keeps its description through a resize.
    ResizeMainSwapChain(800, 600);
    EXPECT_EQ(device->GetMainSwapChain()->GetProperties().m_Width, 0);
    EndGraphicsFrame();
}

TEST_F(ContextOwner, AFailedRenderBackendIsLoggedShownAndLeavesNoBackEnd)
{
    CScopedDummySdl sdl(SDL_INIT_VIDEO);
    UseCommandLine({"-opengl"});
    MakeProgram(true);
    // Graphics without a window: OpenGL has nothing to draw on.
    bool created = true;
    const std::string shown = CaptureDebugOutput([&]() { created = CreateGraphicsBackend(); });
    EXPECT_FALSE(created);
    EXPECT_EQ(GetGfxMasterContext(), nullptr);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed creating render backend"), 1);
    EXPECT_NE(shown.find("Error: Failed creating render backend."), std::string::npos) << shown;
}

TEST_F(ContextOwner, OnADisplayTheDirect3DChoiceDrawsWithOpenGl)
{
    CScopedXvfbSdl display;
    SKIP_WITHOUT_DISPLAY(display);
    MakeProgram(true);
    // The engine's data holds the effect the swap chain presents through.
    ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
    const std::string engineData = std::string(DRAVIK_TEST_DATA_DIR) + "/../../../data";
    const char* folders[] = {engineData.c_str()};
    MountArchives(folders, 1);
    SDL_Window* native = SDL_CreateWindow("Dravik", 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(native, nullptr) << SDL_GetError();
    CQelWindow::GetOrCreate()->SetNativeWindow(native);

    const int32_t storedRenderer = g_RendererSetting->GetIndex();
    g_RendererSetting->SetIndex(0);
    ASSERT_EQ(g_RendererSetting->GetValue(), GFX_RENDER_TYPE_DX11);
    const bool created = CreateGraphicsBackend();
    g_RendererSetting->SetIndex(storedRenderer);
    ASSERT_TRUE(created) << m_Log.Dump();
    CGfxMasterContext* device = GetGfxMasterContext();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetRenderType(), GFX_RENDER_TYPE_OPENGL);
    EXPECT_EQ(RenderTypeAnswer(), "OpenGL 4.1");
    auto* master = dynamic_cast<CGfxGL4MasterContext*>(device->GetBackEnd());
    ASSERT_NE(master, nullptr);
    // The renderer made its own contexts on the window; its main one stays current on the thread that started it.
    EXPECT_EQ(GetGLCurrentContext(), master->GetMainContext());
    const SGfxCapabilities& capabilities = device->GetCapabilities();
    int32_t previousCount = 1;
    for (const SGfxMultisampleMode& mode : capabilities.m_MultisampleModes)
    {
        EXPECT_GT(mode.m_SampleCount, previousCount);
        EXPECT_LE(mode.m_SampleCount, 8);
        previousCount = mode.m_SampleCount;
    }
    EXPECT_GT(capabilities.m_MaxTextureSize, 0);
    EXPECT_TRUE(capabilities.m_StateLostOnSwapChainSwitch);
    auto* swapChain = dynamic_cast<CGfxGL4SwapChain*>(device->GetMainSwapChain());
    ASSERT_NE(swapChain, nullptr);
    EXPECT_EQ(swapChain->GetProperties().m_Width, 640);
    ResizeMainSwapChain(320, 200);
    EXPECT_EQ(swapChain->GetProperties().m_Height, 200);
    EXPECT_EQ(swapChain->GetBackBuffer()->GetPixelBuffer()->GetProperties().m_Height, 200u);
    // The render thread draws in the swap chain's context; the main thread presents in between.
    bool currentOnRenderThread = false;
    QueueWrappedRenderThreadTask([&](CGfxRenderContext* context) {
        BindMainRenderTarget(*context);
        currentOnRenderThread = GetGLCurrentContext() == swapChain->GetGLContext();
    })->Wait();
    EXPECT_TRUE(currentOnRenderThread);
    EndGraphicsFrame();
    EndGraphicsFrame();
    EXPECT_EQ(GetGLCurrentContext(), master->GetMainContext());
    // The one error line is the fallback's.
    EXPECT_EQ(m_Log.GetTexts(LOG_KESTROM_ERROR).size(), 1u) << m_Log.Dump();

    DestroyGraphicsBackend();
    CQelWindow::GetOrCreate()->SetNativeWindow(nullptr);
    SDL_DestroyWindow(native);
    VfsShutdown();
}

TEST_F(ContextOwner, AWindowContextOlderThanOpenGl4LeavesTheRendererItsOwnCoreContexts)
{
    CScopedXvfbSdl display;
    SKIP_WITHOUT_DISPLAY(display);
    SDL_Window* native = SDL_CreateWindow("Dravik", 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(native, nullptr) << SDL_GetError();
    // An embedded-profile 3.x context stands for a driver whose compatibility context stops at 3.x.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GLContext old = SDL_GL_CreateContext(native);
    SDL_GL_ResetAttributes();
    if (!old)
    {
        SDL_DestroyWindow(native);
        GTEST_SKIP() << "no OpenGL ES 3 context here: " << SDL_GetError();
    }
    ASSERT_EQ(SDL_GL_MakeCurrent(native, old), 0) << SDL_GetError();

    {
        CGfxGL4MasterContext* master = new CGfxGL4MasterContext;
        // The device takes the resources the back end lets go.
        CGfxMasterContext device(master, GFX_RENDER_TYPE_OPENGL);
        SGfxDeviceSetup setup;
        setup.m_RenderType = GFX_RENDER_TYPE_OPENGL;
        setup.m_Window = native;
        ASSERT_TRUE(master->Init(setup)) << m_Log.Dump();
        ASSERT_NE(master->GetMainContext(), nullptr);
        EXPECT_NE(master->GetMainContext()->m_Context, old);
        EXPECT_EQ(GetGLCurrentContext(), master->GetMainContext());
        EXPECT_GE(GetGLVersionNumber(), 41);
        master->Shutdown();
    }
    SDL_GL_DeleteContext(old);
    SDL_DestroyWindow(native);
}

namespace
{
SAudio2CreateParams s_FactoryParams;
int s_FactoryCalls = 0;

CQelAudio2* RefusingAudioFactory(const SAudio2CreateParams& params)
{
    s_FactoryParams = params;
    ++s_FactoryCalls;
    return nullptr;
}
}  // namespace

TEST_F(ContextOwner, AudioFallsBackOnTheSilentBackEnd)
{
    for (const bool graphics : {true, false})
    {
        m_Log.Clear();
        s_FactoryCalls = 0;
        ASSERT_TRUE(CreateAudioInstance(graphics, &RefusingAudioFactory));
        EXPECT_EQ(s_FactoryParams.m_Backend, graphics ? 1 : 0);
        EXPECT_NE(dynamic_cast<NAudio2Null::CNullContext*>(GetAudio2Instance()), nullptr);
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "QelAudio2: Failed to create instance, falling back on null driver."),
                  1);
        // Once made, the instance stays.
        CQelAudio2* first = GetAudio2Instance();
        EXPECT_FALSE(CreateAudioInstance(graphics, &RefusingAudioFactory));
        EXPECT_EQ(GetAudio2Instance(), first);
        EXPECT_EQ(s_FactoryCalls, 1);
        SetAudio2Instance(nullptr);
        delete first;
    }
}

TEST_F(ContextOwner, WithoutGraphicsTheFactoryGivesTheSilentBackEnd)
{
    ASSERT_TRUE(CreateAudioInstance(false));
    EXPECT_NE(dynamic_cast<NAudio2Null::CNullContext*>(GetAudio2Instance()), nullptr);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "QelAudio2"), 0);
}

TEST_F(ContextOwner, StartRecordHoldsEachFieldAtItsOffset)
{
    SYundInitParams record;
    std::memset(&record, 0xAB, sizeof(record));
    BuildOnlineServicesStartRecord(record, "dravik_zarn", "0.1.0", "76561197960287930");
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    struct SText
    {
        size_t m_Offset;
        size_t m_Size;
        const char* m_Text;
    };
    const SText texts[] = {
        {0, 256, "dravik_zarn"}, {256, 768, "0.1.0"}, {1024, 256, "steam"}, {1280, 264, "76561197960287930"}};
    for (const SText& text : texts)
    {
        const std::string field(reinterpret_cast<const char*>(bytes + text.m_Offset), text.m_Size);
        const std::string expected =
            std::string(text.m_Text) + std::string(text.m_Size - std::strlen(text.m_Text), '\0');
        EXPECT_EQ(field, expected) << "at " << text.m_Offset;
    }
    for (size_t offset = 1544; offset < 1824; ++offset)
    {
        unsigned expected = 0;
        if (offset == 1553)
            expected = 1;
        if (offset == 1556)
            expected = 10;  // little-endian 32-bit 10
        EXPECT_EQ(bytes[offset], expected) << "at " << offset;
    }
}

TEST_F(ContextOwner, OverlongStartRecordTextsAreCutAndStayTerminated)
{
    SYundInitParams record;
    const std::string longId(300, 'g');
    const std::string longVersion(1000, 'v');
    BuildOnlineServicesStartRecord(record, longId.c_str(), longVersion.c_str(), nullptr);
    EXPECT_EQ(std::string(record.m_GameId), std::string(255, 'g'));
    EXPECT_EQ(std::string(record.m_Version), std::string(767, 'v'));
    EXPECT_EQ(record.m_PlatformUserId[0], '\0');
}

TEST_F(ContextOwner, OnlineServicesStartOnceWithTheGamesIdentity)
{
    CContextOwner owner;
    InitOnlineServices(owner, "dravik_zarn", "0.1.0");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, "Universe: steam"), 1);
    const uint64_t handle = owner.GetOnlineServicesHandle();
    ASSERT_NE(handle, 0u);
    const SYundStandinState state = GetYundStandinState();
    EXPECT_EQ(state.m_Handle, handle);
    EXPECT_EQ(state.m_GameId, "dravik_zarn");
    EXPECT_EQ(state.m_Version, "0.1.0");
    EXPECT_EQ(state.m_Platform, "steam");
    EXPECT_EQ(state.m_PlatformUserId, "");

    // A second owner finds the session open and shares it.
    CContextOwner second;
    InitOnlineServices(second, "other", "1");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Yund SDK Already Initialized!"), 1);
    EXPECT_EQ(second.GetOnlineServicesHandle(), handle);
    EXPECT_EQ(GetYundStandinState().m_GameId, "dravik_zarn");

    owner.ShutdownOnlineServices();
    EXPECT_EQ(owner.GetOnlineServicesHandle(), 0u);
    EXPECT_EQ(GetYundStandinState().m_Handle, 0u);
    // The other owner's handle is stale now; ending it again harms nothing.
    second.ShutdownOnlineServices();
    EXPECT_EQ(GetYundWrapper().GetHandle(), 0u);
}

TEST_F(ContextOwner, NetworkBackEndIsQelmpOnlyWhenAsked)
{
    struct SCase
    {
        std::vector<const char*> m_Arguments;
        int32_t m_Expected;
    };
    const SCase cases[] = {{{"dravik"}, NETWORK_BACKEND_STEAM},
                           {{"dravik", "-qelmp"}, NETWORK_BACKEND_QELMP},
                           {{"dravik", "-steam"}, NETWORK_BACKEND_STEAM},
                           {{"dravik", "-steam", "-qelmp"}, NETWORK_BACKEND_QELMP}};
    for (const SCase& c : cases)
    {
        CQelCommandLine commandLine;
        ASSERT_TRUE(commandLine.ParseArguments(static_cast<int>(c.m_Arguments.size()), c.m_Arguments.data()));
        CContextOwner owner;
        ChooseNetworkBackend(owner, &commandLine);
        EXPECT_EQ(owner.GetNetworkBackendKind(), c.m_Expected) << c.m_Arguments.size();
    }
    CContextOwner owner;
    ChooseNetworkBackend(owner, nullptr);
    EXPECT_EQ(owner.GetNetworkBackendKind(), NETWORK_BACKEND_STEAM);
}

namespace
{
// Ready after a number of event passes; never when that number is negative.
class CCountingMatchmaking : public IMatchmakingContext
{
public:
    CCountingMatchmaking(int passesUntilReady, int* passes) : m_PassesUntilReady(passesUntilReady), m_Passes(passes) {}
    bool IsReady() override { return m_PassesUntilReady >= 0 && *m_Passes >= m_PassesUntilReady; }
    bool IsConnected() override { return false; }
    void ProcessEvents() override { ++*m_Passes; }

private:
    int m_PassesUntilReady;
    int* m_Passes;
};

void ChooseQelmp(CContextOwner& owner)
{
    CQelCommandLine commandLine;
    const char* const argv[] = {"dravik", "-qelmp"};
    ASSERT_TRUE(commandLine.ParseArguments(2, argv));
    ChooseNetworkBackend(owner, &commandLine);
}
}  // namespace

TEST_F(ContextOwner, HeadlessQelmpWithoutAContextDoesNotWait)
{
    CContextOwner owner;
    ChooseQelmp(owner);
    InitMatchmakingContext(owner, false);
    EXPECT_EQ(owner.GetMatchmakingContext(), nullptr);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "No matchmaking context for the qelmp back end"), 1);
}

TEST_F(ContextOwner, HeadlessQelmpWaitsUntilTheContextIsReady)
{
    int passes = 0;
    int made = 0;
    SetMatchmakingContextFactory([&](int32_t kind) -> IMatchmakingContext* {
        ++made;
        EXPECT_EQ(kind, NETWORK_BACKEND_QELMP);
        return new CCountingMatchmaking(3, &passes);
    });
    CContextOwner owner;
    ChooseQelmp(owner);
    InitMatchmakingContext(owner, false);
    EXPECT_EQ(passes, 3);
    // Made once.
    InitMatchmakingContext(owner, false);
    EXPECT_EQ(made, 1);
}

TEST_F(ContextOwner, OnlyAHeadlessQelmpStartWaits)
{
    int passes = 0;
    SetMatchmakingContextFactory(
        [&](int32_t) -> IMatchmakingContext* { return new CCountingMatchmaking(-1, &passes); });
    CContextOwner withGraphics;
    ChooseQelmp(withGraphics);
    InitMatchmakingContext(withGraphics, true);
    CContextOwner steam;
    ChooseNetworkBackend(steam, nullptr);
    InitMatchmakingContext(steam, false);
    EXPECT_EQ(passes, 0);
    EXPECT_NE(steam.GetMatchmakingContext(), nullptr);
}

TEST_F(ContextOwner, ANeverReadyQelmpContextIsGivenUpAfterTheLimit)
{
    int passes = 0;
    SetMatchmakingContextFactory(
        [&](int32_t) -> IMatchmakingContext* { return new CCountingMatchmaking(-1, &passes); });
    CContextOwner owner;
    ChooseQelmp(owner);
    InitMatchmakingContext(owner, false, 0.05);
    EXPECT_GT(passes, 0);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "QEL MP was not ready"), 1);
}

TEST_F(ContextOwner, SocialStartsOnceAndStopsWithOrWithoutItsInterface)
{
    CContextOwner owner;
    InitSocial(owner);
    SSocialSystem* social = owner.GetSocialSystem();
    ASSERT_NE(social, nullptr);
    EXPECT_TRUE(social->m_Initialised);
    ASSERT_NE(social->m_Interface, nullptr);
    EXPECT_TRUE(social->m_Interface->IsRunning());
    InitSocial(owner);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Social system is already initialized."), 1);
    EXPECT_EQ(owner.GetSocialSystem(), social);

    ShutdownSocial(owner);
    EXPECT_EQ(owner.GetSocialSystem(), nullptr);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Shutdown called but no social interface exists."), 0);

    InitSocial(owner);
    owner.GetSocialSystem()->m_Interface.reset();
    ShutdownSocial(owner);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Shutdown called but no social interface exists."), 1);
    EXPECT_EQ(owner.GetSocialSystem(), nullptr);
    // Nothing to stop: nothing is logged.
    ShutdownSocial(owner);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Shutdown called"), 1);
}

namespace
{
class CCountingAudio : public NAudio2Null::CNullContext
{
public:
    void Update() override { ++m_Updates; }
    int m_Updates = 0;
};
}  // namespace

TEST_F(ContextOwner, ListenerSitsAtTheChosenCameraElseAtItsDefault)
{
    CCamera camera(1.0f, 1.0f, 0.1f, 100.0f);
    camera.m_Position = CVector3f{2.0f, 3.0f, 4.0f};
    camera.m_Target = CVector3f{2.0f, 0.0f, 0.0f};
    const CCamera* cameras[] = {&camera, nullptr};
    struct SCase
    {
        const char* m_Name;
        const CCamera* const* m_Cameras;
        int32_t m_Count;
        int32_t m_Index;
        bool m_AtCamera;
    };
    const SCase cases[] = {{"no cameras", nullptr, 0, -1, false},
                           {"camera chosen", cameras, 2, 0, true},
                           {"index past the count", cameras, 1, 1, false},
                           {"negative index", cameras, 2, -1, false},
                           {"empty slot", cameras, 2, 1, false}};
    CCountingAudio* audio = new CCountingAudio;
    SetAudio2Instance(audio);
    CContextOwner owner;
    int updates = 0;
    for (const SCase& c : cases)
    {
        UpdateContexts(owner, 0.016f, 0.016f, c.m_Cameras, c.m_Count, c.m_Index);
        EXPECT_EQ(audio->m_Updates, ++updates) << c.m_Name;
        if (c.m_AtCamera)
        {
            EXPECT_EQ(owner.GetListenerPosition(), (CVector3f{2.0f, 3.0f, 4.0f})) << c.m_Name;
            EXPECT_EQ(owner.GetListenerForward(), (CVector3f{0.0f, -3.0f, -4.0f})) << c.m_Name;
        }
        else
        {
            EXPECT_EQ(owner.GetListenerPosition(), (CVector3f{1.0f, 0.0f, 0.0f})) << c.m_Name;
            EXPECT_EQ(owner.GetListenerForward(), (CVector3f{-1.0f, 0.0f, 0.0f})) << c.m_Name;
        }
    }
}

TEST_F(ContextOwner, HeadlessContextsComeAndGoInOrder)
{
    CScopedDummySdl sdl(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    CQelProgram* program = MakeProgram(false);
    CreateKestromReloadManager();
    CContextOwner owner;
    ASSERT_TRUE(owner.InitContexts());
    ASSERT_NE(GetGfxMasterContext(), nullptr);
    // Textures reload through their category while the device exists.
    EXPECT_TRUE(GetReloadManager()->HasCategory(TEXTURE_RELOAD_CATEGORY));
    EXPECT_EQ(GetGfxMasterContext()->GetRenderType(), GFX_RENDER_TYPE_NULL);
    // The settings see the device: the null back end offers no multisampling and no anisotropy.
    ASSERT_NE(GetGraphicsDevice(), nullptr);
    CQelArray<uint32_t> counts;
    GetGraphicsDevice()->GetSampleCounts(counts);
    EXPECT_TRUE(counts.IsEmpty());
    EXPECT_EQ(GetGraphicsDevice()->GetMaxAnisotropy(), 0u);
    EXPECT_NE(dynamic_cast<NAudio2Null::CNullContext*>(GetAudio2Instance()), nullptr);
    ASSERT_NE(owner.GetControllerGroup(), nullptr);
    EXPECT_EQ(program->GetControllerGroup(), owner.GetControllerGroup());
    EXPECT_EQ(owner.GetNetworkBackendKind(), NETWORK_BACKEND_STEAM);
    EXPECT_NE(owner.GetSocialSystem(), nullptr);
    // The GUI context reads the program's input devices and draws with the device's drawer.
    CQelGuiContext* gui = owner.GetGuiContext();
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(gui->GetMouse(), program->GetMouse());
    EXPECT_EQ(gui->GetKeyboard(), program->GetKeyboard());
    EXPECT_NE(gui->GetDrawer(), nullptr);
    owner.OnWindowResized(640, 360);
    EXPECT_EQ(gui->GetScreenSize(), (CVector2f{640.0f, 360.0f}));
    UpdateContexts(owner, 0.016f, 0.016f, nullptr, 0, -1);

    owner.ShutdownContexts();
    EXPECT_EQ(owner.GetGuiContext(), nullptr);
    EXPECT_EQ(GetGfxMasterContext(), nullptr);
    EXPECT_FALSE(GetReloadManager()->HasCategory(TEXTURE_RELOAD_CATEGORY));
    InstallReloadManager(nullptr);
    EXPECT_EQ(GetGraphicsDevice(), nullptr);
    EXPECT_EQ(GetAudio2Instance(), nullptr);
    EXPECT_EQ(program->GetControllerGroup(), nullptr);
    EXPECT_EQ(owner.GetSocialSystem(), nullptr);
    // A second teardown finds nothing left.
    owner.ShutdownContexts();
}

TEST_F(ContextOwner, UInt64ToTextIsDecimal)
{
    const std::pair<uint64_t, const char*> cases[] = {{0, "0"},
                                                      {7, "7"},
                                                      {10, "10"},
                                                      {76561197960287930ull, "76561197960287930"},
                                                      {UINT64_MAX, "18446744073709551615"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(UInt64ToText(value), text);
}

TEST_F(ContextOwner, StartupTimerIsOneJsonLineWithItsThreeFieldsInOrder)
{
    CScopedTempDir user;
    ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
    ASSERT_TRUE(VfsSetUserDir(user.GetPath().string().c_str()));
    SendStartupTimerTelemetry(42, 3.14159);
    VfsShutdown();

    const std::string log = ReadRealFile(user.GetPath() / YUND_TELEMETRY_LOG_PATH);
    ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> event(cJSON_Parse(log.c_str()), &cJSON_Delete);
    ASSERT_TRUE(event) << log;
    EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(event.get(), "event")->valuestring, "startup_timer");
    EXPECT_STREQ(cJSON_GetObjectItemCaseSensitive(event.get(), "variant")->valuestring, "");
    std::vector<std::pair<std::string, std::string>> fields;
    const cJSON* field = nullptr;
    cJSON_ArrayForEach(field, cJSON_GetObjectItemCaseSensitive(event.get(), "fields"))
        fields.emplace_back(field->string, field->valuestring);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"variant", ""}, {"build_type", "release"}, {"total_duration", "3.142"}};
    EXPECT_EQ(fields, expected);
}
