// Read-only null objects that database lookups return for unknown keys; any write to one faults.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <tuple>
#include <utility>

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

// Whether T declares a validity test of its own (in any base).
template <typename T>
concept CQelHasValidityTest = requires(const T& object)
{
    {
        object.IsValid()
        } -> std::same_as<bool>;
};

// A sibling base of the null object: a type without a validity test gets one that answers false and that only code
// holding the null object's own type reaches. Types with a test answer false for their null object themselves.
template <typename T, bool TDeclaresTest = CQelHasValidityTest<T>>
struct TQelNullObjectValidity
{
    bool IsValid() const { return false; }
};
template <typename T>
struct TQelNullObjectValidity<T, true>
{
};

// The null object of game type T. The applications run the allocation step of every null-object type first and
// the construction step of every type after that, so null objects may refer to each other.
//
// T builds its null object with its default constructor unless it declares
//     static std::tuple<...> GetNullObjectArguments();
// whose values are handed to the constructor it names (a keyed constructor with index -1, for example).
template <typename T>
class TQelNullObject : public T, public TQelNullObjectValidity<T>
{
    static_assert(alignof(T) <= 16, "null objects are placed at a 16-byte boundary");

public:
    template <typename... TArgs>
    explicit TQelNullObject(TArgs&&... args) : T(std::forward<TArgs>(args)...)
    {
    }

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
        void* place = s_Page->m_ObjectAddress;
        t_ConstructingNullObject = true;
        if constexpr (requires { T::GetNullObjectArguments(); })
            s_Object = std::apply([place](auto&&... args) { return ::new (place) TQelNullObject(args...); },
                                  T::GetNullObjectArguments());
        else
            s_Object = ::new (place) TQelNullObject();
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
