#include "math/qel_spline_strip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace
{

CQelArray<SSplinePoint> MakePoints(std::initializer_list<SSplinePoint> list)
{
    CQelArray<SSplinePoint> points;
    for (const SSplinePoint& point : list)
    {
        points.Add(point);
    }
    return points;
}

CQelArray<STesselatedPoint> Tesselate(const SSplineStripSettings& settings, bool closed,
                                      const CQelArray<SSplinePoint>& points)
{
    CQelArray<STesselatedPoint> out;
    CQelInlineBufArray<STesselateData, 32> stack;
    TesselateSpline(settings, closed, points, out, stack);
    return out;
}

SSplineStripSettings AdaptiveSettings(float minSpan, float maxSpan, float maxAngle)
{
    SSplineStripSettings settings;
    settings.m_MinSpan = minSpan;
    settings.m_MaxSpan = maxSpan;
    settings.m_MaxAngle = maxAngle;
    return settings;
}

const CQelArray<SSplinePoint> kCurvyLine = MakePoints({{0, 0, 1}, {4, 3, 2}, {5, 9, 1}, {12, 10, 3}, {14, 2, 1}});

}  // namespace

TEST(SplineControlPointTest, ClosedLinesWrapAndOpenLinesMirror)
{
    const CQelArray<SSplinePoint> points = MakePoints({{0, 0, 1}, {1, 2, 3}, {5, 5, 5}});
    EXPECT_EQ(GetSplineControlPoint(true, points, -1), (SSplinePoint{5, 5, 5}));
    EXPECT_EQ(GetSplineControlPoint(true, points, 3), (SSplinePoint{0, 0, 1}));
    EXPECT_EQ(GetSplineControlPoint(true, points, 4), (SSplinePoint{1, 2, 3}));
    // Windows wider than the line wrap more than once.
    EXPECT_EQ(GetSplineControlPoint(true, points, -7), (SSplinePoint{5, 5, 5}));
    EXPECT_EQ(GetSplineControlPoint(false, points, -1), (SSplinePoint{-1, -2, -1}));
    EXPECT_EQ(GetSplineControlPoint(false, points, -5), (SSplinePoint{-1, -2, -1}));
    EXPECT_EQ(GetSplineControlPoint(false, points, 3), (SSplinePoint{9, 8, 7}));
    EXPECT_EQ(GetSplineControlPoint(false, points, 1), (SSplinePoint{1, 2, 3}));

    const CQelArray<SSplinePoint> single = MakePoints({{2, 3, 4}});
    EXPECT_EQ(GetSplineControlPoint(false, single, -1), (SSplinePoint{2, 3, 4}));
    EXPECT_EQ(GetSplineControlPoint(false, single, 1), (SSplinePoint{2, 3, 4}));
}

TEST(SplineEvaluationTest, TangentsFollowTheCurve)
{
    const SSplinePoint p0{0, 0, 1}, p1{3, 1, 1}, p2{4, 5, 2}, p3{9, 4, 1};
    for (int32_t kind : {SPLINE_KIND_BSPLINE, SPLINE_KIND_CATMULL_ROM})
    {
        for (float t : {0.0f, 0.2f, 0.5f, 0.9f, 1.0f})
        {
            const float h = 1e-3f;
            const SSplinePoint before = EvaluateSplinePoint(kind, t - h, p0, p1, p2, p3);
            const SSplinePoint after = EvaluateSplinePoint(kind, t + h, p0, p1, p2, p3);
            const CVector2f tangent = EvaluateSplineTangent(kind, t, p0, p1, p2, p3);
            const float dx = after.x - before.x;
            const float dy = after.y - before.y;
            const float length = std::sqrt(dx * dx + dy * dy);
            EXPECT_NEAR(tangent.Length(), 1.0f, 1e-5f);
            EXPECT_NEAR(tangent.x, dx / length, 1e-3f) << kind << " " << t;
            EXPECT_NEAR(tangent.y, dy / length, 1e-3f) << kind << " " << t;
        }
    }
    // Catmull-Rom passes through its inner control points, the B-spline only approaches them.
    const SSplinePoint start = EvaluateCatmullRom(0.0f, p0, p1, p2, p3);
    EXPECT_EQ(start, p1);
    EXPECT_EQ(EvaluateCatmullRom(1.0f, p0, p1, p2, p3), p2);
    const SSplinePoint bStart = EvaluateBSpline(0.0f, p0, p1, p2, p3);
    EXPECT_NEAR(bStart.x, (p0.x + 4 * p1.x + p2.x) / 6, 1e-5f);
    EXPECT_NEAR(bStart.w, (p0.w + 4 * p1.w + p2.w) / 6, 1e-5f);

    // A curve that stands still has no direction.
    const SSplinePoint still{1, 1, 1};
    const CVector2f none = EvaluateSplineTangent(SPLINE_KIND_BSPLINE, 0.5f, still, still, still, still);
    EXPECT_EQ(none, (CVector2f{0, 0}));
}

