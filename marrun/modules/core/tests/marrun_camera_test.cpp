#include "marrun_camera.h"

#include "camera_test_support.h"
#include "marrun_core_registrations.h"
#include "qel_events.h"
#include "qel_game_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDegrees = kPi / 180.0f;

class MarrunCameraTest : public ::testing::Test
{
protected:
    MarrunCameraTest() : m_Camera(kTestScreenWidth, kTestScreenHeight, MakeTestCameraSettings())
    {
        m_Mouse.m_Pointer = {kTestScreenWidth / 2, kTestScreenHeight / 2};
    }

    // Current and target at one orientation, the main camera placed there.
    void SetOrientation(const CVector3f& lookAt, float zoom, float pitchDegrees, float yaw = 0.0f)
    {
        const SCameraOrientation orientation{lookAt, zoom, pitchDegrees * kDegrees, yaw};
        m_Camera.GetCurrentOrientation() = orientation;
        m_Camera.GetTargetOrientation() = orientation;
        m_Camera.ApplyOrientation();
    }

    void Frame(float frameTime = 0.016f)
    {
        m_Camera.Update(&m_Keyboard, &m_Mouse, nullptr, &m_Events, frameTime);
        m_Events.Clear();
        m_Mouse.ClearMotion();
    }

    CTestCamera m_Camera;
    CTestKeyBoard m_Keyboard;
    CTestMouse m_Mouse;
    CQelArray<SQelInputEvent> m_Events;
};

void ExpectNear(const CVector3f& actual, const CVector3f& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Construction ----------------------------------------------------------------------------------------------------

TEST(MarrunCameraConstructionTest, NoZoomStepsGiveTheSingleStep100)
{
    CMarrunCamera camera(800, 600, SCameraSettings{});
    ASSERT_EQ(camera.GetSettings().m_ZoomSteps.GetSize(), 1);
    EXPECT_EQ(camera.GetSettings().m_ZoomSteps[0], 100.0f);
    EXPECT_EQ(camera.GetZoomStepIndex(), 0);
    EXPECT_EQ(camera.GetCurrentOrientation().m_Zoom, 100.0f);
    // Filled limits 89 and -89 average to a level view.
    EXPECT_EQ(camera.GetCurrentOrientation().m_Pitch, 0.0f);
    ASSERT_EQ(camera.GetCameraList().GetSize(), 1);
    EXPECT_EQ(camera.GetCameraList()[0], &camera.GetMainCamera());
    EXPECT_FLOAT_EQ(camera.GetMainCamera().m_Aspect, 800.0f / 600.0f);
}

TEST(MarrunCameraConstructionTest, StartsAtTheFurthestStepWithItsTilt)
{
    CMarrunCamera camera(800, 600, MakeTestCameraSettings());
    EXPECT_EQ(camera.GetZoomStepIndex(), 3);
    for (const SCameraOrientation* orientation : {&camera.GetCurrentOrientation(), &camera.GetTargetOrientation()})
    {
        EXPECT_EQ(orientation->m_Zoom, 800.0f);
        EXPECT_FLOAT_EQ(orientation->m_Pitch, 70.0f * kDegrees);
        EXPECT_EQ(orientation->m_Yaw, 0.0f);
    }
}

TEST(MarrunCameraConstructionTest, ATiltListShorterThanTheStepsIsNotReadPastItsEnd)
{
    SCameraSettings settings = MakeTestCameraSettings();
    settings.m_StepTilts.Resize(2);
    CMarrunCamera camera(800, 600, settings);
    // The last step has no tilt: the middle of its limits.
    EXPECT_FLOAT_EQ(camera.GetCurrentOrientation().m_Pitch, 70.0f * kDegrees);
}

TEST(MarrunCameraConstructionTest, MissingMinimumTiltsAre89AndCrossedLimitsHoldTheMinimum)
{
    SCameraSettings settings;
    for (float step : {100.0f, 200.0f, 400.0f})
        settings.m_ZoomSteps.Add(step);
    for (float tilt : {60.0f, 70.0f, 80.0f})
        settings.m_StepMaxTilts.Add(tilt);
    settings.m_StepMinTilts.Add(30.0f);
    CMarrunCamera camera(800, 600, settings);
    const CQelArray<float>& minimum = camera.GetSettings().m_StepMinTilts;
    ASSERT_EQ(minimum.GetSize(), 3);
    EXPECT_EQ(minimum[1], 89.0f);
    EXPECT_EQ(minimum[2], 89.0f);

    struct SCase
    {
        float m_Zoom;
        float m_Pitch;  // degrees
        float m_Expected;
    };
    const SCase kCases[] = {
        {100.0f, 10.0f, 30.0f},  // the first step's own limits
        {100.0f, 65.0f, 60.0f},
        {200.0f, 45.0f, 89.0f},  // raised to the filled minimum
        {400.0f, 85.0f, 89.0f},
        // Above a minimum that crosses the maximum: held at the minimum, not flipped down to the maximum.
        {400.0f, 89.5f, 89.0f},
    };
    CScopedCameraVariable restrictions("Camera.Restrictions", "1");
    for (const SCase& c : kCases)
    {
        camera.GetCurrentOrientation().m_Zoom = c.m_Zoom;
        SCameraOrientation orientation{{}, c.m_Zoom, c.m_Pitch * kDegrees, 0.0f};
        camera.ClampOrientation(orientation);
        EXPECT_NEAR(orientation.m_Pitch, c.m_Expected * kDegrees, 1e-5f) << c.m_Zoom << " " << c.m_Pitch;
    }
}

TEST(MarrunCameraConstructionTest, ZeroScreenSizeDoesNotDivideByZero)
{
    CMarrunCamera camera(0, 0, MakeTestCameraSettings());
    EXPECT_EQ(camera.GetMainCamera().m_Aspect, 1.0f);
    camera.ApplyOrientation();
    const CVector3f point = camera.ScreenToGround(0, 0, 0.0f);
    EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.z));
}

