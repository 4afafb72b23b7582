#include "parser/ternary.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using CIntTernary = CTernary<int32_t, STernaryTrait>;

TEST(TernaryTest, FindIgnoresLetterCaseAndNeedsWholeKey)
{
    CIntTernary tree;
    int32_t name = 27;
    int32_t names = 28;
    tree.Insert("name", &name);
    tree.Insert("Names", &names);

    EXPECT_EQ(tree.Find("NAME"), &name);
    EXPECT_EQ(tree.Find("nAmE"), &name);
    EXPECT_EQ(tree.Find(std::string("names")), &names);
    EXPECT_EQ(tree.Find("nam"), nullptr);
    EXPECT_EQ(tree.Find("namesx"), nullptr);
    EXPECT_EQ(tree.Find(""), nullptr);
    EXPECT_EQ(tree.Find(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(tree.GetInsertionCount(), 2);
}

TEST(TernaryTest, NonLettersAndHighBytesCompareAsTheyAre)
{
    CIntTernary tree;
    int32_t values[4] = {1, 2, 3, 4};
    tree.Insert("a_1", &values[0]);
    tree.Insert("\xC3\xA9t\xC3\xA9", &values[1]);
    tree.Insert("@x", &values[2]);
    tree.Insert("[", &values[3]);

    EXPECT_EQ(tree.Find("A_1"), &values[0]);
    EXPECT_EQ(tree.Find("a-1"), nullptr);
    EXPECT_EQ(tree.Find("\xC3\xA9T\xC3\xA9"), &values[1]);
    EXPECT_EQ(tree.Find("\xC3\x89t\xC3\xA9"), nullptr);  // no case folding beyond ASCII
    EXPECT_EQ(tree.Find("@X"), &values[2]);
    EXPECT_EQ(tree.Find("{"), nullptr);  // '{' is '[' + 32 but no letter
    EXPECT_EQ(tree.Find("["), &values[3]);
}

TEST(TernaryTest, InsertingAKeyAgainReplacesTheValue)
{
    CIntTernary tree;
    int32_t first = 1;
    int32_t second = 2;
    tree.Insert("key", &first);
    tree.Insert("KEY", &second);
    tree.Insert("", &first);
    EXPECT_EQ(tree.Find("key"), &second);
    EXPECT_EQ(tree.GetInsertionCount(), 2);
}

TEST(TernaryTest, BulkInsertFindsEveryKeyOnlyAfterItEnds)
{
    std::vector<std::string> keys;
    for (int32_t i = 0; i < 1000; ++i)
    {
        keys.push_back("key_" + std::to_string(i * 7919 % 1000));
    }
    std::vector<std::unique_ptr<int32_t>> values;
    CIntTernary tree;
    tree.BeginBulkInsert();
    for (const std::string& key : keys)
    {
        values.push_back(std::make_unique<int32_t>(static_cast<int32_t>(values.size())));
        tree.Insert(key, values.back().get());
    }
    EXPECT_TRUE(tree.IsBulkInsert());
    EXPECT_EQ(tree.Find(keys[0]), nullptr);
    tree.EndBulkInsert();

    EXPECT_FALSE(tree.IsBulkInsert());
    EXPECT_EQ(tree.GetInsertionCount(), 1000);
    for (size_t i = 0; i < keys.size(); ++i)
    {
        ASSERT_NE(tree.Find(keys[i]), nullptr) << keys[i];
        EXPECT_EQ(*tree.Find(keys[i]), static_cast<int32_t>(i)) << keys[i];
    }
}

TEST(TernaryTest, ClearEmptiesTheTree)
{
    CIntTernary tree;
    int32_t value = 5;
    tree.Insert("alpha", &value);
    tree.Insert("beta", &value);
    tree.Clear();
    EXPECT_EQ(tree.Find("alpha"), nullptr);
    EXPECT_EQ(tree.GetInsertionCount(), 0);
    tree.Insert("alpha", &value);
    EXPECT_EQ(tree.Find("ALPHA"), &value);
}
}  // namespace
