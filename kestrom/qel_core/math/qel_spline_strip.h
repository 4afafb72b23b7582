// Turns a map polyline (roads, rivers, borders, adjacencies) into a textured ribbon: smoothing, spline
// tessellation and a triangle strip.
#pragma once

#include "containers/qel_array.h"
#include "math/qel_vector.h"

#include <cstdint>

constexpr int32_t SPLINE_KIND_BSPLINE = 0;
constexpr int32_t SPLINE_KIND_CATMULL_ROM = 1;

struct SSplineStripSettings
{
    int32_t m_SplineKind = SPLINE_KIND_BSPLINE;
    // In points.
    int32_t m_SmoothFadeDistance = 0;
    // Half-width of the averaging window in points.
    int32_t m_SmoothKernelSize = 0;
    // 0 or less skips smoothing.
    int32_t m_SmoothIterations = 0;
    // Radians.
    float m_MaxAngle = 0.0f;
    // Lengths of the curve parameter; a whole segment spans 1.
    float m_MinSpan = 0.0f;
    float m_MaxSpan = 0.0f;
    // Above 0 selects fixed subdivision, otherwise adaptive.
    int32_t m_PiecesPerSegment = 0;
    // Whether subdivision points and strip vertices take the curve's own tangent.
    bool m_UseTangent = false;
    float m_TextureScale = 1.0f;
};

// A map-plane point with the ribbon's width, carried through every step like a coordinate.
struct SSplinePoint
{
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;

    constexpr bool operator==(const SSplinePoint&) const = default;
};

struct STesselatedPoint
{
    float x = 0.0f;
    float y = 0.0f;
    // Unit length.
    float tangentX = 0.0f;
    float tangentY = 0.0f;
    float w = 0.0f;
};

// One pending piece of a segment during adaptive subdivision.
struct STesselateData
{
    SSplinePoint m_Start;
    CVector2f m_StartTangent;
    SSplinePoint m_End;
    CVector2f m_EndTangent;
    float m_StartParameter = 0.0f;
    float m_Span = 0.0f;
};

struct SSplineStripVertex
{
    float x = 0.0f;
    float y = 0.0f;
    float directionX = 0.0f;
    float directionY = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    float w = 0.0f;
};

// The working set one user keeps per line and reuses from line to line.
struct SSplineBuildData
{
    // Smoothing changes them in place.
    CQelArray<SSplinePoint> m_Points;
    CQelArray<SSplinePoint> m_SmoothScratch;
    CQelArray<STesselatedPoint> m_TesselatedPoints;
    // Ordinary segments need no allocation.
    CQelInlineBufArray<STesselateData, 32> m_Stack;
    CQelArray<SSplineStripVertex> m_Strip;
};

// Empties the strip; with input points smooths (when iterations > 0), tessellates and builds the strip.
void BuildSplineMesh(const SSplineStripSettings& settings, bool closed, SSplineBuildData& data);
void SmoothSpline(const SSplineStripSettings& settings, bool closed, CQelArray<SSplinePoint>& points,
                  CQelArray<SSplinePoint>& scratch);
void TesselateSpline(const SSplineStripSettings& settings, bool closed, const CQelArray<SSplinePoint>& points,
                     CQelArray<STesselatedPoint>& outPoints, CQelArray<STesselateData>& stack);
void BuildSplineStrip(const SSplineStripSettings& settings, bool closed, const CQelArray<STesselatedPoint>& points,
                      CQelArray<SSplineStripVertex>& outStrip);

// Closed lines wrap; open lines mirror beyond their ends (2 P[0] - P[1] before the first point).
SSplinePoint GetSplineControlPoint(bool closed, const CQelArray<SSplinePoint>& points, int32_t index);

// The point of the segment from P1 to P2 at t in 0..1.
SSplinePoint EvaluateSplinePoint(int32_t kind, float t, const SSplinePoint& p0, const SSplinePoint& p1,
                                 const SSplinePoint& p2, const SSplinePoint& p3);
SSplinePoint EvaluateBSpline(float t, const SSplinePoint& p0, const SSplinePoint& p1, const SSplinePoint& p2,
                             const SSplinePoint& p3);
SSplinePoint EvaluateCatmullRom(float t, const SSplinePoint& p0, const SSplinePoint& p1, const SSplinePoint& p2,
                                const SSplinePoint& p3);
// Unit tangent in the map plane; (0, 0) where the curve stands still.
CVector2f EvaluateSplineTangent(int32_t kind, float t, const SSplinePoint& p0, const SSplinePoint& p1,
                                const SSplinePoint& p2, const SSplinePoint& p3);
CVector2f BSplineTangent(float t, const SSplinePoint& p0, const SSplinePoint& p1, const SSplinePoint& p2,
                         const SSplinePoint& p3);
CVector2f CatmullRomTangent(float t, const SSplinePoint& p0, const SSplinePoint& p1, const SSplinePoint& p2,
                            const SSplinePoint& p3);
