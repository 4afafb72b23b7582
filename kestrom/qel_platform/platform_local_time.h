// The wall-clock time of day in the user's time zone, for prefixes of log lines.
#pragma once

#include <cstdint>

struct SPlatformTimeOfDay
{
    int32_t m_Hours;
    int32_t m_Minutes;
    int32_t m_Seconds;
};

// Reads the local time now; all zero when the clock cannot be read.
SPlatformTimeOfDay PlatformGetLocalTimeOfDay();
