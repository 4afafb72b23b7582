// Read-only null objects that database lookups return for unknown keys; any write to one faults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

constexpr int32_t kNullObjectNoAccess = 0;
constexpr int32_t kNullObjectReadOnly = 1;
constexpr int32_t kNullObjectReadWrite = 2;

// The memory of one null object. The block is whole pages of its own, so changing its protection never
// touches a neighbour's memory.
struct SQelNullObjectPage
{
    void* m_BlockBase;
    size_t m_BlockLength;
    void* m_ObjectAddress;
    size_t m_ObjectLength;
    int32_t m_ProtectionState;
};

// A read-write block for an object of objectLength bytes; null on failure.
SQelNullObjectPage* AllocateNullObjectPage(size_t objectLength);

// Protects the whole block (kNullObjectNoAccess, kNullObjectReadOnly or kNullObjectReadWrite) and records
// the state. Returns false, with a log line, when the protection could not be changed.
bool SetNullObjectPageProtection(SQelNullObjectPage* page, int32_t state);

// Gives the block and the record back; for null objects that are torn down.
void ReleaseNullObjectPage(SQelNullObjectPage* page);

// True on a thread while it builds a null object. Parts of the object that would enter a registry stay out of it:
// the registry would write to them later, and the object's page is read-only by then.
inline thread_local bool t_ConstructingNullObject = false;
inline bool IsConstructingNullObject()
{
    return t_ConstructingNullObject;
}

// The null object of database object type T. The applications run the allocation step of every null-object
// type first and the construction step of every type after that, so null objects may refer to each other.
template <typename T>
class TQelNullObject : public T
{
    static_assert(alignof(T) <= 16, "null objects are placed at a 16-byte boundary");

public:
    TQelNullObject() = default;

    static void RunAllocationStep()
    {
        if (s_Object)
            return;
        s_Page = AllocateNullObjectPage(sizeof(TQelNullObject));
        if (!s_Page)
            return;
        // Published at once: other null objects may store the address before this one is built.
        s_Object = static_cast<T*>(s_Page->m_ObjectAddress);
        std::memset(s_Page->m_ObjectAddress, 0, s_Page->m_ObjectLength);
        SetNullObjectPageProtection(s_Page, kNullObjectNoAccess);
    }

    static void RunConstructionStep()
    {
        if (!s_Object || s_Constructed)
            return;
        if (!SetNullObjectPageProtection(s_Page, kNullObjectReadWrite))
            return;
        t_ConstructingNullObject = true;
        s_Object = ::new (s_Page->m_ObjectAddress) TQelNullObject();
        t_ConstructingNullObject = false;
        SetNullObjectPageProtection(s_Page, kNullObjectReadOnly);
        s_Constructed = true;
    }

    // The null object's address once the allocation step ran (it may not be built yet), else null.
    static T* Get() { return s_Object; }
    static bool IsConstructed() { return s_Constructed; }
    static const SQelNullObjectPage* GetPage() { return s_Page; }

private:
    static inline SQelNullObjectPage* s_Page = nullptr;
    static inline T* s_Object = nullptr;
    static inline bool s_Constructed = false;
};
