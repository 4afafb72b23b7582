#include "gfx_render_thread.h"
#include "log/qel_log.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A job that blocks the render thread until the test opens it.
struct SGate
{
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Open = true;
        m_Condition.notify_all();
    }
    void Pass()
    {
        m_Entered = true;
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Condition.wait(lock, [this] { return m_Open; });
    }

    std::mutex m_Mutex;
    std::condition_variable m_Condition;
    bool m_Open = false;
    std::atomic<bool> m_Entered{false};
};

// The order in which jobs ran; filled on the render thread.
struct SOrder
{
    void Add(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Names.push_back(name);
    }
    std::vector<std::string> Get()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Names;
    }

    std::mutex m_Mutex;
    std::vector<std::string> m_Names;
};

class RenderThread : public CRecordingLoggerTest
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Thread.Start()); }

    CGfxRenderThread m_Thread;
};
}  // namespace

TEST_F(RenderThread, JobsOfOneProducerRunInOrderAndAWaiterSeesTheEarlierOnesDone)
{
    SOrder order;
    m_Thread.QueueTask([&] { order.Add("A"); });
    m_Thread.QueueTask([&] { order.Add("B"); });
    CQelPtr<CGfxTask> last = m_Thread.QueueTask([&] { order.Add("C"); });
    last->Wait();
    EXPECT_TRUE(last->IsDone());
    EXPECT_EQ(order.Get(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(RenderThread, OnlyTheRenderThreadIsMarkedAndItsOwnJobsRunInline)
{
    EXPECT_FALSE(IsRenderThread());
    SOrder order;
    SGate gate;
    std::atomic<bool> innerHadItem{true};
    std::atomic<bool> innerDoneAtOnce{false};
    std::atomic<bool> markedInJob{false};
    // The gate keeps a queued job behind the outer one, so that the inline job is seen to run ahead of it.
    CQelPtr<CGfxTask> outer = m_Thread.QueueTask([&] {
        markedInJob = IsRenderThread();
        gate.Pass();
        CQelPtr<CGfxTask> inner = m_Thread.QueueTask([&] { order.Add("inner"); });
        innerHadItem = static_cast<bool>(inner->m_Item);
        inner->Wait();
        innerDoneAtOnce = inner->IsDone();
        order.Add("outer");
    });
    CQelPtr<CGfxTask> queued = m_Thread.QueueTask([&] { order.Add("queued"); });
    ASSERT_TRUE(WaitFor([&] { return gate.m_Entered.load(); }));
    gate.Open();
    queued->Wait();
    outer->Wait();
    EXPECT_TRUE(markedInJob);
    EXPECT_FALSE(innerHadItem);
    EXPECT_TRUE(innerDoneAtOnce);
    EXPECT_EQ(order.Get(), (std::vector<std::string>{"inner", "outer", "queued"}));
    EXPECT_FALSE(IsRenderThread());
}

TEST_F(RenderThread, EveryWaiterOfOneTaskIsReleased)
{
    SGate gate;
    CQelPtr<CGfxTask> task = m_Thread.QueueTask([&] { gate.Pass(); });
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int index = 0; index < 4; ++index)
        waiters.emplace_back([&] {
            task->Wait();
            ++released;
        });
    ASSERT_TRUE(WaitFor([&] { return gate.m_Entered.load(); }));
    EXPECT_EQ(released.load(), 0);
    gate.Open();
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(released.load(), 4);
    // Waiting again returns at once.
    task->Wait();
}

TEST_F(RenderThread, AStopFinishesTheRunningJobDropsTheQueuedOnesAndLetsTheirWaitersGo)
{
    SOrder order;
    std::atomic<bool> started{false};
    CQelPtr<CGfxTask> running = m_Thread.QueueTask([&] {
        started = true;
        // Holds the thread until the stop has been asked for, so that the jobs behind it are still queued then.
        EXPECT_TRUE(WaitFor([&] { return m_Thread.IsStopRequested(); }));
        order.Add("running");
    });
    CQelPtr<CGfxTask> queued1 = m_Thread.QueueTask([&] { order.Add("queued1"); });
    CQelPtr<CGfxTask> queued2 = m_Thread.QueueTask([&] { order.Add("queued2"); });
    std::thread waiter([&] { queued2->Wait(); });
    ASSERT_TRUE(WaitFor([&] { return started.load(); }));
    m_Thread.Stop();
    waiter.join();
    queued1->Wait();
    EXPECT_EQ(order.Get(), std::vector<std::string>{"running"});
    EXPECT_FALSE(m_Thread.IsRunning());
    EXPECT_EQ(m_Thread.GetQueuedCount(), 0);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, "2 render-thread jobs were still queued at the stop"), 1) << m_Log.Dump();

    // After the stop a job runs on the caller, logged, and its wait cannot block.
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id ranOn;
    CQelPtr<CGfxTask> late = m_Thread.QueueTask([&] { ranOn = std::this_thread::get_id(); });
    late->Wait();
    EXPECT_EQ(ranOn, caller);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, "The render thread is not running"), 1);
    // A job that must not run elsewhere is refused instead.
    bool ran = false;
    EXPECT_FALSE(m_Thread.TryQueueTask([&] { ran = true; }));
    EXPECT_FALSE(ran);
}

