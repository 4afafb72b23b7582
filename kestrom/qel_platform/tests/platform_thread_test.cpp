#include "platform_thread.h"

#include "platform_child_process.h"
#include "platform_process.h"
#include "platform_time.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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

namespace
{
// The line "Cpus_allowed_list:..." of a status file: every processor, not only the first 64.
std::string AllowedProcessors(const std::string& statusPath)
{
    std::ifstream status(statusPath);
    std::string line;
    while (std::getline(status, line))
    {
        if (line.rfind("Cpus_allowed_list:", 0) == 0)
            return line;
    }
    return "<none>";
}
}  // namespace

// Children inherit the starting thread's processors; a pinned thread's children get the process's again.
TEST(PlatformThread, ChildrenOfAPinnedThreadRunOnTheProcessesProcessors)
{
    const std::filesystem::path written =
        std::filesystem::temp_directory_path() / ("dravik_processors_" + std::to_string(::getpid()));
    std::thread pinned([&] {
        uint64_t all = 0;
        ASSERT_TRUE(PlatformGetCurrentThreadAffinityMask(all));
        if ((all & (all - 1)) == 0)
            GTEST_SKIP() << "one processor only";
        const std::string process = AllowedProcessors("/proc/thread-self/status");
        const uint64_t lowest = all & ~(all - 1);
        ASSERT_TRUE(PlatformPinCurrentThread(lowest));
        ASSERT_NE(AllowedProcessors("/proc/thread-self/status"), process);

        const char* const readArguments[] = {"grep", "Cpus_allowed_list", "/proc/self/status", nullptr};
        SPlatformChild child;
        ASSERT_TRUE(PlatformSpawnWithOutput(readArguments, child));
        std::string line;
        EXPECT_TRUE(PlatformReadChildLine(child, 10000, line));
        PlatformStopChild(child);
        EXPECT_EQ(line, process);

        const std::string command = "grep Cpus_allowed_list /proc/self/status > '" + written.string() + "'";
        const char* const writeArguments[] = {"sh", "-c", command.c_str(), nullptr};
        int exitCode = -1;
        ASSERT_TRUE(PlatformStartProcess(writeArguments, true, &exitCode));
        EXPECT_EQ(AllowedProcessors(written.string()), process);

        // The starting thread keeps its own tie.
        uint64_t after = 0;
        ASSERT_TRUE(PlatformGetCurrentThreadAffinityMask(after));
        EXPECT_EQ(after, lowest);
    });
    pinned.join();
    std::error_code ignored;
    std::filesystem::remove(written, ignored);
}

// The access bits /proc/self/maps shows for the mapping holding the address; empty when none does.
std::string MappingAccess(const void* address)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
    {
        unsigned long start = 0;
        unsigned long end = 0;
        char access[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, access) == 3 && start <= at && at < end)
            return access;
    }
    return "";
}

// A thread's crash stack is a guarded mapping of its own while installed; the thread's earlier alternate stack
// (a sanitizer runtime's, or none) is back afterwards.
TEST(PlatformThread, ThreadCrashStackIsInstalledAndTheEarlierOneRestored)
{
    std::thread worker([] {
        stack_t before{};
        ASSERT_EQ(sigaltstack(nullptr, &before), 0);
        ASSERT_TRUE(PlatformInstallThreadCrashStack());
        EXPECT_TRUE(PlatformInstallThreadCrashStack());  // a second call keeps the first
        stack_t during{};
        ASSERT_EQ(sigaltstack(nullptr, &during), 0);
        EXPECT_FALSE(during.ss_flags & SS_DISABLE);
        EXPECT_GE(during.ss_size, 256u * 1024u);
        EXPECT_NE(during.ss_sp, before.ss_sp);
        // The page below the stack is the guard: no access.
        const long page = sysconf(_SC_PAGESIZE);
        EXPECT_EQ(MappingAccess(static_cast<char*>(during.ss_sp) - page), "---p");
        EXPECT_EQ(MappingAccess(during.ss_sp), "rw-p");

        PlatformReleaseThreadCrashStack();
        stack_t after{};
        ASSERT_EQ(sigaltstack(nullptr, &after), 0);
        EXPECT_EQ(after.ss_flags & SS_DISABLE, before.ss_flags & SS_DISABLE);
        if (!(before.ss_flags & SS_DISABLE))
        {
            EXPECT_EQ(after.ss_sp, before.ss_sp);
            EXPECT_EQ(after.ss_size, before.ss_size);
        }
        // The mapping is gone.
        unsigned char resident = 0;
        EXPECT_NE(mincore(during.ss_sp, static_cast<size_t>(page), &resident), 0);
    });
    worker.join();
}
