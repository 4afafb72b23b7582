#include "marrun_gamestate.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace
{
class CTestGameState : public CMarrunGameStateBase
{
};

TEST(GameStateLock, NestedGuardsRestoreTheEnclosingState)
{
    {
        CGameStateLockGuard outer(GAME_STATE_ACCESS_INTERFACE, 0, "outer.cpp : 1");
        EXPECT_EQ(GetGameStateAccessKind(), 1);
        EXPECT_TRUE(IsGameStateSharedHold());
        {
            CGameStateLockGuard inner(GAME_STATE_ACCESS_COMMAND, 1, MARRUN_GAME_STATE_SITE);
            EXPECT_EQ(GetGameStateAccessKind(), 2);
            EXPECT_EQ(GetThreadExecutionFlag(), 1);
            EXPECT_TRUE(IsGameStateSharedHold());
            EXPECT_NE(std::strstr(GetGameStateAccessSite(), "gamestate_test.cpp : "), nullptr);
        }
        EXPECT_EQ(GetGameStateAccessKind(), 1);
        EXPECT_EQ(GetThreadExecutionFlag(), 0);
        EXPECT_TRUE(IsGameStateSharedHold());
        EXPECT_STREQ(GetGameStateAccessSite(), "outer.cpp : 1");
    }
    EXPECT_EQ(GetGameStateAccessKind(), 0);
    EXPECT_STREQ(GetGameStateAccessSite(), "UNINITIALIZED");
    EXPECT_FALSE(IsGameStateSharedHold());

    CGameStateLockGuard command(GAME_STATE_ACCESS_COMMAND, 1, "x");
    EXPECT_FALSE(IsGameStateSharedHold());
}

// Threads of both sides take the lock in turns: each sees only its own kind and flag inside, and the plain
// counter they share comes out exact.
TEST(GameStateLock, ThreadsOfBothSidesHoldTheStateOneAtATime)
{
    constexpr int32_t kThreads = 8;
    constexpr int32_t kRounds = 2000;
    int64_t counter = 0;
    std::atomic<int32_t> wrong{0};
    std::vector<std::thread> threads;
    for (int32_t index = 0; index < kThreads; ++index)
    {
        threads.emplace_back([&, index]() {
            const int32_t kind = index % 2 == 0 ? GAME_STATE_ACCESS_INTERFACE : GAME_STATE_ACCESS_COMMAND;
            const int32_t threadValue = kind == GAME_STATE_ACCESS_COMMAND ? 1 : 0;
            for (int32_t round = 0; round < kRounds; ++round)
            {
                CGameStateLockGuard guard(kind, threadValue, "thread");
                if (GetGameStateAccessKind() != kind || GetThreadExecutionFlag() != threadValue ||
                    IsGameStateSharedHold() != (kind == GAME_STATE_ACCESS_INTERFACE))
                    wrong.fetch_add(1);
                ++counter;
            }
            if (GetThreadExecutionFlag() != 0)
                wrong.fetch_add(1);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, int64_t(kThreads) * kRounds);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(GetGameStateAccessKind(), 0);
    EXPECT_FALSE(IsGameStateSharedHold());
}

class GameStateBaseTest : public CRecordingLoggerTest
{
};

TEST_F(GameStateBaseTest, StartedAndEndedCallbacksRunOncePerGame)
{
    int32_t started = 0;
    int32_t ended = 0;
    GetGameStartedCallbacks().Add(this, [&]() { ++started; });
    GetGameEndedCallbacks().Add(this, [&]() { ++ended; });
    {
        CTestGameState neverStarted;
    }
    EXPECT_EQ(ended, 0);
    {
        CTestGameState state;
        SetGameStarted();
        SetGameStarted();
        EXPECT_EQ(started, 1);
        EXPECT_TRUE(IsGameStarted());
    }
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(IsGameStarted());
    EXPECT_EQ(m_Log.Count(0x10008, "Setting game started: yes"), 2);
    EXPECT_EQ(m_Log.Count(0x10004, "[INFO] Creating gamestate"), 2);
    EXPECT_EQ(m_Log.Count(0x10004, "[INFO] Destroying gamestate"), 2);
    GetGameStartedCallbacks().RemoveByKey(this);
    GetGameEndedCallbacks().RemoveByKey(this);
}

TEST_F(GameStateBaseTest, EachGameStateHasItsOwnVersionFourPlaythroughId)
{
    std::set<std::string> ids;
    for (int32_t index = 0; index < 5; ++index)
    {
        CTestGameState state;
        const std::string& id = state.GetPlaythroughId();
        ASSERT_EQ(id.size(), 36u);
        EXPECT_EQ(id[8], '-');
        EXPECT_EQ(id[14], '4');
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos);
        EXPECT_EQ(state.GetGameSpeed(), 2);
        EXPECT_EQ(state.GetFlags(), 0u);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 5u);
    CTestGameState state;
    SetGameSpeed(state, 4);
    EXPECT_EQ(state.GetGameSpeed(), 4);
    EXPECT_EQ(m_Log.Count(0x10008, "Changing game speed to: 4"), 1);
}
}
