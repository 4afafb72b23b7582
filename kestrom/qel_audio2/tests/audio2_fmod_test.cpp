#include "audio2_fmod.h"

#include "files/virtualfilesystem.h"
#include "qel_testing.h"
#include "settings/qel_console_command.h"
#include "settings/qel_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace
{
const char* const kMainBank = "event event:/UI/Click\n"
                              "param Intensity 0 1 0.25\n"
                              "param Era 0 10 0\n"
                              "event event:/World/River 3d min=2 max=40\n"
                              "bus bus:/\n"
                              "bus bus:/Ambience\n"
                              "vca vca:/Master\n"
                              "vca vca:/Music\n"
                              "vca vca:/Sound Effects\n";
const char* const kMusicBank = "event event:/Music/Theme\nparam Era 0 10 0\nvca vca:/Music\n";

int CountCalls(const std::vector<std::string>& calls, const std::string& prefix)
{
    return static_cast<int>(
        std::count_if(calls.begin(), calls.end(), [&](const std::string& call) { return call.rfind(prefix, 0) == 0; }));
}

class FmodAudio : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
        m_TempDir.WriteFile("sound/main.bank", kMainBank);
        m_TempDir.WriteFile("sound/music.bank", kMusicBank);
        m_TempDir.WriteFile("sound/broken.bank", "speaker 5\n");
        const std::string root = m_TempDir.GetPath().string();
        const char* paths[] = {root.c_str()};
        MountArchives(paths, 1);
        ASSERT_TRUE(CreateSettingsManager());
        NFmodStandIn::SetCallRecording(true);
        m_Audio.reset(static_cast<NAudio2Fmod::SContext*>(CreateAudio2(SAudio2CreateParams{1})));
        ASSERT_NE(m_Audio, nullptr);
        m_System = NFmodStandIn::GetLastCreatedSystem();
        ASSERT_NE(m_System, nullptr);
    }

    void TearDown() override
    {
        m_Audio.reset();
        NFmodStandIn::SetCallRecording(false);
        DestroySettingsManager();
        VfsShutdown();
    }

    CQelFloatSetting* FindVolume(const std::string& key)
    {
        CQelSetting* setting = GetSettingsManager()->FindSetting("Audio", key);
        if (!setting || setting->GetKindId() != GetSettingKindId<CQelFloatSetting>())
            return nullptr;
        return static_cast<CQelFloatSetting*>(setting);
    }

    CScopedRecordingLogger m_Log;
    CScopedTempDir m_TempDir{"dravik_audio"};
    std::unique_ptr<NAudio2Fmod::SContext> m_Audio;
    NFmodStandIn::CSystem* m_System = nullptr;
};
}  // namespace

TEST_F(FmodAudio, StartsTheSystemAsAsked)
{
    EXPECT_TRUE(m_System->IsInitialized());
    EXPECT_EQ(m_System->GetCoreFlags(), 0x20000u);
    EXPECT_FLOAT_EQ(m_System->GetVirtualVolume(), 0.001f);
    EXPECT_EQ(m_Audio->m_EventPools.GetSize(), 1);
}

