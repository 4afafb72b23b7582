#include "qel_yund_wrapper.h"

#include "log/qel_log.h"
#include "yund_api.h"
#include "yund_social.h"

#include <cstring>

namespace
{
constexpr int32_t SOCIAL_LOG_LEVEL = 1;
constexpr const char* FILE_STORAGE_INDEX = "yund_filestorage";
}  // namespace

uint64_t CYundWrapper::Start(const SYundInitParams& params)
{
    if (m_Started)
    {
        QEL_LOG_ERROR("Yund SDK Already Initialized!");
        return m_Handle;
    }
    m_GameId.assign(params.m_GameId, strnlen(params.m_GameId, sizeof(params.m_GameId)));
    m_Version.assign(params.m_Version, strnlen(params.m_Version, sizeof(params.m_Version)));
    m_Handle = Yund_Initialize(&params);
    if (m_Handle == 0)
        return 0;
    m_Started = true;
    Yund_SetSocialLogLevel(m_Handle, SOCIAL_LOG_LEVEL);
    Yund_SetFileStorageIndex(m_Handle, FILE_STORAGE_INDEX);
    return m_Handle;
}

void CYundWrapper::Shutdown()
{
    if (m_Handle != 0)
        Yund_Shutdown(m_Handle);
    m_Handle = 0;
    m_Started = false;
}

void CYundWrapper::RunCallbacks()
{
    if (m_Handle != 0)
        Yund_RunCallbacks(m_Handle);
    RunYundSocialCallbacks();
}

CYundWrapper& GetYundWrapper()
{
    static CYundWrapper wrapper;
    return wrapper;
}

uint64_t InitYundWrapper(const SYundInitParams& params)
{
    return GetYundWrapper().Start(params);
}
