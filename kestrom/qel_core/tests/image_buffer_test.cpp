#include "files/qel_image_buffer.h"
#include "math/qel_hash_random.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Fills every byte with its own index (mod 256) so that copies can be traced.
void FillWithIndexes(SImageBuffer& image)
{
    for (int32_t index = 0; index < image.m_Data.GetSize(); ++index)
    {
        image.m_Data[index] = static_cast<uint8_t>(index);
    }
}

std::vector<uint8_t> Bytes(const SImageBuffer& image)
{
    return std::vector<uint8_t>(image.m_Data.begin(), image.m_Data.end());
}

}  // namespace

TEST(ImageBufferTest, ConstructionAndCopy)
{
    SImageBuffer zeroed(3, 2, 4, 2, true);
    EXPECT_EQ(zeroed.m_Data.GetSize(), 3 * 2 * 4 * 2);
    for (uint8_t byte : zeroed.m_Data)
    {
        EXPECT_EQ(byte, 0);
    }

    SImageBuffer image(4, 4, 1, 1, false);
    FillWithIndexes(image);
    SImageBuffer copy(image);
    EXPECT_EQ(copy.m_Width, 4);
    EXPECT_EQ(copy.m_BytesPerChannel, 1);
    EXPECT_EQ(Bytes(copy), Bytes(image));
    copy.m_Data[0] = 99;
    EXPECT_EQ(image.m_Data[0], 0);
}

TEST(ImageBufferTest, InvalidSizesGiveAnEmptyBuffer)
{
    CScopedRecordingLogger log;
    const int32_t cases[][4] = {{-1, 4, 1, 1},        {4, 4, -3, 1},
                                {65536, 65536, 4, 1}, {INT32_MAX, INT32_MAX, INT32_MAX, 2},
                                {4, 4, 0, 1},         {4, 4, 1, 0}};
    for (const auto& c : cases)
    {
        SImageBuffer image(c[0], c[1], c[2], c[3], true);
        EXPECT_EQ(image.m_Width, 0);
        EXPECT_EQ(image.m_Data.GetSize(), 0);
        // Operations on it do nothing.
        image.ClearRect(0, 0, 1, 1);
        image.CopyRect(0, 0, image, 0, 0, 1, 1);
    }
    EXPECT_EQ(log.GetLines().size(), 6u);

    SImageBuffer empty(0, 5, 3, 1, true);
    EXPECT_EQ(empty.m_Height, 5);
    EXPECT_EQ(empty.m_Data.GetSize(), 0);
}

TEST(ImageBufferTest, ClearRect)
{
    SImageBuffer image(4, 4, 1, 1, false);
    for (uint8_t& byte : image.m_Data)
    {
        byte = 7;
    }
    image.ClearRect(1, 1, 3, 3);
    const std::vector<uint8_t> expected = {7, 7, 7, 7, 7, 0, 0, 7, 7, 0, 0, 7, 7, 7, 7, 7};
    EXPECT_EQ(Bytes(image), expected);

    // Rectangles that leave the buffer or are empty change nothing.
    const int32_t refused[][4] = {{0, 0, 5, 1}, {-1, 0, 2, 2}, {0, 0, 2, 5}, {2, 2, 2, 3}, {3, 0, 1, 2}};
    for (const auto& r : refused)
    {
        image.ClearRect(r[0], r[1], r[2], r[3]);
        EXPECT_EQ(Bytes(image), expected);
    }

    // All channels and bytes of a pixel are cleared.
    SImageBuffer wide(2, 2, 3, 2, false);
    FillWithIndexes(wide);
    wide.ClearRect(1, 0, 2, 2);
    for (int32_t index = 0; index < wide.m_Data.GetSize(); ++index)
    {
        const bool cleared = (index % 12) >= 6;
        EXPECT_EQ(wide.m_Data[index], cleared ? 0 : index) << index;
    }
}

