#include "marrun_social.h"

#include "containers/qel_spin_lock.h"

CMarrunFriends::~CMarrunFriends()
{
    for (CMarrunFriendEntry* entry : m_Entries)
        delete entry;
}

void CMarrunFriends::Add(CMarrunFriendEntry* entry)
{
    if (entry)
        m_Entries.Add(entry);
}

void CMarrunFriends::RemoveFinishedEntries()
{
    for (int32_t index = m_Entries.GetSize() - 1; index >= 0; --index)
    {
        if (!m_Entries[index]->IsFinished())
            continue;
        delete m_Entries[index];
        m_Entries.EraseAt(index);
    }
}

CMarrunSocial::~CMarrunSocial() = default;

CMarrunSocialRequestQueue::~CMarrunSocialRequestQueue()
{
    for (CMarrunSocialRequest* request : m_Queued)
        delete request;
    for (CMarrunSocialRequest* request : m_Running)
        delete request;
}

void CMarrunSocialRequestQueue::Push(CMarrunSocialRequest* request)
{
    if (!request)
        return;
    CQelScopedSpinLock lock(m_Lock);
    m_Queued.Add(request);
}

int32_t CMarrunSocialRequestQueue::GetQueuedCount()
{
    CQelScopedSpinLock lock(m_Lock);
    return m_Queued.GetSize();
}

int32_t CMarrunSocialRequestQueue::GetRunningCount()
{
    CQelScopedSpinLock lock(m_Lock);
    return m_Running.GetSize();
}

void UpdateSocialRequestQueue(CMarrunSocialRequestQueue& queue)
{
    // Requests are started and deleted outside the spin lock: a request that queues a follow-up from Start or from
    // its destructor must not spin on a lock its own thread holds.
    CQelArray<CMarrunSocialRequest*> started;
    {
        CQelScopedSpinLock lock(queue.m_Lock);
        started.Swap(queue.m_Queued);
    }
    for (CMarrunSocialRequest* request : started)
        request->Start();

    CQelArray<CMarrunSocialRequest*> finished;
    {
        CQelScopedSpinLock lock(queue.m_Lock);
        for (CMarrunSocialRequest* request : started)
            queue.m_Running.Add(request);
        for (int32_t index = queue.m_Running.GetSize() - 1; index >= 0; --index)
        {
            if (!queue.m_Running[index]->IsFinished())
                continue;
            finished.Add(queue.m_Running[index]);
            queue.m_Running.EraseAt(index);
        }
    }
    for (CMarrunSocialRequest* request : finished)
        delete request;
}
