#include "marrun_popup_queue.h"

#include "containers/qel_spin_lock.h"

void CMarrunPopupQueue::Push(const SMarrunPopup& popup)
{
    CQelScopedSpinLock lock(m_Lock);
    m_Popups.Add(popup);
}

CQelArray<SMarrunPopup> CMarrunPopupQueue::TakeAll()
{
    CQelArray<SMarrunPopup> taken;
    CQelScopedSpinLock lock(m_Lock);
    taken.Swap(m_Popups);
    return taken;
}

int32_t CMarrunPopupQueue::GetSize()
{
    CQelScopedSpinLock lock(m_Lock);
    return m_Popups.GetSize();
}
