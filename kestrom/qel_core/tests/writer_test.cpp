#include "parser_test_log.h"
#include "script_test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

using namespace scripttest;

namespace
{
std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values)
        bytes += static_cast<char>(value);
    return bytes;
}

std::string Little(uint64_t value, int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

std::string FloatBytes(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return Little(13, 2) + Little(bits, 4);
}

std::string Text(const std::function<void(CWriter&)>& write)
{
    return Write(FILE_MODE_TEXT, write);
}

std::string Binary(const std::function<void(CWriter&)>& write)
{
    return Write(FILE_MODE_RAW, write);
}

struct SOneMember : public CPersistent
{
    void WriteMembers(CWriter& writer) const override
    {
        writer.WriteKeyToken(Key("size"));
        writer.WriteInt(5);
        writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
    }
};
}  // namespace

TEST(ScriptWriterTest, SaveMatchesTheGoldenText)
{
    STestSave save;
    FillTestSave(save);
    EXPECT_EQ(WriteObject(FILE_MODE_TEXT, save), ReadDataFile("writer_save.txt"));
}

TEST(ScriptWriterTest, FormFollowsTheFileMode)
{
    CQelArray<uint8_t> bytes;
    CMemoryFile textFile(&bytes, FILE_MODE_TEXT, 1, false);
    CMemoryFile binaryFile(&bytes, FILE_MODE_RAW, 1, false);
    EXPECT_FALSE(CWriter(&textFile).IsBinary());
    EXPECT_TRUE(CWriter(&binaryFile).IsBinary());
}

TEST(ScriptWriterTest, IndentationFollowsTheDepth)
{
    SOneMember member;
    EXPECT_EQ(WriteObject(FILE_MODE_TEXT, member, 0), "{\n\tsize=5\n}\n");
    EXPECT_EQ(WriteObject(FILE_MODE_TEXT, member, 1), "{\n\t\tsize=5\n\t}\n");
    // Bare members: no braces, no indentation, and the depth is back at -1.
    std::string bare = Text([&](CWriter& writer) {
        writer.SetDepth(-1);
        member.Write(writer);
        EXPECT_EQ(writer.GetDepth(), -1);
    });
    EXPECT_EQ(bare, "size=5\n");

    for (int32_t depth : {0, -1, 2, 64, 65, 130})
    {
        const std::string line = Text([&](CWriter& writer) {
            writer.SetDepth(depth);
            writer.WriteKeyToken(Key("size"));
        });
        EXPECT_EQ(line, std::string(depth > 0 ? depth : 0, '\t') + "size=") << depth;
    }
    // The closing brace is written at the depth after the close.
    EXPECT_EQ(Text([](CWriter& writer) {
                  writer.SetDepth(1);
                  writer.CloseBlock();
              }),
              "}\n");
    EXPECT_EQ(Text([](CWriter& writer) {
                  writer.SetDepth(3);
                  writer.CloseInlineBlock();
              }),
              "}\n");
    EXPECT_EQ(Text([](CWriter& writer) {
                  writer.SetDepth(-1);
                  writer.OpenInlineBlock();
                  writer.CloseInlineBlock();
              }),
              "");
}

