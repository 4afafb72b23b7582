// The FMOD back end: the audio interface over the sound system's studio and core system. One wrapper per
// object a caller can hold, reference-counted by the loaded banks that contain it; event instances come from
// pools of 32.
#pragma once

#include "containers/qel_refcount.h"
#include "fmod_standin.h"
#include "qel_audio2.h"

#include <mutex>

class CQelSetting;

// Null for an unknown back end or when the start fails; back end 0 is the null back end, 1 the FMOD one.
CQelAudio2* CreateAudio2(const SAudio2CreateParams& params);

// The sound system's text for a result code; "Unknown error." for codes it doesn't have.
const char* GetFmodErrorText(int32_t result);

namespace NAudio2Fmod
{
struct SContext;
struct SEventInfo;

struct SEvent : public CQelAudio2Event
{
    void Play() override;
    void Stop(int32_t stopMode) override;
    void Release() override;
    int32_t GetParameterCount() override;
    float GetParameterValue(const char* name) override;
    float GetParameterValueByIndex(int32_t index) override;
    void SetParameterValue(const char* name, float value) override;
    void SetParameterValueByIndex(int32_t index, float value) override;
    bool GetPositionInfo(SAudio2PositionInfo& info) override;
    CVector3f GetPosition() override;
    void SetPosition(const SAudio2PositionInfo& info) override;
    bool IsPaused() override;
    void SetPaused(bool paused) override;
    float GetVolume() override;
    void SetVolume(float volume) override;
    uint32_t GetListenerMask() override;
    void SetListenerMask(uint32_t mask) override;
    int32_t GetTimelinePosition() override;
    bool IsVirtual() override;
    int32_t GetPlaybackState() override;
    CQelAudio2EventInfo* GetEventInfo() override;

    SContext* m_Context = nullptr;
    NFmodStandIn::SEventInstance* m_Instance = nullptr;
    SEvent* m_NextFree = nullptr;
    int32_t m_RefCount = 0;
};

struct SEventInfo : public CQelAudio2EventInfo
{
    SEventInfo(NFmodStandIn::SEventDescription* description, SContext* context)
        : m_Description(description), m_Context(context)
    {
    }

    CQelAudio2Event* CreateEvent() override;
    void GetEvents(CQelArray<CQelAudio2Event*>& events) override;
    bool Is3D() override;
    float GetMinimumDistance() override;
    float GetMaximumDistance() override;
    int32_t GetParameterCount() override;
    bool GetParameter(const char* name, SAudio2ParameterInfo& info) override;
    bool GetParameterByIndex(int32_t index, SAudio2ParameterInfo& info) override;
    void LoadSampleData() override;
    void UnloadSampleData() override;
    std::string GetPath() override;

    NFmodStandIn::SEventDescription* m_Description;
    SContext* m_Context;
    int32_t m_RefCount = 1;
};

struct SBank : public CQelAudio2Bank
{
    SBank(NFmodStandIn::SBank* bank, SContext* context) : m_Bank(bank), m_Context(context) {}

    int32_t GetEventCount() override;
    void GetEventInfos(CQelArray<CQelAudio2EventInfo*>& infos) override;
    void GetVcas(CQelArray<CQelAudio2Vca*>& vcas) override;
    void LoadSampleData() override;
    void UnloadSampleData() override;
    void Unload() override;

    NFmodStandIn::SBank* m_Bank;
    SContext* m_Context;
    int32_t m_RefCount = 1;
};

struct SBus : public CQelAudio2Bus
{
    explicit SBus(NFmodStandIn::SBus* bus);
    ~SBus() override;

    bool IsPaused() override;
    void SetPaused(bool paused) override;
    bool IsMuted() override;
    void SetMuted(bool muted) override;
    float GetVolume() override;
    void SetVolume(float volume) override;
    void StopAllEvents(int32_t stopMode) override;
    std::string GetPath() override;

    NFmodStandIn::SBus* m_Bus;
    int32_t m_RefCount = 1;
    CQelPtr<CQelSetting> m_LinkedSetting;  // the setting whose callback list holds this handle
};

struct SVca : public CQelAudio2Vca
{
    explicit SVca(NFmodStandIn::SVca* vca);
    ~SVca() override;

    float GetVolume() override;
    void SetVolume(float volume) override;
    std::string GetPath() override;

    NFmodStandIn::SVca* m_Vca;
    int32_t m_RefCount = 1;
    CQelPtr<CQelSetting> m_LinkedSetting;
};

// Ties a bus's or VCA's volume to its user setting in the category "Audio", and drops the tie again.
void LinkVolumeSetting(CQelAudio2Bus* bus, CQelPtr<CQelSetting>& linked);
void LinkVolumeSetting(CQelAudio2Vca* vca, CQelPtr<CQelSetting>& linked);
void UnlinkVolumeSetting(const void* handle, CQelPtr<CQelSetting>& linked);

// The part of a path a volume setting is labelled by: after the last '/', "Master" for "bus:/".
std::string GetVolumeSettingLabel(const std::string& path);

struct SContext : public CQelAudio2
{
    SContext() = default;
    ~SContext() override;
    SContext(const SContext&) = delete;
    SContext& operator=(const SContext&) = delete;

    bool Init(const SAudio2CreateParams& params) override;
    void Shutdown() override;
    void Update() override;
    bool LoadBank(const char* path) override;
    CQelAudio2Bank* GetBank(const char* path) override;
    CQelAudio2Bus* GetBus(const char* path) override;
    CQelAudio2Vca* GetVca(const char* path) override;
    void GetEventNames(CQelArray<std::string>& names) override;
    void GetEvents(CQelArray<CQelAudio2Event*>& events) override;
    int32_t GetNumListeners() override;
    void SetNumListeners(int32_t count) override;
    bool GetListenerPosition(int32_t listener, SAudio2PositionInfo& info) override;
    void SetListenerPosition(int32_t listener, const SAudio2PositionInfo& info) override;
    CQelAudio2EventInfo* GetEventInfo(const char* path, bool logMissing) override;
    int32_t SetGlobalParameter(const char* name, float value) override;
    int32_t GetGlobalParameterIndex(const char* name) override;
    float GetGlobalParameterValue(int32_t index) override;
    void SetGlobalParameterValue(int32_t index, float value) override;
    void ApplyVolumeSettings() override;

    struct SGlobalParameter
    {
        std::string m_Name;
        float m_Value;
    };

    // Called with the lock held.
    SEvent* TakeFreeEvent();
    void AddEventBlock();
    void RegisterBank(NFmodStandIn::SBank* bank);
    void ReleaseBankRegistrations(NFmodStandIn::SBank* const* banks, int32_t count);
    SBus* FindBus(const NFmodStandIn::SBus* handle, int32_t* insertAt) const;
    SVca* FindVca(const NFmodStandIn::SVca* handle, int32_t* insertAt) const;

    NFmodStandIn::CSystem* m_StudioSystem = nullptr;
    NFmodStandIn::CSystem* m_CoreSystem = nullptr;
    CQelArray<SGlobalParameter> m_GlobalParameters;
    CQelArray<SVca*> m_Vcas;          // sorted by handle address
    CQelArray<SBus*> m_Buses;         // sorted by handle address
    CQelArray<SEvent*> m_EventPools;  // blocks of EVENT_BLOCK_SIZE
    SEvent* m_FreeEvents = nullptr;
    std::mutex m_Lock;

    static constexpr int32_t EVENT_BLOCK_SIZE = 32;
};
}  // namespace NAudio2Fmod
