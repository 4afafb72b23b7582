#include "containers/qel_array.h"

void* CQelNewDeleteAllocator::Allocate(size_t bytes, size_t alignment)
{
    return ::operator new(bytes);
}

void CQelNewDeleteAllocator::Free(void* memory)
{
    if (memory)
        ::operator delete(memory);
}

CQelNewDeleteAllocator& CQelNewDeleteAllocator::GetInstance()
{
    // Never destroyed: static arrays elsewhere free through it while the process exits, in any order.
    static CQelNewDeleteAllocator* instance = new CQelNewDeleteAllocator;
    return *instance;
}
