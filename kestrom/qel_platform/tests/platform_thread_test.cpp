#include "platform_thread.h"
#include "platform_time.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

TEST(PlatformThread, NamesAreCutToFifteenBytes)
{
    struct SCase
    {
        const char* name;
        const char* expected;
    };
    // "Ä" is two bytes: a cut inside it backs off to the character before.
    static const SCase kCases[] = {
        {"Render Thread", "Render Thread"},
        {"123456789012345", "123456789012345"},
        {"CMarrunSession::_InternalUpdate", "CMarrunSession:"},
        {"12345678901234\xC3\x84", "12345678901234"},
        {"", ""},
    };
    for (const SCase& c : kCases)
    {
        std::string seen;
        bool set = false;
        std::thread worker([&] {
            set = PlatformSetCurrentThreadName(c.name);
            seen = PlatformGetCurrentThreadName();
        });
        worker.join();
        EXPECT_TRUE(set) << c.name;
        EXPECT_EQ(seen, c.expected) << c.name;
    }
}

TEST(PlatformThread, NullNameClearsTheName)
{
    std::string seen = "unset";
    std::thread worker([&] {
        PlatformSetCurrentThreadName("x");
        PlatformSetCurrentThreadName(nullptr);
        seen = PlatformGetCurrentThreadName();
    });
    worker.join();
    EXPECT_EQ(seen, "");
}

TEST(PlatformTime, MonotonicCounterNeverGoesBack)
{
    int64_t previous = PlatformMonotonicNanoseconds();
    for (int i = 0; i < 1000; ++i)
    {
        const int64_t now = PlatformMonotonicNanoseconds();
        EXPECT_GE(now, previous);
        previous = now;
    }
}

TEST(PlatformTime, SleepLastsAtLeastTheAskedTime)
{
    const int64_t start = PlatformMonotonicNanoseconds();
    PlatformSleepMilliseconds(5);
    EXPECT_GE(PlatformMonotonicNanoseconds() - start, 5 * 1000000);
    PlatformSleepMilliseconds(0);
    PlatformSleepMilliseconds(-3);
}

// Run on a thread of its own so that the test program's threads keep their processors.
TEST(PlatformThread, AThreadCanBeTiedToOneOfItsProcessorsAndFreedAgain)
{
    std::thread worker([] {
        uint64_t all = 0;
        ASSERT_TRUE(PlatformGetCurrentThreadAffinityMask(all));
        ASSERT_NE(all, 0u);
        // The highest processor the thread may use.
        int highest = 63;
        while (((all >> highest) & 1) == 0)
            --highest;
        const uint64_t one = uint64_t{1} << highest;
        ASSERT_TRUE(PlatformSetCurrentThreadAffinityMask(one));
        uint64_t now = 0;
        ASSERT_TRUE(PlatformGetCurrentThreadAffinityMask(now));
        EXPECT_EQ(now, one);
        // No processor at all is refused and changes nothing.
        EXPECT_FALSE(PlatformSetCurrentThreadAffinityMask(0));
        ASSERT_TRUE(PlatformGetCurrentThreadAffinityMask(now));
        EXPECT_EQ(now, one);
        EXPECT_TRUE(PlatformSetCurrentThreadAffinityMask(all));
        ASSERT_TRUE(PlatformGetCurrentThreadAffinityMask(now));
        EXPECT_EQ(now, all);
    });
    worker.join();
}

// A new thread inherits its creator's processors here; after a pin, threads the engine starts later take the
// process's processors again.
TEST(PlatformThread, ThreadsStartedByAPinnedThreadCanTakeTheProcessesProcessorsAgain)
{
    std::thread pinned([] {
        uint64_t all = 0;
        ASSERT_TRUE(PlatformGetCurrentThreadAffinityMask(all));
        if ((all & (all - 1)) == 0)
            GTEST_SKIP() << "one processor only";
        const uint64_t lowest = all & ~(all - 1);
        ASSERT_TRUE(PlatformPinCurrentThread(lowest));
        uint64_t inherited = 0;
        uint64_t released = 0;
        std::thread child([&] {
            PlatformGetCurrentThreadAffinityMask(inherited);
            PlatformUseProcessProcessors();
            PlatformGetCurrentThreadAffinityMask(released);
        });
        child.join();
        EXPECT_EQ(inherited, lowest);
        EXPECT_EQ(released, all);
    });
    pinned.join();
}
