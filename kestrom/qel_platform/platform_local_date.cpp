#include "platform_local_date.h"

#include <ctime>

SPlatformLocalDateTime PlatformGetLocalDateTime()
{
    SPlatformLocalDateTime result{};
    const time_t now = time(nullptr);
    struct tm local;
    if (now == static_cast<time_t>(-1) || !localtime_r(&now, &local))
        return result;
    result.m_Year = local.tm_year + 1900;
    result.m_Month = local.tm_mon + 1;
    result.m_Day = local.tm_mday;
    result.m_Hours = local.tm_hour;
    result.m_Minutes = local.tm_min;
    result.m_Seconds = local.tm_sec;
    return result;
}

SPlatformCalendarTime PlatformGetLocalCalendarTime()
{
    SPlatformCalendarTime result{};
    const time_t now = time(nullptr);
    struct tm local;
    if (now == static_cast<time_t>(-1) || !localtime_r(&now, &local))
        return result;
    const int fields[9] = {local.tm_sec,  local.tm_min,  local.tm_hour, local.tm_mday, local.tm_mon,
                           local.tm_year, local.tm_wday, local.tm_yday, local.tm_isdst};
    for (int32_t index = 0; index < 9; ++index)
        result.m_Fields[index] = fields[index];
    return result;
}
