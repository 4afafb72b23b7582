// Growable arrays over a replaceable allocator, and the allocators that keep short-lived arrays off the heap.
#pragma once

#include "log/qel_log.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

class CQelAllocator
{
public:
    CQelAllocator() = default;
    CQelAllocator(const CQelAllocator&) = delete;
    CQelAllocator& operator=(const CQelAllocator&) = delete;

    virtual ~CQelAllocator() = default;
    virtual void* Allocate(size_t bytes, size_t alignment) = 0;
    // A null pointer is ignored.
    virtual void Free(void* memory) = 0;
};

// Global operator new/delete; the allocator of every array that is given none.
class CQelNewDeleteAllocator final : public CQelAllocator
{
public:
    void* Allocate(size_t bytes, size_t alignment) override;
    void Free(void* memory) override;

    // The one instance, created on first use.
    static CQelNewDeleteAllocator& GetInstance();
};

inline CQelAllocator* GetDefaultAllocator()
{
    return &CQelNewDeleteAllocator::GetInstance();
}

template <typename T>
class CQelArray;

// An allocator that belongs to one array and may hand it a buffer of its own.
template <typename T>
class CQelArrayBufAllocator : public CQelAllocator
{
public:
    virtual void ProvideBuffer(const CQelArray<T>* array, T*& items, int32_t& capacity) = 0;
};

template <typename T>
class CQelArray
{
public:
    using ValueType = T;

    CQelArray() : m_Allocator(GetDefaultAllocator()) {}
    explicit CQelArray(CQelAllocator* allocator) : m_Allocator(allocator ? allocator : GetDefaultAllocator()) {}
    CQelArray(const CQelArray& other) : m_Allocator(GetDefaultAllocator())
    {
        AppendCopies(other.m_Items, other.m_Size);
    }
    CQelArray(CQelArray&& other) : m_Allocator(GetDefaultAllocator()) { MoveAssign(other); }
    ~CQelArray() { DestroyAndFree(); }

    CQelArray& operator=(const CQelArray& other)
    {
        if (this != &other)
        {
            Clear();
            AppendCopies(other.m_Items, other.m_Size);
        }
        return *this;
    }

    CQelArray& operator=(CQelArray&& other)
    {
        MoveAssign(other);
        return *this;
    }

    int32_t GetSize() const { return m_Size; }
    int32_t GetCapacity() const { return m_Capacity; }
    bool IsEmpty() const { return m_Size == 0; }
    T* GetData() { return m_Items; }
    const T* GetData() const { return m_Items; }
    CQelAllocator* GetAllocator() const { return m_Allocator; }

    T& operator[](int32_t index)
    {
        assert(index >= 0 && index < m_Size);
        return m_Items[index];
    }
    const T& operator[](int32_t index) const
    {
        assert(index >= 0 && index < m_Size);
        return m_Items[index];
    }

    T* begin() { return m_Items; }
    T* end() { return m_Items + m_Size; }
    const T* begin() const { return m_Items; }
    const T* end() const { return m_Items + m_Size; }

    // Destroys every element; the buffer and capacity stay.
    void Clear()
    {
        DestroyRange(m_Items, m_Size);
        m_Size = 0;
    }

    T& Insert(int32_t index, const T& value)
    {
        return *InsertConstructed(index, 1, [&value](T* where) { ::new (static_cast<void*>(where)) T(value); });
    }

    T& Insert(int32_t index, T&& value)
    {
        return *InsertConstructed(index, 1,
                                  [&value](T* where) { ::new (static_cast<void*>(where)) T(std::move(value)); });
    }

    // Copies count elements from source in front of index; returns the first new element.
    T* InsertRange(int32_t index, const T* source, int32_t count)
    {
        assert(count >= 0);
        if (count <= 0)
            return m_Items + ClampIndex(index);
        return InsertConstructed(index, count, [source, count](T* where) { CopyConstruct(where, source, count); });
    }

    T& Add(const T& value) { return Insert(m_Size, value); }
    T& Add(T&& value) { return Insert(m_Size, std::move(value)); }

