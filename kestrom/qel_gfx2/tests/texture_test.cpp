#include "dds_test_picture.h"
#include "files/virtualfilesystem.h"
#include "gfx_caches.h"
#include "gfx_master_context.h"
#include "gfx_null_master_context.h"
#include "gfx_recording_backend.h"
#include "gfx_texture.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
class Textures : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CMountedFolderTest::SetUp());
        m_Device = std::make_unique<CRecordingDevice>();
    }

    void TearDown() override
    {
        m_Device.reset();
        CMountedFolderTest::TearDown();
    }

    // Ends a frame, so that what was released is deleted.
    void EndFrame() { m_Device->EndFrame(); }

    std::unique_ptr<CRecordingDevice> m_Device;
};

uint32_t WidthOf(const CQelPtr<CGfxTexture>& texture)
{
    return texture->GetPixelBuffer()->GetProperties().m_Width;
}
}  // namespace

TEST_F(Textures, KeysTurnBackslashesAndComplainOnlyThen)
{
    SGfxGetTextureProperties key = SGfxGetTextureProperties::FromPath("gfx\\loadingscreens\\a.dds");
    EXPECT_EQ(key.m_Path, "gfx/loadingscreens/a.dds");
    EXPECT_FALSE(key.m_Srgb);
    EXPECT_EQ(m_Log.GetTexts(LOG_KESTROM_ERROR),
              std::vector<std::string>{"Path 'gfx\\loadingscreens\\a.dds' differs from 'gfx/loadingscreens/a.dds', "
                                       "why did you format it like this?\n"});
    m_Log.Clear();
    EXPECT_EQ(SGfxGetTextureProperties::FromPath("gfx/a.dds").m_Path, "gfx/a.dds");
    EXPECT_TRUE(m_Log.GetText().empty()) << m_Log.Dump();
}

TEST_F(Textures, DecodesDdsTopRowFirst)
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

TEST_F(Textures, BadPicturesLoadNothingAndAreNotCached)
{
    m_Dir.WriteFile("gfx/empty.dds", "");
    m_Dir.WriteFile("gfx/garbage.dds", "DDS but not really a picture at all");
    struct SCase
    {
        const char* m_Path;
        const char* m_Error;
    };
    const SCase cases[] = {
        {"gfx/missing.dds", "Could not find texture 'gfx/missing.dds'"},
        {"", "Could not find texture ''"},
        {"gfx/empty.dds", "The picture 'gfx/empty.dds' is empty"},
        {"gfx/garbage.dds", "Could not decode the picture 'gfx/garbage.dds'"},
    };
    for (const SCase& c : cases)
    {
        m_Log.Clear();
        EXPECT_FALSE(GetOrLoadTextureByPath(c.m_Path)) << c.m_Path;
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, c.m_Error), 1) << c.m_Path << m_Log.Dump();
    }
    EXPECT_EQ(GetCachedTextureCount(), 0);
    EXPECT_EQ(GetTextureCache().GetInFlightCount(), 0);
}

TEST_F(Textures, TheCacheSharesATextureUntilItsLastHolderGoes)
{
    m_Dir.WriteFile("gfx/a.dds", MakeTestDds(8, 4));
    CQelPtr<CGfxTexture> first = GetOrLoadTextureByPath("gfx/a.dds");
    ASSERT_TRUE(first) << m_Log.Dump();
    EXPECT_EQ(WidthOf(first), 8u);
    EXPECT_EQ(first->GetPixelBuffer()->GetProperties().m_Height, 4u);
    EXPECT_EQ(first->GetPixelBuffer()->GetProperties().m_Format, EGfxFormat::B8G8R8A8_UNORM);
    CQelPtr<CGfxTexture> second = GetOrLoadTexture(SGfxGetTextureProperties::FromPath("gfx/a.dds"));
    EXPECT_EQ(first.Get(), second.Get());
    // The sRGB flag makes another texture in the sRGB twin format.
    CQelPtr<CGfxTexture> srgb = GetOrLoadTextureByPath("gfx/a.dds", true);
    ASSERT_TRUE(srgb);
    EXPECT_NE(srgb.Get(), first.Get());
    EXPECT_EQ(srgb->GetPixelBuffer()->GetProperties().m_Format, EGfxFormat::B8G8R8A8_UNORM_sRGB);
    EXPECT_EQ(GetCachedTextureCount(), 2);

    first.Reset();
    EXPECT_EQ(GetCachedTextureCount(), 2);
    second.Reset();
    EXPECT_EQ(GetCachedTextureCount(), 1);
    const int deleted = m_Device->BackEnd().m_TexturesDeleted.load();
    EndFrame();
    EXPECT_EQ(m_Device->BackEnd().m_TexturesDeleted.load(), deleted + 1);
    // Loaded again after it went.
    EXPECT_TRUE(GetOrLoadTextureByPath("gfx/a.dds"));
}

TEST_F(Textures, ThreadsAskingAtOnceForOneTextureShareOneLoad)
{
    m_Dir.WriteFile("gfx/shared.dds", MakeTestDds(16, 16));
    const int made = m_Device->BackEnd().m_TexturesMade.load();
    std::vector<CQelPtr<CGfxTexture>> results(8);
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    for (size_t index = 0; index < results.size(); ++index)
        threads.emplace_back([&, index] {
            ++ready;
            while (ready.load() < static_cast<int>(results.size()))
                std::this_thread::yield();
            results[index] = GetOrLoadTextureByPath("gfx/shared.dds");
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(m_Device->BackEnd().m_TexturesMade.load(), made + 1);
    for (const CQelPtr<CGfxTexture>& result : results)
        EXPECT_EQ(result.Get(), results[0].Get());
}

TEST(TexturesWithoutDevice, NothingIsRead)
{
    CScopedRecordingLogger log;
    EXPECT_FALSE(GetOrLoadTextureByPath("gfx/a.dds"));
    EXPECT_TRUE(log.GetText().empty()) << log.Dump();
}
