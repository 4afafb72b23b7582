#include "gfx_resources.h"

#include "dds_test_picture.h"
#include "files/virtualfilesystem.h"
#include "gfx_device.h"
#include "gfx_render_backend.h"
#include "gfx_render_context.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
class GfxResources : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CMountedFolderTest::SetUp());
        ConstructRenderBackend(new CGfxNullMasterContext, GFX_RENDER_TYPE_NULL);
        SGfxRenderBackendInit init;
        ASSERT_TRUE(InitRenderBackend(init));
    }

    void TearDown() override
    {
        ReleaseRenderBackend();
        CMountedFolderTest::TearDown();
    }

    CGfxDevice& Device() { return *GetRenderBackend()->GetDevice(); }
    CGfxRenderContext& Context() { return *GetRenderContext(); }

    CQelPtr<CGfxEffect> MakeEffect()
    {
        m_Dir.WriteFile("gfx/FX/test.shader", "effect\n");
        return Device().CreateEffect("gfx/FX/test.shader", "Test", {{"POSITION", GFX_VERTEX_FLOAT3, 0}});
    }
};
}  // namespace

TEST_F(GfxResources, TextureKeyTurnsBackslashesAndComplainsOnlyThen)
{
    SGfxTextureKey key = SGfxTextureKey::FromPath("gfx\\loadingscreens\\a.dds");
    EXPECT_EQ(key.m_Path, "gfx/loadingscreens/a.dds");
    EXPECT_EQ(key.m_Flags, 0u);
    EXPECT_EQ(m_Log.GetTexts(LOG_KESTROM_ERROR),
              std::vector<std::string>{"Path 'gfx\\loadingscreens\\a.dds' differs from 'gfx/loadingscreens/a.dds', "
                                       "why did you format it like this?\n"});
    m_Log.Clear();
    EXPECT_EQ(SGfxTextureKey::FromPath("gfx/a.dds").m_Path, "gfx/a.dds");
    EXPECT_TRUE(m_Log.GetText().empty()) << m_Log.Dump();
}

TEST_F(GfxResources, DecodesDdsTopRowFirst)
{
    m_Dir.WriteFile("gfx/small.dds", MakeTestDds(5, 3));
    SGfxImage image;
    ASSERT_TRUE(DecodeImageFile("gfx/small.dds", image)) << m_Log.Dump();
    EXPECT_EQ(image.m_Width, 5);
    EXPECT_EQ(image.m_Height, 3);
    ASSERT_EQ(image.m_Pixels.size(), 5u * 3u * 4u);
    // Pixel (4, 2): blue 4, green 2, red 7, alpha 255.
    const uint8_t* pixel = &image.m_Pixels[(2 * 5 + 4) * 4];
    EXPECT_EQ(pixel[0], 4);
    EXPECT_EQ(pixel[1], 2);
    EXPECT_EQ(pixel[2], 7);
    EXPECT_EQ(pixel[3], 255);
}

TEST_F(GfxResources, BadPicturesDoNotLoad)
{
    m_Dir.WriteFile("gfx/empty.dds", "");
    m_Dir.WriteFile("gfx/garbage.dds", "DDS but not really a picture at all");
    for (const char* path : {"gfx/missing.dds", "gfx/empty.dds", "gfx/garbage.dds"})
    {
        SGfxImage image;
        EXPECT_FALSE(DecodeImageFile(path, image)) << path;
        EXPECT_EQ(image.m_Width, 0) << path;
        EXPECT_FALSE(GetOrLoadTextureByPath(path)) << path;
        EXPECT_GE(m_Log.Count(LOG_KESTROM_ERROR, path), 1) << path << m_Log.Dump();
    }
    EXPECT_EQ(GetCachedTextureCount(), 0);
}

TEST_F(GfxResources, TextureCacheSharesAndForgetsWithTheLastReference)
{
    m_Dir.WriteFile("gfx/a.dds", MakeTestDds(8, 4));
    CQelPtr<CGfxTexture> first = GetOrLoadTextureByPath("gfx/a.dds");
    ASSERT_TRUE(first) << m_Log.Dump();
    EXPECT_EQ(first->GetWidth(), 8);
    EXPECT_EQ(first->GetHeight(), 4);
    CQelPtr<CGfxTexture> second = GetOrLoadTexture(SGfxTextureKey::FromPath("gfx/a.dds"));
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(GetCachedTextureCount(), 1);
    first.Reset();
    EXPECT_EQ(GetCachedTextureCount(), 1);
    second.Reset();
    EXPECT_EQ(GetCachedTextureCount(), 0);
    // Loaded again after it went.
    EXPECT_TRUE(GetOrLoadTextureByPath("gfx/a.dds"));
}

TEST_F(GfxResources, NoTexturesWithoutADevice)
{
    m_Dir.WriteFile("gfx/a.dds", MakeTestDds(8, 4));
    ReleaseRenderBackend();
    EXPECT_FALSE(GetOrLoadTextureByPath("gfx/a.dds"));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "No graphics device to load the texture 'gfx/a.dds' on"), 1);
}

