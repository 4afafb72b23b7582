#include "qel_system_settings.h"

#include "log/qel_log.h"
#include "qel_graphics_settings.h"

namespace
{
constexpr uint32_t LOG_MACHINE_DESCRIPTION = 3;
}

CSystemSettings::CSystemSettings()
{
    CollectSystemInfo(m_SystemInfo);
    LogSystemInfo(m_SystemInfo);
    m_GraphicsSettings = std::make_unique<CGraphicsSettings>();
}

CSystemSettings::~CSystemSettings() = default;

void LogSystemInfo(const SSystemInfo& info)
{
    QEL_LOG(LOG_MACHINE_DESCRIPTION, "CPU Model: %s", info.m_ProcessorModel.c_str());
    QEL_LOG(LOG_MACHINE_DESCRIPTION, "CPU Speed: %uMHz", info.m_ProcessorSpeed);
    QEL_LOG(LOG_MACHINE_DESCRIPTION, "CPU Physical Cores: %u", info.m_PhysicalCores);
    QEL_LOG(LOG_MACHINE_DESCRIPTION, "CPU Logical Cores: %u", info.m_LogicalProcessors);
    QEL_LOG(LOG_MACHINE_DESCRIPTION, "System Memory: %u", info.m_Memory);
    QEL_LOG(LOG_MACHINE_DESCRIPTION, "OS: %s", info.m_OsName.c_str());
    QEL_LOG(LOG_MACHINE_DESCRIPTION, "OS Language: %s", info.m_OsLanguage.c_str());
}
