#include "qel_scoped_timer.h"

#include "log/qel_log.h"
#include "platform_time.h"

CQelScopedTimer::CQelScopedTimer(const std::string& name)
    : m_Name(name), m_StartNanoseconds(PlatformMonotonicNanoseconds())
{
}

CQelScopedTimer::~CQelScopedTimer()
{
    if (!m_Name.empty())
        QEL_LOG_DEBUG("Total time %s: %0.3f", m_Name.c_str(), GetElapsedSeconds());
}

double CQelScopedTimer::GetElapsedSeconds() const
{
    return static_cast<double>(PlatformMonotonicNanoseconds() - m_StartNanoseconds) / 1e9;
}
