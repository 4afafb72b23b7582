// The audio interface: one process-wide audio instance and the handles it gives out. Back ends: the null
// back end (plays nothing) and the FMOD back end.
#pragma once

#include "containers/qel_array.h"
#include "math/qel_vector.h"

#include <cstdint>
#include <string>

class CQelAudio2Event;
class CQelAudio2EventInfo;
class CQelAudio2Bus;
class CQelAudio2Vca;
class CQelAudio2Bank;

// Same layout as the sound system's 3D attributes; passed to it byte for byte.
struct SAudio2PositionInfo
{
    CVector3f m_Position;
    CVector3f m_Velocity;
    CVector3f m_Forward;
    CVector3f m_Up;
};
static_assert(sizeof(SAudio2PositionInfo) == 48, "passed to the sound system as its 48-byte record");

struct SAudio2ParameterInfo
{
    const char* m_Name = nullptr;  // owned by the back end, valid while the event's bank stays loaded
    int32_t m_Index = 0;
    float m_Minimum = 0.0f;
    float m_Maximum = 0.0f;
    float m_DefaultValue = 0.0f;
};

struct SAudio2CreateParams
{
    int32_t m_Backend = 0;  // 0 the null back end, 1 the FMOD back end
};

// Numbered as the sound system numbers them.
constexpr int32_t AUDIO2_STOP_ALLOW_FADEOUT = 0;
constexpr int32_t AUDIO2_STOP_IMMEDIATE = 1;
constexpr int32_t AUDIO2_PLAYBACK_PLAYING = 0;
constexpr int32_t AUDIO2_PLAYBACK_SUSTAINING = 1;
constexpr int32_t AUDIO2_PLAYBACK_STOPPED = 2;
constexpr int32_t AUDIO2_PLAYBACK_STARTING = 3;
constexpr int32_t AUDIO2_PLAYBACK_STOPPING = 4;

class CQelAudio2
{
public:
    virtual bool Init(const SAudio2CreateParams& params) = 0;
    virtual void Shutdown() = 0;
    virtual void Update() = 0;
    virtual bool LoadBank(const char* path) = 0;
    virtual CQelAudio2Bank* GetBank(const char* path) = 0;
    virtual CQelAudio2Bus* GetBus(const char* path) = 0;
    virtual CQelAudio2Vca* GetVca(const char* path) = 0;
    virtual void GetEventNames(CQelArray<std::string>& names) = 0;
    virtual void GetEvents(CQelArray<CQelAudio2Event*>& events) = 0;
    virtual int32_t GetNumListeners() = 0;
    virtual void SetNumListeners(int32_t count) = 0;
    virtual bool GetListenerPosition(int32_t listener, SAudio2PositionInfo& info) = 0;
    virtual void SetListenerPosition(int32_t listener, const SAudio2PositionInfo& info) = 0;
    virtual CQelAudio2EventInfo* GetEventInfo(const char* path, bool logMissing) = 0;
    virtual int32_t SetGlobalParameter(const char* name, float value) = 0;
    virtual int32_t GetGlobalParameterIndex(const char* name) = 0;
    virtual float GetGlobalParameterValue(int32_t index) = 0;
    virtual void SetGlobalParameterValue(int32_t index, float value) = 0;
    virtual void ApplyVolumeSettings() = 0;
    virtual ~CQelAudio2() = default;
};

class CQelAudio2Event
{
public:
    virtual void Play() = 0;
    virtual void Stop(int32_t stopMode) = 0;
    // Gives the instance back; the handle must not be used afterwards.
    virtual void Release() = 0;
    virtual int32_t GetParameterCount() = 0;
    virtual float GetParameterValue(const char* name) = 0;
    virtual float GetParameterValueByIndex(int32_t index) = 0;
    virtual void SetParameterValue(const char* name, float value) = 0;
    virtual void SetParameterValueByIndex(int32_t index, float value) = 0;
    virtual bool GetPositionInfo(SAudio2PositionInfo& info) = 0;
    virtual CVector3f GetPosition() = 0;
    virtual void SetPosition(const SAudio2PositionInfo& info) = 0;
    virtual bool IsPaused() = 0;
    virtual void SetPaused(bool paused) = 0;
    virtual float GetVolume() = 0;
    virtual void SetVolume(float volume) = 0;
    virtual uint32_t GetListenerMask() = 0;
    virtual void SetListenerMask(uint32_t mask) = 0;
    virtual int32_t GetTimelinePosition() = 0;
    virtual bool IsVirtual() = 0;
    virtual int32_t GetPlaybackState() = 0;
    virtual CQelAudio2EventInfo* GetEventInfo() = 0;
    virtual ~CQelAudio2Event() = default;
};

class CQelAudio2EventInfo
{
public:
    virtual CQelAudio2Event* CreateEvent() = 0;
    virtual void GetEvents(CQelArray<CQelAudio2Event*>& events) = 0;
    virtual bool Is3D() = 0;
    virtual float GetMinimumDistance() = 0;
    virtual float GetMaximumDistance() = 0;
    virtual int32_t GetParameterCount() = 0;
    virtual bool GetParameter(const char* name, SAudio2ParameterInfo& info) = 0;
    virtual bool GetParameterByIndex(int32_t index, SAudio2ParameterInfo& info) = 0;
    virtual void LoadSampleData() = 0;
    virtual void UnloadSampleData() = 0;
    virtual std::string GetPath() = 0;
    virtual ~CQelAudio2EventInfo() = default;
};

class CQelAudio2Bus
{
public:
    virtual bool IsPaused() = 0;
    virtual void SetPaused(bool paused) = 0;
    virtual bool IsMuted() = 0;
    virtual void SetMuted(bool muted) = 0;
    virtual float GetVolume() = 0;
    virtual void SetVolume(float volume) = 0;
    virtual void StopAllEvents(int32_t stopMode) = 0;
    virtual std::string GetPath() = 0;
    virtual ~CQelAudio2Bus() = default;
};

class CQelAudio2Vca
{
public:
    virtual float GetVolume() = 0;
    virtual void SetVolume(float volume) = 0;
    virtual std::string GetPath() = 0;
    virtual ~CQelAudio2Vca() = default;
};

class CQelAudio2Bank
{
public:
    virtual int32_t GetEventCount() = 0;
    virtual void GetEventInfos(CQelArray<CQelAudio2EventInfo*>& infos) = 0;
    virtual void GetVcas(CQelArray<CQelAudio2Vca*>& vcas) = 0;
    virtual void LoadSampleData() = 0;
    virtual void UnloadSampleData() = 0;
    // Unloads the bank; its handles become invalid.
    virtual void Unload() = 0;
    virtual ~CQelAudio2Bank() = default;
};

// Plays the event to its end; the back end frees the instance afterwards. Never given null.
void PlayOneShot(CQelAudio2EventInfo* info);

// The audio instance: null until the context owner sets it; owned by the context owner.
CQelAudio2* GetAudio2Instance();
void SetAudio2Instance(CQelAudio2* instance);
