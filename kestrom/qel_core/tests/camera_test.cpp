#include "math/qel_camera.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace
{

using EigenMatrix = Eigen::Matrix<double, 4, 4, Eigen::RowMajor>;
using EigenRow = Eigen::Matrix<double, 1, 4>;

constexpr float kPi = std::numbers::pi_v<float>;

EigenMatrix ToEigen(const CMatrix4x4f& matrix)
{
    EigenMatrix result;
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            result(row, column) = matrix.m[row][column];
        }
    }
    return result;
}

void ExpectMatrixNear(const EigenMatrix& actual, const EigenMatrix& expected, double tolerance, const char* what)
{
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            const double scale = std::max(1.0, std::fabs(expected(row, column)));
            EXPECT_NEAR(actual(row, column), expected(row, column), tolerance * scale)
                << what << " at " << row << "," << column;
        }
    }
}

void ExpectVectorNear(const CVector3f& actual, const CVector3f& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

struct SCameraCase
{
    CVector3f position;
    CVector3f target;
    CVector3f up;
    float fieldOfView;
    float aspect;
    float nearDistance;
    float farDistance;
};

const SCameraCase kCameraCases[] = {
    {{0, 5, -5}, {0, 0, 0}, {0, 1, 0}, kPi / 3, 16.0f / 9.0f, 1.0f, 100.0f},
    {{10, 20, 30}, {-4, 2, 7}, {0, 1, 0}, kPi / 4, 1.0f, 0.5f, 500.0f},
    {{-3, 1, 2}, {5, -1, 4}, {0.2f, 1, 0.1f}, 1.2f, 0.75f, 0.1f, 50.0f},
    {{100, 400, 100}, {120, 0, 180}, {0, 0, 1}, kPi / 2, 2.0f, 10.0f, 3000.0f},
};

CCamera MakeCamera(const SCameraCase& c)
{
    CCamera camera(c.fieldOfView, c.aspect, c.nearDistance, c.farDistance);
    camera.m_Position = c.position;
    camera.m_Target = c.target;
    camera.m_Up = c.up;
    camera.UpdateMatrices();
    return camera;
}

// A left-handed look-at view built independently: the inverse of the camera's rigid world transform.
EigenMatrix ReferenceView(const SCameraCase& c)
{
    const Eigen::Vector3d position(c.position.x, c.position.y, c.position.z);
    const Eigen::Vector3d target(c.target.x, c.target.y, c.target.z);
    const Eigen::Vector3d up(c.up.x, c.up.y, c.up.z);
    const Eigen::Vector3d z = (target - position).normalized();
    const Eigen::Vector3d x = up.cross(z).normalized();
    const Eigen::Vector3d y = z.cross(x);
    EigenMatrix world = EigenMatrix::Identity();
    world.block<1, 3>(0, 0) = x.transpose();
    world.block<1, 3>(1, 0) = y.transpose();
    world.block<1, 3>(2, 0) = z.transpose();
    world.block<1, 3>(3, 0) = position.transpose();
    return world.inverse();
}

}  // namespace

TEST(CameraTest, MatricesAgreeWithIndependentInverses)
{
    for (const SCameraCase& c : kCameraCases)
    {
        const CCamera camera = MakeCamera(c);
        const EigenMatrix view = ToEigen(camera.m_View);
        const EigenMatrix projection = ToEigen(camera.m_Projection);
        const EigenMatrix viewProjection = ToEigen(camera.m_ViewProjection);

        ExpectMatrixNear(view, ReferenceView(c), 1e-5, "view");
        ExpectMatrixNear(viewProjection, view * projection, 1e-5, "view-projection");
        ExpectMatrixNear(ToEigen(camera.m_InverseView), view.inverse(), 1e-5, "inverse view");
        ExpectMatrixNear(ToEigen(camera.m_InverseProjection), projection.inverse(), 1e-5, "inverse projection");

        // The inverse view-projection holds values of very different sizes; compare its product with the identity.
        const EigenMatrix identity = ToEigen(camera.m_InverseViewProjection) * viewProjection;
        ExpectMatrixNear(identity, EigenMatrix::Identity(), 1e-3, "inverse view-projection");
    }
}