// Limits ----------------------------------------------------------------------------------------------------------

TEST_F(MarrunCameraTest, PitchLimitsFollowTheZoomBetweenSteps)
{
    struct SCase
    {
        const char* m_Restrictions;
        float m_Zoom;
        float m_Pitch;  // radians
        float m_Expected;
    };
    const SCase kCases[] = {
        {"1", 100.0f, 10.0f * kDegrees, 30.0f * kDegrees},
        {"1", 100.0f, 45.0f * kDegrees, 45.0f * kDegrees},
        {"1", 100.0f, 70.0f * kDegrees, 50.0f * kDegrees},
        // Halfway from 100 to 200: limits halfway from 30..50 to 40..60.
        {"1", 150.0f, 0.0f, 35.0f * kDegrees},
        {"1", 150.0f, 1.5f, 55.0f * kDegrees},
        {"1", 800.0f, 0.0f, 60.0f * kDegrees},
        {"1", 5000.0f, 1.5f, 80.0f * kDegrees},
        // Below the first step the blend is not clamped: a fraction of -0.5 lowers both limits by 5 degrees.
        {"1", 50.0f, 0.0f, 25.0f * kDegrees},
        {"1", 50.0f, 1.5f, 45.0f * kDegrees},
        {"0", 100.0f, 2.0f, 1.5706964f},
        {"0", 100.0f, -2.0f, -1.5706964f},
        {"0", 100.0f, 0.3f, 0.3f},
        {"1", 100.0f, std::nanf(""), 50.0f * kDegrees},
    };
    for (const SCase& c : kCases)
    {
        CScopedCameraVariable restrictions("Camera.Restrictions", c.m_Restrictions);
        m_Camera.GetCurrentOrientation().m_Zoom = c.m_Zoom;
        SCameraOrientation orientation{{}, c.m_Zoom, c.m_Pitch, 0.0f};
        m_Camera.ClampOrientation(orientation);
        EXPECT_NEAR(orientation.m_Pitch, c.m_Expected, 1e-5f)
            << c.m_Restrictions << " " << c.m_Zoom << " " << c.m_Pitch;
    }
}

TEST_F(MarrunCameraTest, LookAtStaysOnTheMap)
{
    SCameraSettings settings = MakeTestCameraSettings();
    settings.m_MapWidth = 1000.0f;
    settings.m_MapHeight = 500.0f;
    struct SCase
    {
        const char* m_Restrictions;
        float m_MapWidth;
        CVector3f m_LookAt;
        CVector3f m_Expected;
    };
    const SCase kCases[] = {
        {"1", 1000.0f, {-50.0f, 3.0f, 600.0f}, {0.0f, 3.0f, 500.0f}},
        {"1", 1000.0f, {1200.0f, 0.0f, -3.0f}, {1000.0f, 0.0f, 0.0f}},
        {"1", 1000.0f, {400.0f, 0.0f, 250.0f}, {400.0f, 0.0f, 250.0f}},
        // A map size not above 0 is no limit.
        {"1", -1.0f, {-50.0f, 0.0f, 600.0f}, {-50.0f, 0.0f, 500.0f}},
        {"0", 1000.0f, {-50.0f, 0.0f, 600.0f}, {-50.0f, 0.0f, 600.0f}},
    };
    for (const SCase& c : kCases)
    {
        CScopedCameraVariable restrictions("Camera.Restrictions", c.m_Restrictions);
        settings.m_MapWidth = c.m_MapWidth;
        CMarrunCamera camera(kTestScreenWidth, kTestScreenHeight, settings);
        SCameraOrientation orientation{c.m_LookAt, 800.0f, 70.0f * kDegrees, 0.0f};
        camera.ClampOrientation(orientation);
        ExpectNear(orientation.m_LookAt, c.m_Expected, 0.0f, c.m_Restrictions);

        // The current look-at is held on the map by the frame as well.
        camera.GetCurrentOrientation().m_LookAt = c.m_LookAt;
        camera.GetTargetOrientation().m_LookAt = c.m_LookAt;
        camera.Update(nullptr, nullptr, nullptr, nullptr, 0.016f);
        ExpectNear(camera.GetCurrentOrientation().m_LookAt, c.m_Expected, 0.0f, c.m_Restrictions);
    }
}