TEST(TesselateSplineTest, MinimumSpanOfOneNeverSplits)
{
    const SSplineStripSettings settings = AdaptiveSettings(1.0f, 0.01f, 0.001f);
    for (int32_t kind : {SPLINE_KIND_BSPLINE, SPLINE_KIND_CATMULL_ROM})
    {
        SSplineStripSettings kindSettings = settings;
        kindSettings.m_SplineKind = kind;
        const CQelArray<STesselatedPoint> open = Tesselate(kindSettings, false, kCurvyLine);
        ASSERT_EQ(open.GetSize(), 5);
        const CQelArray<STesselatedPoint> closed = Tesselate(kindSettings, true, kCurvyLine);
        ASSERT_EQ(closed.GetSize(), 5);
        for (int32_t index = 0; index < 5; ++index)
        {
            const SSplinePoint expected = EvaluateSplinePoint(
                kind, 0.0f, GetSplineControlPoint(true, kCurvyLine, index - 1), kCurvyLine[index],
                GetSplineControlPoint(true, kCurvyLine, index + 1), GetSplineControlPoint(true, kCurvyLine, index + 2));
            EXPECT_EQ(closed[index].x, expected.x);
            EXPECT_EQ(closed[index].y, expected.y);
            EXPECT_EQ(closed[index].w, expected.w);
        }
        // Catmull-Rom starts each segment on its input point; so does the open line's end.
        if (kind == SPLINE_KIND_CATMULL_ROM)
        {
            EXPECT_EQ(open[2].x, kCurvyLine[2].x);
            EXPECT_EQ(open[4].y, kCurvyLine[4].y);
        }
    }
}

TEST(TesselateSplineTest, StraightSegmentIsSplitOnceByTheMaximumSpan)
{
    const CQelArray<SSplinePoint> points = MakePoints({{0, 0, 2}, {8, 4, 2}});
    const CQelArray<STesselatedPoint> out = Tesselate(AdaptiveSettings(0.25f, 0.5f, 0.2f), false, points);
    ASSERT_EQ(out.GetSize(), 3);
    // The mirrored control points keep a straight line straight through its ends.
    const float expected[3][2] = {{0, 0}, {4, 2}, {8, 4}};
    for (int32_t index = 0; index < 3; ++index)
    {
        EXPECT_NEAR(out[index].x, expected[index][0], 1e-5f) << index;
        EXPECT_NEAR(out[index].y, expected[index][1], 1e-5f) << index;
        EXPECT_NEAR(out[index].tangentX, 2.0f / std::sqrt(5.0f), 1e-5f);
        EXPECT_NEAR(out[index].tangentY, 1.0f / std::sqrt(5.0f), 1e-5f);
        EXPECT_NEAR(out[index].w, 2.0f, 1e-5f);
    }
}

TEST(TesselateSplineTest, AdaptiveSplitsFollowTheBend)
{
    for (bool useTangent : {false, true})
    {
        SSplineStripSettings coarse = AdaptiveSettings(0.01f, 0.25f, 0.5f);
        SSplineStripSettings fine = AdaptiveSettings(0.01f, 0.25f, 0.05f);
        coarse.m_UseTangent = useTangent;
        fine.m_UseTangent = useTangent;
        const CQelArray<STesselatedPoint> few = Tesselate(coarse, false, kCurvyLine);
        const CQelArray<STesselatedPoint> many = Tesselate(fine, false, kCurvyLine);
        // The maximum span alone cuts every segment into quarters.
        EXPECT_GE(few.GetSize(), 4 * 4 + 1);
        EXPECT_GT(many.GetSize(), few.GetSize());
        // Points run along the curve: from the first input point to the last, each step short.
        EXPECT_NEAR(many[0].x, 0.0f, 1e-4f);
        EXPECT_NEAR(many[many.GetSize() - 1].x, 14.0f, 1e-4f);
        for (int32_t index = 1; index < many.GetSize(); ++index)
        {
            const float dx = many[index].x - many[index - 1].x;
            const float dy = many[index].y - many[index - 1].y;
            EXPECT_LT(std::sqrt(dx * dx + dy * dy), 3.0f) << index;
        }
    }
}

