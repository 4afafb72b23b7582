#include "../../../../kestrom/qel_gfx2/tests/dds_test_picture.h"
#include "../../../../kestrom/qel_gfx2/tests/gfx_recording_backend.h"
#include "application_test_support.h"
#include "audio2_null.h"
#include "files/qel_paths.h"
#include "files/virtualfilesystem.h"
#include "gfx_effect.h"
#include "gfx_master_context.h"
#include "gfx_named_index.h"
#include "gfx_render_context.h"
#include "gfx_shaderfile.h"
#include "gfx_texture.h"
#include "marrun_game_setup.h"
#include "marrun_load_screen_graphics.h"
#include "qel_application_window.h"
#include "qel_audio2.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
SQelWindowDescription Window(int32_t width, int32_t height)
{
    SQelWindowDescription window;
    window.m_Width = width;
    window.m_Height = height;
    return window;
}

struct SCrop
{
    float m_Left;
    float m_Right;
    float m_Top;
    float m_Bottom;
};

SCrop CropOf(const SMarrunLoadScreenVertex* quad)
{
    return {quad[0].m_U, quad[3].m_U, quad[0].m_V, quad[3].m_V};
}

class LoadScreen : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CMountedFolderTest::SetUp());
        m_Device = std::make_unique<CRecordingDevice>();
        SGfxSwapChainProperties swapChain;
        swapChain.m_Width = 1280;
        swapChain.m_Height = 720;
        (*m_Device)->SetMainSwapChain((*m_Device)->CreateSwapChain(swapChain).Get());
        // The shared library's own effect file.
        const fs::path shipped =
            fs::path(DRAVIK_TEST_DATA_DIR).parent_path().parent_path().parent_path().parent_path() /
            "data/gfx/FX/marrun/simple.shader";
        m_Dir.WriteFile("gfx/FX/marrun/simple.shader", ReadRealFile(shipped));
    }

    void TearDown() override
    {
        CGfxShaderFile::RemoveFromCache("gfx/FX/marrun/simple.shader");
        m_Device.reset();
        VfsClearListCache();
        m_Dir.WriteFile("paths.settings", "");
        ReadPathsSettings();
        CMountedFolderTest::TearDown();
    }

    // The loading-screen folder with DDS pictures of the given sizes and a file that is no picture.
    void MakeFolder(const std::vector<std::pair<std::string, std::pair<int, int>>>& pictures)
    {
        m_Dir.WriteFile("paths.settings", "loadingscreens = gfx/loadingscreens\n");
        m_Dir.WriteFile("gfx/loadingscreens/readme.txt", "not a picture\n");
        for (const auto& [name, size] : pictures)
            m_Dir.WriteFile("gfx/loadingscreens/" + name, MakeTestDds(size.first, size.second));
        ReadPathsSettings();
    }

    // The vertices the buffer was made with.
    std::vector<SMarrunLoadScreenVertex> VerticesOf(const CGfxVertexBuffer* buffer)
    {
        const std::vector<uint8_t> bytes = m_Device->Recording().BytesOf(buffer);
        std::vector<SMarrunLoadScreenVertex> vertices(bytes.size() / sizeof(SMarrunLoadScreenVertex));
        std::memcpy(vertices.data(), bytes.data(), vertices.size() * sizeof(SMarrunLoadScreenVertex));
        return vertices;
    }

    std::unique_ptr<CRecordingDevice> m_Device;
};

int32_t WidthOf(const CGfxTexture* texture)
{
    return static_cast<int32_t>(texture->GetPixelBuffer()->GetProperties().m_Width);
}

int32_t HeightOf(const CGfxTexture* texture)
{
    return static_cast<int32_t>(texture->GetPixelBuffer()->GetProperties().m_Height);
}
}  // namespace

