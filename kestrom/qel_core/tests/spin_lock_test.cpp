#include "containers/qel_spin_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

TEST(QelScopedSpinLock, HoldsTheWordForItsScope)
{
    std::atomic<uint32_t> word{0};
    {
        CQelScopedSpinLock lock(word);
        EXPECT_EQ(word.load(), 1u);
    }
    EXPECT_EQ(word.load(), 0u);
}

TEST(QelScopedSpinLock, UnlockEarlyReleasesOnce)
{
    std::atomic<uint32_t> word{0};
    {
        CQelScopedSpinLock lock(word);
        lock.Unlock();
        EXPECT_EQ(word.load(), 0u);
        // Someone else takes the word; the end of the first scope must not release it.
        word.store(1u);
    }
    EXPECT_EQ(word.load(), 1u);
}

TEST(QelScopedSpinLock, SerialisesThreads)
{
    std::atomic<uint32_t> word{0};
    int64_t counter = 0;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread)
    {
        threads.emplace_back([&] {
            for (int round = 0; round < 20000; ++round)
            {
                CQelScopedSpinLock lock(word);
                counter = counter + 1;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 80000);
}
