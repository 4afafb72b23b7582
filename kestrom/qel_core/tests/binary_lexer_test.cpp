#include "parser/lexer.h"
#include "parser/script_numbers.h"
#include "parser/token_tree.h"
#include "parser_test_files.h"
#include "parser_test_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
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

// Tokens keep their binary values and make their texts when asked: the texts and the number reads must be what
// they were when the lexer printed every value into its token and the reader parsed that text back.
namespace
{
// The printing lexer: the text each token held.
std::string PrintedText(uint32_t code, uint64_t payload)
{
    char text[64] = "";
    switch (code)
    {
    case 12: std::snprintf(text, sizeof(text), "%d", static_cast<int32_t>(static_cast<uint32_t>(payload))); break;
    case 20: std::snprintf(text, sizeof(text), "%u", static_cast<uint32_t>(payload)); break;
    case 13:
    {
        const uint32_t bits = static_cast<uint32_t>(payload);
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        std::snprintf(text, sizeof(text), "%.3f", static_cast<double>(value));
        break;
    }
    case 14: return (payload & 0xFF) != 0 ? "yes" : "no";
    case 359: std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(payload)); break;
    case 668: std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(payload)); break;
    default:
        return code != 0 && static_cast<int32_t>(code) < GetTokenTree().GetTableSize()
                   ? GetTokenText(static_cast<int32_t>(code))
                   : std::string();
    }
    return text;
}

struct SValue
{
    uint32_t m_Code;
    uint64_t m_Payload;
};

void Append(CBinaryStream& stream, const SValue& value)
{
    switch (value.m_Code)
    {
    case 12: stream.Int32(static_cast<int32_t>(static_cast<uint32_t>(value.m_Payload))); break;
    case 20: stream.UInt32(static_cast<uint32_t>(value.m_Payload)); break;
    case 13:
    {
        const uint32_t bits = static_cast<uint32_t>(value.m_Payload);
        float number;
        std::memcpy(&number, &bits, sizeof(number));
        stream.Float(number);
        break;
    }
    case 14: stream.Bool(static_cast<uint8_t>(value.m_Payload)); break;
    case 359: stream.Int64(static_cast<int64_t>(value.m_Payload)); break;
    case 668: stream.UInt64(value.m_Payload); break;
    default: stream.Code(value.m_Code); break;
    }
}

uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

std::string Name(const SValue& value)
{
    return std::to_string(value.m_Code) + ":" + std::to_string(value.m_Payload) + " printed " +
           PrintedText(value.m_Code, value.m_Payload);
}

// The token's text and every number read of it against the printed text and the reads of that text: empty when
// all agree, else what differs. Plain comparisons: millions of tokens go through here.
std::string Mismatch(const SScriptToken& token, const SValue& value)
{
    const std::string printed = PrintedText(value.m_Code, value.m_Payload);
    if (token.GetText() != printed || token.GetTextLength() != static_cast<int32_t>(printed.size()))
    {
        return "text " + std::string(token.GetText()) + "; ";
    }
    const char* text = printed.c_str();
    int32_t fromToken = -5;
    int32_t fromText = -5;
    if (NScriptNumbers::ScanInt(token, fromToken) != NScriptNumbers::ScanInt(text, fromText) || fromToken != fromText)
    {
        return "int " + std::to_string(fromToken) + " != " + std::to_string(fromText) + "; ";
    }
    if (NScriptNumbers::ScanDecimal(token, fromToken) != NScriptNumbers::ScanDecimal(text, fromText) ||
        fromToken != fromText)
    {
        return "decimal " + std::to_string(fromToken) + " != " + std::to_string(fromText) + "; ";
    }
    uint32_t unsignedFromToken = 5;
    uint32_t unsignedFromText = 5;
    if (NScriptNumbers::ScanUnsigned(token, unsignedFromToken) !=
            NScriptNumbers::ScanUnsigned(text, 10, unsignedFromText) ||
        unsignedFromToken != unsignedFromText)
    {
        return "unsigned " + std::to_string(unsignedFromToken) + " != " + std::to_string(unsignedFromText) + "; ";
    }
    int64_t wideFromToken = -5;
    int64_t wideFromText = -5;
    if (NScriptNumbers::ScanInt64(token, wideFromToken) != NScriptNumbers::ScanInt64(text, 10, wideFromText) ||
        wideFromToken != wideFromText)
    {
        return "int64 " + std::to_string(wideFromToken) + " != " + std::to_string(wideFromText) + "; ";
    }
    float floatFromToken = -5.0f;
    float floatFromText = -5.0f;
    if (NScriptNumbers::ScanFloat(token, floatFromToken) != NScriptNumbers::ScanFloat(text, floatFromText) ||
        FloatBits(floatFromToken) != FloatBits(floatFromText))
    {
        return "float " + std::to_string(floatFromToken) + " != " + std::to_string(floatFromText) + "; ";
    }
    bool boolFromToken = false;
    bool boolFromText = false;
    if (token.GetBool(boolFromToken) != SScriptToken(0, text).GetBool(boolFromText) || boolFromToken != boolFromText)
    {
        return "bool; ";
    }
    return std::string();
}

