// Our own stand-in for the sound system the FMOD back end talks to: banks, event descriptions, instances,
// buses and VCAs with the calls and result codes the back end relies on. It plays nothing; it keeps the state
// it was given and, when asked to, records every call by name, so the back end's behaviour can be checked.
//
// A bank file here is text, one item a line: "event <path> [3d] [min=<m>] [max=<m>]", "param <name> <min> <max>
// <default>" (belongs to the event above it), "bus <path>", "vca <path>". Lines starting with '#' are comments.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace NFmodStandIn
{
// Result codes: 0 is success; the back end relies on the truncation, unsupported, already-loaded and
// event-not-found codes below.
constexpr int32_t RESULT_OK = 0;
constexpr int32_t RESULT_FILE_NOT_FOUND = 18;
constexpr int32_t RESULT_FILE_BAD = 13;
constexpr int32_t RESULT_INVALID_HANDLE = 30;
constexpr int32_t RESULT_INVALID_PARAM = 31;
constexpr int32_t RESULT_NOT_INITIALIZED = 46;
constexpr int32_t RESULT_TRUNCATED = 65;
constexpr int32_t RESULT_UNSUPPORTED = 68;
constexpr int32_t RESULT_ALREADY_LOADED = 70;
constexpr int32_t RESULT_EVENT_NOT_FOUND = 74;
constexpr int32_t RESULT_NOT_FOUND = 75;

constexpr uint32_t HEADER_VERSION = 0x11004;
constexpr int32_t ADVANCED_SETTINGS_SIZE = 120;

class CSystem;
struct SEventDescription;
struct SBank;

struct SAttributes3D
{
    float m_Values[12] = {};  // position, velocity, forward, up
};

struct SParameterDescription
{
    std::string m_Name;
    int32_t m_Index = 0;
    float m_Minimum = 0.0f;
    float m_Maximum = 0.0f;
    float m_DefaultValue = 0.0f;
};

struct SEventInstance
{
    SEventDescription* m_Description = nullptr;
    std::vector<float> m_ParameterValues;
    SAttributes3D m_Attributes;
    void* m_UserData = nullptr;
    float m_Volume = 1.0f;
    uint32_t m_ListenerMask = 1;
    int32_t m_State = 2;  // stopped until started
    bool m_Paused = false;
    bool m_Released = false;  // freed by the next update once stopped

    int32_t Start();
    int32_t Stop(int32_t mode);
    int32_t Release();
    int32_t GetParameterCount(int32_t* count) const;
    int32_t GetParameterValue(const char* name, float* value) const;
    int32_t GetParameterValueByIndex(int32_t index, float* value) const;
    int32_t SetParameterValue(const char* name, float value);
    int32_t SetParameterValueByIndex(int32_t index, float value);
    int32_t Get3DAttributes(SAttributes3D* attributes) const;
    int32_t Set3DAttributes(const SAttributes3D* attributes);
    int32_t GetPaused(bool* paused) const;
    int32_t SetPaused(bool paused);
    int32_t GetVolume(float* volume) const;
    int32_t SetVolume(float volume);
    int32_t GetListenerMask(uint32_t* mask) const;
    int32_t SetListenerMask(uint32_t mask);
    int32_t GetTimelinePosition(int32_t* milliseconds) const;
    int32_t IsVirtual(bool* isVirtual) const;
    int32_t GetPlaybackState(int32_t* state) const;
    int32_t GetDescription(SEventDescription** description) const;
    int32_t GetUserData(void** userData) const;
    int32_t SetUserData(void* userData);
};

struct SEventDescription
{
    CSystem* m_System = nullptr;
    std::string m_Path;
    std::vector<SParameterDescription> m_Parameters;
    std::vector<SEventInstance*> m_Instances;
    void* m_UserData = nullptr;
    float m_MinimumDistance = 1.0f;
    float m_MaximumDistance = 20.0f;
    bool m_Is3D = false;
    bool m_SampleDataLoaded = false;

    int32_t CreateInstance(SEventInstance** instance);
    int32_t GetInstanceCount(int32_t* count) const;
    int32_t GetInstanceList(SEventInstance** list, int32_t capacity, int32_t* written) const;
    int32_t Is3D(bool* is3D) const;
    int32_t GetMinimumDistance(float* distance) const;
    int32_t GetMaximumDistance(float* distance) const;
    int32_t GetParameterCount(int32_t* count) const;
    int32_t GetParameter(const char* name, const SParameterDescription** parameter) const;
    int32_t GetParameterByIndex(int32_t index, const SParameterDescription** parameter) const;
    int32_t LoadSampleData();
    int32_t UnloadSampleData();
    // Writes the path with its terminating zero; RESULT_TRUNCATED with the needed length when it doesn't fit.
    int32_t GetPath(char* buffer, int32_t capacity, int32_t* length) const;
    int32_t GetUserData(void** userData) const;
    int32_t SetUserData(void* userData);
};

struct SBus
{
    CSystem* m_System = nullptr;
    std::string m_Path;
    float m_Volume = 1.0f;
    bool m_Paused = false;
    bool m_Muted = false;

    int32_t GetPaused(bool* paused) const;
    int32_t SetPaused(bool paused);
    int32_t GetMute(bool* muted) const;
    int32_t SetMute(bool muted);
    int32_t GetVolume(float* volume) const;
    int32_t SetVolume(float volume);
    int32_t StopAllEvents(int32_t mode);
    int32_t GetPath(char* buffer, int32_t capacity, int32_t* length) const;
};

struct SVca
{
    CSystem* m_System = nullptr;
    std::string m_Path;
    float m_Volume = 1.0f;

    int32_t GetVolume(float* volume) const;
    int32_t SetVolume(float volume);
    int32_t GetPath(char* buffer, int32_t capacity, int32_t* length) const;
};

struct SBank
{
    CSystem* m_System = nullptr;
    std::string m_FileName;
    std::vector<SEventDescription*> m_Events;
    std::vector<SBus*> m_Buses;
    std::vector<SVca*> m_Vcas;
    void* m_UserData = nullptr;
    bool m_SampleDataLoaded = false;

    int32_t GetEventCount(int32_t* count) const;
    int32_t GetEventList(SEventDescription** list, int32_t capacity, int32_t* written) const;
    int32_t GetVcaCount(int32_t* count) const;
    int32_t GetVcaList(SVca** list, int32_t capacity, int32_t* written) const;
    int32_t GetBusCount(int32_t* count) const;
    int32_t GetBusList(SBus** list, int32_t capacity, int32_t* written) const;
    int32_t GetUserData(void** userData) const;
    int32_t SetUserData(void* userData);
    int32_t LoadSampleData();
    int32_t UnloadSampleData();
    int32_t Unload();
};

// The studio system and its core system in one object.
class CSystem
{
public:
    static int32_t Create(CSystem** system, uint32_t headerVersion);
    ~CSystem();

    int32_t Initialize(int32_t maxChannels, uint32_t studioFlags, uint32_t coreFlags, void* extraDriverData);
    int32_t Update();
    // Frees the system and everything in it.
    int32_t Release();
    int32_t LoadBankFile(const char* fileName, uint32_t flags, SBank** bank);
    int32_t GetBank(const char* path, SBank** bank) const;
    int32_t GetBus(const char* path, SBus** bus) const;
    int32_t GetVca(const char* path, SVca** vca) const;
    int32_t GetEvent(const char* path, SEventDescription** description) const;
    int32_t GetBankCount(int32_t* count) const;
    int32_t GetBankList(SBank** list, int32_t capacity, int32_t* written) const;
    int32_t GetNumListeners(int32_t* count) const;
    int32_t SetNumListeners(int32_t count);
    int32_t GetListenerAttributes(int32_t listener, SAttributes3D* attributes) const;
    int32_t SetListenerAttributes(int32_t listener, const SAttributes3D* attributes);
    // Core-system calls: the advanced settings are a raw record whose first int is its size.
    int32_t GetAdvancedSettings(void* record) const;
    int32_t SetAdvancedSettings(const void* record);
    int32_t GetCpuUsage(float* dsp, float* stream, float* geometry, float* update, float* total) const;

    // Appends to the call log while recording is on (SetCallRecording); otherwise does nothing.
    void Record(const std::string& call);
    std::vector<std::string> GetCalls() const;
    void UnloadBank(SBank* bank);
    bool IsInitialized() const { return m_Initialized; }
    uint32_t GetStudioFlags() const { return m_StudioFlags; }
    uint32_t GetCoreFlags() const { return m_CoreFlags; }
    float GetVirtualVolume() const;

    // The banks and instances a test or a tool can look at; not while other threads use the system.
    const std::vector<SBank*>& GetBanks() const { return m_Banks; }
    // Held by every call that touches banks, descriptions, instances, buses or VCAs: the back end creates,
    // releases and updates events from several threads. Recursive since unloading goes through the system.
    std::recursive_mutex& GetStateLock() const { return m_StateLock; }

private:
    CSystem() = default;
    SBus* FindOrAddBus(const std::string& path);
    SVca* FindOrAddVca(const std::string& path);
    void FreeReleasedInstances(bool all);

    mutable std::recursive_mutex m_StateLock;
    mutable std::mutex m_CallsLock;
    std::vector<std::string> m_Calls;
    std::vector<SBank*> m_Banks;
    std::vector<SBus*> m_Buses;  // shared between banks by path
    std::vector<SVca*> m_Vcas;
    std::vector<SAttributes3D> m_Listeners{1};
    unsigned char m_AdvancedSettings[ADVANCED_SETTINGS_SIZE] = {};
    uint32_t m_StudioFlags = 0;
    uint32_t m_CoreFlags = 0;
    bool m_Initialized = false;
};

// The debug-log set-up; the stand-in writes no log and says so.
int32_t DebugInitialize(uint32_t flags, int32_t mode, const char* fileName);

// Call recording for tests; off by default, since a running game would grow the log every frame without end.
void SetCallRecording(bool on);
bool IsCallRecording();

// The system the back end created last (null when none); lets tests look at what it was asked.
CSystem* GetLastCreatedSystem();
}  // namespace NFmodStandIn
