#include "text/qel_fuzzy_match.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

struct SResult
{
    bool matched = false;
    int32_t score = 0;
    std::vector<int32_t> indexes;
    std::vector<int32_t> positions;
};

SResult Match(const char* pattern, const char* text, int32_t recursionCount = 1, int32_t maxMatches = 1024)
{
    SResult result;
    CQelArray<SFuzzyMatch> source;
    CQelInlineBufArray<SFuzzyMatch, 32> matches;
    result.matched = FuzzyMatch(SUtf8Iterator{0, pattern}, SUtf8Iterator{0, text}, 0, result.score, source, matches,
                                maxMatches, recursionCount, 10, SFuzzyMatchWeights{});
    for (const SFuzzyMatch& match : matches)
    {
        result.indexes.push_back(match.m_Index);
        result.positions.push_back(match.m_Position);
    }
    return result;
}

}  // namespace

TEST(FuzzyMatchTest, ScoresWithTheCallersWeights)
{
    struct SCase
    {
        const char* pattern;
        const char* text;
        int32_t score;
    };
    const SCase cases[] = {
        {"abc", "abc", 100 + 15 + 2 * 30},
        {"abc", "xabc", 100 - 5 - 1 + 2 * 30},
        {"fb", "FooBar", 100 + 15 + 30 - 4},
        {"ab", "x_a_b", 100 - 10 - 3 + 30 + 30},
        {"ac", "a.b/c", 100 + 15 - 3 + 30},
        {"b", "a b", 100 - 10 - 2 + 30},
        {"ABC", "abc", 175},
        // The leading penalty stops at its maximum.
        {"z", "abcdefz", 100 - 15 - 6},
    };
    for (const SCase& c : cases)
    {
        const SResult result = Match(c.pattern, c.text);
        EXPECT_TRUE(result.matched) << c.pattern << " in " << c.text;
        EXPECT_EQ(result.score, c.score) << c.pattern << " in " << c.text;
    }
    const SResult camel = Match("fb", "FooBar");
    EXPECT_EQ(camel.indexes, (std::vector<int32_t>{0, 3}));
}

TEST(FuzzyMatchTest, RejectsWhatCannotMatch)
{
    const char* const cases[][2] = {{"abcd", "abc"}, {"abz", "abcabc"}, {"", "abc"}, {"a", ""}, {"ba", "ab"}};
    for (const auto& c : cases)
    {
        EXPECT_FALSE(Match(c[0], c[1]).matched) << c[0] << " in " << c[1];
    }
    CQelArray<SFuzzyMatch> source;
    CQelArray<SFuzzyMatch> matches;
    int32_t score = 0;
    int32_t recursion = 1;
    EXPECT_FALSE(FuzzyMatch(SUtf8Iterator{0, nullptr}, SUtf8Iterator{0, "a"}, 0, score, source, matches, 1024,
                            recursion, 10, SFuzzyMatchWeights{}));
    EXPECT_FALSE(Match("abc", "abc", 1, 2).matched);
}

TEST(FuzzyMatchTest, RecursionFindsTheBetterAlignment)
{
    // First alignment: a at 0, b at 3 (113). Skipping the first a: a after the separator, b right after it (148).
    const SResult best = Match("ab", "a_ab");
    EXPECT_TRUE(best.matched);
    EXPECT_EQ(best.score, 100 - 10 - 2 + 30 + 30);
    EXPECT_EQ(best.indexes, (std::vector<int32_t>{2, 3}));

    // With the recursion count one below the limit no alternative is tried.
    const SResult first = Match("ab", "a_ab", 9);
    EXPECT_TRUE(first.matched);
    EXPECT_EQ(first.score, 100 - 2 + 15);
    EXPECT_EQ(first.indexes, (std::vector<int32_t>{0, 3}));

    // Equal scores keep the alignment found first.
    const SResult tie = Match("ab", "axxxab");
    EXPECT_EQ(tie.score, 111);
    EXPECT_EQ(tie.indexes, (std::vector<int32_t>{0, 5}));
}

TEST(FuzzyMatchTest, LongRepetitiveTextsStayBounded)
{
    int32_t recursion = 1;
    CQelArray<SFuzzyMatch> source;
    CQelInlineBufArray<SFuzzyMatch, 32> matches;
    int32_t score = 0;
    const char* text = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab";
    EXPECT_TRUE(FuzzyMatch(SUtf8Iterator{0, "aaaab"}, SUtf8Iterator{0, text}, 0, score, source, matches, 1024,
                           recursion, 10, SFuzzyMatchWeights{}));
    EXPECT_EQ(matches.GetSize(), 5);
    EXPECT_GE(recursion, 10);
}

TEST(FuzzyMatchTest, CodePointsAndLetterCaseBeyondAscii)
{
    // É is two bytes: the match after it has byte position 2 and code point index 1.
    const SResult accented = Match("éa", "\xC3\x89"
                                         "a");
    EXPECT_TRUE(accented.matched);
    EXPECT_EQ(accented.indexes, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(accented.positions, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(accented.score, 175 - 30);

    // Camel humps count for other scripts too: lower-case omega before capital delta.
    const SResult greek = Match("\xCE\x94", "\xCF\x89\xCE\x94");
    EXPECT_TRUE(greek.matched);
    EXPECT_EQ(greek.score, 100 - 5 - 1 + 30);

    // Invalid or cut-off sequences read as 0 and are stepped over without reading past the text.
    EXPECT_TRUE(Match("ab", "a\xFF"
                            "b")
                    .matched);
    EXPECT_FALSE(Match("abc", "ab\xC3").matched);
    EXPECT_TRUE(Match("b", "\xE2\x82"
                           "b")
                    .matched);
}
