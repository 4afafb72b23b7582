#include "math/qel_camera.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <utility>

static_assert(sizeof(SCameraConstants) == 512, "the shaders read the camera block at fixed offsets");
static_assert(offsetof(SCameraConstants, m_InverseViewProjection) == 64);
static_assert(offsetof(SCameraConstants, m_View) == 128);
static_assert(offsetof(SCameraConstants, m_InverseView) == 192);
static_assert(offsetof(SCameraConstants, m_Projection) == 256);
static_assert(offsetof(SCameraConstants, m_InverseProjection) == 320);
static_assert(offsetof(SCameraConstants, m_Position) == 384);
static_assert(offsetof(SCameraConstants, m_Near) == 396);
static_assert(offsetof(SCameraConstants, m_LookDirection) == 400);
static_assert(offsetof(SCameraConstants, m_Far) == 412);
static_assert(offsetof(SCameraConstants, m_UpAxis) == 416);
static_assert(offsetof(SCameraConstants, m_FieldOfView) == 428);
static_assert(offsetof(SCameraConstants, m_RightAxis) == 432);
static_assert(offsetof(SCameraConstants, m_Extra) == 448);

namespace
{

CVector3f DivideIfNotZero(const CVector3f& vector)
{
    const float lengthSquared = vector.LengthSquared();
    if (lengthSquared == 0.0f)
    {
        return vector;
    }
    return vector / std::sqrt(lengthSquared);
}

// The camera's axes in world space: x to the right, y up, z from the position towards the target.
void BuildCameraAxes(const CVector3f& position, const CVector3f& target, const CVector3f& up, CVector3f& x,
                     CVector3f& y, CVector3f& z)
{
    z = target - position;
    x = up.Cross(z);
    y = z.Cross(x);
    z = DivideIfNotZero(z);
    x = DivideIfNotZero(x);
    NormalizeVector3(y);
}

float PlaneValue(const CVector4f& plane, float x, float y, float z)
{
    return plane.x * x + plane.y * y + plane.z * z + plane.w;
}

CVector4f MatrixColumn(const CMatrix4x4f& matrix, int column)
{
    return {matrix.m[0][column], matrix.m[1][column], matrix.m[2][column], matrix.m[3][column]};
}

CVector4f Add(const CVector4f& a, const CVector4f& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}

CVector4f Subtract(const CVector4f& a, const CVector4f& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}

}  // namespace

CCamera::CCamera(float fieldOfView, float aspect, float nearDistance, float farDistance)
    : m_FieldOfView(fieldOfView), m_Aspect(aspect), m_Near(nearDistance), m_Far(farDistance)
{
    UpdateMatrices();
}

void CCamera::UpdateMatrices()
{
    const float scale = 1.0f / std::tan(m_FieldOfView / 2.0f);
    const float depthScale = m_Far / (m_Far - m_Near);
    m_Projection = CMatrix4x4f{};
    m_Projection.m[0][0] = scale / m_Aspect;
    m_Projection.m[1][1] = scale;
    m_Projection.m[2][2] = depthScale;
    m_Projection.m[2][3] = 1.0f;
    m_Projection.m[3][2] = -m_Near * m_Far / (m_Far - m_Near);

    BuildLookAtView(m_View, m_Position, m_Target, m_Up);
    m_ViewProjection = m_View * m_Projection;
    BuildInversePerspective(m_InverseProjection, m_FieldOfView, m_Aspect, m_Near, m_Far);
    BuildCameraWorld(m_InverseView, m_Position, m_Target, m_Up);
    m_InverseViewProjection = m_InverseProjection * m_InverseView;
    UpdateFrustumPlanes();
}

