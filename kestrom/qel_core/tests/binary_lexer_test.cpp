#include "parser/lexer.h"
#include "parser/token_tree.h"
#include "parser_test_files.h"
#include "parser_test_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Builds a binary token stream byte by byte.
class CBinaryStream
{
public:
    CBinaryStream& Code(uint32_t code) { return Little(code, 2); }
    CBinaryStream& Int32(int32_t value) { return Code(12).Little(static_cast<uint32_t>(value), 4); }
    CBinaryStream& UInt32(uint32_t value) { return Code(20).Little(value, 4); }
    CBinaryStream& Int64(int64_t value) { return Code(359).Little(static_cast<uint64_t>(value), 8); }
    CBinaryStream& UInt64(uint64_t value) { return Code(668).Little(value, 8); }
    CBinaryStream& Float(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return Code(13).Little(bits, 4);
    }
    CBinaryStream& Bool(uint8_t value) { return Code(14).Bytes(std::string(1, static_cast<char>(value))); }
    CBinaryStream& String(const std::string& text) { return Code(15).Little(text.size(), 2).Bytes(text); }
    CBinaryStream& Word(const std::string& text) { return Code(23).Little(text.size(), 2).Bytes(text); }
    CBinaryStream& Bytes(const std::string& bytes)
    {
        m_Bytes += bytes;
        return *this;
    }
    // Remembers where the next token starts.
    CBinaryStream& Mark()
    {
        m_Boundaries.push_back(m_Bytes.size());
        return *this;
    }

    const std::string& Get() const { return m_Bytes; }
    const std::vector<size_t>& GetBoundaries() const { return m_Boundaries; }

private:
    CBinaryStream& Little(uint64_t value, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            m_Bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
        return *this;
    }

    std::string m_Bytes;
    std::vector<size_t> m_Boundaries;
};

std::string Describe(const SScriptToken& token)
{
    return (token.m_Quoted ? "\"" : "") + std::to_string(token.m_Type) + ":" + token.GetText();
}

std::vector<std::string> LexAll(CLexer& lexer)
{
    std::vector<std::string> tokens;
    while (lexer.NextToken() == 1)
    {
        tokens.push_back(Describe(lexer.GetCurrentToken()));
    }
    return tokens;
}

std::vector<std::string> LexMemory(const std::string& bytes)
{
    CExactMemoryFile file(bytes);
    CBinLexer lexer(file.Get());
    return LexAll(lexer);
}

std::vector<std::string> LexStream(const std::string& bytes)
{
    CStreamTestFile file(bytes);
    CBinLexer lexer(&file);
    return LexAll(lexer);
}

using Tokens = std::vector<std::string>;

TEST(BinaryLexerTest, ValuesAndTheirTexts)
{
    struct SCase
    {
        std::string m_Bytes;
        Tokens m_Tokens;
    };
    const SCase kCases[] = {
        {std::string("\x0C\x00\xFF\xFF\xFF\xFF", 6), {"12:-1"}},
        {std::string("\x14\x00\xFF\xFF\xFF\xFF", 6), {"12:4294967295"}},
        {CBinaryStream().Int32(std::numeric_limits<int32_t>::min()).Get(), {"12:-2147483648"}},
        {CBinaryStream().Float(0.1f).Get(), {"13:0.100"}},
        {CBinaryStream().Float(2.0f).Get(), {"13:2.000"}},
        {CBinaryStream().Float(-1.2345f).Get(), {"13:-1.235"}},
        {std::string("\x0E\x00\x02", 3), {"14:yes"}},
        {std::string("\x0E\x00\x00", 3), {"14:no"}},
        {std::string("\x0F\x00\x03\x00"
                     "abc",
                     7),
         {"15:abc"}},
        {CBinaryStream().String("").Get(), {"15:"}},
        {CBinaryStream().String(std::string(300, 's')).Get(), {"15:" + std::string(300, 's')}},
        {CBinaryStream().Word("NAME").Get(), {"27:NAME"}},
        {CBinaryStream().Word("no_keyword_here").Get(), {"12:no_keyword_here"}},
        {CBinaryStream().Int64(-5).Get(), {"359:-5"}},
        {CBinaryStream().UInt64(std::numeric_limits<uint64_t>::max()).Get(), {"668:18446744073709551615"}},
        {std::string("\x1B\x00", 2), {"27:name"}},
        {std::string("\x03\x00", 2), {"3:{"}},
        {std::string("\x00\x00", 2), {"0:"}},
        {CBinaryStream().Code(467).Get(), {"467:>"}},
        {CBinaryStream().Code(1038).Get(), {"1038:yes"}},
        {CBinaryStream().Code(16).Get(), {"16:\n"}},
        {CBinaryStream().Code(7).Get(), {"7:"}},
        {CBinaryStream().Code(5000).Get(), {"5000:"}},
        {CBinaryStream().Code(65535).Get(), {"65535:"}},
        {CBinaryStream().Code(27).Code(1).Code(3).Code(32).Code(1).Int32(7).Code(4).Get(),
         {"27:name", "1:=", "3:{", "32:x", "1:=", "12:7", "4:}"}},
        {"", {}},
    };
    for (const SCase& c : kCases)
    {
        CScopedParserTestLog log;
        EXPECT_EQ(LexMemory(c.m_Bytes), c.m_Tokens) << testing::PrintToString(c.m_Bytes);
        EXPECT_EQ(LexStream(c.m_Bytes), c.m_Tokens) << testing::PrintToString(c.m_Bytes);
        EXPECT_EQ(log.CountErrors(), 0u) << testing::PrintToString(c.m_Bytes);
    }
}

