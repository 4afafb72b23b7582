// Open-addressing hash tables with robin-hood probing, keyed by MurmurHash3.
#pragma once

#include "files/qel_murmur_hash.h"
#include "log/qel_log.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

namespace NQelRobinHoodTable
{
constexpr uint8_t kEmptyDistance = 0;
constexpr uint8_t kEndMarker = 255;

// Probe distance: 0 = empty, 1 = in the home bucket, d = d - 1 slots after it, 255 = end of the slot array.
// The payload exists only in occupied slots.
template <typename T>
struct SEntry
{
    uint32_t m_Hash;
    uint8_t m_Distance;
    alignas(T) unsigned char m_Storage[sizeof(T)];

    bool IsOccupied() const { return m_Distance != kEmptyDistance && m_Distance != kEndMarker; }
    bool IsEnd() const { return m_Distance == kEndMarker; }
    T& GetPayload() { return *std::launder(reinterpret_cast<T*>(m_Storage)); }
    const T& GetPayload() const { return *std::launder(reinterpret_cast<const T*>(m_Storage)); }
};

// {empty slot, end marker}: what every empty table of one slot type points at.
template <typename T>
SEntry<T>* GetSharedEmptyEntries()
{
    static SEntry<T> entries[2] = {{0, kEmptyDistance, {}}, {0, kEndMarker, {}}};
    return entries;
}

template <typename TKey, typename TValue>
struct SMapEntry
{
    template <typename TKeyArg, typename... TValueArgs>
    requires(!std::is_same_v<std::remove_cvref_t<TKeyArg>, SMapEntry>) explicit SMapEntry(TKeyArg&& key,
                                                                                          TValueArgs&&... valueArgs)
        : m_Key(std::forward<TKeyArg>(key)), m_Value(std::forward<TValueArgs>(valueArgs)...)
    {
    }

    TKey m_Key;
    TValue m_Value;
};

// Sets store the key alone, maps an SMapEntry.
template <typename T>
struct SKeyOf
{
    using Key = T;
    static const T& Get(const T& payload) { return payload; }
};

template <typename TKey, typename TValue>
struct SKeyOf<SMapEntry<TKey, TValue>>
{
    using Key = TKey;
    static const TKey& Get(const SMapEntry<TKey, TValue>& entry) { return entry.m_Key; }
};

inline std::string_view ToTextView(const char* text)
{
    return text ? std::string_view(text) : std::string_view();
}

inline std::string_view ToTextView(std::string_view text)
{
    return text;
}

template <typename T>
constexpr bool kIsText = std::is_convertible_v<const T&, std::string_view>;

// Integers over their little-endian bytes (4 for 32 bits and less, 8 for 64), texts over their
// characters, pointers over their 8 address bytes.
struct SDefaultHash
{
    uint32_t operator()(std::string_view text) const { return MurmurHash32(text.data(), text.size()); }
    uint32_t operator()(const char* text) const { return MurmurHashCString(text); }
    uint32_t operator()(char* text) const { return MurmurHashCString(text); }

    template <typename T>
    requires(std::is_integral_v<T> || std::is_enum_v<T>) uint32_t operator()(T value) const
    {
        if constexpr (sizeof(T) <= 4)
            return HashLittleEndian(static_cast<uint32_t>(value), 4);
        else
            return HashLittleEndian(static_cast<uint64_t>(value), 8);
    }

    template <typename T>
    requires(!std::is_same_v<std::remove_cv_t<T>, char>) uint32_t operator()(T* pointer) const
    {
        return HashLittleEndian(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)), 8);
    }

private:
    static uint32_t HashLittleEndian(uint64_t value, int byteCount)
    {
        uint8_t bytes[8];
        for (int index = 0; index < byteCount; ++index)
            bytes[index] = static_cast<uint8_t>(value >> (8 * index));
        return MurmurHash32(bytes, static_cast<size_t>(byteCount));
    }
};

// Full equality; texts compare length and characters, whatever form they come in.
struct SDefaultEqual
{
    template <typename A, typename B>
    bool operator()(const A& left, const B& right) const
    {
        if constexpr (kIsText<A> && kIsText<B>)
            return ToTextView(left) == ToTextView(right);
        else
            return left == right;
    }
};

// Walks the slots in array order, skipping empty ones; the end marker stops it without a bounds check.
template <typename TSlot>
class CIterator
{
public:
    using Payload = std::remove_reference_t<decltype(std::declval<TSlot&>().GetPayload())>;

