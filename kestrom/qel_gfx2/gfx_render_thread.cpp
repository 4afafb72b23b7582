#include "gfx_render_thread.h"

#include "log/qel_log.h"

#include <exception>

namespace
{
thread_local bool t_IsRenderThread = false;
thread_local CGfxRenderContext* t_CurrentRenderContext = nullptr;

void MarkRenderThread()
{
    t_IsRenderThread = true;
}

// Takes over a reference the caller owns as a counted pointer.
CQelPtr<CGfxTaskItem> AdoptItem(CGfxTaskItem* item)
{
    CQelPtr<CGfxTaskItem> held(item);
    item->DropRef();
    return held;
}

CQelPtr<CGfxTask> RunInline(TGfxTaskCallable& callable)
{
    CQelPtr<CGfxTask> task = CGfxTask::Acquire();
    if (callable)
        callable();
    return task;
}
}  // namespace

bool IsRenderThread()
{
    return t_IsRenderThread;
}

CGfxRenderContext* GetCurrentRenderContext()
{
    return t_CurrentRenderContext;
}

void SetCurrentRenderContext(CGfxRenderContext* context)
{
    t_CurrentRenderContext = context;
}

void CGfxTaskItem::MarkDone()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Done = true;
    }
    // Outside the lock, so that a woken waiter does not block on it at once. The item stays alive meanwhile: the
    // thread that marks it holds a reference.
    m_Condition.notify_all();
}

bool CGfxTaskItem::IsDone()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Done;
}

void CGfxTaskItem::WaitUntilDone()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Condition.wait(lock, [this] { return m_Done; });
}

void CGfxTask::Wait()
{
    if (m_Item)
        m_Item->WaitUntilDone();
}

bool CGfxTask::IsDone()
{
    return !m_Item || m_Item->IsDone();
}

CGfxRenderThread::CGfxRenderThread()
{
    SetName("Render Thread");
}

CGfxRenderThread::~CGfxRenderThread()
{
    Stop();
}

bool CGfxRenderThread::Start()
{
    if (!StartLoopThread(*this, &CGfxRenderThread::RunOne, this))
        return false;
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        m_Running = true;
    }
    QueueTask(&MarkRenderThread);
    return true;
}

CQelPtr<CGfxTask> CGfxRenderThread::QueueTask(TGfxTaskCallable callable)
{
    // Ahead of everything queued before it: the render thread cannot wait for itself.
    if (IsRenderThread())
        return RunInline(callable);
    CQelPtr<CGfxTask> task = Enqueue(callable);
    if (task)
        return task;
    QEL_LOG_DEBUG("The render thread is not running; a render-thread job runs on the calling thread");
    return RunInline(callable);
}

CQelPtr<CGfxTask> CGfxRenderThread::TryQueueTask(TGfxTaskCallable callable)
{
    if (IsRenderThread())
        return CQelPtr<CGfxTask>();
    return Enqueue(callable);
}

CQelPtr<CGfxTask> CGfxRenderThread::Enqueue(TGfxTaskCallable& callable)
{
    CQelPtr<CGfxTask> task = CGfxTask::Acquire();
    CQelPtr<CGfxTaskItem> item = CGfxTaskItem::Acquire();
    {
        std::lock_guard<std::mutex> lock(item->m_Mutex);
        item->m_Done = false;
    }
    item->m_Callable = std::move(callable);
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        if (!m_Running || IsStopRequested())
        {
            // Handed back, so that the caller decides what happens to the job.
            callable = std::move(item->m_Callable);
            return CQelPtr<CGfxTask>();
        }
        item->AddRef();
        PushLocked(item.Get());
    }
    m_WakeUp.notify_one();
    task->m_Item = std::move(item);
    return task;
}

void CGfxRenderThread::Stop()
{
    {
        // Under the queue mutex, so that a pass about to wait sees the request.
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        RequestStop();
    }
    m_WakeUp.notify_all();
    Join();
    CQelArray<CGfxTaskItem*> dropped;
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        m_Running = false;
        while (m_Count > 0)
            dropped.Add(PopLocked());
    }
    // The jobs never run, but nobody may wait for them for ever.
    for (CGfxTaskItem* item : dropped)
    {
        CQelPtr<CGfxTaskItem> held = AdoptItem(item);
        held->MarkDone();
    }
    if (!dropped.IsEmpty())
        QEL_LOG_DEBUG("%d render-thread jobs were still queued at the stop and did not run", dropped.GetSize());
}

bool CGfxRenderThread::IsRunning()
{
    std::lock_guard<std::mutex> lock(m_QueueMutex);
    return m_Running;
}

int32_t CGfxRenderThread::GetQueuedCount()
{
    std::lock_guard<std::mutex> lock(m_QueueMutex);
    return m_Count;
}

bool CGfxRenderThread::RunOne(void* userData)
{
    CGfxRenderThread* self = static_cast<CGfxRenderThread*>(userData);
    CGfxTaskItem* taken = nullptr;
    {
        std::unique_lock<std::mutex> lock(self->m_QueueMutex);
        if (self->m_Count == 0)
        {
            if (self->IsStopRequested())
                return true;
            self->m_WakeUp.wait(lock);
            if (self->m_Count == 0)
                return true;
        }
        taken = self->PopLocked();
    }
    CQelPtr<CGfxTaskItem> item = AdoptItem(taken);
    if (item->m_Callable)
    {
        try
        {
            item->m_Callable();
        }
        catch (const std::exception& error)
        {
            QEL_LOG_ERROR("A render-thread job failed: %s", error.what());
        }
        catch (...)
        {
            QEL_LOG_ERROR("A render-thread job failed");
        }
    }
    item->MarkDone();
    return true;
}

void CGfxRenderThread::PushLocked(CGfxTaskItem* item)
{
    const int32_t capacity = m_Ring.GetSize();
    if (m_Count == capacity)
    {
        CQelArray<CGfxTaskItem*> grown;
        grown.Resize(capacity > 0 ? capacity * 2 : 16);
        for (int32_t index = 0; index < m_Count; ++index)
            grown[index] = m_Ring[(m_Head + index) % capacity];
        m_Ring.Swap(grown);
        m_Head = 0;
    }
    m_Ring[(m_Head + m_Count) % m_Ring.GetSize()] = item;
    ++m_Count;
}

CGfxTaskItem* CGfxRenderThread::PopLocked()
{
    CGfxTaskItem* item = m_Ring[m_Head];
    m_Ring[m_Head] = nullptr;
    m_Head = (m_Head + 1) % m_Ring.GetSize();
    --m_Count;
    return item;
}
