// The type-erased value of the data system: a fixed-size box holding one value of any type with a pointer to a
// per-type table of operations. Values of at most N bytes live in the box, larger ones on the heap.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

// Root of every visitor; a visitor derives from it and from one CQelAnyTypedVisitor per type it handles.
class CQelAnyVisitor
{
public:
    virtual ~CQelAnyVisitor() = default;
};

template <typename T>
class CQelAnyTypedVisitor
{
public:
    virtual ~CQelAnyTypedVisitor() = default;
    virtual void Visit(const T& value) = 0;
};

namespace QelAnyImpl
{
// The value type of an empty any.
struct SQelAnyEmpty
{
};

// The operations of one value type. Descriptors hold no data, are made once per (type, size) on first use and
// live until the process ends; type identity is descriptor identity. "storage" is the box of an any.
struct SAnyType
{
    virtual void CopyConstruct(const void* source, void* storage) const = 0;
    virtual void MoveConstruct(void* source, void* storage) const = 0;
    virtual void Destroy(void* storage) const = 0;
    virtual void CopyAssign(const void* source, void* storage) const = 0;
    virtual void MoveAssign(void* source, void* storage) const = 0;
    virtual const void* GetConst(const void* storage) const = 0;
    virtual void* Get(void* storage) const = 0;
    virtual bool Equal(const void* storageA, const void* storageB) const = 0;
    virtual bool EqualToValue(const void* storage, const void* value) const = 0;
    // False when the visitor does not handle the type; nothing is called then.
    virtual bool Accept(const void* storage, CQelAnyVisitor& visitor) const = 0;

protected:
    // Descriptors are never destroyed through this base.
    ~SAnyType() = default;
};

// Floats are never equal to NaN; types without a comparison are never equal.
template <typename T>
bool AreAnyValuesEqual(const T& left, const T& right)
{
    if constexpr (std::is_same_v<T, SQelAnyEmpty>)
        return true;
    else if constexpr (requires {
                           {
                               left == right
                               } -> std::convertible_to<bool>;
                       })
        return left == right;
    else
        return false;
}

template <typename T>
bool AcceptTyped(const T& value, CQelAnyVisitor& visitor)
{
    auto* typed = dynamic_cast<CQelAnyTypedVisitor<T>*>(&visitor);
    if (!typed)
        return false;
    typed->Visit(value);
    return true;
}

// The value lives in the box.
template <typename T, int N>
struct SAnyTypeInPlace final : SAnyType
{
    static_assert(sizeof(T) <= N && alignof(T) <= 8, "the value does not fit the box");

    static T* At(void* storage) { return std::launder(static_cast<T*>(storage)); }
    static const T* At(const void* storage) { return std::launder(static_cast<const T*>(storage)); }

    void CopyConstruct(const void* source, void* storage) const override
    {
        if (storage)
            ::new (storage) T(*static_cast<const T*>(source));
    }
    void MoveConstruct(void* source, void* storage) const override
    {
        if (storage)
            ::new (storage) T(std::move(*static_cast<T*>(source)));
    }
    void Destroy(void* storage) const override { At(storage)->~T(); }
    void CopyAssign(const void* source, void* storage) const override { *At(storage) = *static_cast<const T*>(source); }
    void MoveAssign(void* source, void* storage) const override { *At(storage) = std::move(*static_cast<T*>(source)); }
    const void* GetConst(const void* storage) const override { return At(storage); }
    void* Get(void* storage) const override { return At(storage); }
    bool Equal(const void* storageA, const void* storageB) const override
    {
        return AreAnyValuesEqual(*At(storageA), *At(storageB));
    }
    bool EqualToValue(const void* storage, const void* value) const override
    {
        return AreAnyValuesEqual(*At(storage), *static_cast<const T*>(value));
    }
    bool Accept(const void* storage, CQelAnyVisitor& visitor) const override
    {
        return AcceptTyped(*At(storage), visitor);
    }
};

// The value lives on the heap; the box holds its pointer.
template <typename T, int N>
struct SAnyTypeAllocated final : SAnyType
{
    static_assert(N >= static_cast<int>(sizeof(T*)), "the box cannot hold a pointer");

    static T*& Pointer(void* storage) { return *std::launder(static_cast<T**>(storage)); }
    static T* Pointer(const void* storage) { return *std::launder(static_cast<T* const*>(storage)); }

