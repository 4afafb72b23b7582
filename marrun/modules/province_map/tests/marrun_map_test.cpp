#include "marrun_map.h"

#include "marrun_province_template.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

namespace
{
TEST(MarrunProvinceTemplateTest, AdjacenciesAreAddedOnceAndRemovedByMovingTheLast)
{
    CMarrunProvinceTemplate province(4);
    EXPECT_TRUE(province.m_Land);
    EXPECT_EQ(province.m_NavalIndex, -1);
    EXPECT_GT(province.m_Box.m_Min[0], province.m_Box.m_Max[0]);
    EXPECT_TRUE(province.AddAdjacency(SProvinceAdjacency{0, 7, 0, 0, -1, 0, 0}));
    EXPECT_FALSE(province.AddAdjacency(SProvinceAdjacency{1, 7, 3, 0, 0, 0, 0}));
    EXPECT_TRUE(province.AddAdjacency(SProvinceAdjacency{1, 8, 3, 0, 0, 0, 0}));
    EXPECT_TRUE(province.AddAdjacency(SProvinceAdjacency{0, 9, 0, 0, -1, 0, 0}));
    province.RemoveAdjacency(0);
    province.RemoveAdjacency(17);
    ASSERT_EQ(province.m_Adjacencies.size(), 2u);
    EXPECT_EQ(province.m_Adjacencies[0].m_Neighbour, 9);
    EXPECT_FALSE(province.IsProvinceAdjacentTo(7));
    EXPECT_TRUE(province.IsProvinceAdjacentTo(8));
}

TEST(MarrunProvinceTemplateTest, CentreOfRuns)
{
    CMarrunProvinceTemplate province(1);
    EXPECT_FALSE(province.RecalculateCenter());
    EXPECT_EQ(province.m_PixelCount, 0);
    province.m_Runs = {{4, 2, 3}, {0, 5, 1}};
    EXPECT_TRUE(province.RecalculateCenter());
    EXPECT_EQ(province.m_PixelCount, 4);
    // x: 4 + 5 + 6 + 0 = 15, y: 2 * 3 + 5 = 11.
    EXPECT_EQ(province.m_CenterX, 3);
    EXPECT_EQ(province.m_CenterY, 2);
    EXPECT_EQ(province.m_DrawCenterY, 2);
}

class CMapTableFileTest : public CMountedFolderTest
{
};

TEST_F(CMapTableFileTest, FieldsEndAtSemicolonsCommasAndLineEnds)
{
    m_Dir.WriteFile("table.csv", "a;b,c\r\n\n1;;-3;x\nlast");
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(ReadMapTableFile("table.csv", rows));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(rows[1].empty());
    EXPECT_EQ(rows[2], (std::vector<std::string>{"1", "", "-3", "x"}));
    EXPECT_EQ(rows[3], (std::vector<std::string>{"last"}));
    EXPECT_EQ(ParseMapTableInt(rows[2][2]), -3);
    EXPECT_EQ(ParseMapTableInt(rows[2][3]), 0);
    EXPECT_EQ(ParseMapTableInt("99999999999"), INT32_MAX);
    EXPECT_FALSE(ReadMapTableFile("missing.csv", rows));
    EXPECT_TRUE(rows.empty());
}

TEST(MarrunMapTest, SharedPointerFollowsTheMapsLife)
{
    EXPECT_EQ(CMarrunMap::GetShared(), nullptr);
    {
        CMarrunMap map;
        EXPECT_EQ(CMarrunMap::GetShared(), &map);
        CQelArray<uint16_t> ids;
        ids.Add(3);
        ids.Add(4);
        map.SetProvinceIds(2, 1, ids);
        EXPECT_EQ(map.GetProvinceAt(1, 0), 4);
        EXPECT_EQ(map.GetProvinceAt(2, 0), 0);
        EXPECT_EQ(map.GetProvinceAt(0, -1), 0);
    }
    EXPECT_EQ(CMarrunMap::GetShared(), nullptr);
}
}  // namespace