TEST(BinaryLexerTest, DynamicTokenIdsReadAsTheirText)
{
    const int32_t id = GetOrCreateKeywordToken("Binary_Lexer_Dynamic");
    ASSERT_GE(id, FIRST_DYNAMIC_TOKEN_ID);
    EXPECT_EQ(LexMemory(CBinaryStream().Code(static_cast<uint32_t>(id)).Get()),
              (Tokens{std::to_string(id) + ":Binary_Lexer_Dynamic"}));
    EXPECT_EQ(LexMemory(CBinaryStream().Word("binary_lexer_DYNAMIC").Get()),
              (Tokens{std::to_string(id) + ":binary_lexer_DYNAMIC"}));
}

// Every built-in code in one stream read in place and one read through a file object: short and long
// keyword texts, operator symbols and codes without a text all read as the token table gives them.
TEST(BinaryLexerTest, EveryBuiltInCodeReadsAsItsTokenText)
{
    CBinaryStream stream;
    Tokens expected;
    // Codes with a payload are covered by the value cases.
    const std::vector<int32_t> withPayload = {12, 13, 14, 15, 20, 23, 359, 668};
    for (int32_t id = 1; id < FIRST_DYNAMIC_TOKEN_ID; ++id)
    {
        if (std::find(withPayload.begin(), withPayload.end(), id) == withPayload.end())
        {
            stream.Code(static_cast<uint32_t>(id));
            expected.push_back(std::to_string(id) + ":" + GetTokenText(id));
        }
    }
    EXPECT_EQ(LexMemory(stream.Get()), expected);
    EXPECT_EQ(LexStream(stream.Get()), expected);
}

TEST(BinaryLexerTest, StringsAreNotMarkedQuotedAndTheFlagIsLeftAlone)
{
    CExactMemoryFile file(CBinaryStream().String("abc").Code(27).Get());
    CBinLexer lexer(file.Get());
    ASSERT_EQ(lexer.NextToken(), 1);
    EXPECT_EQ(lexer.GetCurrentToken().m_Quoted, 0);
    lexer.GetCurrentToken().m_Quoted = 1;
    ASSERT_EQ(lexer.NextToken(), 1);
    EXPECT_EQ(lexer.GetCurrentToken().m_Quoted, 1);
}

TEST(BinaryLexerTest, ReadUntilReadsNothing)
{
    CExactMemoryFile file(CBinaryStream().Code(27).Code(3).Get());
    CBinLexer lexer(file.Get());
    EXPECT_TRUE(lexer.IsBinary());
    ASSERT_EQ(lexer.NextToken(), 1);
    EXPECT_EQ(lexer.ReadUntil(']'), "");
    EXPECT_EQ(file.Get()->Tell(), 2);
    ASSERT_EQ(lexer.NextToken(), 1);
    EXPECT_EQ(lexer.GetCurrentToken().m_Type, 3);
}

TEST(BinaryLexerTest, LookAheadReturnsTheSavedResult)
{
    CExactMemoryFile file(CBinaryStream().Code(27).Get());
    CBinLexer lexer(file.Get());
    lexer.SetLookAhead(0);
    EXPECT_EQ(lexer.NextToken(), 0);
    EXPECT_EQ(lexer.NextToken(), 1);
    EXPECT_EQ(lexer.GetCurrentToken().m_Type, 27);
}

