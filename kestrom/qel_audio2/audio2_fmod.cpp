#include "audio2_fmod.h"

#include "audio2_null.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "settings/qel_commandline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace NFmodStandIn;

namespace
{
bool s_DebugInitialised = false;

#define AUDIO_ERROR(format, ...) QEL_LOG_ERROR("QelAudio2: " format, __VA_ARGS__)

// Lists of the sound system: the count first, then the list cut to what it wrote.
template <typename T, typename TCount, typename TList>
int32_t QueryList(CQelArray<T*>& out, TCount count, TList list)
{
    int32_t size = 0;
    int32_t result = count(&size);
    out.Clear();
    if (result != RESULT_OK)
        return result;
    // An empty list is not asked for: the sound system refuses a list call without room.
    if (size <= 0)
        return RESULT_OK;
    out.Resize(size);
    int32_t written = 0;
    result = list(out.GetData(), size, &written);
    out.Resize(result == RESULT_OK ? std::min(written, size) : 0);
    return result;
}

template <typename THandle>
std::string QueryObjectPath(const THandle* handle)
{
    std::string buffer(2048, '\0');
    int32_t length = 0;
    int32_t result = handle->GetPath(buffer.data(), static_cast<int32_t>(buffer.size()), &length);
    if (result == RESULT_TRUNCATED && length > static_cast<int32_t>(buffer.size()))
    {
        buffer.assign(static_cast<size_t>(length), '\0');
        result = handle->GetPath(buffer.data(), static_cast<int32_t>(buffer.size()), &length);
    }
    if (result != RESULT_OK || length < 1)
    {
        AUDIO_ERROR("couldn't get path (%s).", GetFmodErrorText(result));
        return std::string();
    }
    buffer.resize(static_cast<size_t>(length - 1));
    return buffer;
}

// Binary search over wrappers sorted by the address of their sound-system handle.
template <typename TWrapper, typename THandle, typename TGet>
TWrapper* FindSorted(const CQelArray<TWrapper*>& table, const THandle* handle, int32_t* insertAt, TGet get)
{
    int32_t low = 0;
    int32_t high = table.GetSize();
    while (low < high)
    {
        const int32_t middle = low + (high - low) / 2;
        if (std::less<const void*>()(get(table[middle]), handle))
            low = middle + 1;
        else
            high = middle;
    }
    if (insertAt)
        *insertAt = low;
    if (low < table.GetSize() && get(table[low]) == handle)
        return table[low];
    return nullptr;
}
}  // namespace

const char* GetFmodErrorText(int32_t result)
{
    switch (result)
    {
    case RESULT_OK: return "No errors.";
    case RESULT_FILE_BAD: return "Error loading file.";
    case RESULT_FILE_NOT_FOUND: return "File not found.";
    case RESULT_INVALID_HANDLE: return "An invalid object handle was used.";
    case RESULT_INVALID_PARAM: return "An invalid parameter was passed to this function.";
    case RESULT_NOT_INITIALIZED: return "The system has not been initialized.";
    case RESULT_TRUNCATED: return "The string was truncated to fit the buffer.";
    case RESULT_UNSUPPORTED: return "The operation is not supported.";
    case RESULT_ALREADY_LOADED: return "The bank is already loaded.";
    case RESULT_EVENT_NOT_FOUND: return "The requested event could not be found.";
    case RESULT_NOT_FOUND: return "The requested object could not be found.";
    default: return "Unknown error.";
    }
}

CQelAudio2* CreateAudio2(const SAudio2CreateParams& params)
{
    CQelAudio2* audio = nullptr;
    if (params.m_Backend == 0)
        audio = new NAudio2Null::CNullContext;
    else if (params.m_Backend == 1)
        audio = new NAudio2Fmod::SContext;
    else
        return nullptr;
    if (!audio->Init(params))
    {
        if (GetAudio2Instance() == audio)
            SetAudio2Instance(nullptr);
        delete audio;
        return nullptr;
    }
    return audio;
}

