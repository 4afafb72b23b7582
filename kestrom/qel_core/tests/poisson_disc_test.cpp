#include "math/qel_poisson_disc.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

// The object painter's settings.
SPoissonDiscParams PainterParams()
{
    SPoissonDiscParams params;
    params.m_FinalRadius = 0.75f;
    params.m_AnnulusFactor = 1.2f;
    params.m_Wrap = true;
    params.m_Seed = 1234;
    params.m_Progressive = true;
    params.m_Attempts = 30;
    params.m_ShrinkFactor = 0.98f;
    return params;
}

SPoissonDiscParams PlainParams(bool wrap, int32_t seed)
{
    SPoissonDiscParams params;
    params.m_AnnulusFactor = 2.0f;
    params.m_Wrap = wrap;
    params.m_Seed = seed;
    params.m_Attempts = 30;
    return params;
}

double WrappedDifference(double difference, double period)
{
    difference = std::fmod(std::fabs(difference), period);
    return std::min(difference, period - difference);
}

// Smallest distance between two points of the set, on the torus when wrapping.
double SmallestDistance(const CQelArray<CVector2f>& points, float width, float height, bool wrap)
{
    double smallest = 1e30;
    for (int32_t i = 0; i < points.GetSize(); ++i)
    {
        for (int32_t j = i + 1; j < points.GetSize(); ++j)
        {
            double dx = static_cast<double>(points[i].x) - points[j].x;
            double dy = static_cast<double>(points[i].y) - points[j].y;
            if (wrap)
            {
                dx = WrappedDifference(dx, width);
                dy = WrappedDifference(dy, height);
            }
            smallest = std::min(smallest, std::sqrt(dx * dx + dy * dy));
        }
    }
    return smallest;
}

CQelArray<CVector2f> Generate(const SPoissonDiscParams& params, CVector2f size, float r)
{
    CQelArray<CVector2f> points;
    CPoissonDiscSampler sampler(points, params, size);
    sampler.Generate(r);
    return points;
}

bool SamePoints(const CQelArray<CVector2f>& a, const CQelArray<CVector2f>& b)
{
    if (a.GetSize() != b.GetSize())
    {
        return false;
    }
    for (int32_t index = 0; index < a.GetSize(); ++index)
    {
        if (!(a[index] == b[index]))
        {
            return false;
        }
    }
    return true;
}

}  // namespace

TEST(PoissonDiscTest, SeedStartsTheGeneratorAtItsHash)
{
    CQelArray<CVector2f> points;
    CPoissonDiscSampler sampler(points, PainterParams(), CVector2f{16, 16});
    EXPECT_EQ(static_cast<uint32_t>(sampler.m_Random.m_Position), 0x89BACE37u);
    EXPECT_EQ(sampler.m_Random.m_Seed, 0u);
}

TEST(PoissonDiscTest, SameSeedGivesTheSamePoints)
{
    const CQelArray<CVector2f> first = Generate(PainterParams(), CVector2f{12, 9}, 0.75f);
    const CQelArray<CVector2f> second = Generate(PainterParams(), CVector2f{12, 9}, 0.75f);
    EXPECT_GT(first.GetSize(), 50);
    EXPECT_TRUE(SamePoints(first, second));

    SPoissonDiscParams other = PainterParams();
    other.m_Seed = 1235;
    EXPECT_FALSE(SamePoints(first, Generate(other, CVector2f{12, 9}, 0.75f)));
}

TEST(PoissonDiscTest, NegativeSeedDiffersFromRunToRun)
{
    SPoissonDiscParams params = PlainParams(false, -1);
    const CQelArray<CVector2f> first = Generate(params, CVector2f{10, 10}, 1.0f);
    // The counter moves on between runs; retry a few times in case two readings share their low bits.
    bool differs = false;
    for (int attempt = 0; attempt < 10 && !differs; ++attempt)
    {
        differs = !SamePoints(first, Generate(params, CVector2f{10, 10}, 1.0f));
    }
    EXPECT_TRUE(differs);
}

TEST(PoissonDiscTest, WrappedPointsKeepTheirDistanceAcrossTheEdges)
{
    struct SCase
    {
        CVector2f size;
        float r;
        bool progressive;
    };
    // Sizes that are no multiple of the cell size leave a partial last column and row; the narrow strip makes
    // progressive radii larger than its width.
    const SCase cases[] = {
        {{16, 16}, 0.75f, true}, {{10.3f, 7.9f}, 1.0f, false}, {{10.3f, 7.9f}, 0.6f, true},
        {{1, 10}, 0.3f, true},   {{5, 5}, 2.4f, false},
    };
    for (const SCase& c : cases)
    {
        for (int32_t seed : {1, 2, 3})
        {
            SPoissonDiscParams params = PainterParams();
            params.m_Progressive = c.progressive;
            params.m_Seed = seed;
            const CQelArray<CVector2f> points = Generate(params, c.size, c.r);
            ASSERT_GT(points.GetSize(), 1);
            for (const CVector2f& point : points)
            {
                ASSERT_GE(point.x, 0.0f);
                ASSERT_LE(point.x, c.size.x);
                ASSERT_GE(point.y, 0.0f);
                ASSERT_LE(point.y, c.size.y);
            }
            EXPECT_GE(SmallestDistance(points, c.size.x, c.size.y, true), c.r * (1.0 - 1e-5))
                << c.size.x << " x " << c.size.y << " seed " << seed;
        }
    }
}

