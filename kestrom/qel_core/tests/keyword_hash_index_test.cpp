#include "parser/keyword_hash_index.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
int32_t Find(const CKeywordHashIndex& index, const std::string& text)
{
    return index.Find(text.data(), text.size());
}

TEST(KeywordHashIndexTest, FindsEveryTextInAnyLetterCaseAcrossGrowth)
{
    CKeywordHashIndex index;
    for (int32_t i = 0; i < 5000; ++i)
    {
        const std::string text = "Word_" + std::string(static_cast<size_t>(i % 23), 'x') + std::to_string(i);
        index.Insert(text.data(), text.size(), i);
    }
    EXPECT_EQ(index.GetCount(), 5000);
    for (int32_t i = 0; i < 5000; ++i)
    {
        const std::string text = "WORD_" + std::string(static_cast<size_t>(i % 23), 'X') + std::to_string(i);
        ASSERT_EQ(Find(index, text), i) << text;
    }
    EXPECT_EQ(Find(index, "word_"), -1);
    EXPECT_EQ(Find(index, "word_xx1"), -1);
    EXPECT_EQ(Find(index, ""), -1);
}

TEST(KeywordHashIndexTest, OnlyAsciiLettersFoldAndLengthCounts)
{
    CKeywordHashIndex index;
    const struct
    {
        const char* m_Text;
        int32_t m_Id;
    } kRows[] = {{"a", 1}, {"abcdefgh", 2}, {"abcdefghi", 3}, {"\xC3\xA9t\xC3\xA9", 4}, {"[x]", 5}, {"@", 6}};
    for (const auto& row : kRows)
    {
        index.Insert(row.m_Text, std::strlen(row.m_Text), row.m_Id);
    }
    EXPECT_EQ(Find(index, "A"), 1);
    EXPECT_EQ(Find(index, "ABCDEFGH"), 2);
    EXPECT_EQ(Find(index, "abcdefgHI"), 3);
    EXPECT_EQ(Find(index, "abcdefg"), -1);
    EXPECT_EQ(Find(index, "\xC3\xA9T\xC3\xA9"), 4);
    EXPECT_EQ(Find(index, "\xC3\x89t\xC3\xA9"), -1);
    EXPECT_EQ(Find(index, "{x}"), -1);  // '{' is '[' with the letter-case bit
    EXPECT_EQ(Find(index, "[X]"), 5);
    EXPECT_EQ(Find(index, "`"), -1);  // '`' is '@' with the letter-case bit
    EXPECT_EQ(Find(index, std::string("a\0", 2)), -1);
}

TEST(KeywordHashIndexTest, ClearForgetsEverything)
{
    CKeywordHashIndex index;
    index.Insert("name", 4, 27);
    index.Clear();
    EXPECT_EQ(Find(index, "name"), -1);
    EXPECT_EQ(index.GetCount(), 0);
    index.Insert("name", 4, 13482);
    EXPECT_EQ(Find(index, "NAME"), 13482);
}
}  // namespace