TEST_F(MarrunCameraTest, StepZoomMovesBetweenStepsAndBoundsThePitch)
{
    m_Camera.SetZoomInToCursor(false);
    m_Camera.SetZoomOutFromCursor(false);
    struct SCase
    {
        int32_t m_StartIndex;
        int32_t m_WheelSteps;  // positive zooms out
        float m_StartPitch;    // degrees
        int32_t m_ExpectedIndex;
        float m_ExpectedZoom;
        float m_ExpectedPitch;
    };
    const SCase kCases[] = {
        // Zooming in lowers the pitch to at most the step's tilt, zooming out raises it to at least the tilt.
        {3, -1, 65.0f, 2, 400.0f, 60.0f},
        {3, -1, 55.0f, 2, 400.0f, 55.0f},
        {1, 1, 45.0f, 2, 400.0f, 60.0f},
        {1, 1, 65.0f, 2, 400.0f, 65.0f},
        {1, 5, 45.0f, 3, 800.0f, 70.0f},
        // At the ends nothing changes.
        {0, -1, 45.0f, 0, 123.0f, 45.0f},
        {3, 1, 45.0f, 3, 123.0f, 45.0f},
        // Past the first step: the first step, not the index alone.
        {3, -9, 65.0f, 0, 100.0f, 40.0f},
    };
    for (const SCase& c : kCases)
    {
        m_Camera.SetZoomStepIndex(c.m_StartIndex);
        SCameraOrientation& target = m_Camera.GetTargetOrientation();
        target = SCameraOrientation{{10.0f, 0.0f, 20.0f}, 123.0f, c.m_StartPitch * kDegrees, 0.0f};
        // The zoom of the current orientation decides the pitch limits; keep it out of the way.
        m_Camera.SetLocked(true);
        for (int32_t step = 0; step < std::abs(c.m_WheelSteps); ++step)
            m_Events.Add(MakeWheel(c.m_WheelSteps > 0 ? -1 : 1));
        Frame();
        m_Camera.SetLocked(false);
        EXPECT_EQ(m_Camera.GetZoomStepIndex(), c.m_ExpectedIndex) << c.m_StartIndex << " " << c.m_WheelSteps;
        EXPECT_EQ(target.m_Zoom, c.m_ExpectedZoom) << c.m_StartIndex << " " << c.m_WheelSteps;
        EXPECT_NEAR(target.m_Pitch, c.m_ExpectedPitch * kDegrees, 1e-5f) << c.m_StartIndex << " " << c.m_WheelSteps;
        ExpectNear(target.m_LookAt, {10.0f, 0.0f, 20.0f}, 0.0f, "look-at");
    }
}

TEST_F(MarrunCameraTest, ContinuousZoomWithTheRightButtonIsBoundedByStepsOrPlanes)
{
    struct SCase
    {
        const char* m_Restrictions;
        float m_Zoom;
        int32_t m_WheelSteps;  // positive zooms out
        float m_ExpectedZoom;
        int32_t m_ExpectedIndex;
    };
    const SCase kCases[] = {
        {"1", 300.0f, 1, 360.0f, 2},  {"1", 300.0f, -1, 240.0f, 2}, {"1", 700.0f, 2, 800.0f, 3},
        {"1", 110.0f, -3, 100.0f, 0}, {"0", 110.0f, -5, 0.01f, 0},  {"0", 15000.0f, 5, 20000.0f, 3},
    };
    m_Mouse.SetButtons(false, true, false);
    m_Camera.SetLocked(true);
    for (const SCase& c : kCases)
    {
        CScopedCameraVariable restrictions("Camera.Restrictions", c.m_Restrictions);
        m_Camera.GetCurrentOrientation().m_Zoom = c.m_Zoom;
        m_Camera.GetTargetOrientation().m_Zoom = c.m_Zoom;
        for (int32_t step = 0; step < std::abs(c.m_WheelSteps); ++step)
            m_Events.Add(MakeWheel(c.m_WheelSteps > 0 ? -1 : 1));
        Frame();
        EXPECT_NEAR(m_Camera.GetTargetOrientation().m_Zoom, c.m_ExpectedZoom, 1e-3f) << c.m_Zoom;
        EXPECT_EQ(m_Camera.GetZoomStepIndex(), c.m_ExpectedIndex) << c.m_Zoom;
    }
}

TEST_F(MarrunCameraTest, YawEasesBackToNeutralWhenNotRotating)
{
    struct SCase
    {
        float m_Yaw;
        float m_Expected;
    };
    const SCase kCases[] = {
        {1.0f, 0.9f}, {2.0f, 1.8f}, {0.05f, 0.0f}, {-0.5f, -0.4f}, {-0.08f, 0.0f}, {0.0f, 0.0f},
    };
    for (const SCase& c : kCases)
    {
        m_Camera.GetTargetOrientation().m_Yaw = c.m_Yaw;
        m_Camera.EaseYawToNeutral(0.1f);
        EXPECT_NEAR(m_Camera.GetTargetOrientation().m_Yaw, c.m_Expected, 1e-6f) << c.m_Yaw;
    }

    // Through the frame: only with the return flag and the restrictions on.
    struct SFrameCase
    {
        const char* m_Restrictions;
        bool m_Return;
        float m_Expected;
    };
    const SFrameCase kFrameCases[] = {{"1", true, 0.9f}, {"0", true, 1.0f}, {"1", false, 1.0f}};
    for (const SFrameCase& c : kFrameCases)
    {
        CScopedCameraVariable restrictions("Camera.Restrictions", c.m_Restrictions);
        m_Camera.SetReturnYawToNeutral(c.m_Return);
        SetOrientation({}, 400.0f, 60.0f, 1.0f);
        Frame();
        EXPECT_NEAR(m_Camera.GetTargetOrientation().m_Yaw, c.m_Expected, 1e-6f) << c.m_Restrictions << c.m_Return;
    }
}