void CCamera::UpdateFrustumPlanes()
{
    const CVector4f column0 = MatrixColumn(m_ViewProjection, 0);
    const CVector4f column1 = MatrixColumn(m_ViewProjection, 1);
    const CVector4f column2 = MatrixColumn(m_ViewProjection, 2);
    const CVector4f column3 = MatrixColumn(m_ViewProjection, 3);

    m_FrustumPlanes[0] = Add(column3, column0);
    m_FrustumPlanes[1] = Subtract(column3, column0);
    m_FrustumPlanes[2] = Subtract(column3, column1);
    m_FrustumPlanes[3] = Add(column3, column1);
    m_FrustumPlanes[4] = column2;
    m_FrustumPlanes[5] = Subtract(column3, column2);

    for (CVector4f& plane : m_FrustumPlanes)
    {
        NormalizePlane(plane);
        plane = {-plane.x, -plane.y, -plane.z, -plane.w};
    }

    if (m_FrustumMargin != 0.0f)
    {
        for (int side = 0; side < 4; ++side)
        {
            m_FrustumPlanes[side].w -= m_FrustumMargin;
        }
    }
}

CVector3f CCamera::ProjectToNdc(const CVector3f& worldPoint) const
{
    const CVector4f clip = CVector4f{worldPoint.x, worldPoint.y, worldPoint.z, 1.0f} * m_ViewProjection;
    return {clip.x / clip.w, clip.y / clip.w, clip.z / clip.w};
}

void CCamera::WorldToScreen(CVector3f& outPoint, const CVector2i& screenSize, const CVector3f& worldPoint) const
{
    const CVector3f ndc = ProjectToNdc(worldPoint);
    outPoint.x = (0.5f * ndc.x + 0.5f) * static_cast<float>(screenSize.x);
    outPoint.y = (0.5f - 0.5f * ndc.y) * static_cast<float>(screenSize.y);
    outPoint.z = ndc.z;
}

CVector3f CCamera::NdcToWorld(const CVector3f& ndcPoint) const
{
    const CVector4f view = CVector4f{ndcPoint.x, ndcPoint.y, ndcPoint.z, 1.0f} * m_InverseProjection;
    const CVector4f world = CVector4f{view.x / view.w, view.y / view.w, view.z / view.w, 1.0f} * m_InverseView;
    return {world.x, world.y, world.z};
}

float CCamera::GetPickRay(const CVector3f& ndcPoint, CVector3f& outDirection, CVector3f& outOrigin) const
{
    outOrigin = m_Position;
    const CVector3f offset = NdcToWorld(ndcPoint) - m_Position;
    const float distance = offset.Length();
    // A point on the camera position itself has no direction; give a zero vector rather than NaNs.
    outDirection = distance != 0.0f ? offset / distance : CVector3f{};
    return distance;
}

void FillCameraConstants(SCameraConstants& out, const CCamera& camera, const CMatrix4x4f& extra)
{
    out.m_ViewProjection = camera.m_ViewProjection;
    out.m_InverseViewProjection = camera.m_InverseViewProjection;
    out.m_View = camera.m_View;
    out.m_InverseView = camera.m_InverseView;
    out.m_Projection = camera.m_Projection;
    out.m_InverseProjection = camera.m_InverseProjection;
    out.m_Position = camera.m_Position;
    out.m_Near = camera.m_Near;
    const auto& view = camera.m_View.m;
    out.m_LookDirection = {view[0][2], view[1][2], view[2][2]};
    out.m_Far = camera.m_Far;
    out.m_UpAxis = {view[0][1], view[1][1], view[2][1]};
    out.m_FieldOfView = camera.m_FieldOfView;
    out.m_RightAxis = {view[0][0], view[1][0], view[2][0]};
    out.m_Extra = extra;
}

int FrustumTestBox(const CVector4f (&planes)[6], const float (&box)[6])
{
    bool crossing = false;
    for (const CVector4f& plane : planes)
    {
        const float nearX = plane.x >= 0.0f ? box[0] : box[3];
        const float nearY = plane.y >= 0.0f ? box[1] : box[4];
        const float nearZ = plane.z >= 0.0f ? box[2] : box[5];
        if (PlaneValue(plane, nearX, nearY, nearZ) > 0.0f)
        {
            return FRUSTUM_OUTSIDE;
        }
        const float farX = plane.x >= 0.0f ? box[3] : box[0];
        const float farY = plane.y >= 0.0f ? box[4] : box[1];
        const float farZ = plane.z >= 0.0f ? box[5] : box[2];
        if (PlaneValue(plane, farX, farY, farZ) >= 0.0f)
        {
            crossing = true;
        }
    }
    return crossing ? FRUSTUM_CROSSING : FRUSTUM_INSIDE;
}

