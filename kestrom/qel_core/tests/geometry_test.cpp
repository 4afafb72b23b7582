#include "math/qel_geometry.h"

#include <gtest/gtest.h>

namespace
{

const CVector3f kUnitMin{0, 0, 0};
const CVector3f kUnitMax{1, 1, 1};

}  // namespace

TEST(RayBoxTest, SlabParametersAlongAndAgainstTheRay)
{
    float tNear = 0.0f;
    float tFar = 0.0f;
    ASSERT_TRUE(RayIntersectsBox({-5, 0.5f, 0.5f}, {1, 0, 0}, kUnitMin, kUnitMax, tNear, tFar));
    EXPECT_FLOAT_EQ(tNear, 5.0f);
    EXPECT_FLOAT_EQ(tFar, 6.0f);

    // Boxes behind the origin are reported too; the caller decides.
    ASSERT_TRUE(RayIntersectsBox({-5, 0.5f, 0.5f}, {-1, 0, 0}, kUnitMin, kUnitMax, tNear, tFar));
    EXPECT_FLOAT_EQ(tNear, -6.0f);
    EXPECT_FLOAT_EQ(tFar, -5.0f);

    // Parameters are in units of the direction's length.
    ASSERT_TRUE(RayIntersectsBox({-5, 0.5f, 0.5f}, {2, 0, 0}, kUnitMin, kUnitMax, tNear, tFar));
    EXPECT_FLOAT_EQ(tNear, 2.5f);
    EXPECT_FLOAT_EQ(tFar, 3.0f);

    // A diagonal ray enters through one face and leaves through another.
    ASSERT_TRUE(RayIntersectsBox({-1, -0.5f, 0.25f}, {1, 1, 0}, kUnitMin, kUnitMax, tNear, tFar));
    EXPECT_FLOAT_EQ(tNear, 1.0f);
    EXPECT_FLOAT_EQ(tFar, 1.5f);
}

TEST(RayBoxTest, MissesAndParallelSlabs)
{
    float tNear = 0.0f;
    float tFar = 0.0f;
    // Parallel to the y slab and outside it: the infinite slab parameters reject it.
    EXPECT_FALSE(RayIntersectsBox({-5, 2, 0.5f}, {1, 0, 0}, kUnitMin, kUnitMax, tNear, tFar));
    EXPECT_FALSE(RayIntersectsBox({-5, 0.5f, -3}, {1, 0, 0}, kUnitMin, kUnitMax, tNear, tFar));
    // Passes beside the box diagonally.
    EXPECT_FALSE(RayIntersectsBox({-2, 0, 0.5f}, {1, 2, 0}, kUnitMin, kUnitMax, tNear, tFar));
    // Parallel inside the slab still hits.
    EXPECT_TRUE(RayIntersectsBox({0.5f, 0.5f, -4}, {0, 0, 1}, kUnitMin, kUnitMax, tNear, tFar));
    EXPECT_FLOAT_EQ(tNear, 4.0f);
    EXPECT_FLOAT_EQ(tFar, 5.0f);
}

TEST(RayBoxTest, RangeWindowIsOpen)
{
    struct SCase
    {
        float rangeStart;
        float rangeEnd;
        bool expected;
    };
    // The box spans t 5..6 along this ray.
    const SCase cases[] = {
        {0, 5, false}, {0, 5.01f, true}, {6, 10, false}, {5.99f, 10, true}, {5.2f, 5.4f, true}, {-10, -1, false},
    };
    for (const SCase& c : cases)
    {
        float t = -1.0f;
        EXPECT_EQ(RayIntersectsBoxInRange({-5, 0.5f, 0.5f}, {1, 0, 0}, c.rangeStart, c.rangeEnd, kUnitMin, kUnitMax, t),
                  c.expected)
            << c.rangeStart << ".." << c.rangeEnd;
        EXPECT_FLOAT_EQ(t, 5.0f);
    }
    float t = -1.0f;
    EXPECT_FALSE(RayIntersectsBoxInRange({-5, 2, 0.5f}, {1, 0, 0}, 0, 100, kUnitMin, kUnitMax, t));
}

