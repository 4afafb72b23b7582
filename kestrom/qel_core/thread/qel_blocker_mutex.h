// The small reference-counted mutex with which a thread that creates a shared object makes other threads that ask
// for the same object wait; recycled through a free list so that a creation costs no allocation.
#pragma once

#include "containers/qel_refcount.h"

#include <cstdint>
#include <mutex>

// Recursive: the same thread may lock it again. Failures of the platform mutex are raised as system errors.
using CQelRecursiveMutex = std::recursive_mutex;

// The lock policy of objects used from one thread only: nothing is locked.
struct SQelResourceNoLock
{
    void lock() {}
    void unlock() {}
    bool try_lock() { return true; }
};

// The blockers the calling thread holds now: a creator's from its lookup to its publication, a waiter's for a
// moment. Code that would wait for another thread checks it, since that thread may wait for the blocker.
inline thread_local int32_t t_QelHeldBlockers = 0;
inline int32_t GetHeldBlockerCount()
{
    return t_QelHeldBlockers;
}

// Held by the creating thread from the start of a creation to its end; waiters lock and unlock it. At most 32
// idle blockers of each lock policy are kept for reuse; a kept one is unlocked.
template <typename TMutex>
class CQelBlockerMutex : public CQelRefCountedCached<CQelBlockerMutex<TMutex>, 32>
{
public:
    void Lock()
    {
        m_Mutex.lock();
        ++t_QelHeldBlockers;
    }
    void Unlock()
    {
        --t_QelHeldBlockers;
        m_Mutex.unlock();
    }

private:
    TMutex m_Mutex;
};
