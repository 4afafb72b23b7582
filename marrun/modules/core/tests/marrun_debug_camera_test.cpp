#include "marrun_debug_camera.h"

#include "camera_test_support.h"
#include "files/virtualfilesystem.h"
#include "marrun_camera.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace
{
constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;

class DebugCameraTest : public CRecordingLoggerTest
{
protected:
    DebugCameraTest() : m_Camera(kTestScreenWidth, kTestScreenHeight, MakeTestCameraSettings()) {}

    void SetUp() override
    {
        ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
        ASSERT_TRUE(VfsSetUserDir(m_Dir.GetPath().string().c_str()));
    }
    void TearDown() override { VfsShutdown(); }

    std::string ReadText(const std::string& relative) const
    {
        std::string text = ReadRealFile(m_Dir.GetPath() / relative);
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        return text;
    }

    CScopedTempDir m_Dir;
    CMarrunCamera m_Camera;
};

void ExpectSameOrientation(const SCameraOrientation& actual, const SCameraOrientation& expected, const char* what)
{
    EXPECT_NEAR(actual.m_LookAt.x, expected.m_LookAt.x, 1e-3f) << what;
    EXPECT_NEAR(actual.m_LookAt.y, expected.m_LookAt.y, 1e-3f) << what;
    EXPECT_NEAR(actual.m_LookAt.z, expected.m_LookAt.z, 1e-3f) << what;
    EXPECT_NEAR(actual.m_Zoom, expected.m_Zoom, 1e-3f) << what;
    EXPECT_NEAR(actual.m_Pitch, expected.m_Pitch, 1e-6f) << what;
    EXPECT_NEAR(actual.m_Yaw, expected.m_Yaw, 1e-6f) << what;
}

TEST_F(DebugCameraTest, SaveThenLoadRestoresBothOrientations)
{
    const SCameraOrientation current{{1234.5678f, 2.25f, -876.125f}, 456.789f, 0.9876543f, -2.7182818f};
    const SCameraOrientation target{{10.0f, 0.0f, 20.0f}, 200.0f, 0.75f, 1.0f};
    m_Camera.GetCurrentOrientation() = current;
    m_Camera.GetTargetOrientation() = target;
    ASSERT_TRUE(SaveDebugCamera(m_Camera, "debug/camera.txt"));

    CMarrunCamera loaded(kTestScreenWidth, kTestScreenHeight, MakeTestCameraSettings());
    ASSERT_TRUE(LoadDebugCamera(loaded, "debug/camera.txt")) << m_Log.Dump();
    ExpectSameOrientation(loaded.GetCurrentOrientation(), current, "current");
    ExpectSameOrientation(loaded.GetTargetOrientation(), target, "target");
    EXPECT_EQ(m_Log.GetText(), "");
}

TEST_F(DebugCameraTest, FileHoldsOneCameraBlockInTheTextForm)
{
    m_Camera.GetCurrentOrientation() = {{1.0f, 2.0f, 3.0f}, 400.0f, 0.5f, -0.25f};
    m_Camera.GetTargetOrientation() = {{4.0f, 5.0f, 6.0f}, 800.0f, 1.0f, 0.0f};
    ASSERT_TRUE(SaveDebugCamera(m_Camera, "debug/camera.txt"));
    EXPECT_EQ(ReadText("debug/camera.txt"), "camera={\n"
                                            "\torientation={\n"
                                            "\t\tposition={ 1.000000 2.000000 3.000000 }\n"
                                            "\t\tzoom_step=400.000000\n"
                                            "\t\tpitch=0.500000\n"
                                            "\t\tyaw=-0.250000\n"
                                            "\t}\n"
                                            "\ttarget={\n"
                                            "\t\tposition={ 4.000000 5.000000 6.000000 }\n"
                                            "\t\tzoom_step=800.000000\n"
                                            "\t\tpitch=1.000000\n"
                                            "\t\tyaw=0.000000\n"
                                            "\t}\n"
                                            "}\n");
}

TEST_F(DebugCameraTest, OnlyTheCurrentOrientationThenMovesTowardTheOldTarget)
{
    m_Dir.WriteFile("debug/camera.txt", "camera = {\n\torientation = {\n\t\tposition = { 100 0 100 }\n"
                                        "\t\tzoom_step = 800\n\t\tpitch = 1.2\n\t\tyaw = 0\n\t}\n}\n");
    const SCameraOrientation target{{300.0f, 0.0f, 300.0f}, 800.0f, 70.0f * kDegrees, 0.0f};
    m_Camera.GetTargetOrientation() = target;
    ASSERT_TRUE(LoadDebugCamera(m_Camera, "debug/camera.txt")) << m_Log.Dump();
    ExpectSameOrientation(m_Camera.GetCurrentOrientation(), {{100.0f, 0.0f, 100.0f}, 800.0f, 1.2f, 0.0f}, "loaded");
    ExpectSameOrientation(m_Camera.GetTargetOrientation(), target, "target kept");

    m_Camera.Update(nullptr, nullptr, nullptr, nullptr, 0.075f);
    EXPECT_NEAR(m_Camera.GetCurrentOrientation().m_LookAt.x, 200.0f, 1e-3f);
    EXPECT_NEAR(m_Camera.GetCurrentOrientation().m_LookAt.z, 200.0f, 1e-3f);
}

TEST_F(DebugCameraTest, MalformedValuesAreReportedAndKeepTheOldValue)
{
    struct SCase
    {
        const char* m_Statement;
        SCameraOrientation m_Expected;
    };
    const SCameraOrientation before{{1.0f, 2.0f, 3.0f}, 400.0f, 0.5f, 0.25f};
    const SCase kCases[] = {
        {"pitch = steep", before},   {"pitch = nan", before},
        {"yaw = inf", before},       {"pitch = { 1 }", before},
        {"zoom_step = far", before}, {"zoom_step = { 5 }", before},
        {"position = 7", before},    {"position = { 9 x 11 }", {{9.0f, 2.0f, 11.0f}, 400.0f, 0.5f, 0.25f}},
    };
    for (const SCase& c : kCases)
    {
        m_Log.Clear();
        m_Camera.GetCurrentOrientation() = before;
        // A statement after the bad one is still read.
        m_Dir.WriteFile("debug/camera.txt", std::string("camera = {\n\torientation = {\n\t\t") + c.m_Statement +
                                                "\n\t}\n\ttarget = { yaw = 0.125 }\n}\n");
        EXPECT_FALSE(LoadDebugCamera(m_Camera, "debug/camera.txt")) << c.m_Statement;
        EXPECT_TRUE(m_Log.Contains("Malformed token")) << c.m_Statement << "\n" << m_Log.Dump();
        ExpectSameOrientation(m_Camera.GetCurrentOrientation(), c.m_Expected, c.m_Statement);
        EXPECT_EQ(m_Camera.GetTargetOrientation().m_Yaw, 0.125f) << c.m_Statement;
    }
}

TEST_F(DebugCameraTest, BadFilesNeverCrashAndUnknownKeysAreIgnored)
{
    const char* kTexts[] = {
        "",
        "camera",
        "camera = 5",
        "camera = { orientation = 5 target = { pitch = 0.5 } }",
        "camera = { orientation = { pitch = 0.3",
        "camera = { orientation = { } } } } }",
        "camera = { camera = { camera = { orientation = { pitch = 0.3 } } } }",
        "}}}} camera = { orientation = { yaw",
        "zoom = { camera = { target = { pitch = 0.2 } } }",
        "camera = { lens = { fov = 2 } orientation = { colour = { 1 2 3 } pitch = 0.4 } }",
        "\xEF\xBB\xBF\x01\x02\xFF{{{",
    };
    for (const char* text : kTexts)
    {
        m_Dir.WriteFile("debug/camera.txt", text);
        LoadDebugCamera(m_Camera, "debug/camera.txt");
        const SCameraOrientation& current = m_Camera.GetCurrentOrientation();
        EXPECT_TRUE(std::isfinite(current.m_Pitch) && std::isfinite(current.m_Yaw) && std::isfinite(current.m_Zoom))
            << text;
    }
    // Unknown keys beside the known ones cost nothing.
    m_Log.Clear();
    m_Dir.WriteFile("debug/camera.txt",
                    "camera = { lens = { fov = 2 } orientation = { colour = { 1 2 3 } pitch = 0.4 } }");
    EXPECT_TRUE(LoadDebugCamera(m_Camera, "debug/camera.txt"));
    EXPECT_EQ(m_Camera.GetCurrentOrientation().m_Pitch, 0.4f);
    EXPECT_EQ(m_Log.GetText(), "");
}

TEST_F(DebugCameraTest, MissingOrUnwritableFilesAreReportedAsFailures)
{
    const SCameraOrientation before = m_Camera.GetCurrentOrientation();
    EXPECT_FALSE(LoadDebugCamera(m_Camera, "debug/none.txt"));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not read the debug camera file 'debug/none.txt'"), 1)
        << m_Log.Dump();
    ExpectSameOrientation(m_Camera.GetCurrentOrientation(), before, "unchanged");

    // A file where the folder should be.
    m_Dir.WriteFile("blocked", "not a folder");
    EXPECT_FALSE(SaveDebugCamera(m_Camera, "blocked/camera.txt"));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not write the debug camera file 'blocked/camera.txt'"), 1)
        << m_Log.Dump();
}

TEST_F(DebugCameraTest, ReportListsTheCameraValues)
{
    const SCameraOrientation orientation{{300.0f, 0.0f, 200.0f}, 400.0f, 30.0f * kDegrees, -0.5f};
    m_Camera.GetCurrentOrientation() = orientation;
    m_Camera.GetTargetOrientation() = orientation;
    m_Camera.ApplyOrientation();
    const CVector3f eye = m_Camera.GetMainCamera().m_Position;
    char position[128];
    std::snprintf(position, sizeof(position), "camera position: (%.1f, %.1f, %.1f)\n", eye.x, eye.y, eye.z);
    EXPECT_NEAR(eye.y, 200.0f, 1e-3f);
    EXPECT_EQ(GetCameraReport(m_Camera), std::string(position) + "camera look-at: (300.0, 0.0, 200.0)\n"
                                                                 "camera zoom: 400.00\n"
                                                                 "camera zoom-step: 3\n"
                                                                 "camera pitch: 30.00\n"
                                                                 "camera yaw: -28.65\n"
                                                                 "camera neutral yaw: 0.00\n"
                                                                 "camera znear: 0.01 zfar: 10000.00\n");
}
}  // namespace
