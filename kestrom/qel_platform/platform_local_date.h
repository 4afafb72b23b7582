// The wall-clock date and time in the user's time zone, for time stamps that people read.
#pragma once

#include <cstdint>

struct SPlatformLocalDateTime
{
    int32_t m_Year;
    int32_t m_Month;  // 1-12
    int32_t m_Day;
    int32_t m_Hours;
    int32_t m_Minutes;
    int32_t m_Seconds;
};

// Reads the local date and time now; all zero when the clock cannot be read.
SPlatformLocalDateTime PlatformGetLocalDateTime();

// The local calendar time now as the C library breaks it down, in its order: seconds, minutes, hours, day of the
// month, month (0-11), years since 1900, weekday, day of the year, daylight-saving flag. All zero when the clock
// cannot be read.
struct SPlatformCalendarTime
{
    int32_t m_Fields[9];
};
SPlatformCalendarTime PlatformGetLocalCalendarTime();
