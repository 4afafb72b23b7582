#include "platform_thread.h"
#include "qel_testing.h"
#include "system/qel_system_utils.h"
#include "thread/qel_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace
{
struct SStepData
{
    std::atomic<int32_t> m_Steps{0};
    int32_t m_StepsToRun = 1;  // the step returns false on this step
    std::mutex m_Mutex;
    std::string m_RecordName;
    std::string m_SystemName;
};

bool CountingStep(void* userData)
{
    SStepData* data = static_cast<SStepData*>(userData);
    if (data->m_Steps.load() == 0)
    {
        std::lock_guard<std::mutex> lock(data->m_Mutex);
        data->m_RecordName = GetCurrentThreadName();
        data->m_SystemName = PlatformGetCurrentThreadName();
    }
    const int32_t done = data->m_Steps.fetch_add(1) + 1;
    return data->m_StepsToRun <= 0 || done < data->m_StepsToRun;
}

// Restores the process-wide switch and the calling thread's flag after a test.
class CThreadInfoGuard
{
public:
    CThreadInfoGuard() : m_WasEnabled(IsThreadInfoEnabled()), m_WasMain(GetCurrentThreadInfo().m_IsMainThread) {}
    ~CThreadInfoGuard()
    {
        EnableThreadInfo(m_WasEnabled);
        SetCurrentThreadIsMain(m_WasMain);
    }

private:
    bool m_WasEnabled;
    bool m_WasMain;
};
}  // namespace

TEST(LoopThread, StepReturningFalseEndsTheLoopAfterOneStep)
{
    SStepData data;
    data.m_StepsToRun = 1;
    {
        CLoopThread loop;
        loop.SetName("Render Thread");
        ASSERT_TRUE(StartLoopThread(loop, &CountingStep, &data));
        ASSERT_TRUE(WaitFor([&] { return data.m_Steps.load() >= 1; }));
        // The destructor still joins the ended thread.
    }
    EXPECT_EQ(data.m_Steps.load(), 1);
    EXPECT_EQ(data.m_RecordName, "Render Thread");
    EXPECT_EQ(data.m_SystemName, "Render Thread");
}

TEST(LoopThread, StepsRunUntilStepSaysStop)
{
    SStepData data;
    data.m_StepsToRun = 5;
    auto loop = std::make_unique<CLoopThread>();
    ASSERT_TRUE(StartLoopThread(*loop, &CountingStep, &data));
    ASSERT_TRUE(WaitFor([&] { return data.m_Steps.load() >= 5; }));
    // A second start is refused while the first thread is not joined.
    EXPECT_FALSE(StartLoopThread(*loop, &CountingStep, &data));
    loop.reset();
    EXPECT_EQ(data.m_Steps.load(), 5);
}

TEST(LoopThread, DestructorStopsARunningLoop)
{
    SStepData data;
    data.m_StepsToRun = 0;  // never stops by itself
    auto loop = std::make_unique<CLoopThread>();
    loop->SetName("CMarrunSession::_InternalUpdate");
    ASSERT_TRUE(StartLoopThread(*loop, &CountingStep, &data));
    ASSERT_TRUE(WaitFor([&] { return data.m_Steps.load() >= 3; }));
    loop.reset();
    const int32_t stepsAtStop = data.m_Steps.load();
    EXPECT_GE(stepsAtStop, 3);
    EXPECT_EQ(data.m_Steps.load(), stepsAtStop);  // joined: no step runs afterwards
    std::lock_guard<std::mutex> lock(data.m_Mutex);
    EXPECT_EQ(data.m_RecordName, "CMarrunSession::_InternalUpdate");
    EXPECT_EQ(data.m_SystemName, "CMarrunSession:");
}

TEST(LoopThread, NeverStartedLoopIsDestroyedQuietly)
{
    CLoopThread loop;
    loop.SetName("ProcessMasks Thread");
    EXPECT_EQ(loop.GetName(), "ProcessMasks Thread");
}

TEST(LoopThread, MissingStepIsRefused)
{
    CLoopThread loop;
    EXPECT_FALSE(StartLoopThread(loop, nullptr, nullptr));
}

TEST(MainThread, FollowsTheSwitchAndTheThreadFlag)
{
    CThreadInfoGuard guard;
    SetCurrentThreadIsMain(true);
    EnableThreadInfo(false);
    EXPECT_FALSE(IsMainThread());

    EnableThreadInfo(true);
    EXPECT_TRUE(IsMainThread());

    bool otherIsMain = true;
    std::thread([&] { otherIsMain = IsMainThread(); }).join();
    EXPECT_FALSE(otherIsMain);

    SetCurrentThreadIsMain(false);
    EXPECT_FALSE(IsMainThread());
}

TEST(MainThread, LoopThreadIsNotTheMainThread)
{
    CThreadInfoGuard guard;
    EnableThreadInfo(true);
    SetCurrentThreadIsMain(true);
    std::atomic<int32_t> answer{-1};
    {
        CLoopThread loop;
        ASSERT_TRUE(StartLoopThread(
            loop,
            [](void* userData) {
                static_cast<std::atomic<int32_t>*>(userData)->store(IsMainThread() ? 1 : 0);
                return false;
            },
            &answer));
        ASSERT_TRUE(WaitFor([&] { return answer.load() != -1; }));
    }
    EXPECT_EQ(answer.load(), 0);
}
