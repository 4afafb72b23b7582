#include "files/virtualfilesystem.h"
#include "gfx_texture_loader.h"
#include "image_tools.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
class TextureFiles : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CMountedFolderTest::SetUp());
        // An opaque and a translucent picture with edges, of an odd size so that rows are padded in the files.
        m_Opaque = Path("opaque.png");
        m_Translucent = Path("translucent.png");
        ASSERT_TRUE(RunTool({"convert", "-size", "37x23", "gradient:red-blue", "-fill", "green", "-draw",
                             "circle 10,10 15,15", "-depth", "8", "-type", "TrueColor", "PNG24:" + m_Opaque.string()}));
        ASSERT_TRUE(MakePicture(m_Opaque, {"-alpha", "set", "-channel", "A", "-fx", "0.2+0.8*(i/w)", "+channel"},
                                m_Translucent.string()));
    }

    fs::path Path(const std::string& name) const { return m_Dir.GetPath() / name; }

    // Decodes a file of the test folder by its virtual path.
    bool Load(const std::string& name, SGfxTextureLoadData& image)
    {
        m_Bytes.Clear();
        return LoadTextureFile(name.c_str(), m_Bytes, image);
    }

    static std::string Bytes(const SGfxPixelBufferData& subImage)
    {
        return std::string(static_cast<const char*>(subImage.m_Data), subImage.m_Size);
    }

    fs::path m_Opaque;
    fs::path m_Translucent;
    CQelArray<uint8_t> m_Bytes;
};

// Four-byte pixels made from three-byte ones with a fourth byte of 255.
std::string WithOpaqueAlpha(const std::string& bgr)
{
    std::string bgra;
    for (size_t index = 0; index + 2 < bgr.size(); index += 3)
    {
        bgra.append(bgr, index, 3);
        bgra += static_cast<char>(0xFF);
    }
    return bgra;
}

std::string PutU16(uint16_t value)
{
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// An 18-byte TGA header.
std::string TgaHeader(uint8_t imageType, uint16_t width, uint16_t height, uint8_t bits, uint8_t descriptor,
                      uint8_t idLength = 0)
{
    std::string header(3, '\0');
    header[0] = static_cast<char>(idLength);
    header[2] = static_cast<char>(imageType);
    header += std::string(9, '\0');
    header += PutU16(width) + PutU16(height);
    header += static_cast<char>(bits);
    header += static_cast<char>(descriptor);
    return header;
}

std::string KtxFile(uint32_t width, uint32_t height, uint32_t faces, uint32_t levels,
                    const std::vector<uint32_t>& imageSizes)
{
    static const uint8_t kIdentifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
    std::string bytes(reinterpret_cast<const char*>(kIdentifier), sizeof(kIdentifier));
    auto put = [&bytes](uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes += static_cast<char>((value >> shift) & 0xFF);
    };
    // endianness, type, type size, format, internal format, base internal format, width, height, depth, array
    // elements, faces, levels, key-value bytes
    for (uint32_t value : {0x04030201u, 0u, 1u, 0u, 0x9278u, 0x1908u, width, height, 0u, 0u, faces, levels, 0u})
        put(value);
    for (const uint32_t size : imageSizes)
    {
        put(size);
        for (uint32_t face = 0; face < faces; ++face)
            bytes += std::string((size + 3) & ~3u, static_cast<char>(face + 1));
    }
    return bytes;
}
}  // namespace