TEST(ScriptWriterTest, TextValues)
{
    struct SCase
    {
        std::function<void(CWriter&)> write;
        const char* expected;
    };
    const SCase cases[] = {
        {[](CWriter& w) { w.WriteInt(-5); }, "-5"},
        {[](CWriter& w) { w.WriteInt(INT32_MIN); }, "-2147483648"},
        {[](CWriter& w) { w.WriteUnsigned(4294967295u); }, "4294967295"},
        {[](CWriter& w) { w.WriteInt64(-5); }, "-5"},
        {[](CWriter& w) { w.WriteInt64(INT64_MIN); }, "-9223372036854775808"},
        {[](CWriter& w) { w.WriteUInt64(UINT64_MAX); }, "18446744073709551615"},
        {[](CWriter& w) { w.WriteBool(true); }, "yes"},
        {[](CWriter& w) { w.WriteBool(false); }, "no"},
        {[](CWriter& w) { w.WriteFloat(1.5f); }, "1.500000"},
        {[](CWriter& w) { w.WriteFloat(2.0f); }, "2.000000"},
        {[](CWriter& w) { w.WriteFloat(-0.0015f); }, "-0.001500"},
        {[](CWriter& w) { w.WriteFloat(0.1234567f); }, "0.123457"},
        {[](CWriter& w) { w.WriteToken(Key("unit")); }, "unit"},
        {[](CWriter& w) { w.WriteToken(SCRIPT_TOKEN_NEWLINE); }, "\n"},
        {[](CWriter& w) { w.WriteToken(SCRIPT_TOKEN_TAB); }, "\t"},
        {[](CWriter& w) { w.WriteToken(SCRIPT_TOKEN_SPACE); }, " "},
        {[](CWriter& w) { w.WriteTokenAssignment(Key("type"), Key("unit")); }, "type=unit\n"},
        {[](CWriter& w) { w.WriteKeyString("not_a_keyword"); }, "not_a_keyword="},
        {[](CWriter& w) { w.WriteKeyTokenString(Key("name"), "x", false); }, "name=\"x\"\n"},
        {[](CWriter& w) { w.WriteKeyTokenString(Key("name"), "x", true); }, "name=x\n"},
        {[](CWriter& w) { w.WriteFloat3(1.0f, 2.0f, 3.0f); }, "{ 1.000000 2.000000 3.000000 }"},
        {[](CWriter& w) { w.WriteFloat4(1.0f, 2.0f, 3.0f, 4.0f); }, "{ 1.000000 2.000000 3.000000 4.000000 }"},
        {[](CWriter& w) {
             const float values[2] = {0.5f, 1.0f};
             w.WriteFloats(values, 2);
         },
         "0.500000 1.000000 "},
        {[](CWriter& w) { w.WriteHsvColor(0.0f, 1.0f, 1.0f); }, "hsv{ 0.500000 1.000000 1.000000 }"},
        {[](CWriter& w) { w.WriteHsvColor(0.0f, 0.0f, 0.0f); }, "hsv{ 0.000000 0.000000 0.000000 }"},
        {[](CWriter& w) {
             const int32_t values[3] = {1, -2, 3};
             w.WriteIntList(Key("size"), values, 3);
         },
         "size={ 1 -2 3 }\n"},
        {[](CWriter& w) { w.WriteIntList(Key("size"), nullptr, 0); }, ""},
        {[](CWriter& w) { w.WriteData("hi", 2); }, "data=game_data 2 \"aGk=\"\n"},
        {[](CWriter& w) { w.WriteData("", 0); }, "data=game_data 0 \"\"\n"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(Text(c.write), c.expected);
}

TEST(ScriptWriterTest, FixedPointTextHasNoTrailingZeros)
{
    struct SCase
    {
        int64_t raw;
        const char* text;
    };
    const SCase cases[] = {
        {1500, "1.5"},
        {1050, "1.05"},
        {1005, "1.005"},
        {-500, "-0.5"},
        {3000, "3"},
        {0, "0"},
        {1, "0.001"},
        {-1, "-0.001"},
        {10, "0.01"},
        {-1000, "-1"},
        {-250, "-0.25"},
        {100, "0.1"},
        {-1001, "-1.001"},
        {INT64_MAX, "9223372036854775.807"},
        {INT64_MIN, "-9223372036854775.808"},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(Text([&](CWriter& w) { w.WriteFixedPoint(CFixedPoint::FromRaw(c.raw)); }), c.text) << c.raw;
        EXPECT_EQ(SScriptToken::FromFixedPoint(CFixedPoint::FromRaw(c.raw)).m_Type, SCRIPT_TOKEN_FLOAT);
    }
}

TEST(ScriptWriterTest, StringsAreQuotedAndEscapedInText)
{
    const char* tricky = "a\"b\\c";
    EXPECT_EQ(Text([&](CWriter& w) { w.WriteString(tricky); }), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(Text([&](CWriter& w) { w.WriteString(tricky, true); }), tricky);
    EXPECT_EQ(Text([](CWriter& w) { w.WriteString(""); }), "\"\"");
    EXPECT_EQ(Text([](CWriter& w) { w.WriteString(static_cast<const char*>(nullptr)); }), "\"\"");
    // Nothing else is escaped.
    EXPECT_EQ(Text([](CWriter& w) { w.WriteString("line\nbreak"); }), "\"line\nbreak\"");
    // Longer than the stack buffer, every character escaped.
    const std::string quotes(300, '"');
    std::string expected = "\"";
    for (size_t i = 0; i < quotes.size(); ++i)
        expected += "\\\"";
    expected += "\"";
    EXPECT_EQ(Text([&](CWriter& w) { w.WriteString(quotes); }), expected);
}

TEST(ScriptWriterTest, BinaryEncodings)
{
    const int32_t size = Key("size");
    struct SCase
    {
        const char* name;
        std::function<void(CWriter&)> write;
        std::string expected;
    };
    const SCase cases[] = {
        {"int", [](CWriter& w) { w.WriteInt(-5); }, Little(12, 2) + Little(static_cast<uint32_t>(-5), 4)},
        {"unsigned", [](CWriter& w) { w.WriteUnsigned(4000000000u); }, Little(20, 2) + Little(4000000000u, 4)},
        {"int64", [](CWriter& w) { w.WriteInt64(-5); }, Little(359, 2) + Little(static_cast<uint64_t>(-5), 8)},
        {"uint64", [](CWriter& w) { w.WriteUInt64(UINT64_MAX); }, Little(668, 2) + Little(UINT64_MAX, 8)},
        {"fixed", [](CWriter& w) { w.WriteFixedPoint(CFixedPoint::FromRaw(1500)); }, Little(359, 2) + Little(1500, 8)},
        {"true", [](CWriter& w) { w.WriteBool(true); }, Bytes({14, 0, 1})},
        {"false", [](CWriter& w) { w.WriteBool(false); }, Bytes({14, 0, 0})},
        {"float 2", [](CWriter& w) { w.WriteFloat(2.0f); }, FloatBytes(2.0f)},
        {"float tiny", [](CWriter& w) { w.WriteFloat(0.0004f); }, FloatBytes(0.0f)},
        {"float cut", [](CWriter& w) { w.WriteFloat(0.1234567f); }, FloatBytes(0.123f)},
        {"float rounded then cut", [](CWriter& w) { w.WriteFloat(0.9999996f); }, FloatBytes(1.0f)},
        {"float negative", [](CWriter& w) { w.WriteFloat(-0.0015f); }, FloatBytes(-0.001f)},
        {"float not a number", [](CWriter& w) { w.WriteFloat(std::nanf("")); }, FloatBytes(0.0f)},
        {"string", [](CWriter& w) { w.WriteString("a\"b", false); }, Bytes({15, 0, 3, 0}) + "a\"b"},
        {"raw string", [](CWriter& w) { w.WriteString("ab", true); }, Bytes({15, 0, 2, 0}) + "ab"},
        {"empty string", [](CWriter& w) { w.WriteString(""); }, Bytes({15, 0, 0, 0})},
        {"key", [&](CWriter& w) { w.WriteKeyToken(size); }, Little(static_cast<uint32_t>(size), 2) + Bytes({1, 0})},
        {"tab key", [](CWriter& w) { w.WriteKeyToken(SCRIPT_TOKEN_TAB); }, Bytes({1, 0})},
        {"white space",
         [](CWriter& w) {
             w.WriteToken(SCRIPT_TOKEN_NEWLINE);
             w.WriteToken(SCRIPT_TOKEN_TAB);
             w.WriteToken(SCRIPT_TOKEN_SPACE);
             w.SetDepth(5);
             w.WriteIndent();
         },
         ""},
        {"key string", [](CWriter& w) { w.WriteKeyString("k"); }, Bytes({15, 0, 1, 0}) + "k" + Bytes({1, 0})},
        {"assignment", [&](CWriter& w) { w.WriteTokenAssignment(size, SCRIPT_TOKEN_SPACE); },
         Little(static_cast<uint32_t>(size), 2) + Bytes({1, 0})},
        {"blocks",
         [](CWriter& w) {
             w.OpenBlock();
             w.OpenInlineBlock();
             w.CloseInlineBlock();
             w.CloseBlock();
         },
         Bytes({3, 0, 3, 0, 4, 0, 4, 0})},
        {"float3", [](CWriter& w) { w.WriteFloat3(1.0f, 2.0f, 3.0f); },
         Bytes({3, 0}) + FloatBytes(1.0f) + FloatBytes(2.0f) + FloatBytes(3.0f) + Bytes({4, 0})},
        {"float4 block",
         [](CWriter& w) {
             const float values[4] = {1.0f, 2.0f, 3.0f, 4.0f};
             w.WriteFloat4Block(values);
         },
         Bytes({3, 0}) + FloatBytes(1.0f) + FloatBytes(2.0f) + FloatBytes(3.0f) + FloatBytes(4.0f) + Bytes({4, 0})},
        {"hsv", [](CWriter& w) { w.WriteHsvColor(0.0f, 1.0f, 1.0f); },
         Little(513, 2) + Bytes({3, 0}) + FloatBytes(0.5f) + FloatBytes(1.0f) + FloatBytes(1.0f) + Bytes({4, 0})},
        {"data", [](CWriter& w) { w.WriteData("hello", 5); }, Little(240, 2) + Little(508, 2) + Little(5, 4) + "hello"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(Binary(c.write), c.expected) << c.name;
}

// The length field has 16 bits: a longer string is cut to what it can carry, on a whole UTF-8 character, and
// the cut is an error line and an error count, never a silent change of the data.
TEST(ScriptWriterTest, BinaryStringLongerThanItsLengthFieldIsALoggedError)
{
    struct SCase
    {
        std::string text;
        size_t written;
    };
    const std::string twoByteCharacter = "\xC3\xA9";
    const SCase cases[] = {
        {std::string(65535, 'x'), 65535},
        {std::string(65536, 'x'), 65535},
        {std::string(70000, 'x'), 65535},
        {std::string(65534, 'a') + twoByteCharacter + "tail", 65534},
    };
    for (const SCase& c : cases)
    {
        CScopedParserTestLog log;
        int32_t errors = -1;
        const std::string bytes = Binary([&](CWriter& w) {
            w.WriteString(c.text);
            w.WriteInt(9);
            errors = w.GetErrorCount();
        });
        const bool cut = c.written != c.text.size();
        EXPECT_EQ(errors, cut ? 1 : 0);
        EXPECT_EQ(log.CountErrors(), cut ? 1u : 0u);
        if (cut)
        {
            EXPECT_NE(log.GetText().find("too long for the binary script form"), std::string::npos);
        }
        ASSERT_EQ(bytes.size(), 4 + c.written + 6);
        EXPECT_EQ(bytes.substr(0, 4), Bytes({15, 0}) + Little(c.written, 2));
        EXPECT_EQ(bytes.substr(4, c.written), c.text.substr(0, c.written));

        // What follows is still read as the next token.
        CScriptSource source(bytes, true);
        ASSERT_EQ(source.Lexer().NextToken(), 1);
        EXPECT_EQ(source.Lexer().GetCurrentToken().GetTextLength(), static_cast<int32_t>(c.written));
        ASSERT_EQ(source.Lexer().NextToken(), 1);
        EXPECT_STREQ(source.Lexer().GetCurrentToken().GetText(), "9");
    }
}

TEST(ScriptWriterTest, TokenTextsOfTheFixedIds)
{
    EXPECT_EQ(Text([](CWriter& w) {
                  w.WriteToken(SCRIPT_TOKEN_EQUALS);
                  w.WriteToken(SCRIPT_TOKEN_OPEN_BRACE);
                  w.WriteToken(SCRIPT_TOKEN_CLOSE_BRACE);
              }),
              "={}");
}
