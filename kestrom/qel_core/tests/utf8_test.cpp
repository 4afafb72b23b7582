#include "text/qel_utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const std::string kAUmlautB = "a\xC3\x84"
                              "b";  // a, Ä, b
}  // namespace

TEST(Utf8, CharacterCountCountsLeadBytesUpToTheZero)
{
    EXPECT_EQ(Utf8CharacterCount("\xC3\x84"), 1u);
    EXPECT_EQ(Utf8CharacterCount(kAUmlautB), 3u);
    EXPECT_EQ(Utf8CharacterCount(""), 0u);
    EXPECT_EQ(Utf8CharacterCount("\xF0\x9F\x98\x80x"), 2u);
    EXPECT_EQ(Utf8CharacterCount(std::string("ab\0cd", 5)), 2u);
    // Bytes that no valid character starts with still count as lead bytes here.
    EXPECT_EQ(Utf8CharacterCount("\xF8\xFF"), 2u);
}

TEST(Utf8, SubstringByCharacters)
{
    struct SCase
    {
        std::string text;
        uint32_t first;
        uint32_t count;
        std::string expected;
    };
    const SCase kCases[] = {
        {kAUmlautB, 1, 1, "\xC3\x84"},
        {kAUmlautB, 1, 10,
         "\xC3\x84"
         "b"},
        {kAUmlautB, 3, 1, ""},
        {kAUmlautB, 0, 0, ""},
        {kAUmlautB, 0, 3, kAUmlautB},
        {"\xF0\x9F\x98\x80\xE2\x82\xAC", 1, 1, "\xE2\x82\xAC"},
        {"", 0, 1, ""},
    };
    for (const SCase& c : kCases)
        EXPECT_EQ(Utf8Substring(c.text, c.first, c.count), c.expected) << c.text << " " << c.first << " " << c.count;
}

TEST(Utf8, CodePointAtAPosition)
{
    EXPECT_EQ(Utf8CodePointAt({1, &kAUmlautB}), 0xC4u);
    EXPECT_EQ(Utf8CodePointAt({0, &kAUmlautB}), uint32_t('a'));
    EXPECT_EQ(Utf8CodePointAt({2, &kAUmlautB}), 0u) << "continuation byte";
    EXPECT_EQ(Utf8CodePointAt({4, &kAUmlautB}), 0u) << "at the length";
    EXPECT_EQ(Utf8CodePointAt({-1, &kAUmlautB}), 0u);
    EXPECT_EQ(Utf8CodePointAt({0, nullptr}), 0u);
    const std::string cut = "x\xE2\x82";
    EXPECT_EQ(Utf8CodePointAt({1, &cut}), 0u) << "truncated";
    const std::string emoji = "\xF0\x9F\x98\x80";
    EXPECT_EQ(Utf8CodePointAt({0, &emoji}), 0x1F600u);
}

TEST(Utf8, MaskingTurnsEachCharacterIntoOneAsterisk)
{
    std::string text = kAUmlautB;
    for (int32_t index : {3, 1, 0})
        Utf8MaskCharacter(text, {index, &text});
    EXPECT_EQ(text, "***");

    std::string four = "\xF0\x9F\x98\x80!";
    Utf8MaskCharacter(four, {0, &four});
    EXPECT_EQ(four, "*!");
    Utf8MaskCharacter(four, {2, &four});
    EXPECT_EQ(four, "*!") << "index at the length does nothing";
    Utf8MaskCharacter(four, {-3, &four});
    EXPECT_EQ(four, "*!");

    // A position into a longer string never cuts outside the target.
    const std::string longer = "abcdefgh";
    std::string shorter = "ab";
    Utf8MaskCharacter(shorter, {5, &longer});
    EXPECT_EQ(shorter, "ab");
}

TEST(Utf8, AssignAndAppendUtf32Text)
{
    std::string target = "old";
    AssignUtf32Text(target, U"h\u00E9\U0001F600");
    EXPECT_EQ(target, "h\xC3\xA9\xF0\x9F\x98\x80");
    AppendUtf32Text(target, U"!");
    EXPECT_EQ(target, "h\xC3\xA9\xF0\x9F\x98\x80!");

    const char32_t withSurrogate[] = {U'a', 0xD800, U'b', 0};
    AssignUtf32Text(target, withSurrogate);
    EXPECT_EQ(target, "h\xC3\xA9\xF0\x9F\x98\x80!");
    AppendUtf32Text(target, withSurrogate);
    EXPECT_EQ(target, "h\xC3\xA9\xF0\x9F\x98\x80!");
    const char32_t tooLarge[] = {0x110000, 0};
    AssignUtf32Text(target, tooLarge);
    EXPECT_EQ(target, "h\xC3\xA9\xF0\x9F\x98\x80!");

    AppendUtf32Text(target, nullptr);
    EXPECT_EQ(target, "h\xC3\xA9\xF0\x9F\x98\x80!");
    AssignUtf32Text(target, U"");
    EXPECT_EQ(target, "");
    target = "x";
    AssignUtf32Text(target, nullptr);
    EXPECT_EQ(target, "");
}

TEST(Utf8, TrimRemovesTheFourWhiteSpaceCharacters)
{
    struct SCase
    {
        const char* text;
        const char* expected;
    };
    static const SCase kCases[] = {
        {" \t \t", ""},
        {"", ""},
        {" \xC3\x84 ", "\xC3\x84"},
        {"\r\n a b \n\r", "a b"},
        {"abc", "abc"},
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},  // no-break space is not trimmed
        {"\vx\f", "\vx\f"},
    };
    for (const SCase& c : kCases)
    {
        CUTF8String text(c.text);
        text.Trim();
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(Utf8, AsciiStringDropsEveryNonAsciiByte)
{
    EXPECT_EQ(Utf8ToAsciiString(CUTF8String("Z\xC3\xBCrich")), "Zrich");
    EXPECT_EQ(Utf8ToAsciiString(CUTF8String("\xC3\xA4\xE2\x82\xAC")), "");
    // The stored length counts, not the first zero.
    EXPECT_EQ(Utf8ToAsciiString(CUTF8String(std::string("a\0b\xFF", 4))), std::string("a\0b", 3));
}