TEST_F(TextureFiles, PicturesOfFreeImageMatchImageMagick)
{
    struct SCase
    {
        const char* m_Name;
        const fs::path* m_Source;
        const char* m_Output;
        EGfxFormat m_Format;
        // JPEG is decoded by two libraries that upsample colour differently; a swapped channel or row is far
        // off still.
        int m_Tolerance;
    };
    const SCase cases[] = {
        {"palette PNG", &m_Translucent, "PNG8:palette.png", EGfxFormat::B8G8R8A8_UNORM, 0},
        {"RGB PNG", &m_Opaque, "PNG24:rgb.png", EGfxFormat::B8G8R8A8_UNORM, 0},
        {"RGBA PNG", &m_Translucent, "PNG32:rgba.png", EGfxFormat::B8G8R8A8_UNORM, 0},
        {"JPEG", &m_Opaque, "picture.jpg", EGfxFormat::B8G8R8X8_UNORM, 8},
        {"24-bit BMP", &m_Opaque, "BMP3:picture.bmp", EGfxFormat::B8G8R8X8_UNORM, 0},
    };
    for (const SCase& c : cases)
    {
        const std::string output = c.m_Output;
        const std::string name = output.substr(output.find(':') + 1);
        const std::string prefix = output.substr(0, output.find(':') + 1);
        ASSERT_TRUE(MakePicture(*c.m_Source, {"-type", c.m_Source == &m_Opaque ? "TrueColor" : "TrueColorAlpha"},
                                prefix + Path(name).string()))
            << c.m_Name;
        SGfxTextureLoadData image;
        ASSERT_TRUE(Load(name, image)) << c.m_Name << m_Log.Dump();
        EXPECT_EQ(image.m_Properties.m_Format, c.m_Format) << c.m_Name;
        EXPECT_EQ(image.m_Properties.m_Width, 37u) << c.m_Name;
        EXPECT_EQ(image.m_Properties.m_Height, 23u) << c.m_Name;
        ASSERT_EQ(image.m_SubImages.GetSize(), 1) << c.m_Name;
        std::string expected = DecodeWithImageMagick(Path(name), "BGRA");
        if (c.m_Format == EGfxFormat::B8G8R8X8_UNORM)
            expected = WithOpaqueAlpha(DecodeWithImageMagick(Path(name), "BGR"));
        const std::string actual = Bytes(image.m_SubImages[0]);
        ASSERT_EQ(actual.size(), expected.size()) << c.m_Name;
        int largest = 0;
        for (size_t index = 0; index < actual.size(); ++index)
            largest = std::max(largest,
                               std::abs(static_cast<uint8_t>(actual[index]) - static_cast<uint8_t>(expected[index])));
        EXPECT_LE(largest, c.m_Tolerance) << c.m_Name;
    }
}

TEST_F(TextureFiles, TgaOfEveryOriginPlainAndRunLengthComeTopRowFirst)
{
    // The picture is turned the way its origin turns it back, then the origin is written into the descriptor.
    struct SOrigin
    {
        const char* m_Name;
        std::vector<std::string> m_Turn;
        uint8_t m_OriginBits;
    };
    const SOrigin origins[] = {
        {"bottom-left", {"-flip"}, 0x00},
        {"bottom-right", {"-flip", "-flop"}, 0x10},
        {"top-left", {}, 0x20},
        {"top-right", {"-flop"}, 0x30},
    };
    const std::string expectedBgra = DecodeWithImageMagick(m_Translucent, "BGRA");
    const std::string expectedBgrx = WithOpaqueAlpha(DecodeWithImageMagick(m_Opaque, "BGR"));
    int file = 0;
    for (const char* compression : {"None", "RLE"})
    {
        for (const SOrigin& origin : origins)
        {
            for (const bool alpha : {true, false})
            {
                const std::string name = "turned" + std::to_string(file++) + ".TGA";
                std::vector<std::string> arguments = origin.m_Turn;
                arguments.insert(arguments.end(),
                                 {"-compress", compression, "-type", alpha ? "TrueColorAlpha" : "TrueColor"});
                ASSERT_TRUE(MakePicture(alpha ? m_Translucent : m_Opaque, arguments, Path(name).string()));
                std::string bytes = ReadRealFile(Path(name));
                ASSERT_GE(bytes.size(), 18u);
                bytes[17] = static_cast<char>((bytes[17] & 0x0F) | origin.m_OriginBits);
                WriteRealFile(Path(name), bytes);

                const std::string what = std::string(compression) + ", " + origin.m_Name + (alpha ? ", 32" : ", 24");
                SGfxTextureLoadData image;
                ASSERT_TRUE(Load(name, image)) << what << m_Log.Dump();
                EXPECT_EQ(image.m_Properties.m_Format, alpha ? EGfxFormat::B8G8R8A8_UNORM : EGfxFormat::B8G8R8X8_UNORM)
                    << what;
                ASSERT_EQ(image.m_SubImages.GetSize(), 1) << what;
                EXPECT_EQ(Bytes(image.m_SubImages[0]), alpha ? expectedBgra : expectedBgrx) << what;
            }
        }
    }
    EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty()) << m_Log.Dump();
}

