#include "math/qel_geometry.h"

#include <algorithm>
#include <cmath>

bool RayIntersectsBox(const CVector3f& origin, const CVector3f& direction, const CVector3f& boxMin,
                      const CVector3f& boxMax, float& outNear, float& outFar)
{
    // A zero direction component gives an infinite inverse, which makes that slab accept or reject the whole ray.
    const CVector3f inverse{1.0f / direction.x, 1.0f / direction.y, 1.0f / direction.z};
    const CVector3f nearPlane{inverse.x < 0.0f ? boxMax.x : boxMin.x, inverse.y < 0.0f ? boxMax.y : boxMin.y,
                              inverse.z < 0.0f ? boxMax.z : boxMin.z};
    const CVector3f farPlane{inverse.x < 0.0f ? boxMin.x : boxMax.x, inverse.y < 0.0f ? boxMin.y : boxMax.y,
                             inverse.z < 0.0f ? boxMin.z : boxMax.z};

    float tNear = (nearPlane.x - origin.x) * inverse.x;
    float tFar = (farPlane.x - origin.x) * inverse.x;
    const float tyNear = (nearPlane.y - origin.y) * inverse.y;
    const float tyFar = (farPlane.y - origin.y) * inverse.y;
    if (tNear > tyFar || tyNear > tFar)
    {
        return false;
    }
    tNear = std::max(tyNear, tNear);
    tFar = std::min(tyFar, tFar);

    const float tzNear = (nearPlane.z - origin.z) * inverse.z;
    const float tzFar = (farPlane.z - origin.z) * inverse.z;
    if (tNear > tzFar || tzNear > tFar)
    {
        return false;
    }
    outNear = std::max(tzNear, tNear);
    outFar = std::min(tzFar, tFar);
    return true;
}

bool RayIntersectsBoxInRange(const CVector3f& origin, const CVector3f& direction, float rangeStart, float rangeEnd,
                             const CVector3f& boxMin, const CVector3f& boxMax, float& outT)
{
    float tNear = 0.0f;
    float tFar = 0.0f;
    if (!RayIntersectsBox(origin, direction, boxMin, boxMax, tNear, tFar))
    {
        return false;
    }
    outT = tNear;
    return tNear < rangeEnd && rangeStart < tFar;
}

bool RayIntersectsTriangle(const CVector3f& origin, const CVector3f& direction, const CVector3f& a, const CVector3f& b,
                           const CVector3f& c, float& outT)
{
    constexpr float kEpsilon = 1e-5f;
    const CVector3f u = b - a;
    const CVector3f v = c - a;
    const CVector3f normal = u.Cross(v);
    if (std::fabs(normal.x) <= kEpsilon && std::fabs(normal.y) <= kEpsilon && std::fabs(normal.z) <= kEpsilon)
    {
        return false;
    }

    const CVector3f w0 = origin - a;
    const float d = normal.Dot(direction);
    if (std::fabs(d) < kEpsilon)
    {
        return false;
    }
    const float t = -normal.Dot(w0) / d;
    if (t < 0.0f)
    {
        return false;
    }
    outT = t;

    const CVector3f w = origin + direction * t - a;
    const float uu = u.Dot(u);
    const float uv = u.Dot(v);
    const float vv = v.Dot(v);
    const float wu = w.Dot(u);
    const float wv = w.Dot(v);
    const float denominator = uv * uv - uu * vv;
    const float s = (uv * wv - vv * wu) / denominator;
    if (s < 0.0f || s > 1.0f)
    {
        return false;
    }
    const float r = (uv * wu - uu * wv) / denominator;
    return r >= 0.0f && s + r < 1.0f;
}

float PointRectDistanceSquared(const CVector2f& point, const SRectf& rect)
{
    // Clamped by hand: a rectangle of negative size must not reach std::clamp with its bounds reversed.
    const float closestX = std::min(std::max(point.x, rect.x), rect.x + rect.width);
    const float closestY = std::min(std::max(point.y, rect.y), rect.y + rect.height);
    if (closestX == point.x && closestY == point.y)
    {
        return 0.0f;
    }
    const float dx = closestX - point.x;
    const float dy = closestY - point.y;
    return dx * dx + dy * dy;
}