TEST(CameraTest, ProjectionOfRightAngleFieldOfView)
{
    const CCamera camera(kPi / 2, 2.0f, 1.0f, 11.0f);
    const auto& p = camera.m_Projection.m;
    EXPECT_NEAR(p[0][0], 0.5f, 1e-6f);
    EXPECT_EQ(p[0][1], 0.0f);
    EXPECT_EQ(p[0][2], 0.0f);
    EXPECT_EQ(p[0][3], 0.0f);
    EXPECT_EQ(p[1][0], 0.0f);
    EXPECT_NEAR(p[1][1], 1.0f, 1e-6f);
    EXPECT_EQ(p[1][2], 0.0f);
    EXPECT_EQ(p[1][3], 0.0f);
    EXPECT_FLOAT_EQ(p[2][2], 1.1f);
    EXPECT_EQ(p[2][3], 1.0f);
    EXPECT_FLOAT_EQ(p[3][2], -1.1f);
    EXPECT_EQ(p[3][3], 0.0f);
}

TEST(CameraTest, NewCameraLooksFromAboveBehindAtTheOrigin)
{
    const CCamera camera(kPi / 3, 16.0f / 9.0f, 1.0f, 100.0f);
    EXPECT_EQ(camera.m_Position, (CVector3f{0, 5, -5}));
    EXPECT_EQ(camera.m_Target, (CVector3f{0, 0, 0}));
    EXPECT_EQ(camera.m_Up, (CVector3f{0, 1, 0}));
    EXPECT_EQ(camera.m_FrustumMargin, 0.0f);

    CVector3f screen;
    camera.WorldToScreen(screen, CVector2i{1920, 1080}, CVector3f{0, 0, 0});
    EXPECT_NEAR(screen.x, 960.0f, 1e-3f);
    EXPECT_NEAR(screen.y, 540.0f, 1e-3f);

    // Screen y grows downward: a point above the target lands in the upper half.
    camera.WorldToScreen(screen, CVector2i{1920, 1080}, CVector3f{0, 1, 0});
    EXPECT_LT(screen.y, 540.0f);
    camera.WorldToScreen(screen, CVector2i{1920, 1080}, CVector3f{1, 0, 0});
    EXPECT_GT(screen.x, 960.0f);
}

TEST(CameraTest, NearPlaneHasDepthZeroAndFarPlaneDepthOne)
{
    for (const SCameraCase& c : kCameraCases)
    {
        const CCamera camera = MakeCamera(c);
        const CVector3f look = (c.target - c.position) / (c.target - c.position).Length();
        const CVector3f onNear = c.position + look * c.nearDistance;
        const CVector3f onFar = c.position + look * c.farDistance;
        EXPECT_NEAR(camera.ProjectToNdc(onNear).z, 0.0f, 1e-4f);
        EXPECT_NEAR(camera.ProjectToNdc(onFar).z, 1.0f, 1e-4f);
    }
}

TEST(CameraTest, NdcToWorldUndoesProjection)
{
    for (const SCameraCase& c : kCameraCases)
    {
        const CCamera camera = MakeCamera(c);
        const CVector3f look = (c.target - c.position) / (c.target - c.position).Length();
        const CVector3f point = c.position + look * (c.nearDistance * 3.0f) + CVector3f{0.1f, -0.2f, 0.05f};
        const CVector3f back = camera.NdcToWorld(camera.ProjectToNdc(point));
        ExpectVectorNear(back, point, 1e-3f * point.Length());
    }
}

TEST(CameraTest, PickRayThroughScreenCentreFollowsTheLookDirection)
{
    for (const SCameraCase& c : kCameraCases)
    {
        const CCamera camera = MakeCamera(c);
        const CVector3f look = (c.target - c.position) / (c.target - c.position).Length();
        for (float depth : {0.0f, 0.5f, 0.99f})
        {
            CVector3f direction, origin;
            const float distance = camera.GetPickRay(CVector3f{0, 0, depth}, direction, origin);
            EXPECT_EQ(origin, c.position);
            ExpectVectorNear(direction, look, 1e-4f);
            EXPECT_GT(distance, 0.0f);
            ExpectVectorNear(origin + direction * distance, camera.NdcToWorld(CVector3f{0, 0, depth}),
                             1e-3f * distance);
        }
        // Depth 0 is the near plane.
        CVector3f direction, origin;
        EXPECT_NEAR(camera.GetPickRay(CVector3f{0, 0, 0}, direction, origin), c.nearDistance, 1e-4f);
    }
}