TEST_F(TextureFiles, DdsLevelsOfImageMagickFiles)
{
    const fs::path square = Path("square.png");
    ASSERT_TRUE(MakePicture(m_Translucent, {"-resize", "32x16!"}, square.string()));
    const fs::path face = Path("face.png");
    ASSERT_TRUE(MakePicture(m_Translucent, {"-resize", "16x16!"}, face.string()));
    struct SCase
    {
        const char* m_Name;
        const char* m_Compression;
        EGfxFormat m_Format;
        uint32_t m_BlockBytes;  // 0: uncompressed, 4 bytes a pixel
    };
    const SCase cases[] = {
        {"uncompressed.dds", "none", EGfxFormat::B8G8R8A8_UNORM, 0},
        {"dxt1.dds", "dxt1", EGfxFormat::DXT1, 8},
        {"dxt5.dds", "dxt5", EGfxFormat::DXT5, 16},
    };
    for (const SCase& c : cases)
    {
        ASSERT_TRUE(MakePicture(
            square, {"-define", std::string("dds:compression=") + c.m_Compression, "-define", "dds:mipmaps=5"},
            Path(c.m_Name).string()));
        const std::string file = ReadRealFile(Path(c.m_Name));
        SGfxTextureLoadData image;
        ASSERT_TRUE(Load(c.m_Name, image)) << c.m_Name << m_Log.Dump();
        EXPECT_EQ(image.m_Properties.m_Format, c.m_Format) << c.m_Name;
        EXPECT_EQ(image.m_Properties.m_Type, EGfxTextureType::Texture2D) << c.m_Name;
        // 32 x 16 down to 2 x 1, where the walk ends.
        ASSERT_EQ(image.m_SubImages.GetSize(), 5) << c.m_Name;
        EXPECT_EQ(image.m_Properties.m_MipLevels, 5u) << c.m_Name;
        size_t offset = 128;
        for (int32_t level = 0; level < image.m_SubImages.GetSize(); ++level)
        {
            const SGfxPixelBufferData& subImage = image.m_SubImages[level];
            const uint32_t width = 32u >> level;
            const uint32_t height = 16u >> level;
            EXPECT_EQ(subImage.m_Mip, level) << c.m_Name;
            EXPECT_EQ(subImage.m_Width, width) << c.m_Name;
            EXPECT_EQ(subImage.m_Height, height) << c.m_Name;
            const size_t size =
                c.m_BlockBytes ? ((width + 3) / 4) * ((height + 3) / 4) * c.m_BlockBytes : width * height * 4;
            EXPECT_EQ(Bytes(subImage), file.substr(offset, size)) << c.m_Name << " level " << level;
            offset += size;
        }
        if (!c.m_BlockBytes)
        {
            EXPECT_EQ(Bytes(image.m_SubImages[0]), DecodeWithImageMagick(Path(c.m_Name), "BGRA"));
        }
    }

    // A cube of six square files: each face has its levels, in face order, with the face as slice.
    std::string cube;
    for (int index = 0; index < 6; ++index)
    {
        const std::string name = "face" + std::to_string(index) + ".dds";
        ASSERT_TRUE(MakePicture(face,
                                {"-modulate", std::to_string(40 + index * 10), "-define", "dds:compression=none",
                                 "-define", "dds:mipmaps=4"},
                                Path(name).string()));
        const std::string file = ReadRealFile(Path(name));
        cube += index == 0 ? file : file.substr(128);
    }
    cube[113] = static_cast<char>(cube[113] | 0xFE);  // the cube-map bit and all six faces
    WriteRealFile(Path("cube.dds"), cube);
    SGfxTextureLoadData image;
    ASSERT_TRUE(Load("cube.dds", image)) << m_Log.Dump();
    EXPECT_EQ(image.m_Properties.m_Type, EGfxTextureType::TextureCube);
    // 16, 8, 4, 2 and 1 pixels wide.
    EXPECT_EQ(image.m_Properties.m_MipLevels, 5u);
    ASSERT_EQ(image.m_SubImages.GetSize(), 30);
    for (int index = 0; index < 6; ++index)
    {
        const std::string file = ReadRealFile(Path("face" + std::to_string(index) + ".dds"));
        size_t offset = 128;
        for (int32_t level = 0; level < 5; ++level)
        {
            const SGfxPixelBufferData& subImage = image.m_SubImages[index * 5 + level];
            const size_t size = (16u >> level) * (16u >> level) * 4;
            EXPECT_EQ(subImage.m_Slice, index);
            EXPECT_EQ(subImage.m_Mip, level);
            EXPECT_EQ(Bytes(subImage), file.substr(offset, size)) << "face " << index << " level " << level;
            offset += size;
        }
    }
}

