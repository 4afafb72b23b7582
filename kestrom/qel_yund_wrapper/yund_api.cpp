#include "yund_api.h"

#include "log/qel_log.h"

#include <cstring>
#include <iterator>
#include <mutex>

namespace
{
std::mutex s_StandinMutex;
SYundStandinState s_State;
uint64_t s_LastHandle = 0;
bool s_LimitsLogged = false;

// A field's text up to its NUL; false when the field has none.
bool FieldText(const char* field, size_t size, std::string& out)
{
    const size_t length = strnlen(field, size);
    if (length == size)
        return false;
    out.assign(field, length);
    return true;
}
}  // namespace

uint64_t Yund_Initialize(const SYundInitParams* params)
{
    std::string gameId;
    if (!params || !FieldText(params->m_GameId, sizeof(params->m_GameId), gameId) || gameId.empty())
    {
        QEL_LOG_ERROR("Online services: the start record names no game; not started");
        return 0;
    }
    SYundStandinState state;
    state.m_GameId = gameId;
    // Over-long texts are kept as far as their field goes.
    const auto bounded = [](const char* field, size_t size) { return std::string(field, strnlen(field, size)); };
    state.m_Version = bounded(params->m_Version, sizeof(params->m_Version));
    state.m_Platform = bounded(params->m_Platform, sizeof(params->m_Platform));
    state.m_PlatformUserId = bounded(params->m_PlatformUserId, sizeof(params->m_PlatformUserId));
    std::lock_guard<std::mutex> lock(s_StandinMutex);
    state.m_Handle = ++s_LastHandle;
    s_State = state;
    if (!s_LimitsLogged)
    {
        s_LimitsLogged = true;
        QEL_LOG_DEBUG("Online services: accounts, social and file storage answer from this machine; nothing is sent");
    }
    return state.m_Handle;
}

void Yund_RunCallbacks(uint64_t handle)
{
    std::lock_guard<std::mutex> lock(s_StandinMutex);
    if (handle != 0 && handle == s_State.m_Handle)
        ++s_State.m_CallbackRuns;
}

void Yund_Shutdown(uint64_t handle)
{
    std::lock_guard<std::mutex> lock(s_StandinMutex);
    if (handle != 0 && handle == s_State.m_Handle)
        s_State = SYundStandinState();
}

void Yund_SetSocialLogLevel(uint64_t handle, int32_t level)
{
    std::lock_guard<std::mutex> lock(s_StandinMutex);
    if (handle != 0 && handle == s_State.m_Handle)
        s_State.m_SocialLogLevel = level;
}

void Yund_SetFileStorageIndex(uint64_t handle, const char* name)
{
    std::lock_guard<std::mutex> lock(s_StandinMutex);
    if (handle != 0 && handle == s_State.m_Handle)
        s_State.m_FileStorageIndex = name ? name : "";
}

namespace
{
// What the account forms offer on this machine.
const SYundCodeNameRecord kLanguages[] = {
    {"en", "English"},
    {"de", "Deutsch"},
    {"es", "Espa\xC3\xB1ol"},
    {"fr", "Fran\xC3\xA7"
           "ais"},
    {"pl", "Polski"},
};
const SYundCodeNameRecord kCountries[] = {
    {"DE", "Germany"}, {"ES", "Spain"},  {"FR", "France"},        {"GB", "United Kingdom"},
    {"PL", "Poland"},  {"SE", "Sweden"}, {"US", "United States"},
};
}  // namespace

int32_t YUND_AccountGetLanguages(const SYundCodeNameRecord** records)
{
    if (records)
        *records = kLanguages;
    return static_cast<int32_t>(std::size(kLanguages));
}

int32_t YUND_AccountGetCountries(const SYundCodeNameRecord** records)
{
    if (records)
        *records = kCountries;
    return static_cast<int32_t>(std::size(kCountries));
}

SYundStandinState GetYundStandinState()
{
    std::lock_guard<std::mutex> lock(s_StandinMutex);
    return s_State;
}
