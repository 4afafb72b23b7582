#include "thread/qel_task_pool.h"

#include "log/qel_log.h"
#include "log/qel_log_stream.h"
#include "platform_thread.h"
#include "settings/qel_commandline.h"
#include "settings/qel_console_command.h"
#include "settings/qel_tweakable.h"
#include "system/qel_system_utils.h"
#include "text/qel_text.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <system_error>

namespace
{
// Bound to "Threading.EnableTaskThreads"; like every console variable it is read without synchronisation.
bool s_EnableTaskThreads = true;

struct SParallelForFactorRow
{
    const char* m_Name;
    float m_Default;
};

// name, default chunk factor; the row index is the loop kind
const SParallelForFactorRow kParallelForFactorRows[] = {
    {"ParallelFor.SmallEqualSized", 2.0f},
    {"ParallelFor.BigEqualSized", 2.0f},
    {"ParallelFor.SmallDifferentSized", 20.0f},
    {"ParallelFor.BigDifferentSized", 20.0f},
};
constexpr int32_t kParallelForKindCount = static_cast<int32_t>(std::size(kParallelForFactorRows));
float s_ParallelForFactors[kParallelForKindCount] = {2.0f, 2.0f, 20.0f, 20.0f};

std::atomic<int32_t> s_TaskThreadCount{0};

// A count typed into the console must not make the process start threads until the system gives out.
constexpr int32_t kMaximumTaskThreadCount = 256;

// Pauses a waiter and the watching idle worker spin before they sleep (a few tens of microseconds).
constexpr int32_t kWaiterSpinCount = 2000;
constexpr int32_t kWorkerSpinCount = 2000;
// Pauses the watching worker leaves a submitter to take back its own task.
constexpr int32_t kWorkerGraceCount = 128;

inline void PauseProcessor()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

// A thread that finds a pool or item mutex held waits for it by spinning: sleeping on it would make the
// thread holding it pay for a wake-up call when it unlocks.
void LockWithoutSleeping(std::unique_lock<std::mutex>& lock)
{
    for (int32_t spin = 0; spin < kWorkerSpinCount; ++spin)
    {
        if (lock.try_lock())
            return;
        PauseProcessor();
    }
    lock.lock();
}

// The pool and item mutexes are held for a few instructions only; waiting for them by spinning first spares
// both sides a system call.
std::unique_lock<std::mutex> LockBriefly(std::mutex& mutex)
{
    std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
    LockWithoutSleeping(lock);
    return lock;
}

constexpr const char* kTaskThreadCountUsage = "Use Threading.TaskThreadCount [count].";

int32_t GetDefaultTaskThreadRequest()
{
    const uint32_t hardwareThreads = std::thread::hardware_concurrency();
    return hardwareThreads == 0 ? 3 : static_cast<int32_t>(hardwareThreads) - 1;
}

int32_t SaturateToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

SConsoleCommandResult* TaskThreadCountCommand(SConsoleCommandResult& result, const std::vector<std::string>& arguments)
{
    char digits[INT64_DECIMAL_BUFFER_SIZE];
    if (arguments.empty())
    {
        Int64ToDecimal(GetTaskThreadCount(), digits);
        result.m_Success = true;
        result.m_Message = digits;
        return &result;
    }
    if (arguments.size() == 1)
    {
        const std::string& argument = arguments[0];
        const int32_t count = SaturateToInt32(StringToInt64(argument));
        // An empty word (a trailing space on the console line) is no number, not a request for 0.
        if (count != 0 || (!argument.empty() && IsAllDigits(argument)))
        {
            SetTaskThreadCount(count);
            Int64ToDecimal(GetTaskThreadCount(), digits);
            result.m_Success = true;
            result.m_Message = digits;
            return &result;
        }
    }
    result.m_Success = false;
    result.m_Message = kTaskThreadCountUsage;
    return &result;
}

void RegisterTaskThreadCountCommand()
{
    // released, name, alias count, aliases, help, handler, argument count, usage texts
    static const SConsoleCommandDefinition kDefinition = {
        true, "Threading.TaskThreadCount",   0, {}, "Set or get the number of task threads", &TaskThreadCountCommand,
        1,    {"The number of task threads"}};
    CConsoleCommandRegistry::CreateGlobal().RegisterSimpleCommand(kDefinition);
}

// Console variables and the console command of the pools, registered before main runs.
struct STaskRegistration
{
    STaskRegistration()
    {
        RegisterBoolTweakable("Threading.EnableTaskThreads", &s_EnableTaskThreads);
        for (int32_t kind = 0; kind < kParallelForKindCount; ++kind)
        {
            s_ParallelForFactors[kind] = kParallelForFactorRows[kind].m_Default;
            RegisterFloatTweakable(kParallelForFactorRows[kind].m_Name, &s_ParallelForFactors[kind], -FLT_MAX, FLT_MAX);
        }
        RegisterTaskThreadCountCommand();
    }
};
const STaskRegistration s_TaskRegistration;
}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Items and handles