TEST_F(TextureFiles, HandMadeDdsLevelsAndFormats)
{
    struct SCase
    {
        const char* m_Name;
        std::string m_Header;
        size_t m_DataBytes;
        uint32_t m_MipsToSkip;
        EGfxFormat m_Format;
        uint32_t m_Width, m_Height;
        std::vector<uint32_t> m_LevelSizes;
    };
    const uint32_t k565[4] = {0xF800, 0x07E0, 0x001F, 0};
    const SCase cases[] = {
        // The walk ends after the level in which a side reached 1.
        {"8 x 2, 4 mips",
         MakeDdsHeader(8, 2, 4, 0x41, nullptr, 32),
         8 * 2 * 4 + 4 * 4,
         0,
         EGfxFormat::B8G8R8A8_UNORM,
         8,
         2,
         {64, 16}},
        // Block-compressed sides are rounded up to whole blocks.
        {"DXT1 10 x 10", MakeDdsHeader(10, 10, 1, 0x4, "DXT1", 0), 72, 0, EGfxFormat::DXT1, 12, 12, {72}},
        {"skip 2 of 1 mip", MakeDdsHeader(4, 4, 1, 0x41, nullptr, 32), 64, 2, EGfxFormat::B8G8R8A8_UNORM, 4, 4, {64}},
        {"skip 1 of 3 mips",
         MakeDdsHeader(4, 4, 3, 0x41, nullptr, 32),
         64 + 16 + 4,
         1,
         EGfxFormat::B8G8R8A8_UNORM,
         2,
         2,
         {16, 4}},
        {"565", MakeDdsHeader(2, 2, 1, 0x40, nullptr, 16, 0, k565), 8, 0, EGfxFormat::B5G6R5_UNORM, 2, 2, {8}},
        {"luminance", MakeDdsHeader(4, 2, 1, 0x20000, nullptr, 8), 8, 0, EGfxFormat::R8_UNORM, 4, 2, {8}},
    };
    for (const SCase& c : cases)
    {
        const std::string file = c.m_Header + std::string(c.m_DataBytes, '\x5A');
        SGfxTextureLoadData image;
        ASSERT_TRUE(DecodeDds(image, reinterpret_cast<const uint8_t*>(file.data()), file.size(), c.m_MipsToSkip))
            << c.m_Name;
        EXPECT_EQ(image.m_Properties.m_Format, c.m_Format) << c.m_Name;
        EXPECT_EQ(image.m_Properties.m_Width, c.m_Width) << c.m_Name;
        EXPECT_EQ(image.m_Properties.m_Height, c.m_Height) << c.m_Name;
        ASSERT_EQ(image.m_SubImages.GetSize(), static_cast<int32_t>(c.m_LevelSizes.size())) << c.m_Name;
        for (size_t level = 0; level < c.m_LevelSizes.size(); ++level)
            EXPECT_EQ(image.m_SubImages[static_cast<int32_t>(level)].m_Size, c.m_LevelSizes[level]) << c.m_Name;
    }

    // DXT2 and DXT4 are left to the next decoder.
    const std::string premultiplied = MakeDdsHeader(4, 4, 1, 0x4, "DXT2", 0) + std::string(16, '\0');
    SGfxTextureLoadData image;
    EXPECT_FALSE(DecodeDds(image, reinterpret_cast<const uint8_t*>(premultiplied.data()), premultiplied.size(), 0));
}

