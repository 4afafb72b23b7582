#include "text/qel_text.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

TEST(Int64ToDecimal, MatchesPrintfOnBoundaries)
{
    std::vector<int64_t> values = {INT64_MIN,
                                   INT64_MIN + 1,
                                   INT64_MAX,
                                   INT64_MAX - 1,
                                   0,
                                   1,
                                   -1,
                                   -45,
                                   INT32_MIN,
                                   INT32_MAX,
                                   int64_t(INT32_MIN) - 1,
                                   int64_t(INT32_MAX) + 1};
    // Every change in digit count, on both sides of zero.
    for (int64_t power = 1; power <= INT64_MAX / 10; power *= 10)
    {
        for (int64_t value : {power * 10 - 1, power * 10, power * 10 + 1})
        {
            values.push_back(value);
            values.push_back(-value);
        }
    }
    for (int64_t value : values)
    {
        char expected[32];
        std::snprintf(expected, sizeof(expected), "%" PRId64, value);
        // The buffer is exactly the documented size, so a write past it is caught by the address sanitizer.
        char buffer[INT64_DECIMAL_BUFFER_SIZE];
        EXPECT_EQ(Int64ToDecimal(value, buffer), buffer);
        EXPECT_STREQ(buffer, expected) << value;
    }
    char buffer[INT64_DECIMAL_BUFFER_SIZE];
    EXPECT_EQ(std::strlen(Int64ToDecimal(INT64_MAX, buffer)), 19u);
    EXPECT_EQ(std::strlen(Int64ToDecimal(INT64_MIN, buffer)), 20u);
}

TEST(ToLowerBuffer, LowersAsciiLettersUpToLimitOrZero)
{
    struct SCase
    {
        const char* input;
        size_t maxLength;
        const char* expected;
    };
    static const SCase kCases[] = {
        {"ABCD", 3, "abcD"},
        {"ABCD", 0, "ABCD"},
        {"ABCD", 100, "abcd"},
        {"MiXeD 123 @[`{Z", 100, "mixed 123 @[`{z"},
        {"\xC4\xD6 AE", 100, "\xC4\xD6 ae"},
        {"", 10, ""},
    };
    for (const SCase& c : kCases)
    {
        std::string text = c.input;
        ToLowerBuffer(text.data(), c.maxLength);
        EXPECT_EQ(text, c.expected) << c.input << " / " << c.maxLength;
    }

    // Nothing after the first zero byte changes, whatever the limit.
    char withZero[] = {'A', '\0', 'B', '\0'};
    ToLowerBuffer(withZero, sizeof(withZero));
    EXPECT_EQ(withZero[0], 'a');
    EXPECT_EQ(withZero[2], 'B');
    ToLowerBuffer(nullptr, 5);
}

TEST(IgnoringCase, ContainsAndEndsWithTakeBothLetterCases)
{
    struct SCase
    {
        const char* m_Text;
        const char* m_Part;
        bool m_Contains;
        bool m_EndsWith;
    };
    const SCase cases[] = {
        {"gfx/UI/button.DDS", "ui/", true, false},
        {"gfx/UI/button.DDS", ".dds", true, true},
        {"gfx/ui", "", true, true},
        {"", "a", false, false},
        {"shade.fx", "shade.fxh", false, false},
        {"Defines_Common.FXH", "defines_", true, false},
        {"a_b", "A_B", true, true},
        {"[ui]", "[UI]", true, true},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(ContainsIgnoringCase(c.m_Text, c.m_Part), c.m_Contains) << c.m_Text << " " << c.m_Part;
        EXPECT_EQ(EndsWithIgnoringCase(c.m_Text, c.m_Part), c.m_EndsWith) << c.m_Text << " " << c.m_Part;
    }
}

TEST(ColorToHexText, WritesLowerCaseRgbOrRgba)
{
    struct SCase
    {
        uint32_t color;
        bool withAlpha;
        const char* expected;
    };
    static const SCase kCases[] = {
        {0x80FF8000u, true, "ff800080"}, {0x80FF8000u, false, "ff8000"},  {0x00000000u, true, "00000000"},
        {0xFFFFFFFFu, false, "ffffff"},  {0x0A0B0C0Du, true, "0b0c0d0a"},
    };
    for (const SCase& c : kCases)
    {
        std::string text = "previous";
        ColorToHexText(text, c.color, c.withAlpha);
        EXPECT_EQ(text, c.expected) << std::hex << c.color;
    }
}

TEST(ColorFloatsToHexText, TruncatesScaledChannelsToLowByte)
{
    struct SCase
    {
        float rgba[4];
        bool withAlpha;
        const char* expected;
    };
    static const SCase kCases[] = {
        {{1.0f, 0.5f, 0.0f, 1.0f}, true, "ff7f00ff"},
        {{1.0f, 0.5f, 0.0f, 1.0f}, false, "ff7f00"},
        {{1.5f, 0.0f, 0.0f, -0.5f}, true, "7e000081"},
        {{0.999f, 0.004f, 0.0039f, 0.0f}, true, "fe010000"},
        // No channel value is undefined: NaN, infinities and huge values give 0.
        {{NAN, INFINITY, -INFINITY, 1e30f}, true, "00000000"},
        {{-1.0f, 2.0f, 0.0f, 0.0f}, false, "01fe00"},
    };
    for (const SCase& c : kCases)
    {
        std::string text;
        ColorFloatsToHexText(text, c.rgba, c.withAlpha);
        EXPECT_EQ(text, c.expected) << c.expected;
    }
}