void STaskItem::Reset(TTaskCallable callable)
{
    // A reset item is not shared yet, so no lock is needed here.
    m_Callable = std::move(callable);
    m_State.store(STATE_QUEUED, std::memory_order_relaxed);
}

bool STaskItem::TryClaim()
{
    int32_t expected = STATE_QUEUED;
    return m_State.compare_exchange_strong(expected, STATE_RUNNING, std::memory_order_acq_rel);
}

void STaskItem::Run()
{
    if (!m_Callable)
    {
        QEL_LOG_ERROR("A task was submitted without work");
        return;
    }
    m_Callable();
    // What the work captured goes before anyone waiting sees it done.
    m_Callable = nullptr;
}

void STaskItem::MarkDone()
{
    m_State.store(STATE_DONE, std::memory_order_seq_cst);
    // Either a waiter registered before the done state was stored and is woken here, or it registers after
    // and sees the done state before it sleeps.
    if (m_Waiters.load(std::memory_order_seq_cst) == 0)
        return;
    const std::unique_lock<std::mutex> lock = LockBriefly(m_Mutex);
    m_Condition.notify_all();
}

void STaskItem::WaitUntilDone()
{
    // Short work is often finished within a few hundred pauses; that is cheaper than sleeping on the mutex.
    for (int32_t spin = 0; spin < kWaiterSpinCount; ++spin)
    {
        if (GetState() == STATE_DONE)
            return;
        PauseProcessor();
    }
    m_Waiters.fetch_add(1, std::memory_order_seq_cst);
    {
        std::unique_lock<std::mutex> lock = LockBriefly(m_Mutex);
        m_Condition.wait(lock, [this] { return GetState() == STATE_DONE; });
    }
    m_Waiters.fetch_sub(1, std::memory_order_relaxed);
}

void STaskItem::ReleaseHeld()
{
    m_Callable = nullptr;
}

CTask::~CTask()
{
    if (m_Item)
        Wait();
}

void CTask::Wait()
{
    if (!m_Item)
        return;
    CTaskPool::TryRunHere(m_Pool, m_Item.Get());
    if (m_Item->GetState() != STaskItem::STATE_DONE)
        m_Item->WaitUntilDone();
}

void CTask::ReleaseHeld()
{
    m_Item.Reset();
    m_Pool = nullptr;
}

