#include "containers/qel_array.h"
#include "files/file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
CQelArray<uint8_t>* MakeArray(const std::string& text)
{
    auto* array = new CQelArray<uint8_t>();
    array->Resize(static_cast<int32_t>(text.size()));
    if (!text.empty())
        std::memcpy(array->GetData(), text.data(), text.size());
    return array;
}

std::string Contents(CMemoryFile& file)
{
    return std::string(reinterpret_cast<const char*>(file.GetData()), static_cast<size_t>(file.GetLength()));
}
}

TEST(MemoryFile, WritesOverwriteThenExtendTheArray)
{
    CQelArray<uint8_t> array;
    array.Resize(10);
    std::memset(array.GetData(), 'x', 10);
    CMemoryFile file(&array, FILE_MODE_TEXT, 1, false);
    EXPECT_EQ(file.Length(), 10);
    EXPECT_EQ(file.Tell(), 0);

    file.Write("abcd", 4);
    EXPECT_EQ(file.Length(), 10);
    file.Write("EFGHIJKL", 8);
    EXPECT_EQ(file.Length(), 12);
    EXPECT_EQ(file.Tell(), 12);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(array.GetData()), 12), "abcdEFGHIJKL");
    EXPECT_TRUE(file.IsGood());
}

TEST(MemoryFile, WriteKindsAndPositionPastTheEnd)
{
    CQelArray<uint8_t> array;
    CMemoryFile file(&array, FILE_MODE_RAW, 1, false);
    file.WriteString("a\nb");
    file.WriteString("");
    file.WriteInt32(1);
    file.WriteByte(0x7F);
    const uint8_t expected[] = {'a', '\n', 'b', 1, 0, 0, 0, 0x7F};
    ASSERT_EQ(file.GetLength(), 8);
    EXPECT_EQ(std::memcmp(file.GetData(), expected, sizeof(expected)), 0);

    // After a read past the end a write appends at the end, not beyond it.
    file.SeekToEnd();
    EXPECT_EQ(file.ReadChar(), static_cast<char>(0xFF));
    EXPECT_FALSE(file.IsGood());
    file.WriteByte('z');
    EXPECT_EQ(file.GetLength(), 9);
    EXPECT_EQ(file.GetData()[8], 'z');
    EXPECT_TRUE(file.IsGood());
}

TEST(MemoryFile, ReopenEmptiesOrAppends)
{
    CMemoryFile file(MakeArray("hello"), FILE_MODE_TEXT, 0, true);
    file.ReadChar();
    ASSERT_TRUE(file.Reopen(FILE_MODE_TEXT, 2));
    EXPECT_EQ(file.Tell(), 5);
    file.WriteString("!");
    EXPECT_EQ(Contents(file), "hello!");

    ASSERT_TRUE(file.Reopen(FILE_MODE_RAW, 0));
    EXPECT_EQ(file.Tell(), 0);
    EXPECT_EQ(file.GetLine(), 1);
    EXPECT_EQ(file.GetMode(), FILE_MODE_RAW);

    ASSERT_TRUE(file.Reopen(FILE_MODE_TEXT, 1));
    EXPECT_EQ(file.Length(), 0);
    file.WriteString("new");
    EXPECT_EQ(Contents(file), "new");
}

TEST(MemoryFile, FixedBufferOverflowRaisesTheFlagUntilRewind)
{
    uint8_t buffer[8] = {};
    CMemoryFile file(buffer, 8);
    EXPECT_EQ(file.GetMode(), FILE_MODE_RAW);
    EXPECT_EQ(file.GetAccess(), 0);
    file.Write("123456", 6);
    EXPECT_TRUE(file.IsGood());
    file.Write("7890", 4);
    EXPECT_TRUE(file.HasOverflowed());
    EXPECT_FALSE(file.IsGood());
    EXPECT_EQ(file.Tell(), 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), "123456");
    EXPECT_EQ(buffer[6], 0);

    EXPECT_TRUE(file.Rewind());
    EXPECT_TRUE(file.IsGood());
    EXPECT_EQ(file.Tell(), 0);
}

