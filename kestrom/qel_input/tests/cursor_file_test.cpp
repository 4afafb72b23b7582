#include "qel_cursor_file.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace
{
std::string ReadFixture(const char* name)
{
    const std::string bytes = ReadRealFile(std::filesystem::path(DRAVIK_TEST_DATA_DIR) / "cursors" / name);
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

bool Decode(const std::string& bytes, SCursorFile& file, std::string& error)
{
    return DecodeCursorFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), file, error);
}

// Red, green, blue, alpha of a pixel.
std::vector<int> Pixel(const SCursorImage& image, int x, int y)
{
    const uint8_t* pixel = image.m_Rgba.data() + (static_cast<size_t>(y) * image.m_Width + x) * 4;
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

void PutU32(std::string& bytes, size_t offset, uint32_t value)
{
    for (int index = 0; index < 4; ++index)
        bytes[offset + index] = static_cast<char>((value >> (8 * index)) & 0xFF);
}

void PutU16(std::string& bytes, size_t offset, uint16_t value)
{
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

size_t FindTag(const std::string& bytes, const char* tag)
{
    const size_t found = bytes.find(tag);
    EXPECT_NE(found, std::string::npos) << tag;
    return found;
}
}  // namespace

TEST(CursorFile, MonochromeCursorKeepsItsHotSpotMaskAndRowOrder)
{
    SCursorFile file;
    std::string error;
    ASSERT_TRUE(Decode(ReadFixture("mono32.cur"), file, error)) << error;
    ASSERT_EQ(file.m_Frames.size(), 1u);
    const SCursorImage& image = file.m_Frames[0];
    EXPECT_EQ(image.m_Width, 32);
    EXPECT_EQ(image.m_Height, 32);
    EXPECT_EQ(image.m_HotspotX, 3);
    EXPECT_EQ(image.m_HotspotY, 5);
    // The file stores the bottom row first; the black pixel is the picture's top-left one.
    EXPECT_EQ(Pixel(image, 0, 0), (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(Pixel(image, 1, 0), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(Pixel(image, 0, 31), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(Pixel(image, 31, 31)[3], 0);
    EXPECT_EQ(file.m_StepFrames, std::vector<int32_t>{0});
}

TEST(CursorFile, PalettedAndAlphaPictures)
{
    SCursorFile file;
    std::string error;
    ASSERT_TRUE(Decode(ReadFixture("nibble5x3.cur"), file, error)) << error;
    const SCursorImage& nibbles = file.m_Frames[0];
    EXPECT_EQ(nibbles.m_Width, 5);
    EXPECT_EQ(nibbles.m_Height, 3);
    EXPECT_EQ(nibbles.m_HotspotX, 4);
    EXPECT_EQ(nibbles.m_HotspotY, 2);
    EXPECT_EQ(Pixel(nibbles, 0, 0), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(nibbles, 1, 0), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(nibbles, 4, 1), (std::vector<int>{0, 255, 0, 255}));
    // Masked pixels with a colour become opaque black, as the screen inversion they stand for cannot be shown.
    EXPECT_EQ(Pixel(nibbles, 2, 2), (std::vector<int>{0, 0, 0, 255}));

    ASSERT_TRUE(Decode(ReadFixture("alpha4x2.cur"), file, error)) << error;
    const SCursorImage& alpha = file.m_Frames[0];
    EXPECT_EQ(Pixel(alpha, 0, 0), (std::vector<int>{10, 20, 30, 0}));
    EXPECT_EQ(Pixel(alpha, 3, 1), (std::vector<int>{10, 20, 30, 255}));
}

TEST(CursorFile, DirectoryPicksTheSizeNearestThirtyTwo)
{
    SCursorFile file;
    std::string error;
    ASSERT_TRUE(Decode(ReadFixture("two_sizes.cur"), file, error)) << error;
    EXPECT_EQ(file.m_Frames[0].m_Width, 32);
    EXPECT_EQ(file.m_Frames[0].m_HotspotX, 7);
    EXPECT_EQ(file.m_Frames[0].m_HotspotY, 9);
}

TEST(CursorFile, AnimatedCursorFramesRatesAndSequence)
{
    SCursorFile file;
    std::string error;
    ASSERT_TRUE(Decode(ReadFixture("spinner.ani"), file, error)) << error;
    ASSERT_EQ(file.m_Frames.size(), 2u);
    EXPECT_EQ(file.m_Frames[0].m_Width, 4);
    EXPECT_EQ(file.m_Frames[1].m_Width, 32);
    EXPECT_EQ(file.m_Frames[1].m_HotspotX, 2);
    EXPECT_EQ(file.m_StepFrames, (std::vector<int32_t>{0, 1, 0}));
    // Rates are sixtieths of a second.
    EXPECT_EQ(file.m_StepMilliseconds, (std::vector<int32_t>{100, 200, 50}));

    ASSERT_TRUE(Decode(ReadFixture("plain.ani"), file, error)) << error;
    EXPECT_EQ(file.m_StepFrames, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(file.m_StepMilliseconds, (std::vector<int32_t>{500, 500}));
    // An icon frame has its hot spot at the corner.
    EXPECT_EQ(file.m_Frames[0].m_HotspotX, 0);
    EXPECT_EQ(file.m_Frames[1].m_HotspotX, 3);
}

TEST(CursorFile, EveryCutOfAValidFileIsRefused)
{
    for (const char* name :
         {"mono32.cur", "nibble5x3.cur", "alpha4x2.cur", "two_sizes.cur", "spinner.ani", "plain.ani"})
    {
        const std::string bytes = ReadFixture(name);
        for (size_t length = 0; length < bytes.size(); ++length)
        {
            SCursorFile file;
            std::string error;
            // Only the pad byte after the last chunk of an animated cursor may go missing.
            const bool decoded = Decode(bytes.substr(0, length), file, error);
            EXPECT_FALSE(decoded) << name << " cut to " << length;
            EXPECT_FALSE(error.empty()) << name << " cut to " << length;
            EXPECT_TRUE(file.m_Frames.empty());
        }
    }
}

TEST(CursorFile, HostileStaticCursorsAreRefused)
{
    const std::string valid = ReadFixture("nibble5x3.cur");
    // The directory is 6 bytes, one 16-byte entry, then the picture header at 22.
    constexpr size_t entry = 6;
    constexpr size_t picture = 22;
    struct SCase
    {
        const char* m_What;
        size_t m_Offset;
        uint32_t m_Value;
        int m_Width;  // 2 or 4 bytes
    };
    const SCase cases[] = {
        {"icon type where a cursor belongs", 2, 1, 2},
        {"unknown type", 2, 7, 2},
        {"no images", 4, 0, 2},
        {"image count past the entries", 4, 3, 2},
        {"huge image count", 4, 0xFFFF, 2},
        {"data offset past the end", entry + 12, 0x7FFFFFFF, 4},
        {"data offset inside the directory", entry + 12, 2, 4},
        {"data size past the end", entry + 8, 0xFFFFFFF0, 4},
        {"hot spot outside the picture", entry + 4, 5, 2},
        {"header size past the data", picture, 4000, 4},
        {"header size too small", picture, 12, 4},
        {"zero width", picture + 4, 0, 4},
        {"negative width", picture + 4, 0xFFFFFFFF, 4},
        {"huge width", picture + 4, 100000, 4},
        {"odd height", picture + 8, 5, 4},
        {"negative height", picture + 8, 0xFFFFFFFA, 4},
        {"huge height", picture + 8, 0x7FFFFFFE, 4},
        {"two planes", picture + 12, 2, 2},
        {"unknown bit depth", picture + 14, 3, 2},
        {"compression", picture + 16, 1, 4},
        {"colour table beyond the bit depth", picture + 32, 17, 4},
        {"colour table past the data", picture + 32, 16, 4},
    };
    for (const SCase& c : cases)
    {
        std::string bytes = valid;
        if (c.m_Width == 2)
            PutU16(bytes, c.m_Offset, static_cast<uint16_t>(c.m_Value));
        else
            PutU32(bytes, c.m_Offset, c.m_Value);
        SCursorFile file;
        std::string error;
        EXPECT_FALSE(Decode(bytes, file, error)) << c.m_What;
        EXPECT_FALSE(error.empty()) << c.m_What;
    }

    // A colour index beyond a shortened colour table.
    std::string shortTable = valid;
    PutU32(shortTable, picture + 32, 1);
    SCursorFile file;
    std::string error;
    EXPECT_FALSE(Decode(shortTable, file, error));

    // A picture stored as PNG is named as such.
    std::string png = valid;
    std::memcpy(png.data() + picture, "\x89PNG\r\n\x1a\n", 8);
    EXPECT_FALSE(Decode(png, file, error));
    EXPECT_NE(error.find("PNG"), std::string::npos) << error;

    EXPECT_FALSE(DecodeCursorFile(nullptr, 0, file, error));
}

TEST(CursorFile, HostileAnimatedCursorsAreRefused)
{
    const std::string valid = ReadFixture("spinner.ani");
    const size_t anih = FindTag(valid, "anih") + 8;
    const size_t rate = FindTag(valid, "rate");
    const size_t sequence = FindTag(valid, "seq ");
    const size_t frames = FindTag(valid, "fram") - 8;
    const size_t firstIcon = FindTag(valid, "icon");
    struct SCase
    {
        const char* m_What;
        size_t m_Offset;
        uint32_t m_Value;
    };
    const SCase cases[] = {
        {"RIFF size past the end", 4, 0x7FFFFFFF},
        {"RIFF size too small", 4, 2},
        {"header chunk size past the end", anih - 4, 0xFFFFFFF0},
        {"header chunk too short", anih - 4, 8},
        {"header's own size too short", anih, 20},
        {"no frames", anih + 4, 0},
        {"more frames than present", anih + 4, 3},
        {"huge frame count", anih + 4, 0xFFFFFFFF},
        {"no steps", anih + 8, 0},
        {"more steps than the sequence holds", anih + 8, 4},
        {"huge step count", anih + 8, 0x10000000},
        {"raw frames", anih + 32, 0},
        {"rate chunk size past the end", rate + 4, 0x7FFFFFFF},
        {"sequence names a missing frame", sequence + 8 + 4, 2},
        {"sequence names a huge frame", sequence + 8, 0xFFFFFFFF},
        {"frame list size past the end", frames + 4, 0x7FFFFFFF},
        {"frame list too short", frames + 4, 2},
        {"frame chunk size past its list", firstIcon + 4, 4000},
        {"frame that is no cursor", firstIcon + 8, 0x12345678},
    };
    for (const SCase& c : cases)
    {
        std::string bytes = valid;
        PutU32(bytes, c.m_Offset, c.m_Value);
        SCursorFile file;
        std::string error;
        EXPECT_FALSE(Decode(bytes, file, error)) << c.m_What;
        EXPECT_FALSE(error.empty()) << c.m_What;
        EXPECT_TRUE(file.m_Frames.empty()) << c.m_What;
    }

    std::string notCursor = valid;
    std::memcpy(notCursor.data() + 8, "WAVE", 4);
    SCursorFile file;
    std::string error;
    EXPECT_FALSE(Decode(notCursor, file, error));

    std::string twoHeaders = valid;
    std::memcpy(twoHeaders.data() + rate, "anih", 4);
    EXPECT_FALSE(Decode(twoHeaders, file, error));
}