// Every cut of a stream that holds every kind of token: the whole tokens before the cut come out as they are,
// a cut inside a token ends the input with one error line, and nothing is read past the cut.
TEST(BinaryLexerTest, TruncatedStreamsEndWithALoggedErrorAtEveryCut)
{
    CBinaryStream stream;
    stream.Mark().Code(27).Mark().Code(1).Mark().Code(3);
    stream.Mark().Int32(-7).Mark().UInt32(4000000000u).Mark().Float(1.5f).Mark().Bool(1);
    stream.Mark().String("hello").Mark().Word("size").Mark().Int64(-9000000000LL);
    stream.Mark().UInt64(123456789012345ULL).Mark().String("").Mark().Code(4).Mark();
    const std::string& full = stream.Get();
    const std::vector<size_t>& boundaries = stream.GetBoundaries();
    const Tokens all = LexMemory(full);
    ASSERT_EQ(all.size(), boundaries.size() - 1);

    for (size_t cut = 0; cut <= full.size(); ++cut)
    {
        const std::string bytes = full.substr(0, cut);
        size_t whole = 0;
        while (whole + 1 < boundaries.size() && boundaries[whole + 1] <= cut)
        {
            ++whole;
        }
        const bool atBoundary = boundaries[whole] == cut;
        const Tokens expected(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(whole));

        for (bool memory : {true, false})
        {
            CScopedParserTestLog log;
            CExactMemoryFile memoryFile(bytes);
            CStreamTestFile streamFile(bytes);
            CBinLexer lexer(memory ? static_cast<CFile*>(memoryFile.Get()) : &streamFile);
            EXPECT_EQ(LexAll(lexer), expected) << "cut " << cut;
            // The end stays the end, without a second message.
            EXPECT_EQ(lexer.NextToken(), 0);
            EXPECT_EQ(log.CountErrors(), atBoundary ? 0u : 1u) << "cut " << cut << " " << log.GetText();
            if (!atBoundary)
            {
                EXPECT_NE(log.GetText().find("ends inside a token"), std::string::npos) << log.GetText();
            }
        }
    }
}

TEST(BinaryLexerTest, LengthBeyondTheDataReadsNothing)
{
    CScopedParserTestLog log;
    const std::string bytes = CBinaryStream()
                                  .Code(27)
                                  .Code(15)
                                  .Bytes(std::string("\xFF\xFF"
                                                     "abc",
                                                     5))
                                  .Get();
    EXPECT_EQ(LexMemory(bytes), (Tokens{"27:name"}));
    EXPECT_EQ(LexStream(bytes), (Tokens{"27:name"}));
    EXPECT_EQ(log.CountErrors(), 2u);
    EXPECT_NE(log.GetText().find("code 15 at byte 2 needs 65535 more bytes, 3 left"), std::string::npos)
        << log.GetText();
}

TEST(BinaryLexerTest, ReadingStopsWhenTheSourceIsNotGood)
{
    uint8_t buffer[4] = {27, 0, 3, 0};
    CMemoryFile file(buffer, 4);
    file.Write("xxxxxx", 6);  // does not fit: the file is no longer good
    ASSERT_FALSE(file.IsGood());
    CBinLexer lexer(&file);
    EXPECT_EQ(lexer.NextToken(), 0);
}
}  // namespace

namespace
{
// Float texts are "%.3f" of the value: the ones printf gives, ties and extremes included.
TEST(BinaryLexerTest, FloatTextsMatchPrintf)
{
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 0.0625f,
                                 0.0005f,
                                 -0.0005f,
                                 1e-8f,
                                 123456.789f,
                                 3.4028235e38f,
                                 -3.4028235e38f,
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN()};
    uint32_t state = 12345;
    for (int32_t i = 0; i < 2000; ++i)
    {
        state = state * 1664525u + 1013904223u;
        float value;
        std::memcpy(&value, &state, sizeof(value));
        values.push_back(value);
    }
    // Ordinary magnitudes, where thousandths are rounded: exact ties (multiples of 1/8192) and near ties.
    for (int32_t i = 0; i < 3000; ++i)
    {
        values.push_back(static_cast<float>(i * 37) / 8192.0f);
        values.push_back(-static_cast<float>(i * 53 + 1) / 8192.0f);
        values.push_back((static_cast<float>(i * 7919 % 100000) + 0.5f) / 1000.0f);
    }
    for (float value : values)
    {
        char expected[64];
        std::snprintf(expected, sizeof(expected), "%.3f", static_cast<double>(value));
        const std::vector<std::string> tokens = LexMemory(CBinaryStream().Float(value).Get());
        ASSERT_EQ(tokens.size(), 1u);
        EXPECT_EQ(tokens[0], std::string("13:") + expected) << value;
    }
}
}  // namespace