TEST(LoadScreenQuad, CropsThePictureToTheScreenShape)
{
    struct SCase
    {
        const char* m_Name;
        float m_ScreenWidth, m_ScreenHeight, m_PictureWidth, m_PictureHeight;
        SCrop m_Crop;
    };
    const SCase cases[] = {
        {"wide picture, taller screen", 1920, 1200, 1920, 1080, {0.05f, 0.95f, 0.0f, 1.0f}},
        {"wide picture, 5:4 screen", 1280, 1024, 1920, 1080, {0.1484375f, 0.8515625f, 0.0f, 1.0f}},
        {"tall picture, wide screen", 1920, 1080, 1080, 1920, {0.0f, 1.0f, 0.341796875f, 0.658203125f}},
        {"4:3 picture, 16:10 screen", 1920, 1200, 1024, 768, {0.0f, 1.0f, 1.0f / 12.0f, 11.0f / 12.0f}},
        {"same shape", 1024, 768, 2048, 1536, {0.0f, 1.0f, 0.0f, 1.0f}},
        {"minimised window", 0, 0, 1920, 1080, {0.0f, 1.0f, 0.0f, 1.0f}},
        {"window without height", 1920, 0, 1920, 1080, {0.0f, 1.0f, 0.0f, 1.0f}},
        {"picture without size", 1920, 1080, 0, 0, {0.0f, 1.0f, 0.0f, 1.0f}},
    };
    for (const SCase& c : cases)
    {
        const auto quad = BuildLoadScreenQuad(c.m_ScreenWidth, c.m_ScreenHeight, c.m_PictureWidth, c.m_PictureHeight);
        const SCrop crop = CropOf(quad.data());
        EXPECT_NEAR(crop.m_Left, c.m_Crop.m_Left, 1e-6) << c.m_Name;
        EXPECT_NEAR(crop.m_Right, c.m_Crop.m_Right, 1e-6) << c.m_Name;
        EXPECT_NEAR(crop.m_Top, c.m_Crop.m_Top, 1e-6) << c.m_Name;
        EXPECT_NEAR(crop.m_Bottom, c.m_Crop.m_Bottom, 1e-6) << c.m_Name;
    }
}

TEST(LoadScreenQuad, VerticesRunTopLeftTopRightBottomLeftBottomRight)
{
    const auto quad = BuildLoadScreenQuad(1920, 1200, 1920, 1080);
    struct SExpected
    {
        float m_X, m_Y, m_U, m_V;
    };
    const SExpected expected[4] = {{-1, 1, 0.05f, 0}, {1, 1, 0.95f, 0}, {-1, -1, 0.05f, 1}, {1, -1, 0.95f, 1}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(quad[i].m_X, expected[i].m_X) << i;
        EXPECT_EQ(quad[i].m_Y, expected[i].m_Y) << i;
        EXPECT_EQ(quad[i].m_Z, 0.5f) << i;
        EXPECT_NEAR(quad[i].m_U, expected[i].m_U, 1e-6) << i;
        EXPECT_NEAR(quad[i].m_V, expected[i].m_V, 1e-6) << i;
        for (uint8_t channel : quad[i].m_Color)
            EXPECT_EQ(channel, 255) << i;
    }
    // The effect reads the coordinates at byte 12 and the colour at byte 20.
    EXPECT_EQ(offsetof(SMarrunLoadScreenVertex, m_U), 12u);
    EXPECT_EQ(offsetof(SMarrunLoadScreenVertex, m_Color), 20u);
}

TEST(LoadScreenHash, MatchesTheCounterHash)
{
    struct SCase
    {
        uint64_t m_Counter;
        uint32_t m_Hash;
    };
    // Only the low 32 bits of the counter count.
    const SCase cases[] = {{0, 0x6FBE2FBA},     {1, 0x7B2719EF},          {2, 0x26B96681},
                           {12345, 0x2B2E5085}, {0xFFFFFFFF, 0x5F1DC1C7}, {0x100000001, 0x7B2719EF}};
    for (const SCase& c : cases)
        EXPECT_EQ(HashLoadScreenCounter(c.m_Counter), c.m_Hash) << c.m_Counter;
}