TEST_F(FmodAudio, BankLoading)
{
    EXPECT_FALSE(m_Audio->LoadBank("sound/none.bank"));
    EXPECT_TRUE(m_Log.Contains("QelAudio2: couldn't find file 'sound/none.bank'."));
    EXPECT_EQ(CountCalls(m_System->GetCalls(), "Studio::System::loadBankFile"), 0);
    EXPECT_FALSE(m_Audio->LoadBank("sound/broken.bank"));
    EXPECT_TRUE(m_Log.Contains("QelAudio2: couldn't load bank 'sound/broken.bank'"));

    ASSERT_TRUE(m_Audio->LoadBank("sound/main.bank"));
    ASSERT_TRUE(m_Audio->LoadBank("sound/music.bank"));
    CQelArray<std::string> names;
    m_Audio->GetEventNames(names);
    ASSERT_EQ(names.GetSize(), 3);
    EXPECT_EQ(names[0], "event:/UI/Click");
    EXPECT_EQ(names[2], "event:/Music/Theme");

    CQelAudio2EventInfo* river = m_Audio->GetEventInfo("event:/World/River", true);
    ASSERT_NE(river, nullptr);
    EXPECT_TRUE(river->Is3D());
    EXPECT_EQ(river->GetMaximumDistance(), 40.0f);
    CQelAudio2EventInfo* click = m_Audio->GetEventInfo("event:/UI/Click", true);
    SAudio2ParameterInfo parameter;
    ASSERT_TRUE(click->GetParameter("Intensity", parameter));
    EXPECT_STREQ(parameter.m_Name, "Intensity");
    EXPECT_EQ(parameter.m_DefaultValue, 0.25f);
    EXPECT_FALSE(click->GetParameterByIndex(2, parameter));

    // Missing events: null, logged only when asked.
    m_Log.TakeLines();
    EXPECT_EQ(m_Audio->GetEventInfo("event:/Nope", false), nullptr);
    EXPECT_FALSE(m_Log.Contains("Nope"));
    EXPECT_EQ(m_Audio->GetEventInfo("event:/Nope", true), nullptr);
    EXPECT_TRUE(m_Log.Contains("QelAudio2: couldn't get event info 'event:/Nope'"));

    // A second load of the same bank is accepted and counts its objects again.
    NAudio2Fmod::SVca* music = static_cast<NAudio2Fmod::SVca*>(m_Audio->GetVca("vca:/Music"));
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->m_RefCount, 2);
    ASSERT_TRUE(m_Audio->LoadBank("sound/main.bank"));
    EXPECT_EQ(music->m_RefCount, 3);
    EXPECT_EQ(static_cast<NAudio2Fmod::SEventInfo*>(click)->m_RefCount, 2);

    CQelAudio2Bank* bank = m_Audio->GetBank(m_System->GetBanks()[0]->m_FileName.c_str());
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->GetEventCount(), 2);
    CQelArray<CQelAudio2Vca*> vcas;
    bank->GetVcas(vcas);
    EXPECT_EQ(vcas.GetSize(), 3);
}

TEST_F(FmodAudio, EventPoolsGrowAndKeepTheirBlocks)
{
    ASSERT_TRUE(m_Audio->LoadBank("sound/main.bank"));
    CQelAudio2EventInfo* click = m_Audio->GetEventInfo("event:/UI/Click", true);
    std::vector<CQelAudio2Event*> events;
    for (int index = 0; index < 33; ++index)
        events.push_back(click->CreateEvent());
    EXPECT_EQ(m_Audio->m_EventPools.GetSize(), 2);
    CQelArray<CQelAudio2Event*> live;
    m_Audio->GetEvents(live);
    EXPECT_EQ(live.GetSize(), 33);
    CQelArray<CQelAudio2Event*> ofInfo;
    click->GetEvents(ofInfo);
    EXPECT_EQ(ofInfo.GetSize(), 33);

    events[0]->Play();
    EXPECT_EQ(events[0]->GetPlaybackState(), AUDIO2_PLAYBACK_PLAYING);
    EXPECT_EQ(events[0]->GetEventInfo(), click);
    for (CQelAudio2Event* event : events)
        event->Release();
    events[0]->Release();  // the second release does nothing
    live.Clear();
    m_Audio->GetEvents(live);
    EXPECT_EQ(live.GetSize(), 0);
    EXPECT_EQ(m_Audio->m_EventPools.GetSize(), 2);
    EXPECT_EQ(CountCalls(m_System->GetCalls(), "EventInstance::release"), 33);

    // Freed wrappers are reused before any new block.
    PlayOneShot(click);
    EXPECT_EQ(m_Audio->m_EventPools.GetSize(), 2);
    m_Audio->Update();
    click->GetEvents(ofInfo);
    EXPECT_EQ(ofInfo.GetSize(), 0);
}