// Wrapping --------------------------------------------------------------------------------------------------------

TEST_F(MarrunCameraTest, WrapCopiesJoinWhereTheViewCrossesTheSeam)
{
    SCameraSettings settings = MakeTestCameraSettings();
    settings.m_WrapWidth = 4000.0f;
    struct SCase
    {
        float m_WrapWidth;
        const char* m_ForceDisableWrap;
        float m_LookAtX;
        bool m_Plus;
        bool m_Minus;
        float m_ExpectedLookAtX;
    };
    const SCase kCases[] = {
        {4000.0f, "0", 2000.0f, false, false, 2000.0f},
        {4000.0f, "0", 50.0f, true, false, 50.0f},
        {4000.0f, "0", 3950.0f, false, true, 3950.0f},
        {4000.0f, "1", 50.0f, false, false, 50.0f},
        // Wholly past an edge: the view is moved one wrap width back over the map.
        {4000.0f, "0", -2000.0f, false, false, 2000.0f},
        {4000.0f, "0", 6000.0f, false, false, 2000.0f},
        {4000.0f, "0", -20.0f, true, false, -20.0f},
        {4000.0f, "0", -3500.0f, true, false, 500.0f},
        // The game's setting: no wrapping at all.
        {-1.0f, "0", 50.0f, false, false, 50.0f},
        {-1.0f, "0", -2000.0f, false, false, -2000.0f},
    };
    CScopedCameraVariable restrictions("Camera.Restrictions", "0");
    for (const SCase& c : kCases)
    {
        CScopedCameraVariable wrap("Camera.ForceDisableWrap", c.m_ForceDisableWrap);
        settings.m_WrapWidth = c.m_WrapWidth;
        CMarrunCamera camera(kTestScreenWidth, kTestScreenHeight, settings);
        const SCameraOrientation orientation{{c.m_LookAtX, 0.0f, 1000.0f}, 800.0f, 60.0f * kDegrees, 0.0f};
        camera.GetCurrentOrientation() = orientation;
        camera.GetTargetOrientation() = orientation;
        camera.ApplyOrientation();

        EXPECT_EQ(camera.IsWrapPlusActive(), c.m_Plus) << c.m_LookAtX;
        EXPECT_EQ(camera.IsWrapMinusActive(), c.m_Minus) << c.m_LookAtX;
        const CQelArray<CCamera*>& list = camera.GetCameraList();
        ASSERT_EQ(list.GetSize(), 1 + int32_t{c.m_Plus} + int32_t{c.m_Minus}) << c.m_LookAtX;
        EXPECT_EQ(list[0], &camera.GetMainCamera());
        EXPECT_NEAR(camera.GetCurrentOrientation().m_LookAt.x, c.m_ExpectedLookAtX, 1e-2f) << c.m_LookAtX;
        EXPECT_NEAR(camera.GetTargetOrientation().m_LookAt.x, c.m_ExpectedLookAtX, 1e-2f) << c.m_LookAtX;
        EXPECT_NEAR(camera.GetMainCamera().m_Target.x, c.m_ExpectedLookAtX, 1e-2f) << c.m_LookAtX;
        if (list.GetSize() > 1)
        {
            const float offset = c.m_Plus ? c.m_WrapWidth : -c.m_WrapWidth;
            EXPECT_NEAR(list[1]->m_Position.x, camera.GetMainCamera().m_Position.x + offset, 1e-2f);
            EXPECT_NEAR(list[1]->m_Target.x, camera.GetMainCamera().m_Target.x + offset, 1e-2f);
        }
    }
}

// Zoom toward the cursor --------------------------------------------------------------------------------------------

// A neutral yaw that turns with the distance from x = 0, like a view that faces a pole.
class CTurningCamera : public CTestCamera
{
public:
    using CTestCamera::CTestCamera;
    float GetNeutralYaw(const CVector3f& point) override { return point.x * m_YawPerUnit; }
    float m_YawPerUnit = 0.0f;
};

TEST_F(MarrunCameraTest, ZoomKeepsTheGroundPointUnderThePointer)
{
    SetOrientation({300.0f, 0.0f, 200.0f}, 800.0f, 70.0f);
    m_Camera.SetZoomStepIndex(3);
    m_Mouse.m_Pointer = {700, 150};
    const CVector3f before = m_Camera.ScreenToGround(700, 150, 0.0f);
    m_Events.Add(MakeWheel(1));
    // Reach the target in one frame so the camera stands where the target says.
    Frame(0.5f);
    ExpectNear(m_Camera.ScreenToGround(700, 150, 0.0f), before, 0.05f, "ground under the pointer");
    EXPECT_EQ(m_Camera.GetZoomStepIndex(), 2);
}