TEST_F(GfxResources, DeviceRefusesResourcesItCannotMake)
{
    EXPECT_FALSE(Device().CreateConstantBuffer(0));
    const float vertex[3] = {};
    EXPECT_FALSE(Device().CreateVertexBuffer(nullptr, 12, 1));
    EXPECT_FALSE(Device().CreateVertexBuffer(vertex, 0, 1));
    EXPECT_FALSE(Device().CreateVertexBuffer(vertex, 12, 0));
    EXPECT_FALSE(Device().CreateEffect("gfx/FX/none.shader", "Simple", {{"POSITION", GFX_VERTEX_FLOAT3, 0}}));
    EXPECT_EQ(
        m_Log.Count(LOG_KESTROM_ERROR, "Could not find the shader file 'gfx/FX/none.shader' of the effect 'Simple'"),
        1);
    m_Dir.WriteFile("gfx/FX/test.shader", "effect\n");
    EXPECT_FALSE(Device().CreateEffect("gfx/FX/test.shader", "Test", {}));

    CQelPtr<CGfxBuffer> constants = Device().CreateConstantBuffer(64);
    ASSERT_TRUE(constants);
    EXPECT_EQ(constants->GetSize(), 64u);
    EXPECT_EQ(constants->GetBytes(), std::vector<uint8_t>(64, 0));
}

TEST_F(GfxResources, PrimitiveCounts)
{
    struct SCase
    {
        EGfxPrimitive m_Primitive;
        uint32_t m_Vertices;
        uint32_t m_Primitives;
    };
    const SCase cases[] = {
        {GFX_PRIMITIVE_TRIANGLE_STRIP, 4, 2}, {GFX_PRIMITIVE_TRIANGLE_STRIP, 2, 0},
        {GFX_PRIMITIVE_TRIANGLE_LIST, 7, 2},  {GFX_PRIMITIVE_LINE_LIST, 5, 2},
        {GFX_PRIMITIVE_LINE_STRIP, 1, 0},     {GFX_PRIMITIVE_LINE_STRIP, 5, 4},
        {GFX_PRIMITIVE_POINT_LIST, 3, 3},     {static_cast<EGfxPrimitive>(99), 9, 0},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(GetPrimitiveCount(c.m_Primitive, c.m_Vertices), c.m_Primitives)
            << c.m_Primitive << " " << c.m_Vertices;
}

TEST_F(GfxResources, DrawUsesFlushedBindingsAndStaysInsideItsBuffer)
{
    CQelPtr<CGfxEffect> effect = MakeEffect();
    ASSERT_TRUE(effect);
    const float vertices[4 * 3] = {};
    CQelPtr<CGfxBuffer> buffer = Device().CreateVertexBuffer(vertices, 12, 4);
    CGfxStateCache& cache = Context().GetStateCache();

    // Nothing to draw with yet.
    EXPECT_FALSE(Context().Draw(4, 0));
    cache.ApplyShaderState(effect.Get());
    cache.SetVertexBuffer(0, buffer.Get());
    EXPECT_TRUE(cache.HasDirtyBindings());
    EXPECT_FALSE(Context().Draw(4, 0)) << "the vertex buffer is not flushed yet";
    cache.FlushDirtyBindings();
    cache.SetPrimitive(GFX_PRIMITIVE_TRIANGLE_STRIP);
    EXPECT_FALSE(Context().Draw(4, 1));
    EXPECT_FALSE(Context().Draw(0xFFFFFFFFu, 2));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "runs past the 4 vertices of its buffer"), 2) << m_Log.Dump();
    ASSERT_TRUE(Context().Draw(4, 0));
    EXPECT_EQ(Context().GetDrawCount(), 1u);
    const SGfxDrawRecord& draw = Context().GetLastDraw();
    EXPECT_EQ(draw.m_Effect.Get(), effect.Get());
    EXPECT_EQ(draw.m_PrimitiveCount, 2u);
    EXPECT_EQ(draw.m_Bindings.m_VertexBuffers[0].Get(), buffer.Get());

    // Slots outside the cache are refused.
    cache.SetTexture(SGfxBindings::SLOT_COUNT, nullptr);
    cache.SetConstantBuffer(-1, nullptr);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Binding slot"), 2);
}

TEST_F(GfxResources, BufferUpdatesFitTheBuffer)
{
    CQelPtr<CGfxBuffer> constants = Device().CreateConstantBuffer(8);
    const uint8_t bytes[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_FALSE(Context().UpdateBuffer(constants.Get(), bytes, 9));
    EXPECT_FALSE(Context().UpdateBuffer(nullptr, bytes, 1));
    EXPECT_EQ(constants->GetBytes(), std::vector<uint8_t>(8, 0));
    EXPECT_TRUE(Context().UpdateBuffer(constants.Get(), bytes, 4));
    EXPECT_EQ(constants->GetBytes(), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0, 0, 0}));
}

TEST_F(GfxResources, MainTargetStartsWithAnEmptyStateCache)
{
    CQelPtr<CGfxEffect> effect = MakeEffect();
    CGfxStateCache& cache = Context().GetStateCache();
    cache.ApplyShaderState(effect.Get());
    EXPECT_FALSE(Context().IsMainTargetCurrent());
    MakeMainRenderTargetCurrent();
    EXPECT_TRUE(Context().IsMainTargetCurrent());
    EXPECT_EQ(cache.GetEffect(), nullptr);
    // Staying on the target keeps the state.
    cache.ApplyShaderState(effect.Get());
    MakeMainRenderTargetCurrent();
    EXPECT_EQ(cache.GetEffect(), effect.Get());
}

TEST_F(GfxResources, PassesPairUp)
{
    Context().EndPass();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "A graphics pass ended that had not begun"), 1);
    Context().BeginPass();
    EXPECT_TRUE(Context().IsInPass());
    Context().EndPass();
    EXPECT_FALSE(Context().IsInPass());
    EXPECT_EQ(Context().GetPassCount(), 1u);
}
