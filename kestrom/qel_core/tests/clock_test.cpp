#include "system/qel_clock.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
int64_t g_FakeNanoseconds = 0;

int64_t FakeNow()
{
    return g_FakeNanoseconds;
}

constexpr int64_t kSecond = 1000000000;
}  // namespace

TEST(Clock, NewClockIsStoppedAtZero)
{
    CHighPerformanceClock clock;
    EXPECT_FALSE(clock.IsRunning());
    EXPECT_EQ(clock.GetElapsed(), 0.0);
    EXPECT_EQ(clock.Stop(), 0.0);
    EXPECT_FALSE(clock.IsRunning());
}

TEST(Clock, IntervalsAddUpAndStartKeepsTheFirstStartTime)
{
    g_FakeNanoseconds = 5 * kSecond;
    std::unique_ptr<CClock> clock = std::make_unique<CHighPerformanceClock>(&FakeNow);
    clock->Start();
    EXPECT_TRUE(clock->IsRunning());
    g_FakeNanoseconds += kSecond / 2;
    clock->Start();  // already running: no new start time
    g_FakeNanoseconds += kSecond / 2;
    EXPECT_DOUBLE_EQ(clock->Stop(), 1.0);
    EXPECT_FALSE(clock->IsRunning());

    g_FakeNanoseconds += 7 * kSecond;  // stopped time does not count
    EXPECT_DOUBLE_EQ(clock->Stop(), 1.0);
    clock->Resume();
    g_FakeNanoseconds += kSecond / 2;
    EXPECT_DOUBLE_EQ(clock->GetElapsed(), 1.5);
    EXPECT_TRUE(clock->IsRunning());

    clock->Reset();
    EXPECT_FALSE(clock->IsRunning());
    EXPECT_EQ(clock->GetElapsed(), 0.0);
    g_FakeNanoseconds += kSecond;
    EXPECT_EQ(clock->GetElapsed(), 0.0);
}

TEST(Clock, RealCounterMovesForward)
{
    CHighPerformanceClock clock;
    clock.Start();
    // Waits on the clock itself; the bound only guards against a counter that never moves.
    double elapsed = 0.0;
    for (int64_t spins = 0; spins < 2000000000 && elapsed <= 0.0; ++spins)
        elapsed = clock.GetElapsed();
    EXPECT_GT(elapsed, 0.0);
    const double stopped = clock.Stop();
    EXPECT_GE(stopped, elapsed);
    EXPECT_LT(stopped, 60.0);
    EXPECT_EQ(clock.GetElapsed(), stopped);
}
