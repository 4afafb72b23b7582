#include "system/qel_version.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct SVersionCase
{
    const char* m_Text;
    bool m_Valid;
    std::vector<int32_t> m_Numbers;
    const char* m_Written;
    const char* m_Prefix;
    const char* m_Suffix;
};

TEST(VersionTest, ParsesNumbersPrefixAndSuffix)
{
    const SVersionCase cases[] = {
        {"v1.4", true, {1, 4}, "1.4.*", "v", ""},
        {"1.4.2", true, {1, 4, 2}, "1.4.2", "", ""},
        {"7", false, {7}, "???", "", ""},
        {"1.2.3.beta", true, {1, 2, 3}, "1.2.3", "", "beta"},
        {"1.2.3.4.5", true, {1, 2, 3}, "1.2.3", "", "4"},
        // A piece that is not all digits is skipped; an empty piece counts as 0.
        {"1.4.x", true, {1, 4}, "1.4.*", "", ""},
        {"1..3", true, {1, 0, 3}, "1.0.3", "", ""},
        {"dev1.4", true, {1, 4}, "1.4.*", "dev", ""},
        {"99999999999.1", true, {INT32_MAX, 1}, "2147483647.1.*", "", ""},
    };
    for (const SVersionCase& entry : cases)
    {
        CVersion version;
        EXPECT_EQ(version.Parse(entry.m_Text), entry.m_Valid) << entry.m_Text;
        EXPECT_EQ(version.GetNumbers(), entry.m_Numbers) << entry.m_Text;
        EXPECT_EQ(version.ToString(), entry.m_Written) << entry.m_Text;
        EXPECT_EQ(version.GetPrefix(), entry.m_Prefix) << entry.m_Text;
        EXPECT_EQ(version.GetSuffix(), entry.m_Suffix) << entry.m_Text;
    }
}

TEST(VersionTest, SecondParseAppendsItsNumbers)
{
    CVersion version;
    EXPECT_TRUE(version.Parse("1.4"));
    EXPECT_FALSE(version.Parse("2.0"));
    EXPECT_EQ(version.GetNumbers().size(), 4u);
    EXPECT_EQ(version.ToString(), "???");
}
}
