#include "DX11/gfx_dx11_buffers.h"
#include "DX11/gfx_dx11_swapchain.h"
#include "DX11/gfx_dx11_views.h"
#include "dx11_test_support.h"
#include "gfx_render_context.h"

#include <gtest/gtest.h>

using namespace NDx11Standin;

namespace
{
class Dx11SwapChain : public CDx11Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CDx11Test::SetUp());
        ASSERT_TRUE(StartDevice()) << m_Log.Dump();
    }

    static CSwapChain* NativeOf(const CQelPtr<CGfxSwapChain>& swapChain)
    {
        return static_cast<CGfxDX11SwapChain*>(swapChain.Get())->GetNative();
    }
};

SGfxSwapChainProperties Chain(int32_t width, int32_t height)
{
    SGfxSwapChainProperties properties;
    properties.m_Width = width;
    properties.m_Height = height;
    properties.m_BufferCount = 3;
    return properties;
}
}  // namespace

TEST_F(Dx11SwapChain, BuffersTargetsAndTheirFormats)
{
    struct SCase
    {
        const char* m_Name;
        EGfxFormat m_DepthFormat;
        int32_t m_Samples;
        uint32_t m_MaxWidth;
        uint32_t m_Width;
        uint32_t m_Height;
    };
    const SCase cases[] = {
        {"colour only", EGfxFormat::Unknown, 1, 0, 1024, 768},
        {"with depth", EGfxFormat::D24_UNORM_S8_UINT, 1, 0, 1024, 768},
        {"multisampled", EGfxFormat::D32_FLOAT, 4, 0, 1024, 768},
        {"window smaller than asked for", EGfxFormat::D24_UNORM_S8_UINT, 1, 800, 800, 600},
    };
    for (const SCase& c : cases)
    {
        SetMaxBackBufferSize(c.m_MaxWidth, c.m_MaxWidth ? 600 : 0);
        SGfxSwapChainProperties properties = Chain(1024, 768);
        properties.m_DepthFormat = c.m_DepthFormat;
        properties.m_SampleCount = c.m_Samples;
        CQelPtr<CGfxSwapChain> swapChain = m_Device->CreateSwapChain(properties);
        ASSERT_TRUE(swapChain) << c.m_Name << m_Log.Dump();
        const CSwapChain* native = NativeOf(swapChain);
        // A format of 0 is B8G8R8A8_UNORM; the presentable buffers are single-sampled.
        EXPECT_EQ(native->GetDesc1().m_Format, EDxgiFormat::B8G8R8A8_UNORM) << c.m_Name;
        EXPECT_EQ(native->GetDesc1().m_SampleCount, 1u) << c.m_Name;
        EXPECT_EQ(native->GetDesc1().m_BufferUsage, DXGI_USAGE_RENDER_TARGET_OUTPUT);
        EXPECT_EQ(native->GetDesc1().m_BufferCount, 3u);
        EXPECT_TRUE(native->WasCreatedForWindowHandle());
        EXPECT_EQ(m_BackEnd->GetFactory2()->GetLastAssociationFlags(), DXGI_MWA_NO_ALT_ENTER);

        const SGfxPixelBufferProperties& back = swapChain->GetBackBuffer()->GetPixelBuffer()->GetProperties();
        EXPECT_EQ(back.m_Format, EGfxFormat::B8G8R8A8_UNORM) << c.m_Name;
        EXPECT_EQ(back.m_Width, c.m_Width) << c.m_Name;
        EXPECT_EQ(back.m_Height, c.m_Height) << c.m_Name;
        EXPECT_EQ(back.m_SampleCount, static_cast<uint32_t>(c.m_Samples)) << c.m_Name;
        EXPECT_NE(static_cast<CGfxDX11RenderTarget*>(swapChain->GetBackBuffer())->m_RenderTargetView.Get(), nullptr);
        if (c.m_DepthFormat == EGfxFormat::Unknown)
        {
            EXPECT_EQ(swapChain->GetDepthTarget(), nullptr) << c.m_Name;
            continue;
        }
        ASSERT_NE(swapChain->GetDepthTarget(), nullptr) << c.m_Name;
        const SGfxPixelBufferProperties& depth = swapChain->GetDepthTarget()->GetPixelBuffer()->GetProperties();
        EXPECT_EQ(depth.m_Format, c.m_DepthFormat) << c.m_Name;
        EXPECT_EQ(depth.m_Width, c.m_Width) << c.m_Name;
        EXPECT_EQ(depth.m_Height, c.m_Height) << c.m_Name;
        EXPECT_EQ(depth.m_SampleCount, static_cast<uint32_t>(c.m_Samples)) << c.m_Name;
        EXPECT_NE(static_cast<CGfxDX11RenderTarget*>(swapChain->GetDepthTarget())->m_DepthStencilView.Get(), nullptr);
    }
    EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty()) << m_Log.Dump();
}