    // Appends an element built from the arguments.
    template <typename... TArgs>
    T& Emplace(TArgs&&... args)
    {
        return *InsertConstructed(m_Size, 1,
                                  [&](T* where) { ::new (static_cast<void*>(where)) T(std::forward<TArgs>(args)...); });
    }

    // Erases [first, last); returns the number of elements removed.
    int32_t Erase(int32_t first, int32_t last)
    {
        assert(first >= 0 && first <= last && last <= m_Size);
        first = ClampIndex(first);
        last = ClampIndex(last);
        if (first >= last)
            return 0;
        const int32_t removed = last - first;
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            if (m_Size > last)
                std::memmove(static_cast<void*>(m_Items + first), m_Items + last,
                             sizeof(T) * static_cast<size_t>(m_Size - last));
        }
        else
        {
            for (int32_t from = last; from < m_Size; ++from)
                m_Items[from - removed] = std::move(m_Items[from]);
        }
        DestroyRange(m_Items + m_Size - removed, removed);
        m_Size -= removed;
        return removed;
    }

    int32_t EraseAt(int32_t index) { return Erase(index, index + 1); }

    // Erases every element equal to value, keeping the order of the rest; returns the number removed.
    int32_t Remove(const T& value)
    {
        // The value may be one of our own elements, which the compaction would overwrite.
        if constexpr (std::is_copy_constructible_v<T>)
        {
            if (IsOwnElement(&value))
            {
                const T copy(value);
                return RemoveEqual(copy);
            }
        }
        return RemoveEqual(value);
    }

    // Shrinking destroys the tail; growing value-initialises the new elements.
    void Resize(int32_t size)
    {
        assert(size >= 0);
        if (size <= m_Size)
        {
            DestroyRange(m_Items + ClampNonNegative(size), m_Size - ClampNonNegative(size));
            m_Size = ClampNonNegative(size);
            return;
        }
        Reserve(size);
        for (int32_t index = m_Size; index < size; ++index)
            ::new (static_cast<void*>(m_Items + index)) T();
        m_Size = size;
    }

    // Byte-style resize: new elements are left uninitialised.
    void ResizeUninitialized(int32_t size) requires std::is_trivially_copyable_v<T>
    {
        assert(size >= 0);
        if (size > m_Capacity)
            Reserve(size);
        m_Size = ClampNonNegative(size);
    }

    void Reserve(int32_t required)
    {
        if (required > m_Capacity)
            Reallocate(NextCapacity(required));
    }

    // Replaces the contents with copies of count elements from source.
    void Assign(int32_t count, const T* source)
    {
        assert(count >= 0);
        if (count > 0 && IsOwnElement(source))
        {
            CQelArray copy;
            copy.AppendCopies(source, count);
            *this = std::move(copy);
            return;
        }
        Clear();
        AppendCopies(source, count);
    }

    void Swap(CQelArray& other)
    {
        if (this == &other)
            return;
        if (m_Allocator == other.m_Allocator)
        {
            std::swap(m_Items, other.m_Items);
            std::swap(m_Capacity, other.m_Capacity);
            std::swap(m_Size, other.m_Size);
            return;
        }
        // Each buffer belongs to its own allocator, so only the elements can change places.
        CQelArray temporary;
        temporary.TakeElementsFrom(*this);
        TakeElementsFrom(other);
        other.TakeElementsFrom(temporary);
    }

protected:
    // Destroys the elements and frees the buffer through the allocator; the capacity is left as it was.
    void DestroyAndFree()
    {
        if (!m_Items)
            return;
        DestroyRange(m_Items, m_Size);
        m_Size = 0;
        m_Allocator->Free(m_Items);
        m_Items = nullptr;
    }

    static void DestroyRange(T* first, int32_t count)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            for (int32_t index = 0; index < count; ++index)
                first[index].~T();
        }
    }

    T* m_Items = nullptr;
    int32_t m_Capacity = 0;
    int32_t m_Size = 0;
    CQelAllocator* m_Allocator;

