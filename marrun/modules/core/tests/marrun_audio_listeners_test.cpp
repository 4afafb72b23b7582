#include "marrun_audio_listeners.h"

#include "audio2_null.h"
#include "camera_test_support.h"
#include "marrun_camera.h"
#include "marrun_core_registrations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
struct SSetListener
{
    int32_t m_Index;
    SAudio2PositionInfo m_Info;
};

class CRecordingAudio : public NAudio2Null::CNullContext
{
public:
    void SetListenerPosition(int32_t listener, const SAudio2PositionInfo& info) override
    {
        m_Calls.push_back({listener, info});
    }
    std::vector<SSetListener> m_Calls;
};

class AudioListenersTest : public ::testing::Test
{
protected:
    AudioListenersTest() : m_Camera(kTestScreenWidth, kTestScreenHeight, MakeTestCameraSettings()) {}

    void SetUp() override
    {
        m_SavedMin = NMarrunEars::RANGE_MIN;
        m_SavedMax = NMarrunEars::RANGE_MAX;
        NMarrunEars::RANGE_MIN = 5.0f;
        NMarrunEars::RANGE_MAX = 50.0f;
        SetAudio2Instance(&m_Audio);
    }
    void TearDown() override
    {
        SetAudio2Instance(nullptr);
        NMarrunEars::RANGE_MIN = m_SavedMin;
        NMarrunEars::RANGE_MAX = m_SavedMax;
    }

    static void Place(CMarrunCamera& camera, float zoom)
    {
        const SCameraOrientation orientation{{100.0f, 3.0f, 200.0f}, zoom, 1.0f, 0.3f};
        camera.GetCurrentOrientation() = orientation;
        camera.GetTargetOrientation() = orientation;
        camera.ApplyOrientation();
    }

    CRecordingAudio m_Audio;
    CMarrunCamera m_Camera;
    float m_SavedMin = 0.0f;
    float m_SavedMax = 0.0f;
};

TEST_F(AudioListenersTest, ListenerHeightFollowsTheZoomBetweenTheRangeEnds)
{
    struct SCase
    {
        float m_Zoom;
        float m_Height;  // above the look-at
    };
    const SCase kCases[] = {
        {100.0f, 5.0f}, {800.0f, 50.0f}, {450.0f, 27.5f}, {2000.0f, 50.0f}, {50.0f, 5.0f},
    };
    SAudioListenerEntry entry;
    entry.m_Camera = &m_Camera;
    entry.m_ListenerIndex = 2;
    for (const SCase& c : kCases)
    {
        m_Audio.m_Calls.clear();
        Place(m_Camera, c.m_Zoom);
        PlaceListenerFromCamera(m_Audio, entry);
        ASSERT_EQ(m_Audio.m_Calls.size(), 1u) << c.m_Zoom;
        const SSetListener& call = m_Audio.m_Calls[0];
        EXPECT_EQ(call.m_Index, 2);
        EXPECT_EQ(call.m_Info.m_Position.x, 100.0f);
        EXPECT_NEAR(call.m_Info.m_Position.y, 3.0f + c.m_Height, 1e-3f) << c.m_Zoom;
        EXPECT_EQ(call.m_Info.m_Position.z, 200.0f);
        EXPECT_EQ(call.m_Info.m_Velocity, (CVector3f{}));
        // Facing along the view, up the view's up axis.
        const CCamera& main = m_Camera.GetMainCamera();
        const CVector3f forward = (main.m_Target - main.m_Position) / c.m_Zoom;
        EXPECT_NEAR(call.m_Info.m_Forward.x, forward.x, 1e-4f);
        EXPECT_NEAR(call.m_Info.m_Forward.y, forward.y, 1e-4f);
        EXPECT_NEAR(call.m_Info.m_Forward.z, forward.z, 1e-4f);
        EXPECT_NEAR(call.m_Info.m_Up.Dot(forward), 0.0f, 1e-4f);
        EXPECT_GT(call.m_Info.m_Up.y, 0.0f);
    }
}