    explicit CIterator(TSlot* slot) : m_Slot(slot) { SkipEmpty(); }

    Payload& operator*() const { return m_Slot->GetPayload(); }
    Payload* operator->() const { return &m_Slot->GetPayload(); }

    CIterator& operator++()
    {
        ++m_Slot;
        SkipEmpty();
        return *this;
    }

    bool operator==(const CIterator& other) const { return m_Slot == other.m_Slot; }
    bool operator!=(const CIterator& other) const { return m_Slot != other.m_Slot; }

    TSlot* GetSlot() const { return m_Slot; }

private:
    void SkipEmpty()
    {
        while (m_Slot->m_Distance == kEmptyDistance)
            ++m_Slot;
    }

    TSlot* m_Slot;
};
}  // namespace NQelRobinHoodTable

template <typename TPayload, typename THash = NQelRobinHoodTable::SDefaultHash,
          typename TEqual = NQelRobinHoodTable::SDefaultEqual>
class CQelRobinHoodTable
{
public:
    using Entry = NQelRobinHoodTable::SEntry<TPayload>;
    using Key = typename NQelRobinHoodTable::SKeyOf<TPayload>::Key;
    using Iterator = NQelRobinHoodTable::CIterator<Entry>;
    using ConstIterator = NQelRobinHoodTable::CIterator<const Entry>;

    struct SInsertResult
    {
        Entry* m_Slot;
        bool m_Inserted;
    };

    CQelRobinHoodTable() = default;

    CQelRobinHoodTable(const CQelRobinHoodTable& other)
        : m_Hash(other.m_Hash), m_Equal(other.m_Equal), m_MaxLoad(other.m_MaxLoad)
    {
        if (other.m_Count == 0)
            return;
        Rehash(BucketExponent(other.m_Mask));
        int32_t copied = 0;
        for (const Entry* slot = other.m_Entries; copied < other.m_Count && !slot->IsEnd(); ++slot)
        {
            if (!slot->IsOccupied())
                continue;
            InsertSlot(slot->m_Hash, static_cast<const Key*>(nullptr),
                       [slot](void* where) { ::new (where) TPayload(slot->GetPayload()); });
            ++copied;
        }
    }

    CQelRobinHoodTable(CQelRobinHoodTable&& other) noexcept { Swap(other); }

    CQelRobinHoodTable& operator=(const CQelRobinHoodTable& other)
    {
        if (this != &other)
        {
            CQelRobinHoodTable copy(other);
            Swap(copy);
        }
        return *this;
    }

    CQelRobinHoodTable& operator=(CQelRobinHoodTable&& other) noexcept
    {
        if (this != &other)
        {
            CQelRobinHoodTable taken(std::move(other));
            Swap(taken);
        }
        return *this;
    }

    ~CQelRobinHoodTable() { Destroy(); }

    void Swap(CQelRobinHoodTable& other) noexcept
    {
        std::swap(m_Hash, other.m_Hash);
        std::swap(m_Equal, other.m_Equal);
        std::swap(m_Entries, other.m_Entries);
        std::swap(m_Count, other.m_Count);
        std::swap(m_Mask, other.m_Mask);
        std::swap(m_MaxProbe, other.m_MaxProbe);
        std::swap(m_MaxLoad, other.m_MaxLoad);
    }

    template <typename TLookup>
    uint32_t HashKey(const TLookup& key) const
    {
        return m_Hash(key);
    }

    // The key's slot, or the end slot when it is absent.
    template <typename TLookup>
    Entry* Find(const TLookup& key)
    {
        return const_cast<Entry*>(static_cast<const CQelRobinHoodTable*>(this)->Find(key));
    }

    template <typename TLookup>
    const Entry* Find(const TLookup& key) const
    {
        uint32_t index = m_Hash(key) & static_cast<uint32_t>(m_Mask);
        for (uint32_t distance = 1;; ++distance, ++index)
        {
            const Entry& slot = m_Entries[index];
            // A probe never needs the end marker; stopping there keeps it from being read as an entry.
            if (slot.m_Distance < distance || slot.IsEnd())
                return GetEndSlot();
            if (m_Equal(NQelRobinHoodTable::SKeyOf<TPayload>::Get(slot.GetPayload()), key))
                return &slot;
        }
    }

