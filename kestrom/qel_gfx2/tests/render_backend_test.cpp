#include "DX11/dx11_standin.h"
#include "DX11/gfx_dx11_master_context.h"
#include "OpenGL4/gfx_gl4_master_context.h"
#include "gfx_device.h"
#include "gfx_render_backend.h"
#include "log/qel_log.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

namespace
{
class RenderBackend : public CRecordingLoggerTest
{
protected:
    void TearDown() override
    {
        ReleaseRenderBackend();
        CRecordingLoggerTest::TearDown();
    }
};

class CNamedFactory : public CGfxResourceFactory
{
public:
    explicit CNamedFactory(const char* name) : m_Name(name) {}
    const char* GetName() const override { return m_Name; }

private:
    const char* m_Name;
};

SGfxRenderBackendInit InitOf(EGfxRenderType kind)
{
    SGfxRenderBackendInit init;
    init.m_Kind = kind;
    return init;
}
}  // namespace

TEST_F(RenderBackend, NullRendererStartsPresentsAndResizes)
{
    auto* master = new CGfxNullMasterContext;
    ConstructRenderBackend(master, GFX_RENDER_TYPE_NULL);
    ASSERT_TRUE(InitRenderBackend(InitOf(GFX_RENDER_TYPE_NULL)));
    CGfxRenderBackend* backend = GetRenderBackend();
    ASSERT_NE(backend->GetDevice(), nullptr);
    ASSERT_EQ(backend->GetDevice()->GetSampleCounts().GetSize(), 1);
    EXPECT_EQ(backend->GetDevice()->GetSampleCounts()[0], 1u);
    backend->EndFrame();
    backend->EndFrame();
    EXPECT_EQ(master->GetPresentCount(), 2u);
    backend->ResizeMainView(1024, 768);
    EXPECT_EQ(backend->GetMainViewWidth(), 1024);
    EXPECT_EQ(backend->GetDevice()->GetScreenHeight(), 768);
}

TEST_F(RenderBackend, StartFailsWithoutBackEndOrWithAnotherKind)
{
    EXPECT_FALSE(InitRenderBackend(InitOf(GFX_RENDER_TYPE_NULL)));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "No render back end was made"), 1);

    ConstructRenderBackend(new CGfxNullMasterContext, GFX_RENDER_TYPE_NULL);
    EXPECT_FALSE(InitRenderBackend(InitOf(GFX_RENDER_TYPE_OPENGL)));
    // A master context of another renderer cannot serve the kind either.
    ConstructRenderBackend(new CGfxNullMasterContext, GFX_RENDER_TYPE_DX11);
    EXPECT_FALSE(InitRenderBackend(InitOf(GFX_RENDER_TYPE_DX11)));
    EXPECT_FALSE(GetRenderBackend()->IsInitialised());
    // Frames of a back end that did not start do nothing.
    GetRenderBackend()->EndFrame();
    EXPECT_EQ(GetRenderBackend()->GetFrameCount(), 0u);
}

TEST_F(RenderBackend, OpenGlWithoutAWindowRefusesToStart)
{
    ConstructRenderBackend(new CGfxGL4MasterContext, GFX_RENDER_TYPE_OPENGL);
    EXPECT_FALSE(InitRenderBackend(InitOf(GFX_RENDER_TYPE_OPENGL)));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "The OpenGL renderer needs a window"), 1);
}