TEST(PoissonDiscTest, UnwrappedPointsAreClampedOntoTheEdges)
{
    for (int32_t seed : {5, 6, 7})
    {
        const CVector2f size{9.5f, 6.25f};
        const CQelArray<CVector2f> points = Generate(PlainParams(false, seed), size, 0.8f);
        EXPECT_GE(SmallestDistance(points, size.x, size.y, false), 0.8 * (1.0 - 1e-5));
        int32_t onEdge = 0;
        for (const CVector2f& point : points)
        {
            ASSERT_GE(point.x, 0.0f);
            ASSERT_LE(point.x, size.x);
            ASSERT_GE(point.y, 0.0f);
            ASSERT_LE(point.y, size.y);
            onEdge += point.x == 0.0f || point.x == size.x || point.y == 0.0f || point.y == size.y;
        }
        EXPECT_GT(onEdge, 0);
    }
}

TEST(PoissonDiscTest, FillsTheRectangle)
{
    // Bridson's sampling leaves no hole wider than about the annulus: every probe lies near some point.
    const CVector2f size{12, 12};
    const float r = 0.7f;
    const CQelArray<CVector2f> points = Generate(PlainParams(true, 9), size, r);
    for (float y = 0.25f; y < size.y; y += 0.5f)
    {
        for (float x = 0.25f; x < size.x; x += 0.5f)
        {
            double nearest = 1e30;
            for (const CVector2f& point : points)
            {
                const double dx = WrappedDifference(point.x - x, size.x);
                const double dy = WrappedDifference(point.y - y, size.y);
                nearest = std::min(nearest, std::sqrt(dx * dx + dy * dy));
            }
            ASSERT_LT(nearest, 2.0 * r) << x << "," << y;
        }
    }
}

TEST(PoissonDiscTest, ZeroAttemptsAddOnlyTheFirstPoint)
{
    SPoissonDiscParams params = PlainParams(true, 3);
    params.m_Attempts = 0;
    const CQelArray<CVector2f> points = Generate(params, CVector2f{10, 10}, 1.0f);
    ASSERT_EQ(points.GetSize(), 1);
    EXPECT_GE(points[0].x, 0.0f);
    EXPECT_LE(points[0].x, 10.0f);
}

TEST(PoissonDiscTest, ProgressiveRunWithRadiusBeyondTheHalfDiagonalRunsNoPass)
{
    SPoissonDiscParams params = PainterParams();
    // Half-diagonal of 6 x 8 is 5.
    const CQelArray<CVector2f> points = Generate(params, CVector2f{6, 8}, 5.01f);
    EXPECT_EQ(points.GetSize(), 1);
}

TEST(PoissonDiscTest, ExistingPointsStayAndAreRespected)
{
    const CVector2f existing[] = {{1, 1}, {5, 5}, {9.5f, 2}, {9.99f, 9.99f}, {0, 10}};
    for (bool wrap : {false, true})
    {
        CQelArray<CVector2f> points;
        for (const CVector2f& point : existing)
        {
            points.Add(point);
        }
        CPoissonDiscSampler sampler(points, PlainParams(wrap, 11), CVector2f{10, 10});
        sampler.Generate(1.5f);
        ASSERT_GT(points.GetSize(), 10);
        for (int32_t index = 0; index < 5; ++index)
        {
            EXPECT_EQ(points[index], existing[index]);
        }
        // New points keep the distance from each other and from the old ones.
        for (int32_t i = 5; i < points.GetSize(); ++i)
        {
            for (int32_t j = 0; j < i; ++j)
            {
                double dx = static_cast<double>(points[i].x) - points[j].x;
                double dy = static_cast<double>(points[i].y) - points[j].y;
                if (wrap)
                {
                    dx = WrappedDifference(dx, 10);
                    dy = WrappedDifference(dy, 10);
                }
                ASSERT_GE(std::sqrt(dx * dx + dy * dy), 1.5 * (1.0 - 1e-5)) << i << " " << j;
            }
        }
    }
}

TEST(PoissonDiscTest, RefusesSettingsThatCannotEnd)
{
    struct SCase
    {
        const char* name;
        float annulus;
        float shrink;
        bool progressive;
        CVector2f size;
        float r;
    };
    const SCase cases[] = {
        {"annulus 1", 1.0f, 0.5f, false, {10, 10}, 1.0f},
        {"shrink 1", 1.5f, 1.0f, true, {10, 10}, 1.0f},
        {"zero radius", 1.5f, 0.5f, false, {10, 10}, 0.0f},
        {"no area", 1.5f, 0.5f, false, {0, 10}, 1.0f},
        {"radius too small for the area", 1.5f, 0.5f, false, {1e6f, 1e6f}, 1e-3f},
    };
    for (const SCase& c : cases)
    {
        CScopedRecordingLogger log;
        SPoissonDiscParams params = PlainParams(false, 1);
        params.m_AnnulusFactor = c.annulus;
        params.m_ShrinkFactor = c.shrink;
        params.m_Progressive = c.progressive;
        const CQelArray<CVector2f> points = Generate(params, c.size, c.r);
        EXPECT_LE(points.GetSize(), 1) << c.name;
        EXPECT_EQ(log.GetLines().size(), 1u) << c.name;
    }
}
