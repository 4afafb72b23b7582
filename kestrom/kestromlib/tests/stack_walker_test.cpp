#include "qel_stack_walker.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace
{
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

__attribute__((noinline)) std::string CaptureHere(int32_t skip, int32_t frames)
{
    std::string text;
    CaptureCallStack(text, skip, frames);
    __asm__ __volatile__("" ::: "memory");
    return text;
}
}  // namespace

TEST(StackWalker, SkipDecidesWhereRecordingStarts)
{
    const std::vector<std::string> fromFirst = Lines(CaptureHere(-2, 3));
    const std::vector<std::string> fromCaller = Lines(CaptureHere(0, 3));
    ASSERT_EQ(fromFirst.size(), 3u);
    ASSERT_EQ(fromCaller.size(), 3u);
    // skip -2 records the walk's own two frames first; skip 0 starts at the frame in CaptureHere (the same return
    // address both times, as the program's own functions may have no names here).
    EXPECT_EQ(fromCaller[0], fromFirst[2]);
    EXPECT_NE(fromFirst[0], fromCaller[0]);
    EXPECT_NE(fromFirst[1], fromCaller[0]);
    for (const std::string& line : fromCaller)
        EXPECT_EQ(line.find('/'), std::string::npos) << line;
}

TEST(StackWalker, OutputDropsErrorsAndStopsAfterTheEntryFrame)
{
    std::string text;
    QelStackWalker walker;
    walker.m_Output = &text;
    walker.m_FramesToSkip = 1;
    walker.m_FramesLeft = 10;
    walker.OnCallStackEntry("/bin/skipped(f+0x1) [0x1]\n");
    walker.OnOutput("ERROR: symbol lookup failed\n");
    walker.OnCallStackEntry("/opt/game/libgame.so(Tick+0x10) [0x10]\n");
    walker.OnCallStackEntry("C:\\game\\dravik(main+0x20) [0x20]\n");
    walker.OnCallStackEntry("/lib/libc.so.6(after+0x30) [0x30]\n");
    EXPECT_EQ(text, "libgame.so(Tick+0x10) [0x10]\ndravik(main+0x20) [0x20]\n");
    EXPECT_EQ(walker.m_FramesLeft, 0);
    EXPECT_FALSE(walker.m_Recording);
}

TEST(StackWalker, FrameLimitAndHash)
{
    EXPECT_EQ(Lines(CaptureHere(0, 1)).size(), 1u);
    EXPECT_EQ(CaptureHere(0, 0), "");
    EXPECT_EQ(HashCallStack(77, 0), 0u);
    uint32_t hashes[2];
    for (uint32_t& hash : hashes)
        hash = HashCallStack(77, 8);
    EXPECT_EQ(hashes[0], hashes[1]);
}
