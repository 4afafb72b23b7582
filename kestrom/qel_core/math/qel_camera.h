// Perspective camera, view frustum tests, the camera block of shader constants and small 2D grid and line helpers.
// Row vectors times matrices, left-handed coordinates, projected depth 0 at the near plane and 1 at the far plane:
// the conventions every back end's shaders expect.
#pragma once

#include "math/qel_matrix.h"
#include "math/qel_vector.h"

#include <cstdint>

class CCamera
{
public:
    CCamera(float fieldOfView, float aspect, float nearDistance, float farDistance);

    // Recomputes the six matrices and the frustum planes; call after changing position, target, up or the lens.
    void UpdateMatrices();
    void UpdateFrustumPlanes();

    CVector3f ProjectToNdc(const CVector3f& worldPoint) const;
    // Screen pixels (y grows downward) and depth.
    void WorldToScreen(CVector3f& outPoint, const CVector2i& screenSize, const CVector3f& worldPoint) const;
    CVector3f NdcToWorld(const CVector3f& ndcPoint) const;
    // Ray from the camera position through a point given in normalised device coordinates; returns the distance
    // from the position to that point.
    float GetPickRay(const CVector3f& ndcPoint, CVector3f& outDirection, CVector3f& outOrigin) const;

    CMatrix4x4f m_View;
    CMatrix4x4f m_Projection;
    CMatrix4x4f m_ViewProjection;
    CMatrix4x4f m_InverseView;
    CMatrix4x4f m_InverseProjection;
    CMatrix4x4f m_InverseViewProjection;
    CVector3f m_Position{0.0f, 5.0f, -5.0f};
    CVector3f m_Target{0.0f, 0.0f, 0.0f};
    CVector3f m_Up{0.0f, 1.0f, 0.0f};
    float m_FieldOfView;
    float m_Aspect;
    float m_Near;
    float m_Far;
    // Distance by which the four side planes are pushed outward, for generous culling.
    float m_FrustumMargin = 0.0f;
    // Left, right, top, bottom, near, far; unit normals pointing out, a point is inside when a*x + b*y + c*z + d <= 0.
    CVector4f m_FrustumPlanes[6];
};

enum EFrustumTest : int
{
    FRUSTUM_INSIDE = 0,
    FRUSTUM_OUTSIDE = 1,
    FRUSTUM_CROSSING = 2,
};

// The block of shader constants that describes one camera; the shader files read it at these offsets.
struct SCameraConstants
{
    CMatrix4x4f m_ViewProjection;
    CMatrix4x4f m_InverseViewProjection;
    CMatrix4x4f m_View;
    CMatrix4x4f m_InverseView;
    CMatrix4x4f m_Projection;
    CMatrix4x4f m_InverseProjection;
    CVector3f m_Position;
    float m_Near;
    CVector3f m_LookDirection;
    float m_Far;
    CVector3f m_UpAxis;
    float m_FieldOfView;
    CVector3f m_RightAxis;
    float m_Unused;
    CMatrix4x4f m_Extra;
};

void FillCameraConstants(SCameraConstants& out, const CCamera& camera, const CMatrix4x4f& extra);

// Box: minimum x, y, z then maximum x, y, z. Sphere: centre x, y, z and radius. Returns an EFrustumTest value.
int FrustumTestBox(const CVector4f (&planes)[6], const float (&box)[6]);
int FrustumTestSphere(const CVector4f (&planes)[6], const CVector4f& sphere);

void BuildLookAtView(CMatrix4x4f& out, const CVector3f& position, const CVector3f& target, const CVector3f& up);
void BuildCameraWorld(CMatrix4x4f& out, const CVector3f& position, const CVector3f& target, const CVector3f& up);
void BuildInversePerspective(CMatrix4x4f& out, float fieldOfView, float aspect, float nearDistance, float farDistance);
void NormalizeVector3(CVector3f& vector);
void NormalizePlane(CVector4f& plane);

// A 2D grid of square cells turned to follow a direction (city layouts). Start from the defaults, then Init, Extend
// with every point to cover, Finalize, and look cells up.
struct SOrientedGrid
{
    void Init(const CVector2f& origin, const CVector2f& direction, float cellSize);
    void Extend(const CVector2f& point);
    void Finalize();
    int32_t GetCellIndex(const CVector2f& point) const;

    CVector2f m_CrossAxis;
    CVector2f m_DirectionAxis;
    CVector2f m_ScaledCrossAxis;
    CVector2f m_ScaledDirectionAxis;
    CVector2f m_Origin;
    // Minimum across, minimum along, maximum across, maximum along: local distances while extending, cell
    // numbers after Finalize.
    float m_Bounds[4] = {};
    CVector2f m_Corner;
    int32_t m_CellsAcross = 0;
    int32_t m_CellsAlong = 0;
    float m_MaxCellsAcross = 100.0f;
    float m_MaxCellsAlong = 100.0f;
    float m_CellSize = 1.0f;
    float m_InverseCellSize = 1.0f;
};

// Bresenham line from the end with the smaller major coordinate; writes at most maxCount points and returns how
// many it wrote.
int32_t RasterizeLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, CVector2i* outPoints, int32_t maxCount);

// Intersection of the segments a0-a1 and b0-b1 in x and y; parallel segments never intersect.
bool IntersectSegments2D(const CVector3f& a0, const CVector3f& a1, const CVector3f& b0, const CVector3f& b1,
                         CVector2f& outPoint);

// Distance of two points, as a function object for mesh code.
struct SVector3fDistance
{
    float operator()(const CVector3f& a, const CVector3f& b) const { return (a - b).Length(); }
};
