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

TEST(PlatformChildProcess, WritesToTheChildsInputAndReadsItsAnswer)
{
    const char* const argv[] = {"cat", nullptr};
    SPlatformChild child;
    ASSERT_TRUE(PlatformSpawnWithInputOutput(argv, child));
    EXPECT_GE(child.m_InputFd, 0);
    EXPECT_TRUE(PlatformWriteChildInput(child, "one line\nand another\n"));
    std::string line;
    EXPECT_TRUE(PlatformReadChildLine(child, 10000, line));
    EXPECT_EQ(line, "one line");
    EXPECT_TRUE(PlatformReadChildLine(child, 10000, line));
    EXPECT_EQ(line, "and another");
    PlatformStopChild(child);
    EXPECT_EQ(child.m_InputFd, -1);
    // Without an input pipe there is nothing to write to.
    EXPECT_FALSE(PlatformWriteChildInput(child, "lost\n"));
}

TEST(PlatformChildProcess, WritingToAChildThatStoppedReadingFailsWithoutASignal)
{
    const char* const argv[] = {"true", nullptr};
    SPlatformChild child;
    ASSERT_TRUE(PlatformSpawnWithInputOutput(argv, child));
    std::string line;
    // The end of its output: the child has gone and its input has no reader.
    EXPECT_FALSE(PlatformReadChildLine(child, 10000, line));
    bool failed = false;
    // The pipe may take the first bytes before the reader's end is seen as closed.
    for (int attempt = 0; attempt < 100 && !failed; ++attempt)
        failed = !PlatformWriteChildInput(child, std::string(65536, 'x'));
    EXPECT_TRUE(failed);
    PlatformStopChild(child);
}
