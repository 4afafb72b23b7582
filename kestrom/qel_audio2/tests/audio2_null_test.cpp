#include "audio2_null.h"

#include "audio2_fmod.h"

#include <gtest/gtest.h>

#include <memory>

TEST(NullAudio, EveryHandleIsASharedHarmlessObject)
{
    NAudio2Null::CNullContext context;
    EXPECT_TRUE(context.Init(SAudio2CreateParams{}));
    EXPECT_TRUE(context.LoadBank("no/such.bank"));
    CQelAudio2EventInfo* info = context.GetEventInfo("event:/Missing", false);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info, context.GetEventInfo("event:/Other", true));
    EXPECT_EQ(info->GetPath(), "event:/Null");
    EXPECT_EQ(info->GetMinimumDistance(), 0.1f);
    EXPECT_EQ(info->GetMaximumDistance(), 1.0f);

    CQelAudio2Event* event = info->CreateEvent();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event, info->CreateEvent());
    event->Play();
    event->Stop(AUDIO2_STOP_IMMEDIATE);
    // A caller waiting for the stopped state never sees it here.
    EXPECT_EQ(event->GetPlaybackState(), AUDIO2_PLAYBACK_PLAYING);
    event->Release();
    EXPECT_EQ(event->GetVolume(), 1.0f);
    EXPECT_EQ(event->GetListenerMask(), 1u);
    EXPECT_EQ(event->GetEventInfo(), info);
    SAudio2PositionInfo position;
    position.m_Position.x = 5.0f;
    EXPECT_FALSE(event->GetPositionInfo(position));
    EXPECT_EQ(position.m_Position.x, 5.0f);
    PlayOneShot(info);

    EXPECT_EQ(context.GetBus("bus:/")->GetPath(), "bus:/Null");
    EXPECT_EQ(context.GetBus("bus:/")->GetVolume(), 1.0f);
    EXPECT_EQ(context.GetVca("vca:/Music")->GetPath(), "vca:/Null");
    EXPECT_EQ(context.GetBank("a.bank")->GetEventCount(), 0);
    EXPECT_EQ(context.GetGlobalParameterIndex("never_set"), 0);
    EXPECT_EQ(context.SetGlobalParameter("x", 3.0f), 0);
    EXPECT_EQ(context.GetGlobalParameterValue(0), 0.0f);
    EXPECT_EQ(context.GetNumListeners(), 0);
    EXPECT_FALSE(context.GetListenerPosition(0, position));

    CQelArray<std::string> names;
    names.Add("kept");
    context.GetEventNames(names);
    ASSERT_EQ(names.GetSize(), 1);
    EXPECT_EQ(names[0], "kept");
}

namespace
{
class CEventInfoWithoutEvents : public NAudio2Null::CNullEventInfo
{
public:
    CQelAudio2Event* CreateEvent() override
    {
        ++m_Calls;
        return nullptr;
    }
    int m_Calls = 0;
};
}  // namespace

TEST(NullAudio, PlayOneShotWithoutAnEventDoesNothing)
{
    CEventInfoWithoutEvents info;
    PlayOneShot(&info);
    EXPECT_EQ(info.m_Calls, 1);
}

TEST(AudioFactory, NullBackEndOrNothing)
{
    std::unique_ptr<CQelAudio2> silent(CreateAudio2(SAudio2CreateParams{0}));
    EXPECT_NE(dynamic_cast<NAudio2Null::CNullContext*>(silent.get()), nullptr);
    EXPECT_EQ(CreateAudio2(SAudio2CreateParams{7}), nullptr);
}
