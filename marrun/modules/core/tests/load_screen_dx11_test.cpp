// The load screen on the Direct3D 11 back end over the stand-in: the device starts, the load screen's effect and
// picture are built, frames are drawn and presented, and after the shutdown the stand-in holds no object.
#include "../../../../kestrom/qel_gfx2/tests/dds_test_picture.h"
#include "DX11/dx11_standin.h"
#include "DX11/gfx_dx11_master_context.h"
#include "DX11/gfx_dx11_shaderstate.h"
#include "DX11/gfx_dx11_swapchain.h"
#include "DX11/gfx_dx11_views.h"
#include "files/virtualfilesystem.h"
#include "gfx_effect.h"
#include "gfx_master_context.h"
#include "gfx_render_context.h"
#include "gfx_shaderbuilder.h"
#include "gfx_shaderfile.h"
#include "gfx_texture.h"
#include "marrun_load_screen_graphics.h"
#include "qel_application_window.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using namespace NDx11Standin;

namespace
{
fs::path RepositoryRoot()
{
    return fs::path(DRAVIK_TEST_DATA_DIR) / ".." / ".." / ".." / ".." / "..";
}

class LoadScreenOnDx11 : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CMountedFolderTest::SetUp());
        ResetStandin();
        ClearHLSLDefineFilesCache();
        m_LiveAtStart = GetLiveObjectCount();
        // The shipped effect and define files; the user folder takes the compiled-shader cache.
        m_Dir.WriteFile("gfx/FX/marrun/simple.shader",
                        ReadRealFile(RepositoryRoot() / "marrun/data/gfx/FX/marrun/simple.shader"));
        for (const char* name : {"defines_hlsl_dx11.fxh", "defines_common.fxh"})
            m_Dir.WriteFile(std::string("gfx/FX/ks/") + name,
                            ReadRealFile(RepositoryRoot() / "kestrom/data/gfx/FX/ks" / name));
        ASSERT_FALSE(ReadRealFile(m_Dir.GetPath() / "gfx/FX/marrun/simple.shader").empty());
        m_Dir.WriteFile("gfx/picture.dds", MakeTestDds(64, 32));
        ASSERT_TRUE(VfsSetUserDir(m_Dir.GetPath().string().c_str()));
    }

    void TearDown() override
    {
        CGfxShaderFile::RemoveFromCache("gfx/FX/marrun/simple.shader");
        ClearHLSLDefineFilesCache();
        ResetStandin();
        CMountedFolderTest::TearDown();
    }

    int32_t m_LiveAtStart = 0;
};
}  // namespace

TEST_F(LoadScreenOnDx11, RunsFramesWithPresentsAndLeavesNoObjectBehind)
{
    CGfxDX11MasterContext* backEnd = new CGfxDX11MasterContext;
    auto device = std::make_unique<CGfxMasterContext>(backEnd, GFX_RENDER_TYPE_DX11);
    SGfxDeviceSetup setup;
    setup.m_RenderType = GFX_RENDER_TYPE_DX11;
    ASSERT_TRUE(device->Init(setup)) << m_Log.Dump();
    SGfxSwapChainProperties chain;
    chain.m_Width = 1280;
    chain.m_Height = 720;
    device->SetMainSwapChain(device->CreateSwapChain(chain).Get());
    ASSERT_NE(device->GetMainSwapChain(), nullptr) << m_Log.Dump();
    const CSwapChain* nativeChain = static_cast<CGfxDX11SwapChain*>(device->GetMainSwapChain())->GetNative();
    CDeviceContext& context = *backEnd->GetImmediateContext();
    constexpr int32_t kFrames = 3;
    {
        SQelWindowDescription window;
        window.m_Width = 1280;
        window.m_Height = 720;
        CMarrunLoadScreenGraphics screen(window);
        ASSERT_NE(screen.GetEffect(), nullptr) << m_Log.Dump();
        const auto* shaderState = static_cast<const CGfxDX11ShaderState*>(screen.GetEffect()->m_ShaderState.Get());
        ASSERT_TRUE(shaderState->m_Shaders[0] && shaderState->m_Shaders[1]);
        EXPECT_TRUE(shaderState->m_InputLayout);
        EXPECT_EQ(GetCompileCount(), 2);
        screen.PickPicture("gfx/picture.dds", 0);
        ASSERT_NE(screen.GetTexture(), nullptr) << m_Log.Dump();
        EXPECT_EQ(screen.GetPictureWidth(), 64);

        context.TakeCalls();
        // Each frame draws the picture itself.
        for (int32_t frame = 0; frame < kFrames; ++frame)
            screen.Render();
        // The frames' work reached the device: the quad, its programs and its picture, then the presents.
        QueueRenderThreadTask([] {})->Wait();
        EXPECT_EQ(context.CountCalls("Draw 4 0"), kFrames);
        EXPECT_EQ(context.CountCalls("VSSetShader"), 1);
        EXPECT_EQ(context.CountCalls("PSSetShader"), 1);
        EXPECT_EQ(context.CountCalls("IASetPrimitiveTopology 5"), 1);
        EXPECT_EQ(context.m_Stages[1].m_ShaderResources[0].Get(),
                  static_cast<const CGfxDX11Texture*>(screen.GetTexture())->m_View.Get());
        EXPECT_EQ(nativeChain->GetPresentCount(), static_cast<uint64_t>(kFrames));
        EXPECT_EQ(device->GetMainRenderContext()->GetEndedFrameCount(), static_cast<uint64_t>(kFrames));
    }
    EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty()) << m_Log.Dump();
    EXPECT_GT(GetLiveObjectCount(), m_LiveAtStart);
    device->Shutdown();
    device.reset();
    EXPECT_EQ(GetLiveObjectCount(), m_LiveAtStart) << DescribeLiveObjects();
}