namespace NAudio2Fmod
{
// ---------------------------------------------------------------------------------------------------------------
// Context

SContext::~SContext()
{
    Shutdown();
    for (SEvent* block : m_EventPools)
        delete[] block;
    for (SBus* bus : m_Buses)
        delete bus;
    for (SVca* vca : m_Vcas)
        delete vca;
}

bool SContext::Init(const SAudio2CreateParams&)
{
    CQelCommandLine* commandLine = GetCommandLine();
    if (!s_DebugInitialised)
    {
        s_DebugInitialised = true;
        std::string prefix;
        std::string postfix;
        if (commandLine)
        {
            commandLine->FindOptionValue("logprefix", prefix);
            commandLine->FindOptionValue("logpostfix", postfix);
        }
        const std::string fileName = "logs/" + prefix + "fmod" + postfix + ".log";
        const bool everything = commandLine && commandLine->HasOption("audiodebug");
        const int32_t result = DebugInitialize(everything ? 4 : 1, 1, fileName.c_str());
        if (result != RESULT_OK && result != RESULT_UNSUPPORTED)
            QEL_LOG_ERROR("QelAudio2: FMOD::Debug_Initialize error (%s).", GetFmodErrorText(result));
    }

    int32_t result = CSystem::Create(&m_StudioSystem, HEADER_VERSION);
    if (result != RESULT_OK)
    {
        AUDIO_ERROR("system create error (%s).", GetFmodErrorText(result));
        return false;
    }
    m_CoreSystem = m_StudioSystem;
    unsigned char advanced[ADVANCED_SETTINGS_SIZE] = {};
    const int32_t size = ADVANCED_SETTINGS_SIZE;
    std::memcpy(advanced, &size, sizeof(size));
    m_CoreSystem->GetAdvancedSettings(advanced);
    const float virtualVolume = 0.001f;
    std::memcpy(advanced + 68, &virtualVolume, sizeof(virtualVolume));
    result = m_CoreSystem->SetAdvancedSettings(advanced);
    if (result != RESULT_OK)
        AUDIO_ERROR("couldn't set advanced settings (%s).", GetFmodErrorText(result));

    const bool liveUpdate = commandLine && commandLine->HasOption("FmodStudio");
    result = m_StudioSystem->Initialize(512, liveUpdate ? 1u : 0u, 0x20000u, nullptr);
    if (result != RESULT_OK)
    {
        AUDIO_ERROR("system initialize error (%s).", GetFmodErrorText(result));
        return false;
    }
    std::lock_guard<std::mutex> guard(m_Lock);
    AddEventBlock();
    return true;
}

void SContext::Shutdown()
{
    if (m_StudioSystem)
    {
        CQelArray<NFmodStandIn::SBank*> banks;
        const int32_t result = QueryList(
            banks, [&](int32_t* count) { return m_StudioSystem->GetBankCount(count); },
            [&](NFmodStandIn::SBank** list, int32_t capacity, int32_t* written) {
                return m_StudioSystem->GetBankList(list, capacity, written);
            });
        if (result != RESULT_OK)
            AUDIO_ERROR("couldn't get the banks (%s).", GetFmodErrorText(result));
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            ReleaseBankRegistrations(banks.GetData(), banks.GetSize());
            // The instances die with the system; their wrappers go back to the pool.
            for (SEvent* block : m_EventPools)
            {
                for (int32_t index = 0; index < EVENT_BLOCK_SIZE; ++index)
                {
                    SEvent& event = block[index];
                    if (event.m_RefCount > 0)
                    {
                        event.m_RefCount = 0;
                        event.m_Instance = nullptr;
                        event.m_NextFree = m_FreeEvents;
                        m_FreeEvents = &event;
                    }
                }
            }
        }
        const int32_t released = m_StudioSystem->Release();
        if (released != RESULT_OK)
            AUDIO_ERROR("release system error (%s).", GetFmodErrorText(released));
        m_StudioSystem = nullptr;
    }
    m_CoreSystem = nullptr;
}

void SContext::Update()
{
    if (m_StudioSystem)
        m_StudioSystem->Update();
}

bool SContext::LoadBank(const char* path)
{
    std::string realPath;
    if (!path || !VfsGetRealPath(path, realPath))
    {
        AUDIO_ERROR("couldn't find file '%s'.", path ? path : "");
        return false;
    }
    if (!m_StudioSystem)
    {
        AUDIO_ERROR("couldn't load bank '%s' (%s).", path, GetFmodErrorText(RESULT_NOT_INITIALIZED));
        return false;
    }
    NFmodStandIn::SBank* bank = nullptr;
    const int32_t result = m_StudioSystem->LoadBankFile(realPath.c_str(), 0, &bank);
    if (result != RESULT_OK && result != RESULT_ALREADY_LOADED)
    {
        AUDIO_ERROR("couldn't load bank '%s' (%s).", path, GetFmodErrorText(result));
        return false;
    }
    if (bank)
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        RegisterBank(bank);
    }
    return true;
}

SBus* SContext::FindBus(const NFmodStandIn::SBus* handle, int32_t* insertAt) const
{
    return FindSorted(m_Buses, handle, insertAt, [](const SBus* bus) { return bus->m_Bus; });
}

SVca* SContext::FindVca(const NFmodStandIn::SVca* handle, int32_t* insertAt) const
{
    return FindSorted(m_Vcas, handle, insertAt, [](const SVca* vca) { return vca->m_Vca; });
}