private:
    static int32_t ClampNonNegative(int32_t value) { return value < 0 ? 0 : value; }

    int32_t ClampIndex(int32_t index) const { return index < 0 ? 0 : (index > m_Size ? m_Size : index); }

    bool IsOwnElement(const T* pointer) const
    {
        const auto address = reinterpret_cast<uintptr_t>(pointer);
        return m_Items && address >= reinterpret_cast<uintptr_t>(m_Items) &&
               address < reinterpret_cast<uintptr_t>(m_Items + m_Size);
    }

    // Growth rule: at least double, at least what is required.
    int32_t NextCapacity(int64_t required) const
    {
        if (required > INT32_MAX)
            throw std::bad_alloc();
        const int64_t doubled = static_cast<int64_t>(m_Capacity) * 2;
        const int64_t capacity = doubled > required ? doubled : required;
        return static_cast<int32_t>(capacity > INT32_MAX ? INT32_MAX : capacity);
    }

    T* AllocateItems(int32_t capacity)
    {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                      "array elements may not need more than operator new's alignment");
        return static_cast<T*>(m_Allocator->Allocate(static_cast<size_t>(capacity) * sizeof(T), alignof(T)));
    }

    void ReplaceBuffer(T* items, int32_t capacity)
    {
        if (m_Items)
            m_Allocator->Free(m_Items);
        m_Items = items;
        m_Capacity = capacity;
    }

    // Moves count elements into uninitialised memory and ends the sources.
    static void Relocate(T* destination, T* source, int32_t count)
    {
        if (count <= 0)
            return;
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            std::memcpy(static_cast<void*>(destination), source, sizeof(T) * static_cast<size_t>(count));
        }
        else
        {
            for (int32_t index = 0; index < count; ++index)
            {
                ::new (static_cast<void*>(destination + index)) T(std::move(source[index]));
                source[index].~T();
            }
        }
    }

    static void CopyConstruct(T* destination, const T* source, int32_t count)
    {
        if (count <= 0)
            return;
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            std::memcpy(static_cast<void*>(destination), source, sizeof(T) * static_cast<size_t>(count));
        }
        else
        {
            for (int32_t index = 0; index < count; ++index)
                ::new (static_cast<void*>(destination + index)) T(source[index]);
        }
    }

    void Reallocate(int32_t capacity)
    {
        T* items = AllocateItems(capacity);
        Relocate(items, m_Items, m_Size);
        ReplaceBuffer(items, capacity);
    }

    void AppendCopies(const T* source, int32_t count)
    {
        if (count <= 0)
            return;
        Reserve(m_Size + count);
        CopyConstruct(m_Items + m_Size, source, count);
        m_Size += count;
    }

    // Builds count new elements in front of index. The new elements are built before any existing element
    // moves, so a value taken from this array itself is still intact when it is copied.
    template <typename TConstruct>
    T* InsertConstructed(int32_t index, int32_t count, TConstruct&& construct)
    {
        assert(index >= 0 && index <= m_Size);
        index = ClampIndex(index);
        const int64_t required = static_cast<int64_t>(m_Size) + count;
        if (required > m_Capacity)
        {
            const int32_t capacity = NextCapacity(required);
            T* items = AllocateItems(capacity);
            try
            {
                construct(items + index);
            }
            catch (...)
            {
                m_Allocator->Free(items);
                throw;
            }
            Relocate(items, m_Items, index);
            Relocate(items + index + count, m_Items + index, m_Size - index);
            ReplaceBuffer(items, capacity);
        }
        else
        {
            construct(m_Items + m_Size);
            RotateIntoPlace(index, count);
        }
        m_Size += count;
        return m_Items + index;
    }

    // The count elements just built behind the live ones move to index; the elements from index on move up.
    void RotateIntoPlace(int32_t index, int32_t count)
    {
        const int32_t following = m_Size - index;
        if (following <= 0)
            return;
        T* first = m_Items + index;
        if (count == 1)
        {
            if constexpr (std::is_trivially_copyable_v<T>)
            {
                alignas(T) unsigned char held[sizeof(T)];
                std::memcpy(held, m_Items + m_Size, sizeof(T));
                std::memmove(static_cast<void*>(first + 1), first, sizeof(T) * static_cast<size_t>(following));
                std::memcpy(static_cast<void*>(first), held, sizeof(T));
            }
            else
            {
                T held(std::move(m_Items[m_Size]));
                for (int32_t position = m_Size; position > index; --position)
                    m_Items[position] = std::move(m_Items[position - 1]);
                *first = std::move(held);
            }
            return;
        }
        Reverse(first, following);
        Reverse(first + following, count);
        Reverse(first, following + count);
    }

    static void Reverse(T* first, int32_t count)
    {
        using std::swap;
        for (int32_t low = 0, high = count - 1; low < high; ++low, --high)
            swap(first[low], first[high]);
    }

    int32_t RemoveEqual(const T& value)
    {
        int32_t kept = 0;
        for (int32_t index = 0; index < m_Size; ++index)
        {
            if (m_Items[index] == value)
                continue;
            if (kept != index)
                m_Items[kept] = std::move(m_Items[index]);
            ++kept;
        }
        const int32_t removed = m_Size - kept;
        DestroyRange(m_Items + kept, removed);
        m_Size = kept;
        return removed;
    }

    // Moves every element of source behind our own; source keeps its buffer and ends up empty.
    void TakeElementsFrom(CQelArray& source)
    {
        if (source.m_Size > 0)
        {
            Reserve(m_Size + source.m_Size);
            Relocate(m_Items + m_Size, source.m_Items, source.m_Size);
            m_Size += source.m_Size;
        }
        source.m_Size = 0;
    }

    void MoveAssign(CQelArray& other)
    {
        if (this == &other)
            return;
        if (m_Allocator == other.m_Allocator)
        {
            DestroyAndFree();
            m_Items = other.m_Items;
            m_Capacity = other.m_Capacity;
            m_Size = other.m_Size;
            other.m_Items = nullptr;
            other.m_Capacity = 0;
            other.m_Size = 0;
            return;
        }
        // The source's buffer cannot change owner: the elements move and the source keeps its buffer.
        Clear();
        TakeElementsFrom(other);
    }
};

