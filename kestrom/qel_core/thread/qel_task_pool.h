// The two process-wide worker pools ("Short Task" for small jobs such as the chunks of parallel loops, "Long
// Task" for lengthy ones) and parallel loops over index ranges. A thread that waits on a task first runs it
// itself when no worker has started it yet; without workers, work runs at once on the submitting thread.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_refcount.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

class CTaskPool;

using TTaskCallable = std::function<void()>;

// One unit of work, recycled through a cache of 64.
struct STaskItem : CQelRefCountedCached<STaskItem, 64>
{
    static constexpr int32_t STATE_QUEUED = 0;
    static constexpr int32_t STATE_RUNNING = 1;
    static constexpr int32_t STATE_DONE = 2;

    // Assigns the callable and the queued state.
    void Reset(TTaskCallable callable);
    // Runs the callable on the calling thread, which must have moved the state from queued to running.
    void Run();
    // Done state; wakes every waiter.
    void MarkDone();
    // Blocks until the done state.
    void WaitUntilDone();
    // Called when the last reference goes, before the item is cached: drops what the callable holds.
    void ReleaseHeld();

    int32_t GetState() const { return m_State.load(std::memory_order_acquire); }
    // Moves queued to running; false when another thread took the item first.
    bool TryClaim();

    TTaskCallable m_Callable;
    // The done state doubles as the done flag; a waiter sleeps on the condition only after registering.
    std::atomic<int32_t> m_State{STATE_QUEUED};
    std::mutex m_Mutex;
    std::condition_variable m_Condition;
    std::atomic<int32_t> m_Waiters{0};
};

// The handle given to the submitter, recycled through a cache of 64.
class CTask : public CQelRefCountedCached<CTask, 64>
{
public:
    CTask() = default;
    // Waits for the work it still holds.
    ~CTask() override;

    // Runs the work here when no worker has started it, else waits until it is done.
    void Wait();
    bool IsDone() const { return !m_Item || m_Item->GetState() == STaskItem::STATE_DONE; }

    // Called when the last reference goes, before the handle is cached: drops the item without waiting
    // (queued work still runs).
    void ReleaseHeld();

    CQelPtr<STaskItem> m_Item;
    CTaskPool* m_Pool = nullptr;
};

using TTaskHandles = CQelArray<CQelPtr<CTask>>;

// One worker thread of a pool.
class CTaskThread
{
public:
    static constexpr int32_t STATE_RUN = 1;
    static constexpr int32_t STATE_STOP = 2;

    CTaskThread() = default;
    CTaskThread(const CTaskThread&) = delete;
    CTaskThread& operator=(const CTaskThread&) = delete;

    // Stores the pool and name, sets the run state and starts the thread; false (logged) when the system
    // refuses the thread.
    static bool Start(CTaskThread* worker, CTaskPool* pool, const std::string& name);
    // The body of the worker thread.
    static void Run(CTaskThread* worker);

    const std::string& GetName() const { return m_Name; }

private:
    friend class CTaskPool;
    friend void StopTaskThreads(CTaskPool& pool, int32_t count);

    CTaskPool* m_Pool = nullptr;
    std::thread m_Thread;
    std::atomic<int32_t> m_State{0};
    std::string m_Name;
    std::atomic<uint32_t> m_WakeSignal{0};  // set by the waker of a sleeping worker
};

class CTaskPool
{
public:
    explicit CTaskPool(const char* name);
    // Stops the workers left (they finish the queued work), then drops what is still queued.
    ~CTaskPool();
    CTaskPool(const CTaskPool&) = delete;
    CTaskPool& operator=(const CTaskPool&) = delete;

    // Runs the item here when it is still queued; false when a worker (or another waiter) took it.
    static bool TryRunHere(CTaskPool* pool, STaskItem* item);

    const std::string& GetName() const { return m_Name; }
    // Workers started and not yet stopped or joined.
    int32_t GetWorkerCount();
    // Workers in the run state: while there are none, submitted work runs on the submitting thread.
    int32_t GetRunningWorkerCount();

    // Appends the items of the handles [first, first + count) to the queue and wakes workers; false, and
    // nothing queued, when no worker is in the run state.
    bool Enqueue(const TTaskHandles& handles, int32_t first, int32_t count);
    bool Enqueue(STaskItem* item);

private:
    friend class CTaskThread;

    // Under m_Mutex.
    CQelPtr<STaskItem> PopFront();
    void WakeOneWorker();
    void WakeAllWorkers();
    static void SignalWorker(CTaskThread* worker);

    friend int32_t StartTaskThreads(CTaskPool& pool, int32_t count);
    friend void StopTaskThreads(CTaskPool& pool, int32_t count);