void SContext::RegisterBank(NFmodStandIn::SBank* bank)
{
    CQelArray<NFmodStandIn::SVca*> vcas;
    QueryList(
        vcas, [&](int32_t* count) { return bank->GetVcaCount(count); },
        [&](NFmodStandIn::SVca** list, int32_t capacity, int32_t* written) {
            return bank->GetVcaList(list, capacity, written);
        });
    for (NFmodStandIn::SVca* handle : vcas)
    {
        int32_t insertAt = 0;
        if (SVca* vca = FindVca(handle, &insertAt))
            ++vca->m_RefCount;
        else
            m_Vcas.Insert(insertAt, new SVca(handle));
    }
    CQelArray<NFmodStandIn::SBus*> buses;
    QueryList(
        buses, [&](int32_t* count) { return bank->GetBusCount(count); },
        [&](NFmodStandIn::SBus** list, int32_t capacity, int32_t* written) {
            return bank->GetBusList(list, capacity, written);
        });
    for (NFmodStandIn::SBus* handle : buses)
    {
        int32_t insertAt = 0;
        if (SBus* bus = FindBus(handle, &insertAt))
            ++bus->m_RefCount;
        else
            m_Buses.Insert(insertAt, new SBus(handle));
    }

    void* userData = nullptr;
    int32_t result = bank->GetUserData(&userData);
    if (result != RESULT_OK)
        AUDIO_ERROR("couldn't get user data (%s).", GetFmodErrorText(result));
    else if (userData)
        ++static_cast<SBank*>(userData)->m_RefCount;
    else
    {
        SBank* wrapper = new SBank(bank, this);
        if (bank->SetUserData(wrapper) != RESULT_OK)
            delete wrapper;
    }

    CQelArray<NFmodStandIn::SEventDescription*> descriptions;
    QueryList(
        descriptions, [&](int32_t* count) { return bank->GetEventCount(count); },
        [&](NFmodStandIn::SEventDescription** list, int32_t capacity, int32_t* written) {
            return bank->GetEventList(list, capacity, written);
        });
    for (NFmodStandIn::SEventDescription* description : descriptions)
    {
        userData = nullptr;
        result = description->GetUserData(&userData);
        if (result != RESULT_OK)
        {
            AUDIO_ERROR("couldn't get user data (%s).", GetFmodErrorText(result));
            continue;
        }
        if (userData)
            ++static_cast<SEventInfo*>(userData)->m_RefCount;
        else
        {
            SEventInfo* wrapper = new SEventInfo(description, this);
            if (description->SetUserData(wrapper) != RESULT_OK)
                delete wrapper;
        }
    }
}

// The sound system unloads a bank at once however often it was loaded, so every registration its loads made
// is dropped together; otherwise wrappers of a bank loaded twice would outlive it.
void SContext::ReleaseBankRegistrations(NFmodStandIn::SBank* const* banks, int32_t count)
{
    CQelArray<int32_t> loads;
    for (int32_t index = 0; index < count; ++index)
    {
        int32_t bankLoads = 1;
        void* userData = nullptr;
        if (banks[index]->GetUserData(&userData) == RESULT_OK && userData)
        {
            SBank* wrapper = static_cast<SBank*>(userData);
            bankLoads = std::max(wrapper->m_RefCount, 1);
            banks[index]->SetUserData(nullptr);
            delete wrapper;
        }
        loads.Add(bankLoads);
    }
    for (int32_t index = 0; index < count; ++index)
    {
        NFmodStandIn::SBank* bank = banks[index];
        const int32_t drop = loads[index];
        CQelArray<NFmodStandIn::SVca*> vcas;
        QueryList(
            vcas, [&](int32_t* size) { return bank->GetVcaCount(size); },
            [&](NFmodStandIn::SVca** list, int32_t capacity, int32_t* written) {
                return bank->GetVcaList(list, capacity, written);
            });
        for (NFmodStandIn::SVca* handle : vcas)
        {
            SVca* vca = FindVca(handle, nullptr);
            if (!vca || vca->m_RefCount <= 0)
                continue;
            vca->m_RefCount = std::max(vca->m_RefCount - drop, 0);
            if (vca->m_RefCount == 0)
                UnlinkVolumeSetting(static_cast<CQelAudio2Vca*>(vca), vca->m_LinkedSetting);
        }
        CQelArray<NFmodStandIn::SBus*> buses;
        QueryList(
            buses, [&](int32_t* size) { return bank->GetBusCount(size); },
            [&](NFmodStandIn::SBus** list, int32_t capacity, int32_t* written) {
                return bank->GetBusList(list, capacity, written);
            });
        for (NFmodStandIn::SBus* handle : buses)
        {
            SBus* bus = FindBus(handle, nullptr);
            if (!bus || bus->m_RefCount <= 0)
                continue;
            bus->m_RefCount = std::max(bus->m_RefCount - drop, 0);
            if (bus->m_RefCount == 0)
                UnlinkVolumeSetting(static_cast<CQelAudio2Bus*>(bus), bus->m_LinkedSetting);
        }
        CQelArray<NFmodStandIn::SEventDescription*> descriptions;
        QueryList(
            descriptions, [&](int32_t* size) { return bank->GetEventCount(size); },
            [&](NFmodStandIn::SEventDescription** list, int32_t capacity, int32_t* written) {
                return bank->GetEventList(list, capacity, written);
            });
        for (NFmodStandIn::SEventDescription* description : descriptions)
        {
            void* userData = nullptr;
            if (description->GetUserData(&userData) != RESULT_OK || !userData)
                continue;
            SEventInfo* info = static_cast<SEventInfo*>(userData);
            info->m_RefCount -= drop;
            if (info->m_RefCount <= 0)
            {
                description->SetUserData(nullptr);
                delete info;
            }
        }
    }
}