int FrustumTestSphere(const CVector4f (&planes)[6], const CVector4f& sphere)
{
    bool crossing = false;
    for (const CVector4f& plane : planes)
    {
        const float value = PlaneValue(plane, sphere.x, sphere.y, sphere.z);
        if (value > sphere.w)
        {
            return FRUSTUM_OUTSIDE;
        }
        if (std::fabs(value) <= sphere.w)
        {
            crossing = true;
        }
    }
    return crossing ? FRUSTUM_CROSSING : FRUSTUM_INSIDE;
}

void BuildLookAtView(CMatrix4x4f& out, const CVector3f& position, const CVector3f& target, const CVector3f& up)
{
    CVector3f x, y, z;
    BuildCameraAxes(position, target, up, x, y, z);
    out = {{{x.x, y.x, z.x, 0.0f},
            {x.y, y.y, z.y, 0.0f},
            {x.z, y.z, z.z, 0.0f},
            {-x.Dot(position), -y.Dot(position), -z.Dot(position), 1.0f}}};
}

void BuildCameraWorld(CMatrix4x4f& out, const CVector3f& position, const CVector3f& target, const CVector3f& up)
{
    CVector3f x, y, z;
    BuildCameraAxes(position, target, up, x, y, z);
    out = {{{x.x, x.y, x.z, 0.0f},
            {y.x, y.y, y.z, 0.0f},
            {z.x, z.y, z.z, 0.0f},
            {position.x, position.y, position.z, 1.0f}}};
}

void BuildInversePerspective(CMatrix4x4f& out, float fieldOfView, float aspect, float nearDistance, float farDistance)
{
    const float halfTan = std::tan(fieldOfView / 2.0f);
    out = CMatrix4x4f{};
    out.m[0][0] = halfTan * aspect;
    out.m[1][1] = halfTan;
    out.m[2][3] = -1.0f / ((farDistance / (farDistance - nearDistance)) * nearDistance);
    out.m[3][2] = 1.0f;
    out.m[3][3] = 1.0f / nearDistance;
}

void NormalizeVector3(CVector3f& vector)
{
    vector = DivideIfNotZero(vector);
}

void NormalizePlane(CVector4f& plane)
{
    const float length = std::sqrt(plane.x * plane.x + plane.y * plane.y + plane.z * plane.z);
    if (length != 0.0f)
    {
        plane = {plane.x / length, plane.y / length, plane.z / length, plane.w / length};
    }
}

void SOrientedGrid::Init(const CVector2f& origin, const CVector2f& direction, float cellSize)
{
    m_CellSize = cellSize;
    m_InverseCellSize = 1.0f / cellSize;
    m_Origin = origin;
    m_DirectionAxis =
        direction.LengthSquared() <= 0.0001f ? CVector2f{0.0f, 1.0f} : direction * (1.0f / direction.Length());
    m_CrossAxis = {m_DirectionAxis.y, -m_DirectionAxis.x};
    m_ScaledCrossAxis = m_CrossAxis * cellSize;
    m_ScaledDirectionAxis = m_DirectionAxis * cellSize;
}

void SOrientedGrid::Extend(const CVector2f& point)
{
    const CVector2f offset = point - m_Origin;
    const float across = offset.Dot(m_CrossAxis);
    const float along = offset.Dot(m_DirectionAxis);
    m_Bounds[0] = std::min(m_Bounds[0], across);
    m_Bounds[1] = std::min(m_Bounds[1], along);
    m_Bounds[2] = std::max(m_Bounds[2], across);
    m_Bounds[3] = std::max(m_Bounds[3], along);
}

namespace
{

// Limits one axis of the grid to its maximum cell count, scaling the bounds toward the origin.
int32_t FinalizeGridAxis(float& minimum, float& maximum, float maxCells)
{
    const float extent = maximum - minimum;
    if (extent > maxCells)
    {
        const float scale = maxCells / extent;
        minimum *= scale;
        maximum *= scale;
    }
    const int32_t cells = static_cast<int32_t>(maximum - minimum);
    return cells < 2 ? 1 : cells;
}

int32_t ClampCell(float local, float inverseSize, int32_t cells)
{
    // Truncate in float first: a point far outside the grid must clamp, not overflow the conversion.
    const float cell = std::trunc(local * inverseSize);
    if (!(cell > 0.0f))
    {
        return 0;
    }
    if (cell >= static_cast<float>(cells - 1))
    {
        return cells - 1;
    }
    return static_cast<int32_t>(cell);
}

}  // namespace

