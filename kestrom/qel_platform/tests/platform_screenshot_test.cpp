#include "platform_screenshot.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
uint32_t ReadLittleEndian(const std::string& bytes, size_t at, int count)
{
    uint32_t value = 0;
    for (int index = count - 1; index >= 0; --index)
        value = (value << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(index)]);
    return value;
}

class ScreenshotFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Folder = fs::temp_directory_path() / ("dravik_screenshot_" + std::to_string(getpid()));
        fs::create_directories(m_Folder);
    }
    void TearDown() override { fs::remove_all(m_Folder); }

    std::string Read(const fs::path& path) const
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    fs::path m_Folder;
};
}  // namespace

TEST_F(ScreenshotFileTest, Bmp24HasHeaderAndPaddedRowsBottomUp)
{
    // 3 x 2: the top row blue, green, red; the bottom row white, black, grey.
    const uint8_t pixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 128, 128, 128};
    const fs::path path = m_Folder / "small.bmp";
    ASSERT_TRUE(PlatformWriteBmp24(path.c_str(), 3, 2, pixels));

    const std::string bmp = Read(path);
    // Rows of 9 bytes are padded to 12.
    ASSERT_EQ(bmp.size(), 54u + 2u * 12u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(ReadLittleEndian(bmp, 2, 4), bmp.size());
    EXPECT_EQ(ReadLittleEndian(bmp, 10, 4), 54u);
    EXPECT_EQ(ReadLittleEndian(bmp, 14, 4), 40u);
    EXPECT_EQ(ReadLittleEndian(bmp, 18, 4), 3u);
    EXPECT_EQ(ReadLittleEndian(bmp, 22, 4), 2u);
    EXPECT_EQ(ReadLittleEndian(bmp, 26, 2), 1u);
    EXPECT_EQ(ReadLittleEndian(bmp, 28, 2), 24u);
    EXPECT_EQ(ReadLittleEndian(bmp, 30, 4), 0u);  // no compression
    EXPECT_EQ(ReadLittleEndian(bmp, 34, 4), 24u);

    const std::string bottomRow = bmp.substr(54, 12);
    const std::string topRow = bmp.substr(66, 12);
    EXPECT_EQ(bottomRow, std::string("\xFF\xFF\xFF\x00\x00\x00\x80\x80\x80\x00\x00\x00", 12));
    EXPECT_EQ(topRow, std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\x00\x00\x00", 12));
}

TEST_F(ScreenshotFileTest, Bmp24RefusesEmptyImagesAndUnwritablePaths)
{
    const uint8_t pixel[] = {1, 2, 3};
    EXPECT_FALSE(PlatformWriteBmp24((m_Folder / "a.bmp").c_str(), 0, 1, pixel));
    EXPECT_FALSE(PlatformWriteBmp24((m_Folder / "b.bmp").c_str(), 1, 0, pixel));
    EXPECT_FALSE(PlatformWriteBmp24((m_Folder / "c.bmp").c_str(), 1, 1, nullptr));
    EXPECT_FALSE(PlatformWriteBmp24((m_Folder / "missing" / "d.bmp").c_str(), 1, 1, pixel));
    EXPECT_FALSE(fs::exists(m_Folder / "a.bmp"));
}

TEST(PointerPlus, TwelveRedPixelsAroundAnUnchangedCentreClippedAtTheEdges)
{
    constexpr int32_t SIZE = 9;
    auto isRed = [](const std::vector<uint8_t>& image, int32_t x, int32_t y) {
        const uint8_t* pixel = &image[static_cast<size_t>(y * SIZE + x) * 3];
        return pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 255;
    };
    auto countRed = [&](const std::vector<uint8_t>& image) {
        int count = 0;
        for (int32_t y = 0; y < SIZE; ++y)
            for (int32_t x = 0; x < SIZE; ++x)
                count += isRed(image, x, y) ? 1 : 0;
        return count;
    };

    std::vector<uint8_t> image(SIZE * SIZE * 3, 10);
    DrawPointerPlus(image.data(), SIZE, SIZE, 4, 4);
    EXPECT_EQ(countRed(image), 12);
    EXPECT_FALSE(isRed(image, 4, 4));
    for (int32_t step = 1; step <= 3; ++step)
    {
        EXPECT_TRUE(isRed(image, 4 - step, 4) && isRed(image, 4 + step, 4)) << step;
        EXPECT_TRUE(isRed(image, 4, 4 - step) && isRed(image, 4, 4 + step)) << step;
    }
    EXPECT_FALSE(isRed(image, 0, 4));

    // In the corner only the pixels inside are drawn; far outside nothing is.
    std::vector<uint8_t> corner(SIZE * SIZE * 3, 10);
    DrawPointerPlus(corner.data(), SIZE, SIZE, 0, 0);
    EXPECT_EQ(countRed(corner), 6);
    std::vector<uint8_t> outside(SIZE * SIZE * 3, 10);
    DrawPointerPlus(outside.data(), SIZE, SIZE, -100, 2000000000);
    EXPECT_EQ(countRed(outside), 0);
}

TEST(ScreenshotWindow, NoWindowMeansNoCapture)
{
    PlatformSetScreenshotWindow(nullptr, 0);
    EXPECT_FALSE(PlatformHasScreenshotWindow());
    const fs::path path = fs::temp_directory_path() / ("dravik_no_window_" + std::to_string(getpid()) + ".bmp");
    EXPECT_FALSE(PlatformCaptureWindowScreenshot(path.c_str()));
    EXPECT_FALSE(fs::exists(path));
}