CQelAudio2Bank* SContext::GetBank(const char* path)
{
    if (!m_StudioSystem)
        return nullptr;
    NFmodStandIn::SBank* bank = nullptr;
    int32_t result = m_StudioSystem->GetBank(path, &bank);
    if (result != RESULT_OK)
    {
        AUDIO_ERROR("couldn't get bank '%s' (%s).", path ? path : "", GetFmodErrorText(result));
        return nullptr;
    }
    void* userData = nullptr;
    result = bank->GetUserData(&userData);
    if (result != RESULT_OK)
    {
        AUDIO_ERROR("couldn't get user data (%s).", GetFmodErrorText(result));
        return nullptr;
    }
    return static_cast<SBank*>(userData);
}

// The tables are read under the lock: a bank may be loading on another thread.
CQelAudio2Bus* SContext::GetBus(const char* path)
{
    if (!m_StudioSystem)
        return nullptr;
    NFmodStandIn::SBus* handle = nullptr;
    const int32_t result = m_StudioSystem->GetBus(path, &handle);
    if (result != RESULT_OK)
    {
        AUDIO_ERROR("couldn't get bus '%s' (%s).", path ? path : "", GetFmodErrorText(result));
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(m_Lock);
    return FindBus(handle, nullptr);
}

CQelAudio2Vca* SContext::GetVca(const char* path)
{
    if (!m_StudioSystem)
        return nullptr;
    NFmodStandIn::SVca* handle = nullptr;
    const int32_t result = m_StudioSystem->GetVca(path, &handle);
    if (result != RESULT_OK)
    {
        AUDIO_ERROR("couldn't get vca '%s' (%s).", path ? path : "", GetFmodErrorText(result));
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(m_Lock);
    return FindVca(handle, nullptr);
}

void SContext::GetEventNames(CQelArray<std::string>& names)
{
    if (!m_StudioSystem)
        return;
    CQelArray<NFmodStandIn::SBank*> banks;
    int32_t result = QueryList(
        banks, [&](int32_t* count) { return m_StudioSystem->GetBankCount(count); },
        [&](NFmodStandIn::SBank** list, int32_t capacity, int32_t* written) {
            return m_StudioSystem->GetBankList(list, capacity, written);
        });
    if (result != RESULT_OK)
        AUDIO_ERROR("couldn't get the banks (%s).", GetFmodErrorText(result));
    int32_t total = 0;
    for (NFmodStandIn::SBank* bank : banks)
    {
        int32_t count = 0;
        result = bank->GetEventCount(&count);
        if (result != RESULT_OK)
            AUDIO_ERROR("couldn't get event count (%s).", GetFmodErrorText(result));
        else
            total += count;
    }
    names.Clear();
    names.Reserve(total);
    for (NFmodStandIn::SBank* bank : banks)
    {
        CQelArray<NFmodStandIn::SEventDescription*> descriptions;
        result = QueryList(
            descriptions, [&](int32_t* count) { return bank->GetEventCount(count); },
            [&](NFmodStandIn::SEventDescription** list, int32_t capacity, int32_t* written) {
                return bank->GetEventList(list, capacity, written);
            });
        if (result != RESULT_OK)
            AUDIO_ERROR("couldn't get the bank event descriptions (%s).", GetFmodErrorText(result));
        for (NFmodStandIn::SEventDescription* description : descriptions)
            names.Add(QueryObjectPath(description));
    }
}

void SContext::GetEvents(CQelArray<CQelAudio2Event*>& events)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    for (SEvent* block : m_EventPools)
        for (int32_t index = 0; index < EVENT_BLOCK_SIZE; ++index)
            if (block[index].m_RefCount > 0)
                events.Add(&block[index]);
}

int32_t SContext::GetNumListeners()
{
    int32_t count = 0;
    const int32_t result = m_StudioSystem ? m_StudioSystem->GetNumListeners(&count) : RESULT_NOT_INITIALIZED;
    if (result != RESULT_OK)
    {
        AUDIO_ERROR("couldn't get the number of listeners (%s).", GetFmodErrorText(result));
        return 0;
    }
    return count;
}

void SContext::SetNumListeners(int32_t count)
{
    const int32_t result = m_StudioSystem ? m_StudioSystem->SetNumListeners(count) : RESULT_NOT_INITIALIZED;
    if (result != RESULT_OK)
        AUDIO_ERROR("couldn't set the number of listeners (%s).", GetFmodErrorText(result));
}

namespace
{
// The sound system's 3D record holds position, velocity, forward and up as twelve floats in that order.
SAttributes3D ToAttributes(const SAudio2PositionInfo& info)
{
    SAttributes3D attributes;
    const CVector3f* vectors[] = {&info.m_Position, &info.m_Velocity, &info.m_Forward, &info.m_Up};
    for (int index = 0; index < 4; ++index)
    {
        attributes.m_Values[index * 3 + 0] = vectors[index]->x;
        attributes.m_Values[index * 3 + 1] = vectors[index]->y;
        attributes.m_Values[index * 3 + 2] = vectors[index]->z;
    }
    return attributes;
}

SAudio2PositionInfo ToPositionInfo(const SAttributes3D& attributes)
{
    SAudio2PositionInfo info;
    CVector3f* vectors[] = {&info.m_Position, &info.m_Velocity, &info.m_Forward, &info.m_Up};
    for (int index = 0; index < 4; ++index)
        *vectors[index] = CVector3f{attributes.m_Values[index * 3], attributes.m_Values[index * 3 + 1],
                                    attributes.m_Values[index * 3 + 2]};
    return info;
}
}  // namespace

bool SContext::GetListenerPosition(int32_t listener, SAudio2PositionInfo& info)
{
    SAttributes3D attributes;
    const int32_t result =
        m_StudioSystem ? m_StudioSystem->GetListenerAttributes(listener, &attributes) : RESULT_NOT_INITIALIZED;
    if (result != RESULT_OK)
    {
        AUDIO_ERROR("couldn't get listener position (%s).", GetFmodErrorText(result));
        return false;
    }
    info = ToPositionInfo(attributes);
    return true;
}

void SContext::SetListenerPosition(int32_t listener, const SAudio2PositionInfo& info)
{
    SAttributes3D attributes = ToAttributes(info);
    const int32_t result =
        m_StudioSystem ? m_StudioSystem->SetListenerAttributes(listener, &attributes) : RESULT_NOT_INITIALIZED;
    if (result != RESULT_OK)
        AUDIO_ERROR("couldn't set listener position (%s).", GetFmodErrorText(result));
}

CQelAudio2EventInfo* SContext::GetEventInfo(const char* path, bool logMissing)
{
    if (!m_StudioSystem)
        return nullptr;
    NFmodStandIn::SEventDescription* description = nullptr;
    int32_t result = m_StudioSystem->GetEvent(path, &description);
    if (result != RESULT_OK)
    {
        if (result != RESULT_EVENT_NOT_FOUND || logMissing)
            AUDIO_ERROR("couldn't get event info '%s' (%s).", path ? path : "", GetFmodErrorText(result));
        return nullptr;
    }
    void* userData = nullptr;
    result = description->GetUserData(&userData);
    if (result != RESULT_OK)
    {
        AUDIO_ERROR("couldn't get user data (%s).", GetFmodErrorText(result));
        return nullptr;
    }
    return static_cast<SEventInfo*>(userData);
}

int32_t SContext::SetGlobalParameter(const char* name, float value)
{
    int32_t index = -1;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        for (int32_t entry = 0; entry < m_GlobalParameters.GetSize(); ++entry)
        {
            if (m_GlobalParameters[entry].m_Name == name)
            {
                index = entry;
                break;
            }
        }
        if (index < 0)
        {
            // Stored one off, so the first value is always pushed to the live events.
            index = m_GlobalParameters.GetSize();
            m_GlobalParameters.Add(SGlobalParameter{name, value + 1.0f});
        }
    }
    SetGlobalParameterValue(index, value);
    return index;
}

