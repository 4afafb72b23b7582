#include "containers/qel_null_object.h"

#include "log/qel_log.h"
#include "page_memory.h"

#include <cstdint>

SQelNullObjectPage* AllocateNullObjectPage(size_t objectLength)
{
    const size_t pageSize = PlatformGetPageSize();
    auto* page = new SQelNullObjectPage{};
    page->m_ObjectLength = objectLength;
    // Rounded up to whole pages: the protection applies to pages, and a shared page would be protected
    // together with a neighbour.
    page->m_BlockLength = (objectLength + 16 + pageSize - 1) / pageSize * pageSize;
    page->m_ProtectionState = kNullObjectReadWrite;
    page->m_BlockBase = PlatformReservePages(page->m_BlockLength);
    if (!page->m_BlockBase)
    {
        delete page;
        return nullptr;
    }
    page->m_ObjectAddress =
        reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(page->m_BlockBase) & ~uintptr_t(15)) + 16);
    return page;
}

bool SetNullObjectPageProtection(SQelNullObjectPage* page, int32_t state)
{
    if (!page)
        return false;
    EPageProtection protection = EPageProtection::NoAccess;
    if (state == kNullObjectReadOnly)
        protection = EPageProtection::ReadOnly;
    else if (state == kNullObjectReadWrite)
        protection = EPageProtection::ReadWrite;
    else if (state != kNullObjectNoAccess)
    {
        QEL_LOG_ERROR("Invalid null object protection state %d.", state);
        return false;
    }
    if (!PlatformProtectPages(page->m_BlockBase, page->m_BlockLength, protection))
    {
        QEL_LOG_ERROR("Could not change the protection of a null object page (%d).", state);
        return false;
    }
    page->m_ProtectionState = state;
    return true;
}

void ReleaseNullObjectPage(SQelNullObjectPage* page)
{
    if (!page)
        return;
    PlatformReleasePages(page->m_BlockBase, page->m_BlockLength);
    delete page;
}
