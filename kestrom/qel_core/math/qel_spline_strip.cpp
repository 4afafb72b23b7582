#include "math/qel_spline_strip.h"

#include "log/qel_log.h"

#include <algorithm>
#include <cmath>

namespace
{

// Adaptive subdivision never splits pieces shorter than this, so that settings of 0 or a curve that stands still
// (a tangent of length 0 never agrees with its neighbour) cannot split without end.
constexpr float kSmallestSplitSpan = 1.0f / 4096.0f;

SSplinePoint Combine(float a, const SSplinePoint& p0, float b, const SSplinePoint& p1, float c, const SSplinePoint& p2,
                     float d, const SSplinePoint& p3, float scale)
{
    return {(a * p0.x + b * p1.x + c * p2.x + d * p3.x) * scale, (a * p0.y + b * p1.y + c * p2.y + d * p3.y) * scale,
            (a * p0.w + b * p1.w + c * p2.w + d * p3.w) * scale};
}

CVector2f NormalizeOrZero(float x, float y)
{
    const float length = std::sqrt(x * x + y * y);
    if (!(length > 0.0f))
    {
        return {0.0f, 0.0f};
    }
    return {x / length, y / length};
}

CVector2f CombineTangent(float a, const SSplinePoint& p0, float b, const SSplinePoint& p1, float c,
                         const SSplinePoint& p2, float d, const SSplinePoint& p3, float scale)
{
    return NormalizeOrZero((a * p0.x + b * p1.x + c * p2.x + d * p3.x) * scale,
                           (a * p0.y + b * p1.y + c * p2.y + d * p3.y) * scale);
}

float PlanarLength(float x, float y)
{
    return std::sqrt(x * x + y * y);
}

STesselatedPoint MakeTesselatedPoint(const SSplinePoint& point, const CVector2f& tangent)
{
    return {point.x, point.y, tangent.x, tangent.y, point.w};
}

int32_t CheckedSplineKind(int32_t kind)
{
    if (kind != SPLINE_KIND_BSPLINE && kind != SPLINE_KIND_CATMULL_ROM)
    {
        QEL_LOG_ERROR("Invalid spline kind %d, using a B-spline", kind);
        return SPLINE_KIND_BSPLINE;
    }
    return kind;
}

}  // namespace

SSplinePoint GetSplineControlPoint(bool closed, const CQelArray<SSplinePoint>& points, int32_t index)
{
    const int32_t count = points.GetSize();
    if (count == 0)
    {
        return {};
    }
    if (closed)
    {
        // A true modulo: smoothing windows wider than the line reach further than one turn back.
        const int32_t wrapped = index % count;
        return points[wrapped < 0 ? wrapped + count : wrapped];
    }
    if (count == 1)
    {
        return points[0];
    }
    if (index < 0)
    {
        return {2.0f * points[0].x - points[1].x, 2.0f * points[0].y - points[1].y, 2.0f * points[0].w - points[1].w};
    }
    if (index >= count)
    {
        const SSplinePoint& last = points[count - 1];
        const SSplinePoint& beforeLast = points[count - 2];
        return {2.0f * last.x - beforeLast.x, 2.0f * last.y - beforeLast.y, 2.0f * last.w - beforeLast.w};
    }
    return points[index];
}

SSplinePoint EvaluateBSpline(float t, const SSplinePoint& p0, const SSplinePoint& p1, const SSplinePoint& p2,
                             const SSplinePoint& p3)
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float s = 1.0f - t;
    return Combine(s * s * s, p0, 3.0f * t3 - 6.0f * t2 + 4.0f, p1, -3.0f * t3 + 3.0f * t2 + 3.0f * t + 1.0f, p2, t3,
                   p3, 0.16666667f);
}

SSplinePoint EvaluateCatmullRom(float t, const SSplinePoint& p0, const SSplinePoint& p1, const SSplinePoint& p2,
                                const SSplinePoint& p3)
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    return Combine(-t3 + 2.0f * t2 - t, p0, 3.0f * t3 - 5.0f * t2 + 2.0f, p1, -3.0f * t3 + 4.0f * t2 + t, p2, t3 - t2,
                   p3, 0.5f);
}

SSplinePoint EvaluateSplinePoint(int32_t kind, float t, const SSplinePoint& p0, const SSplinePoint& p1,
                                 const SSplinePoint& p2, const SSplinePoint& p3)
{
    return kind == SPLINE_KIND_CATMULL_ROM ? EvaluateCatmullRom(t, p0, p1, p2, p3) : EvaluateBSpline(t, p0, p1, p2, p3);
}

CVector2f BSplineTangent(float t, const SSplinePoint& p0, const SSplinePoint& p1, const SSplinePoint& p2,
                         const SSplinePoint& p3)
{
    const float t2 = t * t;
    const float s = 1.0f - t;
    return CombineTangent(-3.0f * s * s, p0, 9.0f * t2 - 12.0f * t, p1, -9.0f * t2 + 6.0f * t + 3.0f, p2, 3.0f * t2, p3,
                          0.16666667f);
}

