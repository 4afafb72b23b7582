#include "dds_test_picture.h"
#include "files/virtualfilesystem.h"
#include "gfx_caches.h"
#include "gfx_master_context.h"
#include "gfx_null_master_context.h"
#include "gfx_recording_backend.h"
#include "gfx_texture.h"
#include "qel_testing.h"
#include "settings/qel_console_command.h"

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

    static SConsoleCommandResult RunCommand(const std::vector<std::string>& words)
    {
        SConsoleCommandResult result;
        CConsoleCommandRegistry::CreateGlobal().Execute(result, words);
        return result;
    }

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
    EXPECT_EQ(SGfxGetTextureProperties::FromPath("gfx\\a.dds"), SGfxGetTextureProperties::FromPath("gfx/a.dds"));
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
        {"gfx/empty.dds", "Could not decode the picture 'gfx/empty.dds'"},
        {"gfx/garbage.dds", "Failed to load image 'gfx/garbage.dds': the DDS header is cut short"},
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

TEST_F(Textures, AnImageWithoutAFormatNeverReachesTheDevice)
{
    // An ETC2 KTX decodes, but no format code names its pixels.
    std::string ktx("\xAB\x4B\x54\x58\x20\x31\x31\xBB\x0D\x0A\x1A\x0A", 12);
    for (uint32_t value : {0x04030201u, 0u, 1u, 0u, 0x9278u, 0x1908u, 4u, 4u, 0u, 0u, 1u, 1u, 0u, 16u})
        ktx.append(reinterpret_cast<const char*>(&value), 4);
    ktx += std::string(16, '\0');
    m_Dir.WriteFile("gfx/etc.ktx", ktx);
    const int made = m_Device->BackEnd().m_PixelBuffersMade.load();
    EXPECT_FALSE(GetOrLoadTextureByPath("gfx/etc.ktx"));
    EXPECT_EQ(m_Device->BackEnd().m_PixelBuffersMade.load(), made);
    EXPECT_EQ(m_Log.GetTexts(LOG_KESTROM_ERROR),
              std::vector<std::string>{"Texture 'gfx/etc.ktx' has a pixel format the device cannot take\n"});
}

TEST_F(Textures, TheCacheSharesATextureUntilItsLastHolderGoes)
{
    m_Dir.WriteFile("gfx/a.dds", MakeTestDds(8, 4));
    SGfxMemoryCounters& counters = GetGfxMemoryCounters();
    const int64_t textureBytes = counters.m_TextureBytes.load();
    CQelPtr<CGfxTexture> first = GetOrLoadTextureByPath("gfx/a.dds");
    ASSERT_TRUE(first) << m_Log.Dump();
    EXPECT_EQ(WidthOf(first), 8u);
    const SGfxPixelBufferProperties& pixels = first->GetPixelBuffer()->GetProperties();
    EXPECT_EQ(pixels.m_Height, 4u);
    EXPECT_EQ(pixels.m_Format, EGfxFormat::B8G8R8A8_UNORM);
    EXPECT_EQ(pixels.m_BindFlags, GFX_BIND_SHADER_RESOURCE);
    EXPECT_EQ(counters.m_TextureBytes.load(), textureBytes + 8 * 4 * 4);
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
    EndFrame();
    EXPECT_EQ(m_Device->BackEnd().m_TexturesDeleted.load(), deleted + 1);
    srgb.Reset();
    EndFrame();
    EndFrame();
    EXPECT_EQ(counters.m_TextureBytes.load(), textureBytes);
    // Loaded again after it went.
    EXPECT_TRUE(GetOrLoadTextureByPath("gfx/a.dds"));
}

TEST_F(Textures, FifteenThreadsAskingAtOnceShareOneLoad)
{
    m_Dir.WriteFile("gfx/shared.dds", MakeTestDds(16, 16));
    const int made = m_Device->BackEnd().m_TexturesMade.load();
    std::vector<CQelPtr<CGfxTexture>> results(15);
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
    ASSERT_TRUE(results[0]);
    for (const CQelPtr<CGfxTexture>& result : results)
        EXPECT_EQ(result.Get(), results[0].Get());
}

