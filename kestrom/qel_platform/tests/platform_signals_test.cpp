#include "platform_signals.h"

#include <gtest/gtest.h>

#include <csignal>

TEST(PlatformSignals, EachQuitSignalIsTakenOnce)
{
    PlatformInstallQuitSignalHandlers();
    PlatformTakeQuitSignal();
    for (int signalNumber : {SIGINT, SIGTERM})
    {
        ASSERT_EQ(std::raise(signalNumber), 0);
        EXPECT_TRUE(PlatformTakeQuitSignal()) << signalNumber;
        EXPECT_FALSE(PlatformTakeQuitSignal()) << signalNumber;
    }
    PlatformRemoveQuitSignalHandlers();
}