TEST_F(FmodAudio, GlobalParametersReachEveryEvent)
{
    ASSERT_TRUE(m_Audio->LoadBank("sound/main.bank"));
    CQelAudio2EventInfo* click = m_Audio->GetEventInfo("event:/UI/Click", true);
    CQelAudio2Event* early = click->CreateEvent();
    EXPECT_EQ(m_Audio->GetGlobalParameterIndex("Era"), -1);
    EXPECT_TRUE(m_Log.Contains("No such parameter: 'Era'."));

    const int before = CountCalls(m_System->GetCalls(), "EventInstance::setParameterValue Era");
    EXPECT_EQ(m_Audio->SetGlobalParameter("Era", 0.5f), 0);
    EXPECT_EQ(m_Audio->SetGlobalParameter("Era", 0.5f), 0);
    EXPECT_EQ(m_Audio->m_GlobalParameters.GetSize(), 1);
    // Only the first call changed the value.
    EXPECT_EQ(CountCalls(m_System->GetCalls(), "EventInstance::setParameterValue Era"), before + 1);
    EXPECT_EQ(early->GetParameterValue("Era"), 0.5f);

    m_Audio->SetGlobalParameterValue(0, 4.0f);
    CQelAudio2Event* late = click->CreateEvent();
    EXPECT_EQ(late->GetParameterValue("Era"), 4.0f);
    EXPECT_EQ(early->GetParameterValue("Era"), 4.0f);
    EXPECT_EQ(m_Audio->GetGlobalParameterValue(0), 4.0f);
    EXPECT_EQ(m_Audio->GetGlobalParameterValue(1), 0.0f);
    EXPECT_EQ(m_Audio->GetGlobalParameterValue(-1), 0.0f);
    m_Audio->SetGlobalParameterValue(5, 1.0f);

    late->SetParameterValue("Missing", 1.0f);
    EXPECT_TRUE(m_Log.Contains("couldn't set event parameter 'Missing' for event 'event:/UI/Click'"));
    early->Release();
    late->Release();
}

TEST_F(FmodAudio, VolumeSettingsDriveVcasAndTheMasterBus)
{
    // The older key of the master volume, as a settings file read earlier would hold it.
    CQelPtr<CQelFloatSetting> legacy(
        new CQelFloatSetting("volume.vca:/Master", "SETTING_Master", 0.3f, 0.1f, 0, 1, false));
    GetSettingsManager()->RegisterSetting("Audio", legacy.Get(), 0);
    ASSERT_TRUE(m_Audio->LoadBank("sound/main.bank"));
    NAudio2Fmod::SVca* effects = static_cast<NAudio2Fmod::SVca*>(m_Audio->GetVca("vca:/Sound Effects"));
    ASSERT_NE(effects, nullptr);
    effects->SetVolume(1.7f);
    m_Audio->ApplyVolumeSettings();

    CQelFloatSetting* music = FindVolume("volume.vca:/Music");
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->GetLocalisationKey(), "SETTING_Music");
    CQelFloatSetting* effectsSetting = FindVolume("volume.vca:/Sound Effects");
    ASSERT_NE(effectsSetting, nullptr);
    EXPECT_EQ(effectsSetting->GetLocalisationKey(), "SETTING_Sound_Effects");
    EXPECT_EQ(effectsSetting->GetValue(), 1.0f);
    EXPECT_EQ(effects->GetVolume(), 1.0f);
    CQelFloatSetting* master = FindVolume("volume.bus:/");
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->GetLocalisationKey(), "SETTING_Master");
    EXPECT_EQ(FindVolume("volume.vca:/Master"), nullptr);
    EXPECT_FLOAT_EQ(master->GetValue(), 0.3f);
    EXPECT_FLOAT_EQ(m_Audio->GetBus("bus:/")->GetVolume(), 0.3f);

    music->SetValue(0.5f);
    EXPECT_EQ(m_Audio->GetVca("vca:/Music")->GetVolume(), 0.5f);

    m_Audio->ApplyVolumeSettings();
    EXPECT_EQ(music->GetChangedCallbacks().GetSize(), 1);
    EXPECT_EQ(master->GetChangedCallbacks().GetSize(), 1);

    // The master bus keeps its own setting when both keys are present.
    master->SetValue(0.8f);
    CQelPtr<CQelFloatSetting> legacyAgain(
        new CQelFloatSetting("volume.vca:/Master", "SETTING_Master", 0.2f, 0.1f, 0, 1, false));
    GetSettingsManager()->RegisterSetting("Audio", legacyAgain.Get(), 0);
    m_Audio->ApplyVolumeSettings();
    EXPECT_FLOAT_EQ(m_Audio->GetBus("bus:/")->GetVolume(), 0.8f);

    // Unloading the only bank leaves the setting, which no longer reaches the VCA.
    NFmodStandIn::SVca* musicHandle = static_cast<NAudio2Fmod::SVca*>(m_Audio->GetVca("vca:/Music"))->m_Vca;
    m_Audio->GetBank(m_System->GetBanks()[0]->m_FileName.c_str())->Unload();
    EXPECT_EQ(FindVolume("volume.vca:/Music"), music);
    EXPECT_EQ(music->GetChangedCallbacks().GetSize(), 0);
    music->SetValue(0.2f);
    EXPECT_EQ(musicHandle->m_Volume, 0.5f);
    EXPECT_EQ(m_Audio->GetVca("vca:/Music"), nullptr);
}

