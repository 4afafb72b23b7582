#include "platform_child_process.h"

#include <gtest/gtest.h>

TEST(PlatformChildProcess, ReadsTheChildsOutputLineByLine)
{
    const char* const argv[] = {"printf", "first\\nsecond\\n", nullptr};
    SPlatformChild child;
    ASSERT_TRUE(PlatformSpawnWithOutput(argv, child));
    std::string line;
    EXPECT_TRUE(PlatformReadChildLine(child, 10000, line));
    EXPECT_EQ(line, "first");
    EXPECT_TRUE(PlatformReadChildLine(child, 10000, line));
    EXPECT_EQ(line, "second");
    // The end of the output is no line.
    EXPECT_FALSE(PlatformReadChildLine(child, 10000, line));
    PlatformStopChild(child);
    EXPECT_EQ(child.m_Pid, -1);
    EXPECT_EQ(child.m_OutputFd, -1);
}

TEST(PlatformChildProcess, SilentChildTimesOutAndIsStopped)
{
    const char* const argv[] = {"sleep", "600", nullptr};
    SPlatformChild child;
    ASSERT_TRUE(PlatformSpawnWithOutput(argv, child));
    std::string line = "old";
    EXPECT_FALSE(PlatformReadChildLine(child, 50, line));
    EXPECT_TRUE(line.empty());
    PlatformStopChild(child);
    EXPECT_EQ(child.m_Pid, -1);
    // Stopping twice, or a child never started, does nothing.
    PlatformStopChild(child);
}

TEST(PlatformChildProcess, MissingProgramIsNotStarted)
{
    const char* const argv[] = {"dravik-no-such-program-here", nullptr};
    SPlatformChild child;
    EXPECT_FALSE(PlatformSpawnWithOutput(argv, child));
    EXPECT_EQ(child.m_Pid, -1);
    const char* const empty[] = {nullptr};
    EXPECT_FALSE(PlatformSpawnWithOutput(empty, child));
    EXPECT_FALSE(PlatformSpawnWithOutput(nullptr, child));
    std::string line;
    EXPECT_FALSE(PlatformReadChildLine(child, 10, line));
}