// Inline storage for N elements, used when it lies directly behind the header of the array it serves;
// beyond that the heap.
template <typename T, int32_t N>
class CQelHybridArrayAllocator : public CQelArrayBufAllocator<T>
{
    static_assert(N > 0, "an inline buffer holds at least one element");

public:
    void* Allocate(size_t bytes, size_t alignment) override
    {
        return GetDefaultAllocator()->Allocate(bytes, alignment);
    }

    void Free(void* memory) override
    {
        if (memory && memory != m_Storage)
            GetDefaultAllocator()->Free(memory);
    }

    void ProvideBuffer(const CQelArray<T>* array, T*& items, int32_t& capacity) override
    {
        const uintptr_t headerEnd = reinterpret_cast<uintptr_t>(array) + sizeof(CQelArray<T>);
        const uintptr_t alignment = alignof(CQelHybridArrayAllocator);
        if ((headerEnd + alignment - 1) / alignment * alignment != reinterpret_cast<uintptr_t>(this))
            return;
        items = GetInlineStorage();
        capacity = N;
    }

    T* GetInlineStorage() { return reinterpret_cast<T*>(m_Storage); }
    const T* GetInlineStorage() const { return reinterpret_cast<const T*>(m_Storage); }

private:
    alignas(T) unsigned char m_Storage[sizeof(T) * N];
};

// The hybrid allocator under another name for arrays whose inline size is fixed by the data they hold.
template <typename T, int32_t N>
class CQelStaticArrayAllocator : public CQelHybridArrayAllocator<T, N>
{
public:
    ~CQelStaticArrayAllocator() override {}
};

