#include "log/qel_log.h"
#include "qel_testing.h"
#include "text/ConvertUTF.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

struct SUtf32Outcome
{
    int m_Result;
    size_t m_SourceOffset;
    std::u32string m_Output;
};

SUtf32Outcome ToUtf32(const Bytes& bytes, size_t capacity = 64)
{
    std::vector<char32_t> target(capacity + 1, U'#');
    const uint8_t* source = bytes.data();
    char32_t* out = target.data();
    const int result = ConvertUtf8ToUtf32(&source, bytes.data() + bytes.size(), &out, target.data() + capacity);
    EXPECT_EQ(target[capacity], U'#') << "wrote past the target end";
    return {result, static_cast<size_t>(source - bytes.data()), std::u32string(target.data(), out)};
}

struct SUtf16Outcome
{
    int m_Result;
    size_t m_SourceOffset;
    std::u16string m_Output;
};

SUtf16Outcome ToUtf16(const Bytes& bytes, size_t capacity = 64)
{
    std::vector<char16_t> target(capacity + 1, u'#');
    const uint8_t* source = bytes.data();
    char16_t* out = target.data();
    const int result = ConvertUtf8ToUtf16(&source, bytes.data() + bytes.size(), &out, target.data() + capacity);
    EXPECT_EQ(target[capacity], u'#') << "wrote past the target end";
    return {result, static_cast<size_t>(source - bytes.data()), std::u16string(target.data(), out)};
}

struct SUtf8Outcome
{
    int m_Result;
    size_t m_SourceOffset;
    Bytes m_Output;
};

SUtf8Outcome ToUtf8(const std::u32string& text, size_t capacity = 64)
{
    Bytes target(capacity + 1, '#');
    const char32_t* source = text.data();
    uint8_t* out = target.data();
    const int result = ConvertUtf32ToUtf8(&source, text.data() + text.size(), &out, target.data() + capacity);
    EXPECT_EQ(target[capacity], '#') << "wrote past the target end";
    return {result, static_cast<size_t>(source - text.data()), Bytes(target.data(), out)};
}

std::string Hex(const Bytes& bytes)
{
    std::string text;
    char part[4];
    for (uint8_t byte : bytes)
    {
        std::snprintf(part, sizeof(part), "%02X ", byte);
        text += part;
    }
    return text;
}

using ConvertUtfLogTest = CRecordingLoggerTest;
}  // namespace

TEST(ConvertUtf, Utf8DecodingTable)
{
    struct SCase
    {
        const char* name;
        Bytes bytes;
        int result;
        size_t sourceOffset;  // where the source cursor stops
        std::u32string utf32;
        std::u16string utf16;
    };
    const SCase kCases[] = {
        {"hello with e acute", {0x68, 0xC3, 0xA9, 0x6C, 0x6C, 0x6F}, 0, 6, U"h\u00E9llo", u"h\u00E9llo"},
        {"empty", {}, 0, 0, U"", u""},
        {"largest code point", {0xF4, 0x8F, 0xBF, 0xBF}, 0, 4, U"\U0010FFFF", u"\U0010FFFF"},
        {"emoji", {0xF0, 0x9F, 0x98, 0x80}, 0, 4, U"\U0001F600", u"\xD83D\xDE00"},
        {"last of the BMP", {0x41, 0xEF, 0xBF, 0xBF}, 0, 4, U"A\uFFFF", u"A\uFFFF"},
        // Truncated sequences wait for more bytes; what came before is converted.
        {"cut two-byte", {0x61, 0xC3}, 1, 1, U"a", u"a"},
        {"cut three-byte", {0x61, 0xE2, 0x82}, 1, 1, U"a", u"a"},
        {"cut four-byte", {0x61, 0xF0, 0x9F, 0x98}, 1, 1, U"a", u"a"},
        // Overlong forms.
        {"overlong zero", {0xC0, 0x80}, 3, 0, U"", u""},
        {"overlong C1", {0x61, 0xC1, 0xBF}, 3, 1, U"a", u"a"},
        {"overlong three-byte", {0xE0, 0x9F, 0xBF}, 3, 0, U"", u""},
        {"overlong four-byte", {0xF0, 0x8F, 0xBF, 0xBF}, 3, 0, U"", u""},
        // Surrogates written as UTF-8.
        {"high surrogate", {0x61, 0xED, 0xA0, 0x80}, 3, 1, U"a", u"a"},
        {"low surrogate", {0xED, 0xBF, 0xBF}, 3, 0, U"", u""},
        // Above U+10FFFF and bytes that never start a character.
        {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, 3, 0, U"", u""},
        {"lead F5", {0xF5, 0x80, 0x80, 0x80}, 3, 0, U"", u""},
        {"lead F8", {0xF8, 0x88, 0x80, 0x80, 0x80}, 3, 0, U"", u""},
        {"lead FF", {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80}, 3, 0, U"", u""},
        {"lone continuation", {0x61, 0x80, 0x62}, 3, 1, U"a", u"a"},
        {"bad continuation", {0xE2, 0x28, 0xA1}, 3, 0, U"", u""},
        {"bad third byte", {0xE2, 0x82, 0x28}, 3, 0, U"", u""},
    };
    for (const SCase& c : kCases)
    {
        const SUtf32Outcome utf32 = ToUtf32(c.bytes);
        EXPECT_EQ(utf32.m_Result, c.result) << c.name;
        EXPECT_EQ(utf32.m_SourceOffset, c.sourceOffset) << c.name;
        EXPECT_TRUE(utf32.m_Output == c.utf32) << c.name;
        const SUtf16Outcome utf16 = ToUtf16(c.bytes);
        EXPECT_EQ(utf16.m_Result, c.result) << c.name;
        EXPECT_EQ(utf16.m_SourceOffset, c.sourceOffset) << c.name;
        EXPECT_TRUE(utf16.m_Output == c.utf16) << c.name;
    }
}

