#include "parser/keyword_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
TEST(KeywordTableTest, EntriesAscendInTwoBandsOfWordCharacters)
{
    const SScriptToken* entries = GetKeywordTokenTable();
    std::set<std::string> foldedTexts;
    int32_t runs = 0;
    for (int32_t i = 0; i < KEYWORD_TOKEN_COUNT; ++i)
    {
        const SScriptToken& entry = entries[i];
        const int32_t id = entry.m_Type;
        EXPECT_TRUE((id >= 11 && id <= 1502) || (id >= 10000 && id <= 13481)) << id;
        EXPECT_FALSE((id >= 12 && id <= 20) || id == 23) << id;
        if (i > 0)
        {
            EXPECT_GT(id, entries[i - 1].m_Type) << i;
        }
        if (i == 0 || id != entries[i - 1].m_Type + 1)
        {
            ++runs;
        }
        EXPECT_EQ(entry.m_Quoted, 0) << id;

        const std::string text = entry.GetText();
        EXPECT_EQ(entry.GetTextLength(), static_cast<int32_t>(text.size())) << id;
        EXPECT_EQ(entry.GetText()[entry.GetTextLength()], '\0') << id;
        EXPECT_FALSE(text.empty()) << id;
        EXPECT_LE(text.size(), 44u) << text;
        std::string folded;
        for (char c : text)
        {
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '_') << text;
            folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        EXPECT_TRUE(foldedTexts.insert(folded).second) << "twice, ignoring case: " << text;
    }
    EXPECT_EQ(entries[0].m_Type, 11);
    EXPECT_EQ(entries[KEYWORD_TOKEN_COUNT - 1].m_Type, 13481);
    EXPECT_EQ(runs, 172);
    EXPECT_EQ(FindKeywordTokenEntry(1502)->m_Type, 1502);
    EXPECT_EQ(FindKeywordTokenEntry(10000)->m_Type, 10000);
}

TEST(KeywordTableTest, KeywordsWithFixedMeanings)
{
    struct SCase
    {
        int32_t m_Id;
        const char* m_Text;
    };
    static const SCase kCases[] = {
        {11, "id"},
        {27, "name"},
        {47, "size"},
        {171, "3dButtonType"},
        {175, "3dposition"},
        {177, "3dIconType"},
        {430, "b"},
        {431, "a"},
        {SCRIPT_TOKEN_LONG_FLOAT, "long_float"},
        {SCRIPT_TOKEN_GREATER, "greater_than"},
        {SCRIPT_TOKEN_LESS, "less_than"},
        {SCRIPT_TOKEN_UNUM64, "unum64"},
        {SCRIPT_TOKEN_GREATER_EQ, "greater_eq_than"},
        {SCRIPT_TOKEN_LESS_EQ, "less_eq_than"},
        {SCRIPT_TOKEN_YES, "yes"},
        {SCRIPT_TOKEN_NO, "no"},
        {SCRIPT_TOKEN_DIRECTLY_EQ, "directly_eq"},
        {SCRIPT_TOKEN_NOT, "not_op"},
        {SCRIPT_TOKEN_NOT_EQ, "not_eq"},
        {10157, "primary"},
        {12116, "populist_party"},
        {13481, "triggered_event_to_delete"},
    };
    for (const SCase& c : kCases)
    {
        const SScriptToken* entry = FindKeywordTokenEntry(c.m_Id);
        EXPECT_EQ(entry->m_Type, c.m_Id);
        EXPECT_STREQ(entry->GetText(), c.m_Text) << c.m_Id;
    }
}

TEST(KeywordTableTest, FindingAnIdWithoutKeywordGivesTheFirstEntry)
{
    const SScriptToken* first = GetKeywordTokenTable();
    for (int32_t id : {-1, 0, 1, 12, 23, 1503, 5000, 9999, 13482, 20000})
    {
        EXPECT_EQ(FindKeywordTokenEntry(id), first) << id;
    }
    for (int32_t i = 0; i < KEYWORD_TOKEN_COUNT; ++i)
    {
        ASSERT_EQ(FindKeywordTokenEntry(first[i].m_Type), &first[i]);
    }
}

TEST(KeywordTableTest, ConcurrentFirstCallsShareOneTable)
{
    std::vector<const SScriptToken*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
    {
        threads.emplace_back([&seen, i] { seen[i] = GetKeywordTokenTable(); });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    for (const SScriptToken* table : seen)
    {
        EXPECT_EQ(table, seen[0]);
    }
    EXPECT_STREQ(seen[0][1].GetText(), "idtype");
}

TEST(ScriptTokenTest, TextStaysTerminatedAndGoesToTheHeapPastTheInlineBuffer)
{
    SScriptToken token(27, "name");
    EXPECT_EQ(token.m_Type, 27);
    EXPECT_EQ(token.m_Quoted, 0);
    EXPECT_STREQ(token.GetText(), "name");

    const std::string longText(1000, 'x');
    token.m_Quoted = 1;
    token.Set(15, longText.c_str(), longText.size());
    EXPECT_EQ(token.m_Quoted, 0);
    EXPECT_EQ(token.GetTextLength(), 1000);
    EXPECT_EQ(std::string(token.GetText()), longText);

    SScriptToken copy(token);
    EXPECT_EQ(copy.m_Type, 15);
    EXPECT_EQ(std::string(copy.GetText()), longText);
    copy = SScriptToken();
    EXPECT_EQ(copy.m_Type, 0);
    EXPECT_STREQ(copy.GetText(), "");
    EXPECT_EQ(copy.GetTextLength(), 0);
}
}  // namespace
