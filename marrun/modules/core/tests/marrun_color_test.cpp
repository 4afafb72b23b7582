#include "marrun_color.h"

#include "named_color_database.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
CFixedPoint Fp(int64_t thousandths)
{
    return CFixedPoint::FromRaw(thousandths);
}

std::vector<CFixedPoint> Values(std::initializer_list<int64_t> thousandths)
{
    std::vector<CFixedPoint> values;
    for (int64_t value : thousandths)
        values.push_back(Fp(value));
    return values;
}

// Distance on the hue circle, in thousandths of a turn.
int64_t HueDistance(int64_t first, int64_t second)
{
    const int64_t distance = std::llabs(first - second) % 1000;
    return std::min(distance, 1000 - distance);
}

// Installs a named-colour table for one test.
class CScopedNamedColors
{
public:
    CScopedNamedColors() { SetNamedColorDatabase(&m_Database); }
    ~CScopedNamedColors() { SetNamedColorDatabase(nullptr); }
    CNamedColorDatabase& Get() { return m_Database; }

private:
    CNamedColorDatabase m_Database;
};
}  // namespace

TEST(MarrunColor, NewColorIsOpaqueWhite)
{
    const CMarrunColor color;
    EXPECT_EQ(color.GetColor(), 0xFFFFFFFFu);

    const CMarrunColor orange(0x80FF8000);
    EXPECT_EQ(orange.GetAlpha(), 0x80);
    EXPECT_EQ(orange.GetRed(), 0xFF);
    EXPECT_EQ(orange.GetGreen(), 0x80);
    EXPECT_EQ(orange.GetBlue(), 0x00);
}

TEST(MarrunColor, FractionsAndBytes)
{
    struct SFractionCase
    {
        int64_t thousandths;
        uint8_t byte;
    };
    static const SFractionCase kFractions[] = {
        {0, 0},      {1, 0},      {4, 1},           {500, 127}, {999, 254},
        {1000, 255}, {2000, 255}, {INT64_MAX, 255}, {-100, 0},  {INT64_MIN, 0},
    };
    for (const SFractionCase& c : kFractions)
        EXPECT_EQ(CMarrunColor::FractionToByte(Fp(c.thousandths)), c.byte) << c.thousandths;

    struct SByteCase
    {
        uint8_t byte;
        int64_t thousandths;
    };
    static const SByteCase kBytes[] = {{0, 0}, {1, 3}, {127, 498}, {128, 501}, {254, 996}, {255, 1000}};
    for (const SByteCase& c : kBytes)
        EXPECT_EQ(CMarrunColor::ByteToFraction(c.byte).GetRaw(), c.thousandths) << int(c.byte);

    // Both ways truncate, so a byte through a fraction and back loses at most one step.
    for (int byte = 0; byte < 256; ++byte)
    {
        const int back = CMarrunColor::FractionToByte(CMarrunColor::ByteToFraction(static_cast<uint8_t>(byte)));
        EXPECT_TRUE(back == byte || back == byte - 1) << byte << " came back as " << back;
    }
    EXPECT_EQ(CMarrunColor::FractionToByte(CMarrunColor::ByteToFraction(255)), 255);
}

TEST(MarrunColor, RgbValues)
{
    struct SCase
    {
        std::vector<CFixedPoint> values;
        bool countOk;
        uint32_t expected;
    };
    const uint32_t kBefore = 0x12345678;
    const SCase kCases[] = {
        {Values({1000, 1000, 1000}), true, 0xFFFFFFFF},  // 1 1 1: fractions, white
        {Values({2000, 1000, 1000}), true, 0xFF020101},  // 2 1 1: whole values
        {Values({255000, 0, 0, 128000}), true, 0x80FF0000},
        {Values({255000, 0, 0}), true, 0xFFFF0000},
        {Values({500, 500, 500}), true, 0xFF7F7F7F},
        {Values({300000, -5000, 10000}), true, 0xFFFF000A},  // clamped
        {Values({10000, 20000, 30000}), true, 0xFF0A141E},
        {Values({10500, 20999, 30001}), true, 0xFF0A141E},  // whole values drop their fractions
        {Values({0, 0, 0}), true, 0xFF000000},
        {Values({0, 1000, 0}), true, 0xFF00FF00},
        {Values({1000, 1000, 1000, 500}), true, 0x7FFFFFFF},
        {Values({255000, 255000, 255000, 500}), true, 0x00FFFFFF},  // one whole value makes all whole
        {Values({-1000, 500, 2000}), true, 0xFF000002},
        {Values({1000, 2000}), false, kBefore},
        {Values({}), false, kBefore},
        {Values({10000, 20000, 30000, 40000, 50000}), false, 0x280A141E},  // only the first four count
    };
    for (const SCase& c : kCases)
    {
        CMarrunColor color(kBefore);
        EXPECT_EQ(color.SetFromRgbValues(c.values.data(), static_cast<int32_t>(c.values.size())), c.countOk)
            << std::hex << c.expected;
        EXPECT_EQ(color.GetColor(), c.expected) << std::hex << c.expected;
    }
}