int32_t SContext::GetGlobalParameterIndex(const char* name)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    for (int32_t entry = 0; entry < m_GlobalParameters.GetSize(); ++entry)
        if (m_GlobalParameters[entry].m_Name == name)
            return entry;
    AUDIO_ERROR("No such parameter: '%s'.", name);
    return -1;
}

float SContext::GetGlobalParameterValue(int32_t index)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    if (index < 0 || index >= m_GlobalParameters.GetSize())
        return 0.0f;
    return m_GlobalParameters[index].m_Value;
}

void SContext::SetGlobalParameterValue(int32_t index, float value)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    if (index < 0 || index >= m_GlobalParameters.GetSize())
        return;
    SGlobalParameter& parameter = m_GlobalParameters[index];
    if (parameter.m_Value == value && !std::isnan(value))
        return;
    parameter.m_Value = value;
    for (SEvent* block : m_EventPools)
        for (int32_t entry = 0; entry < EVENT_BLOCK_SIZE; ++entry)
            if (block[entry].m_RefCount > 0 && block[entry].m_Instance)
                block[entry].m_Instance->SetParameterValue(parameter.m_Name.c_str(), value);
}

void SContext::ApplyVolumeSettings()
{
    CQelArray<SVca*> vcas;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        vcas = m_Vcas;
    }
    for (SVca* vca : vcas)
        if (vca->m_RefCount > 0 && vca->GetPath() != "vca:/Master")
            LinkVolumeSetting(static_cast<CQelAudio2Vca*>(vca), vca->m_LinkedSetting);
    if (CQelAudio2Bus* bus = GetBus("bus:/"))
        LinkVolumeSetting(bus, static_cast<SBus*>(bus)->m_LinkedSetting);
}

