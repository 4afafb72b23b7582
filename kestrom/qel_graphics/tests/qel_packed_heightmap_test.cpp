#include "qel_packed_heightmap.h"

#include "qel_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class CPackedHeightmapTest : public CMountedFolderTest
{
};

TEST_F(CPackedHeightmapTest, LoadsAnEightBitPictureAndSamplesClamped)
{
    m_Dir.WriteFile("height.bmp", MakeTestBitmap(3, 2, 8, {0, 10, 20, 100, 110, 120}));
    CQelPackedHeightmap heightmap;
    ASSERT_TRUE(heightmap.Load("height.bmp"));
    EXPECT_EQ(heightmap.GetWidth(), 3);
    EXPECT_EQ(heightmap.GetHeight(), 2);
    EXPECT_EQ(heightmap.Sample(1, 0), 10);
    EXPECT_EQ(heightmap.Sample(2, 1), 120);
    EXPECT_EQ(heightmap.Sample(-5, 9), 100);
    EXPECT_FLOAT_EQ(heightmap.SampleBilinear(0.5f, 0.5f), 55.0f);
    EXPECT_FLOAT_EQ(heightmap.SampleBilinear(-1.0e30f, 1.0e30f), 100.0f);
}

TEST_F(CPackedHeightmapTest, RefusesWhatIsNoEightBitPicture)
{
    const struct
    {
        const char* m_Name;
        std::string m_Bytes;
    } cases[] = {
        {"colour.bmp", MakeTestBitmap(2, 2, 24, {1, 2, 3, 4})},
        {"broken.bmp", "BM not a picture"},
        {"missing.bmp", ""},
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.m_Name);
        if (!testCase.m_Bytes.empty())
            m_Dir.WriteFile(testCase.m_Name, testCase.m_Bytes);
        CQelPackedHeightmap heightmap;
        EXPECT_FALSE(heightmap.Load(testCase.m_Name));
        EXPECT_EQ(heightmap.GetWidth(), 0);
        EXPECT_EQ(heightmap.Sample(0, 0), 0);
        EXPECT_GE(m_Log.Count(LOG_KESTROM_ERROR, testCase.m_Name), 1) << m_Log.Dump();
    }
}
}  // namespace
