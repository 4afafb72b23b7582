#include "page_memory.h"

#include <sys/mman.h>
#include <unistd.h>

size_t PlatformGetPageSize()
{
    static const size_t pageSize = [] {
        const long size = ::sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<size_t>(size) : static_cast<size_t>(4096);
    }();
    return pageSize;
}

static size_t RoundUpToPages(size_t length)
{
    const size_t pageSize = PlatformGetPageSize();
    return (length + pageSize - 1) / pageSize * pageSize;
}

void* PlatformReservePages(size_t length)
{
    if (length == 0)
        return nullptr;
    void* block = ::mmap(nullptr, RoundUpToPages(length), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

bool PlatformProtectPages(void* base, size_t length, EPageProtection protection)
{
    if (!base || length == 0)
        return false;
    int flags = PROT_NONE;
    if (protection == EPageProtection::ReadOnly)
        flags = PROT_READ;
    else if (protection == EPageProtection::ReadWrite)
        flags = PROT_READ | PROT_WRITE;
    return ::mprotect(base, RoundUpToPages(length), flags) == 0;
}

void PlatformReleasePages(void* base, size_t length)
{
    if (base && length > 0)
        ::munmap(base, RoundUpToPages(length));
}