TEST_F(LoadScreen, PicksACandidateOfTheFolderByTheCounterHash)
{
    MakeFolder({{"a.dds", {64, 32}}, {"b.dds", {32, 32}}, {"c.dds", {16, 32}}});
    const SQelWindowDescription window = Window(1920, 1080);
    CMarrunLoadScreenGraphics screen(window);
    for (uint64_t counter : {0ull, 2ull, 12345ull})
    {
        screen.PickPicture(nullptr, counter);
        const CQelArray<std::string>& candidates = screen.GetCandidates();
        ASSERT_EQ(candidates.GetSize(), 3) << m_Log.Dump();
        const std::string expected =
            "gfx/loadingscreens/" + candidates[static_cast<int32_t>(HashLoadScreenCounter(counter) % 3)];
        ASSERT_NE(screen.GetTexture(), nullptr) << m_Log.Dump();
        // The cache shares the picture under its path.
        EXPECT_EQ(screen.GetTexture(), GetOrLoadTextureByPath(expected.c_str()).Get()) << counter;
        EXPECT_EQ(screen.GetPictureWidth(), WidthOf(screen.GetTexture()));
        EXPECT_EQ(screen.GetPictureHeight(), HeightOf(screen.GetTexture()));
    }
    EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty()) << m_Log.Dump();
    // The counter of the clock picks one of them too.
    screen.PickPicture("");
    EXPECT_NE(screen.GetTexture(), nullptr);
}

TEST_F(LoadScreen, RequestedPathWinsOverTheFolder)
{
    MakeFolder({{"a.dds", {64, 32}}});
    m_Dir.WriteFile("gfx/chosen.dds", MakeTestDds(40, 30));
    const SQelWindowDescription window = Window(1920, 1080);
    CMarrunLoadScreenGraphics screen(window);
    screen.PickPicture("gfx/chosen.dds", 0);
    EXPECT_EQ(screen.GetCandidates().GetSize(), 1);
    ASSERT_NE(screen.GetTexture(), nullptr) << m_Log.Dump();
    EXPECT_EQ(screen.GetTexture(), GetOrLoadTextureByPath("gfx/chosen.dds").Get());
    EXPECT_EQ(screen.GetPictureWidth(), 40);
    EXPECT_EQ(screen.GetPictureHeight(), 30);
}

TEST_F(LoadScreen, WithoutAPictureTheQuadIsBuiltFor1024By768)
{
    const SQelWindowDescription window = Window(1920, 1200);
    const auto expected = BuildLoadScreenQuad(1920, 1200, 1024, 768);
    struct SCase
    {
        const char* m_Name;
        const char* m_Settings;
    };
    const SCase cases[] = {{"no setting", "map_data = gfx\n"}, {"empty folder", "loadingscreens = gfx/empty\n"}};
    m_Dir.WriteFile("gfx/empty/readme.txt", "nothing here\n");
    for (const SCase& c : cases)
    {
        m_Dir.WriteFile("paths.settings", c.m_Settings);
        ReadPathsSettings();
        VfsClearListCache();
        CMarrunLoadScreenGraphics screen(window);
        screen.PickPicture(nullptr, 1);
        EXPECT_EQ(screen.GetCandidates().GetSize(), 0) << c.m_Name;
        EXPECT_EQ(screen.GetTexture(), nullptr) << c.m_Name;
        EXPECT_EQ(screen.GetPictureWidth(), 1024) << c.m_Name;
        EXPECT_EQ(screen.GetPictureHeight(), 768) << c.m_Name;
        ASSERT_NE(screen.GetVertexBuffer(), nullptr) << c.m_Name;
        EXPECT_EQ(screen.GetVertexBuffer()->GetProperties().m_Stride, 24) << c.m_Name;
        const std::vector<SMarrunLoadScreenVertex> vertices = VerticesOf(screen.GetVertexBuffer());
        ASSERT_EQ(vertices.size(), 4u);
        EXPECT_EQ(std::memcmp(vertices.data(), expected.data(), sizeof(expected)), 0) << c.m_Name;
    }
}

