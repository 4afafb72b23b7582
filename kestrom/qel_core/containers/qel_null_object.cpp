#include "containers/qel_null_object.h"

#include "log/qel_log.h"
#include "page_memory.h"

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace
{
bool IsReadable(int32_t state)
{
    return state == kNullObjectReadOnly || state == kNullObjectReadWrite;
}

// A built null object lives to the end of the process and may own heap memory (its lists and texts): while its
// block is readable the leak checker scans it like any other live memory.
void WatchForLeakChecks(const SQelNullObjectPage* page, bool readable)
{
#if defined(__SANITIZE_ADDRESS__)
    if (readable)
        __lsan_register_root_region(page->m_BlockBase, page->m_BlockLength);
    else
        __lsan_unregister_root_region(page->m_BlockBase, page->m_BlockLength);
#endif
}
}  // namespace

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
    WatchForLeakChecks(page, true);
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
    if (IsReadable(page->m_ProtectionState) != IsReadable(state))
        WatchForLeakChecks(page, IsReadable(state));
    page->m_ProtectionState = state;
    return true;
}

void ReleaseNullObjectPage(SQelNullObjectPage* page)
{
    if (!page)
        return;
    if (IsReadable(page->m_ProtectionState))
        WatchForLeakChecks(page, false);
    PlatformReleasePages(page->m_BlockBase, page->m_BlockLength);
    delete page;
}
