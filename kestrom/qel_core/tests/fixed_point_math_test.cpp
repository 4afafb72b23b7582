#include "math/qel_fixed_point_math.h"
#include "math/qel_hash_random.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

CFixedPoint Raw(int64_t raw)
{
    return CFixedPoint::FromRaw(raw);
}

}  // namespace

TEST(FixedPointRoundTest, HalvesRoundAwayFromZero)
{
    const int64_t cases[][2] = {
        {1499, 1},
        {1500, 2},
        {2500, 3},
        {499, 0},
        {500, 1},
        {0, 0},
        {-499, 0},
        {-500, -1},
        {-1499, -1},
        {-1500, -2},
        {-2500, -3},
        {999999, 1000},
        {-999500, -1000},
        {INT64_MAX, INT64_MAX / 1000 + 1},
        {INT64_MIN, INT64_MIN / 1000 - 1},
        {-1, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(FixedPointRoundToInt(Raw(c[0])), c[1]) << c[0];
    }
}

TEST(FixedPointSqrtTest, ExactResults)
{
    // These values, including the small errors, are part of every game's deterministic behaviour.
    const int64_t cases[][2] = {
        {0, 0},
        {-2, 0},
        {1, 31},
        {10, 100},
        {50, 223},
        {100, 316},
        {101, 319},
        {250, 501},
        {1000, 1001},
        {2000, 1415},
        {4000, 2000},
        {9000, 3001},
        {100000, 10001},
        {1000000, 31623},
        {199363199, 446502},
        {199363200, 446510},
        {1000000000, 1000010},
        {1000000000000, 31623000},
        {INT64_MIN, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(FixedPointSqrt(Raw(c[0])).GetRaw(), c[1]) << c[0];
    }
}

TEST(FixedPointSqrtTest, StaysCloseToTheTrueRootOverTheWholeRange)
{
    SHashRandom random{1, 2};
    std::vector<int64_t> values;
    for (int64_t value = 1; value < 3000; ++value)
    {
        values.push_back(value);
    }
    for (int draw = 0; draw < 20000; ++draw)
    {
        // Spread over every magnitude up to the largest raw value.
        const double exponent = random.NextUnitFloat() * 18.96;
        values.push_back(static_cast<int64_t>(std::pow(10.0, exponent)));
    }
    values.push_back(INT64_MAX);
    for (int64_t value : values)
    {
        const double exact = std::sqrt(static_cast<double>(value) / 1000.0) * 1000.0;
        const double result = static_cast<double>(FixedPointSqrt(Raw(value)).GetRaw());
        ASSERT_LE(std::fabs(result - exact), 2.0 + 1e-4 * exact) << value;
    }
}

TEST(FixedPointSqrtTest, NewtonIsTheRootBelowItsLimit)
{
    const int64_t values[] = {101, 1000, 2000, 123456, 99999999, 199363199};
    for (int64_t value : values)
    {
        EXPECT_EQ(FixedPointSqrtNewton(Raw(value)), FixedPointSqrt(Raw(value))) << value;
    }
    EXPECT_EQ(FixedPointSqrtNewton(Raw(0)).GetRaw(), 0);
    EXPECT_EQ(FixedPointSqrtNewton(Raw(-5000)).GetRaw(), 0);
    // Inputs below what the square root passes on run unscaled; 1 starts at an estimate of 0 and stops there
    // instead of dividing by zero.
    EXPECT_EQ(FixedPointSqrtNewton(Raw(2)).GetRaw(), 54);
    EXPECT_EQ(FixedPointSqrtNewton(Raw(100)).GetRaw(), 317);
    EXPECT_EQ(FixedPointSqrtNewton(Raw(1)).GetRaw(), 0);
}

TEST(FixedPointSqrtTest, NewtonRefusesInputsThatWouldOverflow)
{
    CScopedRecordingLogger log;
    const CFixedPoint huge = Raw(int64_t{1} << 62);
    EXPECT_EQ(FixedPointSqrtNewton(huge), FixedPointSqrt(huge));
    ASSERT_EQ(log.GetLines().size(), 1u);
    EXPECT_TRUE(log.Contains("out of range"));
}