TEST_F(LoadScreen, APictureThatDoesNotLoadLeavesNoTextureAnd1024By768)
{
    MakeFolder({{"broken.dds", {8, 8}}});
    m_Dir.WriteFile("gfx/loadingscreens/broken.dds", "DDS and nothing else");
    m_Dir.WriteFile("gfx/good.dds", MakeTestDds(64, 32));
    const SQelWindowDescription window = Window(1280, 1024);
    CMarrunLoadScreenGraphics screen(window);
    screen.PickPicture("gfx/good.dds", 0);
    ASSERT_NE(screen.GetTexture(), nullptr) << m_Log.Dump();
    // A failed pick after a good one goes back to the default size, not the last picture's.
    for (const char* requested : {"gfx/missing.dds", ""})
    {
        screen.PickPicture(requested, 0);
        EXPECT_EQ(screen.GetTexture(), nullptr) << requested;
        EXPECT_EQ(screen.GetPictureWidth(), 1024) << requested;
        EXPECT_EQ(screen.GetPictureHeight(), 768) << requested;
        ASSERT_NE(screen.GetVertexBuffer(), nullptr) << requested;
        const auto expected = BuildLoadScreenQuad(1280, 1024, 1024, 768);
        EXPECT_EQ(std::memcmp(VerticesOf(screen.GetVertexBuffer()).data(), expected.data(), sizeof(expected)), 0);
    }
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not find texture 'gfx/missing.dds'"), 1) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR,
                          "Failed to load image 'gfx/loadingscreens/broken.dds': the DDS header is cut short"),
              1)
        << m_Log.Dump();

    // The quad is still drawn, without a texture.
    m_Device->Recording().TakeCalls();
    QueueRenderThreadTask([&] { screen.DrawPicture(); })->Wait();
    EXPECT_EQ(m_Device->Recording().Count("Draw 4 0"), 1);
    ASSERT_EQ(m_Device->Recording().m_PushedTextures.size(), 64u);
    EXPECT_EQ(m_Device->Recording().m_PushedTextures[g_QelTextureIndex.Get()], nullptr);
}

TEST_F(LoadScreen, QuadIsRebuiltOnlyWhenThePictureSizeChanges)
{
    m_Dir.WriteFile("gfx/wide1.dds", MakeTestDds(64, 32));
    m_Dir.WriteFile("gfx/wide2.dds", MakeTestDds(64, 32));
    m_Dir.WriteFile("gfx/tall.dds", MakeTestDds(32, 64));
    const SQelWindowDescription window = Window(1920, 1080);
    CMarrunLoadScreenGraphics screen(window);

    screen.PickPicture("gfx/wide1.dds", 0);
    CQelPtr<CGfxVertexBuffer> first = screen.GetVertexBuffer();
    ASSERT_TRUE(first);
    screen.PickPicture("gfx/wide2.dds", 0);
    EXPECT_EQ(screen.GetVertexBuffer(), first.Get());
    EXPECT_EQ(screen.GetTexture(), GetOrLoadTextureByPath("gfx/wide2.dds").Get());

    screen.PickPicture("gfx/tall.dds", 0);
    ASSERT_NE(screen.GetVertexBuffer(), nullptr);
    EXPECT_NE(screen.GetVertexBuffer(), first.Get());
    const auto expected = BuildLoadScreenQuad(1920, 1080, 32, 64);
    EXPECT_EQ(std::memcmp(VerticesOf(screen.GetVertexBuffer()).data(), expected.data(), sizeof(expected)), 0);
    // Held only by the test now: the load screen released it.
    EXPECT_EQ(first->GetRefCount(), 1);
}