namespace
{
CQelPtr<STaskItem> GetTaskItem(TTaskCallable callable)
{
    CQelPtr<STaskItem> item = STaskItem::Acquire();
    item->Reset(std::move(callable));
    return item;
}

CQelPtr<CTask> MakeTaskHandle(CTaskPool& pool, CQelPtr<STaskItem> item)
{
    CQelPtr<CTask> handle = CTask::Acquire();
    handle->m_Item = std::move(item);
    handle->m_Pool = &pool;
    return handle;
}

void RunHere(STaskItem& item)
{
    item.m_State.store(STaskItem::STATE_RUNNING, std::memory_order_relaxed);
    item.Run();
    item.MarkDone();
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Workers and pools

bool CTaskThread::Start(CTaskThread* worker, CTaskPool* pool, const std::string& name)
{
    worker->m_Pool = pool;
    worker->m_State.store(STATE_RUN);
    worker->m_Name = name;
    try
    {
        worker->m_Thread = std::thread(&CTaskThread::Run, worker);
    }
    catch (const std::system_error&)
    {
        QEL_LOG_ERROR("Failed to start task thread '%s'", name.c_str());
        return false;
    }
    const std::unique_lock<std::mutex> lock = LockBriefly(pool->m_Mutex);
    ++pool->m_RunningWorkers;
    return true;
}

void CTaskThread::Run(CTaskThread* worker)
{
    SetCurrentThreadName(worker->m_Name.c_str());
    // Not tied to the processor of a pinned main thread that started it.
    PlatformUseProcessProcessors();
    // So that an overflow of this thread's stack still reaches the crash handler.
    const CPlatformThreadCrashStack crashStack;
    CTaskPool& pool = *worker->m_Pool;
    std::unique_lock<std::mutex> lock = LockBriefly(pool.m_Mutex);
    // Cleared when watching ends without seeing work, so an idle pool settles down to sleep.
    bool mayWatch = true;
    bool cameFromWatching = false;
    for (;;)
    {
        while (pool.m_Queue.empty())
        {
            // A worker asked to stop still takes work until the queue is empty.
            if (worker->m_State.load() != STATE_RUN)
                return;
            if (mayWatch && !pool.m_Spinning)
            {
                mayWatch = false;
                // One idle worker per pool keeps watching the queue for a short while, so that a steady stream
                // of small tasks needs no wake-up call per task.
                pool.m_Spinning = true;
                lock.unlock();
                for (int32_t spin = 0; spin < kWorkerSpinCount; ++spin)
                {
                    if (worker->m_State.load(std::memory_order_relaxed) != STATE_RUN)
                        break;
                    if (pool.m_QueuedCount.load(std::memory_order_relaxed) != 0)
                    {
                        // A submitter that waits right away runs its task itself more cheaply than a worker
                        // can; give it that moment before competing for the task.
                        for (int32_t grace = 0; grace < kWorkerGraceCount; ++grace)
                            PauseProcessor();
                        if (pool.m_QueuedCount.load(std::memory_order_relaxed) != 0)
                        {
                            mayWatch = true;
                            cameFromWatching = true;
                            break;
                        }
                        spin = 0;
                    }
                    PauseProcessor();
                }
                LockWithoutSleeping(lock);
                pool.m_Spinning = false;
                continue;
            }
            // Each worker sleeps on a signal of its own, so that waking many at once does not make them queue
            // up for the pool mutex one wake-up call after the other.
            worker->m_WakeSignal.store(0, std::memory_order_relaxed);
            pool.m_Sleepers.Add(worker);
            lock.unlock();
            worker->m_WakeSignal.wait(0, std::memory_order_acquire);
            LockWithoutSleeping(lock);
            if (pool.m_WakingWorkers > 0)
                --pool.m_WakingWorkers;
            mayWatch = true;
        }
        CQelPtr<STaskItem> item = pool.PopFront();
        const bool claimed = item->TryClaim();
        // More work waits, or this worker stops watching the queue: another one takes over, woken here
        // rather than by the next submitter.
        if (!pool.m_Queue.empty() || cameFromWatching)
            pool.WakeOneWorker();
        cameFromWatching = false;
        lock.unlock();
        if (claimed)
        {
            item->Run();
            item->MarkDone();
        }
        item.Reset();
        LockWithoutSleeping(lock);
    }
}

CTaskPool::CTaskPool(const char* name) : m_Name(name)
{
    // The worker array frees its heap buffer through the default allocator when a static pool is destroyed
    // at exit; made first, the allocator is destroyed after the pool.
    GetDefaultAllocator();
}

CTaskPool::~CTaskPool()
{
    StopTaskThreads(*this, GetWorkerCount());
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Queue.clear();
    m_QueuedCount.store(0, std::memory_order_relaxed);
}

int32_t CTaskPool::GetWorkerCount()
{
    std::lock_guard<std::mutex> lock(m_ResizeMutex);
    return m_Workers.GetSize();
}

int32_t CTaskPool::GetRunningWorkerCount()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_RunningWorkers;
}

bool CTaskPool::TryRunHere(CTaskPool* pool, STaskItem* item)
{
    // Tested without the pool mutex first, confirmed under it.
    if (!item || item->GetState() != STaskItem::STATE_QUEUED)
        return false;
    if (pool)
    {
        const std::unique_lock<std::mutex> lock = LockBriefly(pool->m_Mutex);
        if (!item->TryClaim())
            return false;
        // An item is queued once at most, and only while it is in the queued state.
        // Searched from the back: a waiter usually waits for what it submitted last.
        for (auto entry = pool->m_Queue.rbegin(); entry != pool->m_Queue.rend(); ++entry)
        {
            if (entry->Get() == item)
            {
                pool->m_Queue.erase(std::next(entry).base());
                pool->m_QueuedCount.store(pool->m_Queue.size(), std::memory_order_relaxed);
                break;
            }
        }
    }
    else if (!item->TryClaim())
    {
        return false;
    }
    item->Run();
    item->MarkDone();
    return true;
}

bool CTaskPool::Enqueue(STaskItem* item)
{
    const std::unique_lock<std::mutex> lock = LockBriefly(m_Mutex);
    // Checked under the pool mutex: a stop that has not yet reached every worker still leaves one that
    // empties the queue before it ends, so queued work is never stranded.
    if (m_RunningWorkers == 0)
        return false;
    m_Queue.emplace_back(item);
    m_QueuedCount.store(m_Queue.size(), std::memory_order_relaxed);
    WakeOneWorker();
    return true;
}

void CTaskPool::WakeOneWorker()
{
    // A watching worker sees the work by itself, and a worker already woken takes the queue until it is
    // empty (waking the next one while more is left); a wake-up call is only needed without either.
    if (m_Spinning || m_WakingWorkers > 0 || m_Sleepers.IsEmpty())
        return;
    // The worker that slept last, whose caches are the warmest.
    CTaskThread* worker = m_Sleepers[m_Sleepers.GetSize() - 1];
    m_Sleepers.Resize(m_Sleepers.GetSize() - 1);
    ++m_WakingWorkers;
    SignalWorker(worker);
}

void CTaskPool::WakeAllWorkers()
{
    for (CTaskThread* worker : m_Sleepers)
    {
        ++m_WakingWorkers;
        SignalWorker(worker);
    }
    m_Sleepers.Clear();
}

void CTaskPool::SignalWorker(CTaskThread* worker)
{
    // Under the pool mutex: the worker cannot be stopped and deleted before the signal is out.
    worker->m_WakeSignal.store(1, std::memory_order_release);
    worker->m_WakeSignal.notify_one();
}

CQelPtr<STaskItem> CTaskPool::PopFront()
{
    CQelPtr<STaskItem> item = std::move(m_Queue.front());
    m_Queue.pop_front();
    m_QueuedCount.store(m_Queue.size(), std::memory_order_relaxed);
    return item;
}

bool CTaskPool::Enqueue(const TTaskHandles& handles, int32_t first, int32_t count)
{
    const std::unique_lock<std::mutex> lock = LockBriefly(m_Mutex);
    if (m_RunningWorkers == 0)
        return false;
    for (int32_t index = first; index < first + count; ++index)
        m_Queue.push_back(handles[index]->m_Item);
    m_QueuedCount.store(m_Queue.size(), std::memory_order_relaxed);
    WakeAllWorkers();
    return true;
}

CTaskPool& GetShortTaskPool()
{
    static CTaskPool s_Pool("Short Task");
    return s_Pool;
}

CTaskPool& GetLongTaskPool()
{
    static CTaskPool s_Pool("Long Task");
    return s_Pool;
}

int32_t StartTaskThreads(CTaskPool& pool, int32_t count)
{
    if (count <= 0)
        return 0;
    std::lock_guard<std::mutex> resizeLock(pool.m_ResizeMutex);
    CQelArray<CTaskThread*>& workers = pool.m_Workers;
    // Room for the new workers, within reason: the array grows on its own past that.
    const int64_t wanted = static_cast<int64_t>(workers.GetSize()) + std::min(count, kMaximumTaskThreadCount);
    if (wanted > workers.GetCapacity())
    {
        const int64_t doubled = 2 * static_cast<int64_t>(workers.GetCapacity());
        workers.Reserve(static_cast<int32_t>(std::max(doubled, wanted)));
    }

    for (int32_t started = 0; started < count; ++started)
    {
        char name[128];
        FormatToBuffer128(name, "%s %d", pool.m_Name.c_str(), pool.m_NextWorkerNumber);
        ++pool.m_NextWorkerNumber;
        CTaskThread* worker = new CTaskThread;
        if (!CTaskThread::Start(worker, &pool, name))
        {
            delete worker;
            return started;
        }
        workers.Add(worker);
    }
    return count;
}

void StopTaskThreads(CTaskPool& pool, int32_t count)
{
    std::lock_guard<std::mutex> resizeLock(pool.m_ResizeMutex);
    CQelArray<CTaskThread*>& workers = pool.m_Workers;
    const int32_t size = workers.GetSize();
    const int32_t stopping = std::clamp(count, 0, size);
    if (stopping == 0)
        return;
    // A worker cannot join itself; work that asks for its own worker to stop is refused.
    for (int32_t index = size - stopping; index < size; ++index)
    {
        if (workers[index]->m_Thread.get_id() == std::this_thread::get_id())
        {
            QEL_LOG_ERROR("Task thread '%s' cannot stop itself", workers[index]->GetName().c_str());
            return;
        }
    }
    {
        const std::unique_lock<std::mutex> lock = LockBriefly(pool.m_Mutex);
        for (int32_t index = size - stopping; index < size; ++index)
        {
            CTaskThread* worker = workers[index];
            if (worker->m_State.load() == CTaskThread::STATE_RUN)
            {
                worker->m_State.store(CTaskThread::STATE_STOP);
                --pool.m_RunningWorkers;
            }
        }
        pool.WakeAllWorkers();
    }
    for (int32_t index = size - 1; index >= size - stopping; --index)
    {
        CTaskThread* worker = workers[index];
        if (worker->m_Thread.joinable())
            worker->m_Thread.join();
        delete worker;
    }
    workers.Resize(size - stopping);
}

// ---------------------------------------------------------------------------------------------------------------
// Pool set-up

bool InitTaskThreads()
{
    int32_t requested = -1;
    std::string value;
    const CQelCommandLine* commandLine = GetCommandLine();
    if (commandLine && commandLine->FindOptionValue("taskthreads", value))
        requested = SaturateToInt32(StringToInt64(value));
    return CreateTaskThreadPools(requested);
}

bool CreateTaskThreadPools(int32_t requested)
{
    if (requested < 0)
        requested = GetDefaultTaskThreadRequest();
    const int32_t count = std::clamp(requested, 4, 32);
    {
        CLogStream stream(GetGlobalLogger(), __FILE__, __LINE__, LOG_KESTROM_DEBUG);
        stream << " Creating " << count << " (" << requested << ") task threads"
               << "\n";
    }
    s_TaskThreadCount.store(count);

    // Pools that already have workers (a second start-up call) are only topped up.
    CTaskPool& shortPool = GetShortTaskPool();
    const int32_t shortMissing = count - shortPool.GetWorkerCount();
    if (shortMissing > 0 && StartTaskThreads(shortPool, shortMissing) < shortMissing)
    {
        CLogStream stream(GetGlobalLogger(), __FILE__, __LINE__, LOG_KESTROM_DEBUG);
        stream << " Failed creating short tasks"
               << "\n";
    }
    CTaskPool& longPool = GetLongTaskPool();
    const int32_t longMissing = s_TaskThreadCount.load() - longPool.GetWorkerCount();
    if (longMissing > 0 && StartTaskThreads(longPool, longMissing) < longMissing)
    {
        CLogStream stream(GetGlobalLogger(), __FILE__, __LINE__, LOG_KESTROM_DEBUG);
        stream << " Failed creating long tasks"
               << "\n";
    }
    return true;
}

void SetTaskThreadCount(int32_t count)
{
    if (count < 0)
        count = GetDefaultTaskThreadRequest();
    if (count > kMaximumTaskThreadCount)
    {
        QEL_LOG_ERROR("Task thread count %d is above the limit of %d", count, kMaximumTaskThreadCount);
        count = kMaximumTaskThreadCount;
    }
    for (CTaskPool* pool : {&GetShortTaskPool(), &GetLongTaskPool()})
    {
        const int32_t workers = pool->GetWorkerCount();
        if (workers < count)
            StartTaskThreads(*pool, count - workers);
        else if (workers > count)
            StopTaskThreads(*pool, workers - count);
    }
    s_TaskThreadCount.store(std::min(GetShortTaskPool().GetWorkerCount(), GetLongTaskPool().GetWorkerCount()));
}

int32_t GetTaskThreadCount()
{
    return s_TaskThreadCount.load(std::memory_order_relaxed);
}

bool AreTaskThreadsEnabled()
{
    return s_EnableTaskThreads;
}

// ---------------------------------------------------------------------------------------------------------------
// Submitting and waiting

void SubmitTask(CTaskPool& pool, CQelPtr<CTask>& handle, TTaskCallable callable)
{
    CQelPtr<STaskItem> item = GetTaskItem(std::move(callable));
    STaskItem* rawItem = item.Get();
    handle = MakeTaskHandle(pool, std::move(item));
    if (AreTaskThreadsEnabled() && pool.Enqueue(rawItem))
        return;
    RunHere(*rawItem);
}

CQelPtr<CTask> StartShortTask(TTaskCallable callable)
{
    CQelPtr<CTask> handle;
    SubmitTask(GetShortTaskPool(), handle, std::move(callable));
    return handle;
}

CQelPtr<CTask> StartLongTask(TTaskCallable callable)
{
    CQelPtr<CTask> handle;
    SubmitTask(GetLongTaskPool(), handle, std::move(callable));
    return handle;
}

void QueueShortTaskBatch(const TTaskCallable& callable, int32_t count, TTaskHandles& handles)
{
    if (count <= 0)
        return;
    CTaskPool& pool = GetShortTaskPool();
    const int32_t first = handles.GetSize();
    const int64_t wanted = static_cast<int64_t>(first) + count;
    if (wanted > handles.GetCapacity())
        handles.Reserve(static_cast<int32_t>(
            std::min<int64_t>(INT32_MAX, std::max<int64_t>(2 * static_cast<int64_t>(handles.GetCapacity()), wanted))));
    for (int32_t index = 0; index < count; ++index)
        handles.Add(MakeTaskHandle(pool, GetTaskItem(callable)));

    if (AreTaskThreadsEnabled() && pool.Enqueue(handles, first, count))
        return;
    for (int32_t index = first; index < first + count; ++index)
        RunHere(*handles[index]->m_Item);
}

void WaitForTasks(const TTaskHandles& handles)
{
    // The caller first runs every task no worker has taken, then waits for the rest.
    for (const CQelPtr<CTask>& handle : handles)
    {
        if (handle && handle->m_Item)
            CTaskPool::TryRunHere(handle->m_Pool, handle->m_Item.Get());
    }
    for (const CQelPtr<CTask>& handle : handles)
    {
        if (!handle || !handle->m_Item)
            continue;
        CTaskPool::TryRunHere(handle->m_Pool, handle->m_Item.Get());
        if (handle->m_Item->GetState() != STaskItem::STATE_DONE)
            handle->m_Item->WaitUntilDone();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Parallel loops

int32_t ComputeParallelForChunk(int32_t begin, int32_t end, float factor, uint32_t hardwareConcurrency)
{
    const float threads = hardwareConcurrency == 0 ? 5.0f : static_cast<float>(hardwareConcurrency) + 1.0f;
    const float scaled = factor * threads;
    // Written so that a NaN factor (the console accepts one) divides by 1.
    const float divisor = scaled > 1.0f ? scaled : 1.0f;
    const float chunk = static_cast<float>(static_cast<int64_t>(end) - begin) / divisor;
    if (!(chunk > 1.0f))
        return 1;
    if (chunk >= 2147483647.0f)
        return INT32_MAX;
    return static_cast<int32_t>(chunk);
}

void MakeParallelForRange(SParallelForRange& range, int32_t begin, int32_t end, int32_t kind)
{
    range.m_Begin = begin;
    range.m_End = end;
    range.m_Chunk = 1;
    if (kind >= 0 && kind < kParallelForKindCount)
        range.m_Chunk =
            ComputeParallelForChunk(begin, end, s_ParallelForFactors[kind], std::thread::hardware_concurrency());
}

namespace NQelParallelFor
{
namespace
{
void RunJob(SLoopState& state)
{
    for (;;)
    {
        const int64_t first = state.m_Cursor.fetch_add(state.m_Chunk, std::memory_order_relaxed);
        if (first >= state.m_End)
            return;
        const int64_t last = std::min(first + state.m_Chunk, state.m_End);
        state.m_RunBody(state.m_Body, static_cast<int32_t>(first), static_cast<int32_t>(last));
        if (last >= state.m_End)
            return;
    }
}
}  // namespace

void RunLoop(SLoopState& state, int64_t taskCount)
{
    if (taskCount <= 0)
        return;
    CQelInlineBufArray<CQelPtr<CTask>, 8> handles;
    // One pointer fits the callable's inline storage, so the copies per task allocate nothing.
    SLoopState* shared = &state;
    QueueShortTaskBatch([shared] { RunJob(*shared); }, static_cast<int32_t>(taskCount), handles);
    WaitForTasks(handles);
}
}  // namespace NQelParallelFor