TEST_F(RenderBackend, FactoriesAreCollectedOnAStartAndForgottenOnRelease)
{
    CNamedFactory textures("textures");
    CNamedFactory effects("effects");
    RegisterGraphicsResourceFactory(&textures);
    RegisterGraphicsResourceFactory(&effects);
    RegisterGraphicsResourceFactory(&textures);

    ConstructRenderBackend(nullptr, GFX_RENDER_TYPE_OPENGL);
    EXPECT_FALSE(InitRenderBackend(InitOf(GFX_RENDER_TYPE_NULL)));
    EXPECT_TRUE(GetGraphicsResourceFactories().IsEmpty());

    ConstructRenderBackend(nullptr, GFX_RENDER_TYPE_TEST);
    ASSERT_TRUE(InitRenderBackend(InitOf(GFX_RENDER_TYPE_TEST)));
    const CQelArray<CGfxResourceFactory*>& collected = GetGraphicsResourceFactories();
    ASSERT_EQ(collected.GetSize(), 2);
    EXPECT_STREQ(collected[0]->GetName(), "textures");
    EXPECT_STREQ(collected[1]->GetName(), "effects");

    UnregisterGraphicsResourceFactory(&textures);
    ASSERT_EQ(GetGraphicsResourceFactories().GetSize(), 1);
    UnregisterGraphicsResourceFactory(&effects);
    ReleaseRenderBackend();
    EXPECT_EQ(GetRenderBackend(), nullptr);
    EXPECT_TRUE(GetGraphicsResourceFactories().IsEmpty());
}

TEST_F(RenderBackend, RenderThreadTasksHaveRunWhenQueued)
{
    int runs = 0;
    CQelPtr<CGfxTask> task = QueueRenderThreadTask([&]() { ++runs; });
    task->Wait();
    EXPECT_TRUE(task->IsDone());
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(QueueRenderThreadTask(nullptr)->IsDone());
}

TEST(Dx11MasterContext, MakesAndTracksItsObjectsWithoutDrawing)
{
    CGfxDX11MasterContext master;
    SGfxRenderBackendInit init = InitOf(GFX_RENDER_TYPE_DX11);
    ASSERT_TRUE(master.Init(init));
    const NDx11Standin::CDevice* standin = master.GetStandinDevice();
    ASSERT_NE(standin, nullptr);
    EXPECT_EQ(standin->GetLiveObjectCount(NDx11Standin::OBJECT_SWAP_CHAIN), 1);
    EXPECT_EQ(standin->GetLiveObjectCount(NDx11Standin::OBJECT_RENDER_TARGET_VIEW), 1);
    const int32_t samplers = standin->GetLiveObjectCount(NDx11Standin::OBJECT_SAMPLER_STATE);
    EXPECT_GT(samplers, 0);

    CGfxDevice* device = master.GetDevice();
    ASSERT_NE(device, nullptr);
    const CQelArray<uint32_t>& counts = device->GetSampleCounts();
    ASSERT_EQ(counts.GetSize(), 4);
    EXPECT_EQ(counts[0], 1u);
    EXPECT_EQ(counts[3], 8u);
    EXPECT_EQ(device->GetMaxAnisotropy(), 16u);

    // New sampler states replace the old ones instead of piling up.
    device->SetAnisotropy(8);
    device->SetAnisotropy(16);
    EXPECT_EQ(device->GetAnisotropy(), 16u);
    EXPECT_EQ(device->GetSamplerStateBuildCount(), 2u);
    EXPECT_EQ(standin->GetLiveObjectCount(NDx11Standin::OBJECT_SAMPLER_STATE), samplers);

    // Resizing goes through a fresh main target; the old one would block the buffers' resize.
    master.ResizeMainView(1600, 900);
    EXPECT_EQ(standin->GetLiveObjectCount(NDx11Standin::OBJECT_RENDER_TARGET_VIEW), 1);
    EXPECT_EQ(device->GetScreenWidth(), 1600);
    EXPECT_EQ(device->GetScreenHeight(), 900);

    master.Present();
    EXPECT_EQ(standin->GetLastSyncInterval(), 1u);
    device->SetVsync(false);
    master.Present();
    EXPECT_EQ(standin->GetLastSyncInterval(), 0u);
    EXPECT_EQ(standin->GetPresentCount(), 2u);

    master.Shutdown();
    EXPECT_EQ(master.GetDevice(), nullptr);
    EXPECT_EQ(master.GetStandinDevice(), nullptr);
    master.Present();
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