TEST(CameraTest, FrustumPlanesAgreeWithProjection)
{
    for (const SCameraCase& c : kCameraCases)
    {
        const CCamera camera = MakeCamera(c);
        for (const CVector4f& plane : camera.m_FrustumPlanes)
        {
            EXPECT_NEAR(plane.x * plane.x + plane.y * plane.y + plane.z * plane.z, 1.0f, 1e-5f);
        }
        // Points placed in clip space well inside or well outside must fall on the same side of every plane.
        const float inside[][3] = {{0, 0, 0.5f}, {0.9f, 0.9f, 0.1f}, {-0.9f, 0.5f, 0.95f}, {0, -0.9f, 0.01f}};
        for (const auto& ndc : inside)
        {
            const CVector3f world = camera.NdcToWorld(CVector3f{ndc[0], ndc[1], ndc[2]});
            for (const CVector4f& plane : camera.m_FrustumPlanes)
            {
                EXPECT_LE(plane.x * world.x + plane.y * world.y + plane.z * world.z + plane.w, 1e-3f);
            }
        }
        // Outside by one plane each, in plane order: left, right, top, bottom, far.
        const float outside[][3] = {{-1.2f, 0, 0.5f}, {1.2f, 0, 0.5f}, {0, 1.2f, 0.5f}, {0, -1.2f, 0.5f}};
        for (int index = 0; index < 4; ++index)
        {
            const auto& ndc = outside[index];
            const CVector3f world = camera.NdcToWorld(CVector3f{ndc[0], ndc[1], ndc[2]});
            const CVector4f& plane = camera.m_FrustumPlanes[index];
            EXPECT_GT(plane.x * world.x + plane.y * world.y + plane.z * world.z + plane.w, 0.0f) << index;
        }
        const CVector3f look = (c.target - c.position) / (c.target - c.position).Length();
        const CVector3f beyondFar = c.position + look * (c.farDistance * 1.01f);
        const CVector3f beforeNear = c.position + look * (c.nearDistance * 0.5f);
        const CVector4f& farPlane = camera.m_FrustumPlanes[5];
        const CVector4f& nearPlane = camera.m_FrustumPlanes[4];
        EXPECT_GT(farPlane.x * beyondFar.x + farPlane.y * beyondFar.y + farPlane.z * beyondFar.z + farPlane.w, 0.0f);
        EXPECT_GT(nearPlane.x * beforeNear.x + nearPlane.y * beforeNear.y + nearPlane.z * beforeNear.z + nearPlane.w,
                  0.0f);
    }
}

TEST(CameraTest, FrustumMarginPushesOnlyTheSidePlanesOutward)
{
    CCamera camera(kPi / 3, 1.0f, 1.0f, 100.0f);
    const CCamera plain = camera;
    camera.m_FrustumMargin = 10.0f;
    camera.UpdateMatrices();
    for (int index = 0; index < 6; ++index)
    {
        const float expected = plain.m_FrustumPlanes[index].w - (index < 4 ? 10.0f : 0.0f);
        EXPECT_FLOAT_EQ(camera.m_FrustumPlanes[index].w, expected) << index;
    }
    // A sphere a little left of the view is culled without the margin and kept with it.
    const CVector3f point = camera.NdcToWorld(CVector3f{-1.05f, 0, 0.99f});
    const CVector4f sphere{point.x, point.y, point.z, 0.1f};
    EXPECT_EQ(FrustumTestSphere(plain.m_FrustumPlanes, sphere), FRUSTUM_OUTSIDE);
    EXPECT_NE(FrustumTestSphere(camera.m_FrustumPlanes, sphere), FRUSTUM_OUTSIDE);
}

namespace
{

// The cube -1..1 on every axis as frustum planes (left, right, top, bottom, near, far).
const CVector4f kCubePlanes[6] = {
    {-1, 0, 0, -1}, {1, 0, 0, -1}, {0, 1, 0, -1}, {0, -1, 0, -1}, {0, 0, -1, -1}, {0, 0, 1, -1},
};

}  // namespace