TEST_F(MarrunCameraTest, IterativeZoomFixupTurnsTowardTheNeutralYawAndAlwaysEnds)
{
    struct SCase
    {
        const char* m_Fixup;
        const char* m_Threshold;
        bool m_Turns;
    };
    const SCase kCases[] = {
        {"0", "0.01", false},
        {"1", "0.01", true},
        {"1", "1000", false},
        // A threshold below 0 is never met; the fix-up still stops.
        {"1", "-1", true},
    };
    for (const SCase& c : kCases)
    {
        CScopedCameraVariable fixup("Camera.IterativeZoomFixup", c.m_Fixup);
        CScopedCameraVariable threshold("Camera.IterativeZoomFixupThreshold", c.m_Threshold);
        CTurningCamera camera(kTestScreenWidth, kTestScreenHeight, MakeTestCameraSettings());
        camera.m_YawPerUnit = 0.001f;
        const SCameraOrientation orientation{{300.0f, 0.0f, 200.0f}, 800.0f, 70.0f * kDegrees, 0.0f};
        camera.GetCurrentOrientation() = orientation;
        camera.GetTargetOrientation() = orientation;
        camera.ApplyOrientation();
        CTestMouse mouse;
        mouse.m_Pointer = {900, 100};
        CQelArray<SQelInputEvent> events;
        events.Add(MakeWheel(1));
        camera.SetReturnYawToNeutral(false);
        camera.Update(nullptr, &mouse, nullptr, &events, 0.016f);
        const float yaw = camera.GetTargetOrientation().m_Yaw;
        EXPECT_TRUE(std::isfinite(yaw)) << c.m_Fixup << " " << c.m_Threshold;
        EXPECT_EQ(yaw != 0.0f, c.m_Turns) << c.m_Fixup << " " << c.m_Threshold << " " << yaw;
    }
}

// Smoothing -------------------------------------------------------------------------------------------------------

TEST_F(MarrunCameraTest, CurrentOrientationFollowsTheTarget)
{
    struct SCase
    {
        float m_FrameTime;
        float m_ExpectedFraction;
    };
    const SCase kCases[] = {{0.15f, 1.0f}, {2.0f, 1.0f}, {0.075f, 0.5f}, {0.0f, 0.0f}, {-1.0f, 0.0f}};
    for (const SCase& c : kCases)
    {
        SetOrientation({100.0f, 0.0f, 100.0f}, 400.0f, 60.0f);
        m_Camera.GetTargetOrientation().m_LookAt = {200.0f, 0.0f, 300.0f};
        m_Camera.GetTargetOrientation().m_Zoom = 200.0f;
        Frame(c.m_FrameTime);
        const SCameraOrientation& current = m_Camera.GetCurrentOrientation();
        ExpectNear(current.m_LookAt,
                   {100.0f + 100.0f * c.m_ExpectedFraction, 0.0f, 100.0f + 200.0f * c.m_ExpectedFraction}, 1e-3f,
                   "look-at");
        EXPECT_NEAR(current.m_Zoom, 400.0f - 200.0f * c.m_ExpectedFraction, 1e-3f) << c.m_FrameTime;
    }
}

TEST_F(MarrunCameraTest, YawBlendsAlongTheShorterArc)
{
    m_Camera.GetCurrentOrientation().m_Yaw = 3.0f;
    SCameraOrientation target = m_Camera.GetCurrentOrientation();
    target.m_Yaw = -3.0f;
    m_Camera.SmoothTowards(target, 0.075f, false);
    EXPECT_NEAR(std::fabs(m_Camera.GetCurrentOrientation().m_Yaw), kPi, 1e-4f);

    // Instant rotation takes the target's angles at once.
    m_Camera.GetCurrentOrientation().m_Yaw = 3.0f;
    target.m_Pitch = 0.7f;
    m_Camera.SmoothTowards(target, 0.075f, true);
    EXPECT_EQ(m_Camera.GetCurrentOrientation().m_Yaw, -3.0f);
    EXPECT_EQ(m_Camera.GetCurrentOrientation().m_Pitch, 0.7f);
}

TEST_F(MarrunCameraTest, LockedOrFrozenCameraStaysWhereItIs)
{
    for (int32_t which = 0; which < 2; ++which)
    {
        SetOrientation({100.0f, 0.0f, 100.0f}, 400.0f, 60.0f);
        m_Camera.GetTargetOrientation().m_LookAt = {200.0f, 0.0f, 300.0f};
        if (which == 0)
            m_Camera.SetLocked(true);
        else
            SetCameraFrozen(true);
        Frame(0.5f);
        m_Camera.SetLocked(false);
        SetCameraFrozen(false);
        ExpectNear(m_Camera.GetCurrentOrientation().m_LookAt, {100.0f, 0.0f, 100.0f}, 0.0f, "current");
    }
}

// Placing and picking ---------------------------------------------------------------------------------------------

TEST_F(MarrunCameraTest, ViewLooksDownAlongPlusZAndPicksTheGround)
{
    SetOrientation({300.0f, 0.0f, 200.0f}, 400.0f, 60.0f);
    const CCamera& main = m_Camera.GetMainCamera();
    EXPECT_GT(main.m_Position.y, 0.0f);
    EXPECT_LT(main.m_Position.z, 200.0f);
    EXPECT_NEAR((main.m_Position - main.m_Target).Length(), 400.0f, 1e-2f);
    ExpectNear(m_Camera.ScreenToGround(500, 250, 0.0f), {300.0f, 0.0f, 200.0f}, 0.05f, "centre");
    ExpectNear(m_Camera.GetGroundCorners()[CAMERA_CORNER_CENTRE], {300.0f, 0.0f, 200.0f}, 0.05f, "centre corner");
    // The top of the screen is further away than the bottom.
    EXPECT_GT(m_Camera.GetGroundCorners()[CAMERA_CORNER_TOP_LEFT].z,
              m_Camera.GetGroundCorners()[CAMERA_CORNER_BOTTOM_LEFT].z);
    EXPECT_LT(m_Camera.GetGroundCorners()[CAMERA_CORNER_TOP_LEFT].x,
              m_Camera.GetGroundCorners()[CAMERA_CORNER_TOP_RIGHT].x);

    // A level view never meets the ground: the ray ends after 4000.
    SetOrientation({0.0f, 10.0f, 0.0f}, 100.0f, 0.0f);
    const CVector3f far = m_Camera.ScreenToGround(500, 250, 10.0f);
    EXPECT_NEAR((far - m_Camera.GetMainCamera().m_Position).Length(), 4000.0f, 0.5f);
}

