#include "text/qel_byte_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{
template <typename TByte>
CQelArray<TByte> MakeBytes(const std::string& text)
{
    CQelArray<TByte> bytes;
    AppendBytes(bytes, text.data(), static_cast<uint32_t>(text.size()));
    return bytes;
}

template <typename TByte>
std::string TextOf(const CQelArray<TByte>& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize()));
}
}  // namespace

TEST(ByteText, StripCarriageReturns)
{
    struct SCase
    {
        std::string bytes;
        std::string text;
    };
    const SCase kCases[] = {
        {"a\r\nb\r", "a\nb"}, {"no returns\n", "no returns\n"}, {"", ""}, {"\r\r\r", ""},
        {"\rx\r\ry", "xy"},   {std::string("ab\0cd", 5), "ab"},  // the text ends at its first zero byte
    };
    for (const SCase& c : kCases)
    {
        EXPECT_EQ(BytesToStringStripCR(MakeBytes<char>(c.bytes)), c.text);
        EXPECT_EQ(BytesToStringStripCR(MakeBytes<uint8_t>(c.bytes)), c.text);
    }
}

TEST(ByteText, CopyAfterByteOrderMark)
{
    const CQelArray<uint8_t> withBom = MakeBytes<uint8_t>("\xEF\xBB\xBF"
                                                          "AB");
    EXPECT_EQ(TextOf(CopyBytesAfterBom(withBom, 5)), "AB");
    EXPECT_EQ(TextOf(CopyBytesAfterBom(withBom, 4)), "A");
    EXPECT_EQ(TextOf(CopyBytesAfterBom(withBom, 100)), "AB");
    EXPECT_EQ(CopyBytesAfterBom(withBom, 3).GetSize(), 0);
    EXPECT_EQ(CopyBytesAfterBom(withBom, 0).GetSize(), 0);
    EXPECT_EQ(CopyBytesAfterBom(MakeBytes<uint8_t>("\xEF\xBB\xBF"), 10).GetSize(), 0);
    EXPECT_EQ(CopyBytesAfterBom(CQelArray<char>(), 10).GetSize(), 0);
}

TEST(ByteText, CreateWithCapacityAndAppend)
{
    CQelArray<char> bytes = CreateBytesWithCapacity<char>(10);
    EXPECT_EQ(bytes.GetSize(), 0);
    EXPECT_EQ(bytes.GetCapacity(), 10);
    EXPECT_EQ(CreateBytesWithCapacity<char>(0).GetData(), nullptr);
    EXPECT_EQ(CreateBytesWithCapacity<char>(-5).GetCapacity(), 0);

    AppendBytes(bytes, "hello", 5);
    AppendBytes(bytes, "ignored", 0);
    AppendBytes(bytes, nullptr, 0);
    EXPECT_EQ(TextOf(bytes), "hello");
    // Growth follows the array rule: double the capacity, or what is needed when that is more.
    AppendBytes(bytes, " world!", 7);
    EXPECT_EQ(TextOf(bytes), "hello world!");
    EXPECT_EQ(bytes.GetCapacity(), 20);
    AppendBytes(bytes, std::string(30, 'x').data(), 30);
    EXPECT_EQ(bytes.GetCapacity(), 42);
}

TEST(ByteText, ShrinkToFitOnTheHeap)
{
    CQelArray<char> bytes = CreateBytesWithCapacity<char>(64);
    AppendBytes(bytes, "abc", 3);
    ShrinkBytesToFit(bytes);
    EXPECT_EQ(bytes.GetCapacity(), 3);
    EXPECT_EQ(TextOf(bytes), "abc");
    const char* fitted = bytes.GetData();
    ShrinkBytesToFit(bytes);
    EXPECT_EQ(bytes.GetData(), fitted) << "an array that fits stays where it is";

    bytes.Clear();
    ShrinkBytesToFit(bytes);
    EXPECT_EQ(bytes.GetData(), nullptr);
    EXPECT_EQ(bytes.GetCapacity(), 0);
}

TEST(ByteText, ShrinkToFitMovesBackIntoInlineStorage)
{
    CQelInlineBufArray<char, 8> bytes;
    AppendBytes(bytes, "0123456789", 10);
    ASSERT_FALSE(bytes.IsUsingInlineStorage());
    // Still too big for the inline storage: an exact heap buffer.
    ShrinkBytesToFit(bytes);
    EXPECT_FALSE(bytes.IsUsingInlineStorage());
    EXPECT_EQ(bytes.GetCapacity(), 10);

    bytes.Resize(5);
    ShrinkBytesToFit(bytes);
    EXPECT_TRUE(bytes.IsUsingInlineStorage());
    EXPECT_EQ(bytes.GetCapacity(), 8);
    EXPECT_EQ(TextOf(bytes), "01234");
    ShrinkBytesToFit(bytes);
    EXPECT_TRUE(bytes.IsUsingInlineStorage());
}