TEST(FrustumTest, BoxesInsideOutsideAndCrossing)
{
    struct SCase
    {
        const char* name;
        float box[6];
        int expected;
    };
    const SCase cases[] = {
        {"inside", {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f}, FRUSTUM_INSIDE},
        {"right of it", {2, -0.5f, -0.5f, 3, 0.5f, 0.5f}, FRUSTUM_OUTSIDE},
        {"behind the near plane", {-0.5f, -0.5f, -3, 0.5f, 0.5f, -2}, FRUSTUM_OUTSIDE},
        {"straddles the right plane", {0.5f, -0.5f, -0.5f, 1.5f, 0.5f, 0.5f}, FRUSTUM_CROSSING},
        {"encloses the frustum", {-5, -5, -5, 5, 5, 5}, FRUSTUM_CROSSING},
        // Crosses the left plane, which is tested first, yet lies wholly beyond the far plane.
        {"crossing then beyond", {-1.5f, -0.5f, 2, -0.5f, 0.5f, 3}, FRUSTUM_OUTSIDE},
        {"touches the right plane from inside", {0, 0, 0, 1, 0.5f, 0.5f}, FRUSTUM_CROSSING},
        {"touches the right plane from outside", {1, 0, 0, 2, 0.5f, 0.5f}, FRUSTUM_CROSSING},
        {"a hair outside", {1.0001f, 0, 0, 2, 0.5f, 0.5f}, FRUSTUM_OUTSIDE},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(FrustumTestBox(kCubePlanes, c.box), c.expected) << c.name;
    }
}

TEST(FrustumTest, SpheresInsideOutsideAndCrossing)
{
    struct SCase
    {
        const char* name;
        CVector4f sphere;
        int expected;
    };
    const SCase cases[] = {
        {"inside", {0, 0, 0, 0.5f}, FRUSTUM_INSIDE},
        {"straddles", {1, 0, 0, 0.5f}, FRUSTUM_CROSSING},
        {"centre exactly its radius outside", {2, 0, 0, 1}, FRUSTUM_CROSSING},
        {"a hair further", {2.001f, 0, 0, 1}, FRUSTUM_OUTSIDE},
        {"crossing the left plane, beyond the far plane", {-1, 0, 3, 0.5f}, FRUSTUM_OUTSIDE},
        {"encloses the frustum", {0, 0, 0, 10}, FRUSTUM_CROSSING},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(FrustumTestSphere(kCubePlanes, c.sphere), c.expected) << c.name;
    }
}

TEST(FrustumTest, CameraFrustumCullsWhatIsBehindIt)
{
    const CCamera camera(kPi / 3, 16.0f / 9.0f, 1.0f, 100.0f);
    const float aroundTarget[6] = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
    const float behindCamera[6] = {-1, 9, -16, 1, 11, -14};
    const float acrossNearPlane[6] = {-0.1f, 4.1f, -4.6f, 0.1f, 4.6f, -4.1f};
    EXPECT_EQ(FrustumTestBox(camera.m_FrustumPlanes, aroundTarget), FRUSTUM_INSIDE);
    EXPECT_EQ(FrustumTestBox(camera.m_FrustumPlanes, behindCamera), FRUSTUM_OUTSIDE);
    EXPECT_EQ(FrustumTestBox(camera.m_FrustumPlanes, acrossNearPlane), FRUSTUM_CROSSING);
    EXPECT_EQ(FrustumTestSphere(camera.m_FrustumPlanes, CVector4f{0, 0, 0, 1}), FRUSTUM_INSIDE);
    EXPECT_EQ(FrustumTestSphere(camera.m_FrustumPlanes, CVector4f{0, 10, -15, 1}), FRUSTUM_OUTSIDE);
}