TEST(TesselateSplineTest, FixedPiecesPerSegment)
{
    SSplineStripSettings settings;
    settings.m_PiecesPerSegment = 4;
    const CQelArray<SSplinePoint> points = MakePoints({{0, 0, 1}, {4, 0, 1}, {4, 4, 1}});
    EXPECT_EQ(Tesselate(settings, false, points).GetSize(), 9);
    EXPECT_EQ(Tesselate(settings, true, points).GetSize(), 12);

    const CQelArray<STesselatedPoint> open = Tesselate(settings, false, points);
    const SSplinePoint quarter =
        EvaluateBSpline(0.25f, GetSplineControlPoint(false, points, -1), points[0], points[1], points[2]);
    EXPECT_EQ(open[1].x, quarter.x);
    EXPECT_EQ(open[1].y, quarter.y);
}

TEST(TesselateSplineTest, DegenerateInputEndsAndStaysFinite)
{
    const CQelArray<SSplinePoint> same = MakePoints({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
    // Settings that would split for ever: a curve standing still never satisfies the angle test.
    SSplineStripSettings settings = AdaptiveSettings(0.0f, 0.0f, 0.0f);
    settings.m_UseTangent = true;
    SSplineBuildData data;
    for (const SSplinePoint& point : same)
    {
        data.m_Points.Add(point);
    }
    BuildSplineMesh(settings, false, data);
    EXPECT_GT(data.m_TesselatedPoints.GetSize(), 0);
    for (const SSplineStripVertex& vertex : data.m_Strip)
    {
        EXPECT_TRUE(std::isfinite(vertex.u));
        EXPECT_TRUE(std::isfinite(vertex.x));
        EXPECT_TRUE(std::isfinite(vertex.directionX));
    }

    EXPECT_EQ(Tesselate(settings, false, MakePoints({{1, 2, 3}})).GetSize(), 0);
    EXPECT_EQ(Tesselate(settings, false, CQelArray<SSplinePoint>()).GetSize(), 0);
    EXPECT_EQ(Tesselate(settings, true, CQelArray<SSplinePoint>()).GetSize(), 0);
}

TEST(SmoothSplineTest, StraightEvenLineStaysAndEndsNeverMove)
{
    SSplineStripSettings settings;
    settings.m_SmoothKernelSize = 1;
    settings.m_SmoothFadeDistance = 1;
    settings.m_SmoothIterations = 3;
    CQelArray<SSplinePoint> points = MakePoints({{0, 0, 1}, {1, 2, 1}, {2, 4, 1}, {3, 6, 1}, {4, 8, 1}});
    CQelArray<SSplinePoint> scratch;
    SmoothSpline(settings, false, points, scratch);
    ASSERT_EQ(points.GetSize(), 5);
    for (int32_t index = 0; index < 5; ++index)
    {
        EXPECT_NEAR(points[index].x, static_cast<float>(index), 1e-5f);
        EXPECT_NEAR(points[index].y, 2.0f * static_cast<float>(index), 1e-5f);
    }

    for (bool closed : {false, true})
    {
        CQelArray<SSplinePoint> zigzag = MakePoints({{0, 0, 1}, {1, 3, 1}, {2, -3, 5}, {3, 3, 1}, {4, 0, 1}});
        SmoothSpline(settings, closed, zigzag, scratch);
        EXPECT_EQ(zigzag[0], (SSplinePoint{0, 0, 1}));
        EXPECT_EQ(zigzag[4], (SSplinePoint{4, 0, 1}));
        EXPECT_LT(std::fabs(zigzag[2].y), 3.0f);
        EXPECT_LT(zigzag[2].w, 5.0f);
    }
}

TEST(SmoothSplineTest, FadeBlendsInTowardTheEnds)
{
    SSplineStripSettings settings;
    settings.m_SmoothKernelSize = 1;
    settings.m_SmoothFadeDistance = 2;
    settings.m_SmoothIterations = 1;
    CQelArray<SSplinePoint> points = MakePoints({{0, 0, 0}, {1, 3, 0}, {2, 0, 0}, {3, 3, 0}, {4, 0, 0}});
    CQelArray<SSplinePoint> scratch;
    SmoothSpline(settings, false, points, scratch);
    // Point 1 is one point from the end: half of the way to its average 1.
    EXPECT_NEAR(points[1].y, 3.0f + (1.0f - 3.0f) * 0.5f, 1e-5f);
    // Point 2 is two points from either end: all the way to its average 2.
    EXPECT_NEAR(points[2].y, 2.0f, 1e-5f);
}

TEST(SmoothSplineTest, WideKernelOnAShortClosedLine)
{
    SSplineStripSettings settings;
    settings.m_SmoothKernelSize = 10;
    settings.m_SmoothIterations = 2;
    CQelArray<SSplinePoint> points = MakePoints({{0, 0, 1}, {4, 0, 1}, {4, 4, 1}, {0, 4, 1}});
    CQelArray<SSplinePoint> scratch;
    SmoothSpline(settings, true, points, scratch);
    EXPECT_TRUE(std::isfinite(points[1].x));
    EXPECT_TRUE(std::isfinite(points[2].y));
}

TEST(SplineStripTest, OpenStripVerticesAndTextureCoordinates)
{
    struct SCase
    {
        float length;
        float scale;
        float expectedRepeats;
    };
    const SCase cases[] = {{3.4f, 1.0f, 3.0f}, {3.5f, 1.0f, 4.0f}, {1.7f, 2.0f, 3.0f}, {0.2f, 1.0f, 0.0f}};
    for (const SCase& c : cases)
    {
        CQelArray<STesselatedPoint> points;
        points.Add(STesselatedPoint{0, 0, 1, 0, 2});
        points.Add(STesselatedPoint{c.length / 2, 0, 1, 0, 2});
        points.Add(STesselatedPoint{c.length, 0, 1, 0, 2});
        SSplineStripSettings settings;
        settings.m_TextureScale = c.scale;
        CQelArray<SSplineStripVertex> strip;
        BuildSplineStrip(settings, false, points, strip);
        ASSERT_EQ(strip.GetSize(), 2 * 3 + 4);
        EXPECT_EQ(strip[0].u, 0.0f);
        EXPECT_NEAR(strip[4].u, c.expectedRepeats / 2, 1e-5f) << c.length;
        EXPECT_NEAR(strip[strip.GetSize() - 1].u, c.expectedRepeats, 1e-5f) << c.length;
    }

    CQelArray<STesselatedPoint> points;
    points.Add(STesselatedPoint{0, 0, 1, 0, 2});
    points.Add(STesselatedPoint{3, 0, 1, 0, 4});
    CQelArray<SSplineStripVertex> strip;
    BuildSplineStrip(SSplineStripSettings{}, false, points, strip);
    ASSERT_EQ(strip.GetSize(), 8);
    // A A A B, then A B B B: the left vertex (v = 1) is offset to -y for a ribbon running along +x.
    const float expected[8][4] = {{0, -1, 0, 1}, {0, -1, 0, 1}, {0, -1, 0, 1}, {0, 1, 0, 0},
                                  {3, -2, 3, 1}, {3, 2, 3, 0},  {3, 2, 3, 0},  {3, 2, 3, 0}};
    for (int32_t index = 0; index < 8; ++index)
    {
        EXPECT_FLOAT_EQ(strip[index].x, expected[index][0]) << index;
        EXPECT_FLOAT_EQ(strip[index].y, expected[index][1]) << index;
        EXPECT_FLOAT_EQ(strip[index].u, expected[index][2]) << index;
        EXPECT_FLOAT_EQ(strip[index].v, expected[index][3]) << index;
        EXPECT_EQ(strip[index].directionX, 1.0f);
        EXPECT_EQ(strip[index].directionY, 0.0f);
    }
}

TEST(SplineStripTest, ClosedStripReturnsToItsStart)
{
    CQelArray<STesselatedPoint> points;
    points.Add(STesselatedPoint{0, 0, 1, 0, 1});
    points.Add(STesselatedPoint{2, 0, 0, 1, 1});
    points.Add(STesselatedPoint{2, 2, -1, 0, 1});
    points.Add(STesselatedPoint{0, 2, 0, -1, 1});
    for (bool useTangent : {false, true})
    {
        SSplineStripSettings settings;
        settings.m_UseTangent = useTangent;
        settings.m_TextureScale = 0.55f;
        CQelArray<SSplineStripVertex> strip;
        BuildSplineStrip(settings, true, points, strip);
        ASSERT_EQ(strip.GetSize(), 2 * (4 + 1) + 4);
        const SSplineStripVertex& first = strip[2];
        const SSplineStripVertex& last = strip[strip.GetSize() - 4];
        EXPECT_EQ(first.u, 0.0f);
        // Total scaled length 4.4 repeats the texture 4 times.
        EXPECT_NEAR(last.u, 4.0f, 1e-5f);
        EXPECT_FLOAT_EQ(last.x, first.x);
        EXPECT_FLOAT_EQ(last.y, first.y);
    }
}

TEST(SplineStripTest, ZeroLengthStripHasFiniteCoordinates)
{
    CQelArray<STesselatedPoint> points;
    points.Add(STesselatedPoint{1, 1, 1, 0, 1});
    points.Add(STesselatedPoint{1, 1, 1, 0, 1});
    CQelArray<SSplineStripVertex> strip;
    BuildSplineStrip(SSplineStripSettings{}, true, points, strip);
    ASSERT_EQ(strip.GetSize(), 2 * 3 + 4);
    for (const SSplineStripVertex& vertex : strip)
    {
        EXPECT_TRUE(std::isfinite(vertex.u));
        EXPECT_TRUE(std::isfinite(vertex.x));
    }
    BuildSplineStrip(SSplineStripSettings{}, true, CQelArray<STesselatedPoint>(), strip);
    EXPECT_EQ(strip.GetSize(), 0);
}

TEST(BuildSplineMeshTest, RunsTheThreeStepsAndReusesItsArrays)
{
    SSplineStripSettings settings = AdaptiveSettings(0.05f, 0.5f, 0.1f);
    settings.m_SmoothIterations = 2;
    settings.m_SmoothKernelSize = 1;
    settings.m_SmoothFadeDistance = 2;
    settings.m_UseTangent = true;

    SSplineBuildData data;
    BuildSplineMesh(settings, false, data);
    EXPECT_EQ(data.m_Strip.GetSize(), 0);

    for (const SSplinePoint& point : kCurvyLine)
    {
        data.m_Points.Add(point);
    }
    BuildSplineMesh(settings, false, data);
    const int32_t tesselated = data.m_TesselatedPoints.GetSize();
    EXPECT_GT(tesselated, 5);
    EXPECT_EQ(data.m_Strip.GetSize(), 2 * tesselated + 4);
    EXPECT_EQ(data.m_SmoothScratch.GetSize(), 5);
    // Ordinary segments stay within the pieces kept in place.
    EXPECT_EQ(data.m_Stack.GetCapacity(), 32);

    // Without points the strip is emptied, the other arrays are left alone.
    data.m_Points.Clear();
    BuildSplineMesh(settings, false, data);
    EXPECT_EQ(data.m_Strip.GetSize(), 0);
}

TEST(TesselateSplineTest, InvalidKindFallsBackToBSpline)
{
    SSplineStripSettings bad = AdaptiveSettings(1.0f, 1.0f, 1.0f);
    bad.m_SplineKind = 7;
    const CQelArray<STesselatedPoint> out = Tesselate(bad, false, kCurvyLine);
    const CQelArray<STesselatedPoint> reference = Tesselate(AdaptiveSettings(1.0f, 1.0f, 1.0f), false, kCurvyLine);
    ASSERT_EQ(out.GetSize(), reference.GetSize());
    for (int32_t index = 0; index < out.GetSize(); ++index)
    {
        EXPECT_EQ(out[index].x, reference[index].x);
    }
}
