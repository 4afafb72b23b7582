// Engine threads: named loop threads and the main-thread test.
#pragma once

#include <atomic>
#include <string>
#include <thread>

// A named thread that repeats one step until the step returns false or a stop is requested. Embedded in its
// owner (or its owner's base); the owner must not be destroyed from the loop thread itself.
class CLoopThread
{
public:
    // Returns true to go on.
    using TStepFunction = bool (*)(void* userData);

    CLoopThread() = default;
    // Stops a running loop after its current step and joins it.
    virtual ~CLoopThread();
    CLoopThread(const CLoopThread&) = delete;
    CLoopThread& operator=(const CLoopThread&) = delete;

    // Set before the start; the thread names itself with it.
    void SetName(const std::string& name) { m_Name = name; }
    const std::string& GetName() const { return m_Name; }

    // The loop ends after its current step; a step that waits checks this before it sleeps.
    void RequestStop() { m_StopFlag.store(true); }
    bool IsStopRequested() const { return m_StopFlag.load(); }
    // True from the start until the thread has been joined.
    bool IsStarted() const { return m_Thread.joinable(); }
    // Waits for a started thread to end; nothing when none runs. Never called from the loop thread itself.
    void Join();

private:
    friend bool StartLoopThread(CLoopThread& loopThread, TStepFunction step, void* userData);
    friend void StopLoopThread(CLoopThread& loopThread);
    friend bool IsLoopThreadRunning(const CLoopThread& loopThread);
    friend void LoopThreadMain(CLoopThread* loopThread);

    TStepFunction m_StepFunction = nullptr;
    void* m_UserData = nullptr;
    std::atomic<bool> m_StopFlag{false};
    std::thread m_Thread;
    std::string m_Name;
};

// Starts the thread once; false (logged) for a missing step, a second start or a thread the system refused.
bool StartLoopThread(CLoopThread& loopThread, CLoopThread::TStepFunction step, void* userData);
// Sets the stop flag and joins the thread after its current step; the record can be started again. Never from the
// loop thread itself.
void StopLoopThread(CLoopThread& loopThread);
// Started and not yet stopped (the step may have ended the loop by returning false).
bool IsLoopThreadRunning(const CLoopThread& loopThread);
// The loop thread's body.
void LoopThreadMain(CLoopThread* loopThread);

// False while the thread records are not in use; otherwise the calling thread's main-thread flag.
bool IsMainThread();

// The task pools and parallel loops share this header's family of engine threads.
#include "thread/qel_task_pool.h"