TEST(CameraConstantsTest, BlockLayoutAndContents)
{
    const CCamera camera = MakeCamera(kCameraCases[1]);
    CMatrix4x4f extra;
    for (int index = 0; index < 16; ++index)
    {
        extra.m[index / 4][index % 4] = static_cast<float>(index) + 0.5f;
    }

    SCameraConstants constants;
    const float sentinel = -12345.0f;
    std::memcpy(reinterpret_cast<unsigned char*>(&constants) + 444, &sentinel, sizeof(float));
    FillCameraConstants(constants, camera, extra);

    unsigned char bytes[512];
    ASSERT_EQ(sizeof(constants), sizeof(bytes));
    std::memcpy(bytes, &constants, sizeof(bytes));
    auto floatAt = [&](int offset) {
        float value;
        std::memcpy(&value, bytes + offset, sizeof(value));
        return value;
    };
    auto matrixAt = [&](int offset, const CMatrix4x4f& expected, const char* what) {
        EXPECT_EQ(std::memcmp(bytes + offset, &expected, 64), 0) << what;
    };
    matrixAt(0, camera.m_ViewProjection, "view-projection");
    matrixAt(64, camera.m_InverseViewProjection, "inverse view-projection");
    matrixAt(128, camera.m_View, "view");
    matrixAt(192, camera.m_InverseView, "inverse view");
    matrixAt(256, camera.m_Projection, "projection");
    matrixAt(320, camera.m_InverseProjection, "inverse projection");
    matrixAt(448, extra, "extra");

    const auto& view = camera.m_View.m;
    const float expected[][2] = {
        {384, camera.m_Position.x}, {388, camera.m_Position.y}, {392, camera.m_Position.z}, {396, camera.m_Near},
        {400, view[0][2]},          {404, view[1][2]},          {408, view[2][2]},          {412, camera.m_Far},
        {416, view[0][1]},          {420, view[1][1]},          {424, view[2][1]},          {428, camera.m_FieldOfView},
        {432, view[0][0]},          {436, view[1][0]},          {440, view[2][0]},          {444, sentinel},
    };
    for (const auto& row : expected)
    {
        EXPECT_EQ(floatAt(static_cast<int>(row[0])), row[1]) << "offset " << row[0];
    }
}

TEST(OrientedGridTest, ZeroDirectionFallsBackToTheYAxis)
{
    SOrientedGrid grid;
    grid.Init(CVector2f{3, 4}, CVector2f{0, 0}, 2.0f);
    EXPECT_EQ(grid.m_CrossAxis, (CVector2f{1, 0}));
    EXPECT_EQ(grid.m_DirectionAxis, (CVector2f{0, 1}));
    EXPECT_EQ(grid.m_ScaledCrossAxis, (CVector2f{2, 0}));
    EXPECT_EQ(grid.m_ScaledDirectionAxis, (CVector2f{0, 2}));
    EXPECT_EQ(grid.m_InverseCellSize, 0.5f);
}

TEST(OrientedGridTest, TooWideBoundsAreScaledTowardTheOrigin)
{
    SOrientedGrid grid;
    grid.Init(CVector2f{0, 0}, CVector2f{0, 1}, 1.0f);
    grid.Extend(CVector2f{-50, 0});
    grid.Extend(CVector2f{100, 10});
    grid.Finalize();
    EXPECT_EQ(grid.m_CellsAcross, 100);
    EXPECT_NEAR(grid.m_Bounds[0], -50.0f * 100.0f / 150.0f, 1e-4f);
    EXPECT_NEAR(grid.m_Bounds[2], 100.0f * 100.0f / 150.0f, 1e-4f);
    EXPECT_EQ(grid.m_CellsAlong, 10);
}

TEST(OrientedGridTest, CellsCoverTheExtendedPointsAndClampOutside)
{
    SOrientedGrid grid;
    grid.Init(CVector2f{0, 0}, CVector2f{0, 5}, 1.0f);
    grid.Extend(CVector2f{3.5f, 2.5f});
    grid.Finalize();
    EXPECT_EQ(grid.m_CellsAcross, 4);
    EXPECT_EQ(grid.m_CellsAlong, 3);
    EXPECT_EQ(grid.m_Corner, (CVector2f{-0.5f, -0.5f}));

    EXPECT_EQ(grid.GetCellIndex(CVector2f{0, 0}), 0);
    EXPECT_EQ(grid.GetCellIndex(CVector2f{3.4f, 2.4f}), 3 + 4 * 2);
    EXPECT_EQ(grid.GetCellIndex(CVector2f{1, 1}), 1 + 4 * 1);
    EXPECT_EQ(grid.GetCellIndex(CVector2f{100, -100}), 3);
    EXPECT_EQ(grid.GetCellIndex(CVector2f{-1e30f, 1e30f}), 4 * 2);

    // A degenerate extent still gives one cell.
    SOrientedGrid single;
    single.Init(CVector2f{0, 0}, CVector2f{1, 0}, 1.0f);
    single.Finalize();
    EXPECT_EQ(single.m_CellsAcross, 1);
    EXPECT_EQ(single.m_CellsAlong, 1);
    EXPECT_EQ(single.GetCellIndex(CVector2f{7, 7}), 0);
}

