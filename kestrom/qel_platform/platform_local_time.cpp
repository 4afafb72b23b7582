#include "platform_local_time.h"

#include <ctime>

SPlatformTimeOfDay PlatformGetLocalTimeOfDay()
{
    SPlatformTimeOfDay result{0, 0, 0};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r: the log files are written from several threads at once.
    if (now == static_cast<std::time_t>(-1) || !::localtime_r(&now, &local))
        return result;
    result.m_Hours = local.tm_hour;
    result.m_Minutes = local.tm_min;
    result.m_Seconds = local.tm_sec;
    return result;
}