    void CopyConstruct(const void* source, void* storage) const override
    {
        ::new (storage) T*(new T(*static_cast<const T*>(source)));
    }
    void MoveConstruct(void* source, void* storage) const override
    {
        ::new (storage) T*(new T(std::move(*static_cast<T*>(source))));
    }
    void Destroy(void* storage) const override
    {
        T*& value = Pointer(storage);
        delete value;
        value = nullptr;
    }
    void CopyAssign(const void* source, void* storage) const override
    {
        *Pointer(storage) = *static_cast<const T*>(source);
    }
    void MoveAssign(void* source, void* storage) const override
    {
        *Pointer(storage) = std::move(*static_cast<T*>(source));
    }
    const void* GetConst(const void* storage) const override { return Pointer(storage); }
    void* Get(void* storage) const override { return Pointer(storage); }
    bool Equal(const void* storageA, const void* storageB) const override
    {
        return AreAnyValuesEqual(*Pointer(storageA), *Pointer(storageB));
    }
    bool EqualToValue(const void* storage, const void* value) const override
    {
        return AreAnyValuesEqual(*Pointer(storage), *static_cast<const T*>(value));
    }
    bool Accept(const void* storage, CQelAnyVisitor& visitor) const override
    {
        return AcceptTyped(*Pointer(storage), visitor);
    }
};

template <int N>
struct SAnyTypeEmpty final : SAnyType
{
    void CopyConstruct(const void*, void*) const override {}
    void MoveConstruct(void*, void*) const override {}
    void Destroy(void*) const override {}
    void CopyAssign(const void*, void*) const override {}
    void MoveAssign(void*, void*) const override {}
    const void* GetConst(const void* storage) const override { return storage; }
    void* Get(void* storage) const override { return storage; }
    bool Equal(const void*, const void*) const override { return true; }
    bool EqualToValue(const void*, const void*) const override { return true; }
    bool Accept(const void*, CQelAnyVisitor& visitor) const override { return AcceptTyped(SQelAnyEmpty{}, visitor); }
};

template <typename T, int N>
constexpr bool kStoredInPlace = sizeof(T) <= N && alignof(T) <= 8;

// The descriptor of T in boxes of N bytes; the same address for every caller.
template <typename T, int N = 32>
const SAnyType* GetTypeInstance()
{
    static_assert(!std::is_reference_v<T> && std::is_same_v<T, std::remove_cv_t<T>>, "plain value types only");
    if constexpr (std::is_same_v<T, SQelAnyEmpty>)
    {
        static const SAnyTypeEmpty<N> s_Type;
        return &s_Type;
    }
    else if constexpr (kStoredInPlace<T, N>)
    {
        static const SAnyTypeInPlace<T, N> s_Type;
        return &s_Type;
    }
    else
    {
        static const SAnyTypeAllocated<T, N> s_Type;
        return &s_Type;
    }
}

inline const SAnyType* GetEmptyTypeInstance()
{
    return GetTypeInstance<SQelAnyEmpty, 32>();
}
inline const SAnyType* GetEmptyTypeInstance8()
{
    return GetTypeInstance<SQelAnyEmpty, 8>();
}
inline const SAnyType* GetIntTypeInstance()
{
    return GetTypeInstance<int32_t>();
}
inline const SAnyType* GetUIntTypeInstance()
{
    return GetTypeInstance<uint32_t>();
}
inline const SAnyType* GetInt64TypeInstance()
{
    return GetTypeInstance<int64_t>();
}
inline const SAnyType* GetBoolTypeInstance()
{
    return GetTypeInstance<bool>();
}
inline const SAnyType* GetFloatTypeInstance()
{
    return GetTypeInstance<float>();
}
inline const SAnyType* GetDoubleTypeInstance()
{
    return GetTypeInstance<double>();
}
}  // namespace QelAnyImpl

// One value of any type, or nothing. Reading it as another type than the one it holds gives null: there is no
// conversion (an int is not a float, a pointer to T is not a pointer to const T). Not safe to change from two
// threads at once.
template <int N = 32>
class CQelAny
{
public:
    static constexpr int kSize = N;

    CQelAny() : m_Type(GetEmptyType()) {}
    CQelAny(const CQelAny& other) : m_Type(GetEmptyType()) { CopyFrom(other); }
    // The source is left empty.
    CQelAny(CQelAny&& other) : m_Type(GetEmptyType())
    {
        MoveAssign(*this, other);
        other.Reset();
    }
    template <typename T>
    requires(!std::is_same_v<std::decay_t<T>, CQelAny>) explicit CQelAny(T&& value) : m_Type(GetEmptyType())
    {
        Set(std::forward<T>(value));
    }
    ~CQelAny() { Reset(); }

