#include "files/bitmap.h"

#include "containers/qel_array.h"
#include "files/file.h"
#include "vfs_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace vfstest;

namespace
{
constexpr uint32_t LOG_SYSTEM_DEBUG = 0x0101;

std::string FixturePath(const std::string& name)
{
    return std::string(DRAVIK_TEST_DATA_DIR) + "/bmp/" + name;
}

std::vector<uint8_t> ReadFixture(const std::string& name)
{
    std::ifstream stream(FixturePath(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// A text picture (P3 colour or P1 bits, where 1 is black), top row first, as the fixtures were made from.
struct SPicture
{
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    std::vector<std::array<uint8_t, 3>> m_Rgb;

    std::array<uint8_t, 3> At(int32_t x, int32_t y) const { return m_Rgb[static_cast<size_t>(y * m_Width + x)]; }
};

SPicture ReadPicture(const std::string& name)
{
    std::ifstream stream(FixturePath(name));
    std::string magic;
    SPicture picture;
    stream >> magic >> picture.m_Width >> picture.m_Height;
    int maximum = 1;
    if (magic == "P3")
        stream >> maximum;
    for (int32_t index = 0; index < picture.m_Width * picture.m_Height; ++index)
    {
        if (magic == "P3")
        {
            int r, g, b;
            stream >> r >> g >> b;
            picture.m_Rgb.push_back({uint8_t(r), uint8_t(g), uint8_t(b)});
        }
        else
        {
            int bit;
            stream >> bit;
            const uint8_t level = bit ? 0 : 255;
            picture.m_Rgb.push_back({level, level, level});
        }
    }
    EXPECT_TRUE(stream) << name;
    return picture;
}

// The stored row that holds the picture's row y (0 at the top).
const uint8_t* PictureRow(const CBitmap& bitmap, int32_t y)
{
    const int32_t stored = bitmap.m_StoredTopRowFirst ? y : bitmap.m_Height - 1 - y;
    return bitmap.m_Pixels + int64_t(stored) * bitmap.m_RowStride;
}

// The colour of the picture's pixel (x, y), through the palette for 1- and 8-bit images.
std::array<uint8_t, 3> ColourAt(const CBitmap& bitmap, int32_t x, int32_t y)
{
    const uint8_t* row = PictureRow(bitmap, y);
    uint32_t index = 0;
    switch (bitmap.m_BitDepth)
    {
    case 24: return {row[x * 3 + 2], row[x * 3 + 1], row[x * 3]};
    case 8: index = row[x]; break;
    case 1: index = (row[x / 8] >> (7 - x % 8)) & 1; break;
    default: ADD_FAILURE() << "no colour for depth " << bitmap.m_BitDepth; return {};
    }
    if (index >= static_cast<uint32_t>(bitmap.m_Palette.GetSize()))
    {
        ADD_FAILURE() << "index " << index << " outside the palette";
        return {};
    }
    const uint32_t entry = bitmap.m_Palette[static_cast<int32_t>(index)];
    return {uint8_t(entry >> 24), uint8_t(entry >> 16), uint8_t(entry >> 8)};
}

void ExpectPicture(const CBitmap& bitmap, const SPicture& picture, const std::string& what)
{
    ASSERT_EQ(bitmap.m_Width, picture.m_Width) << what;
    ASSERT_EQ(bitmap.m_Height, picture.m_Height) << what;
    ASSERT_NE(bitmap.m_Pixels, nullptr) << what;
    for (int32_t y = 0; y < picture.m_Height; ++y)
    {
        for (int32_t x = 0; x < picture.m_Width; ++x)
            EXPECT_EQ(ColourAt(bitmap, x, y), picture.At(x, y)) << what << " at " << x << "," << y;
    }
}

// A bitmap loaded from bytes through a memory file, with the constructor's file row order.
struct SLoaded
{
    explicit SLoaded(std::vector<uint8_t> bytes)
        : m_Bytes(std::move(bytes)), m_File(m_Bytes.data(), static_cast<int32_t>(m_Bytes.size())), m_Bitmap(m_File)
    {
    }
    std::vector<uint8_t> m_Bytes;
    CMemoryFile m_File;
    CBitmap m_Bitmap;
};

std::vector<uint8_t> WriteToBytes(CBitmap& bitmap)
{
    CQelArray<uint8_t> array;
    {
        CMemoryFile file(&array, FILE_MODE_RAW, 1, false);
        bitmap.Write(file);
    }
    return std::vector<uint8_t>(array.begin(), array.end());
}

uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset)
{
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

void SetU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int shift = 0; shift < 4; ++shift)
        bytes[offset + static_cast<size_t>(shift)] = uint8_t(value >> (8 * shift));
}

// A hand-made BMP: headers, a colour table of BGRA entries and the given pixel bytes.
struct SBmpSpec
{
    int32_t m_Width = 4;
    int32_t m_Height = 2;
    uint16_t m_Bits = 8;
    uint32_t m_Compression = 0;
    std::vector<std::array<uint8_t, 4>> m_Palette;
    uint32_t m_Gap = 0;  // bytes between the colour table and the pixels
    std::vector<uint8_t> m_Data;
};

std::vector<uint8_t> MakeBmp(const SBmpSpec& spec)
{
    std::vector<uint8_t> bytes(54, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    const uint32_t offset = 54 + static_cast<uint32_t>(spec.m_Palette.size()) * 4 + spec.m_Gap;
    SetU32(bytes, 2, offset + static_cast<uint32_t>(spec.m_Data.size()));
    SetU32(bytes, 10, offset);
    SetU32(bytes, 14, 40);
    SetU32(bytes, 18, static_cast<uint32_t>(spec.m_Width));
    SetU32(bytes, 22, static_cast<uint32_t>(spec.m_Height));
    bytes[26] = 1;
    bytes[28] = uint8_t(spec.m_Bits);
    bytes[29] = uint8_t(spec.m_Bits >> 8);
    SetU32(bytes, 30, spec.m_Compression);
    SetU32(bytes, 46, static_cast<uint32_t>(spec.m_Palette.size()));
    for (const std::array<uint8_t, 4>& entry : spec.m_Palette)
        bytes.insert(bytes.end(), entry.begin(), entry.end());
    bytes.insert(bytes.end(), spec.m_Gap, uint8_t(0xEE));
    bytes.insert(bytes.end(), spec.m_Data.begin(), spec.m_Data.end());
    return bytes;
}

class BitmapTest : public CRecordingLoggerTest
{
};

struct SFixture
{
    const char* m_Bmp;
    const char* m_Picture;
    int32_t m_Depth;
    int32_t m_RowStride;
    int32_t m_FileRowStride;
};

// name, source picture, depth, stored row bytes, file row bytes
const SFixture kReadable[] = {
    {"rgb24_5x3.bmp", "rgb5x3.ppm", 24, 15, 16},     {"rgb24_3x2.bmp", "rgb3x2.ppm", 24, 9, 12},
    {"pal8_5x4.bmp", "pal5x4.ppm", 8, 5, 8},         {"pal8v5_5x4.bmp", "pal5x4.ppm", 8, 5, 8},
    {"rle8_18x3.bmp", "stripes18x3.ppm", 8, 18, 20}, {"bits1_11x3.bmp", "bits11x3.pbm", 1, 2, 4},
};
}

TEST_F(BitmapTest, FixturesReadPixelExact)
{
    for (const SFixture& fixture : kReadable)
    {
        SLoaded loaded(ReadFixture(fixture.m_Bmp));
        const CBitmap& bitmap = loaded.m_Bitmap;
        EXPECT_EQ(bitmap.m_BitDepth, fixture.m_Depth) << fixture.m_Bmp;
        EXPECT_EQ(bitmap.m_BytesPerPixel, fixture.m_Depth == 24 ? 3 : 1) << fixture.m_Bmp;
        EXPECT_EQ(bitmap.m_RowStride, fixture.m_RowStride) << fixture.m_Bmp;
        EXPECT_EQ(bitmap.m_FileRowStride, fixture.m_FileRowStride) << fixture.m_Bmp;
        EXPECT_EQ(bitmap.m_PaletteSize, bitmap.m_Palette.GetSize()) << fixture.m_Bmp;
        ExpectPicture(bitmap, ReadPicture(fixture.m_Picture), fixture.m_Bmp);
    }
    EXPECT_EQ(static_cast<int>(m_Log.GetLines().size()), 0) << m_Log.Dump();
}

TEST_F(BitmapTest, StoredRowOrder)
{
    const SPicture picture = ReadPicture("rgb5x3.ppm");
    // Through the constructor stored row 0 is the file's first row, the picture's bottom row.
    SLoaded fileOrder(ReadFixture("rgb24_5x3.bmp"));
    EXPECT_FALSE(fileOrder.m_Bitmap.m_StoredTopRowFirst);
    EXPECT_EQ(fileOrder.m_Bitmap.m_Pixels[2], picture.At(0, 2)[0]);
    EXPECT_EQ(std::memcmp(fileOrder.m_Bitmap.m_Pixels, fileOrder.m_Bytes.data() + 54, 15), 0);

    // Reloading puts the picture's top row first.
    CMemoryFile again(fileOrder.m_Bytes.data(), static_cast<int32_t>(fileOrder.m_Bytes.size()));
    ASSERT_TRUE(fileOrder.m_Bitmap.Reload(again));
    EXPECT_TRUE(fileOrder.m_Bitmap.m_StoredTopRowFirst);
    EXPECT_EQ(fileOrder.m_Bitmap.m_Pixels[2], picture.At(0, 0)[0]);
    ExpectPicture(fileOrder.m_Bitmap, picture, "reloaded");

    // A run-length picture is stored top row first even through the constructor.
    SLoaded rle(ReadFixture("rle8_18x3.bmp"));
    EXPECT_TRUE(rle.m_Bitmap.m_StoredTopRowFirst);
    EXPECT_EQ(ColourAt(rle.m_Bitmap, 0, 0), ReadPicture("stripes18x3.ppm").At(0, 0));
    EXPECT_EQ(rle.m_Bitmap.m_Pixels[0], rle.m_Bitmap.m_Pixels[11]);  // the top row starts with a run of 12
}

TEST_F(BitmapTest, SixteenBitPixelsAreKeptAsStored)
{
    SLoaded loaded(ReadFixture("rgb16_5x3.bmp"));
    const CBitmap& bitmap = loaded.m_Bitmap;
    ASSERT_EQ(bitmap.m_BitDepth, 16);
    EXPECT_EQ(bitmap.m_BytesPerPixel, 2);
    EXPECT_EQ(bitmap.m_RowStride, 10);
    EXPECT_EQ(bitmap.m_FileRowStride, 12);
    const SPicture picture = ReadPicture("rgb555_5x3.ppm");
    ASSERT_EQ(bitmap.m_Width, picture.m_Width);
    ASSERT_EQ(bitmap.m_Height, picture.m_Height);
    for (int32_t y = 0; y < picture.m_Height; ++y)
    {
        for (int32_t x = 0; x < picture.m_Width; ++x)
        {
            const uint8_t* pixel = PictureRow(bitmap, y) + x * 2;
            const std::array<uint8_t, 3> rgb = picture.At(x, y);
            const uint16_t expected = uint16_t((rgb[0] >> 3) << 10 | (rgb[1] >> 3) << 5 | (rgb[2] >> 3));
            EXPECT_EQ(uint16_t(pixel[0] | pixel[1] << 8), expected) << x << "," << y;
        }
    }
}

TEST_F(BitmapTest, UnsupportedDepthsAndCompressionsAreRefused)
{
    struct SCase
    {
        const char* m_Bmp;
        const char* m_Message;  // null: refused without a message
    };
    const SCase cases[] = {
        {"pal4_5x3.bmp", "We do not support bitdepth at 4"},
        {"argb32_5x3.bmp", "We do not support bitdepth at 32"},
        {"bitfields16_5x3.bmp", nullptr},
    };
    for (const SCase& c : cases)
    {
        m_Log.Clear();
        SLoaded loaded(ReadFixture(c.m_Bmp));
        EXPECT_EQ(loaded.m_Bitmap.m_Width, 0) << c.m_Bmp;
        EXPECT_EQ(loaded.m_Bitmap.m_Height, 0) << c.m_Bmp;
        EXPECT_EQ(loaded.m_Bitmap.m_Pixels, nullptr) << c.m_Bmp;
        if (c.m_Message)
        {
            EXPECT_EQ(m_Log.Count(LOG_SYSTEM_DEBUG, c.m_Message), 1) << c.m_Bmp;
        }
        EXPECT_EQ(static_cast<int>(m_Log.GetLines().size()), c.m_Message ? 1 : 0) << c.m_Bmp << m_Log.Dump();
    }

    // Called directly, the pixel reader names the depth problem its own way.
    std::vector<uint8_t> bytes = ReadFixture("pal4_5x3.bmp");
    CMemoryFile file(bytes.data(), static_cast<int32_t>(bytes.size()));
    SLoaded target(ReadFixture("rgb24_5x3.bmp"));
    m_Log.Clear();
    EXPECT_FALSE(target.m_Bitmap.ReadPixels(file, target.m_Bitmap.m_Pixels, -1, true));
    EXPECT_EQ(m_Log.Count(LOG_SYSTEM_DEBUG, "Attempting to load an unsupported bitmap-type"), 1);
}

TEST_F(BitmapTest, NotABitmap)
{
    std::vector<uint8_t> bytes = ReadFixture("rgb24_5x3.bmp");
    bytes[0] = 'P';
    SLoaded loaded(bytes);
    EXPECT_EQ(loaded.m_Bitmap.m_Width, 0);
    EXPECT_EQ(loaded.m_Bitmap.m_Height, 0);
    EXPECT_EQ(loaded.m_File.Tell(), 0);
    EXPECT_EQ(static_cast<int>(m_Log.GetLines().size()), 0);

    CMemoryFile file(bytes.data(), static_cast<int32_t>(bytes.size()));
    uint8_t pixels[64];
    EXPECT_FALSE(loaded.m_Bitmap.ReadPixels(file, pixels, 16, true));
    EXPECT_EQ(m_Log.Count(LOG_SYSTEM_DEBUG, "Attempting to load an illegal bitmap-type with a corrupt header."), 1);
}

TEST_F(BitmapTest, PaletteEntriesAndAnEmptyColourTable)
{
    SBmpSpec spec;
    spec.m_Palette = {{0x10, 0x20, 0x30, 0x00}, {0x01, 0x02, 0x03, 0x04}};
    spec.m_Data = {1, 0, 1, 0, 0, 1, 0, 1};
    SLoaded withPalette(MakeBmp(spec));
    ASSERT_EQ(withPalette.m_Bitmap.m_Palette.GetSize(), 2);
    EXPECT_EQ(withPalette.m_Bitmap.m_Palette[0], 0x30201000u);
    EXPECT_EQ(withPalette.m_Bitmap.m_Palette[1], 0x03020104u);

    // Colours used 0: no table, and the pixels are still found through the data offset.
    spec.m_Palette.clear();
    spec.m_Gap = 12;
    SLoaded empty(MakeBmp(spec));
    EXPECT_EQ(empty.m_Bitmap.m_PaletteSize, 0);
    EXPECT_TRUE(empty.m_Bitmap.m_Palette.IsEmpty());
    ASSERT_EQ(empty.m_Bitmap.m_Width, 4);
    EXPECT_EQ(std::memcmp(empty.m_Bitmap.m_Pixels, spec.m_Data.data(), 8), 0);
}

// Every strict prefix of every fixture fails to load without reading or writing outside a buffer.
TEST_F(BitmapTest, EveryCutOfAFixtureFails)
{
    for (const SFixture& fixture : kReadable)
    {
        const std::vector<uint8_t> whole = ReadFixture(fixture.m_Bmp);
        for (size_t cut = 0; cut < whole.size(); ++cut)
        {
            std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
            CMemoryFile file(bytes.data(), static_cast<int32_t>(bytes.size()));
            CBitmap bitmap(file);
            CMemoryFile again(bytes.data(), static_cast<int32_t>(bytes.size()));
            EXPECT_FALSE(bitmap.Load(again, false)) << fixture.m_Bmp << " cut at " << cut;
        }
    }
}

TEST_F(BitmapTest, HostileHeadersAreRefusedWithALogLine)
{
    const std::vector<uint8_t> valid = ReadFixture("pal8_5x4.bmp");
    struct SCase
    {
        const char* m_What;
        size_t m_Offset;
        uint32_t m_Value;
        const char* m_Reason;
    };
    const SCase cases[] = {
        {"negative width", 18, uint32_t(-5), "it has no pixels"},
        {"zero width", 18, 0, "it has no pixels"},
        {"top-down rows", 22, uint32_t(-4), "top-down row order is not supported"},
        {"absurd width", 18, 0x7FFFFFFF, "it is too large"},
        {"absurd size", 22, 0x10000000, "it is too large"},
        {"rows past the end", 22, 400, "its pixel rows run past the end of the file"},
        {"absurd colour count", 46, 0xFFFFFFFF, "its colour table overlaps the pixel data"},
        {"colour table past the offset", 46, 257, "its colour table overlaps the pixel data"},
        {"offset past the end", 10, 0x7FFFFFF0, "its pixel data lies beyond the end of the file"},
        {"offset over int range", 10, 0xFFFFFFF0, "its pixel data lies beyond the end of the file"},
        {"short core header", 14, 12, "its information header is too short"},
        {"run-length 24-bit", 28, 0x00010018, "run-length compression is only read for 8-bit images"},
    };
    for (const SCase& c : cases)
    {
        m_Log.Clear();
        std::vector<uint8_t> bytes = valid;
        SetU32(bytes, c.m_Offset, c.m_Value);
        SLoaded loaded(bytes);
        EXPECT_EQ(loaded.m_Bitmap.m_Width, 0) << c.m_What;
        EXPECT_EQ(loaded.m_Bitmap.m_Pixels, nullptr) << c.m_What;
        EXPECT_EQ(m_Log.Count(LOG_SYSTEM_DEBUG, c.m_Reason), 1) << c.m_What << ": " << m_Log.Dump();
    }
}

TEST_F(BitmapTest, ReadPixelsRefusesAStrideTooSmallForARow)
{
    std::vector<uint8_t> bytes = ReadFixture("rgb24_5x3.bmp");
    SLoaded loaded(bytes);
    CMemoryFile file(bytes.data(), static_cast<int32_t>(bytes.size()));
    std::vector<uint8_t> destination(64);
    EXPECT_FALSE(loaded.m_Bitmap.ReadPixels(file, destination.data(), 14, true));
    EXPECT_EQ(m_Log.Count(LOG_SYSTEM_DEBUG, "row stride 14 cannot hold rows of 15 bytes"), 1);

    // A wider stride leaves the gaps alone.
    CMemoryFile again(bytes.data(), static_cast<int32_t>(bytes.size()));
    std::vector<uint8_t> wide(3 * 20, 0xAB);
    ASSERT_TRUE(loaded.m_Bitmap.ReadPixels(again, wide.data(), 20, true));
    EXPECT_EQ(loaded.m_Bitmap.m_RowStride, 20);
    EXPECT_EQ(std::memcmp(wide.data(), bytes.data() + 54, 15), 0);
    EXPECT_EQ(wide[15], 0xAB);
    EXPECT_EQ(wide[19], 0xAB);
}

TEST_F(BitmapTest, RunLengthStreamsStayInsideThePicture)
{
    struct SCase
    {
        const char* m_What;
        std::vector<uint8_t> m_Stream;
        bool m_Loads;
        std::vector<uint8_t> m_Pixels;  // 4 x 2, stored top row first
    };
    const SCase cases[] = {
        {"runs and end of line", {2, 7, 2, 8, 0, 0, 4, 9, 0, 1}, true, {9, 9, 9, 9, 7, 7, 8, 8}},
        {"literal with padding", {0, 3, 1, 2, 3, 0, 0, 0, 1, 5, 0, 1}, true, {5, 0, 0, 0, 1, 2, 3, 0}},
        {"run past the row end is clipped", {9, 4, 0, 0, 0, 1}, true, {0, 0, 0, 0, 4, 4, 4, 4}},
        {"literal past the row end is clipped", {1, 6, 0, 5, 1, 2, 3, 4, 5, 0, 0, 1}, true, {0, 0, 0, 0, 6, 1, 2, 3}},
        {"delta", {0, 2, 2, 1, 1, 3, 0, 1}, true, {0, 0, 3, 0, 0, 0, 0, 0}},
        {"delta above the picture drops the rest", {0, 2, 0, 9, 255, 5, 0, 1}, true, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"delta past the right edge", {0, 2, 200, 0, 3, 5, 0, 0, 1, 6, 0, 1}, true, {6, 0, 0, 0, 0, 0, 0, 0}},
        {"lines past the top drop the rest", {0, 0, 0, 0, 0, 0, 255, 1, 0, 0, 0, 1}, true, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"no end code", {2, 7}, false, {}},
        {"cut delta", {0, 2, 1}, false, {}},
        {"cut literal", {0, 5, 1, 2}, false, {}},
        {"cut padding", {0, 3, 1, 2, 3}, false, {}},
        {"empty", {}, false, {}},
    };
    for (const SCase& c : cases)
    {
        m_Log.Clear();
        SBmpSpec spec;
        spec.m_Compression = 1;
        spec.m_Palette = {{0, 0, 0, 0}};
        spec.m_Data = c.m_Stream;
        const std::vector<uint8_t> bytes = MakeBmp(spec);

        // Into a buffer with guard bytes on both sides.
        std::vector<uint8_t> guarded(8 + 32, 0x5A);
        std::fill(guarded.begin() + 16, guarded.begin() + 24, uint8_t(0));
        CMemoryFile file(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
        SLoaded holder(bytes);
        const bool read = holder.m_Bitmap.ReadPixels(file, guarded.data() + 16, 4, true);
        EXPECT_EQ(read, c.m_Loads) << c.m_What;
        for (size_t index = 0; index < guarded.size(); ++index)
        {
            if (index < 16 || index >= 24)
            {
                EXPECT_EQ(guarded[index], 0x5A) << c.m_What << " guard byte " << index;
            }
        }
        if (c.m_Loads)
        {
            EXPECT_EQ(std::vector<uint8_t>(guarded.begin() + 16, guarded.begin() + 24), c.m_Pixels) << c.m_What;
            EXPECT_EQ(std::vector<uint8_t>(holder.m_Bitmap.m_Pixels, holder.m_Bitmap.m_Pixels + 8), c.m_Pixels)
                << c.m_What;
        }
        else
        {
            EXPECT_GE(m_Log.Count(LOG_SYSTEM_DEBUG, "run-length data ends before the end-of-bitmap code"), 1)
                << c.m_What;
        }
    }
}

TEST_F(BitmapTest, WriteThenReadGivesTheSamePicture)
{
    const char* fixtures[] = {"rgb24_5x3.bmp", "rgb24_3x2.bmp",  "pal8_5x4.bmp", "pal8v5_5x4.bmp",
                              "rle8_18x3.bmp", "bits1_11x3.bmp", "rgb16_5x3.bmp"};
    for (const char* name : fixtures)
    {
        SLoaded original(ReadFixture(name));
        ASSERT_NE(original.m_Bitmap.m_Pixels, nullptr) << name;
        const std::vector<uint8_t> written = WriteToBytes(original.m_Bitmap);
        const CBitmap& source = original.m_Bitmap;

        const uint32_t paletteBytes = source.m_BitDepth <= 8 ? uint32_t(source.m_Palette.GetSize()) * 4 : 0;
        ASSERT_EQ(written.size(), 54 + paletteBytes + size_t(source.m_FileRowStride) * size_t(source.m_Height)) << name;
        EXPECT_EQ(U32At(written, 2), written.size()) << name;
        EXPECT_EQ(U32At(written, 10), 54 + paletteBytes) << name;
        EXPECT_EQ(U32At(written, 30), 0u) << name;
        EXPECT_EQ(U32At(written, 38), 2834u) << name;
        EXPECT_EQ(U32At(written, 42), 2834u) << name;

        SLoaded copy(written);
        const CBitmap& read = copy.m_Bitmap;
        EXPECT_EQ(read.m_BitDepth, source.m_BitDepth) << name;
        ASSERT_EQ(read.m_Width, source.m_Width) << name;
        ASSERT_EQ(read.m_Height, source.m_Height) << name;
        for (int32_t y = 0; y < source.m_Height; ++y)
            EXPECT_EQ(std::memcmp(PictureRow(read, y), PictureRow(source, y), size_t(source.m_RowStride)), 0)
                << name << " row " << y;
        if (source.m_BitDepth <= 8)
        {
            ASSERT_EQ(read.m_Palette.GetSize(), source.m_Palette.GetSize()) << name;
            for (int32_t index = 0; index < source.m_Palette.GetSize(); ++index)
                EXPECT_EQ(read.m_Palette[index], source.m_Palette[index]) << name << " entry " << index;
        }
    }

    // An uncompressed file written back has the converter's pixel bytes, padding included.
    SLoaded original(ReadFixture("rgb24_3x2.bmp"));
    const std::vector<uint8_t> written = WriteToBytes(original.m_Bitmap);
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + 54, written.end()),
              std::vector<uint8_t>(original.m_Bytes.begin() + 54, original.m_Bytes.end()));
}

TEST_F(BitmapTest, WriteRowOrderAndNothingToWrite)
{
    SLoaded original(ReadFixture("rgb24_3x2.bmp"));
    original.m_Bitmap.m_WriteBottomRowFirst = false;
    const std::vector<uint8_t> topFirst = WriteToBytes(original.m_Bitmap);
    ASSERT_EQ(topFirst.size(), 54u + 24u);
    // The picture's top row is the file's second row.
    EXPECT_EQ(std::memcmp(topFirst.data() + 54, original.m_Bytes.data() + 54 + 12, 12), 0);

    std::vector<uint8_t> notBmp = {'X', 'Y'};
    SLoaded empty(notBmp);
    EXPECT_TRUE(WriteToBytes(empty.m_Bitmap).empty());
    EXPECT_EQ(m_Log.Count(LOG_SYSTEM_DEBUG, "Cannot write bitmap"), 1);
}

class BitmapArchiveTest : public CVfsTest
{
};

TEST_F(BitmapArchiveTest, ShortReadsThrowThroughTheBitmap)
{
    // The archive file throws where a memory file reports a short read; the exception reaches the owner.
    const fs::path folder = Folder("images");
    std::string cut = ReadRealFile(FixturePath("rle8_18x3.bmp"));
    cut.resize(cut.size() - 4);
    WriteRealFile(folder / "cut.bmp", cut);
    WriteRealFile(folder / "whole.bmp", ReadRealFile(FixturePath("rgb24_5x3.bmp")));
    Mount(folder);

    CArchiveFile whole("whole.bmp", FILE_MODE_RAW, 0);
    CBitmap bitmap(whole);
    ExpectPicture(bitmap, ReadPicture("rgb5x3.ppm"), "archive file");

    CArchiveFile cutFile("cut.bmp", FILE_MODE_RAW, 0);
    EXPECT_THROW(CBitmap{cutFile}, CFileException);
}
