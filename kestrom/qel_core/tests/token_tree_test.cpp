#include "parser/token_tree.h"

#include "parser/keyword_table.h"
#include "parser_test_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::unique_ptr<CTokenTreeContainer> MakeLoadedTree()
{
    auto tree = std::make_unique<CTokenTreeContainer>();
    tree->InitGlobal();
    return tree;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return text;
}

TEST(TokenTreeTest, LookupIgnoresLetterCase)
{
    struct SCase
    {
        const char* m_Text;
        int32_t m_Id;
    };
    static const SCase kCases[] = {
        {"name", 27},  {"NAME", 27},         {"Name", 27},        {"nam", SCRIPT_TOKEN_NUMBER},
        {"", 12},      {"size", 47},         {"3DPOSITION", 175}, {"greater_than", SCRIPT_TOKEN_GREATER},
        {"YES", 1038}, {"no", 1039},         {"not_eq", 1372},    {"Triggered_Event_To_Delete", 13481},
        {"namex", 12}, {"no such word", 12},
    };
    for (const SCase& c : kCases)
    {
        EXPECT_EQ(LookupKeywordToken(c.m_Text), c.m_Id) << c.m_Text;
    }
    EXPECT_EQ(LookupKeywordToken(nullptr), SCRIPT_TOKEN_NUMBER);

    const SScriptToken* entries = GetKeywordTokenTable();
    for (int32_t i = 0; i < KEYWORD_TOKEN_COUNT; ++i)
    {
        ASSERT_EQ(LookupKeywordToken(entries[i].GetText()), entries[i].m_Type) << entries[i].GetText();
    }
}

TEST(TokenTreeTest, IdToTextTablePrintsOperatorsAsSymbols)
{
    struct SCase
    {
        int32_t m_Id;
        const char* m_Text;
    };
    static const SCase kCases[] = {
        {0, ""},     {1, "="},      {2, "\""},       {3, "{"},
        {4, "}"},    {5, "("},      {6, ")"},        {7, ""},
        {8, ","},    {9, "#"},      {11, "id"},      {12, ""},
        {15, ""},    {16, "\n"},    {17, "\t"},      {18, " "},
        {19, ""},    {23, ""},      {27, "name"},    {359, "long_float"},
        {467, ">"},  {468, "<"},    {668, "unum64"}, {971, ">="},
        {972, "<="}, {1038, "yes"}, {1039, "no"},    {1264, "=="},
        {1371, "!"}, {1372, "!="},  {5000, ""},      {13481, "triggered_event_to_delete"},
    };
    for (const SCase& c : kCases)
    {
        EXPECT_EQ(GetTokenText(c.m_Id), c.m_Text) << c.m_Id;
    }
    EXPECT_GE(GetTokenTree().GetTableSize(), FIRST_DYNAMIC_TOKEN_ID);
    EXPECT_EQ(GetTokenTree().GetHighestStaticId(), 13481);
}

TEST(TokenTreeTest, IdsOutsideTheTableGiveTheEmptyTextAndALogLine)
{
    auto tree = MakeLoadedTree();
    CScopedParserTestLog capture;
    EXPECT_EQ(tree->GetTokenText(-1), "");
    EXPECT_EQ(tree->GetTokenText(FIRST_DYNAMIC_TOKEN_ID), "");
    const std::string log = capture.GetText();
    EXPECT_EQ(capture.CountErrors(), 2u);
    EXPECT_NE(log.find("Token id -1 has no text"), std::string::npos) << log;
    EXPECT_NE(log.find("Token id 13482 has no text"), std::string::npos) << log;
}

TEST(TokenTreeTest, DynamicTokensGetIdsInOrderOfCreation)
{
    auto tree = MakeLoadedTree();
    EXPECT_EQ(tree->GetTableSize(), FIRST_DYNAMIC_TOKEN_ID);

    EXPECT_EQ(tree->GetOrCreateKeywordToken("Cultural_Tradition"), 13482);
    EXPECT_EQ(tree->GetOrCreateKeywordToken("x3"), 13483);
    EXPECT_EQ(tree->GetOrCreateKeywordToken("CULTURAL_tradition"), 13482);
    EXPECT_EQ(tree->GetOrCreateKeywordToken("name"), 27);
    EXPECT_EQ(tree->GetOrCreateKeywordToken("Greater_Than"), SCRIPT_TOKEN_GREATER);
    EXPECT_EQ(tree->GetDynamicTokenCount(), 2);
    EXPECT_EQ(tree->GetTableSize(), 13484);

    EXPECT_EQ(tree->LookupKeywordToken("cultural_tradition"), 13482);
    EXPECT_EQ(tree->LookupKeywordToken("X3"), 13483);
    EXPECT_EQ(tree->GetTokenText(13482), "Cultural_Tradition");
    EXPECT_EQ(tree->GetTokenText(13483), "x3");
    EXPECT_EQ(tree->GetTokenText(467), ">");
    EXPECT_EQ(tree->GetTokenText(27), "name");
}