    CQelAny& operator=(const CQelAny& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    CQelAny& operator=(CQelAny&& other)
    {
        if (this != &other)
        {
            MoveAssign(*this, other);
            other.Reset();
        }
        return *this;
    }

    template <typename T>
    static const QelAnyImpl::SAnyType* TypeOf()
    {
        return QelAnyImpl::GetTypeInstance<std::remove_cv_t<std::remove_reference_t<T>>, N>();
    }
    static const QelAnyImpl::SAnyType* GetEmptyType()
    {
        return QelAnyImpl::GetTypeInstance<QelAnyImpl::SQelAnyEmpty, N>();
    }

    const QelAnyImpl::SAnyType* GetType() const { return m_Type; }
    bool IsEmpty() const { return m_Type == GetEmptyType(); }
    template <typename T>
    bool Holds() const
    {
        return m_Type == TypeOf<T>();
    }

    // Copies the value in under the given descriptor; a held value of the same type is assigned over, any other
    // is destroyed first.
    void AssignTyped(const void* value, const QelAnyImpl::SAnyType* type)
    {
        if (m_Type == type)
        {
            type->CopyAssign(value, m_Storage);
            return;
        }
        Reset();
        m_Type = type;
        type->CopyConstruct(value, m_Storage);
    }

    // The same, moving the value in.
    void AssignMovedTyped(void* value, const QelAnyImpl::SAnyType* type)
    {
        if (m_Type == type)
        {
            type->MoveAssign(value, m_Storage);
            return;
        }
        Reset();
        m_Type = type;
        type->MoveConstruct(value, m_Storage);
    }

    template <typename T>
    void Set(T&& value)
    {
        using TValue = std::remove_cv_t<std::remove_reference_t<T>>;
        if constexpr (std::is_rvalue_reference_v<T&&> && !std::is_const_v<std::remove_reference_t<T>>)
            AssignMovedTyped(&value, TypeOf<TValue>());
        else
            AssignTyped(&value, TypeOf<TValue>());
    }

    // The held value, or null when the any holds another type.
    template <typename T>
    const T* GetAs() const
    {
        return Holds<T>() ? static_cast<const T*>(m_Type->GetConst(m_Storage)) : nullptr;
    }
    template <typename T>
    T* GetAs()
    {
        return Holds<T>() ? static_cast<T*>(m_Type->Get(m_Storage)) : nullptr;
    }

    void Reset()
    {
        if (IsEmpty())
            return;
        m_Type->Destroy(m_Storage);
        m_Type = GetEmptyType();
    }

    bool Accept(CQelAnyVisitor& visitor) const { return m_Type->Accept(m_Storage, visitor); }

    // Same type and equal values; two empty anys are equal.
    bool operator==(const CQelAny& other) const
    {
        return m_Type == other.m_Type && m_Type->Equal(m_Storage, other.m_Storage);
    }
    template <typename T>
    bool EqualsValue(const T& value) const
    {
        return Holds<T>() && m_Type->EqualToValue(m_Storage, &value);
    }

    // The destination takes the source's value by move; the source keeps its type and a moved-from value.
    static void MoveAssign(CQelAny& destination, CQelAny& source)
    {
        if (&destination == &source)
            return;
        void* value = source.m_Type->Get(source.m_Storage);
        if (destination.m_Type == source.m_Type)
        {
            source.m_Type->MoveAssign(value, destination.m_Storage);
            return;
        }
        destination.Reset();
        destination.m_Type = source.m_Type;
        source.m_Type->MoveConstruct(value, destination.m_Storage);
    }

private:
    void CopyFrom(const CQelAny& other)
    {
        if (other.IsEmpty())
        {
            Reset();
            return;
        }
        AssignTyped(other.m_Type->GetConst(other.m_Storage), other.m_Type);
    }

    const QelAnyImpl::SAnyType* m_Type;
    alignas(8) unsigned char m_Storage[N];
};

// Moves each value of a range into uninitialised slots; every source ends empty.
template <int N>
void MoveAnyValueRange(CQelAny<N>* destination, CQelAny<N>* source, int32_t count)
{
    for (int32_t index = 0; index < count; ++index)
    {
        CQelAny<N>* slot = ::new (static_cast<void*>(destination + index)) CQelAny<N>();
        CQelAny<N>::MoveAssign(*slot, source[index]);
        source[index].Reset();
    }
}