TEST_F(LoadScreen, DrawPictureDrawsTheQuadWithTheEffectAndPicture)
{
    m_Dir.WriteFile("gfx/picture.dds", MakeTestDds(64, 32));
    const SQelWindowDescription window = Window(1920, 1080);
    CMarrunLoadScreenGraphics screen(window);
    ASSERT_NE(screen.GetEffect(), nullptr) << m_Log.Dump();
    const SGfxEffectProperties& effect = screen.GetEffect()->GetProperties();
    EXPECT_EQ(effect.m_ShaderFile, "gfx/FX/marrun/simple.shader");
    EXPECT_EQ(effect.m_EffectName, "Simple");
    ASSERT_EQ(effect.m_InputLayout.GetSize(), 3);
    EXPECT_EQ(effect.m_InputLayout[0].m_Offset, 0u);
    EXPECT_EQ(effect.m_InputLayout[1].m_Offset, 12u);
    EXPECT_EQ(effect.m_InputLayout[2].m_Offset, 20u);
    EXPECT_EQ(effect.m_InputLayout[2].m_Format, EGfxFormat::R8G8B8A8_UNORM);
    // A second screen shares the effect.
    EXPECT_EQ(CMarrunLoadScreenGraphics(window).GetEffect(), screen.GetEffect());
    // The shipped file reads without a complaint and gives the picture its slot and the quad its states.
    EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty()) << m_Log.Dump();
    const CGfxEffect& simple = *screen.GetEffect();
    EXPECT_FALSE(simple.m_DepthStencilState->GetProperties().m_DepthEnable);
    EXPECT_EQ(simple.m_RasterizerState->GetProperties().m_CullMode, static_cast<int32_t>(EGfxCullMode::None));
    ASSERT_EQ(simple.m_Samplers[1].GetSize(), 1);
    EXPECT_EQ(simple.m_Samplers[1][0].m_Slot, g_QelTextureIndex.Get());

    screen.PickPicture("gfx/picture.dds", 0);
    SGfxRecording& recording = m_Device->Recording();
    recording.TakeCalls();
    CGfxConstantBuffer* constants = nullptr;
    QueueWrappedRenderThreadTask([&](CGfxRenderContext* context) {
        screen.DrawPicture();
        constants = context->GetConstantBufferSlot(g_QelConstantBufferIndex.Get());
        EXPECT_EQ(context->GetEffect(), screen.GetEffect());
        EXPECT_EQ(context->GetPrimitiveTopology(), EGfxPrimitiveTopology::TriangleStrip);
    })->Wait();
    EXPECT_EQ(recording.Count("Draw 4 0"), 1) << m_Log.Dump();
    EXPECT_EQ(recording.m_BoundVertexBuffers, std::vector<CGfxVertexBuffer*>{screen.GetVertexBuffer()});
    ASSERT_EQ(recording.m_PushedTextures.size(), 64u);
    EXPECT_EQ(recording.m_PushedTextures[g_QelTextureIndex.Get()], screen.GetTexture());
    ASSERT_NE(constants, nullptr);
    EXPECT_EQ(recording.m_PushedConstantBuffers[g_QelConstantBufferIndex.Get()], constants);
    const std::vector<uint8_t> bytes = recording.BytesOf(constants);
    ASSERT_EQ(bytes.size(), 64u);
    float matrix[16];
    std::memcpy(matrix, bytes.data(), sizeof(matrix));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(matrix[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
}

TEST_F(LoadScreen, RenderBindsTheMainTargetEndsTheFrameAndPresents)
{
    const SQelWindowDescription window = Window(1280, 720);
    CMarrunLoadScreenGraphics screen(window);
    screen.PickPicture(nullptr, 0);
    screen.Render();
    screen.Render();
    CGfxMasterContext& device = **m_Device;
    EXPECT_EQ(device.GetMainRenderContext()->GetEndedFrameCount(), 2u);
    EXPECT_EQ(device.GetMainRenderContext()->GetRenderTarget(0), device.GetMainSwapChain()->GetBackBuffer());
    EXPECT_EQ(m_Device->Recording().Count("Present on caller"), 2);
}

TEST_F(LoadScreen, MissingShaderOrDeviceDrawsNothingAndDoesNotCrash)
{
    m_Dir.WriteFile("gfx/picture.dds", MakeTestDds(64, 32));
    std::filesystem::remove(m_Dir.GetPath() / "gfx/FX/marrun/simple.shader");
    const SQelWindowDescription window = Window(1920, 1080);
    {
        CMarrunLoadScreenGraphics screen(window);
        EXPECT_EQ(screen.GetEffect(), nullptr);
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not find the shader file 'gfx/FX/marrun/simple.shader'"), 1);
        screen.PickPicture("gfx/picture.dds", 0);
        m_Device->Recording().TakeCalls();
        QueueRenderThreadTask([&] { screen.DrawPicture(); })->Wait();
        screen.Render();
        EXPECT_EQ(m_Device->Recording().Count("Draw 4 0"), 0);
    }

    m_Device.reset();
    CMarrunLoadScreenGraphics screen(window);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "The load screen has no graphics device to draw with"), 1);
    screen.PickPicture("gfx/picture.dds", 0);
    EXPECT_EQ(screen.GetTexture(), nullptr);
    EXPECT_EQ(screen.GetVertexBuffer(), nullptr);
    screen.DrawPicture();
    screen.DrawGui(nullptr);
    screen.Render();
}

