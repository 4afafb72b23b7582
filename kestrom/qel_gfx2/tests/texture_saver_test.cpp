#include "files/virtualfilesystem.h"
#include "gfx_master_context.h"
#include "gfx_recording_backend.h"
#include "gfx_texture_saver.h"
#include "image_tools.h"
#include "platform_child_process.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
class SavedPictures : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CMountedFolderTest::SetUp());
        ASSERT_TRUE(VfsSetUserDir(m_Dir.GetPath().string().c_str()));
    }

    fs::path Path(const std::string& name) const { return m_Dir.GetPath() / name; }

    // What identify says of the file: its format and size.
    std::string Identify(const std::string& name) const
    {
        const std::string path = Path(name).string();
        const char* argv[] = {"identify", "-format", "%m %wx%h", path.c_str(), nullptr};
        SPlatformChild child;
        std::string line;
        if (PlatformSpawnWithOutput(argv, child))
        {
            PlatformReadChildLine(child, 30000, line);
            PlatformStopChild(child);
        }
        return line;
    }

    // compare -metric AE against a reference made by ImageMagick from raw BGR bytes: true when no pixel differs.
    // ImageMagick reads a TGA's origin as an orientation and leaves its rows as stored, so the file is turned
    // upright first.
    bool SameAsRaw(const std::string& name, const std::string& bgr, int width, int height) const
    {
        const fs::path raw = Path(name + ".bgr");
        const fs::path reference = Path(name + ".reference.png");
        const fs::path upright = Path(name + ".upright.png");
        WriteRealFile(raw, bgr);
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        return RunTool({"convert", "-size", size, "-depth", "8", "bgr:" + raw.string(), reference.string()}) &&
               RunTool({"convert", Path(name).string(), "-auto-orient", upright.string()}) &&
               RunTool({"compare", "-metric", "AE", upright.string(), reference.string(), "null:"});
    }
};

// Source pixels of four bytes, blue x * 40, green y * 60, red 200, fourth byte 7, in rows of the pitch.
std::vector<uint8_t> SourcePixels(int width, int height, uint32_t pitch)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * height, 0xAB);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            uint8_t* pixel = &pixels[static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4];
            pixel[0] = static_cast<uint8_t>(x * 40);
            pixel[1] = static_cast<uint8_t>(y * 60);
            pixel[2] = 200;
            pixel[3] = 7;
        }
    }
    return pixels;
}

// The blue-green-red bytes the saved picture should show, top row first.
std::string ExpectedBgr(int width, int height, bool redFirst, bool topDown)
{
    std::string bgr;
    for (int row = 0; row < height; ++row)
    {
        const int y = topDown ? row : height - 1 - row;
        for (int x = 0; x < width; ++x)
        {
            const char source[3] = {static_cast<char>(x * 40), static_cast<char>(y * 60), static_cast<char>(200)};
            if (redFirst)
                bgr += {source[2], source[1], source[0]};
            else
                bgr += {source[0], source[1], source[2]};
        }
    }
    return bgr;
}
}  // namespace