TEST(OrientedGridTest, TurnedGridStepsAlongItsAxes)
{
    SOrientedGrid grid;
    grid.Init(CVector2f{10, 10}, CVector2f{1, 1}, 2.0f);
    const float root = std::sqrt(0.5f);
    EXPECT_NEAR(grid.m_DirectionAxis.x, root, 1e-6f);
    EXPECT_NEAR(grid.m_CrossAxis.y, -root, 1e-6f);
    grid.Extend(CVector2f{30, 30});
    grid.Extend(CVector2f{20, 0});
    grid.Finalize();
    const CVector2f start{10, 10};
    const int32_t first = grid.GetCellIndex(start);
    EXPECT_EQ(grid.GetCellIndex(start + grid.m_ScaledDirectionAxis), first + grid.m_CellsAcross);
    EXPECT_EQ(grid.GetCellIndex(start + grid.m_ScaledCrossAxis), first + 1);
}

TEST(RasterizeLineTest, BresenhamPoints)
{
    struct SCase
    {
        int32_t x0, y0, x1, y1, maxCount;
        std::vector<CVector2i> expected;
    };
    const SCase cases[] = {
        {0, 0, 4, 2, 16, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {4, 2, 0, 0, 16, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {0, 0, 4, 2, 3, {{0, 0}, {1, 1}, {2, 1}}},
        {0, 0, 1, 3, 16, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {0, 0, 3, -1, 16, {{0, 0}, {1, 0}, {2, -1}, {3, -1}}},
        {2, 2, 2, 2, 16, {{2, 2}}},
        {0, 0, 4, 2, 0, {}},
        {0, 0, 4, 2, -1, {}},
    };
    for (const SCase& c : cases)
    {
        CVector2i points[16];
        const int32_t count = RasterizeLine(c.x0, c.y0, c.x1, c.y1, points, c.maxCount);
        ASSERT_EQ(count, static_cast<int32_t>(c.expected.size())) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
        for (int32_t index = 0; index < count; ++index)
        {
            EXPECT_EQ(points[index], c.expected[index]) << index;
        }
    }
}

TEST(IntersectSegmentsTest, CrossingTouchingAndParallel)
{
    CVector2f point{-1, -1};
    EXPECT_TRUE(IntersectSegments2D({0, 0, 7}, {2, 2, 7}, {0, 2, 0}, {2, 0, 0}, point));
    EXPECT_EQ(point, (CVector2f{1, 1}));

    // Meeting at an end point counts.
    EXPECT_TRUE(IntersectSegments2D({0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, point));
    EXPECT_EQ(point, (CVector2f{1, 0}));

    // Parallel and even overlapping segments never intersect.
    EXPECT_FALSE(IntersectSegments2D({0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {3, 0, 0}, point));
    EXPECT_FALSE(IntersectSegments2D({0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}, point));

    // The lines cross but beyond the end of one segment.
    EXPECT_FALSE(IntersectSegments2D({0, 0, 0}, {1, 1, 0}, {3, 0, 0}, {0, 3, 0}, point));
    EXPECT_FALSE(IntersectSegments2D({0, 0, 0}, {4, 4, 0}, {0, 2, 0}, {0.5f, 1.5f, 0}, point));
}

TEST(PointDistanceTest, DistanceOfTwoPoints)
{
    EXPECT_FLOAT_EQ(SVector3fDistance{}(CVector3f{1, 2, 3}, CVector3f{4, 6, 3}), 5.0f);
}
