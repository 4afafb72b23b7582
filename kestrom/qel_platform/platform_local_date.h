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