TEST(ConvertUtf, FullTargetsStopOnTheLeadByte)
{
    const Bytes text = {0x61, 0xF0, 0x9F, 0x98, 0x80};
    // One UTF-32 slot: the letter fits, the emoji does not.
    const SUtf32Outcome utf32 = ToUtf32(text, 1);
    EXPECT_EQ(utf32.m_Result, UTF_TARGET_EXHAUSTED);
    EXPECT_EQ(utf32.m_SourceOffset, 1u);
    EXPECT_TRUE(utf32.m_Output == U"a");
    // Two UTF-16 units: the letter and only half of the surrogate pair would fit.
    const SUtf16Outcome utf16 = ToUtf16(text, 2);
    EXPECT_EQ(utf16.m_Result, UTF_TARGET_EXHAUSTED);
    EXPECT_EQ(utf16.m_SourceOffset, 1u);
    EXPECT_TRUE(utf16.m_Output == u"a");
    // An illegal sequence is reported even when the target is full.
    EXPECT_EQ(ToUtf32({0xED, 0xA0, 0x80}, 0).m_Result, UTF_SOURCE_ILLEGAL);
}

TEST(ConvertUtf, Utf32EncodingTable)
{
    struct SCase
    {
        const char* name;
        std::u32string text;
        size_t capacity;
        int result;
        size_t sourceOffset;
        Bytes bytes;
    };
    const SCase kCases[] = {
        {"one to four bytes",
         U"A\u00E9\u20AC\U0001F600",
         64,
         0,
         4,
         {0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}},
        {"edges of each length",
         U"\x7F\x80\u07FF\u0800\uFFFF\U00010000\U0010FFFF",
         64,
         0,
         7,
         {0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF, 0xF0, 0x90, 0x80, 0x80, 0xF4, 0x8F, 0xBF,
          0xBF}},
        {"zero", std::u32string(1, U'\0'), 64, 0, 1, {0x00}},
        {"above U+10FFFF goes on", std::u32string{0x110000, U'b'}, 64, 3, 2, {0xEF, 0xBF, 0xBD, 0x62}},
        {"all ones", std::u32string{0xFFFFFFFF}, 64, 3, 1, {0xEF, 0xBF, 0xBD}},
        {"surrogate stops", std::u32string{U'a', 0xD800, U'b'}, 64, 3, 1, {0x61}},
        {"low surrogate stops", std::u32string{0xDFFF}, 64, 3, 0, {}},
        {"no room for all bytes", U"a\u20AC", 3, 2, 1, {0x61}},
        {"exact room", U"a\u20AC", 4, 0, 2, {0x61, 0xE2, 0x82, 0xAC}},
    };
    for (const SCase& c : kCases)
    {
        const SUtf8Outcome outcome = ToUtf8(c.text, c.capacity);
        EXPECT_EQ(outcome.m_Result, c.result) << c.name;
        EXPECT_EQ(outcome.m_SourceOffset, c.sourceOffset) << c.name;
        EXPECT_EQ(Hex(outcome.m_Output), Hex(c.bytes)) << c.name;
    }
}

TEST(ConvertUtf, EveryScalarValueRoundTrips)
{
    std::u32string all;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp)
    {
        if (cp < 0xD800 || cp > 0xDFFF)
            all.push_back(cp);
    }
    const SUtf8Outcome encoded = ToUtf8(all, all.size() * 4);
    ASSERT_EQ(encoded.m_Result, UTF_CONVERSION_OK);
    const SUtf32Outcome decoded = ToUtf32(encoded.m_Output, all.size());
    ASSERT_EQ(decoded.m_Result, UTF_CONVERSION_OK);
    EXPECT_TRUE(decoded.m_Output == all);
}