namespace
{
class CGuiScreenGfx : public CMarrunFrontendGuiIdlerGfx
{
public:
    void CreateInterfaceHandler() override {}
    void OnIdlerEvent(int32_t, int32_t, void*) override {}
    void Update() override {}
    void OnActivate() override {}
    void SetContext(CMouse*, CKeyBoard*, CQelGameControllerGroup*) override {}
    void DrawGui() override
    {
        CGfxRenderContext* context = CGfxRenderContext::GetCurrent();
        CGfxMasterContext* device = GetGfxMasterContext();
        m_TargetBoundWhenDrawn.push_back(context && device &&
                                         context->GetRenderTarget(0) == device->GetMainSwapChain()->GetBackBuffer());
    }

    std::vector<bool> m_TargetBoundWhenDrawn;
};

class CCountingAudio : public NAudio2Null::CNullContext
{
public:
    void Update() override { ++m_Updates; }
    int m_Updates = 0;
};

class CGuiScreenSetup : public CMarrunGameSetup
{
public:
    const char* GetName() const override { return "GuiScreen"; }
    const char* GetArchiveName() const override { return "gui_screen.qel"; }
    void GetBuildRevisions(std::vector<SBuildRevision>&) const override {}
};
}  // namespace

TEST_F(LoadScreen, RenderFrameUpdatesTheContextsAndWaitsForTheGui)
{
    CGuiScreenGfx gfx;
    // The frame's records wait for the GUI context's input pass of the next frame, which takes them all.
    gfx.HandleInput(SQelInputEvent());
    gfx.HandleInput(SQelInputEvent());
    EXPECT_EQ(gfx.GetQueuedInputCount(), 2);
    // Without a setup or an application there are no contexts to update; the GUI is still drawn.
    gfx.RenderFrame();
    EXPECT_EQ(gfx.GetQueuedInputCount(), 0);
    EXPECT_EQ(gfx.m_TargetBoundWhenDrawn, std::vector<bool>{true});

    apptest::TCalls calls;
    apptest::CTestApplication application(calls);
    CGuiScreenSetup setup;
    CCountingAudio* audio = new CCountingAudio;
    SetAudio2Instance(audio);
    gfx.RenderFrame();
    gfx.RenderFrame();
    SetAudio2Instance(nullptr);
    EXPECT_EQ(audio->m_Updates, 2);
    delete audio;
    EXPECT_EQ(gfx.m_TargetBoundWhenDrawn, (std::vector<bool>{true, true, true}));
}
