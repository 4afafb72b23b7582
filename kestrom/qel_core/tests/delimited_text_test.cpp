#include "containers/qel_array.h"
#include "files/file.h"
#include "text/qel_delimited_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A reader over a memory file holding the text.
CExcelParse* MakeParser(const std::string& text)
{
    auto* bytes = new CQelArray<uint8_t>;
    bytes->InsertRange(0, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    return new CExcelParse(new CMemoryFile(bytes, 0, 0, true));
}

std::string RangesOf(const char* text, int32_t length, char separator)
{
    CQelArray<STextRange> ranges;
    SplitRanges(text, length, ranges, separator);
    std::string description;
    for (const STextRange& range : ranges)
        description += "{" + std::to_string(range.m_First) + "," + std::to_string(range.m_Last) + "}";
    return description;
}
}  // namespace

TEST(ExcelParse, FieldsEndAtCommaSemicolonOrLineFeed)
{
    std::unique_ptr<CExcelParse> parser(MakeParser("12;abc,3\nx\r\n"));
    std::string field;
    EXPECT_TRUE(parser->ReadField(field));
    EXPECT_EQ(field, "12");
    EXPECT_TRUE(parser->ReadField(field));
    EXPECT_EQ(field, "abc");
    EXPECT_TRUE(parser->ReadField(field));
    EXPECT_EQ(field, "3");
    // A carriage return before the line feed stays in the last field.
    EXPECT_TRUE(parser->ReadField(field));
    EXPECT_EQ(field, "x\r");
    // Past the end every call gives false and an empty field.
    EXPECT_FALSE(parser->ReadField(field));
    EXPECT_EQ(field, "");
    EXPECT_FALSE(parser->ReadField(field));
    EXPECT_EQ(field, "");
}

TEST(ExcelParse, IntsAndHeaderLine)
{
    std::unique_ptr<CExcelParse> parser(MakeParser("id;name;size\n7;x;12abc\n;-4;99999999999\nlast"));
    EXPECT_TRUE(parser->SkipLine());
    int32_t value = 0;
    const int32_t kExpected[] = {7, 0, 12, 0, -4, INT32_MAX};
    for (int32_t expected : kExpected)
    {
        EXPECT_TRUE(parser->ReadInt(value));
        EXPECT_EQ(value, expected);
    }
    // A last field without a line feed ends with the end of the file: false, the number untouched.
    value = 55;
    EXPECT_FALSE(parser->ReadInt(value));
    EXPECT_EQ(value, 55);
    EXPECT_FALSE(parser->SkipLine());
}

TEST(ExcelParse, SkipLineAtTheEnd)
{
    std::unique_ptr<CExcelParse> parser(MakeParser("no line feed"));
    EXPECT_FALSE(parser->SkipLine());
    std::unique_ptr<CExcelParse> empty(MakeParser(""));
    std::string field = "old";
    EXPECT_FALSE(empty->ReadField(field));
    EXPECT_EQ(field, "");
}

TEST(DelimitedText, SplitRanges)
{
    EXPECT_EQ(RangesOf("a;b;", 4, ';'), "{0,0}{2,2}");
    EXPECT_EQ(RangesOf("a;;b", 4, ';'), "{0,0}{2,1}{3,3}");
    EXPECT_EQ(RangesOf("abc", 3, ';'), "{0,2}");
    EXPECT_EQ(RangesOf("", 0, ';'), "{0,-1}");
    EXPECT_EQ(RangesOf(";", 1, ';'), "{0,-1}");
    EXPECT_EQ(RangesOf(";x", 2, ';'), "{0,-1}{1,1}");
    EXPECT_EQ(RangesOf("1,2;3", 5, ','), "{0,0}{2,4}");
    // Only length characters count.
    EXPECT_EQ(RangesOf("ab;cd", 2, ';'), "{0,1}");

    // Ranges are appended to what the list holds.
    CQelArray<STextRange> ranges;
    ranges.Add({5, 6});
    SplitRanges("x;y", 3, ranges, ';');
    EXPECT_EQ(ranges.GetSize(), 3);
}

TEST(DelimitedText, RangeInts)
{
    const char* text = "12;-7;;x9;99999999999";
    CQelArray<STextRange> ranges;
    SplitRanges(text, static_cast<int32_t>(std::strlen(text)), ranges, ';');
    ASSERT_EQ(ranges.GetSize(), 5);
    EXPECT_EQ(ParseRangeInt(ranges[0], text), 12);
    EXPECT_EQ(ParseRangeInt(ranges[1], text), -7);
    EXPECT_EQ(ParseRangeInt(ranges[2], text), 0);
    EXPECT_EQ(ParseRangeInt(ranges[3], text), 0);
    EXPECT_EQ(ParseRangeInt(ranges[4], text), INT32_MAX);
    // Only the range's characters are read.
    EXPECT_EQ(ParseRangeInt({0, 0}, text), 1);
}

TEST(DelimitedText, VersionPatterns)
{
    struct SCase
    {
        const char* text;
        bool valid;
        std::vector<int32_t> numbers;
        const char* name;
        const char* extra;
        const char* printed;
    };
    const SCase kCases[] = {
        {"1.2.*", true, {1, 2}, "", "", "1.2.*"},
        {"v1.3.1", true, {1, 3, 1}, "v", "", "1.3.1"},
        {"1.x.3", true, {1, 3}, "", "", "1.3.*"},
        {"7", false, {7}, "", "", "???"},
        {"1.2.3.beta", true, {1, 2, 3}, "", "beta", "1.2.3"},
        {"mod v2.0", true, {2, 0}, "mod v", "", "2.0.*"},
        {"1..3", true, {1, 0, 3}, "", "", "1.0.3"},
        {"v", false, {}, "v", "", "???"},
        {"", false, {}, "", "", "???"},
        {"1.2.3.4.5", true, {1, 2, 3}, "", "4", "1.2.3"},
    };
    for (const SCase& c : kCases)
    {
        SVersionPattern pattern;
        EXPECT_EQ(pattern.Parse(c.text), c.valid) << c.text;
        EXPECT_EQ(std::vector<int32_t>(pattern.m_Numbers.begin(), pattern.m_Numbers.end()), c.numbers) << c.text;
        EXPECT_EQ(pattern.m_Name, c.name) << c.text;
        EXPECT_EQ(pattern.m_Extra, c.extra) << c.text;
        EXPECT_EQ(pattern.ToString(), c.printed) << c.text;
    }

    // Numbers are appended: a second parse into the same object gives four and is refused.
    SVersionPattern pattern;
    EXPECT_TRUE(pattern.Parse("1.2"));
    EXPECT_FALSE(pattern.Parse("3.4"));
    EXPECT_EQ(pattern.ToString(), "???");
}
