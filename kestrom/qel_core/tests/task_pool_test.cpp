#include "log/qel_log.h"
#include "qel_testing.h"
#include "settings/qel_commandline.h"
#include "settings/qel_console_command.h"
#include "settings/qel_tweakable.h"
#include "system/qel_system_utils.h"
#include "thread/qel_task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Holds workers inside tasks until it is opened.
class CGate
{
public:
    void Enter()
    {
        m_Entered.fetch_add(1);
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Condition.wait(lock, [this] { return m_Open; });
    }

    void Open()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Open = true;
        m_Condition.notify_all();
    }

    int32_t GetEntered() const { return m_Entered.load(); }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Condition;
    bool m_Open = false;
    std::atomic<int32_t> m_Entered{0};
};

// Restores the process-wide pools and switches after a test.
class TaskPoolTest : public ::testing::Test
{
protected:
    void SetUp() override { m_SavedCount = GetTaskThreadCount(); }

    void TearDown() override
    {
        SetEnableTaskThreads(true);
        SetTaskThreadCount(m_SavedCount);
    }

    static void SetEnableTaskThreads(bool enable)
    {
        CTweakable* variable = FindTweakable("threading.enabletaskthreads");
        ASSERT_NE(variable, nullptr);
        variable->SetFromText(enable ? "1" : "0");
    }

    static SConsoleCommandResult RunCountCommand(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> words = {"Threading.TaskThreadCount"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        SConsoleCommandResult result;
        CConsoleCommandRegistry::CreateGlobal().Execute(result, words);
        return result;
    }

    int32_t m_SavedCount = 0;
};

// Collects stream log lines.
class CCapturingLogger : public CLogger
{
public:
    void Log(uint32_t category, const std::string& file, uint32_t line, const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Lines.push_back(std::to_string(category) + ":" + text);
    }
    void Flush() override {}
    int GetKind() override { return LOGGER_KIND_NULL; }

    std::vector<std::string> TakeLines()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return std::move(m_Lines);
    }

private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Lines;
};

// Checks that [begin, end) was visited exactly once per index and nothing outside it.
void ExpectEveryIndexOnce(const SParallelForRange& range, const std::string& label)
{
    const int64_t count = static_cast<int64_t>(range.m_End) - range.m_Begin;
    std::vector<std::atomic<int32_t>> hits(count > 0 ? static_cast<size_t>(count) : 0);
    std::atomic<int32_t> outside{0};
    ParallelFor(range, [&](int32_t first, int32_t last) {
        for (int64_t index = first; index < last; ++index)
        {
            if (index < range.m_Begin || index >= range.m_End)
                outside.fetch_add(1);
            else
                hits[static_cast<size_t>(index - range.m_Begin)].fetch_add(1);
        }
    });
    EXPECT_EQ(outside.load(), 0) << label;
    int32_t wrong = 0;
    for (const std::atomic<int32_t>& hit : hits)
        wrong += hit.load() != 1;
    EXPECT_EQ(wrong, 0) << label;
}
}  // namespace

TEST_F(TaskPoolTest, ParallelForRunsEveryIndexOnce)
{
    struct SRangeCase
    {
        int32_t m_Begin;
        int32_t m_End;
        int32_t m_Kind;
    };
    static const SRangeCase kRanges[] = {
        {0, 0, 0},    {0, 1, 0},      {5, 6, 1},     {0, 10, 0}, {0, 1000, 0},    {-50, 77, 2},
        {0, 1000, 7}, {3, 100003, 1}, {0, 65537, 3}, {10, 5, 0}, {-1000, -10, 2}, {0, 1000000, 0},
    };
    for (const int32_t threads : {0, 1, 3, 7, 15})
    {
        SetTaskThreadCount(threads);
        ASSERT_EQ(GetTaskThreadCount(), threads);
        for (const SRangeCase& rangeCase : kRanges)
        {
            SParallelForRange range;
            MakeParallelForRange(range, rangeCase.m_Begin, rangeCase.m_End, rangeCase.m_Kind);
            ExpectEveryIndexOnce(range, std::to_string(threads) + " threads [" + std::to_string(rangeCase.m_Begin) +
                                            ", " + std::to_string(rangeCase.m_End) + ") kind " +
                                            std::to_string(rangeCase.m_Kind));
        }
        // Chunk sizes chosen by hand, including ones that need not divide the range.
        for (const int32_t chunk : {1, 3, 64, 999, 1000, 5000, 0, -4})
        {
            const SParallelForRange range = {17, 1017, chunk};
            ExpectEveryIndexOnce(range, std::to_string(threads) + " threads chunk " + std::to_string(chunk));
        }
    }
}