void SContext::AddEventBlock()
{
    SEvent* block = new SEvent[EVENT_BLOCK_SIZE];
    for (int32_t index = 0; index < EVENT_BLOCK_SIZE; ++index)
    {
        block[index].m_Context = this;
        block[index].m_NextFree = index + 1 < EVENT_BLOCK_SIZE ? &block[index + 1] : m_FreeEvents;
    }
    m_FreeEvents = block;
    m_EventPools.Add(block);
}

SEvent* SContext::TakeFreeEvent()
{
    if (!m_FreeEvents)
        AddEventBlock();
    SEvent* event = m_FreeEvents;
    m_FreeEvents = event->m_NextFree;
    event->m_NextFree = nullptr;
    return event;
}

// ---------------------------------------------------------------------------------------------------------------
// Events

#define EVENT_CALL(call, message)                                                                                      \
    const int32_t result = m_Instance ? m_Instance->call : RESULT_INVALID_HANDLE;                                      \
    const bool failed = result != RESULT_OK;                                                                           \
    if (failed)                                                                                                        \
    AUDIO_ERROR(message, GetFmodErrorText(result))

void SEvent::Play()
{
    EVENT_CALL(Start(), "couldn't play event (%s).");
}
void SEvent::Stop(int32_t stopMode)
{
    EVENT_CALL(Stop(stopMode), "couldn't stop event (%s).");
}

void SEvent::Release()
{
    std::lock_guard<std::mutex> guard(m_Context->m_Lock);
    if (m_RefCount <= 0 || --m_RefCount > 0)
        return;
    if (m_Instance)
    {
        m_Instance->SetUserData(nullptr);
        const int32_t result = m_Instance->Release();
        if (result != RESULT_OK)
            AUDIO_ERROR("couldn't release event (%s).", GetFmodErrorText(result));
    }
    m_Instance = nullptr;
    m_NextFree = m_Context->m_FreeEvents;
    m_Context->m_FreeEvents = this;
}

int32_t SEvent::GetParameterCount()
{
    int32_t count = 0;
    EVENT_CALL(GetParameterCount(&count), "couldn't get event parameter count (%s).");
    return failed ? 0 : count;
}

float SEvent::GetParameterValue(const char* name)
{
    float value = 0.0f;
    const int32_t result = m_Instance ? m_Instance->GetParameterValue(name, &value) : RESULT_INVALID_HANDLE;
    if (result == RESULT_OK)
        return value;
    AUDIO_ERROR("couldn't get event parameter value '%s' (%s).", name ? name : "", GetFmodErrorText(result));
    return 0.0f;
}

float SEvent::GetParameterValueByIndex(int32_t index)
{
    float value = 0.0f;
    const int32_t result = m_Instance ? m_Instance->GetParameterValueByIndex(index, &value) : RESULT_INVALID_HANDLE;
    if (result == RESULT_OK)
        return value;
    AUDIO_ERROR("couldn't get event parameter value '%d' (%s).", index, GetFmodErrorText(result));
    return 0.0f;
}

void SEvent::SetParameterValue(const char* name, float value)
{
    const int32_t result = m_Instance ? m_Instance->SetParameterValue(name, value) : RESULT_INVALID_HANDLE;
    if (result == RESULT_OK)
        return;
    CQelAudio2EventInfo* info = m_Instance ? GetEventInfo() : nullptr;
    const std::string path = info ? info->GetPath() : std::string();
    AUDIO_ERROR("couldn't set event parameter '%s' for event '%s' (%s).", name ? name : "", path.c_str(),
                GetFmodErrorText(result));
}

void SEvent::SetParameterValueByIndex(int32_t index, float value)
{
    EVENT_CALL(SetParameterValueByIndex(index, value), "couldn't set event parameter (%s).");
}

bool SEvent::GetPositionInfo(SAudio2PositionInfo& info)
{
    SAttributes3D attributes;
    EVENT_CALL(Get3DAttributes(&attributes), "couldn't get event position info (%s).");
    if (failed)
        return false;
    info = ToPositionInfo(attributes);
    return true;
}

CVector3f SEvent::GetPosition()
{
    SAttributes3D attributes;
    EVENT_CALL(Get3DAttributes(&attributes), "couldn't get event position (%s).");
    if (failed)
        return CVector3f{};
    return CVector3f{attributes.m_Values[0], attributes.m_Values[1], attributes.m_Values[2]};
}

void SEvent::SetPosition(const SAudio2PositionInfo& info)
{
    SAttributes3D attributes = ToAttributes(info);
    EVENT_CALL(Set3DAttributes(&attributes), "couldn't set event position (%s).");
}

bool SEvent::IsPaused()
{
    bool paused = false;
    EVENT_CALL(GetPaused(&paused), "couldn't get event paused state (%s).");
    return !failed && paused;
}

void SEvent::SetPaused(bool paused)
{
    EVENT_CALL(SetPaused(paused), "couldn't set event paused state (%s).");
}

float SEvent::GetVolume()
{
    float volume = 0.0f;
    EVENT_CALL(GetVolume(&volume), "couldn't get event volume (%s).");
    return failed ? 0.0f : volume;
}