CVector2f CatmullRomTangent(float t, const SSplinePoint& p0, const SSplinePoint& p1, const SSplinePoint& p2,
                            const SSplinePoint& p3)
{
    const float t2 = t * t;
    return CombineTangent(-3.0f * t2 + 4.0f * t - 1.0f, p0, 9.0f * t2 - 10.0f * t, p1, -9.0f * t2 + 8.0f * t + 1.0f, p2,
                          3.0f * t2 - 2.0f * t, p3, 0.5f);
}

CVector2f EvaluateSplineTangent(int32_t kind, float t, const SSplinePoint& p0, const SSplinePoint& p1,
                                const SSplinePoint& p2, const SSplinePoint& p3)
{
    return kind == SPLINE_KIND_CATMULL_ROM ? CatmullRomTangent(t, p0, p1, p2, p3) : BSplineTangent(t, p0, p1, p2, p3);
}

void SmoothSpline(const SSplineStripSettings& settings, bool closed, CQelArray<SSplinePoint>& points,
                  CQelArray<SSplinePoint>& scratch)
{
    const int32_t count = points.GetSize();
    scratch.Resize(count);
    if (count == 0)
    {
        return;
    }
    const float fade = static_cast<float>(std::max(settings.m_SmoothFadeDistance, 1));
    const int32_t kernel = std::max(settings.m_SmoothKernelSize, 0);
    const float window = 1.0f / static_cast<float>(2 * kernel + 1);

    for (int32_t iteration = 0; iteration < settings.m_SmoothIterations; ++iteration)
    {
        // The end points never move, also on closed lines.
        scratch[0] = points[0];
        scratch[count - 1] = points[count - 1];
        for (int32_t index = 1; index < count - 1; ++index)
        {
            SSplinePoint sum;
            for (int32_t offset = -kernel; offset <= kernel; ++offset)
            {
                const SSplinePoint control = GetSplineControlPoint(closed, points, index - offset);
                sum.x += control.x;
                sum.y += control.y;
                sum.w += control.w;
            }
            const SSplinePoint& point = points[index];
            const float blend = std::min(1.0f, static_cast<float>(std::min(index, count - 1 - index)) / fade);
            scratch[index] = {point.x + (window * sum.x - point.x) * blend,
                              point.y + (window * sum.y - point.y) * blend,
                              point.w + (window * sum.w - point.w) * blend};
        }
        for (int32_t index = 0; index < count; ++index)
        {
            points[index] = scratch[index];
        }
    }
}

void TesselateSpline(const SSplineStripSettings& settings, bool closed, const CQelArray<SSplinePoint>& points,
                     CQelArray<STesselatedPoint>& outPoints, CQelArray<STesselateData>& stack)
{
    outPoints.Clear();
    const int32_t kind = CheckedSplineKind(settings.m_SplineKind);
    const float minCos = std::min(0.999f, std::cos(settings.m_MaxAngle));
    const int32_t count = points.GetSize();
    const int32_t segments = count - 1 + (closed ? 1 : 0);
    if (count == 0 || segments <= 0)
    {
        return;
    }
    const float minSpan = std::max(settings.m_MinSpan, kSmallestSplitSpan);

    for (int32_t segment = 0; segment < segments; ++segment)
    {
        const SSplinePoint p0 = GetSplineControlPoint(closed, points, segment - 1);
        const SSplinePoint p1 = GetSplineControlPoint(closed, points, segment);
        const SSplinePoint p2 = GetSplineControlPoint(closed, points, segment + 1);
        const SSplinePoint p3 = GetSplineControlPoint(closed, points, segment + 2);
        const bool lastOfOpenLine = !closed && segment == segments - 1;

        if (settings.m_PiecesPerSegment > 0)
        {
            const int32_t pieces = settings.m_PiecesPerSegment;
            const int32_t written = pieces + (lastOfOpenLine ? 1 : 0);
            for (int32_t piece = 0; piece < written; ++piece)
            {
                const float t = static_cast<float>(piece) / static_cast<float>(pieces);
                outPoints.Add(MakeTesselatedPoint(EvaluateSplinePoint(kind, t, p0, p1, p2, p3),
                                                  EvaluateSplineTangent(kind, t, p0, p1, p2, p3)));
            }
            continue;
        }

        const SSplinePoint start = EvaluateSplinePoint(kind, 0.0f, p0, p1, p2, p3);
        const CVector2f startTangent = EvaluateSplineTangent(kind, 0.0f, p0, p1, p2, p3);
        const SSplinePoint end = EvaluateSplinePoint(kind, 1.0f, p0, p1, p2, p3);
        const CVector2f endTangent = EvaluateSplineTangent(kind, 1.0f, p0, p1, p2, p3);
        outPoints.Add(MakeTesselatedPoint(start, startTangent));

        stack.Clear();
        stack.Add(STesselateData{start, startTangent, end, endTangent, 0.0f, 1.0f});
        while (!stack.IsEmpty())
        {
            const STesselateData piece = stack[stack.GetSize() - 1];
            stack.Erase(stack.GetSize() - 1, stack.GetSize());

            const float agreement = piece.m_StartTangent.Dot(piece.m_EndTangent);
            if (piece.m_Span > minSpan && (piece.m_Span > settings.m_MaxSpan || agreement < minCos))
            {
                const float half = piece.m_Span / 2.0f;
                const float middleParameter = piece.m_StartParameter + half;
                const SSplinePoint middle = EvaluateSplinePoint(kind, middleParameter, p0, p1, p2, p3);
                const CVector2f middleTangent =
                    settings.m_UseTangent
                        ? EvaluateSplineTangent(kind, middleParameter, p0, p1, p2, p3)
                        : NormalizeOrZero(piece.m_End.x - piece.m_Start.x, piece.m_End.y - piece.m_Start.y);
                // The first half goes on top so that it is taken next.
                stack.Add(
                    STesselateData{middle, middleTangent, piece.m_End, piece.m_EndTangent, middleParameter, half});
                stack.Add(STesselateData{piece.m_Start, piece.m_StartTangent, middle, middleTangent,
                                         piece.m_StartParameter, half});
            }
            else if (!(piece.m_End == end))
            {
                outPoints.Add(MakeTesselatedPoint(piece.m_End, piece.m_EndTangent));
            }
        }

        if (lastOfOpenLine)
        {
            outPoints.Add(MakeTesselatedPoint(end, endTangent));
        }
    }
}

