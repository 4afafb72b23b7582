#include "../../qel_gfx2/tests/dds_test_picture.h"
#include "../../qel_gfx2/tests/gfx_recording_backend.h"
#include "gfx_texture.h"
#include "kestrom_reload_manager.h"
#include "qel_testing.h"
#include "qel_texture_reloader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
class TextureReloader : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CMountedFolderTest::SetUp());
        m_Device = std::make_unique<CRecordingDevice>();
        CreateKestromReloadManager();
        GetReloadManager()->AddListener(TEXTURE_RELOAD_CATEGORY, &m_Reloader);
    }

    void TearDown() override
    {
        InstallReloadManager(nullptr);
        m_Device.reset();
        CMountedFolderTest::TearDown();
    }

    // The reload command as the console and the file watcher send it.
    static bool Reload(const std::vector<std::string>& arguments)
    {
        std::string message;
        return GetReloadManager()->Reload(arguments, message);
    }

    static uint32_t WidthOf(const CQelPtr<CGfxTexture>& texture)
    {
        return texture->GetPixelBuffer()->GetProperties().m_Width;
    }

    std::unique_ptr<CRecordingDevice> m_Device;
    CTextureReloader m_Reloader;
};
}  // namespace

TEST_F(TextureReloader, AChangedFileIsLoadedAgainIntoItsTexture)
{
    m_Dir.WriteFile("gfx/interface/banner.dds", MakeTestDds(4, 4));
    m_Dir.WriteFile("gfx/map/coast.dds", MakeTestDds(4, 4));
    CQelPtr<CGfxTexture> banner = GetOrLoadTextureByPath("gfx/interface/banner.dds");
    CQelPtr<CGfxTexture> coast = GetOrLoadTextureByPath("gfx/map/coast.dds");
    ASSERT_TRUE(banner && coast) << m_Log.Dump();

    // The watched files are the cached textures' paths.
    std::vector<std::string> watched;
    GetReloadManager()->ListArguments(TEXTURE_RELOAD_CATEGORY, watched);
    std::sort(watched.begin(), watched.end());
    EXPECT_EQ(watched, (std::vector<std::string>{"gfx/interface/banner.dds", "gfx/map/coast.dds"}));

    // An edit on disk reaches only the texture of that file; the holders keep their objects.
    m_Dir.WriteFile("gfx/interface/banner.dds", MakeTestDds(8, 2));
    m_Dir.WriteFile("gfx/map/coast.dds", MakeTestDds(16, 1));
    EXPECT_TRUE(Reload({TEXTURE_RELOAD_CATEGORY, "gfx/interface/Banner.dds"}));
    EXPECT_EQ(WidthOf(banner), 8u);
    EXPECT_EQ(WidthOf(coast), 4u);
    EXPECT_EQ(GetOrLoadTextureByPath("gfx/interface/banner.dds").Get(), banner.Get());

    // "all", and the category alone, reload everything.
    EXPECT_TRUE(Reload({TEXTURE_RELOAD_CATEGORY, "all"}));
    EXPECT_EQ(WidthOf(coast), 16u);
    m_Dir.WriteFile("gfx/map/coast.dds", MakeTestDds(2, 2));
    EXPECT_TRUE(Reload({TEXTURE_RELOAD_CATEGORY}));
    EXPECT_EQ(WidthOf(coast), 2u);
    banner.Reset();
    coast.Reset();
    m_Device->EndFrame();
    m_Device->EndFrame();
}