void SEvent::SetVolume(float volume)
{
    EVENT_CALL(SetVolume(volume), "couldn't set event volume (%s).");
}

uint32_t SEvent::GetListenerMask()
{
    uint32_t mask = 0;
    EVENT_CALL(GetListenerMask(&mask), "couldn't get event listener mask (%s).");
    return failed ? 0u : mask;
}

void SEvent::SetListenerMask(uint32_t mask)
{
    EVENT_CALL(SetListenerMask(mask), "couldn't set event listener mask (%s).");
}

int32_t SEvent::GetTimelinePosition()
{
    int32_t position = 0;
    EVENT_CALL(GetTimelinePosition(&position), "couldn't get event timeline position (%s).");
    return failed ? -1 : position;
}

bool SEvent::IsVirtual()
{
    bool isVirtual = false;
    EVENT_CALL(IsVirtual(&isVirtual), "couldn't get event virtual state (%s).");
    return !failed && isVirtual;
}

int32_t SEvent::GetPlaybackState()
{
    int32_t state = AUDIO2_PLAYBACK_STOPPED;
    EVENT_CALL(GetPlaybackState(&state), "couldn't get event playback state (%s).");
    return failed ? AUDIO2_PLAYBACK_STOPPED : state;
}

CQelAudio2EventInfo* SEvent::GetEventInfo()
{
    NFmodStandIn::SEventDescription* description = nullptr;
    EVENT_CALL(GetDescription(&description), "couldn't get event description (%s).");
    if (failed)
        return nullptr;
    void* userData = nullptr;
    const int32_t userResult = description->GetUserData(&userData);
    if (userResult != RESULT_OK)
    {
        AUDIO_ERROR("couldn't get user data (%s).", GetFmodErrorText(userResult));
        return nullptr;
    }
    return static_cast<SEventInfo*>(userData);
}

// ---------------------------------------------------------------------------------------------------------------
// Event infos

#define INFO_CALL(call, message)                                                                                       \
    const int32_t result = m_Description->call;                                                                        \
    const bool failed = result != RESULT_OK;                                                                           \
    if (failed)                                                                                                        \
    AUDIO_ERROR(message, GetFmodErrorText(result))

CQelAudio2Event* SEventInfo::CreateEvent()
{
    NFmodStandIn::SEventInstance* instance = nullptr;
    INFO_CALL(CreateInstance(&instance), "couldn't get event (%s).");
    if (failed)
        return nullptr;
    std::lock_guard<std::mutex> guard(m_Context->m_Lock);
    SEvent* event = m_Context->TakeFreeEvent();
    event->m_Instance = instance;
    event->m_RefCount = 1;
    // Lets the event info list its live instances.
    instance->SetUserData(event);
    for (const SContext::SGlobalParameter& parameter : m_Context->m_GlobalParameters)
        instance->SetParameterValue(parameter.m_Name.c_str(), parameter.m_Value);
    return event;
}

void SEventInfo::GetEvents(CQelArray<CQelAudio2Event*>& events)
{
    // The sound system frees released instances in its update, which may run on another thread: its lock keeps
    // the listed instances alive until their user data has been read.
    const std::lock_guard<std::recursive_mutex> hold(m_Description->m_System->GetStateLock());
    CQelArray<NFmodStandIn::SEventInstance*> instances;
    const int32_t result = QueryList(
        instances, [&](int32_t* count) { return m_Description->GetInstanceCount(count); },
        [&](NFmodStandIn::SEventInstance** list, int32_t capacity, int32_t* written) {
            return m_Description->GetInstanceList(list, capacity, written);
        });
    events.Clear();
    if (result != RESULT_OK)
    {
        AUDIO_ERROR("couldn't get the event instances (%s).", GetFmodErrorText(result));
        return;
    }
    for (NFmodStandIn::SEventInstance* instance : instances)
    {
        void* userData = nullptr;
        if (instance->GetUserData(&userData) == RESULT_OK && userData)
            events.Add(static_cast<SEvent*>(userData));
    }
}

bool SEventInfo::Is3D()
{
    bool is3D = false;
    INFO_CALL(Is3D(&is3D), "couldn't test event info 3d property (%s).");
    return !failed && is3D;
}

float SEventInfo::GetMinimumDistance()
{
    float distance = 0.0f;
    INFO_CALL(GetMinimumDistance(&distance), "couldn't get event info minimum distance (%s).");
    return failed ? 0.0f : distance;
}

float SEventInfo::GetMaximumDistance()
{
    float distance = 0.0f;
    INFO_CALL(GetMaximumDistance(&distance), "couldn't get event info maximum distance (%s).");
    return failed ? 0.0f : distance;
}

int32_t SEventInfo::GetParameterCount()
{
    int32_t count = 0;
    INFO_CALL(GetParameterCount(&count), "couldn't get event parameter count (%s).");
    return failed ? 0 : count;
}

namespace
{
void CopyParameter(const SParameterDescription& parameter, SAudio2ParameterInfo& info)
{
    info.m_Name = parameter.m_Name.c_str();
    info.m_Index = parameter.m_Index;
    info.m_Minimum = parameter.m_Minimum;
    info.m_Maximum = parameter.m_Maximum;
    info.m_DefaultValue = parameter.m_DefaultValue;
}
}  // namespace

