#include "DX11/dx11_standin.h"
#include "DX11/gfx_dx11_master_context.h"
#include "OpenGL4/gfx_gl4_master_context.h"
#include "gfx_master_context.h"
#include "gfx_render_context.h"
#include "log/qel_log.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

TEST(Dx11MasterContext, MakesItsSwapChainResizesAndPresentsWithoutDrawing)
{
    CScopedRecordingLogger log;
    CGfxDX11MasterContext* backEnd = new CGfxDX11MasterContext;
    CGfxMasterContext device(backEnd, GFX_RENDER_TYPE_DX11);
    SGfxDeviceSetup setup;
    setup.m_RenderType = GFX_RENDER_TYPE_DX11;
    setup.m_AdapterIndex = 5;
    ASSERT_TRUE(device.Init(setup)) << log.Dump();
    const NDx11Standin::CDevice* standin = backEnd->GetStandinDevice();
    ASSERT_NE(standin, nullptr);

    const SGfxCapabilities& capabilities = device.GetCapabilities();
    EXPECT_EQ(capabilities.m_MaxTextureSize, 16384);
    EXPECT_EQ(capabilities.m_MaxAnisotropy, 16);
    EXPECT_EQ(capabilities.m_Vendor, static_cast<int32_t>(EGfxVendor::Microsoft));
    ASSERT_EQ(capabilities.m_MultisampleModes.GetSize(), 4);
    EXPECT_EQ(capabilities.m_MultisampleModes[0].m_SampleCount, 1);
    EXPECT_EQ(capabilities.m_MultisampleModes[3].m_SampleCount, 8);

    SGfxSwapChainProperties properties;
    properties.m_Width = 640;
    properties.m_Height = 480;
    properties.m_Vsync = true;
    CQelPtr<CGfxSwapChain> swapChain = device.CreateSwapChain(properties);
    ASSERT_TRUE(swapChain);
    device.SetMainSwapChain(swapChain.Get());
    EXPECT_EQ(standin->GetLiveObjectCount(NDx11Standin::OBJECT_SWAP_CHAIN), 1);
    EXPECT_EQ(standin->GetLiveObjectCount(NDx11Standin::OBJECT_RENDER_TARGET_VIEW), 1);
    // A format of 0 is the default colour format.
    EXPECT_EQ(swapChain->GetBackBuffer()->GetPixelBuffer()->GetProperties().m_Format, EGfxFormat::B8G8R8A8_UNORM);

    // Resizing goes through a fresh main target; the old view would block the buffers' resize.
    properties.m_Width = 1600;
    properties.m_Height = 900;
    EXPECT_TRUE(swapChain->Recreate(properties));
    EXPECT_EQ(standin->GetLiveObjectCount(NDx11Standin::OBJECT_RENDER_TARGET_VIEW), 1);
    EXPECT_EQ(swapChain->GetBackBuffer()->GetPixelBuffer()->GetProperties().m_Width, 1600u);
    EXPECT_TRUE(log.GetTexts(LOG_KESTROM_ERROR).empty()) << log.Dump();

    EXPECT_TRUE(PresentWithRenderThread(swapChain.Get()));
    EXPECT_EQ(standin->GetLastSyncInterval(), 1u);
    swapChain->SetVsync(false);
    EXPECT_TRUE(PresentWithRenderThread(swapChain.Get()));
    EXPECT_EQ(standin->GetLastSyncInterval(), 0u);
    EXPECT_EQ(standin->GetPresentCount(), 2u);

    swapChain.Reset();
    device.Shutdown();
    EXPECT_EQ(backEnd->GetStandinDevice(), nullptr);
}

TEST(Gl4MasterContext, WithoutAWindowItRefusesToStart)
{
    CScopedRecordingLogger log;
    CGfxMasterContext device(new CGfxGL4MasterContext, GFX_RENDER_TYPE_OPENGL);
    EXPECT_FALSE(device.Init(SGfxDeviceSetup()));
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "The OpenGL renderer needs a window"), 1);
    EXPECT_EQ(device.GetMainRenderContext(), nullptr);
}

TEST(Dx11Standin, RefusesWhatTheRealCallsRefuse)
{
    NDx11Standin::CDevice device(5);
    EXPECT_EQ(device.GetAdapter().m_VendorId, NDx11Standin::CDevice::GetAdapters()[0].m_VendorId);
    const uint32_t swapChain = device.CreateSwapChain(NDx11Standin::SSwapChainDesc{nullptr, 640, 480, 2});
    ASSERT_NE(swapChain, 0u);
    const uint32_t target = device.CreateRenderTargetView(swapChain);
    ASSERT_NE(target, 0u);
    EXPECT_EQ(device.ResizeBuffers(swapChain, 800, 600), NDx11Standin::RESULT_INVALID_CALL);
    device.Release(target);
    EXPECT_EQ(device.ResizeBuffers(swapChain, 800, 600), NDx11Standin::RESULT_OK);
    EXPECT_EQ(device.CreateRenderTargetView(target), 0u);
    EXPECT_EQ(device.Present(target, 1), NDx11Standin::RESULT_INVALID_CALL);
    EXPECT_EQ(device.CheckMultisampleQualityLevels(3), 0u);
    device.Release(swapChain);
    EXPECT_EQ(device.GetLiveObjectCount(), 0);
}
