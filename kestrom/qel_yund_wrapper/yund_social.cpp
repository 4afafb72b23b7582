#include "yund_social.h"

#include "log/qel_log.h"

#include <atomic>

namespace
{
std::atomic<bool> s_LimitsLogged{false};
}

void CYundSocialInterface::Start()
{
    m_Running = true;
    if (!s_LimitsLogged.exchange(true))
        QEL_LOG_DEBUG("Social: no friends, rooms or presence on this machine");
}

void CYundSocialInterface::Stop()
{
    m_Running = false;
}