TEST(ImageBufferTest, CopyRect)
{
    SImageBuffer source(4, 3, 2, 1, false);
    FillWithIndexes(source);
    SImageBuffer target(5, 5, 2, 1, true);
    target.CopyRect(3, 2, source, 1, 1, 2, 2);
    for (int32_t y = 0; y < 5; ++y)
    {
        for (int32_t x = 0; x < 5; ++x)
        {
            for (int32_t channel = 0; channel < 2; ++channel)
            {
                const int32_t offset = (x + y * 5) * 2 + channel;
                const bool inside = x >= 3 && y >= 2 && y < 4;
                const int32_t expected = inside ? ((x - 2) + (y - 1) * 4) * 2 + channel : 0;
                EXPECT_EQ(target.m_Data[offset], expected) << x << "," << y;
            }
        }
    }

    // Refused: other pixel formats, blocks leaving either buffer, negative offsets or sizes.
    const std::vector<uint8_t> before = Bytes(target);
    SImageBuffer threeChannels(4, 4, 3, 1, true);
    SImageBuffer fourChannels(4, 4, 4, 1, true);
    FillWithIndexes(fourChannels);
    threeChannels.CopyRect(0, 0, fourChannels, 0, 0, 2, 2);
    for (uint8_t byte : threeChannels.m_Data)
    {
        EXPECT_EQ(byte, 0);
    }
    const int32_t refused[][6] = {{4, 0, 0, 0, 2, 1},  {0, 0, 3, 0, 2, 1},  {0, 4, 0, 0, 1, 2},
                                  {0, 0, 0, 2, 1, 2},  {-1, 0, 0, 0, 1, 1}, {0, 0, 0, -1, 1, 1},
                                  {0, 0, 0, 0, -2, 1}, {0, 0, 0, 0, 1, -2}, {0, 0, 0, 0, INT32_MAX, 1}};
    for (const auto& r : refused)
    {
        target.CopyRect(r[0], r[1], source, r[2], r[3], r[4], r[5]);
        EXPECT_EQ(Bytes(target), before);
    }

    // Within one buffer, overlapping rows copy as if through a temporary.
    SImageBuffer strip(6, 1, 1, 1, false);
    FillWithIndexes(strip);
    strip.CopyRect(1, 0, strip, 0, 0, 4, 1);
    const std::vector<uint8_t> shifted = {0, 0, 1, 2, 3, 5};
    EXPECT_EQ(Bytes(strip), shifted);
}

TEST(ImageBufferTest, CopyChannel)
{
    SImageBuffer mask(3, 2, 1, 1, false);
    FillWithIndexes(mask);
    SImageBuffer colour(3, 2, 4, 1, false);
    for (uint8_t& byte : colour.m_Data)
    {
        byte = 200;
    }
    colour.CopyChannel(3, mask, 0);
    for (int32_t pixel = 0; pixel < 6; ++pixel)
    {
        EXPECT_EQ(colour.m_Data[pixel * 4 + 0], 200);
        EXPECT_EQ(colour.m_Data[pixel * 4 + 1], 200);
        EXPECT_EQ(colour.m_Data[pixel * 4 + 2], 200);
        EXPECT_EQ(colour.m_Data[pixel * 4 + 3], pixel);
    }

    // 16-bit channels move both bytes; a larger destination keeps its own row width.
    SImageBuffer heights(2, 2, 2, 2, false);
    FillWithIndexes(heights);
    SImageBuffer target(3, 3, 1, 2, true);
    target.CopyChannel(0, heights, 1);
    const std::vector<uint8_t> expected = {2, 3, 6, 7, 0, 0, 10, 11, 14, 15, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(target), expected);

    // Refused: other channel width, channels out of range, a source without rows.
    const std::vector<uint8_t> before = Bytes(colour);
    colour.CopyChannel(0, heights, 0);
    colour.CopyChannel(4, mask, 0);
    colour.CopyChannel(-1, mask, 0);
    colour.CopyChannel(0, mask, 1);
    colour.CopyChannel(0, mask, -1);
    colour.CopyChannel(0, SImageBuffer(3, 0, 1, 1, true), 0);
    EXPECT_EQ(Bytes(colour), before);
}

TEST(ImageBufferTest, CopyChannelRefusesASmallerDestination)
{
    CScopedRecordingLogger log;
    SImageBuffer source(4, 4, 1, 1, false);
    FillWithIndexes(source);
    SImageBuffer narrow(3, 8, 2, 1, true);
    narrow.CopyChannel(0, source, 0);
    for (uint8_t byte : narrow.m_Data)
    {
        EXPECT_EQ(byte, 0);
    }
    EXPECT_EQ(log.GetLines().size(), 1u);
}

