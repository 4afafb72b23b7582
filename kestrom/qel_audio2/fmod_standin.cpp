#include "fmod_standin.h"

#include "log/qel_log.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>

namespace NFmodStandIn
{
namespace
{
using TStateGuard = std::lock_guard<std::recursive_mutex>;

CSystem* s_LastCreatedSystem = nullptr;
bool s_LimitsLogged = false;
std::atomic<bool> s_CallRecording{false};

// Byte offset of the float below which a voice becomes virtual.
constexpr int32_t VIRTUAL_VOLUME_OFFSET = 68;

int32_t WritePath(const std::string& path, char* buffer, int32_t capacity, int32_t* length)
{
    const int32_t needed = static_cast<int32_t>(path.size()) + 1;
    if (length)
        *length = needed;
    if (!buffer || capacity <= 0)
        return RESULT_INVALID_PARAM;
    if (capacity < needed)
    {
        std::memcpy(buffer, path.data(), static_cast<size_t>(capacity - 1));
        buffer[capacity - 1] = '\0';
        return RESULT_TRUNCATED;
    }
    std::memcpy(buffer, path.c_str(), static_cast<size_t>(needed));
    return RESULT_OK;
}

template <typename T>
int32_t WriteList(const std::vector<T*>& items, T** list, int32_t capacity, int32_t* written)
{
    if (!list || capacity < 0)
        return RESULT_INVALID_PARAM;
    const int32_t count = std::min(capacity, static_cast<int32_t>(items.size()));
    for (int32_t index = 0; index < count; ++index)
        list[index] = items[static_cast<size_t>(index)];
    if (written)
        *written = count;
    return RESULT_OK;
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Event instances

int32_t SEventInstance::Start()
{
    const TStateGuard guard(m_Description->m_System->GetStateLock());
    m_Description->m_System->Record("EventInstance::start " + m_Description->m_Path);
    m_State = 0;
    return RESULT_OK;
}

int32_t SEventInstance::Stop(int32_t mode)
{
    const TStateGuard guard(m_Description->m_System->GetStateLock());
    m_Description->m_System->Record("EventInstance::stop " + std::to_string(mode));
    if (mode != 0 && mode != 1)
        return RESULT_INVALID_PARAM;
    m_State = 2;
    return RESULT_OK;
}

int32_t SEventInstance::Release()
{
    const TStateGuard guard(m_Description->m_System->GetStateLock());
    m_Description->m_System->Record("EventInstance::release " + m_Description->m_Path);
    m_Released = true;
    return RESULT_OK;
}

int32_t SEventInstance::GetParameterCount(int32_t* count) const
{
    const TStateGuard guard(m_Description->m_System->GetStateLock());
    *count = static_cast<int32_t>(m_ParameterValues.size());
    return RESULT_OK;
}

int32_t SEventInstance::GetParameterValue(const char* name, float* value) const
{
    const TStateGuard guard(m_Description->m_System->GetStateLock());
    const SParameterDescription* parameter = nullptr;
    const int32_t result = m_Description->GetParameter(name, &parameter);
    if (result != RESULT_OK)
        return result;
    *value = m_ParameterValues[static_cast<size_t>(parameter->m_Index)];
    return RESULT_OK;
}

int32_t SEventInstance::GetParameterValueByIndex(int32_t index, float* value) const
{
    const TStateGuard guard(m_Description->m_System->GetStateLock());
    if (index < 0 || index >= static_cast<int32_t>(m_ParameterValues.size()))
        return RESULT_INVALID_PARAM;
    *value = m_ParameterValues[static_cast<size_t>(index)];
    return RESULT_OK;
}

int32_t SEventInstance::SetParameterValue(const char* name, float value)
{
    const TStateGuard guard(m_Description->m_System->GetStateLock());
    m_Description->m_System->Record(std::string("EventInstance::setParameterValue ") + (name ? name : ""));
    const SParameterDescription* parameter = nullptr;
    const int32_t result = m_Description->GetParameter(name, &parameter);
    if (result != RESULT_OK)
        return result;
    m_ParameterValues[static_cast<size_t>(parameter->m_Index)] =
        std::clamp(value, parameter->m_Minimum, parameter->m_Maximum);
    return RESULT_OK;
}

int32_t SEventInstance::SetParameterValueByIndex(int32_t index, float value)
{
    const TStateGuard guard(m_Description->m_System->GetStateLock());
    if (index < 0 || index >= static_cast<int32_t>(m_ParameterValues.size()))
        return RESULT_INVALID_PARAM;
    const SParameterDescription& parameter = m_Description->m_Parameters[static_cast<size_t>(index)];
    m_ParameterValues[static_cast<size_t>(index)] = std::clamp(value, parameter.m_Minimum, parameter.m_Maximum);
    return RESULT_OK;
}

int32_t SEventInstance::Get3DAttributes(SAttributes3D* attributes) const
{
    const TStateGuard guard(m_Description->m_System->GetStateLock());
    if (!m_Description->m_Is3D)
        return RESULT_UNSUPPORTED;
    *attributes = m_Attributes;
    return RESULT_OK;
}

int32_t SEventInstance::Set3DAttributes(const SAttributes3D* attributes)
{
    const TStateGuard guard(m_Description->m_System->GetStateLock());
    if (!attributes)
        return RESULT_INVALID_PARAM;
    m_Attributes = *attributes;
    return RESULT_OK;
}

int32_t SEventInstance::GetPaused(bool* paused) const
{
    const TStateGuard guard(m_Description->m_System->GetStateLock());
    *paused = m_Paused;
    return RESULT_OK;
}
int32_t SEventInstance::SetPaused(bool paused)
{
    const TStateGuard guard(m_Description->m_System->GetStateLock());
    m_Paused = paused;
    return RESULT_OK;
}
int32_t SEventInstance::GetVolume(float* volume) const
{
    const TStateGuard guard(m_Description->m_System->GetStateLock());
    *volume = m_Volume;
    return RESULT_OK;
}

int32_t SEventInstance::SetVolume(float volume)
{
    const TStateGuard guard(m_Description->m_System->GetStateLock());
    if (!(volume >= 0.0f))
        return RESULT_INVALID_PARAM;
    m_Volume = volume;
    return RESULT_OK;
}

int32_t SEventInstance::GetListenerMask(uint32_t* mask) const
{
    const TStateGuard guard(m_Description->m_System->GetStateLock());
    *mask = m_ListenerMask;
    return RESULT_OK;
}

int32_t SEventInstance::SetListenerMask(uint32_t mask)
{
    const TStateGuard guard(m_Description->m_System->GetStateLock());
    if (mask == 0)
        return RESULT_INVALID_PARAM;
    m_ListenerMask = mask;
    return RESULT_OK;
}

// Nothing is played, so the timeline never moves.
int32_t SEventInstance::GetTimelinePosition(int32_t* milliseconds) const
{
    const TStateGuard guard(m_Description->m_System->GetStateLock());
    *milliseconds = 0;
    return RESULT_OK;
}
int32_t SEventInstance::IsVirtual(bool* isVirtual) const
{
    const TStateGuard guard(m_Description->m_System->GetStateLock());
    *isVirtual = false;
    return RESULT_OK;
}
int32_t SEventInstance::GetPlaybackState(int32_t* state) const
{
    const TStateGuard guard(m_Description->m_System->GetStateLock());
    *state = m_State;
    return RESULT_OK;
}
int32_t SEventInstance::GetDescription(SEventDescription** description) const
{
    const TStateGuard guard(m_Description->m_System->GetStateLock());
    *description = m_Description;
    return RESULT_OK;
}
int32_t SEventInstance::GetUserData(void** userData) const
{
    const TStateGuard guard(m_Description->m_System->GetStateLock());
    *userData = m_UserData;
    return RESULT_OK;
}
int32_t SEventInstance::SetUserData(void* userData)
{
    const TStateGuard guard(m_Description->m_System->GetStateLock());
    m_UserData = userData;
    return RESULT_OK;
}

// ---------------------------------------------------------------------------------------------------------------
// Event descriptions

int32_t SEventDescription::CreateInstance(SEventInstance** instance)
{
    const TStateGuard guard(m_System->GetStateLock());
    m_System->Record("EventDescription::createInstance " + m_Path);
    SEventInstance* created = new SEventInstance;
    created->m_Description = this;
    for (const SParameterDescription& parameter : m_Parameters)
        created->m_ParameterValues.push_back(parameter.m_DefaultValue);
    m_Instances.push_back(created);
    *instance = created;
    return RESULT_OK;
}

int32_t SEventDescription::GetInstanceCount(int32_t* count) const
{
    const TStateGuard guard(m_System->GetStateLock());
    *count = static_cast<int32_t>(m_Instances.size());
    return RESULT_OK;
}

int32_t SEventDescription::GetInstanceList(SEventInstance** list, int32_t capacity, int32_t* written) const
{
    const TStateGuard guard(m_System->GetStateLock());
    return WriteList(m_Instances, list, capacity, written);
}

int32_t SEventDescription::Is3D(bool* is3D) const
{
    const TStateGuard guard(m_System->GetStateLock());
    *is3D = m_Is3D;
    return RESULT_OK;
}
int32_t SEventDescription::GetMinimumDistance(float* distance) const
{
    const TStateGuard guard(m_System->GetStateLock());
    *distance = m_MinimumDistance;
    return RESULT_OK;
}
int32_t SEventDescription::GetMaximumDistance(float* distance) const
{
    const TStateGuard guard(m_System->GetStateLock());
    *distance = m_MaximumDistance;
    return RESULT_OK;
}

int32_t SEventDescription::GetParameterCount(int32_t* count) const
{
    const TStateGuard guard(m_System->GetStateLock());
    *count = static_cast<int32_t>(m_Parameters.size());
    return RESULT_OK;
}

int32_t SEventDescription::GetParameter(const char* name, const SParameterDescription** parameter) const
{
    const TStateGuard guard(m_System->GetStateLock());
    if (!name)
        return RESULT_INVALID_PARAM;
    for (const SParameterDescription& entry : m_Parameters)
    {
        if (entry.m_Name == name)
        {
            *parameter = &entry;
            return RESULT_OK;
        }
    }
    return RESULT_NOT_FOUND;
}

int32_t SEventDescription::GetParameterByIndex(int32_t index, const SParameterDescription** parameter) const
{
    const TStateGuard guard(m_System->GetStateLock());
    if (index < 0 || index >= static_cast<int32_t>(m_Parameters.size()))
        return RESULT_INVALID_PARAM;
    *parameter = &m_Parameters[static_cast<size_t>(index)];
    return RESULT_OK;
}

int32_t SEventDescription::LoadSampleData()
{
    const TStateGuard guard(m_System->GetStateLock());
    m_System->Record("EventDescription::loadSampleData " + m_Path);
    m_SampleDataLoaded = true;
    return RESULT_OK;
}

int32_t SEventDescription::UnloadSampleData()
{
    const TStateGuard guard(m_System->GetStateLock());
    m_System->Record("EventDescription::unloadSampleData " + m_Path);
    m_SampleDataLoaded = false;
    return RESULT_OK;
}

int32_t SEventDescription::GetPath(char* buffer, int32_t capacity, int32_t* length) const
{
    const TStateGuard guard(m_System->GetStateLock());
    return WritePath(m_Path, buffer, capacity, length);
}

int32_t SEventDescription::GetUserData(void** userData) const
{
    const TStateGuard guard(m_System->GetStateLock());
    *userData = m_UserData;
    return RESULT_OK;
}
int32_t SEventDescription::SetUserData(void* userData)
{
    const TStateGuard guard(m_System->GetStateLock());
    m_UserData = userData;
    return RESULT_OK;
}

// ---------------------------------------------------------------------------------------------------------------
// Buses and VCAs

int32_t SBus::GetPaused(bool* paused) const
{
    const TStateGuard guard(m_System->GetStateLock());
    *paused = m_Paused;
    return RESULT_OK;
}
int32_t SBus::SetPaused(bool paused)
{
    const TStateGuard guard(m_System->GetStateLock());
    m_Paused = paused;
    return RESULT_OK;
}
int32_t SBus::GetMute(bool* muted) const
{
    const TStateGuard guard(m_System->GetStateLock());
    *muted = m_Muted;
    return RESULT_OK;
}
int32_t SBus::SetMute(bool muted)
{
    const TStateGuard guard(m_System->GetStateLock());
    m_Muted = muted;
    return RESULT_OK;
}
int32_t SBus::GetVolume(float* volume) const
{
    const TStateGuard guard(m_System->GetStateLock());
    *volume = m_Volume;
    return RESULT_OK;
}

int32_t SBus::SetVolume(float volume)
{
    const TStateGuard guard(m_System->GetStateLock());
    m_System->Record("Bus::setVolume " + m_Path + " " + std::to_string(volume));
    if (!(volume >= 0.0f))
        return RESULT_INVALID_PARAM;
    m_Volume = volume;
    return RESULT_OK;
}

int32_t SBus::StopAllEvents(int32_t mode)
{
    const TStateGuard guard(m_System->GetStateLock());
    m_System->Record("Bus::stopAllEvents " + m_Path + " " + std::to_string(mode));
    return RESULT_OK;
}

int32_t SBus::GetPath(char* buffer, int32_t capacity, int32_t* length) const
{
    const TStateGuard guard(m_System->GetStateLock());
    return WritePath(m_Path, buffer, capacity, length);
}

int32_t SVca::GetVolume(float* volume) const
{
    const TStateGuard guard(m_System->GetStateLock());
    *volume = m_Volume;
    return RESULT_OK;
}

int32_t SVca::SetVolume(float volume)
{
    const TStateGuard guard(m_System->GetStateLock());
    m_System->Record("VCA::setVolume " + m_Path + " " + std::to_string(volume));
    if (!(volume >= 0.0f))
        return RESULT_INVALID_PARAM;
    m_Volume = volume;
    return RESULT_OK;
}

int32_t SVca::GetPath(char* buffer, int32_t capacity, int32_t* length) const
{
    const TStateGuard guard(m_System->GetStateLock());
    return WritePath(m_Path, buffer, capacity, length);
}

// ---------------------------------------------------------------------------------------------------------------
// Banks

int32_t SBank::GetEventCount(int32_t* count) const
{
    const TStateGuard guard(m_System->GetStateLock());
    *count = static_cast<int32_t>(m_Events.size());
    return RESULT_OK;
}
int32_t SBank::GetEventList(SEventDescription** list, int32_t capacity, int32_t* written) const
{
    const TStateGuard guard(m_System->GetStateLock());
    return WriteList(m_Events, list, capacity, written);
}
int32_t SBank::GetVcaCount(int32_t* count) const
{
    const TStateGuard guard(m_System->GetStateLock());
    *count = static_cast<int32_t>(m_Vcas.size());
    return RESULT_OK;
}
int32_t SBank::GetVcaList(SVca** list, int32_t capacity, int32_t* written) const
{
    const TStateGuard guard(m_System->GetStateLock());
    return WriteList(m_Vcas, list, capacity, written);
}
int32_t SBank::GetBusCount(int32_t* count) const
{
    const TStateGuard guard(m_System->GetStateLock());
    *count = static_cast<int32_t>(m_Buses.size());
    return RESULT_OK;
}
int32_t SBank::GetBusList(SBus** list, int32_t capacity, int32_t* written) const
{
    const TStateGuard guard(m_System->GetStateLock());
    return WriteList(m_Buses, list, capacity, written);
}
int32_t SBank::GetUserData(void** userData) const
{
    const TStateGuard guard(m_System->GetStateLock());
    *userData = m_UserData;
    return RESULT_OK;
}
int32_t SBank::SetUserData(void* userData)
{
    const TStateGuard guard(m_System->GetStateLock());
    m_UserData = userData;
    return RESULT_OK;
}

int32_t SBank::LoadSampleData()
{
    const TStateGuard guard(m_System->GetStateLock());
    m_System->Record("Bank::loadSampleData " + m_FileName);
    m_SampleDataLoaded = true;
    return RESULT_OK;
}

int32_t SBank::UnloadSampleData()
{
    const TStateGuard guard(m_System->GetStateLock());
    m_System->Record("Bank::unloadSampleData " + m_FileName);
    m_SampleDataLoaded = false;
    return RESULT_OK;
}

int32_t SBank::Unload()
{
    const TStateGuard guard(m_System->GetStateLock());
    m_System->Record("Bank::unload " + m_FileName);
    m_System->UnloadBank(this);
    return RESULT_OK;
}

// ---------------------------------------------------------------------------------------------------------------
// The system

int32_t CSystem::Create(CSystem** system, uint32_t headerVersion)
{
    if (!system)
        return RESULT_INVALID_PARAM;
    *system = nullptr;
    if (headerVersion != HEADER_VERSION)
        return RESULT_INVALID_PARAM;
    *system = new CSystem;
    (*system)->Record("Studio::System::create");
    reinterpret_cast<int32_t*>((*system)->m_AdvancedSettings)[0] = ADVANCED_SETTINGS_SIZE;
    s_LastCreatedSystem = *system;
    return RESULT_OK;
}

CSystem::~CSystem()
{
    for (SBank* bank : std::vector<SBank*>(m_Banks))
        UnloadBank(bank);
    for (SBus* bus : m_Buses)
        delete bus;
    for (SVca* vca : m_Vcas)
        delete vca;
    if (s_LastCreatedSystem == this)
        s_LastCreatedSystem = nullptr;
}

int32_t CSystem::Initialize(int32_t maxChannels, uint32_t studioFlags, uint32_t coreFlags, void*)
{
    const TStateGuard guard(m_StateLock);
    Record("Studio::System::initialize " + std::to_string(maxChannels));
    if (maxChannels <= 0)
        return RESULT_INVALID_PARAM;
    m_StudioFlags = studioFlags;
    m_CoreFlags = coreFlags;
    m_Initialized = true;
    if (!s_LimitsLogged)
    {
        s_LimitsLogged = true;
        QEL_LOG_ERROR("QelAudio2: the sound system here is a silent stand-in: banks, events, buses and VCAs are "
                      "tracked but no sound is played, and no live-update connection is offered.");
    }
    return RESULT_OK;
}

void CSystem::FreeReleasedInstances(bool all)
{
    for (SBank* bank : m_Banks)
    {
        for (SEventDescription* description : bank->m_Events)
        {
            std::vector<SEventInstance*>& instances = description->m_Instances;
            for (size_t index = instances.size(); index-- > 0;)
            {
                SEventInstance* instance = instances[index];
                // Nothing plays, so an instance given back stops at once and is freed like a finished one.
                if (all || instance->m_Released)
                {
                    delete instance;
                    instances.erase(instances.begin() + static_cast<std::ptrdiff_t>(index));
                }
            }
        }
    }
}

int32_t CSystem::Update()
{
    const TStateGuard guard(m_StateLock);
    Record("Studio::System::update");
    if (!m_Initialized)
        return RESULT_NOT_INITIALIZED;
    FreeReleasedInstances(false);
    return RESULT_OK;
}

int32_t CSystem::Release()
{
    Record("Studio::System::release");
    delete this;
    return RESULT_OK;
}

SBus* CSystem::FindOrAddBus(const std::string& path)
{
    for (SBus* bus : m_Buses)
        if (bus->m_Path == path)
            return bus;
    SBus* bus = new SBus;
    bus->m_System = this;
    bus->m_Path = path;
    m_Buses.push_back(bus);
    return bus;
}

SVca* CSystem::FindOrAddVca(const std::string& path)
{
    for (SVca* vca : m_Vcas)
        if (vca->m_Path == path)
            return vca;
    SVca* vca = new SVca;
    vca->m_System = this;
    vca->m_Path = path;
    m_Vcas.push_back(vca);
    return vca;
}

int32_t CSystem::LoadBankFile(const char* fileName, uint32_t, SBank** bank)
{
    const TStateGuard guard(m_StateLock);
    Record(std::string("Studio::System::loadBankFile ") + (fileName ? fileName : ""));
    if (!bank || !fileName)
        return RESULT_INVALID_PARAM;
    *bank = nullptr;
    if (!m_Initialized)
        return RESULT_NOT_INITIALIZED;
    for (SBank* loaded : m_Banks)
    {
        if (loaded->m_FileName == fileName)
        {
            *bank = loaded;
            return RESULT_ALREADY_LOADED;
        }
    }
    std::ifstream file(fileName, std::ios::binary);
    if (!file)
        return RESULT_FILE_NOT_FOUND;

    SBank* created = new SBank;
    created->m_System = this;
    created->m_FileName = fileName;
    std::string line;
    bool bad = false;
    while (std::getline(file, line))
    {
        std::istringstream words(line);
        std::string kind;
        if (!(words >> kind) || kind[0] == '#')
            continue;
        if (kind == "event")
        {
            SEventDescription* description = new SEventDescription;
            description->m_System = this;
            created->m_Events.push_back(description);
            if (!(words >> description->m_Path))
                bad = true;
            std::string option;
            while (words >> option)
            {
                if (option == "3d")
                    description->m_Is3D = true;
                else if (option.rfind("min=", 0) == 0)
                    description->m_MinimumDistance = std::strtof(option.c_str() + 4, nullptr);
                else if (option.rfind("max=", 0) == 0)
                    description->m_MaximumDistance = std::strtof(option.c_str() + 4, nullptr);
                else
                    bad = true;
            }
        }
        else if (kind == "param" && !created->m_Events.empty())
        {
            SEventDescription* description = created->m_Events.back();
            SParameterDescription parameter;
            parameter.m_Index = static_cast<int32_t>(description->m_Parameters.size());
            if (!(words >> parameter.m_Name >> parameter.m_Minimum >> parameter.m_Maximum >> parameter.m_DefaultValue))
            {
                bad = true;
            }
            else if (!(parameter.m_Minimum <= parameter.m_Maximum))
            {
                // Values are clamped into [minimum, maximum]; a reversed or NaN range has no values to clamp to.
                QEL_LOG_ERROR("QelAudio2: bank '%s' has parameter '%s' with range %g..%g; the bank is not loaded",
                              fileName, parameter.m_Name.c_str(), static_cast<double>(parameter.m_Minimum),
                              static_cast<double>(parameter.m_Maximum));
                bad = true;
            }
            description->m_Parameters.push_back(parameter);
        }
        else if (kind == "bus")
        {
            std::string path;
            bad |= !(words >> path);
            created->m_Buses.push_back(FindOrAddBus(path));
        }
        else if (kind == "vca")
        {
            std::string path;
            bad |= !(words >> path);
            // A path may hold spaces ("vca:/Sound Effects"): the rest of the line.
            std::string rest;
            std::getline(words, rest);
            created->m_Vcas.push_back(FindOrAddVca(path + rest));
        }
        else
        {
            bad = true;
        }
    }
    if (bad)
    {
        m_Banks.push_back(created);
        UnloadBank(created);
        return RESULT_FILE_BAD;
    }
    m_Banks.push_back(created);
    *bank = created;
    return RESULT_OK;
}

void CSystem::UnloadBank(SBank* bank)
{
    const TStateGuard guard(m_StateLock);
    const auto found = std::find(m_Banks.begin(), m_Banks.end(), bank);
    if (found == m_Banks.end())
        return;
    m_Banks.erase(found);
    for (SEventDescription* description : bank->m_Events)
    {
        for (SEventInstance* instance : description->m_Instances)
            delete instance;
        delete description;
    }
    delete bank;
}

int32_t CSystem::GetBank(const char* path, SBank** bank) const
{
    const TStateGuard guard(m_StateLock);
    *bank = nullptr;
    for (SBank* loaded : m_Banks)
    {
        if (path && loaded->m_FileName == path)
        {
            *bank = loaded;
            return RESULT_OK;
        }
    }
    return RESULT_NOT_FOUND;
}

int32_t CSystem::GetBus(const char* path, SBus** bus) const
{
    const TStateGuard guard(m_StateLock);
    *bus = nullptr;
    for (SBank* loaded : m_Banks)
    {
        for (SBus* candidate : loaded->m_Buses)
        {
            if (path && candidate->m_Path == path)
            {
                *bus = candidate;
                return RESULT_OK;
            }
        }
    }
    return RESULT_NOT_FOUND;
}

int32_t CSystem::GetVca(const char* path, SVca** vca) const
{
    const TStateGuard guard(m_StateLock);
    *vca = nullptr;
    for (SBank* loaded : m_Banks)
    {
        for (SVca* candidate : loaded->m_Vcas)
        {
            if (path && candidate->m_Path == path)
            {
                *vca = candidate;
                return RESULT_OK;
            }
        }
    }
    return RESULT_NOT_FOUND;
}

int32_t CSystem::GetEvent(const char* path, SEventDescription** description) const
{
    const TStateGuard guard(m_StateLock);
    *description = nullptr;
    for (SBank* loaded : m_Banks)
    {
        for (SEventDescription* candidate : loaded->m_Events)
        {
            if (path && candidate->m_Path == path)
            {
                *description = candidate;
                return RESULT_OK;
            }
        }
    }
    return RESULT_EVENT_NOT_FOUND;
}

int32_t CSystem::GetBankCount(int32_t* count) const
{
    const TStateGuard guard(m_StateLock);
    *count = static_cast<int32_t>(m_Banks.size());
    return RESULT_OK;
}
int32_t CSystem::GetBankList(SBank** list, int32_t capacity, int32_t* written) const
{
    const TStateGuard guard(m_StateLock);
    return WriteList(m_Banks, list, capacity, written);
}

int32_t CSystem::GetNumListeners(int32_t* count) const
{
    const TStateGuard guard(m_StateLock);
    *count = static_cast<int32_t>(m_Listeners.size());
    return RESULT_OK;
}

int32_t CSystem::SetNumListeners(int32_t count)
{
    const TStateGuard guard(m_StateLock);
    // Eight listeners at most, as the mask of an instance has room for.
    if (count < 1 || count > 8)
        return RESULT_INVALID_PARAM;
    m_Listeners.resize(static_cast<size_t>(count));
    return RESULT_OK;
}

int32_t CSystem::GetListenerAttributes(int32_t listener, SAttributes3D* attributes) const
{
    const TStateGuard guard(m_StateLock);
    if (listener < 0 || listener >= static_cast<int32_t>(m_Listeners.size()) || !attributes)
        return RESULT_INVALID_PARAM;
    *attributes = m_Listeners[static_cast<size_t>(listener)];
    return RESULT_OK;
}

int32_t CSystem::SetListenerAttributes(int32_t listener, const SAttributes3D* attributes)
{
    const TStateGuard guard(m_StateLock);
    if (listener < 0 || listener >= static_cast<int32_t>(m_Listeners.size()) || !attributes)
        return RESULT_INVALID_PARAM;
    m_Listeners[static_cast<size_t>(listener)] = *attributes;
    return RESULT_OK;
}

int32_t CSystem::GetAdvancedSettings(void* record) const
{
    const TStateGuard guard(m_StateLock);
    if (!record || *static_cast<const int32_t*>(record) != ADVANCED_SETTINGS_SIZE)
        return RESULT_INVALID_PARAM;
    std::memcpy(record, m_AdvancedSettings, ADVANCED_SETTINGS_SIZE);
    return RESULT_OK;
}

int32_t CSystem::SetAdvancedSettings(const void* record)
{
    const TStateGuard guard(m_StateLock);
    Record("System::setAdvancedSettings");
    if (!record || *static_cast<const int32_t*>(record) != ADVANCED_SETTINGS_SIZE)
        return RESULT_INVALID_PARAM;
    std::memcpy(m_AdvancedSettings, record, ADVANCED_SETTINGS_SIZE);
    return RESULT_OK;
}

float CSystem::GetVirtualVolume() const
{
    const TStateGuard guard(m_StateLock);
    float value = 0.0f;
    std::memcpy(&value, m_AdvancedSettings + VIRTUAL_VOLUME_OFFSET, sizeof(value));
    return value;
}

// Nothing is mixed, so no time is spent.
int32_t CSystem::GetCpuUsage(float* dsp, float* stream, float* geometry, float* update, float* total) const
{
    const TStateGuard guard(m_StateLock);
    *dsp = *stream = *geometry = *update = *total = 0.0f;
    return RESULT_OK;
}

// Instances may be driven from several threads.
void CSystem::Record(const std::string& call)
{
    if (!s_CallRecording.load(std::memory_order_relaxed))
        return;
    std::lock_guard<std::mutex> guard(m_CallsLock);
    m_Calls.push_back(call);
}

std::vector<std::string> CSystem::GetCalls() const
{
    std::lock_guard<std::mutex> guard(m_CallsLock);
    return m_Calls;
}

int32_t DebugInitialize(uint32_t, int32_t, const char*)
{
    return RESULT_UNSUPPORTED;
}

void SetCallRecording(bool on)
{
    s_CallRecording.store(on, std::memory_order_relaxed);
}

bool IsCallRecording()
{
    return s_CallRecording.load(std::memory_order_relaxed);
}

CSystem* GetLastCreatedSystem()
{
    return s_LastCreatedSystem;
}
}  // namespace NFmodStandIn