    // Find-or-insert: a new key gets a payload built from the key and the value arguments; an existing key
    // keeps its payload.
    template <typename TLookup, typename... TArgs>
    SInsertResult Insert(uint32_t hash, TLookup&& key, TArgs&&... valueArgs)
    {
        const auto& lookup = key;
        return InsertSlot(hash, &lookup, [&](void* where) {
            ::new (where) TPayload(std::forward<TLookup>(key), std::forward<TArgs>(valueArgs)...);
        });
    }

    template <typename TLookup>
    bool Erase(const TLookup& key)
    {
        Entry* slot = Find(key);
        if (slot->IsEnd())
            return false;
        EraseAt(slot);
        return true;
    }

    // Backward-shift erase; returns the same slot, which now holds the next entry of the run (if any), so
    // an iteration goes on from there.
    Entry* EraseAt(Entry* slot)
    {
        if (!slot->IsOccupied())
            return slot;
        slot->GetPayload().~TPayload();
        Entry* current = slot;
        for (;;)
        {
            Entry* next = current + 1;
            if (next->m_Distance < 2 || next->IsEnd())
                break;
            current->m_Hash = next->m_Hash;
            current->m_Distance = static_cast<uint8_t>(next->m_Distance - 1);
            ::new (static_cast<void*>(current->m_Storage)) TPayload(std::move(next->GetPayload()));
            next->GetPayload().~TPayload();
            current = next;
        }
        current->m_Distance = NQelRobinHoodTable::kEmptyDistance;
        --m_Count;
        return slot;
    }

    Iterator Erase(Iterator at) { return Iterator(EraseAt(at.GetSlot())); }

    // 2^exponent buckets; every stored entry is placed again by its stored hash.
    void Rehash(int exponent)
    {
        if (exponent < 1 || exponent > 30)
        {
            QEL_LOG_ERROR("Invalid rehash requested for CQelRobinHoodTable (2^%d).", exponent);
            return;
        }
        Entry* oldEntries = m_Entries;
        const int32_t oldCount = m_Count;

        const size_t bucketCount = size_t(1) << exponent;
        const size_t slotCount = bucketCount + static_cast<size_t>(exponent + 2) + 1;
        Entry* entries = new Entry[slotCount];
        for (size_t index = 0; index < slotCount; ++index)
        {
            entries[index].m_Hash = 0;
            entries[index].m_Distance = NQelRobinHoodTable::kEmptyDistance;
        }
        entries[slotCount - 1].m_Distance = NQelRobinHoodTable::kEndMarker;
        m_Entries = entries;
        m_Mask = static_cast<int32_t>(bucketCount - 1);
        m_MaxProbe = static_cast<uint8_t>(exponent + 2);
        m_Count = 0;

        if (oldEntries == GetSharedEmpty())
            return;
        int32_t moved = 0;
        for (Entry* slot = oldEntries; moved < oldCount && !slot->IsEnd(); ++slot)
        {
            if (!slot->IsOccupied())
                continue;
            InsertSlot(slot->m_Hash, static_cast<const Key*>(nullptr), SMoveFrom{&slot->GetPayload()});
            slot->GetPayload().~TPayload();
            ++moved;
        }
        delete[] oldEntries;
    }

    void Grow()
    {
        if (m_Mask < 7)
        {
            Rehash(3);
            return;
        }
        const int exponent = BucketExponent(m_Mask);
        if (exponent >= 30)
        {
            QEL_LOG_ERROR("CQelRobinHoodTable can't grow from from %d buckets.", m_Mask + 1);
            std::abort();
        }
        Rehash(exponent + 1);
    }

    int32_t GetSize() const { return m_Count; }
    bool IsEmpty() const { return m_Count == 0; }
    int32_t GetBucketCount() const { return m_Mask + 1; }
    int32_t GetMaxProbe() const { return m_MaxProbe; }
    int32_t GetSlotCount() const { return m_Mask + 1 + m_MaxProbe + 1; }
    float GetMaxLoad() const { return m_MaxLoad; }
    const Entry* GetSlots() const { return m_Entries; }

    Entry* GetEndSlot() { return m_Entries + m_Mask + m_MaxProbe + 1; }
    const Entry* GetEndSlot() const { return m_Entries + m_Mask + m_MaxProbe + 1; }