TEST_F(TaskPoolTest, ParallelForNearTheEndsOfTheIndexRange)
{
    SetTaskThreadCount(7);
    const SParallelForRange top = {INT_MAX - 1000, INT_MAX, 7};
    ExpectEveryIndexOnce(top, "top");
    const SParallelForRange bottom = {INT_MIN, INT_MIN + 1000, 300};
    ExpectEveryIndexOnce(bottom, "bottom");
    const SParallelForRange hugeChunk = {INT_MAX - 10, INT_MAX, INT_MAX};
    ExpectEveryIndexOnce(hugeChunk, "huge chunk");
}

TEST_F(TaskPoolTest, WithoutWorkersTheCallerRunsEverything)
{
    SetTaskThreadCount(0);
    EXPECT_EQ(GetShortTaskPool().GetWorkerCount(), 0);
    EXPECT_EQ(GetLongTaskPool().GetWorkerCount(), 0);

    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int32_t> foreign{0};
    SParallelForRange range;
    MakeParallelForRange(range, 0, 100000, 0);
    ParallelFor(range, [&](int32_t, int32_t) {
        if (std::this_thread::get_id() != caller)
            foreign.fetch_add(1);
    });
    EXPECT_EQ(foreign.load(), 0);

    // Submitted work has run before the submission returns.
    bool ran = false;
    std::thread::id runner;
    CQelPtr<CTask> task = StartShortTask([&] {
        ran = true;
        runner = std::this_thread::get_id();
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(runner, caller);
    EXPECT_TRUE(task->IsDone());
    task->Wait();
    CQelPtr<CTask> longTask = StartLongTask([&] { runner = std::thread::id(); });
    EXPECT_EQ(runner, std::thread::id());
}

TEST_F(TaskPoolTest, DisabledTaskThreadsRunOnTheSubmittingThread)
{
    SetTaskThreadCount(4);
    SetEnableTaskThreads(false);
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id runner;
    CQelPtr<CTask> task = StartShortTask([&] { runner = std::this_thread::get_id(); });
    EXPECT_EQ(runner, caller);

    int32_t calls = 0;
    const SParallelForRange range = {0, 1000, 10};
    ParallelFor(range, [&](int32_t first, int32_t last) {
        ++calls;
        EXPECT_EQ(first, 0);
        EXPECT_EQ(last, 1000);
    });
    EXPECT_EQ(calls, 1);
}

TEST_F(TaskPoolTest, WorkersAreNamedAfterTheirPool)
{
    SetTaskThreadCount(0);
    SetTaskThreadCount(2);
    CGate gate;
    std::mutex namesMutex;
    std::vector<std::string> names;
    auto recordName = [&] {
        {
            std::lock_guard<std::mutex> lock(namesMutex);
            names.push_back(GetCurrentThreadName());
        }
        gate.Enter();
    };
    // Both workers of each pool are held, so each records its own name.
    std::vector<CQelPtr<CTask>> tasks;
    for (int32_t index = 0; index < 2; ++index)
    {
        tasks.push_back(StartShortTask(recordName));
        tasks.push_back(StartLongTask(recordName));
    }
    ASSERT_TRUE(WaitFor([&] { return gate.GetEntered() == 4; }));
    gate.Open();
    for (CQelPtr<CTask>& task : tasks)
        task->Wait();
    int32_t shortNames = 0;
    int32_t longNames = 0;
    for (const std::string& name : names)
    {
        shortNames += name.rfind("Short Task ", 0) == 0;
        longNames += name.rfind("Long Task ", 0) == 0;
    }
    EXPECT_EQ(shortNames, 2);
    EXPECT_EQ(longNames, 2);
}

TEST(TaskPool, WorkerNumbersAreNeverReused)
{
    CTaskPool pool("Test Pool");
    ASSERT_EQ(StartTaskThreads(pool, 2), 2);
    StopTaskThreads(pool, 2);
    ASSERT_EQ(StartTaskThreads(pool, 1), 1);
    CGate gate;
    std::string name;
    CQelPtr<CTask> task;
    SubmitTask(pool, task, [&] {
        name = GetCurrentThreadName();
        gate.Enter();
    });
    // Entered on the worker, since this thread has not waited yet.
    ASSERT_TRUE(WaitFor([&] { return gate.GetEntered() == 1; }));
    gate.Open();
    task->Wait();
    EXPECT_EQ(name, "Test Pool 2");

    EXPECT_EQ(StartTaskThreads(pool, 0), 0);
    EXPECT_EQ(StartTaskThreads(pool, -3), 0);
    StopTaskThreads(pool, 100);  // more than there are
    EXPECT_EQ(pool.GetWorkerCount(), 0);
}

TEST(TaskPool, StoppingWithWorkQueuedStillRunsTheWork)
{
    CTaskPool pool("Stop Pool");
    ASSERT_EQ(StartTaskThreads(pool, 2), 2);
    CGate gate;
    CQelPtr<CTask> first;
    CQelPtr<CTask> second;
    SubmitTask(pool, first, [&gate] { gate.Enter(); });
    SubmitTask(pool, second, [&gate] { gate.Enter(); });
    ASSERT_TRUE(WaitFor([&] { return gate.GetEntered() == 2; }));

    // Queued behind the held workers; the handles are dropped, so no waiter runs them.
    std::atomic<int32_t> ran{0};
    for (int32_t index = 0; index < 50; ++index)
    {
        CQelPtr<CTask> handle;
        SubmitTask(pool, handle, [&ran] { ran.fetch_add(1); });
    }
    EXPECT_EQ(ran.load(), 0);

    std::thread stopper([&pool] { StopTaskThreads(pool, 2); });
    ASSERT_TRUE(WaitFor([&] { return pool.GetRunningWorkerCount() == 0; }));
    // Asked to stop with 50 items queued; new work now runs on the submitting thread.
    bool ranHere = false;
    CQelPtr<CTask> late;
    SubmitTask(pool, late, [&ranHere] { ranHere = true; });
    EXPECT_TRUE(ranHere);
    gate.Open();
    stopper.join();
    EXPECT_EQ(ran.load(), 50);
    EXPECT_EQ(pool.GetWorkerCount(), 0);
    first->Wait();
    second->Wait();
}

TEST(TaskPool, WaitForTasksRunsUntakenWorkHereInArrayOrder)
{
    CTaskPool pool("Wait Pool");
    ASSERT_EQ(StartTaskThreads(pool, 1), 1);
    CGate gate;
    CQelPtr<CTask> blocker;
    SubmitTask(pool, blocker, [&gate] { gate.Enter(); });
    ASSERT_TRUE(WaitFor([&] { return gate.GetEntered() == 1; }));

    const std::thread::id caller = std::this_thread::get_id();
    std::vector<int32_t> order;
    std::atomic<int32_t> foreign{0};
    CQelInlineBufArray<CQelPtr<CTask>, 8> handles;
    for (int32_t index = 0; index < 20; ++index)
    {
        CQelPtr<CTask> handle;
        SubmitTask(pool, handle, [&order, &foreign, caller, index] {
            if (std::this_thread::get_id() != caller)
                foreign.fetch_add(1);
            order.push_back(index);
        });
        handles.Add(handle);
    }
    WaitForTasks(handles);
    EXPECT_EQ(foreign.load(), 0);
    ASSERT_EQ(order.size(), 20u);
    for (int32_t index = 0; index < 20; ++index)
        EXPECT_EQ(order[index], index);

    // The worker later takes the entries the caller ran and drops them without running them again.
    gate.Open();
    blocker->Wait();
    CQelPtr<CTask> after;
    SubmitTask(pool, after, [] {});
    after->Wait();
    EXPECT_EQ(order.size(), 20u);
    StopTaskThreads(pool, 1);
}

TEST(TaskPool, ATaskWaitingForQueuedWorkRunsItItself)
{
    CTaskPool pool("Nested Pool");
    ASSERT_EQ(StartTaskThreads(pool, 1), 1);
    std::atomic<bool> innerRan{false};
    CQelPtr<CTask> outer;
    SubmitTask(pool, outer, [&] {
        // The only worker is busy here, so the inner task can only run if this wait runs it.
        CQelPtr<CTask> inner;
        SubmitTask(pool, inner, [&innerRan] { innerRan = true; });
        inner->Wait();
    });
    outer->Wait();
    EXPECT_TRUE(innerRan.load());
    StopTaskThreads(pool, 1);
}

TEST(TaskPool, ReleasingAHandleDoesNotWaitAndTheWorkStillRuns)
{
    CTaskPool pool("Release Pool");
    ASSERT_EQ(StartTaskThreads(pool, 1), 1);
    CGate gate;
    CQelPtr<CTask> blocker;
    SubmitTask(pool, blocker, [&gate] { gate.Enter(); });
    ASSERT_TRUE(WaitFor([&] { return gate.GetEntered() == 1; }));
    std::atomic<int32_t> ran{0};
    {
        CQelPtr<CTask> dropped;
        SubmitTask(pool, dropped, [&ran] { ran.fetch_add(1); });
    }
    EXPECT_EQ(ran.load(), 0);
    gate.Open();
    ASSERT_TRUE(WaitFor([&] { return ran.load() == 1; }));
    blocker->Wait();
    StopTaskThreads(pool, 1);
}

TEST(TaskPool, CapturedStateIsReleasedBeforeTheWaiterResumes)
{
    CTaskPool pool("Capture Pool");
    ASSERT_EQ(StartTaskThreads(pool, 2), 2);
    for (int32_t round = 0; round < 100; ++round)
    {
        std::shared_ptr<int32_t> shared = std::make_shared<int32_t>(round);
        std::weak_ptr<int32_t> watcher = shared;
        CQelPtr<CTask> task;
        SubmitTask(pool, task, [held = std::move(shared)] { (void)*held; });
        task->Wait();
        EXPECT_TRUE(watcher.expired()) << round;
    }
    StopTaskThreads(pool, 2);
}

TEST(TaskPool, EmptyCallableIsLoggedNotCalled)
{
    CTaskPool pool("Empty Pool");
    CQelPtr<CTask> task;
    SubmitTask(pool, task, TTaskCallable());
    EXPECT_TRUE(task->IsDone());
}

TEST(TaskPool, ManyThreadsSubmitAndWaitWhileThePoolsResize)
{
    CTaskPool pool("Busy Pool");
    ASSERT_EQ(StartTaskThreads(pool, 3), 3);
    std::atomic<int64_t> sum{0};
    std::atomic<bool> stop{false};
    std::thread resizer([&] {
        int32_t round = 0;
        while (!stop.load())
        {
            if (++round % 2)
                StartTaskThreads(pool, 2);
            else
                StopTaskThreads(pool, 2);
        }
    });
    std::vector<std::thread> submitters;
    for (int32_t thread = 0; thread < 4; ++thread)
    {
        submitters.emplace_back([&] {
            for (int32_t index = 1; index <= 2000; ++index)
            {
                CQelPtr<CTask> task;
                SubmitTask(pool, task, [&sum, index] { sum.fetch_add(index); });
                if (index % 3 != 0)
                    task->Wait();
            }
        });
    }
    for (std::thread& submitter : submitters)
        submitter.join();
    stop = true;
    resizer.join();
    StopTaskThreads(pool, pool.GetWorkerCount());
    EXPECT_EQ(sum.load(), 4 * (2000 * 2001 / 2));
}

TEST_F(TaskPoolTest, BatchHandlesAreAppended)
{
    SetTaskThreadCount(3);
    std::atomic<int32_t> runs{0};
    CQelArray<CQelPtr<CTask>> handles;
    handles.Add(StartShortTask([] {}));
    QueueShortTaskBatch([&runs] { runs.fetch_add(1); }, 40, handles);
    QueueShortTaskBatch([&runs] { runs.fetch_add(1); }, 0, handles);
    QueueShortTaskBatch([&runs] { runs.fetch_add(1); }, -2, handles);
    ASSERT_EQ(handles.GetSize(), 41);
    WaitForTasks(handles);
    EXPECT_EQ(runs.load(), 40);
    for (const CQelPtr<CTask>& handle : handles)
        EXPECT_TRUE(handle->IsDone());
}

TEST_F(TaskPoolTest, ParallelForChunks)
{
    struct SCase
    {
        int32_t m_Begin;
        int32_t m_End;
        float m_Factor;
        uint32_t m_Hardware;
        int32_t m_Chunk;
    };
    const SCase kCases[] = {
        {0, 1000, 2.0f, 8, 55},     // divisor 2.0 * 9 = 18
        {0, 10, 2.0f, 8, 1},        //
        {0, 1000, 20.0f, 8, 5},     // divisor 180
        {0, 1000, 2.0f, 0, 100},    // unknown hardware counts as 4: divisor 2.0 * 5
        {0, 1000, 0.0f, 8, 1000},   // the divisor is at least 1
        {0, 1000, -5.0f, 8, 1000},  //
        {0, 1000, NAN, 8, 1000},    //
        {0, 1000, INFINITY, 8, 1},  //
        {1000, 0, 2.0f, 8, 1},      //
        {INT_MIN, INT_MAX, 1e-30f, 8, INT_MAX},
    };
    for (const SCase& testCase : kCases)
        EXPECT_EQ(ComputeParallelForChunk(testCase.m_Begin, testCase.m_End, testCase.m_Factor, testCase.m_Hardware),
                  testCase.m_Chunk)
            << testCase.m_Begin << ".." << testCase.m_End << " factor " << testCase.m_Factor;

    SParallelForRange range;
    MakeParallelForRange(range, 0, 1000, 7);
    EXPECT_EQ(range.m_Chunk, 1);
    EXPECT_EQ(range.m_Begin, 0);
    EXPECT_EQ(range.m_End, 1000);
    MakeParallelForRange(range, 0, 1000, -1);
    EXPECT_EQ(range.m_Chunk, 1);

    // The factors follow their console variables.
    CTweakable* factor = FindTweakable("ParallelFor.BigDifferentSized");
    ASSERT_NE(factor, nullptr);
    const std::string saved = factor->GetValueText();
    factor->SetFromText("0");
    MakeParallelForRange(range, 0, 1000, 3);
    EXPECT_EQ(range.m_Chunk, 1000);
    factor->SetFromText(saved);
    MakeParallelForRange(range, 0, 1000, 3);
    EXPECT_EQ(range.m_Chunk, ComputeParallelForChunk(0, 1000, 20.0f, std::thread::hardware_concurrency()));
}

TEST_F(TaskPoolTest, ConsoleVariablesAreRegistered)
{
    struct SCase
    {
        const char* m_Name;
        const char* m_Value;
    };
    static const SCase kCases[] = {
        {"Threading.EnableTaskThreads", "1"},    {"ParallelFor.SmallEqualSized", "2"},
        {"ParallelFor.BigEqualSized", "2"},      {"ParallelFor.SmallDifferentSized", "20"},
        {"ParallelFor.BigDifferentSized", "20"},
    };
    for (const SCase& testCase : kCases)
    {
        CTweakable* variable = FindTweakable(testCase.m_Name);
        ASSERT_NE(variable, nullptr) << testCase.m_Name;
        EXPECT_EQ(variable->GetName(), testCase.m_Name);
        EXPECT_EQ(variable->GetValueText(), testCase.m_Value) << testCase.m_Name;
    }
    CTweakableNumber<float>* factor = FindTweakable("ParallelFor.SmallEqualSized")->As<CTweakableNumber<float>>();
    ASSERT_NE(factor, nullptr);
    EXPECT_EQ(factor->GetMinimum(), -FLT_MAX);
    EXPECT_EQ(factor->GetMaximum(), FLT_MAX);
}

TEST_F(TaskPoolTest, TaskThreadCountCommand)
{
    const SConsoleCommand* command = CConsoleCommandRegistry::CreateGlobal().FindCommand("threading.taskthreadcount");
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->m_Released);
    EXPECT_STREQ(command->m_Help, "Set or get the number of task threads");
    EXPECT_EQ(command->m_ArgumentCount, 1);
    EXPECT_STREQ(command->m_Usages[0], "The number of task threads");
    EXPECT_EQ(command->m_Usages[1], nullptr);

    struct SCase
    {
        std::vector<std::string> m_Arguments;
        bool m_Success;
        const char* m_Message;
    };
    const SCase kCases[] = {
        {{"3"}, true, "3"},
        {{}, true, "3"},
        {{"00"}, true, "0"},
        {{"5abc"}, true, "5"},
        {{"abc"}, false, "Use Threading.TaskThreadCount [count]."},
        {{""}, false, "Use Threading.TaskThreadCount [count]."},
        {{"1", "2"}, false, "Use Threading.TaskThreadCount [count]."},
        {{"2"}, true, "2"},
        {{"0"}, true, "0"},
    };
    for (const SCase& testCase : kCases)
    {
        const SConsoleCommandResult result = RunCountCommand(testCase.m_Arguments);
        const std::string label = testCase.m_Arguments.empty() ? "<none>" : testCase.m_Arguments[0];
        EXPECT_EQ(result.m_Success, testCase.m_Success) << label;
        EXPECT_EQ(result.m_Message, testCase.m_Message) << label;
    }
    EXPECT_EQ(GetShortTaskPool().GetWorkerCount(), 0);
    EXPECT_EQ(GetLongTaskPool().GetWorkerCount(), 0);

    // A negative count selects one worker per hardware thread but one.
    const uint32_t hardware = std::thread::hardware_concurrency();
    const int32_t expected = hardware == 0 ? 3 : static_cast<int32_t>(hardware) - 1;
    EXPECT_EQ(RunCountCommand({"-1"}).m_Message, std::to_string(expected));
    EXPECT_EQ(GetShortTaskPool().GetWorkerCount(), expected);

    // A count beyond reason is held to the limit instead of exhausting the system.
    EXPECT_EQ(RunCountCommand({"99999999999"}).m_Message, "256");
}

TEST_F(TaskPoolTest, CreatingThePoolsClampsTheRequestAndLogs)
{
    CCapturingLogger* logger = new CCapturingLogger;
    InstallGlobalLogger(logger);
    struct SCase
    {
        int32_t m_Requested;
        int32_t m_Count;
        const char* m_Line;
    };
    static const SCase kCases[] = {
        {1, 4, "8192: Creating 4 (1) task threads\n"},
        {100, 32, "8192: Creating 32 (100) task threads\n"},
        {0, 4, "8192: Creating 4 (0) task threads\n"},
        {6, 6, "8192: Creating 6 (6) task threads\n"},
    };
    for (const SCase& testCase : kCases)
    {
        SetTaskThreadCount(0);
        EXPECT_TRUE(CreateTaskThreadPools(testCase.m_Requested));
        EXPECT_EQ(GetTaskThreadCount(), testCase.m_Count);
        EXPECT_EQ(GetShortTaskPool().GetWorkerCount(), testCase.m_Count);
        EXPECT_EQ(GetLongTaskPool().GetWorkerCount(), testCase.m_Count);
        EXPECT_EQ(logger->TakeLines(), std::vector<std::string>{testCase.m_Line});
    }
    // A second call only tops the pools up.
    EXPECT_TRUE(CreateTaskThreadPools(4));
    EXPECT_EQ(GetShortTaskPool().GetWorkerCount(), 6);

    SetTaskThreadCount(0);
    const uint32_t hardware = std::thread::hardware_concurrency();
    const int32_t request = hardware == 0 ? 3 : static_cast<int32_t>(hardware) - 1;
    logger->TakeLines();
    EXPECT_TRUE(CreateTaskThreadPools(-1));
    const int32_t count = std::clamp(request, 4, 32);
    EXPECT_EQ(logger->TakeLines(), std::vector<std::string>{"8192: Creating " + std::to_string(count) + " (" +
                                                            std::to_string(request) + ") task threads\n"});
    UninstallGlobalLogger();
}

TEST_F(TaskPoolTest, InitReadsTheTaskThreadsOption)
{
    const uint32_t hardware = std::thread::hardware_concurrency();
    const int32_t defaultCount = std::clamp(hardware == 0 ? 3 : static_cast<int32_t>(hardware) - 1, 4, 32);
    struct SCase
    {
        std::vector<const char*> m_Arguments;
        int32_t m_Count;
    };
    const SCase kCases[] = {
        {{"dravik", "-taskthreads=1"}, 4},
        {{"dravik", "-taskthreads=100"}, 32},
        {{"dravik", "-taskthreads=abc"}, 4},
        {{"dravik", "-taskthreads"}, 4},
        {{"dravik", "-taskthreads=9", "-taskthreads=5"}, 9},
        {{"dravik", "-other=1"}, defaultCount},
        {{"dravik"}, defaultCount},
    };
    for (const SCase& testCase : kCases)
    {
        SetTaskThreadCount(0);
        ASSERT_TRUE(CreateCommandLine(static_cast<int>(testCase.m_Arguments.size()), testCase.m_Arguments.data()));
        EXPECT_TRUE(InitTaskThreads());
        EXPECT_EQ(GetTaskThreadCount(), testCase.m_Count) << testCase.m_Arguments.back();
        DestroyCommandLine();
    }
    // Without a command line the request is the default one.
    SetTaskThreadCount(0);
    EXPECT_TRUE(InitTaskThreads());
    EXPECT_EQ(GetTaskThreadCount(), defaultCount);
}

TEST(TaskPool, AWorkerCannotStopItself)
{
    CTaskPool pool("Self Pool");
    ASSERT_EQ(StartTaskThreads(pool, 1), 1);
    CGate gate;
    CQelPtr<CTask> task;
    SubmitTask(pool, task, [&] {
        gate.Enter();
        StopTaskThreads(pool, 1);
    });
    // Entered on the worker, so the stop below runs there.
    ASSERT_TRUE(WaitFor([&] { return gate.GetEntered() == 1; }));
    gate.Open();
    task->Wait();
    EXPECT_EQ(pool.GetWorkerCount(), 1);
    StopTaskThreads(pool, 1);
    EXPECT_EQ(pool.GetWorkerCount(), 0);
}