bool SEventInfo::GetParameter(const char* name, SAudio2ParameterInfo& info)
{
    const SParameterDescription* parameter = nullptr;
    if (m_Description->GetParameter(name, &parameter) != RESULT_OK)
        return false;
    CopyParameter(*parameter, info);
    return true;
}

bool SEventInfo::GetParameterByIndex(int32_t index, SAudio2ParameterInfo& info)
{
    const SParameterDescription* parameter = nullptr;
    if (m_Description->GetParameterByIndex(index, &parameter) != RESULT_OK)
        return false;
    CopyParameter(*parameter, info);
    return true;
}

void SEventInfo::LoadSampleData()
{
    INFO_CALL(LoadSampleData(), "couldn't load event sample data (%s).");
}
void SEventInfo::UnloadSampleData()
{
    INFO_CALL(UnloadSampleData(), "couldn't unload event sample data (%s).");
}

std::string SEventInfo::GetPath()
{
    return QueryObjectPath(m_Description);
}

// ---------------------------------------------------------------------------------------------------------------
// Banks

int32_t SBank::GetEventCount()
{
    int32_t count = 0;
    const int32_t result = m_Bank->GetEventCount(&count);
    if (result == RESULT_OK)
        return count;
    AUDIO_ERROR("couldn't get event count (%s).", GetFmodErrorText(result));
    return 0;
}

void SBank::GetEventInfos(CQelArray<CQelAudio2EventInfo*>& infos)
{
    CQelArray<NFmodStandIn::SEventDescription*> descriptions;
    const int32_t result = QueryList(
        descriptions, [&](int32_t* count) { return m_Bank->GetEventCount(count); },
        [&](NFmodStandIn::SEventDescription** list, int32_t capacity, int32_t* written) {
            return m_Bank->GetEventList(list, capacity, written);
        });
    infos.Clear();
    if (result != RESULT_OK)
        AUDIO_ERROR("couldn't get the bank event descriptions (%s).", GetFmodErrorText(result));
    for (NFmodStandIn::SEventDescription* description : descriptions)
    {
        void* userData = nullptr;
        const int32_t userResult = description->GetUserData(&userData);
        if (userResult != RESULT_OK)
            AUDIO_ERROR("couldn't get user data (%s).", GetFmodErrorText(userResult));
        else if (userData)
            infos.Add(static_cast<SEventInfo*>(userData));
    }
}

void SBank::GetVcas(CQelArray<CQelAudio2Vca*>& vcas)
{
    CQelArray<NFmodStandIn::SVca*> handles;
    const int32_t result = QueryList(
        handles, [&](int32_t* count) { return m_Bank->GetVcaCount(count); },
        [&](NFmodStandIn::SVca** list, int32_t capacity, int32_t* written) {
            return m_Bank->GetVcaList(list, capacity, written);
        });
    vcas.Clear();
    if (result != RESULT_OK)
        AUDIO_ERROR("couldn't get the bank VCAs (%s).", GetFmodErrorText(result));
    std::lock_guard<std::mutex> guard(m_Context->m_Lock);
    for (NFmodStandIn::SVca* handle : handles)
        if (SVca* vca = m_Context->FindVca(handle, nullptr))
            vcas.Add(vca);
}

void SBank::LoadSampleData()
{
    const int32_t result = m_Bank->LoadSampleData();
    if (result != RESULT_OK)
        AUDIO_ERROR("couldn't load bank sample data (%s).", GetFmodErrorText(result));
}

void SBank::UnloadSampleData()
{
    const int32_t result = m_Bank->UnloadSampleData();
    if (result != RESULT_OK)
        AUDIO_ERROR("couldn't unload bank sample data (%s).", GetFmodErrorText(result));
}

void SBank::Unload()
{
    SContext* context = m_Context;
    std::lock_guard<std::mutex> guard(context->m_Lock);
    // The release may delete this wrapper.
    NFmodStandIn::SBank* bank = m_Bank;
    // Events still alive on this bank lose their instance, which the unload frees.
    for (SEvent* block : context->m_EventPools)
    {
        for (int32_t index = 0; index < SContext::EVENT_BLOCK_SIZE; ++index)
        {
            SEvent& event = block[index];
            NFmodStandIn::SEventDescription* description = nullptr;
            if (event.m_RefCount > 0 && event.m_Instance && event.m_Instance->GetDescription(&description) == RESULT_OK)
            {
                for (NFmodStandIn::SEventDescription* owned : bank->m_Events)
                    if (owned == description)
                        event.m_Instance = nullptr;
            }
        }
    }
    context->ReleaseBankRegistrations(&bank, 1);
    const int32_t result = bank->Unload();
    if (result != RESULT_OK)
        AUDIO_ERROR("couldn't unload bank (%s).", GetFmodErrorText(result));
}
}  // namespace NAudio2Fmod