TEST(MemoryFile, ReadCharCountsLinesAndGivesFFAtTheEnd)
{
    uint8_t bytes[] = {'a', '\n', 'b'};
    CMemoryFile file(bytes, 3);
    struct SStep
    {
        char expected;
        int32_t lineAfter;
        bool goodAfter;
    };
    const SStep steps[] = {
        {'a', 1, true},
        {'\n', 1, true},
        {'b', 2, true},
        {static_cast<char>(0xFF), 2, false},
    };
    for (const SStep& step : steps)
    {
        EXPECT_EQ(file.ReadChar(), step.expected);
        EXPECT_EQ(file.GetLine(), step.lineAfter) << static_cast<int>(step.expected);
        EXPECT_EQ(file.IsGood(), step.goodAfter) << static_cast<int>(step.expected);
    }
    // The position still moved past the end; Rewind brings the file back.
    EXPECT_EQ(file.Tell(), 4);
    EXPECT_EQ(file.ReadChar(), static_cast<char>(0xFF));
    EXPECT_EQ(file.Tell(), 5);
    EXPECT_TRUE(file.Rewind());
    EXPECT_TRUE(file.IsGood());
}

TEST(MemoryFile, AByteOfFFInTheDataKeepsTheFileGood)
{
    uint8_t bytes[] = {0xFF, 'x'};
    CMemoryFile file(bytes, 2);
    EXPECT_EQ(file.ReadChar(), static_cast<char>(0xFF));
    EXPECT_TRUE(file.IsGood());
    EXPECT_EQ(file.ReadChar(), 'x');
    EXPECT_TRUE(file.IsGood());
}

TEST(MemoryFile, UnreadGivesTheSameCharacterWithoutShiftingLines)
{
    uint8_t bytes[] = {'a', '\n', 'b'};
    CMemoryFile file(bytes, 3);
    EXPECT_EQ(file.ReadChar(), 'a');
    EXPECT_EQ(file.ReadChar(), '\n');
    EXPECT_EQ(file.GetLine(), 1);
    file.UnreadChar();
    EXPECT_EQ(file.GetLine(), 0);
    EXPECT_EQ(file.ReadChar(), '\n');
    EXPECT_EQ(file.GetLine(), 1);
    EXPECT_EQ(file.Tell(), 2);
    EXPECT_EQ(file.ReadChar(), 'b');
    EXPECT_EQ(file.GetLine(), 2);

    // Pushing back the end marker gives it again.
    EXPECT_EQ(file.ReadChar(), static_cast<char>(0xFF));
    file.UnreadChar();
    EXPECT_EQ(file.ReadChar(), static_cast<char>(0xFF));
    EXPECT_EQ(file.GetLine(), 2);
}

TEST(MemoryFile, ReadCopiesOnlyWhenEnoughRemains)
{
    uint8_t bytes[] = {1, 2, 3, 4, 5};
    CMemoryFile file(bytes, 5);
    uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_TRUE(file.Read(out, 3));
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(file.Tell(), 3);
    uint8_t untouched[4] = {9, 9, 9, 9};
    EXPECT_FALSE(file.Read(untouched, 3));
    EXPECT_EQ(untouched[0], 9);
    EXPECT_EQ(file.Tell(), 3);
    EXPECT_TRUE(file.Read(untouched, 2));
    EXPECT_TRUE(file.Read(untouched, 0));
    // Past the end nothing remains, not even room for zero bytes to be "read" from a negative rest.
    file.ReadChar();
    EXPECT_FALSE(file.Read(untouched, 0));
    EXPECT_FALSE(file.Read(untouched, 1));
}

TEST(MemoryFile, ReadAllTakesEverythingWhateverThePosition)
{
    CMemoryFile file(MakeArray("content"), FILE_MODE_TEXT, 0, true);
    file.SetName("common/x.txt");
    EXPECT_EQ(file.GetName(), "common/x.txt");
    CQelArray<uint8_t> out;
    EXPECT_TRUE(file.ReadAll(out));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.GetData()), static_cast<size_t>(out.GetSize())), "content");
    EXPECT_EQ(file.Tell(), 7);
}

