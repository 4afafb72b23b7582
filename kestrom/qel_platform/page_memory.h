// Whole-page memory with its own protection, for objects that must fault on every write.
#pragma once

#include <cstddef>

enum class EPageProtection
{
    NoAccess,
    ReadOnly,
    ReadWrite,
};

// Size of one memory page in bytes.
size_t PlatformGetPageSize();

// Reserves and commits a read-write block of at least length bytes, rounded up to whole pages and starting
// on a page boundary. Returns null on failure.
void* PlatformReservePages(size_t length);

// Changes the protection of the whole pages in [base, base + length). Returns false on failure.
bool PlatformProtectPages(void* base, size_t length, EPageProtection protection);

// Gives a block from PlatformReservePages back to the system.
void PlatformReleasePages(void* base, size_t length);