TEST_F(SavedPictures, EveryFileTypeHoldsThePixelsGiven)
{
    struct SCase
    {
        const char* m_Name;
        EGfxImageFileType m_Type;
        const char* m_Identified;
        EGfxFormat m_Format;
        bool m_TopDown;
    };
    const SCase cases[] = {
        {"shot.tga", EGfxImageFileType::Tga, "TGA 3x4", EGfxFormat::B8G8R8A8_UNORM, true},
        {"shot.png", EGfxImageFileType::Png, "PNG 3x4", EGfxFormat::R8G8B8A8_UNORM, true},
        {"shot.bmp", EGfxImageFileType::Bmp, "BMP3 3x4", EGfxFormat::B8G8R8A8_UNORM_sRGB, false},
        {"other.png", static_cast<EGfxImageFileType>(9), "PNG 3x4", EGfxFormat::R8G8B8A8_UNORM_sRGB, false},
    };
    // Three pixels a row in rows of 16 bytes: the last four bytes of each row are not pixels.
    const std::vector<uint8_t> pixels = SourcePixels(3, 4, 16);
    for (const SCase& c : cases)
    {
        SGfxImageSaveDescription description;
        description.m_Width = 3;
        description.m_Height = 4;
        description.m_BitsPerPixel = 32;
        description.m_FileType = c.m_Type;
        description.m_Format = c.m_Format;
        description.m_TopDown = c.m_TopDown;
        ASSERT_TRUE(SaveImageToFile(c.m_Name, pixels.data(), 16, description)) << c.m_Name << m_Log.Dump();
        EXPECT_EQ(Identify(c.m_Name), c.m_Identified) << c.m_Name;
        const bool redFirst = c.m_Format == EGfxFormat::R8G8B8A8_UNORM || c.m_Format == EGfxFormat::R8G8B8A8_UNORM_sRGB;
        EXPECT_TRUE(SameAsRaw(c.m_Name, ExpectedBgr(3, 4, redFirst, c.m_TopDown), 3, 4)) << c.m_Name;
    }
    EXPECT_TRUE(m_Log.GetText().empty()) << m_Log.Dump();
}

TEST_F(SavedPictures, FailuresAreLoggedAndWriteNothing)
{
    const std::vector<uint8_t> pixels = SourcePixels(3, 4, 16);
    SGfxImageSaveDescription description;
    description.m_Width = 3;
    description.m_Height = 4;
    // A file stands where the folder should be.
    WriteRealFile(Path("screenshots"), "a file");
    EXPECT_FALSE(SaveImageToFile("screenshots/shot.png", pixels.data(), 16, description));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed to open file for writing: screenshots/shot.png"), 1)
        << m_Log.Dump();
    // Rows narrower than the pixels they should hold, and pixels too small to hold three bytes.
    EXPECT_FALSE(SaveImageToFile("narrow.png", pixels.data(), 8, description));
    description.m_BitsPerPixel = 16;
    EXPECT_FALSE(SaveImageToFile("small.png", pixels.data(), 16, description));
    EXPECT_FALSE(fs::exists(Path("narrow.png")));
    EXPECT_FALSE(fs::exists(Path("small.png")));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed saving screenshot: "), 2) << m_Log.Dump();
}

TEST_F(SavedPictures, APixelBufferIsCopiedToTheCpuAndSavedAsPng)
{
    CRecordingDevice device;
    SGfxPixelBufferProperties properties;
    properties.m_Width = 3;
    properties.m_Height = 4;
    properties.m_Format = EGfxFormat::B8G8R8A8_UNORM;
    properties.m_BindFlags = GFX_BIND_RENDER_TARGET;
    properties.m_SampleCount = 4;
    const std::vector<uint8_t> tight = SourcePixels(3, 4, 12);
    SGfxPixelBufferData data;
    data.m_Width = 3;
    data.m_Height = 4;
    data.m_Size = static_cast<uint32_t>(tight.size());
    data.m_Data = tight.data();
    CQelPtr<CGfxPixelBuffer> target = device->CreatePixelBuffer(properties, &data, 1);
    ASSERT_TRUE(target);
    device.Recording().TakeCalls();

    // Not on a thread with a render context.
    EXPECT_FALSE(SavePixelBufferToFile("screenshots/off.png", target.Get()));
    bool saved = false;
    RunOnRenderThread([&](CGfxRenderContext&) { saved = SavePixelBufferToFile("screenshots/shot.png", target.Get()); });
    ASSERT_TRUE(saved) << m_Log.Dump();
    // Resolved to one sample, copied to a staging buffer, mapped and let go.
    EXPECT_EQ(device.Recording().TakeCalls(),
              (std::vector<std::string>{"ResolveTexture", "CopyTexture", "MapTexture", "UnmapTexture"}));
    EXPECT_EQ(Identify("screenshots/shot.png"), "PNG 3x4");
    EXPECT_TRUE(SameAsRaw("screenshots/shot.png", ExpectedBgr(3, 4, false, true), 3, 4));

    // A format of other than four bytes a pixel is not read.
    properties.m_Format = EGfxFormat::R16G16B16A16_FLOAT;
    CQelPtr<CGfxPixelBuffer> wide = device->CreatePixelBuffer(properties, nullptr, 0);
    RunOnRenderThread([&](CGfxRenderContext&) { saved = SavePixelBufferToFile("screenshots/wide.png", wide.Get()); });
    EXPECT_FALSE(saved);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "pixels of the format R16G16B16A16_FLOAT are not saved"), 1);
    target.Reset();
    wide.Reset();
    device.EndFrame();
}

