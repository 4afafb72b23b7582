// The "Render Thread": one dedicated thread that runs queued graphics jobs one at a time, first in first out. Any
// thread may queue a job and wait for it through its task handle; a job queued from the render thread itself runs
// at once. Handles and jobs are recycled, so queuing allocates nothing in steady state.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_refcount.h"
#include "thread/qel_task.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

using TGfxTaskCallable = std::function<void()>;

// One queued job. Recycled through a free list of 64.
class CGfxTaskItem : public CQelRefCountedCached<CGfxTaskItem, 64>
{
public:
    // Frees what the job captured before the item is parked.
    void ReleaseHeld() { m_Callable = nullptr; }
    // Marks the job done and wakes every waiter.
    void MarkDone();
    bool IsDone();
    void WaitUntilDone();

    TGfxTaskCallable m_Callable;

private:
    friend class CGfxRenderThread;

    std::mutex m_Mutex;
    std::condition_variable m_Condition;
    bool m_Done = false;
};

// The handle of a queued job. Recycled through a free list of 64; its item is null when the job ran inline.
class CGfxTask : public CQelRefCountedCached<CGfxTask, 64>
{
public:
    // Returns when the job has run (at once for a job that ran inline).
    void Wait();
    bool IsDone();
    void ReleaseHeld() { m_Item.Reset(); }

    CQelPtr<CGfxTaskItem> m_Item;
};

class CGfxRenderContext;

// The calling thread's render-thread flag; true only inside the render thread's jobs.
bool IsRenderThread();
// The calling thread's current render context, null until one is set.
CGfxRenderContext* GetCurrentRenderContext();
void SetCurrentRenderContext(CGfxRenderContext* context);

class CGfxRenderThread : public CLoopThread
{
public:
    CGfxRenderThread();
    // Stops; jobs still queued never run.
    ~CGfxRenderThread() override;

    // Starts the thread; its first job marks it as the render thread. Once.
    bool Start();
    // Queues the job, or runs it at once when the caller is the render thread. A job queued while the thread does
    // not run (before its start, after its stop) runs on the caller, with a log line, so that no wait blocks for
    // ever.
    CQelPtr<CGfxTask> QueueTask(TGfxTaskCallable callable);
    // Queues the job when the thread runs and the caller is not the render thread; otherwise an empty handle and
    // the job is not run.
    CQelPtr<CGfxTask> TryQueueTask(TGfxTaskCallable callable);
    // Ends the thread after the job that is running. Jobs still queued never run; their waiters are let go.
    void Stop();
    bool IsRunning();
    int32_t GetQueuedCount();

private:
    static bool RunOne(void* userData);
    CQelPtr<CGfxTask> Enqueue(TGfxTaskCallable& callable);
    void PushLocked(CGfxTaskItem* item);
    CGfxTaskItem* PopLocked();

    std::mutex m_QueueMutex;
    std::condition_variable m_WakeUp;
    // A ring of pending items, each holding the queue's reference; it grows and never shrinks.
    CQelArray<CGfxTaskItem*> m_Ring;
    int32_t m_Head = 0;
    int32_t m_Count = 0;
    bool m_Running = false;
};