void BuildSplineStrip(const SSplineStripSettings& settings, bool closed, const CQelArray<STesselatedPoint>& points,
                      CQelArray<SSplineStripVertex>& outStrip)
{
    outStrip.Clear();
    const int32_t count = points.GetSize();
    if (count == 0)
    {
        return;
    }
    const int32_t visits = closed ? count + 1 : count;
    const float scale = settings.m_TextureScale;

    float totalLength = 0.0f;
    for (int32_t index = 1; index < visits; ++index)
    {
        const STesselatedPoint& point = points[index % count];
        const STesselatedPoint& previous = points[(index - 1) % count];
        totalLength += PlanarLength(scale * (point.x - previous.x), scale * (point.y - previous.y));
    }
    // The texture repeats a whole number of times along the ribbon.
    const float repeats = std::trunc(totalLength >= 0.0f ? totalLength + 0.5f : totalLength - 0.5f);
    const float stretch = totalLength != 0.0f ? repeats / totalLength : 0.0f;

    float u = 0.0f;
    STesselatedPoint previous = points[0];
    for (int32_t index = 0; index < visits; ++index)
    {
        const STesselatedPoint& point = points[index % count];
        CVector2f direction;
        if (settings.m_UseTangent)
        {
            direction = {point.tangentX, point.tangentY};
        }
        else
        {
            const int32_t before = closed ? (index - 1 + count) % count : std::max(index - 1, 0);
            const int32_t after = closed ? (index + 1) % count : std::min(index + 1, count - 1);
            direction = NormalizeOrZero(points[after].x - points[before].x, points[after].y - points[before].y);
        }

        u += stretch * PlanarLength(scale * (point.x - previous.x), scale * (point.y - previous.y));
        previous = point;

        const float halfWidth = point.w / 2.0f;
        const SSplineStripVertex left{point.x + direction.y * halfWidth,
                                      point.y - direction.x * halfWidth,
                                      direction.x,
                                      direction.y,
                                      u,
                                      1.0f,
                                      point.w};
        const SSplineStripVertex right{point.x - direction.y * halfWidth,
                                       point.y + direction.x * halfWidth,
                                       direction.x,
                                       direction.y,
                                       u,
                                       0.0f,
                                       point.w};
        if (index == 0)
        {
            // Repeated first and last vertices let users join several lines into one strip.
            outStrip.Add(left);
            outStrip.Add(left);
        }
        outStrip.Add(left);
        outStrip.Add(right);
        if (index == visits - 1)
        {
            outStrip.Add(right);
            outStrip.Add(right);
        }
    }
}

void BuildSplineMesh(const SSplineStripSettings& settings, bool closed, SSplineBuildData& data)
{
    data.m_Strip.Clear();
    if (data.m_Points.IsEmpty())
    {
        return;
    }
    if (settings.m_SmoothIterations > 0)
    {
        SmoothSpline(settings, closed, data.m_Points, data.m_SmoothScratch);
    }
    TesselateSpline(settings, closed, data.m_Points, data.m_TesselatedPoints, data.m_Stack);
    BuildSplineStrip(settings, closed, data.m_TesselatedPoints, data.m_Strip);
}