TEST(MarrunColor, WholeChannelsOfZeroAndOneReadAsFractions)
{
    // A colour written as its channel values 1 0 1 comes back as fractions: the rule stored files depend on.
    const std::vector<CFixedPoint> written = Values({1000, 0, 1000});
    CMarrunColor color;
    ASSERT_TRUE(color.SetFromRgbValues(written.data(), 3));
    EXPECT_EQ(color.GetColor(), 0xFFFF00FFu);

    // Any channel above 1 keeps the written values whole.
    const std::vector<CFixedPoint> other = Values({1000, 0, 2000});
    ASSERT_TRUE(color.SetFromRgbValues(other.data(), 3));
    EXPECT_EQ(color.GetColor(), 0xFF010002u);
}

TEST(MarrunColor, HsvValues)
{
    struct SCase
    {
        std::vector<CFixedPoint> values;
        bool countOk;
        uint32_t expected;
    };
    const uint32_t kBefore = 0x12345678;
    const SCase kCases[] = {
        {Values({0, 1000, 1000}), true, 0xFFFF0000},
        {Values({500, 0, 250}), true, 0xFF3F3F3F},
        {Values({1000, 1000, 1000}), true, 0xFFFF0000},  // a full turn is red again
        {Values({333, 1000, 1000}), true, 0xFF00FF00},
        {Values({500, 1000, 1000}), true, 0xFF00FFFF},
        {Values({666, 1000, 1000}), true, 0xFF0001FF},
        {Values({166, 1000, 1000}), true, 0xFFFFFD00},
        {Values({0, 500, 1000}), true, 0xFFFF7F7F},
        {Values({0, 1000, 1000, 500}), true, 0x7FFF0000},
        {Values({0, 1000, 1000, -500}), true, 0x00FF0000},
        {Values({-250, 1000, 1000}), true, 0xFFFF007F},  // every hue below 0 falls into the last sector
        {Values({INT64_MAX, INT64_MIN, INT64_MAX}), true, 0xFFFFFFFF},
        {Values({0, 1000}), false, kBefore},
        {Values({0, 1000, 1000, 1000, 0}), false, 0xFFFF0000},
    };
    for (const SCase& c : kCases)
    {
        CMarrunColor color(kBefore);
        EXPECT_EQ(color.SetFromHsvValues(c.values.data(), static_cast<int32_t>(c.values.size())), c.countOk)
            << std::hex << c.expected;
        EXPECT_EQ(color.GetColor(), c.expected) << std::hex << c.expected;
    }
}

TEST(MarrunColor, SetHsvKeepsAlphaAndSetAlpha)
{
    CMarrunColor color(0x12345678);
    color.SetHsv(Fp(0), Fp(1000), Fp(1000));
    EXPECT_EQ(color.GetColor(), 0x12FF0000u);

    color.SetAlpha(Fp(500));
    EXPECT_EQ(color.GetColor(), 0x7FFF0000u);
    color.SetAlpha(Fp(-1));
    EXPECT_EQ(color.GetColor(), 0x00FF0000u);
    color.SetAlpha(Fp(5000));
    EXPECT_EQ(color.GetColor(), 0xFFFF0000u);
}

TEST(MarrunColor, GetHsv)
{
    struct SCase
    {
        uint32_t color;
        int64_t hue;
        int64_t saturation;
        int64_t value;
    };
    static const SCase kCases[] = {
        {0xFFFF0000, 0, 1000, 1000},   {0xFF00FF00, 333, 1000, 1000}, {0xFF0000FF, 666, 1000, 1000},
        {0xFFFFFF00, 166, 1000, 1000}, {0xFFFF00FF, 833, 1000, 1000}, {0xFFFFFFFF, 0, 0, 1000},
        {0xFF000000, 0, 0, 0},         {0xFF7F7F7F, 0, 0, 498},       {0x00FF7F7F, 0, 502, 1000},
    };
    for (const SCase& c : kCases)
    {
        CFixedPoint hue;
        CFixedPoint saturation;
        CFixedPoint value;
        CMarrunColor(c.color).GetHsv(hue, saturation, value);
        EXPECT_EQ(hue.GetRaw(), c.hue) << std::hex << c.color;
        EXPECT_EQ(saturation.GetRaw(), c.saturation) << std::hex << c.color;
        EXPECT_EQ(value.GetRaw(), c.value) << std::hex << c.color;
    }
}

TEST(MarrunColor, RgbToHsvAndBackStaysClose)
{
    // Thousandths on both ways lose at most two steps of a channel.
    int maxError = 0;
    for (int red = 0; red < 256; red += 5)
        for (int green = 0; green < 256; green += 5)
            for (int blue = 0; blue < 256; blue += 5)
            {
                const uint32_t word = 0xFF000000u | (red << 16) | (green << 8) | blue;
                CFixedPoint hue;
                CFixedPoint saturation;
                CFixedPoint value;
                CMarrunColor(word).GetHsv(hue, saturation, value);
                CMarrunColor back(0xFF000000);
                back.SetHsv(hue, saturation, value);
                maxError = std::max({maxError, std::abs(back.GetRed() - red), std::abs(back.GetGreen() - green),
                                     std::abs(back.GetBlue() - blue)});
                ASSERT_LE(maxError, 2) << std::hex << word;
                ASSERT_EQ(back.GetAlpha(), 0xFF);
            }
}

