// Stateless ray, box, triangle and rectangle tests used for picking and hit testing.
#pragma once

#include "math/qel_vector.h"

// Rectangle with x, y its smallest corner.
struct SRectf
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// Slab test; ray parameters are in units of the direction's length. Boxes behind the origin are not rejected.
bool RayIntersectsBox(const CVector3f& origin, const CVector3f& direction, const CVector3f& boxMin,
                      const CVector3f& boxMax, float& outNear, float& outFar);
// As RayIntersectsBox, and the box's parameter span must overlap the open window (rangeStart, rangeEnd).
bool RayIntersectsBoxInRange(const CVector3f& origin, const CVector3f& direction, float rangeStart, float rangeEnd,
                             const CVector3f& boxMin, const CVector3f& boxMax, float& outT);
// outT receives the plane parameter as soon as the plane is hit, also when the hit is outside the triangle.
bool RayIntersectsTriangle(const CVector3f& origin, const CVector3f& direction, const CVector3f& a, const CVector3f& b,
                           const CVector3f& c, float& outT);
float PointRectDistanceSquared(const CVector2f& point, const SRectf& rect);
