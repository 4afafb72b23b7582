#include "thread/qel_task.h"

#include "log/qel_log.h"
#include "platform_thread.h"
#include "system/qel_system_utils.h"

#include <system_error>

CLoopThread::~CLoopThread()
{
    StopLoopThread(*this);
}

void StopLoopThread(CLoopThread& loopThread)
{
    if (!loopThread.m_Thread.joinable())
        return;
    loopThread.m_StopFlag.store(true);
    loopThread.m_Thread.join();
}

bool IsLoopThreadRunning(const CLoopThread& loopThread)
{
    return loopThread.m_Thread.joinable();
}

void CLoopThread::Join()
{
    if (m_Thread.joinable())
        m_Thread.join();
}

bool StartLoopThread(CLoopThread& loopThread, CLoopThread::TStepFunction step, void* userData)
{
    if (!step)
    {
        QEL_LOG_ERROR("Loop thread '%s' started without a step function", loopThread.m_Name.c_str());
        return false;
    }
    // A second start would replace a thread that was never joined.
    if (loopThread.m_Thread.joinable())
    {
        QEL_LOG_ERROR("Loop thread '%s' is already started", loopThread.m_Name.c_str());
        return false;
    }
    loopThread.m_StepFunction = step;
    loopThread.m_UserData = userData;
    loopThread.m_StopFlag.store(false);
    try
    {
        loopThread.m_Thread = std::thread(&LoopThreadMain, &loopThread);
    }
    catch (const std::system_error& error)
    {
        QEL_LOG_ERROR("Failed to start loop thread '%s': %s", loopThread.m_Name.c_str(), error.what());
        return false;
    }
    return true;
}

void LoopThreadMain(CLoopThread* loopThread)
{
    SetCurrentThreadName(loopThread->m_Name.c_str());
    // Not tied to the processor of a pinned main thread that started it.
    PlatformUseProcessProcessors();
    // So that an overflow of this thread's stack still reaches the crash handler.
    const CPlatformThreadCrashStack crashStack;
    bool goOn = true;
    while (!loopThread->m_StopFlag.load() && goOn)
        goOn = loopThread->m_StepFunction(loopThread->m_UserData);
}

bool IsMainThread()
{
    if (!IsThreadInfoEnabled())
        return false;
    return GetCurrentThreadInfo().m_IsMainThread;
}