// Lexes the values as one stream and checks every token; thoroughly also through a file object and for copies
// of the token taken before its text is made.
void ExpectAllAsPrinted(const std::vector<SValue>& values, bool thoroughly)
{
    CBinaryStream stream;
    for (const SValue& value : values)
    {
        Append(stream, value);
    }
    for (bool memory : {true, false})
    {
        if (!memory && !thoroughly)
        {
            break;
        }
        CExactMemoryFile memoryFile(stream.Get());
        CStreamTestFile streamFile(stream.Get());
        CBinLexer lexer(memory ? static_cast<CFile*>(memoryFile.Get()) : &streamFile);
        SScriptToken assigned;
        size_t mismatches = 0;
        for (const SValue& value : values)
        {
            ASSERT_EQ(lexer.NextToken(), 1) << Name(value);
            const SScriptToken& token = lexer.GetCurrentToken();
            std::string mismatch;
            if (thoroughly)
            {
                assigned = token;
                const SScriptToken constructed(token);
                mismatch = Mismatch(assigned, value) + Mismatch(constructed, value);
            }
            mismatch += Mismatch(token, value);
            if (!mismatch.empty() && ++mismatches <= 20)
            {
                ADD_FAILURE() << Name(value) << ": " << mismatch;
            }
        }
        EXPECT_EQ(mismatches, 0u);
        EXPECT_EQ(lexer.NextToken(), 0);
    }
}

TEST(BinaryTokenValueTest, BoundaryValuesReadAsTheirPrintedTexts)
{
    using Int32 = std::numeric_limits<int32_t>;
    using Int64 = std::numeric_limits<int64_t>;
    using Float = std::numeric_limits<float>;
    auto int32 = [](int32_t value) { return SValue{12, static_cast<uint64_t>(static_cast<int64_t>(value))}; };
    auto int64 = [](int64_t value) { return SValue{359, static_cast<uint64_t>(value)}; };
    auto real = [](float value) { return SValue{13, FloatBits(value)}; };
    const std::vector<SValue> values = {
        int32(0),
        int32(-1),
        int32(Int32::max()),
        int32(Int32::min()),
        int32(32767),
        int32(-32769),
        {20, 0},
        {20, 2147483648u},
        {20, 4294967295u},
        int64(0),
        int64(-1),
        // The largest fixed-point values and the edges of the 18-digit fast reads.
        int64(Int64::max()),
        int64(Int64::min()),
        int64(999999999999999999LL),
        int64(-1000000000000000000LL),
        int64(4294967296LL),
        int64(9007199254740992LL),
        int64(9007199254740993LL),
        {668, 0},
        {668, static_cast<uint64_t>(Int64::max())},
        {668, static_cast<uint64_t>(Int64::max()) + 1},
        {668, std::numeric_limits<uint64_t>::max()},
        {14, 0},
        {14, 1},
        {14, 2},
        {14, 255},
        real(0.0f),
        real(-0.0f),
        // Three-decimal cuts: halves of a thousandth, values just beside them, tiny values of either sign.
        real(0.0005f),
        real(-0.0005f),
        real(0.0015f),
        real(0.0025f),
        real(1.0005f),
        real(2.0f),
        real(0.1f),
        real(0.001f),
        real(0.999f),
        real(0.9995f),
        real(-0.9995f),
        real(1e-4f),
        real(-1e-4f),
        real(1e-30f),
        real(-1e-45f),
        real(Float::denorm_min()),
        real(Float::min()),
        real(123456.789f),
        real(16777216.0f),
        real(16777217.0f),
        // Around 2^53, where the printing leaves the exact path, and the largest floats.
        real(9007199254740992.0f),
        real(9007198717870080.0f),
        real(Float::max()),
        real(-Float::max()),
        real(Float::infinity()),
        real(-Float::infinity()),
        real(Float::quiet_NaN()),
        real(-Float::quiet_NaN()),
        // Codes without a payload: punctuation, operators, short and long keywords, yes and no, ids without a
        // keyword, and ids beyond the table.
        {1, 0},
        {3, 0},
        {4, 0},
        {467, 0},
        {1372, 0},
        {27, 0},
        {1038, 0},
        {1039, 0},
        {7, 0},
        {1503, 0},
        {13481, 0},
        {65535, 0},
    };
    ExpectAllAsPrinted(values, true);

    // The keyword with the longest text.
    SValue longest{11, 0};
    for (const SScriptToken* entry = GetKeywordTokenTable(); entry != GetKeywordTokenTable() + KEYWORD_TOKEN_COUNT;
         ++entry)
    {
        if (entry->GetTextLength() > static_cast<int32_t>(GetTokenText(static_cast<int32_t>(longest.m_Code)).size()))
        {
            longest.m_Code = static_cast<uint32_t>(entry->m_Type);
        }
    }
    ExpectAllAsPrinted({longest}, true);
}

