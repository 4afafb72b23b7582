#include "qel_packed_heightmap.h"

#include "qel_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// An uncompressed bitmap of the bit depth (8 with a grey colour table, or 24); row 0 stored first.
std::string MakeBitmap(int32_t width, int32_t height, int32_t bits, const std::vector<uint8_t>& values)
{
    const int32_t bytesPerPixel = bits / 8;
    const int32_t stride = (width * bytesPerPixel + 3) & ~3;
    const int32_t paletteSize = bits == 8 ? 256 * 4 : 0;
    std::string bytes(54 + paletteSize + static_cast<size_t>(stride) * height, '\0');
    auto put32 = [&bytes](size_t at, uint32_t value) {
        for (int32_t i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, static_cast<uint32_t>(bytes.size()));
    put32(10, static_cast<uint32_t>(54 + paletteSize));
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    bytes[26] = 1;
    bytes[28] = static_cast<char>(bits);
    put32(46, bits == 8 ? 256 : 0);
    for (int32_t i = 0; i < paletteSize / 4; ++i)
        bytes[54 + 4 * i] = bytes[55 + 4 * i] = bytes[56 + 4 * i] = static_cast<char>(i);
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            for (int32_t b = 0; b < bytesPerPixel; ++b)
                bytes[54 + paletteSize + static_cast<size_t>(y) * stride + x * bytesPerPixel + b] =
                    static_cast<char>(values[y * width + x]);
        }
    }
    return bytes;
}

class CPackedHeightmapTest : public CMountedFolderTest
{
};

TEST_F(CPackedHeightmapTest, LoadsAnEightBitPictureAndSamplesClamped)
{
    m_Dir.WriteFile("height.bmp", MakeBitmap(3, 2, 8, {0, 10, 20, 100, 110, 120}));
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
        {"colour.bmp", MakeBitmap(2, 2, 24, {1, 2, 3, 4})},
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