TEST_F(MarrunCameraTest, AnEyeUnderTheGroundGivesCornersAtTheEye)
{
    CScopedCameraVariable restrictions("Camera.Restrictions", "0");
    SetOrientation({0.0f, 0.0f, 0.0f}, 400.0f, -60.0f);
    ASSERT_LT(m_Camera.GetMainCamera().m_Position.y, 0.0f);
    for (const CVector3f& corner : m_Camera.GetGroundCorners())
    {
        EXPECT_NEAR(corner.x, m_Camera.GetMainCamera().m_Position.x, 1e-3f);
        EXPECT_EQ(corner.y, 0.0f);
    }
}

// Input -----------------------------------------------------------------------------------------------------------

TEST_F(MarrunCameraTest, DragKeepsTheGrabbedGroundPointUnderThePointer)
{
    SetOrientation({300.0f, 0.0f, 200.0f}, 400.0f, 60.0f);
    m_Events.Add(MakeMousePress(QEL_MOUSE_BUTTON_MIDDLE));
    m_Mouse.SetButtons(false, false, true);
    Frame();
    ASSERT_TRUE(m_Camera.IsDragging());
    const CVector3f grabbed = m_Camera.ScreenToGround(500, 250, 0.0f);

    m_Mouse.MoveTo(600, 320);
    Frame();
    ExpectNear(m_Camera.ScreenToGround(600, 320, 0.0f), grabbed, 0.05f, "grabbed point");
    ExpectNear(m_Camera.GetTargetOrientation().m_LookAt, m_Camera.GetCurrentOrientation().m_LookAt, 1e-3f, "target");

    m_Mouse.SetButtons(false, false, false);
    Frame();
    EXPECT_FALSE(m_Camera.IsDragging());
}

TEST_F(MarrunCameraTest, KeysAndScreenEdgesScrollTheTarget)
{
    // Scroll factor at zoom 400: 0.2 * tan(0.785 / 2) * 400 per second.
    const float perSecond = 0.2f * std::tan(0.785f / 2.0f) * 400.0f;
    struct SCase
    {
        int32_t m_Key;  // 0: none
        CVector2i m_Pointer;
        bool m_Suppressed;
        int32_t m_InputMode;
        bool m_LeftDown;
        float m_FrameTime;
        CVector3f m_Move;  // per unit of factor
    };
    const SCase kCases[] = {
        {SDLK_w, {500, 250}, false, QEL_INPUT_MODE_MOUSE_AND_KEYBOARD, false, 0.1f, {0.0f, 0.0f, 1.0f}},
        {SDLK_DOWN, {500, 250}, false, QEL_INPUT_MODE_MOUSE_AND_KEYBOARD, false, 0.1f, {0.0f, 0.0f, -1.0f}},
        {SDLK_a, {500, 250}, false, QEL_INPUT_MODE_MOUSE_AND_KEYBOARD, false, 0.1f, {-1.0f, 0.0f, 0.0f}},
        // A frame of 2 s counts as 0.7 s.
        {SDLK_d, {500, 250}, false, QEL_INPUT_MODE_MOUSE_AND_KEYBOARD, false, 2.0f, {1.0f, 0.0f, 0.0f}},
        {0, {0, 250}, false, QEL_INPUT_MODE_MOUSE_AND_KEYBOARD, false, 0.1f, {-1.0f, 0.0f, 0.0f}},
        {0, {500, 495}, false, QEL_INPUT_MODE_MOUSE_AND_KEYBOARD, false, 0.1f, {0.0f, 0.0f, -1.0f}},
        {0, {0, 250}, true, QEL_INPUT_MODE_MOUSE_AND_KEYBOARD, false, 0.1f, {}},
        {0, {0, 250}, false, QEL_INPUT_MODE_GAMEPAD, false, 0.1f, {}},
        {0, {0, 250}, false, QEL_INPUT_MODE_MOUSE_AND_KEYBOARD, true, 0.1f, {}},
    };
    for (const SCase& c : kCases)
    {
        SetOrientation({300.0f, 0.0f, 200.0f}, 400.0f, 60.0f);
        m_Keyboard.m_Down.clear();
        if (c.m_Key != 0)
        {
            m_Keyboard.m_Down.insert(c.m_Key);
            m_Events.Add(MakeKeyPress(c.m_Key));
        }
        m_Mouse.m_Pointer = c.m_Pointer;
        m_Mouse.SetButtons(c.m_LeftDown, false, false);
        m_Camera.SetEdgeScrollingSuppressed(c.m_Suppressed);
        SetQelInputMode(c.m_InputMode);
        Frame(c.m_FrameTime);
        SetQelInputMode(QEL_INPUT_MODE_MOUSE_AND_KEYBOARD);
        const float distance = perSecond * std::min(c.m_FrameTime, 0.7f);
        ExpectNear(m_Camera.GetTargetOrientation().m_LookAt, CVector3f{300.0f, 0.0f, 200.0f} + c.m_Move * distance,
                   1e-3f, "scroll");
    }
    m_Camera.SetEdgeScrollingSuppressed(false);
}