TEST_F(TextureFiles, FormatFixesGiveFourBytePixelsAndOpaqueAlphaBits)
{
    const uint32_t k555[4] = {0x7C00, 0x03E0, 0x001F, 0};
    m_Dir.WriteFile("x1.dds", MakeDdsHeader(2, 1, 1, 0x40, nullptr, 16, 0, k555) + std::string("\x34\x12\xFF\x7F", 4));
    m_Dir.WriteFile("bgr.dds", MakeDdsHeader(2, 1, 1, 0x40, nullptr, 24) + std::string("\x01\x02\x03\x04\x05\x06", 6));
    SGfxTextureLoadData image;
    ASSERT_TRUE(Load("x1.dds", image)) << m_Log.Dump();
    EXPECT_EQ(image.m_Properties.m_Format, EGfxFormat::B5G5R5A1_UNORM);
    EXPECT_EQ(Bytes(image.m_SubImages[0]), std::string("\x34\x92\xFF\xFF", 4));
    ASSERT_TRUE(Load("bgr.dds", image)) << m_Log.Dump();
    EXPECT_EQ(image.m_Properties.m_Format, EGfxFormat::B8G8R8X8_UNORM);
    EXPECT_EQ(Bytes(image.m_SubImages[0]), std::string("\x01\x02\x03\xFF\x04\x05\x06\xFF", 8));
    EXPECT_EQ(image.m_SubImages[0].m_Size, 8u);

    // Pixels that would not fit one store once widened are left alone: nothing is read or allocated.
    SGfxTextureLoadData huge;
    huge.m_Properties.m_Format = EGfxFormat::B8G8R8_UNORM;
    huge.m_SubImages.Emplace().m_Size = 0x60000000u;
    EXPECT_FALSE(ExpandBgrToBgrx(huge));
    EXPECT_EQ(huge.m_Properties.m_Format, EGfxFormat::B8G8R8_UNORM);
    EXPECT_TRUE(huge.m_Storage.IsEmpty());
}

TEST_F(TextureFiles, KtxWalkMustEndAtTheLastByte)
{
    const std::string exact = KtxFile(8, 4, 1, 2, {16, 6});
    const std::string cube = KtxFile(4, 4, 6, 1, {16});
    struct SCase
    {
        const char* m_Name;
        std::string m_Bytes;
        bool m_Decoded;
    };
    const SCase cases[] = {
        {"exact", exact, true},
        {"cube", cube, true},
        {"one byte short", exact.substr(0, exact.size() - 1), false},
        {"one byte over", exact + '\0', false},
        {"too many levels", KtxFile(4, 4, 1, 4, {16, 4, 4, 4}), false},
        {"wider than allowed", KtxFile(16385, 4, 1, 1, {16}), false},
    };
    for (const SCase& c : cases)
    {
        SGfxTextureLoadData image;
        const bool decoded = DecodeKtx(image, reinterpret_cast<const uint8_t*>(c.m_Bytes.data()), c.m_Bytes.size(), 0);
        EXPECT_EQ(decoded, c.m_Decoded) << c.m_Name;
        if (!decoded)
        {
            EXPECT_EQ(image.m_SubImages.GetSize(), 0) << c.m_Name;
        }
    }
    SGfxTextureLoadData image;
    ASSERT_TRUE(DecodeKtx(image, reinterpret_cast<const uint8_t*>(exact.data()), exact.size(), 1));
    EXPECT_EQ(image.m_Properties.m_Width, 4u);
    EXPECT_EQ(image.m_Properties.m_Height, 2u);
    ASSERT_EQ(image.m_SubImages.GetSize(), 1);
    EXPECT_EQ(image.m_SubImages[0].m_Size, 6u);
    EXPECT_EQ(image.m_Properties.m_Format, EGfxFormat::Unknown);
    ASSERT_TRUE(
        DecodeKtx(image = SGfxTextureLoadData(), reinterpret_cast<const uint8_t*>(cube.data()), cube.size(), 0));
    EXPECT_EQ(image.m_Properties.m_Type, EGfxTextureType::TextureCube);
    ASSERT_EQ(image.m_SubImages.GetSize(), 6);
    EXPECT_EQ(image.m_SubImages[5].m_Slice, 5);
}