TEST(ConvertUtf, LegalSequenceRules)
{
    struct SCase
    {
        Bytes bytes;
        bool legal;
    };
    const SCase kCases[] = {
        {{0x00}, true},
        {{0x7F}, true},
        {{0x80}, false},
        {{0xC1, 0xBF}, false},
        {{0xC2, 0x80}, true},
        {{0xC2, 0xC0}, false},
        {{0xC2, 0x7F}, false},
        {{0xE0, 0xA0, 0x80}, true},
        {{0xED, 0x9F, 0xBF}, true},
        {{0xED, 0xA0, 0x80}, false},
        {{0xEE, 0x80, 0xC0}, false},
        {{0xF0, 0x90, 0x80, 0x80}, true},
        {{0xF4, 0x8F, 0x80, 0x80}, true},
        {{0xF4, 0x90, 0x80, 0x80}, false},
        {{0xF5, 0x80, 0x80, 0x80}, false},
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, false},
        {{0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, false},
    };
    for (const SCase& c : kCases)
        EXPECT_EQ(IsLegalUtf8Sequence(c.bytes.data(), static_cast<int>(c.bytes.size())), c.legal) << Hex(c.bytes);
}

TEST_F(ConvertUtfLogTest, TextConversionLogsFailuresOnce)
{
    char32_t target[8];
    uint32_t count = 99;
    EXPECT_TRUE(ConvertUtf8TextToUtf32("h\xC3\xA9", 3, target, 8, &count));
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(target[1] == U'\u00E9');
    EXPECT_TRUE(ConvertUtf8TextToUtf32("abc", 3, target, 8, nullptr));
    EXPECT_TRUE(m_Log.GetLines().empty());

    count = 99;
    EXPECT_FALSE(ConvertUtf8TextToUtf32("ab\xC0\x80"
                                        "cd-and-more",
                                        6, target, 8, &count));
    EXPECT_EQ(count, 99u);
    const std::vector<SRecordedLogLine> lines = m_Log.GetLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].m_Category, LOG_KESTROM_ERROR);
    // Exactly the given bytes of the text, not up to its zero.
    EXPECT_EQ(lines[0].m_Text, "Failed conversion of utf8 string: ab\xC0\x80"
                               "cd\n");

    // A target that is too small is a failure too.
    EXPECT_FALSE(ConvertUtf8TextToUtf32("abc", 3, target, 2, &count));
    EXPECT_EQ(count, 99u);
    EXPECT_EQ(m_Log.GetLines().size(), 2u);
}

TEST_F(ConvertUtfLogTest, AssignKeepsTheStringOnFailure)
{
    std::u32string text = U"old";
    AssignUtf8ToUtf32String(text, "\xF0\x9F\x98\x80!", 5);
    EXPECT_TRUE(text == U"\U0001F600!");
    AssignUtf8ToUtf32String(text, "bad\xED\xA0\x80", 6);
    EXPECT_TRUE(text == U"\U0001F600!");
    EXPECT_EQ(m_Log.GetLines().size(), 1u);
    AssignUtf8ToUtf32String(text, "", 0);
    EXPECT_TRUE(text.empty());
    text = U"x";
    AssignUtf8ToUtf32String(text, nullptr, 5);
    EXPECT_TRUE(text.empty());
}

TEST(CaseMapping, ExamplesOfUnicode8)
{
    struct SCase
    {
        uint32_t from;
        uint32_t to;
    };
    static const SCase kLower[] = {
        {0x0041, 0x0061},
        {0x0130, 0x0069},
        {0x212A, 0x006B},
        {0x2126, 0x03C9},
        {0x1E9E, 0x00DF},
        {0x01C5, 0x01C6},
        {0x10400, 0x10428},
        {0x104B0, 0x104B0},
        {0x13A0, 0xAB70},
        {0x0061, 0x0061},
        {0x110000, 0x110000},
        {0xFFFFFFFF, 0xFFFFFFFF},
        // Later additions stay unmapped: Georgian Mtavruli, Latin from U+A7AE, Adlam.
        {0x1C90, 0x1C90},
        {0xA7AE, 0xA7AE},
        {0x1E900, 0x1E900},
    };
    static const SCase kUpper[] = {
        {0x0061, 0x0041},
        {0x00DF, 0x00DF},
        {0x00FF, 0x0178},
        {0x0131, 0x0049},
        {0x017F, 0x0053},
        {0x03C2, 0x03A3},
        {0x00B5, 0x039C},
        {0x01C5, 0x01C4},
        {0x1F80, 0x1F88},
        {0x0041, 0x0041},
        {0x110000, 0x110000},
        {0xFFFFFFFF, 0xFFFFFFFF},
        // Later additions stay unmapped: Georgian lower letters (no Mtavruli yet), Cyrillic U+1C80, Osage.
        {0x10D0, 0x10D0},
        {0x1C80, 0x1C80},
        {0x104D8, 0x104D8},
        {0xAB70, 0x13A0},
    };
    for (const SCase& c : kLower)
        EXPECT_EQ(ToLowerCodePoint(c.from), c.to) << std::hex << c.from;
    for (const SCase& c : kUpper)
        EXPECT_EQ(ToUpperCodePoint(c.from), c.to) << std::hex << c.from;
}

TEST(CaseMapping, TablesHoldTheMappingsOfUnicode8)
{
    uint32_t lowerCount = 0;
    uint32_t upperCount = 0;
    for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp)
    {
        lowerCount += ToLowerCodePoint(cp) != cp;
        upperCount += ToUpperCodePoint(cp) != cp;
    }
    EXPECT_EQ(lowerCount, 1233u);
    EXPECT_EQ(upperCount, 1241u);
}