TEST_F(Textures, ReloadCommandReplacesContentsInPlace)
{
    m_Dir.WriteFile("gfx/UI/button.dds", MakeTestDds(4, 4));
    m_Dir.WriteFile("gfx/ui/frame.dds", MakeTestDds(4, 4));
    m_Dir.WriteFile("gfx/map/river.dds", MakeTestDds(4, 4));
    CQelPtr<CGfxTexture> button = GetOrLoadTextureByPath("gfx/UI/button.dds");
    CQelPtr<CGfxTexture> frame = GetOrLoadTextureByPath("gfx/ui/frame.dds");
    CQelPtr<CGfxTexture> river = GetOrLoadTextureByPath("gfx/map/river.dds");
    ASSERT_TRUE(button && frame && river) << m_Log.Dump();
    // A texture of a render target: its name is no file.
    CQelPtr<CGfxRenderTarget> target = (*m_Device)->CreateRenderTarget(2, 2, EGfxFormat::R8G8B8A8_UNORM, 1, true);
    CQelPtr<CGfxTexture> view = (*m_Device)->GetOrCreateNamedTexture(target->GetPixelBuffer(), SGfxTextureView(), "");
    ASSERT_TRUE(view);
    for (const char* path : {"gfx/UI/button.dds", "gfx/ui/frame.dds", "gfx/map/river.dds"})
        m_Dir.WriteFile(path, MakeTestDds(8, 2));

    // "ui" matches both folders in any case, not the map.
    SConsoleCommandResult result = RunCommand({"gfx.reloadtexture", "Ui"});
    EXPECT_TRUE(result.m_Success);
    EXPECT_EQ(result.m_Message, "Reloaded textures");
    EXPECT_EQ(WidthOf(button), 8u);
    EXPECT_EQ(WidthOf(frame), 8u);
    EXPECT_EQ(WidthOf(river), 4u);
    EXPECT_EQ(GetOrLoadTextureByPath("gfx/UI/button.dds").Get(), button.Get());

    // Everything: the render target's view is tried, logged and left as it was.
    m_Log.Clear();
    result = RunCommand({"gfx.reloadtexture"});
    EXPECT_TRUE(result.m_Success);
    EXPECT_EQ(result.m_Message, "Reloaded all textures");
    EXPECT_EQ(WidthOf(river), 8u);
    EXPECT_EQ(WidthOf(view), 2u);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not find texture '_unnamed_/R8G8B8A8_UNORM/2x2/"), 1)
        << m_Log.Dump();

    // A file that no longer loads leaves the texture as it was; an empty filter reloads nothing.
    m_Dir.WriteFile("gfx/map/river.dds", "DDS broken");
    ReloadTextures("river");
    EXPECT_EQ(WidthOf(river), 8u);
    m_Dir.WriteFile("gfx/map/river.dds", MakeTestDds(16, 1));
    ReloadTextures("");
    EXPECT_EQ(WidthOf(river), 8u);
    EndFrame();
    EndFrame();
}

TEST_F(Textures, AReloadLetsOtherRequestsThroughWhileItLoads)
{
    m_Dir.WriteFile("gfx/slow.dds", MakeTestDds(4, 4));
    m_Dir.WriteFile("gfx/other.dds", MakeTestDds(2, 2));
    CQelPtr<CGfxTexture> slow = GetOrLoadTextureByPath("gfx/slow.dds");
    ASSERT_TRUE(slow);
    m_Dir.WriteFile("gfx/slow.dds", MakeTestDds(8, 8));
    // The reload's new texture waits at the gate while it is made.
    CGfxTestGate gate;
    m_Device->BackEnd().m_BeforeTexture = [&gate](CGfxPixelBuffer* pixels) {
        if (pixels->GetProperties().m_Width == 8)
            gate.Pass();
    };
    std::thread reload([] { ReloadTextures("slow"); });
    EXPECT_TRUE(WaitFor([&] { return gate.HasArrived(); }));
    std::atomic<bool> served{false};
    std::thread other([&] {
        GetOrLoadTextureByPath("gfx/other.dds");
        GetOrLoadTextureByPath("gfx/slow.dds");
        served = true;
    });
    EXPECT_TRUE(WaitFor([&] { return served.load(); }));
    gate.Open();
    other.join();
    reload.join();
    m_Device->BackEnd().m_BeforeTexture = nullptr;
    EXPECT_EQ(WidthOf(slow), 8u);
}

TEST(TexturesWithoutDevice, NothingIsRead)
{
    CScopedRecordingLogger log;
    EXPECT_FALSE(GetOrLoadTextureByPath("gfx/a.dds"));
    EXPECT_TRUE(log.GetText().empty()) << log.Dump();
}
