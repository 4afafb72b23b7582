// Intrusive reference counting, recycled reference-counted objects and an owning pointer.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <type_traits>
#include <utility>

class CQelRefCounted
{
public:
    CQelRefCounted() = default;
    CQelRefCounted(const CQelRefCounted&) = delete;
    CQelRefCounted& operator=(const CQelRefCounted&) = delete;
    virtual ~CQelRefCounted() = default;

    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }

    // Adds a reference only while another is held, so that a cache never revives an object that is being ended.
    bool TryAddRef()
    {
        int32_t count = m_RefCount.load(std::memory_order_relaxed);
        while (count > 0)
        {
            if (m_RefCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel,
                                                 std::memory_order_relaxed))
                return true;
        }
        return false;
    }

    // True for the caller that moved the count from 1 to 0; that caller ends the object.
    bool DropRef() { return m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }

    // For a cache that holds the lock its owner's final release needs: adds a reference and returns the count
    // before. A count of 0 before means the object is being ended; the caller takes the reference back with
    // UndoAddRef (which never ends the object).
    int32_t AddRefAndGetPrevious() { return m_RefCount.fetch_add(1, std::memory_order_acq_rel); }
    void UndoAddRef() { m_RefCount.fetch_sub(1, std::memory_order_acq_rel); }

private:
    std::atomic<int32_t> m_RefCount{0};
};

// Ends an object whose last reference went away. A type may provide a static OnLastReference(T*) to do it
// differently (recycling, or leaving a resource cache first); otherwise it is deleted.
template <typename T>
void QelEndReferencedObject(T* object)
{
    if constexpr (requires { T::OnLastReference(object); })
        T::OnLastReference(object);
    else
        delete object;
}

template <typename T>
class CQelPtr
{
public:
    CQelPtr() = default;
    CQelPtr(std::nullptr_t) {}
    CQelPtr(T* object) : m_Object(object) { AddRef(); }
    CQelPtr(const CQelPtr& other) : m_Object(other.m_Object) { AddRef(); }
    CQelPtr(CQelPtr&& other) noexcept : m_Object(other.m_Object) { other.m_Object = nullptr; }

    template <typename U>
    requires std::is_convertible_v<U*, T*> CQelPtr(const CQelPtr<U>& other) : m_Object(other.Get()) { AddRef(); }

    ~CQelPtr() { Release(); }

    // Takes over a reference the caller already holds, without adding one.
    static CQelPtr Adopt(T* object)
    {
        CQelPtr pointer;
        pointer.m_Object = object;
        return pointer;
    }

    CQelPtr& operator=(const CQelPtr& other)
    {
        Assign(other.m_Object);
        return *this;
    }

    CQelPtr& operator=(CQelPtr&& other) noexcept
    {
        if (this != &other)
        {
            Release();
            m_Object = other.m_Object;
            other.m_Object = nullptr;
        }
        return *this;
    }

    CQelPtr& operator=(T* object)
    {
        Assign(object);
        return *this;
    }

    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    T& operator*() const { return *m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }

    void Reset() { Release(); }

    bool operator==(const CQelPtr& other) const { return m_Object == other.m_Object; }
    bool operator==(const T* object) const { return m_Object == object; }

private:
    void AddRef()
    {
        if (m_Object)
            m_Object->AddRef();
    }

    void Release()
    {
        T* object = m_Object;
        m_Object = nullptr;
        if (object && object->DropRef())
            QelEndReferencedObject(object);
    }

    void Assign(T* object)
    {
        if (object == m_Object)
            return;
        // Take the new reference first: the old object may be what keeps the new one alive.
        if (object)
            object->AddRef();
        Release();
        m_Object = object;
    }

    T* m_Object = nullptr;
};

// Objects of T (derived from this with itself as argument) are recycled through a per-class free list of
// at most N objects. Get them with Acquire and hold them through CQelPtr<T>. A T may provide
// ReleaseHeld() to drop what it holds when its last reference goes.
template <typename T, int N>
class CQelRefCountedCached : public CQelRefCounted
{
public:
    // The most recently released object when one is cached, else a new one.
    static CQelPtr<T> Acquire()
    {
        SFreeList& freeList = GetFreeList();
        {
            std::lock_guard<std::mutex> lock(freeList.m_Mutex);
            if (freeList.m_Count > 0)
                return CQelPtr<T>(freeList.m_Objects[--freeList.m_Count]);
        }
        return CQelPtr<T>(new T());
    }

    static void OnLastReference(T* object)
    {
        if constexpr (requires { object->ReleaseHeld(); })
            object->ReleaseHeld();
        SFreeList& freeList = GetFreeList();
        {
            std::lock_guard<std::mutex> lock(freeList.m_Mutex);
            if (freeList.m_Count < N)
            {
                freeList.m_Objects[freeList.m_Count++] = object;
                return;
            }
        }
        delete object;
    }

    static int GetCachedCount()
    {
        SFreeList& freeList = GetFreeList();
        std::lock_guard<std::mutex> lock(freeList.m_Mutex);
        return freeList.m_Count;
    }

private:
    struct SFreeList
    {
        std::mutex m_Mutex;
        T* m_Objects[N] = {};
        int m_Count = 0;
    };

    // Never destroyed: objects may still be released while the process exits.
    static SFreeList& GetFreeList()
    {
        static SFreeList* freeList = new SFreeList;
        return *freeList;
    }
};

// Owning pointer: deletes its object when destroyed or reset; moving hands the object over.
template <typename T>
class CQelScopedPtrImpl
{
public:
    CQelScopedPtrImpl() = default;
    CQelScopedPtrImpl(std::nullptr_t) {}
    explicit CQelScopedPtrImpl(T* object) : m_Object(object) {}
    CQelScopedPtrImpl(const CQelScopedPtrImpl&) = delete;
    CQelScopedPtrImpl& operator=(const CQelScopedPtrImpl&) = delete;
    CQelScopedPtrImpl(CQelScopedPtrImpl&& other) noexcept : m_Object(other.m_Object) { other.m_Object = nullptr; }

    template <typename U>
    requires std::is_convertible_v<U*, T*> CQelScopedPtrImpl(CQelScopedPtrImpl<U>&& other)
    noexcept : m_Object(other.Detach()) {}

    ~CQelScopedPtrImpl() { delete m_Object; }

    CQelScopedPtrImpl& operator=(CQelScopedPtrImpl&& other) noexcept
    {
        if (this != &other)
            Reset(other.Detach());
        return *this;
    }

    void Reset(T* object = nullptr)
    {
        T* old = m_Object;
        m_Object = object;
        delete old;
    }

    // Gives up ownership without deleting.
    T* Detach()
    {
        T* object = m_Object;
        m_Object = nullptr;
        return object;
    }

    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    T& operator*() const { return *m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }

private:
    T* m_Object = nullptr;
};
