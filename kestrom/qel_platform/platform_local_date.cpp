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