TEST(MemoryFile, SetPositionStaysWithinTheContent)
{
    uint8_t bytes[] = {1, 2, 3};
    CMemoryFile file(bytes, 3);
    EXPECT_TRUE(file.SetPosition(3));
    EXPECT_FALSE(file.SetPosition(4));
    EXPECT_FALSE(file.SetPosition(-1));
    EXPECT_EQ(file.Tell(), 3);
    EXPECT_TRUE(file.SetPosition(0));
    file.SeekToEnd();
    EXPECT_EQ(file.Tell(), 3);
    EXPECT_FALSE(file.Flush());
    EXPECT_TRUE(file.CanRead());
    EXPECT_EQ(file.LastModifiedTime(), 0);
}

TEST(MemoryFile, ChecksumMatchesTheRunningSums)
{
    struct SCase
    {
        std::vector<uint8_t> bytes;
        int32_t count;
        uint32_t expected;
    };
    const SCase cases[] = {
        {{1}, -1, 65537},
        {{1, 2}, -1, 196612},
        {{'a', 'b', 'c'}, -1, 294u * 65536u + 586u},
        {{'a', 'b', 'c'}, 100, 294u * 65536u + 586u},
        {{'a', 'b'}, -1, (97u + 98u) * 65536u + (97u + 195u)},
        {{}, -1, 0},
    };
    for (const SCase& c : cases)
    {
        std::vector<uint8_t> bytes = c.bytes;
        CMemoryFile file(bytes.data(), static_cast<int32_t>(bytes.size()));
        EXPECT_EQ(file.Checksum(c.count), c.expected) << c.bytes.size();
        EXPECT_EQ(file.Tell(), file.Length());
    }

    // 257 bytes of 0xFF add up to exactly 65535, which is kept: only sums above it are reduced.
    std::vector<uint8_t> many(257, 0xFF);
    CMemoryFile file(many.data(), static_cast<int32_t>(many.size()));
    uint32_t sum1 = 0;
    uint32_t sum2 = 0;
    AddToFileChecksum(sum1, sum2, many.data(), many.size());
    EXPECT_EQ(file.Checksum(-1), (sum1 << 16) | sum2);
    EXPECT_EQ(sum1, 65535u);

    uint32_t edge1 = 65535 - 7;
    uint32_t edge2 = 0;
    const uint8_t seven = 7;
    AddToFileChecksum(edge1, edge2, &seven, 1);
    EXPECT_EQ(edge1, 65535u);
    EXPECT_EQ(edge2, 65535u);
}

TEST(MemoryFile, ReadRangeHandsOnePieceAndRefusesRangesOutside)
{
    uint8_t bytes[] = {'a', 'b', 'c', 'd'};
    CMemoryFile file(bytes, 4);
    std::vector<std::string> pieces;
    const CFile::ReadRangeCallback collect = [](void* userData, const uint8_t* data, int32_t count) {
        static_cast<std::vector<std::string>*>(userData)->emplace_back(reinterpret_cast<const char*>(data),
                                                                       static_cast<size_t>(count));
        return true;
    };
    EXPECT_TRUE(file.ReadRange(1, -1, collect, &pieces));
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0], "bcd");
    EXPECT_EQ(file.Tell(), 4);

    EXPECT_FALSE(file.ReadRange(0, 5, collect, &pieces));
    EXPECT_FALSE(file.ReadRange(3, 2, collect, &pieces));
    EXPECT_FALSE(file.ReadRange(-1, 2, collect, &pieces));
    EXPECT_EQ(pieces.size(), 1u);
}

TEST(MemoryFile, WithoutContentNothingIsGood)
{
    CMemoryFile file(nullptr, FILE_MODE_TEXT, 0, false);
    EXPECT_FALSE(file.IsGood());
    EXPECT_EQ(file.Length(), 0);
    EXPECT_EQ(file.ReadChar(), static_cast<char>(0xFF));
    file.Write("x", 1);
    EXPECT_FALSE(file.IsGood());
}