TEST_F(AudioListenersTest, ASingleZoomStepPlacesTheListenerAtTheNearRange)
{
    SCameraSettings settings;
    settings.m_ZoomSteps.Add(300.0f);
    CMarrunCamera camera(kTestScreenWidth, kTestScreenHeight, settings);
    for (float zoom : {300.0f, 100.0f, 900.0f})
    {
        m_Audio.m_Calls.clear();
        Place(camera, zoom);
        SAudioListenerEntry entry;
        entry.m_Camera = &camera;
        PlaceListenerFromCamera(m_Audio, entry);
        ASSERT_EQ(m_Audio.m_Calls.size(), 1u);
        EXPECT_NEAR(m_Audio.m_Calls[0].m_Info.m_Position.y, 3.0f + 5.0f, 1e-4f) << zoom;
    }
}

TEST_F(AudioListenersTest, WrapListenersSitOneWrapWidthToEitherSide)
{
    SCameraSettings settings = MakeTestCameraSettings();
    settings.m_WrapWidth = 4000.0f;
    CMarrunCamera camera(kTestScreenWidth, kTestScreenHeight, settings);
    Place(camera, 800.0f);
    struct SCase
    {
        int32_t m_Minus;
        int32_t m_Plus;
        std::vector<std::pair<int32_t, float>> m_Expected;  // listener, x
    };
    const SCase kCases[] = {
        {-1, -1, {{0, 100.0f}}},
        {1, -1, {{0, 100.0f}, {1, -3900.0f}}},
        {-1, 2, {{0, 100.0f}, {2, 4100.0f}}},
        {1, 2, {{0, 100.0f}, {1, -3900.0f}, {2, 4100.0f}}},
    };
    for (const SCase& c : kCases)
    {
        m_Audio.m_Calls.clear();
        SAudioListenerEntry entry;
        entry.m_Camera = &camera;
        entry.m_MinusWrapListenerIndex = c.m_Minus;
        entry.m_PlusWrapListenerIndex = c.m_Plus;
        PlaceListenerFromCamera(m_Audio, entry);
        ASSERT_EQ(m_Audio.m_Calls.size(), c.m_Expected.size()) << c.m_Minus << " " << c.m_Plus;
        for (size_t call = 0; call < c.m_Expected.size(); ++call)
        {
            EXPECT_EQ(m_Audio.m_Calls[call].m_Index, c.m_Expected[call].first);
            EXPECT_EQ(m_Audio.m_Calls[call].m_Info.m_Position.x, c.m_Expected[call].second);
            EXPECT_NEAR(m_Audio.m_Calls[call].m_Info.m_Position.y, 3.0f + 50.0f, 1e-3f);
        }
    }
}

TEST_F(AudioListenersTest, UpdateSetsEveryEntryInListOrder)
{
    Place(m_Camera, 100.0f);
    TAudioListenerList list;
    SAudioListenerEntry fromCamera;
    fromCamera.m_Camera = &m_Camera;
    fromCamera.m_ListenerIndex = 0;
    SAudioListenerEntry fromFunction;
    fromFunction.m_ListenerIndex = 3;
    fromFunction.m_Function = [](SAudio2PositionInfo& info) { info.m_Position = {7.0f, 8.0f, 9.0f}; };
    // Neither a camera nor a function: passed over.
    SAudioListenerEntry empty;
    empty.m_ListenerIndex = 5;
    AddAudioListener(list, 0, fromCamera);
    AddAudioListener(list, 0, fromFunction);
    AddAudioListener(list, 99, empty);
    ASSERT_EQ(list.GetSize(), 3);

    UpdateAudioListeners(list);
    ASSERT_EQ(m_Audio.m_Calls.size(), 2u);
    EXPECT_EQ(m_Audio.m_Calls[0].m_Index, 3);
    EXPECT_EQ(m_Audio.m_Calls[0].m_Info.m_Position, (CVector3f{7.0f, 8.0f, 9.0f}));
    EXPECT_EQ(m_Audio.m_Calls[1].m_Index, 0);

    // Without an audio instance nothing is set.
    SetAudio2Instance(nullptr);
    m_Audio.m_Calls.clear();
    UpdateAudioListeners(list);
    EXPECT_TRUE(m_Audio.m_Calls.empty());
}
}  // namespace