    std::mutex m_Mutex;
    std::deque<CQelPtr<STaskItem>> m_Queue;  // one reference per queued item
    // The queue's size, for the watching worker to read without the mutex; on a line of its own so that
    // watching does not slow down the submitters' use of the mutex and queue.
    alignas(64) std::atomic<size_t> m_QueuedCount{0};
    char m_QueuedCountLineEnd[64 - sizeof(std::atomic<size_t>)];
    CQelInlineBufArray<CTaskThread*, 7> m_Workers;  // under m_ResizeMutex
    std::string m_Name;
    int32_t m_NextWorkerNumber = 0;      // numbers are never reused
    int32_t m_RunningWorkers = 0;        // under m_Mutex
    CQelArray<CTaskThread*> m_Sleepers;  // under m_Mutex: workers waiting for their wake signal
    int32_t m_WakingWorkers = 0;         // under m_Mutex: signalled and not yet running
    bool m_Spinning = false;             // under m_Mutex: an idle worker watches the queue
    std::mutex m_ResizeMutex;            // one start or stop at a time
};

CTaskPool& GetShortTaskPool();
CTaskPool& GetLongTaskPool();

// Reads the option "taskthreads" (-1 without it) and creates the pools.
bool InitTaskThreads();
// Starts workers in both pools up to a count from the request (negative: one per hardware thread but
// one, clamped to 4..32). Always true.
bool CreateTaskThreadPools(int32_t requested);
// Resizes both pools (negative: one per hardware thread but one); 0 leaves them without workers.
void SetTaskThreadCount(int32_t count);
// The task-thread count that the console command reports and parallel loops use.
int32_t GetTaskThreadCount();
// Whether the console variable "Threading.EnableTaskThreads" lets work go to the workers.
bool AreTaskThreadsEnabled();

// Returns the number of workers started.
int32_t StartTaskThreads(CTaskPool& pool, int32_t count);
// Stops the last count workers; they finish the queued work first.
void StopTaskThreads(CTaskPool& pool, int32_t count);

void SubmitTask(CTaskPool& pool, CQelPtr<CTask>& handle, TTaskCallable callable);
CQelPtr<CTask> StartShortTask(TTaskCallable callable);
CQelPtr<CTask> StartLongTask(TTaskCallable callable);
// count tasks running copies of one callable on the short pool; their handles are appended.
void QueueShortTaskBatch(const TTaskCallable& callable, int32_t count, TTaskHandles& handles);
// Runs every task no worker has started, in array order, then waits for the others.
void WaitForTasks(const TTaskHandles& handles);

// ---------------------------------------------------------------------------------------------------------
// Parallel loops

struct SParallelForRange
{
    int32_t m_Begin = 0;
    int32_t m_End = 0;
    int32_t m_Chunk = 1;
};

// Loop kinds, each with its chunk factor console variable.
constexpr int32_t PARALLEL_FOR_SMALL_EQUAL_SIZED = 0;
constexpr int32_t PARALLEL_FOR_BIG_EQUAL_SIZED = 1;
constexpr int32_t PARALLEL_FOR_SMALL_DIFFERENT_SIZED = 2;
constexpr int32_t PARALLEL_FOR_BIG_DIFFERENT_SIZED = 3;

// Chunks of (end - begin) / (factor of the kind x (hardware threads + 1)), at least 1; other kinds chunk 1.
void MakeParallelForRange(SParallelForRange& range, int32_t begin, int32_t end, int32_t kind);
// The chunk size for a factor and a hardware concurrency (0 when unknown).
int32_t ComputeParallelForChunk(int32_t begin, int32_t end, float factor, uint32_t hardwareConcurrency);

namespace NQelParallelFor
{
// What the jobs of one loop share; lives on the caller's stack until every job is done.
struct SLoopState
{
    std::atomic<int64_t> m_Cursor;
    int64_t m_End;
    int64_t m_Chunk;
    void* m_Body;
    void (*m_RunBody)(void* body, int32_t first, int32_t last);
};

void RunLoop(SLoopState& state, int64_t taskCount);
}  // namespace NQelParallelFor

// Runs body(first, last) over [begin, end) in chunks on the short pool, the calling thread joining in.
template <typename TBody>
void ParallelFor(const SParallelForRange& range, TBody&& body)
{
    if (!AreTaskThreadsEnabled())
    {
        body(range.m_Begin, range.m_End);
        return;
    }
    NQelParallelFor::SLoopState state;
    // 64-bit arithmetic, so a range near the ends of int32 cannot overflow; a chunk below 1 means 1.
    state.m_Chunk = range.m_Chunk < 1 ? 1 : range.m_Chunk;
    state.m_End = range.m_End;
    state.m_Cursor.store(range.m_Begin, std::memory_order_relaxed);
    state.m_Body = const_cast<void*>(static_cast<const void*>(&body));
    state.m_RunBody = [](void* bodyPointer, int32_t first, int32_t last) {
        (*static_cast<std::remove_reference_t<TBody>*>(bodyPointer))(first, last);
    };
    const int64_t chunkCount = (static_cast<int64_t>(range.m_End) - range.m_Begin + state.m_Chunk - 1) / state.m_Chunk;
    const int64_t taskLimit = static_cast<int64_t>(GetTaskThreadCount()) + 1;
    NQelParallelFor::RunLoop(state, chunkCount < taskLimit ? chunkCount : taskLimit);
}