    Iterator begin() { return Iterator(m_Entries); }
    Iterator end() { return Iterator(GetEndSlot()); }
    ConstIterator begin() const { return ConstIterator(m_Entries); }
    ConstIterator end() const { return ConstIterator(GetEndSlot()); }

private:
    // One construction type for every re-insert, so that inserting from inside an insert does not
    // instantiate a new insert.
    struct SMoveFrom
    {
        TPayload* m_Source;
        void operator()(void* where) const { ::new (where) TPayload(std::move(*m_Source)); }
    };

    static Entry* GetSharedEmpty() { return NQelRobinHoodTable::GetSharedEmptyEntries<TPayload>(); }

    static int BucketExponent(int32_t mask)
    {
        int exponent = 0;
        while ((int64_t(1) << exponent) < int64_t(mask) + 1)
            ++exponent;
        return exponent;
    }

    bool WouldExceedLoad() const
    {
        // The divisor is the mask, so the shared empty table (mask 0) always grows on its first insert.
        return m_Mask == 0 || static_cast<float>(m_Count + 1) / static_cast<float>(m_Mask) > m_MaxLoad;
    }

    // Robin-hood insert. A null key skips the search for an equal key (re-inserting known entries).
    template <typename TLookup, typename TConstruct>
    SInsertResult InsertSlot(uint32_t hash, const TLookup* key, TConstruct&& construct)
    {
        for (;;)
        {
            uint32_t index = hash & static_cast<uint32_t>(m_Mask);
            uint32_t distance = 1;
            while (m_Entries[index].m_Distance >= distance && !m_Entries[index].IsEnd())
            {
                if (key && m_Equal(NQelRobinHoodTable::SKeyOf<TPayload>::Get(m_Entries[index].GetPayload()), *key))
                    return {&m_Entries[index], false};
                ++index;
                ++distance;
            }
            if (distance > m_MaxProbe || WouldExceedLoad())
            {
                Grow();
                continue;
            }

            Entry* target = &m_Entries[index];
            if (target->m_Distance == NQelRobinHoodTable::kEmptyDistance)
            {
                construct(static_cast<void*>(target->m_Storage));
                target->m_Hash = hash;
                target->m_Distance = static_cast<uint8_t>(distance);
                ++m_Count;
                return {target, true};
            }
            return Displace(target, hash, distance, construct);
        }
    }

    // The new entry takes the target slot; the entries it displaces are carried on.
    template <typename TConstruct>
    SInsertResult Displace(Entry* target, uint32_t hash, uint32_t distance, TConstruct& construct)
    {
        alignas(TPayload) unsigned char carriedStorage[sizeof(TPayload)];
        TPayload* carried = ::new (static_cast<void*>(carriedStorage)) TPayload(std::move(target->GetPayload()));
        target->GetPayload().~TPayload();
        uint32_t carriedHash = target->m_Hash;
        uint32_t carriedDistance = target->m_Distance + 1u;
        construct(static_cast<void*>(target->m_Storage));
        target->m_Hash = hash;
        target->m_Distance = static_cast<uint8_t>(distance);

        for (Entry* slot = target + 1;; ++slot)
        {
            if (slot->m_Distance == NQelRobinHoodTable::kEmptyDistance)
            {
                ::new (static_cast<void*>(slot->m_Storage)) TPayload(std::move(*carried));
                carried->~TPayload();
                slot->m_Hash = carriedHash;
                slot->m_Distance = static_cast<uint8_t>(carriedDistance);
                ++m_Count;
                return {target, true};
            }
            if (slot->m_Distance < carriedDistance)
            {
                using std::swap;
                swap(slot->GetPayload(), *carried);
                std::swap(slot->m_Hash, carriedHash);
                const uint32_t slotDistance = slot->m_Distance;
                slot->m_Distance = static_cast<uint8_t>(carriedDistance);
                carriedDistance = slotDistance + 1;
                continue;
            }
            ++carriedDistance;
            if (carriedDistance > m_MaxProbe)
            {
                // Too far from home: the carried entry takes the new entry's slot, the table grows (placing
                // every stored entry again) and the new entry goes in afterwards.
                alignas(TPayload) unsigned char newStorage[sizeof(TPayload)];
                TPayload* newPayload = ::new (static_cast<void*>(newStorage)) TPayload(std::move(target->GetPayload()));
                target->GetPayload() = std::move(*carried);
                carried->~TPayload();
                target->m_Hash = carriedHash;
                Grow();
                const SInsertResult result = InsertSlot(hash, static_cast<const Key*>(nullptr), SMoveFrom{newPayload});
                newPayload->~TPayload();
                return result;
            }
        }
    }