TEST_F(Dx11SwapChain, PresentFollowsVerticalSyncAndReportsOnlyFailures)
{
    SGfxSwapChainProperties properties = Chain(640, 480);
    properties.m_Vsync = true;
    CQelPtr<CGfxSwapChain> swapChain = m_Device->CreateSwapChain(properties);
    ASSERT_TRUE(swapChain) << m_Log.Dump();
    CSwapChain* native = NativeOf(swapChain);
    EXPECT_TRUE(swapChain->Present());
    EXPECT_EQ(native->GetLastSyncInterval(), 1u);
    // The switch changes the next present, not the chain.
    swapChain->SetVsync(false);
    EXPECT_TRUE(swapChain->Present());
    EXPECT_EQ(native->GetLastSyncInterval(), 0u);
    EXPECT_EQ(NativeOf(swapChain), native);
    EXPECT_EQ(native->GetPresentCount(), 2u);

    // A window that cannot be seen is a status, not a failure.
    InjectResult("Present", DXGI_STATUS_OCCLUDED);
    EXPECT_TRUE(swapChain->Present());
    EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty()) << m_Log.Dump();

    InjectResult("Present", DXGI_ERROR_DEVICE_REMOVED, 2);
    EXPECT_FALSE(swapChain->Present());
    EXPECT_FALSE(swapChain->Present());
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "D3D error (kestrom/qel_gfx2/DX11/gfx_dx11_swapchain:"), 1)
        << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "hr returned: The graphics device was removed."), 1);
    EXPECT_TRUE(swapChain->Present());
}

TEST_F(Dx11SwapChain, RebuildUnbindsTheTargetsAndAFailedRebuildPresentsNothing)
{
    SGfxSwapChainProperties properties = Chain(640, 480);
    properties.m_DepthFormat = EGfxFormat::D24_UNORM_S8_UINT;
    CQelPtr<CGfxSwapChain> swapChain = m_Device->CreateSwapChain(properties);
    ASSERT_TRUE(swapChain) << m_Log.Dump();
    CGfxRenderTarget* depth = swapChain->GetDepthTarget();
    QueueWrappedRenderThreadTask([&](CGfxRenderContext* context) {
        CGfxRenderTarget* back = swapChain->GetBackBuffer();
        context->SetRenderTargets(&back, 1, depth);
    })->Wait();

    // A new size without a depth format keeps the depth target it had.
    SGfxSwapChainProperties larger = Chain(1280, 720);
    ASSERT_TRUE(swapChain->Recreate(larger)) << m_Log.Dump();
    EXPECT_EQ(swapChain->GetBackBuffer()->GetPixelBuffer()->GetProperties().m_Width, 1280u);
    EXPECT_EQ(swapChain->GetDepthTarget(), depth);
    EXPECT_EQ(m_Device->GetMainRenderContext()->GetRenderTargetCount(), 0);
    EXPECT_EQ(GetLiveObjectCount(EObjectKind::SwapChain), 1);

    // The rebuild fails: the chain has nothing to present, and says so instead of reaching a missing chain.
    InjectResult("CreateSwapChainForHwnd", E_FAIL);
    EXPECT_FALSE(swapChain->Recreate(larger));
    EXPECT_EQ(NativeOf(swapChain), nullptr);
    EXPECT_EQ(swapChain->GetBackBuffer(), nullptr);
    EXPECT_FALSE(swapChain->Present());
    EXPECT_FALSE(PresentWithRenderThread(swapChain.Get()));
    EXPECT_EQ(GetLiveObjectCount(EObjectKind::SwapChain), 0);

    ASSERT_TRUE(swapChain->Recreate(Chain(800, 600))) << m_Log.Dump();
    EXPECT_TRUE(PresentWithRenderThread(swapChain.Get()));
    EXPECT_EQ(NativeOf(swapChain)->GetPresentCount(), 1u);
}
