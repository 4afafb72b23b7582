#include "gfx_master_context.h"
#include "gfx_null_master_context.h"
#include "gfx_recording_backend.h"
#include "gfx_render_context.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// A device over the null back end for the length of a test.
class NullBackEnd : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        m_Device = std::make_unique<CGfxMasterContext>(new CGfxNullMasterContext, GFX_RENDER_TYPE_NULL);
        ASSERT_TRUE(m_Device->Init(SGfxDeviceSetup()));
    }
    void TearDown() override
    {
        m_Device->Shutdown();
        m_Device.reset();
    }

    std::unique_ptr<CGfxMasterContext> m_Device;
};
}  // namespace

TEST_F(NullBackEnd, ASwapChainKeepsItsDescriptionAndOneBackBufferForBothTargets)
{
    SGfxSwapChainProperties properties;
    properties.m_Width = 1280;
    properties.m_Height = 720;
    properties.m_Format = EGfxFormat::R8G8B8A8_UNORM;
    CQelPtr<CGfxSwapChain> swapChain = m_Device->CreateSwapChain(properties);
    ASSERT_TRUE(swapChain);
    ASSERT_NE(swapChain->GetBackBuffer(), nullptr);
    EXPECT_EQ(swapChain->GetDepthTarget(), swapChain->GetBackBuffer());
    const SGfxPixelBufferProperties& pixels = swapChain->GetBackBuffer()->GetPixelBuffer()->GetProperties();
    EXPECT_EQ(pixels.m_Width, 1280u);
    EXPECT_EQ(pixels.m_Height, 720u);
    EXPECT_EQ(pixels.m_Format, EGfxFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(pixels.m_Type, EGfxTextureType::Texture2D);
    EXPECT_EQ(pixels.m_BindFlags, 0);
    EXPECT_EQ(swapChain->GetProperties().m_Width, 1280);
    EXPECT_TRUE(swapChain->Recreate(properties));
    EXPECT_TRUE(swapChain->Present());
    EXPECT_TRUE(PresentWithRenderThread(swapChain.Get()));
}

TEST_F(NullBackEnd, ItsRenderContextMapsNothingAndItsQueriesFail)
{
    CGfxNullRenderContext context;
    SGfxVertexBufferProperties properties;
    properties.m_Size = 16;
    CQelPtr<CGfxVertexBuffer> buffer = m_Device->CreateVertexBuffer(properties, nullptr, 0);
    EXPECT_EQ(context.MapVertexBuffer(buffer.Get(), 0, 16, EGfxMapMode::WriteDiscard, 0), nullptr);
    EXPECT_EQ(context.MapIndexBuffer(nullptr, 0, 16, EGfxMapMode::Write, 0), nullptr);
    EXPECT_EQ(context.MapRWBuffer(nullptr, 0, 16, EGfxMapMode::Read, 0), nullptr);
    EXPECT_EQ(context.MapBuffer(nullptr, 0, 16, EGfxMapMode::Read, GFX_MAP_DO_NOT_WAIT), nullptr);
    EXPECT_TRUE(context.UnmapVertexBuffer(buffer.Get()));
    EXPECT_TRUE(context.UnmapBuffer(nullptr));
    const SGfxMappedSubresource mapped = context.MapTexture(nullptr, EGfxMapMode::Read, 0, 0);
    EXPECT_EQ(mapped.m_Data, nullptr);
    EXPECT_EQ(mapped.m_RowPitch, 0u);
    EXPECT_TRUE(context.IsFenceSignalled(m_Device->GetBackEnd()->CreateFence().Get()));
    uint64_t samples = 42;
    EXPECT_EQ(context.GetOcclusionQueryResult(nullptr, samples, true), EGfxQueryResult::Failed);
    EXPECT_EQ(samples, 42u);
    uint64_t ticks = 5;
    uint64_t frequency = 6;
    EXPECT_EQ(context.GetTimeStampResult(nullptr, ticks, frequency, false), EGfxQueryResult::Failed);
    EXPECT_EQ(ticks, 5u);
    EXPECT_EQ(m_Device->GetBackEnd()->CreateOcclusionQuery(1)->GetKind(), 1);
}

TEST_F(NullBackEnd, BufferByteTotalsFollowCreationAndDeletion)
{
    SGfxMemoryCounters& counters = GetGfxMemoryCounters();
    const int64_t vertexBefore = counters.m_VertexBufferBytes.load();
    const int64_t indexBefore = counters.m_IndexBufferBytes.load();
    const int64_t constantBefore = counters.m_ConstantBufferBytes.load();
    {
        SGfxVertexBufferProperties vertices;
        vertices.m_Size = 4096;
        SGfxIndexBufferProperties indices;
        indices.m_Size = 600;
        CQelPtr<CGfxVertexBuffer> vertexBuffer = m_Device->CreateVertexBuffer(vertices, nullptr, 0);
        CQelPtr<CGfxIndexBuffer> indexBuffer = m_Device->CreateIndexBuffer(indices, nullptr, 0);
        CQelPtr<CGfxConstantBuffer> constantBuffer = m_Device->CreateConstantBufferOfSize(256);
        EXPECT_EQ(counters.m_VertexBufferBytes.load(), vertexBefore + 4096);
        EXPECT_EQ(counters.m_IndexBufferBytes.load(), indexBefore + 600);
        EXPECT_EQ(counters.m_ConstantBufferBytes.load(), constantBefore + 256);
        EXPECT_EQ(constantBuffer->GetProperties().m_CpuAccess, 1);
    }
    // A frame ends normally on the null device, and its deferred deletions run.
    RunOnRenderThread([](CGfxRenderContext& context) { context.EndFrame(nullptr, 0); });
    EXPECT_EQ(counters.m_VertexBufferBytes.load(), vertexBefore);
    EXPECT_EQ(counters.m_IndexBufferBytes.load(), indexBefore);
    EXPECT_EQ(counters.m_ConstantBufferBytes.load(), constantBefore);
}

TEST_F(NullBackEnd, TexturesFromPixelsKeepTheirSizeAndAreSharedByName)
{
    SGfxPixelBufferProperties pixels;
    pixels.m_Width = 300;
    pixels.m_Height = 200;
    pixels.m_Format = EGfxFormat::DXT1;
    CQelPtr<CGfxTexture> texture =
        m_Device->CreateTextureFromPixels(pixels, nullptr, 0, SGfxTextureView(), "maps/terrain");
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetPixelBuffer()->GetProperties().m_Width, 300u);
    EXPECT_EQ(texture->GetPixelBuffer()->GetProperties().m_Format, EGfxFormat::DXT1);
    EXPECT_EQ(m_Device->CreateTextureFromPixels(pixels, nullptr, 0, SGfxTextureView(), "maps/terrain").Get(),
              texture.Get());
    // Read-write textures refer to nothing and view everything.
    CQelPtr<CGfxRWTexture> rwTexture = m_Device->GetBackEnd()->CreateRWTexture(nullptr, SGfxRWTextureView());
    EXPECT_EQ(rwTexture->GetView().m_ElementCount, -1);
    EXPECT_EQ(rwTexture->GetHeldResource(0), nullptr);
}