TEST_F(MarrunCameraTest, RightButtonRotatesAfterFourPixels)
{
    SetOrientation({300.0f, 0.0f, 200.0f}, 400.0f, 60.0f);
    m_Events.Add(MakeMousePress(QEL_MOUSE_BUTTON_RIGHT));
    m_Mouse.SetButtons(false, true, false);
    Frame();
    EXPECT_EQ(m_Camera.GetMovementBits() & CAMERA_MOVE_ROTATE, CAMERA_MOVE_ROTATE);

    m_Mouse.MoveTo(502, 252);
    Frame();
    EXPECT_FALSE(m_Camera.IsRotating());
    EXPECT_EQ(m_Camera.GetTargetOrientation().m_Yaw, 0.0f);

    m_Mouse.MoveTo(510, 256);
    Frame();
    EXPECT_TRUE(m_Camera.IsRotating());
    EXPECT_NEAR(m_Camera.GetTargetOrientation().m_Yaw, -8.0f * 0.004f, 1e-6f);
    EXPECT_NEAR(m_Camera.GetTargetOrientation().m_Pitch, 60.0f * kDegrees + 4.0f * 0.004f, 1e-5f);
    // Rotation is followed without smoothing.
    EXPECT_EQ(m_Camera.GetCurrentOrientation().m_Yaw, m_Camera.GetTargetOrientation().m_Yaw);

    m_Mouse.SetButtons(false, false, false);
    Frame();
    EXPECT_FALSE(m_Camera.IsRotating());
    EXPECT_EQ(m_Camera.GetTargetOrientation().m_Yaw, 0.0f);
}

TEST_F(MarrunCameraTest, MouseButtonsChooseDragOrRotate)
{
    struct SCase
    {
        int32_t m_Button;
        bool m_Left;
        bool m_Right;
        bool m_Middle;
        uint8_t m_Expected;
    };
    const SCase kCases[] = {
        {QEL_MOUSE_BUTTON_MIDDLE, false, false, true, CAMERA_MOVE_DRAG},
        {QEL_MOUSE_BUTTON_RIGHT, false, true, false, CAMERA_MOVE_ROTATE},
        {QEL_MOUSE_BUTTON_RIGHT, true, true, false, CAMERA_MOVE_DRAG},
        {QEL_MOUSE_BUTTON_LEFT, true, true, false, CAMERA_MOVE_DRAG},
        {QEL_MOUSE_BUTTON_LEFT, true, false, false, 0},
        // Released before the frame: nothing stays.
        {QEL_MOUSE_BUTTON_MIDDLE, false, false, false, 0},
    };
    m_Camera.SetLocked(true);
    for (const SCase& c : kCases)
    {
        m_Mouse.SetButtons(c.m_Left, c.m_Right, c.m_Middle);
        m_Events.Add(MakeMousePress(c.m_Button));
        Frame();
        EXPECT_EQ(m_Camera.GetMovementBits() & (CAMERA_MOVE_DRAG | CAMERA_MOVE_ROTATE), c.m_Expected) << c.m_Button;
        m_Mouse.SetButtons(false, false, false);
        Frame();
    }
}

// A table with "camera_up" on one key and modifier set.
class CTestShortcuts : public ICameraShortcuts
{
public:
    bool HasShortcut(const char* name) override { return std::string(name) == "camera_up"; }
    bool IsShortcut(const char* name, int32_t keyCode, int32_t modifiers) override
    {
        return std::string(name) == "camera_up" && keyCode == m_Key && modifiers == m_Modifiers;
    }
    int32_t m_Key = SDLK_w;
    int32_t m_Modifiers = 0;
};

TEST_F(MarrunCameraTest, ShortcutTableDecidesTheKeysAndOnlyTheFixedKeysAreHeld)
{
    CTestShortcuts shortcuts;
    SetCameraShortcuts(&shortcuts);
    struct SCase
    {
        int32_t m_BoundKey;
        int32_t m_BoundModifiers;  // the table's bits: 1 Shift, 2 Ctrl, 4 Alt, 8 GUI
        int32_t m_PressedKey;
        int32_t m_PressedModifiers;  // the event's bits
        bool m_Moves;
    };
    const SCase kCases[] = {
        {SDLK_w, 1, SDLK_w, QEL_MODIFIER_SHIFT, true},
        {SDLK_w, 2, SDLK_w, QEL_MODIFIER_CTRL, true},
        {SDLK_w, 4, SDLK_w, QEL_MODIFIER_ALT, true},
        {SDLK_w, 0, SDLK_w, QEL_MODIFIER_SHIFT, false},
        // With a table the fixed keys do not count.
        {SDLK_i, 0, SDLK_w, 0, false},
        // Bound to a key that is not held-checked: the bit does not outlast the reading of the frame's input.
        {SDLK_i, 0, SDLK_i, 0, false},
    };
    for (const SCase& c : kCases)
    {
        // Keys of the case before are let go first.
        m_Keyboard.m_Down.clear();
        Frame();
        SetOrientation({300.0f, 0.0f, 200.0f}, 400.0f, 60.0f);
        shortcuts.m_Key = c.m_BoundKey;
        shortcuts.m_Modifiers = c.m_BoundModifiers;
        m_Keyboard.m_Down = {c.m_PressedKey};
        m_Events.Add(MakeKeyPress(c.m_PressedKey, c.m_PressedModifiers));
        Frame(0.1f);
        EXPECT_EQ(m_Camera.GetTargetOrientation().m_LookAt.z > 200.0f, c.m_Moves)
            << c.m_BoundKey << " " << c.m_PressedModifiers;
    }
    SetCameraShortcuts(nullptr);
}