TEST_F(FmodAudio, LongPathsAreReadWhole)
{
    const std::string path = "event:/" + std::string(3000, 'p');
    m_TempDir.WriteFile("sound/long.bank", "event " + path + "\n");
    ASSERT_TRUE(m_Audio->LoadBank("sound/long.bank"));
    CQelAudio2EventInfo* info = m_Audio->GetEventInfo(path.c_str(), true);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetPath(), path);
}

TEST_F(FmodAudio, ShutdownReleasesEverythingOnce)
{
    ASSERT_TRUE(m_Audio->LoadBank("sound/main.bank"));
    CQelAudio2Event* event = m_Audio->GetEventInfo("event:/UI/Click", true)->CreateEvent();
    event->Play();
    m_Audio->ApplyVolumeSettings();
    m_Audio->Shutdown();
    m_Audio->Shutdown();
    EXPECT_EQ(m_Audio->GetEventInfo("event:/UI/Click", true), nullptr);
    EXPECT_EQ(FindVolume("volume.vca:/Music")->GetChangedCallbacks().GetSize(), 0);
}

TEST_F(FmodAudio, ShutdownWithoutBanksIsClean)
{
    m_Audio->Shutdown();
    EXPECT_FALSE(m_Log.Contains("couldn't get the banks")) << m_Log.Dump();
}

TEST_F(FmodAudio, UnloadingABankLoadedTwiceDropsAllItsRegistrations)
{
    ASSERT_TRUE(m_Audio->LoadBank("sound/main.bank"));
    ASSERT_TRUE(m_Audio->LoadBank("sound/music.bank"));
    ASSERT_TRUE(m_Audio->LoadBank("sound/main.bank"));
    NAudio2Fmod::SVca* music = static_cast<NAudio2Fmod::SVca*>(m_Audio->GetVca("vca:/Music"));
    EXPECT_EQ(music->m_RefCount, 3);
    m_Audio->GetBank(m_System->GetBanks()[0]->m_FileName.c_str())->Unload();
    // The music bank still holds the VCA.
    EXPECT_EQ(music->m_RefCount, 1);
    EXPECT_EQ(m_Audio->GetVca("vca:/Music"), music);
}