TEST(BinaryTokenValueTest, MillionsOfRandomValuesReadAsTheirPrintedTexts)
{
    std::mt19937_64 random(37);
    std::vector<SValue> values;
    // Any float bits (NaNs, infinities and subnormals among them); floats of ordinary magnitudes near
    // thousandths; integers of every width, many of them small.
    for (int32_t i = 0; i < 1200000; ++i)
    {
        values.push_back({13, random() & 0xFFFFFFFFu});
    }
    std::uniform_int_distribution<int32_t> thousandths(-100000000, 100000000);
    std::uniform_int_distribution<int32_t> nudge(-2, 2);
    for (int32_t i = 0; i < 800000; ++i)
    {
        const float near = static_cast<float>(thousandths(random)) / 1000.0f;
        values.push_back({13, FloatBits(near) + static_cast<uint32_t>(nudge(random))});
    }
    for (int32_t i = 0; i < 200000; ++i)
    {
        const uint64_t bits = random();
        const int shift = static_cast<int>(random() % 64);
        values.push_back({12, static_cast<uint64_t>(static_cast<int64_t>(bits) >> shift)});
        values.push_back({20, bits >> shift});
        values.push_back({359, static_cast<uint64_t>(static_cast<int64_t>(bits) >> shift)});
        values.push_back({668, bits >> shift});
        values.push_back({14, bits & 3});
    }
    ExpectAllAsPrinted(values, false);
}

TEST(BinaryTokenValueTest, TextSetOnAValueTokenReplacesTheValue)
{
    CExactMemoryFile file(CBinaryStream().Int32(5).Float(1.5f).Bool(1).Int64(-7).Get());
    CBinLexer lexer(file.Get());
    SScriptToken& token = lexer.GetCurrentToken();
    int32_t number = 0;

    ASSERT_EQ(lexer.NextToken(), 1);
    token.SetText("7", 1);
    EXPECT_TRUE(NScriptNumbers::ScanInt(token, number));
    EXPECT_EQ(number, 7);
    EXPECT_EQ(token.m_Type, SCRIPT_TOKEN_NUMBER);

    ASSERT_EQ(lexer.NextToken(), 1);
    token.SetChar(0, '2');
    EXPECT_STREQ(token.GetText(), "2.500");
    float real = 0.0f;
    EXPECT_TRUE(NScriptNumbers::ScanFloat(token, real));
    EXPECT_EQ(real, 2.5f);

    ASSERT_EQ(lexer.NextToken(), 1);
    token.Set(SCRIPT_TOKEN_BOOL, "no", 2);
    bool flag = true;
    EXPECT_TRUE(token.GetBool(flag));
    EXPECT_FALSE(flag);

    ASSERT_EQ(lexer.NextToken(), 1);
    std::memcpy(token.ResizeText(2), "12", 2);
    int64_t wide = 0;
    EXPECT_TRUE(NScriptNumbers::ScanInt64(token, wide));
    EXPECT_EQ(wide, 12);
    // A text token copied over a value token leaves no value behind.
    SScriptToken copy;
    ASSERT_EQ(lexer.NextToken(), 0);
    copy = SScriptToken(SCRIPT_TOKEN_NUMBER, "abc");
    EXPECT_FALSE(NScriptNumbers::ScanInt(copy, number));
}