TEST(HexTextToColor, ReadsUpToFourPairs)
{
    struct SCase
    {
        const char* text;
        uint32_t expected;
    };
    static const SCase kCases[] = {
        {"ff8000", 0x00FF8000u},
        {"ff800080", 0x80FF8000u},
        {"FF800080", 0x80FF8000u},
        {"", 0u},
        {"1234567", 0x07123456u},
        {"f", 0x000F0000u},
        {"zz", 0u},
        {"1z", 0x00010000u},
        {"z1", 0u},
        {"ff800080ee", 0x80FF8000u},
        {"0x0x0x0x", 0u},
        // The standard conversion takes a sign and leading blanks; stored colours may rely on it.
        {"-1", 0x00FF0000u},
        {" f", 0x000F0000u},
    };
    for (const SCase& c : kCases)
    {
        uint32_t color = 0xDEADBEEF;
        HexTextToColor(c.text, color);
        EXPECT_EQ(color, c.expected) << '"' << c.text << '"';
    }
}

TEST(HexTextToColorFloats, DividesChannelsAndReturnsAlpha)
{
    float rgba[4] = {9, 9, 9, 9};
    EXPECT_FLOAT_EQ(HexTextToColorFloats("ff800033", rgba), 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(rgba[0], 1.0f);
    EXPECT_FLOAT_EQ(rgba[1], 128 / 255.0f);
    EXPECT_FLOAT_EQ(rgba[2], 0.0f);
    EXPECT_FLOAT_EQ(rgba[3], 0x33 / 255.0f);

    EXPECT_EQ(HexTextToColorFloats("ff8000", rgba), 0.0f);

    // Every byte survives the way through floats and back.
    for (uint32_t byte = 0; byte < 256; ++byte)
    {
        const uint32_t color = byte << 24 | byte << 16 | (255 - byte) << 8 | byte;
        std::string text;
        ColorToHexText(text, color, true);
        HexTextToColorFloats(text, rgba);
        std::string again;
        ColorFloatsToHexText(again, rgba, true);
        EXPECT_EQ(again, text);
    }
}

template <size_t Size, typename TFormat>
static void ExpectCutToBuffer(TFormat format)
{
    const std::string longText(Size * 2, 'x');
    char buffer[Size];
    EXPECT_EQ(format(buffer, "%s", longText.c_str()), static_cast<int>(longText.size())) << Size;
    EXPECT_EQ(std::strlen(buffer), Size - 1) << Size;

    const std::string exact(Size - 1, 'y');
    EXPECT_EQ(format(buffer, "%s", exact.c_str()), static_cast<int>(Size - 1)) << Size;
    EXPECT_EQ(std::string(buffer), exact) << Size;
}

TEST(FormatToBuffer, CutsToBufferSizeMinusOne)
{
    ExpectCutToBuffer<16>([](char(&b)[16], const char* f, const char* s) { return FormatToBuffer16(b, f, s); });
    ExpectCutToBuffer<32>([](char(&b)[32], const char* f, const char* s) { return FormatToBuffer32(b, f, s); });
    ExpectCutToBuffer<64>([](char(&b)[64], const char* f, const char* s) { return FormatToBuffer64(b, f, s); });
    ExpectCutToBuffer<128>([](char(&b)[128], const char* f, const char* s) { return FormatToBuffer128(b, f, s); });
    ExpectCutToBuffer<256>([](char(&b)[256], const char* f, const char* s) { return FormatToBuffer256(b, f, s); });
    ExpectCutToBuffer<512>([](char(&b)[512], const char* f, const char* s) { return FormatToBuffer512(b, f, s); });
    ExpectCutToBuffer<1024>([](char(&b)[1024], const char* f, const char* s) { return FormatToBuffer1024(b, f, s); });
    ExpectCutToBuffer<2048>([](char(&b)[2048], const char* f, const char* s) { return FormatToBuffer2048(b, f, s); });
}

TEST(FormatToBuffer, ReportsFormatErrorAsNegative)
{
    // A character the default locale cannot convert makes the standard formatting fail.
    char buffer[64];
    EXPECT_LT(FormatToBuffer64(buffer, "%ls", L"\u00e9"), 0);
}

TEST(EmptyStrings, AreEmptyAndStable)
{
    EXPECT_TRUE(GetEmptyString().empty());
    EXPECT_TRUE(GetEmptyStringForCopies().empty());
    EXPECT_EQ(&GetEmptyString(), &GetEmptyString());
    EXPECT_EQ(&GetEmptyStringForCopies(), &GetEmptyStringForCopies());
}