TEST_F(FmodAudio, ConsoleCommands)
{
    ASSERT_TRUE(m_Audio->LoadBank("sound/main.bank"));
    SetAudio2Instance(m_Audio.get());
    CConsoleCommandRegistry* registry = CConsoleCommandRegistry::GetGlobal();
    ASSERT_NE(registry, nullptr);
    SConsoleCommandResult result;
    registry->Execute(result, {"audio.play_event"});
    EXPECT_FALSE(result.m_Success);
    EXPECT_EQ(result.m_Message, "Event argument is required.");
    registry->Execute(result, {"audio.play_event", "event:/Gone"});
    EXPECT_FALSE(result.m_Success);
    EXPECT_EQ(result.m_Message, "Couldn't play 'event:/Gone'");
    EXPECT_TRUE(m_Log.Contains("couldn't get event info 'event:/Gone'"));
    registry->Execute(result, {"audio.play_event", "event:/UI/Click"});
    EXPECT_TRUE(result.m_Success);
    EXPECT_EQ(CountCalls(m_System->GetCalls(), "EventInstance::start event:/UI/Click"), 1);
    registry->Execute(result, {"audio.list_events"});
    EXPECT_EQ(result.m_Message, "event:/UI/Click\nevent:/World/River\n");
    registry->Execute(result, {"audio.set_parameter", "Era"});
    EXPECT_EQ(result.m_Message, "Parameter name and value is required.");
    registry->Execute(result, {"audio.set_parameter", "Era", "2.5"});
    EXPECT_TRUE(result.m_Success);
    EXPECT_EQ(m_Audio->GetGlobalParameterValue(m_Audio->GetGlobalParameterIndex("Era")), 2.5f);
    registry->Execute(result, {"audio.cpu_info"});
    EXPECT_TRUE(result.m_Success);
    EXPECT_EQ(result.m_Message.rfind("FMOD Cpu Usage: 0.0 \ndsp: 0.0", 0), 0u);
    SetAudio2Instance(nullptr);
}

TEST_F(FmodAudio, TheCallLogStaysEmptyWhileRecordingIsOff)
{
    NFmodStandIn::SetCallRecording(false);
    const size_t before = m_System->GetCalls().size();
    ASSERT_TRUE(m_Audio->LoadBank("sound/main.bank"));
    for (int frame = 0; frame < 10; ++frame)
    {
        PlayOneShot(m_Audio->GetEventInfo("event:/UI/Click", true));
        m_Audio->Update();
    }
    EXPECT_EQ(m_System->GetCalls().size(), before);
}

TEST_F(FmodAudio, ABankWithAnEmptyParameterRangeIsRefused)
{
    // Clamping into a reversed or NaN range is undefined, so neither may reach an event.
    const struct
    {
        const char* m_File;
        const char* m_Line;
        const char* m_Log;
    } cases[] = {
        {"sound/reversed.bank", "param Intensity 1 0 0.5", "parameter 'Intensity' with range 1..0"},
        {"sound/nan.bank", "param Intensity nan 1 0.5", "couldn't load bank 'sound/nan.bank'"},
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.m_File);
        m_TempDir.WriteFile(testCase.m_File, std::string("event event:/UI/Odd\n") + testCase.m_Line + "\n");
        EXPECT_FALSE(m_Audio->LoadBank(testCase.m_File));
        EXPECT_TRUE(m_Log.Contains(testCase.m_Log)) << m_Log.Dump();
        EXPECT_EQ(m_Audio->GetEventInfo("event:/UI/Odd", false), nullptr);
    }
}

// Events created, played and given back on several threads while the update frees given-back instances.
TEST_F(FmodAudio, EventsFromSeveralThreadsWhileTheUpdateRuns)
{
    ASSERT_TRUE(m_Audio->LoadBank("sound/main.bank"));
    CQelAudio2EventInfo* click = m_Audio->GetEventInfo("event:/UI/Click", true);
    ASSERT_NE(click, nullptr);
    std::atomic<int> workersLeft{4};
    std::vector<std::thread> threads;
    for (int worker = 0; worker < 4; ++worker)
    {
        threads.emplace_back([&] {
            for (int round = 0; round < 300; ++round)
            {
                CQelAudio2Event* event = click->CreateEvent();
                if (event)
                {
                    event->Play();
                    event->SetParameterValue("Intensity", 0.5f);
                    event->Release();
                }
            }
            --workersLeft;
        });
    }
    threads.emplace_back([&] {
        while (workersLeft.load() > 0)
            m_Audio->Update();
    });
    // Listing the live events races with the update freeing released ones.
    threads.emplace_back([&] {
        CQelArray<CQelAudio2Event*> listed;
        while (workersLeft.load() > 0)
            click->GetEvents(listed);
    });
    for (std::thread& thread : threads)
        thread.join();
    m_Audio->Update();
    CQelArray<CQelAudio2Event*> live;
    click->GetEvents(live);
    EXPECT_EQ(live.GetSize(), 0);
}