// The binary lexer reads a statement's operator and value in one step; what it leaves must be what reading
// them one token at a time leaves: result, operator, current token and position, at every cut of the data.
TEST(BinaryTokenValueTest, OperatorAndValueInOneStepLeaveWhatTwoReadsLeave)
{
    CBinaryStream full;
    const uint32_t operators[] = {1, 467, 468, 971, 972, 1264, 1372};
    for (uint32_t op : operators)
    {
        full.Code(27).Code(op).Int32(-3);
    }
    full.Code(27).Code(1).Float(0.25f).Code(27).Code(1).String("text").Code(27).Code(1).Word("size");
    full.Code(27).Code(1).Code(4).Code(27).Code(3).Code(27).Code(1).Code(3).Code(32).Code(1).UInt64(9).Code(4);
    full.Code(27).Code(1).Code(1).Code(27).Code(1).Int64(-9000000000LL).Code(27).Code(1).Bool(0);
    full.Code(27).Code(1).Code(static_cast<uint32_t>(GetOrCreateKeywordToken("Binary_Operator_Value_Word")));

    auto describe = [](const SScriptToken& token) {
        return std::to_string(token.m_Type) + "/" + std::to_string(token.m_Quoted) + ":" + token.GetText();
    };
    for (size_t cut = 0; cut <= full.Get().size(); ++cut)
    {
        const std::string bytes = full.Get().substr(0, cut);
        for (bool memory : {true, false})
        {
            CScopedParserTestLog log;
            CExactMemoryFile oneStepMemory(bytes);
            CStreamTestFile oneStepStream(bytes);
            CExactMemoryFile twoReadsMemory(bytes);
            CStreamTestFile twoReadsStream(bytes);
            CFile* oneStepFile = memory ? static_cast<CFile*>(oneStepMemory.Get()) : &oneStepStream;
            CFile* twoReadsFile = memory ? static_cast<CFile*>(twoReadsMemory.Get()) : &twoReadsStream;
            CBinLexer oneStep(oneStepFile);
            CBinLexer twoReads(twoReadsFile);
            oneStep.GetCurrentToken().m_Quoted = 1;
            twoReads.GetCurrentToken().m_Quoted = 1;
            SScriptToken oneStepOperator(0, "unset");
            SScriptToken twoReadsOperator(0, "unset");
            for (int32_t statement = 0;; ++statement)
            {
                const int32_t keyRead = oneStep.NextToken();
                ASSERT_EQ(keyRead, twoReads.NextToken());
                if (!keyRead)
                {
                    break;
                }
                const CLexer::EAfterKey oneStepResult = oneStep.NextOperatorAndValue(oneStepOperator);
                const CLexer::EAfterKey twoReadsResult =
                    static_cast<CLexer&>(twoReads).NextOperatorAndValue(twoReadsOperator);
                const std::string where = "cut " + std::to_string(cut) + " statement " + std::to_string(statement);
                ASSERT_EQ(oneStepResult, twoReadsResult) << where;
                ASSERT_EQ(describe(oneStepOperator), describe(twoReadsOperator)) << where;
                ASSERT_EQ(describe(oneStep.GetCurrentToken()), describe(twoReads.GetCurrentToken())) << where;
                ASSERT_EQ(oneStepFile->Tell(), twoReadsFile->Tell()) << where;
            }
            // Both ran into the same cut, if any: one error line each.
            EXPECT_EQ(log.CountErrors() % 2, 0u) << "cut " << cut;
        }
    }
}
}  // namespace