TEST(TokenTreeTest, TextsStartingWithADigitOrMinusAreRefused)
{
    auto tree = MakeLoadedTree();
    for (const char* text : {"-x", "3x", "0", "-"})
    {
        CScopedParserTestLog capture;
        EXPECT_EQ(tree->GetOrCreateKeywordToken(text), 0) << text;
        const std::string log = capture.GetText();
        EXPECT_EQ(capture.CountErrors(), 1u);
        const std::string expected = std::string("Creation of dynamic token \"") + text +
                                     "\" failed, keywords may not start with a digit or '-'.";
        EXPECT_NE(log.find(expected), std::string::npos) << log;
    }
    {
        CScopedParserTestLog capture;
        EXPECT_EQ(tree->GetOrCreateKeywordToken(""), 0);
        EXPECT_EQ(capture.CountErrors(), 1u);
    }
    EXPECT_EQ(tree->GetDynamicTokenCount(), 0);
    EXPECT_EQ(tree->GetTableSize(), FIRST_DYNAMIC_TOKEN_ID);
}

TEST(TokenTreeTest, ReleaseForgetsEveryKeywordButKeepsHandedOutTexts)
{
    auto tree = MakeLoadedTree();
    ASSERT_EQ(tree->GetOrCreateKeywordToken("first_dynamic"), 13482);
    const std::string& oldText = tree->GetTokenText(13482);
    const std::string& nameText = tree->GetTokenText(27);

    tree->ReleaseTokenTree();
    EXPECT_FALSE(tree->IsLoaded());
    EXPECT_EQ(tree->LookupKeywordToken("name"), SCRIPT_TOKEN_NUMBER);
    EXPECT_EQ(tree->LookupKeywordToken("first_dynamic"), SCRIPT_TOKEN_NUMBER);
    EXPECT_EQ(tree->GetTokenText(27), "name");
    EXPECT_EQ(tree->GetDynamicTokenCount(), 0);

    // With the keywords gone every text is new again and the dynamic ids start over.
    EXPECT_EQ(tree->GetOrCreateKeywordToken("other_dynamic"), 13482);
    EXPECT_EQ(tree->GetTokenText(13482), "other_dynamic");
    EXPECT_EQ(oldText, "first_dynamic");
    EXPECT_EQ(nameText, "name");

    tree->LoadStaticKeywords();
    EXPECT_TRUE(tree->IsLoaded());
    EXPECT_EQ(tree->LookupKeywordToken("NAME"), 27);
}

TEST(TokenTreeTest, ConcurrentCreationGivesEveryTextOneIdAndTextsStayValid)
{
    auto tree = MakeLoadedTree();
    constexpr int32_t kThreads = 16;
    constexpr int32_t kTexts = 3000;
    struct SHeld
    {
        int32_t m_Id;
        const std::string* m_Text;
    };
    std::vector<std::vector<SHeld>> held(kThreads);
    std::atomic<int32_t> ready{0};
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads)
            {
            }
            for (int32_t i = 0; i < kTexts; ++i)
            {
                // Every thread walks the same texts in its own order and letter case.
                const int32_t k = (i * 7 + t * 131) % kTexts;
                std::string text = "dynamic_" + std::to_string(k);
                if (t % 2)
                {
                    text[0] = 'D';
                }
                const int32_t id = tree->GetOrCreateKeywordToken(text);
                held[t].push_back({id, &tree->GetTokenText(id)});
                // Built-in keywords and their texts are read meanwhile.
                EXPECT_EQ(tree->LookupKeywordToken("name"), 27);
                EXPECT_EQ(tree->GetTokenText(467), ">");
            }
        });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }

    EXPECT_EQ(tree->GetDynamicTokenCount(), kTexts);
    EXPECT_EQ(tree->GetTableSize(), FIRST_DYNAMIC_TOKEN_ID + kTexts);
    std::map<std::string, int32_t> idOfText;
    std::vector<bool> idUsed(kTexts, false);
    for (const std::vector<SHeld>& list : held)
    {
        ASSERT_EQ(list.size(), static_cast<size_t>(kTexts));
        for (const SHeld& entry : list)
        {
            ASSERT_GE(entry.m_Id, FIRST_DYNAMIC_TOKEN_ID);
            ASSERT_LT(entry.m_Id, FIRST_DYNAMIC_TOKEN_ID + kTexts);
            idUsed[entry.m_Id - FIRST_DYNAMIC_TOKEN_ID] = true;
            const std::string folded = Lower(*entry.m_Text);
            ASSERT_EQ(folded.rfind("dynamic_", 0), 0u) << *entry.m_Text;
            auto inserted = idOfText.emplace(folded, entry.m_Id);
            EXPECT_EQ(inserted.first->second, entry.m_Id) << folded;
            EXPECT_EQ(&tree->GetTokenText(entry.m_Id), entry.m_Text);
        }
    }
    EXPECT_EQ(idOfText.size(), static_cast<size_t>(kTexts));
    EXPECT_TRUE(std::all_of(idUsed.begin(), idUsed.end(), [](bool used) { return used; }));
}
}  // namespace
