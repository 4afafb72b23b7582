#include "containers/qel_array.h"
#include "files/file.h"
#include "files/qel_murmur_hash.h"
#include "math/qel_fixed_point.h"
#include "parser/keyword_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace
{
SScriptToken Token(const char* text)
{
    return SScriptToken(SCRIPT_TOKEN_NUMBER, text);
}
}  // namespace

TEST(ScriptTokenTest, FixedPointFromText)
{
    struct SCase
    {
        const char* text;
        bool reads;
        int64_t thousandths;
    };
    const SCase cases[] = {
        {"2", true, 2000},
        {"2.5", true, 2500},
        {"2.0625", true, 2062},
        {"-0.25", true, -250},
        {"-1.5", true, -1500},
        {"010.5", true, 8500},
        {"0x10", true, 16000},
        {"1.x", true, 1000},
        {"1.08", true, 1080},
        {"1.008", true, 1008},
        {"-0.5", true, -500},
        {"-0", true, 0},
        {"", true, 0},
        {"  ", true, 0},
        {".5", false, 0},
        {"abc", false, 0},
        {"-", false, 0},
        {"3.", true, 3000},
        {"-2.999", true, -2999},
        {"1.9999", true, 1999},
        // Integer parts beyond the range wrap instead of trapping.
        {"99999999999999999999", true, static_cast<int64_t>(static_cast<uint64_t>(LLONG_MAX) * 1000u)},
    };
    for (const SCase& c : cases)
    {
        CFixedPoint value = CFixedPoint::FromRaw(-77);
        EXPECT_EQ(Token(c.text).GetFixedPoint(value), c.reads) << c.text;
        EXPECT_EQ(value.GetRaw(), c.reads ? c.thousandths : -77) << c.text;
    }
}

TEST(ScriptTokenTest, FixedPointTextRoundTrips)
{
    for (int64_t raw : {0LL, 1LL, -1LL, 999LL, -999LL, 1000LL, 123456789LL, -123456789LL, 4294967295LL})
    {
        CFixedPoint back;
        const SScriptToken token = SScriptToken::FromFixedPoint(CFixedPoint::FromRaw(raw));
        ASSERT_TRUE(token.GetFixedPoint(back)) << raw;
        EXPECT_EQ(back.GetRaw(), raw) << token.GetText();
    }
}

TEST(ScriptTokenTest, LongFloat)
{
    struct SCase
    {
        const char* text;
        int64_t value;
    };
    const SCase cases[] = {{"1.5", 49152}, {"-0.25", -8192}, {"-1.5", -49152}, {"2", 65536},
                           {"0.00001", 0}, {"0.00002", 1},   {"3.x", 98304}};
    for (const SCase& c : cases)
    {
        int64_t value = 0;
        EXPECT_TRUE(Token(c.text).GetLongFloat(value)) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    int64_t unchanged = 5;
    EXPECT_FALSE(Token("x").GetLongFloat(unchanged));
    EXPECT_EQ(unchanged, 5);
}

TEST(ScriptTokenTest, BoolsAndCharacters)
{
    const std::pair<const char*, int> bools[] = {{"yes", 1}, {"YES", 1}, {"No", 0}, {"no", 0}, {"1", -1}, {"", -1}};
    for (const auto& c : bools)
    {
        bool value = false;
        const bool reads = Token(c.first).GetBool(value);
        EXPECT_EQ(reads, c.second >= 0) << c.first;
        if (reads)
        {
            EXPECT_EQ(value, c.second == 1) << c.first;
        }
    }
    EXPECT_TRUE(Token("yes").IsYes());
    EXPECT_FALSE(Token("Yes").IsYes());

    const std::pair<const char*, int> characters[] = {{"65", 'A'}, {"'x'", 'x'}, {"321", 65}, {"''", '\''}, {"z", -1}};
    for (const auto& c : characters)
    {
        char value = 0;
        const bool reads = Token(c.first).GetChar(value);
        EXPECT_EQ(reads, c.second >= 0) << c.first;
        if (reads)
        {
            EXPECT_EQ(value, static_cast<char>(c.second)) << c.first;
        }
    }
}

TEST(ScriptTokenTest, ConstructionAndCharacters)
{
    const SScriptToken number = SScriptToken::FromInt(-42);
    EXPECT_EQ(number.m_Type, SCRIPT_TOKEN_NUMBER);
    EXPECT_STREQ(number.GetText(), "-42");

    SScriptToken token(SCRIPT_TOKEN_STRING, "ab");
    token.SetChar(0, 'x');
    EXPECT_STREQ(token.GetText(), "xb");
    token.SetChar(4, 'z');
    EXPECT_STREQ(token.GetText(), "xb  z");
    EXPECT_EQ(token.GetTextLength(), 5);
    token.SetChar(400, 'q');
    EXPECT_EQ(token.GetTextLength(), 401);
    EXPECT_EQ(token.GetText()[400], 'q');
}

TEST(ScriptTokenTest, WriteText)
{
    struct SCase
    {
        int32_t type;
        const char* text;
        const char* written;
    };
    const SCase cases[] = {
        {SCRIPT_TOKEN_NUMBER, "12", "12"},
        {SCRIPT_TOKEN_STRING, "a b", "a b"},
        // 64-bit payloads are numbers with 15 fraction bits.
        {SCRIPT_TOKEN_LONG_FLOAT, "49152", "1.50000"},
        {SCRIPT_TOKEN_LONG_FLOAT, "-8192", "-0.25000"},
        {SCRIPT_TOKEN_LONG_FLOAT, "1", "0.00003"},
        {SCRIPT_TOKEN_LONG_FLOAT, "-9223372036854775808", "-281474976710656.00000"},
    };
    for (const SCase& c : cases)
    {
        CQelArray<uint8_t> bytes;
        CMemoryFile file(&bytes, FILE_MODE_TEXT, 1, false);
        SScriptToken(c.type, c.text).WriteText(&file);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize())),
                  c.written)
            << c.text;
    }
}

TEST(ScriptTokenTest, MurmurHashWithOutput)
{
    uint32_t hash = 1;
    EXPECT_EQ(MurmurHash32("", 0, hash), 0u);
    EXPECT_EQ(hash, 0u);
    EXPECT_EQ(MurmurHash32("name", 4, hash), MurmurHashCString("name"));
    EXPECT_EQ(hash, MurmurHashCString("name"));
}
