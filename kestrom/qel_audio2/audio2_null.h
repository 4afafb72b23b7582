// The silent back end: every operation succeeds or does nothing, every query gives a fixed harmless answer,
// and every handle it gives out is one of the shared null objects.
#pragma once

#include "qel_audio2.h"

namespace NAudio2Null
{
class CNullContext : public CQelAudio2
{
public:
    bool Init(const SAudio2CreateParams&) override { return true; }
    void Shutdown() override {}
    void Update() override {}
    bool LoadBank(const char*) override { return true; }
    CQelAudio2Bank* GetBank(const char*) override;
    CQelAudio2Bus* GetBus(const char*) override;
    CQelAudio2Vca* GetVca(const char*) override;
    void GetEventNames(CQelArray<std::string>&) override {}
    void GetEvents(CQelArray<CQelAudio2Event*>&) override {}
    int32_t GetNumListeners() override { return 0; }
    void SetNumListeners(int32_t) override {}
    bool GetListenerPosition(int32_t, SAudio2PositionInfo&) override { return false; }
    void SetListenerPosition(int32_t, const SAudio2PositionInfo&) override {}
    CQelAudio2EventInfo* GetEventInfo(const char*, bool) override;
    int32_t SetGlobalParameter(const char*, float) override { return 0; }
    int32_t GetGlobalParameterIndex(const char*) override { return 0; }
    float GetGlobalParameterValue(int32_t) override { return 0.0f; }
    void SetGlobalParameterValue(int32_t, float) override {}
    void ApplyVolumeSettings() override {}
};

class CNullEvent : public CQelAudio2Event
{
public:
    void Play() override {}
    void Stop(int32_t) override {}
    void Release() override {}
    int32_t GetParameterCount() override { return 0; }
    float GetParameterValue(const char*) override { return 0.0f; }
    float GetParameterValueByIndex(int32_t) override { return 0.0f; }
    void SetParameterValue(const char*, float) override {}
    void SetParameterValueByIndex(int32_t, float) override {}
    bool GetPositionInfo(SAudio2PositionInfo&) override { return false; }
    CVector3f GetPosition() override { return CVector3f{}; }
    void SetPosition(const SAudio2PositionInfo&) override {}
    bool IsPaused() override { return false; }
    void SetPaused(bool) override {}
    float GetVolume() override { return 1.0f; }
    void SetVolume(float) override {}
    uint32_t GetListenerMask() override { return 1; }
    void SetListenerMask(uint32_t) override {}
    int32_t GetTimelinePosition() override { return 0; }
    bool IsVirtual() override { return false; }
    int32_t GetPlaybackState() override { return AUDIO2_PLAYBACK_PLAYING; }
    CQelAudio2EventInfo* GetEventInfo() override;
};

class CNullEventInfo : public CQelAudio2EventInfo
{
public:
    CQelAudio2Event* CreateEvent() override;
    void GetEvents(CQelArray<CQelAudio2Event*>&) override {}
    bool Is3D() override { return false; }
    float GetMinimumDistance() override { return 0.1f; }
    float GetMaximumDistance() override { return 1.0f; }
    int32_t GetParameterCount() override { return 0; }
    bool GetParameter(const char*, SAudio2ParameterInfo&) override { return false; }
    bool GetParameterByIndex(int32_t, SAudio2ParameterInfo&) override { return false; }
    void LoadSampleData() override {}
    void UnloadSampleData() override {}
    std::string GetPath() override { return "event:/Null"; }
};

class CNullBus : public CQelAudio2Bus
{
public:
    bool IsPaused() override { return false; }
    void SetPaused(bool) override {}
    bool IsMuted() override { return false; }
    void SetMuted(bool) override {}
    float GetVolume() override { return 1.0f; }
    void SetVolume(float) override {}
    void StopAllEvents(int32_t) override {}
    std::string GetPath() override { return "bus:/Null"; }
};

class CNullVca : public CQelAudio2Vca
{
public:
    float GetVolume() override { return 1.0f; }
    void SetVolume(float) override {}
    std::string GetPath() override { return "vca:/Null"; }
};

class CNullBank : public CQelAudio2Bank
{
public:
    int32_t GetEventCount() override { return 0; }
    void GetEventInfos(CQelArray<CQelAudio2EventInfo*>&) override {}
    void GetVcas(CQelArray<CQelAudio2Vca*>&) override {}
    void LoadSampleData() override {}
    void UnloadSampleData() override {}
    void Unload() override {}
};
}  // namespace NAudio2Null
