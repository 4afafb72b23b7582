#include "qel_substring_distance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace
{
// The distance to the closest piece of the text, the empty piece included, by the full edit-distance table of the
// pattern against the text from every start; the table's last row holds the distance to each piece from that start.
int32_t ClosestPieceDistance(const std::string& text, const std::string& pattern)
{
    const size_t rows = pattern.size() + 1;
    int32_t best = static_cast<int32_t>(pattern.size());
    for (size_t first = 0; first < text.size(); ++first)
    {
        const std::string rest = text.substr(first);
        const size_t columns = rest.size() + 1;
        std::vector<int32_t> table(rows * columns, 0);
        auto cell = [&](size_t i, size_t j) -> int32_t& { return table[i * columns + j]; };
        for (size_t i = 0; i < rows; ++i)
            cell(i, 0) = static_cast<int32_t>(i);
        for (size_t j = 0; j < columns; ++j)
            cell(0, j) = static_cast<int32_t>(j);
        for (size_t i = 1; i < rows; ++i)
        {
            for (size_t j = 1; j < columns; ++j)
            {
                const int32_t substitution = cell(i - 1, j - 1) + (pattern[i - 1] == rest[j - 1] ? 0 : 1);
                cell(i, j) = std::min({substitution, cell(i - 1, j) + 1, cell(i, j - 1) + 1});
            }
        }
        for (size_t j = 0; j < columns; ++j)
            best = std::min(best, cell(rows - 1, j));
    }
    return best;
}

TEST(BoundedEditDistance, KnownCases)
{
    struct SCase
    {
        const char* m_Text;
        const char* m_Pattern;
        int32_t m_Limit;
        int32_t m_Expected;
    };
    const SCase cases[] = {
        {"Oakridge", "rid", -1, 0},
        {"Oakridge", "Oakrdge", -1, 1},
        {"Oakridge", "oakridge", -1, 1},
        {"Lake", "xyz", -1, 3},
        {"Lake", "a", -1, 0},
        {"Lake", "b", -1, 1},
        {"Lake", "", -1, 1},
        {"", "", -1, 1},
        {"Lake", "", 5, 1},
        {"Lake", "xyz", 0, 0},
        {"", "abcde", 0, 0},
        {"", "abcde", 3, 3},
        {"", "abcde", -1, 5},
        {"", "abcde", 9, 5},
        {"", "a", -1, 1},
        // Bytes beyond ASCII compare as they are.
        {"K\xC3\xB6ln", "K\xC3\xB6ln", -1, 0},
        {"K\xC3\xB6ln", "Koln", -1, 2},
    };
    for (const SCase& test : cases)
    {
        EXPECT_EQ(BoundedEditDistance(test.m_Text, test.m_Pattern, test.m_Limit), test.m_Expected)
            << "text \"" << test.m_Text << "\" pattern \"" << test.m_Pattern << "\" limit " << test.m_Limit;
    }
    // A limit reached early gives some value not below it.
    EXPECT_GE(BoundedEditDistance("Lake", "xyz", 2), 2);
    EXPECT_LE(BoundedEditDistance("Lake", "xyz", 2), 3);
}

TEST(BoundedEditDistance, AgreesWithTryingEveryPiece)
{
    std::mt19937 generator(20261217);
    // A small alphabet so that near matches are common.
    const std::string alphabet = "abcA";
    auto randomText = [&](size_t maxLength) {
        std::string text(std::uniform_int_distribution<size_t>(0, maxLength)(generator), ' ');
        for (char& character : text)
            character = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(generator)];
        return text;
    };
    for (int round = 0; round < 3000; ++round)
    {
        const std::string text = randomText(9);
        std::string pattern = randomText(6);
        if (pattern.empty())
            pattern = "a";
        const int32_t distance = ClosestPieceDistance(text, pattern);
        const std::string label = "text \"" + text + "\" pattern \"" + pattern + "\"";
        ASSERT_EQ(BoundedEditDistance(text, pattern, -1), distance) << label;
        for (int32_t limit = 1; limit <= 7; ++limit)
        {
            const int32_t bounded = BoundedEditDistance(text, pattern, limit);
            if (distance < limit)
                ASSERT_EQ(bounded, distance) << label << " limit " << limit;
            else
                ASSERT_TRUE(bounded >= limit && bounded <= distance)
                    << label << " limit " << limit << " gave " << bounded;
        }
    }
}
}
