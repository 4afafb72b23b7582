// A graphics device over the Direct3D 11 back end and the stand-in, in a fresh mounted folder that holds the
// engine's HLSL define files and serves as the user folder (the disk cache of compiled shaders writes there). At the
// end of each test the device is shut down and the stand-in must hold no object any more.
#pragma once

#include "DX11/dx11_standin.h"
#include "DX11/gfx_dx11_master_context.h"
#include "DX11/gfx_dx11_render_context.h"
#include "files/virtualfilesystem.h"
#include "gfx_master_context.h"
#include "gfx_shaderbuilder.h"
#include "gfx_shaderfile.h"
#include "qel_testing.h"
#include "settings/qel_commandline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

inline std::filesystem::path Dx11RepositoryRoot()
{
    return std::filesystem::path(DRAVIK_TEST_DATA_DIR) / ".." / ".." / ".." / "..";
}

class CDx11Test : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CMountedFolderTest::SetUp());
        NDx11Standin::ResetStandin();
        ClearHLSLDefineFilesCache();
        ASSERT_TRUE(VfsSetUserDir(m_Dir.GetPath().string().c_str()));
        for (const char* name : {"defines_hlsl_dx11.fxh", "defines_common.fxh"})
        {
            const std::string text = ReadRealFile(Dx11RepositoryRoot() / "kestrom/data/gfx/FX/ks" / name);
            ASSERT_FALSE(text.empty()) << name;
            m_Dir.WriteFile(std::string("gfx/FX/ks/") + name, text);
        }
        // A failed compile opens its dump in the editor: here a program that does nothing.
        m_Log.GetLogger().SetEditorOpenFileFormat("true {FILE}");
        m_LiveAtStart = NDx11Standin::GetLiveObjectCount();
    }

    void TearDown() override
    {
        StopDevice();
        EXPECT_EQ(NDx11Standin::GetLiveObjectCount(), m_LiveAtStart) << NDx11Standin::DescribeLiveObjects();
        ClearHLSLDefineFilesCache();
        NDx11Standin::ResetStandin();
        CMountedFolderTest::TearDown();
    }

    // The device with its back end, started with the options "gfxdebug" and "nsight" when asked for.
    bool StartDevice(int32_t adapterIndex = -1, bool debug = false, bool nsight = false)
    {
        std::vector<const char*> arguments = {"dravik"};
        if (debug)
            arguments.push_back("-gfxdebug");
        if (nsight)
            arguments.push_back("-nsight");
        CreateCommandLine(static_cast<int>(arguments.size()), arguments.data());
        m_BackEnd = new CGfxDX11MasterContext;
        m_Device = std::make_unique<CGfxMasterContext>(m_BackEnd, GFX_RENDER_TYPE_DX11);
        SGfxDeviceSetup setup;
        setup.m_RenderType = GFX_RENDER_TYPE_DX11;
        setup.m_AdapterIndex = adapterIndex;
        m_Started = m_Device->Init(setup);
        DestroyCommandLine();
        return m_Started;
    }

    void StopDevice()
    {
        if (m_Device && m_Started)
            m_Device->Shutdown();
        m_Device.reset();
        m_BackEnd = nullptr;
        m_Started = false;
    }

    NDx11Standin::CDeviceContext& Context() const { return *m_BackEnd->GetImmediateContext(); }
    NDx11Standin::CDevice& Device() const { return *m_BackEnd->GetDevice(); }

    // A shader file written to the mounted folder and read.
    CQelPtr<CGfxShaderFile> LoadShaderFile(const std::string& path, const std::string& text)
    {
        m_Dir.WriteFile(path, text);
        CGfxShaderFile::RemoveFromCache(path);
        return CGfxShaderFile::GetOrLoad(path, false);
    }

    CGfxDX11MasterContext* m_BackEnd = nullptr;
    std::unique_ptr<CGfxMasterContext> m_Device;
    bool m_Started = false;
    int32_t m_LiveAtStart = 0;
};