TEST_F(MarrunCameraTest, EventsTakenByTheInterfaceAndInputSwitchedOffAreIgnored)
{
    SetOrientation({300.0f, 0.0f, 200.0f}, 800.0f, 70.0f);
    m_Camera.SetZoomStepIndex(3);
    SQelInputEvent taken = MakeWheel(1);
    taken.m_Flag = 1;
    m_Events.Add(taken);
    Frame();
    EXPECT_EQ(m_Camera.GetZoomStepIndex(), 3);

    SetCameraInputEnabled(false);
    m_Events.Add(MakeWheel(1));
    Frame();
    SetCameraInputEnabled(true);
    EXPECT_EQ(m_Camera.GetZoomStepIndex(), 3);

    // Without any device the frame still runs.
    m_Camera.Update(nullptr, nullptr, nullptr, nullptr, 0.016f);
}

TEST_F(MarrunCameraTest, GamepadFliesTheCameraUntilOtherInputMovesTheTarget)
{
    SetOrientation({300.0f, 0.0f, 200.0f}, 400.0f, 60.0f);
    SQelControllerSlot slots[QEL_CONTROLLER_SLOT_COUNT];
    slots[0].m_Connected = true;
    CQelGameController controller(slots, 0);

    // At rest: nothing.
    controller.Update(0.0);
    m_Camera.Update(&m_Keyboard, &m_Mouse, &controller, &m_Events, 0.1f);
    EXPECT_FALSE(m_Camera.IsFreeCamera());

    // Left stick forward at full tilt: along the view direction at the normal speed.
    slots[0].m_RawAxes[1] = 32767;
    controller.Update(0.0);
    ASSERT_NEAR(controller.GetState()->m_LeftY, 1.0f, 1e-3f);
    const CVector3f eye = m_Camera.GetMainCamera().m_Position;
    const CVector3f direction = (m_Camera.GetMainCamera().m_Target - eye) / 400.0f;
    m_Camera.Update(&m_Keyboard, &m_Mouse, &controller, &m_Events, 0.1f);
    EXPECT_TRUE(m_Camera.IsFreeCamera());
    ExpectNear(m_Camera.GetMainCamera().m_Position, eye + direction * 10.0f, 0.05f, "eye");
    // The orientation is left alone meanwhile.
    EXPECT_EQ(m_Camera.GetCurrentOrientation().m_Zoom, 400.0f);

    slots[0].m_RawAxes[1] = 0;
    controller.Update(0.0);
    m_Events.Add(MakeWheel(1));
    m_Camera.Update(&m_Keyboard, &m_Mouse, &controller, &m_Events, 0.1f);
    EXPECT_FALSE(m_Camera.IsFreeCamera());
}

TEST_F(MarrunCameraTest, KeyStepBlendLocatesTheZoomBetweenKeySteps)
{
    CQelArray<int32_t> keys;
    keys.Add(1);
    keys.Add(3);
    struct SCase
    {
        float m_Zoom;
        SZoomStepBlend m_Expected;
    };
    const SCase kCases[] = {
        {50.0f, {0, 0, 1, 1, 0.0f}},  {200.0f, {0, 1, 1, 3, 0.0f}},  {500.0f, {0, 1, 1, 3, 0.5f}},
        {800.0f, {1, 1, 3, 3, 1.0f}}, {5000.0f, {1, 1, 3, 3, 1.0f}},
    };
    for (const SCase& c : kCases)
    {
        m_Camera.GetCurrentOrientation().m_Zoom = c.m_Zoom;
        const SZoomStepBlend blend = m_Camera.GetKeyStepBlend(keys);
        EXPECT_EQ(blend.m_LowerKey, c.m_Expected.m_LowerKey) << c.m_Zoom;
        EXPECT_EQ(blend.m_UpperKey, c.m_Expected.m_UpperKey) << c.m_Zoom;
        EXPECT_EQ(blend.m_LowerStep, c.m_Expected.m_LowerStep) << c.m_Zoom;
        EXPECT_EQ(blend.m_UpperStep, c.m_Expected.m_UpperStep) << c.m_Zoom;
        EXPECT_NEAR(blend.m_Fraction, c.m_Expected.m_Fraction, 1e-6f) << c.m_Zoom;
    }
    EXPECT_EQ(m_Camera.GetKeyStepBlend(CQelArray<int32_t>()).m_LowerKey, -1);
}
}  // namespace