void SOrientedGrid::Finalize()
{
    m_Bounds[0] = std::floor(m_Bounds[0] * m_InverseCellSize);
    m_Bounds[1] = std::floor(m_Bounds[1] * m_InverseCellSize);
    m_Bounds[2] = std::ceil(m_Bounds[2] * m_InverseCellSize);
    m_Bounds[3] = std::ceil(m_Bounds[3] * m_InverseCellSize);

    m_CellsAcross = FinalizeGridAxis(m_Bounds[0], m_Bounds[2], m_MaxCellsAcross);
    m_CellsAlong = FinalizeGridAxis(m_Bounds[1], m_Bounds[3], m_MaxCellsAlong);

    m_Corner = m_Origin + m_ScaledCrossAxis * m_Bounds[0] + m_ScaledDirectionAxis * m_Bounds[1] -
               (m_ScaledCrossAxis + m_ScaledDirectionAxis) * 0.5f;
}

int32_t SOrientedGrid::GetCellIndex(const CVector2f& point) const
{
    const CVector2f offset = point - m_Corner;
    const int32_t across = ClampCell(offset.Dot(m_CrossAxis), m_InverseCellSize, m_CellsAcross);
    const int32_t along = ClampCell(offset.Dot(m_DirectionAxis), m_InverseCellSize, m_CellsAlong);
    return across + m_CellsAcross * along;
}

int32_t RasterizeLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, CVector2i* outPoints, int32_t maxCount)
{
    if (maxCount <= 0 || outPoints == nullptr)
    {
        return 0;
    }

    // Work in 64 bits: differences of extreme 32-bit coordinates do not fit in 32.
    const bool xMajor = std::llabs(int64_t{x1} - x0) >= std::llabs(int64_t{y1} - y0);
    int64_t majorStart = xMajor ? x0 : y0;
    int64_t majorEnd = xMajor ? x1 : y1;
    int64_t minorStart = xMajor ? y0 : x0;
    int64_t minorEnd = xMajor ? y1 : x1;
    if (majorEnd < majorStart)
    {
        std::swap(majorStart, majorEnd);
        std::swap(minorStart, minorEnd);
    }
    const int64_t step = minorEnd > minorStart ? 1 : -1;
    const int64_t majorDifference = majorEnd - majorStart;
    const int64_t minorDifference = std::llabs(minorEnd - minorStart);

    int32_t written = 0;
    int64_t error = 0;
    int64_t minor = minorStart;
    for (int64_t major = majorStart; major <= majorEnd; ++major)
    {
        const int32_t majorValue = static_cast<int32_t>(major);
        const int32_t minorValue = static_cast<int32_t>(minor);
        outPoints[written] = xMajor ? CVector2i{majorValue, minorValue} : CVector2i{minorValue, majorValue};
        if (++written == maxCount)
        {
            break;
        }
        error += minorDifference;
        if (2 * error >= majorDifference)
        {
            minor += step;
            error -= majorDifference;
        }
    }
    return written;
}

bool IntersectSegments2D(const CVector3f& a0, const CVector3f& a1, const CVector3f& b0, const CVector3f& b1,
                         CVector2f& outPoint)
{
    const float rx = a1.x - a0.x;
    const float ry = a1.y - a0.y;
    const float sx = b1.x - b0.x;
    const float sy = b1.y - b0.y;
    const float denominator = sy * rx - sx * ry;
    if (denominator == 0.0f)
    {
        return false;
    }
    const float dx = b0.x - a0.x;
    const float dy = b0.y - a0.y;
    const float t = (sy * dx - sx * dy) / denominator;
    if (t < 0.0f || t > 1.0f)
    {
        return false;
    }
    const float u = (ry * dx - rx * dy) / denominator;
    if (u < 0.0f || u > 1.0f)
    {
        return false;
    }
    outPoint = {a0.x + t * rx, a0.y + t * ry};
    return true;
}