TEST(RenderThreadLifetime, JobsBeforeTheStartRunOnTheCaller)
{
    CScopedRecordingLogger log;
    CGfxRenderThread thread;
    EXPECT_FALSE(thread.IsRunning());
    int runs = 0;
    thread.QueueTask([&] { ++runs; })->Wait();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(log.Count(LOG_KESTROM_DEBUG, "The render thread is not running"), 1);
    // An empty job completes too.
    CQelPtr<CGfxTask> empty = thread.QueueTask(nullptr);
    empty->Wait();
    EXPECT_TRUE(empty->IsDone());
}

TEST_F(RenderThread, AJobThatThrowsIsLoggedAndStillCompletes)
{
    CQelPtr<CGfxTask> failing = m_Thread.QueueTask([] { throw std::runtime_error("broken job"); });
    failing->Wait();
    int runs = 0;
    m_Thread.QueueTask([&] { ++runs; })->Wait();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "A render-thread job failed: broken job"), 1) << m_Log.Dump();
}

TEST_F(RenderThread, ReleasedHandlesAndItemsAreParkedUpTo64)
{
    std::vector<CQelPtr<CGfxTask>> tasks;
    for (int index = 0; index < 65; ++index)
        tasks.push_back(m_Thread.QueueTask(nullptr));
    for (CQelPtr<CGfxTask>& task : tasks)
        task->Wait();
    std::vector<CGfxTask*> released;
    for (const CQelPtr<CGfxTask>& task : tasks)
        released.push_back(task.Get());
    tasks.clear();
    EXPECT_EQ(CGfxTask::GetCachedCount(), 64);
    // The render thread drops its reference to the last item just after marking it done.
    EXPECT_TRUE(WaitFor([] { return CGfxTaskItem::GetCachedCount() == 64; }));
    // A handle taken afterwards is a parked one, and holds no item.
    CQelPtr<CGfxTask> reused = CGfxTask::Acquire();
    EXPECT_NE(std::find(released.begin(), released.end(), reused.Get()), released.end());
    EXPECT_FALSE(reused->m_Item);
    EXPECT_EQ(CGfxTask::GetCachedCount(), 63);
}

TEST_F(RenderThread, ManyProducersLoseNoJob)
{
    std::atomic<int> runs{0};
    std::vector<std::thread> producers;
    for (int producer = 0; producer < 8; ++producer)
        producers.emplace_back([&] {
            CQelPtr<CGfxTask> last;
            for (int job = 0; job < 500; ++job)
                last = m_Thread.QueueTask([&] { runs.fetch_add(1, std::memory_order_relaxed); });
            last->Wait();
        });
    for (std::thread& producer : producers)
        producer.join();
    m_Thread.QueueTask(nullptr)->Wait();
    EXPECT_EQ(runs.load(), 8 * 500);
}
