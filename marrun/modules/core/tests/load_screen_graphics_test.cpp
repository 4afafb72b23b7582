#include "../../../../kestrom/qel_gfx2/tests/dds_test_picture.h"
#include "application_test_support.h"
#include "audio2_null.h"
#include "files/qel_paths.h"
#include "files/virtualfilesystem.h"
#include "gfx_device.h"
#include "gfx_render_backend.h"
#include "gfx_render_context.h"
#include "gfx_resources.h"
#include "marrun_game_setup.h"
#include "marrun_load_screen_graphics.h"
#include "qel_application_window.h"
#include "qel_audio2.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
SQelWindowDescription Window(int32_t width, int32_t height)
{
    SQelWindowDescription window;
    window.m_Width = width;
    window.m_Height = height;
    return window;
}

std::vector<SMarrunLoadScreenVertex> VerticesOf(const CGfxBuffer* buffer)
{
    std::vector<SMarrunLoadScreenVertex> vertices(buffer->GetSize() / sizeof(SMarrunLoadScreenVertex));
    std::memcpy(vertices.data(), buffer->GetBytes().data(), vertices.size() * sizeof(SMarrunLoadScreenVertex));
    return vertices;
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
        ConstructRenderBackend(new CGfxNullMasterContext, GFX_RENDER_TYPE_NULL);
        ASSERT_TRUE(InitRenderBackend(SGfxRenderBackendInit()));
        m_Dir.WriteFile("gfx/FX/marrun/simple.shader", "Simple\n");
    }

    void TearDown() override
    {
        ReleaseRenderBackend();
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
};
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
        EXPECT_EQ(screen.GetTexture()->GetKey().m_Path, expected) << counter;
        EXPECT_EQ(screen.GetPictureWidth(), screen.GetTexture()->GetWidth());
        EXPECT_EQ(screen.GetPictureHeight(), screen.GetTexture()->GetHeight());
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
    EXPECT_EQ(screen.GetTexture()->GetKey().m_Path, "gfx/chosen.dds");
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
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "gfx/missing.dds"), 2) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not decode the picture 'gfx/loadingscreens/broken.dds'"), 1)
        << m_Log.Dump();

    // The quad is still drawn, without a texture.
    screen.DrawPicture();
    CGfxRenderContext* context = GetRenderContext();
    EXPECT_EQ(context->GetDrawCount(), 1u);
    EXPECT_EQ(context->GetLastDraw().m_Bindings.m_Textures[0].Get(), nullptr);
}

TEST_F(LoadScreen, QuadIsRebuiltOnlyWhenThePictureSizeChanges)
{
    m_Dir.WriteFile("gfx/wide1.dds", MakeTestDds(64, 32));
    m_Dir.WriteFile("gfx/wide2.dds", MakeTestDds(64, 32));
    m_Dir.WriteFile("gfx/tall.dds", MakeTestDds(32, 64));
    const SQelWindowDescription window = Window(1920, 1080);
    CMarrunLoadScreenGraphics screen(window);

    screen.PickPicture("gfx/wide1.dds", 0);
    CQelPtr<CGfxBuffer> first = screen.GetVertexBuffer();
    ASSERT_TRUE(first);
    screen.PickPicture("gfx/wide2.dds", 0);
    EXPECT_EQ(screen.GetVertexBuffer(), first.Get());
    EXPECT_EQ(screen.GetTexture()->GetKey().m_Path, "gfx/wide2.dds");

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
    EXPECT_EQ(screen.GetEffect()->GetShaderFile(), "gfx/FX/marrun/simple.shader");
    EXPECT_EQ(screen.GetEffect()->GetName(), "Simple");
    const std::vector<SGfxVertexElement>& layout = screen.GetEffect()->GetVertexLayout();
    ASSERT_EQ(layout.size(), 3u);
    EXPECT_EQ(layout[0].m_Offset, 0u);
    EXPECT_EQ(layout[1].m_Offset, 12u);
    EXPECT_EQ(layout[2].m_Offset, 20u);
    ASSERT_NE(screen.GetConstantBuffer(), nullptr);
    EXPECT_EQ(screen.GetConstantBuffer()->GetSize(), 64u);

    screen.PickPicture("gfx/picture.dds", 0);
    screen.DrawPicture();
    CGfxRenderContext* context = GetRenderContext();
    ASSERT_EQ(context->GetDrawCount(), 1u) << m_Log.Dump();
    const SGfxDrawRecord& draw = context->GetLastDraw();
    EXPECT_EQ(draw.m_Effect.Get(), screen.GetEffect());
    EXPECT_EQ(draw.m_Primitive, GFX_PRIMITIVE_TRIANGLE_STRIP);
    EXPECT_EQ(draw.m_VertexCount, 4u);
    EXPECT_EQ(draw.m_FirstVertex, 0u);
    EXPECT_EQ(draw.m_PrimitiveCount, 2u);
    EXPECT_EQ(draw.m_Bindings.m_VertexBuffers[0].Get(), screen.GetVertexBuffer());
    EXPECT_EQ(draw.m_Bindings.m_ConstantBuffers[screen.GetEffect()->GetConstantBufferSlot()].Get(),
              screen.GetConstantBuffer());
    EXPECT_EQ(draw.m_Bindings.m_Textures[screen.GetEffect()->GetTextureSlot()].Get(), screen.GetTexture());
    float matrix[16];
    std::memcpy(matrix, screen.GetConstantBuffer()->GetBytes().data(), sizeof(matrix));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(matrix[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
}

TEST_F(LoadScreen, RenderDrawsTheGuiPassAndPresents)
{
    const SQelWindowDescription window = Window(1280, 720);
    CMarrunLoadScreenGraphics screen(window);
    screen.PickPicture(nullptr, 0);
    CGfxRenderBackend* backend = GetRenderBackend();
    CGfxRenderContext* context = GetRenderContext();
    screen.Render();
    screen.Render();
    EXPECT_EQ(backend->GetFrameCount(), 2u);
    EXPECT_EQ(context->GetPassCount(), 2u);
    EXPECT_FALSE(context->IsInPass());
    EXPECT_TRUE(context->IsMainTargetCurrent());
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
        screen.DrawPicture();
        screen.Render();
        EXPECT_EQ(GetRenderContext()->GetDrawCount(), 0u);
    }

    ReleaseRenderBackend();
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
    int32_t HandleInput(const SQelInputEvent&) override { return 0; }
    void SetContext(CMouse*, CKeyBoard*, CQelGameControllerGroup*) override {}
    void DrawGui() override
    {
        CGfxRenderContext* context = GetRenderContext();
        m_TargetCurrentWhenDrawn.push_back(context && context->IsMainTargetCurrent());
    }

    std::vector<bool> m_TargetCurrentWhenDrawn;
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
    // Without a setup or an application there are no contexts to update; the GUI is still drawn.
    gfx.RenderFrame();
    EXPECT_EQ(gfx.m_TargetCurrentWhenDrawn, std::vector<bool>{true});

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
    EXPECT_EQ(gfx.m_TargetCurrentWhenDrawn, (std::vector<bool>{true, true, true}));
}
