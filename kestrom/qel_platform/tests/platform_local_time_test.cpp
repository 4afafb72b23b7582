#include "platform_local_time.h"

#include <gtest/gtest.h>

TEST(PlatformLocalTime, GivesATimeOfDay)
{
    const SPlatformTimeOfDay now = PlatformGetLocalTimeOfDay();
    EXPECT_GE(now.m_Hours, 0);
    EXPECT_LE(now.m_Hours, 23);
    EXPECT_GE(now.m_Minutes, 0);
    EXPECT_LE(now.m_Minutes, 59);
    EXPECT_GE(now.m_Seconds, 0);
    EXPECT_LE(now.m_Seconds, 60);
}