TEST(PackRectangleTest, SplitsAlongTheLargerLeftover)
{
    SPackNode root;
    root.m_Width = 16;
    root.m_Height = 8;

    SPackNode* first = PackRectangle(&root, CVector2i{4, 4});
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(root.m_First && root.m_Second);
    EXPECT_EQ(root.m_First->m_Width, 4);
    EXPECT_EQ(root.m_First->m_Height, 8);
    EXPECT_EQ(root.m_Second->m_X, 4);
    EXPECT_EQ(root.m_Second->m_Width, 12);
    EXPECT_EQ(root.m_Second->m_Height, 8);
    EXPECT_EQ(first, root.m_First->m_First.get());
    EXPECT_TRUE(first->m_Used);

    const int32_t expected[][2] = {{0, 0}, {0, 4}, {4, 0}};
    SPackNode* placed[3] = {first, PackRectangle(&root, CVector2i{4, 4}), PackRectangle(&root, CVector2i{4, 4})};
    for (int index = 0; index < 3; ++index)
    {
        ASSERT_NE(placed[index], nullptr) << index;
        EXPECT_EQ(placed[index]->m_X, expected[index][0]) << index;
        EXPECT_EQ(placed[index]->m_Y, expected[index][1]) << index;
        EXPECT_EQ(placed[index]->m_Width, 4);
        EXPECT_EQ(placed[index]->m_Height, 4);
    }

    DestroyPackTree(&root);
    EXPECT_FALSE(root.m_First);
    EXPECT_FALSE(root.m_Second);
}

TEST(PackRectangleTest, TooLargeAndExactFits)
{
    SPackNode root;
    root.m_Width = 8;
    root.m_Height = 8;
    EXPECT_EQ(PackRectangle(&root, CVector2i{9, 1}), nullptr);
    EXPECT_EQ(PackRectangle(&root, CVector2i{1, 9}), nullptr);
    EXPECT_FALSE(root.m_First);

    EXPECT_EQ(PackRectangle(&root, CVector2i{8, 8}), &root);
    EXPECT_TRUE(root.m_Used);
    EXPECT_EQ(PackRectangle(&root, CVector2i{1, 1}), nullptr);
    EXPECT_EQ(PackRectangle(&root, CVector2i{8, 8}), nullptr);

    EXPECT_EQ(PackRectangle(nullptr, CVector2i{1, 1}), nullptr);
    SPackNode other;
    other.m_Width = 8;
    other.m_Height = 8;
    EXPECT_EQ(PackRectangle(&other, CVector2i{-1, 2}), nullptr);
    EXPECT_FALSE(other.m_First);
}

TEST(PackRectangleTest, PlacedRectanglesNeverOverlapAndStayInBounds)
{
    for (uint32_t seed = 1; seed <= 5; ++seed)
    {
        SPackNode root;
        root.m_X = 10;
        root.m_Y = 20;
        root.m_Width = 256;
        root.m_Height = 192;
        SHashRandom random{0, seed};
        std::vector<const SPackNode*> placed;
        int32_t refused = 0;
        for (int attempt = 0; attempt < 400; ++attempt)
        {
            const CVector2i size{1 + static_cast<int32_t>(random.NextInt() % 40),
                                 1 + static_cast<int32_t>(random.NextInt() % 40)};
            const SPackNode* node = PackRectangle(&root, size);
            if (node == nullptr)
            {
                ++refused;
                continue;
            }
            ASSERT_EQ(node->m_Width, size.x);
            ASSERT_EQ(node->m_Height, size.y);
            ASSERT_TRUE(node->m_Used);
            ASSERT_FALSE(node->m_First);
            ASSERT_GE(node->m_X, 10);
            ASSERT_GE(node->m_Y, 20);
            ASSERT_LE(node->m_X + node->m_Width, 10 + 256);
            ASSERT_LE(node->m_Y + node->m_Height, 20 + 192);
            for (const SPackNode* other : placed)
            {
                ASSERT_NE(other, node);
                const bool apart =
                    node->m_X + node->m_Width <= other->m_X || other->m_X + other->m_Width <= node->m_X ||
                    node->m_Y + node->m_Height <= other->m_Y || other->m_Y + other->m_Height <= node->m_Y;
                ASSERT_TRUE(apart) << "seed " << seed << " attempt " << attempt;
            }
            placed.push_back(node);
        }
        // The area fills up: some requests are refused and many are placed.
        EXPECT_GT(refused, 0);
        EXPECT_GT(placed.size(), 30u);
    }
}