TEST(PixelBuffers, ByteSizesAreSummedInSixtyFourBits)
{
    struct SCase
    {
        const char* m_Name;
        SGfxPixelBufferProperties m_Properties;
        uint64_t m_Bytes;
    };
    SGfxPixelBufferProperties cube;
    cube.m_Width = cube.m_Height = 256;
    cube.m_MipLevels = 9;
    cube.m_Format = EGfxFormat::B8G8R8A8_UNORM;
    cube.m_Type = EGfxTextureType::TextureCube;
    SGfxPixelBufferProperties largest;
    largest.m_Width = largest.m_Height = 16384;
    largest.m_Format = EGfxFormat::R8G8B8A8_UNORM;
    SGfxPixelBufferProperties samples = largest;
    samples.m_SampleCount = 8;
    samples.m_Format = EGfxFormat::R32G32B32A32_FLOAT;
    SGfxPixelBufferProperties levels;
    levels.m_Width = 4;
    levels.m_Height = 1;
    levels.m_Depth = 2;
    levels.m_MipLevels = 0xFFFFFFFFu;
    levels.m_ArraySize = 3;
    levels.m_Format = EGfxFormat::R8_UNORM;
    SGfxPixelBufferProperties compressed;
    compressed.m_Width = compressed.m_Height = 12;
    compressed.m_Format = EGfxFormat::DXT1;
    const SCase cases[] = {
        {"256 cube, 9 mips", cube, 6ull * 349524},
        {"16384 squared RGBA8", largest, 1ull << 30},
        {"16384 squared, 8 samples of 16 bytes", samples, 1ull << 35},
        // 8 and 2 bytes, then 1 for each of the other 2^32 - 3 levels, three slices.
        {"endless levels", levels, 3ull * (8 + 2 + (0xFFFFFFFFull - 2))},
        {"DXT1 12 x 12", compressed, 72},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.m_Properties.GetByteSize(), c.m_Bytes) << c.m_Name;
}

TEST(PixelBuffers, EachIsCountedByItsBindFlagsWhileItLives)
{
    SGfxMemoryCounters& counters = GetGfxMemoryCounters();
    struct SCase
    {
        int32_t m_BindFlags;
        std::atomic<int64_t>* m_Counter;
    };
    const SCase cases[] = {
        {GFX_BIND_SHADER_RESOURCE, &counters.m_TextureBytes},
        {GFX_BIND_SHADER_RESOURCE | GFX_BIND_RENDER_TARGET, &counters.m_RenderTargetBytes},
        {GFX_BIND_DEPTH_STENCIL, &counters.m_RenderTargetBytes},
        {0, &counters.m_OtherPixelBufferBytes},
    };
    for (const SCase& c : cases)
    {
        SGfxPixelBufferProperties properties;
        properties.m_Width = 8;
        properties.m_Height = 2;
        properties.m_Format = EGfxFormat::R16G16B16A16_FLOAT;
        properties.m_BindFlags = c.m_BindFlags;
        const int64_t before = c.m_Counter->load();
        {
            CGfxPixelBuffer pixels(properties);
            EXPECT_EQ(c.m_Counter->load(), before + 128) << c.m_BindFlags;
        }
        EXPECT_EQ(c.m_Counter->load(), before) << c.m_BindFlags;
    }
}