TEST_F(TextureFiles, HandMadeTgaPixels)
{
    // 16 bits: five bits a channel shifted up by three; the top bit is dropped.
    m_Dir.WriteFile("sixteen.tga", TgaHeader(2, 2, 1, 16, 0x20) + PutU16(0x7FFF) + PutU16(0x801F));
    SGfxTextureLoadData image;
    ASSERT_TRUE(Load("sixteen.tga", image)) << m_Log.Dump();
    EXPECT_EQ(image.m_Properties.m_Format, EGfxFormat::B8G8R8X8_UNORM);
    EXPECT_EQ(Bytes(image.m_SubImages[0]), std::string("\xF8\xF8\xF8\xFF\xF8\x00\x00\xFF", 8));

    // Rows keep their order from a top-left origin and are reversed from a bottom-left one.
    const std::string rows = "\x01\x01\x01\x01\x02\x02\x02\x02";
    m_Dir.WriteFile("top.tga", TgaHeader(2, 1, 2, 32, 0x28) + rows);
    m_Dir.WriteFile("bottom.tga", TgaHeader(2, 1, 2, 32, 0x08) + rows);
    ASSERT_TRUE(Load("top.tga", image));
    EXPECT_EQ(Bytes(image.m_SubImages[0]), rows);
    ASSERT_TRUE(Load("bottom.tga", image));
    EXPECT_EQ(Bytes(image.m_SubImages[0]), rows.substr(4) + rows.substr(0, 4));

    // Pixels a truncated file does not hold stay zero, plain and run-length alike; a run is cut at the store's
    // end. The id field is skipped.
    const std::string five = "\x11\x11\x11\x11\x12\x12\x12\x12\x13\x13\x13\x13\x14\x14\x14\x14\x15\x15\x15\x15";
    m_Dir.WriteFile("plain.tga", TgaHeader(2, 3, 3, 32, 0x28, 2) + "id" + five);
    m_Dir.WriteFile("runs.tga", TgaHeader(10, 3, 3, 32, 0x28) + "\x84" + five.substr(0, 4) + "\x7F");
    m_Dir.WriteFile("overrun.tga", TgaHeader(10, 2, 1, 32, 0x28) + "\xFF" + five.substr(0, 4));
    ASSERT_TRUE(Load("plain.tga", image)) << m_Log.Dump();
    EXPECT_EQ(Bytes(image.m_SubImages[0]), five + std::string(16, '\0'));
    ASSERT_TRUE(Load("runs.tga", image)) << m_Log.Dump();
    std::string fiveRuns;
    for (int index = 0; index < 5; ++index)
        fiveRuns += five.substr(0, 4);
    EXPECT_EQ(Bytes(image.m_SubImages[0]), fiveRuns + std::string(16, '\0'));
    ASSERT_TRUE(Load("overrun.tga", image)) << m_Log.Dump();
    EXPECT_EQ(Bytes(image.m_SubImages[0]), five.substr(0, 4) + five.substr(0, 4));
}

TEST_F(TextureFiles, TgaItCannotReadGoesToFreeImageAfterItsError)
{
    // A colour-mapped TGA: refused by our decoder with its message, read by FreeImage.
    ASSERT_TRUE(
        MakePicture(m_Opaque, {"-colors", "16", "-type", "Palette", "-compress", "None"}, Path("mapped.Tga").string()));
    SGfxTextureLoadData image;
    ASSERT_TRUE(Load("mapped.Tga", image)) << m_Log.Dump();
    EXPECT_EQ(image.m_Properties.m_Format, EGfxFormat::B8G8R8A8_UNORM);
    EXPECT_EQ(m_Log.GetTexts(LOG_KESTROM_ERROR),
              std::vector<std::string>{
                  "Failed to load image 'mapped.Tga': Color Maps are not currently supported in TGA images.\n"});
}