    void Destroy()
    {
        if (m_Entries == GetSharedEmpty())
            return;
        if constexpr (!std::is_trivially_destructible_v<TPayload>)
        {
            int32_t destroyed = 0;
            for (Entry* slot = m_Entries; destroyed < m_Count && !slot->IsEnd(); ++slot)
            {
                if (!slot->IsOccupied())
                    continue;
                slot->GetPayload().~TPayload();
                ++destroyed;
            }
        }
        delete[] m_Entries;
        m_Entries = GetSharedEmpty();
        m_Count = 0;
        m_Mask = 0;
        m_MaxProbe = 0;
    }

    [[no_unique_address]] THash m_Hash;
    [[no_unique_address]] TEqual m_Equal;
    Entry* m_Entries = GetSharedEmpty();
    int32_t m_Count = 0;
    int32_t m_Mask = 0;
    uint8_t m_MaxProbe = 0;
    float m_MaxLoad = 0.9f;
};

// Key-value map over the robin-hood table.
template <typename TKey, typename TValue, typename THash = NQelRobinHoodTable::SDefaultHash,
          typename TEqual = NQelRobinHoodTable::SDefaultEqual>
class CQelUnorderedMap
{
public:
    using Entry = NQelRobinHoodTable::SMapEntry<TKey, TValue>;
    using Table = CQelRobinHoodTable<Entry, THash, TEqual>;
    using Iterator = typename Table::Iterator;
    using ConstIterator = typename Table::ConstIterator;

    template <typename TLookup>
    Iterator Find(const TLookup& key)
    {
        return Iterator(m_Table.Find(key));
    }

    template <typename TLookup>
    ConstIterator Find(const TLookup& key) const
    {
        return ConstIterator(m_Table.Find(key));
    }

    // The value of the key, or null when it is absent.
    template <typename TLookup>
    TValue* FindValue(const TLookup& key)
    {
        auto* slot = m_Table.Find(key);
        return slot->IsEnd() ? nullptr : &slot->GetPayload().m_Value;
    }

    template <typename TLookup>
    const TValue* FindValue(const TLookup& key) const
    {
        const auto* slot = m_Table.Find(key);
        return slot->IsEnd() ? nullptr : &slot->GetPayload().m_Value;
    }

    // An existing key keeps its value; a new one gets a value built from the arguments.
    template <typename TLookup, typename... TArgs>
    std::pair<Iterator, bool> FindOrInsert(TLookup&& key, TArgs&&... valueArgs)
    {
        const uint32_t hash = m_Table.HashKey(key);
        const auto result = m_Table.Insert(hash, std::forward<TLookup>(key), std::forward<TArgs>(valueArgs)...);
        return {Iterator(result.m_Slot), result.m_Inserted};
    }

    template <typename TLookup, typename TValueArg>
    std::pair<Iterator, bool> InsertOrAssign(TLookup&& key, TValueArg&& value)
    {
        const uint32_t hash = m_Table.HashKey(key);
        const auto result = m_Table.Insert(hash, std::forward<TLookup>(key), std::forward<TValueArg>(value));
        if (!result.m_Inserted)
            result.m_Slot->GetPayload().m_Value = std::forward<TValueArg>(value);
        return {Iterator(result.m_Slot), result.m_Inserted};
    }

    template <typename TLookup>
    TValue& operator[](TLookup&& key)
    {
        return FindOrInsert(std::forward<TLookup>(key)).first->m_Value;
    }

    template <typename TLookup>
    bool Erase(const TLookup& key)
    {
        return m_Table.Erase(key);
    }

    Iterator Erase(Iterator at) { return m_Table.Erase(at); }

    int32_t GetSize() const { return m_Table.GetSize(); }
    bool IsEmpty() const { return m_Table.IsEmpty(); }

    Iterator begin() { return m_Table.begin(); }
    Iterator end() { return m_Table.end(); }
    ConstIterator begin() const { return m_Table.begin(); }
    ConstIterator end() const { return m_Table.end(); }

    Table& GetTable() { return m_Table; }
    const Table& GetTable() const { return m_Table; }

private:
    Table m_Table;
};