TEST(MarrunColor, HsvToRgbAndBackStaysClose)
{
    for (int64_t hue = 0; hue < 1000; hue += 25)
        for (int64_t saturation = 200; saturation <= 1000; saturation += 100)
            for (int64_t value = 200; value <= 1000; value += 100)
            {
                CMarrunColor color;
                color.SetHsv(Fp(hue), Fp(saturation), Fp(value));
                CFixedPoint backHue;
                CFixedPoint backSaturation;
                CFixedPoint backValue;
                color.GetHsv(backHue, backSaturation, backValue);
                // One channel byte is 1/255 of the range: relative to the value for saturation, and to the
                // value times saturation (the spread of the channels) for the hue.
                const double valueShare = static_cast<double>(value) / 1000;
                const double spread = valueShare * static_cast<double>(saturation) / 1000;
                const double hueTolerance = 5 + 1000 / (255 * 6 * spread);
                const double saturationTolerance = 5 + 1000 / (255 * valueShare);
                EXPECT_LE(HueDistance(backHue.GetRaw(), hue), hueTolerance) << hue << " " << saturation << " " << value;
                EXPECT_LE(std::llabs(backSaturation.GetRaw() - saturation), saturationTolerance)
                    << hue << " " << saturation << " " << value;
                EXPECT_LE(std::llabs(backValue.GetRaw() - value), 8) << hue << " " << saturation << " " << value;
            }
}

TEST(MarrunColor, HexText)
{
    struct SCase
    {
        const char* text;
        bool read;
        uint32_t expected;
    };
    const uint32_t kBefore = 0x12345678;
    static const SCase kCases[] = {
        {"0xff00ff00", true, 0xFF00FF00},
        {"0x00ff00", true, 0x0000FF00},
        {"ff00ff00", true, 0xFF00FF00},
        {"80FF8000", true, 0x80FF8000},
        {"0", true, 0},
        {"-1", true, 0xFFFFFFFF},
        {"0x1ff00ff00", true, 0xFF00FF00},
        {"12zz", true, 0x12},
        {"zz", false, kBefore},
        {"", false, kBefore},
        {"-", false, kBefore},
    };
    for (const SCase& c : kCases)
    {
        CMarrunColor color(kBefore);
        EXPECT_EQ(color.SetFromHexText(c.text), c.read) << c.text;
        EXPECT_EQ(color.GetColor(), c.expected) << c.text;
    }
    CMarrunColor color(kBefore);
    EXPECT_FALSE(color.SetFromHexText(nullptr));
    EXPECT_EQ(color.GetColor(), kBefore);
}

TEST(MarrunColor, NamedColors)
{
    CMarrunColor color(0x12345678);
    color.SetFromName("red");
    EXPECT_EQ(color.GetColor(), 0xFFFF00FFu) << "without a table every name is the default";
    EXPECT_EQ(color.GetName(), "default");

    CScopedNamedColors names;
    names.Get().SetColor("red", CMarrunColor(0xFFFF0000));
    names.Get().SetColor("shadow", CMarrunColor(0x80000000));

    struct SCase
    {
        const char* name;
        uint32_t expected;
    };
    static const SCase kCases[] = {
        {"red", 0xFFFF0000}, {"shadow", 0x80000000}, {"Red", 0xFFFF00FF}, {"blue", 0xFFFF00FF}, {"", 0xFFFF00FF},
    };
    for (const SCase& c : kCases)
    {
        CMarrunColor named(0x12345678);
        named.SetFromName(c.name);
        EXPECT_EQ(named.GetColor(), c.expected) << c.name;
        EXPECT_EQ(named.GetName(), c.expected == 0xFFFF00FF ? "default" : c.name) << c.name;
        EXPECT_EQ(names.Get().FindColor(c.name).GetColor(), c.expected) << c.name;
    }

    // A name set again keeps its object and takes the new colour.
    const CMarrunColor* red = &names.Get().FindColor("red");
    names.Get().SetColor("red", CMarrunColor(0xFFEE0000));
    EXPECT_EQ(&names.Get().FindColor("red"), red);
    EXPECT_EQ(red->GetColor(), 0xFFEE0000u);

    // Many names: the table grows and every colour stays where it was.
    for (uint32_t index = 0; index < 500; ++index)
        names.Get().SetColor("colour_" + std::to_string(index), CMarrunColor(index));
    for (uint32_t index = 0; index < 500; ++index)
        EXPECT_EQ(names.Get().FindColor("colour_" + std::to_string(index)).GetColor(), index);
    EXPECT_EQ(&names.Get().FindColor("red"), red);
}