// An array header followed by its own inline storage for N elements.
template <typename T, int32_t N>
class CQelInlineBufArray : public CQelArray<T>
{
public:
    CQelInlineBufArray() : CQelArray<T>(&m_InlineAllocator) { UseInlineStorage(); }

    CQelInlineBufArray(const CQelInlineBufArray& other) : CQelArray<T>(&m_InlineAllocator)
    {
        UseInlineStorage();
        CQelArray<T>::operator=(other);
    }

    CQelInlineBufArray(CQelInlineBufArray&& other) : CQelArray<T>(&m_InlineAllocator)
    {
        UseInlineStorage();
        CQelArray<T>::operator=(std::move(other));
    }

    ~CQelInlineBufArray()
    {
        // The allocator dies before the header, so the buffer is settled here.
        if (this->m_Items == m_InlineAllocator.GetInlineStorage())
        {
            this->DestroyRange(this->m_Items, this->m_Size);
            this->m_Items = nullptr;
            this->m_Capacity = 0;
            this->m_Size = 0;
        }
        else
        {
            this->DestroyAndFree();
        }
    }

    CQelInlineBufArray& operator=(const CQelInlineBufArray& other)
    {
        CQelArray<T>::operator=(other);
        return *this;
    }

    CQelInlineBufArray& operator=(CQelInlineBufArray&& other)
    {
        CQelArray<T>::operator=(std::move(other));
        return *this;
    }

    using CQelArray<T>::operator=;

    bool IsUsingInlineStorage() const { return this->m_Items == m_InlineAllocator.GetInlineStorage(); }

private:
    void UseInlineStorage() { m_InlineAllocator.ProvideBuffer(this, this->m_Items, this->m_Capacity); }

    CQelHybridArrayAllocator<T, N> m_InlineAllocator;
};

// An array over a buffer the caller provides (often on its stack); it is its own allocator. Outgrowing the
// buffer moves the elements to the heap and is logged as an error.
template <typename T>
class CQelPreAllocatedArray : public CQelAllocator, public CQelArray<T>
{
public:
    // size is either 0 or capacity; with capacity, the buffer already holds that many elements.
    CQelPreAllocatedArray(T* buffer, int32_t capacity, int32_t size = 0, bool destroyBufferElements = true)
        : CQelArray<T>(static_cast<CQelAllocator*>(this)), m_ExternalBuffer(buffer),
          m_DestroyBufferElements(destroyBufferElements)
    {
        assert(capacity >= 0 && size >= 0 && size <= capacity && (buffer || capacity == 0));
        if (!buffer || capacity < 0)
            capacity = 0;
        this->m_Items = buffer;
        this->m_Capacity = capacity;
        this->m_Size = size < 0 ? 0 : (size > capacity ? capacity : size);
    }

    CQelPreAllocatedArray(const CQelPreAllocatedArray&) = delete;

    ~CQelPreAllocatedArray()
    {
        if (this->m_Items == m_ExternalBuffer)
        {
            if (m_DestroyBufferElements)
                this->DestroyRange(this->m_Items, this->m_Size);
            this->m_Items = nullptr;
            this->m_Capacity = 0;
            this->m_Size = 0;
        }
        else
        {
            this->DestroyAndFree();
        }
    }

    CQelPreAllocatedArray& operator=(const CQelPreAllocatedArray& other)
    {
        CQelArray<T>::operator=(other);
        return *this;
    }

    using CQelArray<T>::operator=;

    void* Allocate(size_t bytes, size_t alignment) override
    {
        return GetDefaultAllocator()->Allocate(bytes, alignment);
    }

    void Free(void* memory) override
    {
        if (memory && memory == m_ExternalBuffer)
        {
            QEL_LOG_ERROR("Wrapping array growing, GetSize(): %d GetCapacity(): %d", this->GetSize(),
                          this->GetCapacity());
            return;
        }
        GetDefaultAllocator()->Free(memory);
    }

private:
    T* m_ExternalBuffer;
    bool m_DestroyBufferElements;
};