TEST(RayTriangleTest, HitsMissesAndDegenerateTriangles)
{
    const CVector3f a{0, 0, 0};
    const CVector3f b{3, 0, 0};
    const CVector3f c{0, 3, 0};
    float t = -1.0f;

    EXPECT_TRUE(RayIntersectsTriangle({1, 1, -4}, {0, 0, 1}, a, b, c, t));
    EXPECT_FLOAT_EQ(t, 4.0f);
    EXPECT_TRUE(RayIntersectsTriangle({1, 1, 4}, {0, 0, -2}, a, b, c, t));
    EXPECT_FLOAT_EQ(t, 2.0f);

    // Behind the origin.
    EXPECT_FALSE(RayIntersectsTriangle({1, 1, 4}, {0, 0, 1}, a, b, c, t));

    // Misses the triangle but hits its plane: the plane parameter is still written.
    t = -1.0f;
    EXPECT_FALSE(RayIntersectsTriangle({2.5f, 2.5f, -4}, {0, 0, 1}, a, b, c, t));
    EXPECT_FLOAT_EQ(t, 4.0f);
    EXPECT_FALSE(RayIntersectsTriangle({-0.5f, 1, -4}, {0, 0, 1}, a, b, c, t));

    // In the triangle's plane.
    EXPECT_FALSE(RayIntersectsTriangle({-1, 1, 0}, {1, 0, 0}, a, b, c, t));
    EXPECT_FALSE(RayIntersectsTriangle({-1, 1, 0}, {1, 0, 1e-6f}, a, b, c, t));

    // Two equal corners never hit.
    EXPECT_FALSE(RayIntersectsTriangle({0, 0, -1}, {0, 0, 1}, a, a, c, t));

    // On the edge from b to c counts as a miss, on the edge from a to b as a hit.
    EXPECT_FALSE(RayIntersectsTriangle({1.5f, 1.5f, -1}, {0, 0, 1}, a, b, c, t));
    EXPECT_TRUE(RayIntersectsTriangle({1.5f, 0, -1}, {0, 0, 1}, a, b, c, t));
}

TEST(RayTriangleTest, CentroidOfTurnedTriangles)
{
    const CVector3f triangles[][3] = {
        {{1, 2, 3}, {4, -1, 2}, {0, 5, -2}},
        {{-10, 0, 0}, {0, 10, 0}, {0, 0, 10}},
        {{0.1f, 0.1f, 0.1f}, {0.3f, 0.1f, 0.2f}, {0.1f, 0.4f, 0.3f}},
    };
    const CVector3f origin{20, -30, 40};
    for (const auto& triangle : triangles)
    {
        const CVector3f centroid = (triangle[0] + triangle[1] + triangle[2]) / 3.0f;
        float t = -1.0f;
        EXPECT_TRUE(RayIntersectsTriangle(origin, centroid - origin, triangle[0], triangle[1], triangle[2], t));
        EXPECT_NEAR(t, 1.0f, 1e-4f);
    }
}

TEST(PointRectTest, SquaredDistance)
{
    struct SCase
    {
        CVector2f point;
        SRectf rect;
        float expected;
    };
    const SCase cases[] = {
        {{3, 4}, {0, 0, 1, 1}, 13},    {{0.5f, 2}, {0, 0, 1, 1}, 1},  {{0.5f, 0.5f}, {0, 0, 1, 1}, 0},
        {{1, 1}, {0, 0, 1, 1}, 0},     {{-2, 0.5f}, {0, 0, 1, 1}, 4}, {{-1, -1}, {0, 0, 1, 1}, 2},
        {{12, 25}, {10, 20, 4, 3}, 4},
    };
    for (const SCase& c : cases)
    {
        EXPECT_FLOAT_EQ(PointRectDistanceSquared(c.point, c.rect), c.expected) << c.point.x << "," << c.point.y;
    }
}