TEST_F(TextureFiles, HeadersThatDoNotFitAreRefusedBeforeAnyLargeAllocation)
{
    ASSERT_TRUE(
        MakePicture(m_Opaque, {"-type", "TrueColor", "-compress", "None"}, "BMP3:" + Path("small.bmp").string()));
    std::string hugeBmp = ReadRealFile(Path("small.bmp"));
    ASSERT_GE(hugeBmp.size(), 26u);
    // Width and height of the bitmap header.
    const uint32_t side = 100000;
    for (size_t offset : {18u, 22u})
        std::memcpy(&hugeBmp[offset], &side, 4);
    struct SCase
    {
        const char* m_Name;
        std::string m_Bytes;
        const char* m_Reason;
    };
    const SCase cases[] = {
        {"wide.tga", TgaHeader(2, 65535, 65535, 32, 0x28), "The TGA size 65535 x 65535 is outside 1 to 16384"},
        {"empty.tga", TgaHeader(10, 0, 4, 32, 0x28), "The TGA size 0 x 4 is outside 1 to 16384"},
        {"id.tga", TgaHeader(2, 4, 4, 32, 0x28, 200) + "abc", "The TGA image id runs past the end of the file."},
        {"wide.dds", MakeDdsHeader(100000, 100000, 1, 0x41, nullptr, 32),
         "the size 100000 x 100000 is outside 1 to 16384"},
        {"cut.dds", MakeDdsHeader(4, 4, 1, 0x41, nullptr, 32).substr(0, 100), "the DDS header is cut short"},
        {"extended.dds", MakeDdsHeader(4, 4, 1, 0x4, "DX10", 0) + "\x0A", "the extended DDS header is cut short"},
        {"nodata.dds", MakeDdsHeader(16384, 16384, 1, 0x41, nullptr, 32) + std::string(64, '\0'),
         "the DDS data is cut short"},
        {"wide.ktx", KtxFile(70000, 70000, 1, 1, {16}), "the size 70000 x 70000 is outside 1 to 16384"},
        {"levels.ktx", KtxFile(4, 4, 1, 40, {16}), "40 mip levels for a largest side of 4"},
        {"wide.bmp", hugeBmp, "the size 100000 x 100000 is outside 1 to 16384"},
    };
    for (const SCase& c : cases)
    {
        m_Log.Clear();
        SGfxTextureLoadData image;
        bool decoded = true;
        const size_t largest = CLargestAllocation::Measure([&] {
            decoded = DecodeTextureImage(c.m_Name, reinterpret_cast<const uint8_t*>(c.m_Bytes.data()), c.m_Bytes.size(),
                                         image);
        });
        EXPECT_FALSE(decoded) << c.m_Name;
        EXPECT_LT(largest, 1u << 20) << c.m_Name;
        EXPECT_EQ(m_Log.GetTexts(LOG_KESTROM_ERROR), std::vector<std::string>{std::string("Failed to load image '") +
                                                                              c.m_Name + "': " + c.m_Reason + "\n"})
            << c.m_Name;
        EXPECT_EQ(image.m_SubImages.GetSize(), 0) << c.m_Name;
    }
}

TEST_F(TextureFiles, MissingAndUnreadableFilesAreLogged)
{
    m_Dir.WriteFile("noise.png", "not a picture at all");
    struct SCase
    {
        const char* m_Path;
        const char* m_Error;
    };
    const SCase cases[] = {
        {"missing.dds", "Could not find texture 'missing.dds'\n"},
        {"", "Could not find texture ''\n"},
        {"noise.png", "Could not decode the picture 'noise.png'\n"},
    };
    for (const SCase& c : cases)
    {
        m_Log.Clear();
        SGfxTextureLoadData image;
        EXPECT_FALSE(Load(c.m_Path, image)) << c.m_Path;
        EXPECT_EQ(m_Log.GetTexts(LOG_KESTROM_ERROR), std::vector<std::string>{c.m_Error}) << c.m_Path;
    }
}
