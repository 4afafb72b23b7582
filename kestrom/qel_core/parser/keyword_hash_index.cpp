#include "parser/keyword_hash_index.h"

#include <cstring>

namespace
{
constexpr uint32_t kFirstSlotCount = 16;
constexpr size_t kTextBlockSize = 64 * 1024;

// Lower-cases the ASCII letters of eight bytes at once; other bytes, UTF-8 included, stay as they are.
inline uint64_t FoldLower8(uint64_t bytes)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    const uint64_t low7 = bytes & (0x7F * kOnes);
    const uint64_t atLeastA = low7 + (0x80 - 'A') * kOnes;
    const uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * kOnes;
    const uint64_t upper = atLeastA & ~aboveZ & ~bytes & (0x80 * kOnes);
    return bytes | (upper >> 2);
}

inline uint64_t Load64(const char* at)
{
    uint64_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

inline uint64_t Load32(const char* at)
{
    uint32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

// Up to eight bytes from at, never read past length; missing bytes are 0. Fixed-size loads only: a copy of
// a variable size would stall the load that follows it.
inline uint64_t LoadChunk(const char* text, size_t length, size_t at)
{
    const size_t count = length - at;
    if (count >= 8)
    {
        return Load64(text + at);
    }
    if (length >= 8)
    {
        // The last eight bytes of the text, shifted down to the ones wanted.
        return Load64(text + length - 8) >> (8 * (8 - count));
    }
    const char* p = text + at;
    if (count >= 4)
    {
        return Load32(p) | (Load32(p + count - 4) << (8 * (count - 4)));
    }
    if (count == 0)
    {
        return 0;
    }
    const uint64_t first = static_cast<unsigned char>(p[0]);
    const uint64_t middle = static_cast<unsigned char>(p[count / 2]);
    const uint64_t last = static_cast<unsigned char>(p[count - 1]);
    return first | (middle << (8 * (count / 2))) | (last << (8 * (count - 1)));
}

// One step of HashFolded, for callers that hold the folded chunks already.
inline uint64_t HashStep(uint64_t hash, uint64_t foldedChunk)
{
    hash = (hash ^ foldedChunk) * 0xFF51AFD7ED558CCDull;
    return hash ^ (hash >> 29);
}

// The bytes of a chunk that belong to a text of count more bytes (all eight from 8 on).
inline uint64_t KeepBytes(uint64_t chunk, size_t count)
{
    return count >= 8 ? chunk : chunk & ((uint64_t(1) << (8 * count)) - 1);
}

uint32_t HashFolded(const char* text, size_t length)
{
    uint64_t hash = (length + 1) * 0x9E3779B97F4A7C15ull;
    for (size_t at = 0; at < length; at += 8)
    {
        hash = HashStep(hash, FoldLower8(LoadChunk(text, length, at)));
    }
    return static_cast<uint32_t>(hash ^ (hash >> 32));
}

inline uint32_t MakeKey(uint32_t hash, size_t length)
{
    return (hash & ~0xFFu) | static_cast<uint32_t>(length < 255 ? length : 255);
}
}  // namespace

CKeywordHashIndex::STable::STable(uint32_t slotCount) : m_Mask(slotCount - 1), m_Slots(slotCount)
{
    for (SSlot& slot : m_Slots)
    {
        slot.m_Folded.store(nullptr, std::memory_order_relaxed);
        slot.m_Key = 0;
        slot.m_Id = 0;
        slot.m_Prefix[0] = 0;
        slot.m_Prefix[1] = 0;
    }
}

CKeywordHashIndex::CKeywordHashIndex() : m_Table(new STable(kFirstSlotCount))
{
}

CKeywordHashIndex::~CKeywordHashIndex()
{
    delete m_Table.load(std::memory_order_relaxed);
    for (STable* table : m_Retired)
    {
        delete table;
    }
}

void CKeywordHashIndex::Place(STable& table, const SSlot& filled)
{
    uint32_t slot = (filled.m_Key >> 8) & table.m_Mask;
    while (table.m_Slots[slot].m_Folded.load(std::memory_order_relaxed))
    {
        slot = (slot + 1) & table.m_Mask;
    }
    SSlot& entry = table.m_Slots[slot];
    entry.m_Key = filled.m_Key;
    entry.m_Id = filled.m_Id;
    entry.m_Prefix[0] = filled.m_Prefix[0];
    entry.m_Prefix[1] = filled.m_Prefix[1];
    // Last: the slot becomes visible complete.
    entry.m_Folded.store(filled.m_Folded.load(std::memory_order_relaxed), std::memory_order_release);
    table.m_Count.store(table.m_Count.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

char* CKeywordHashIndex::AllocateText(size_t length)
{
    const size_t needed = sizeof(uint32_t) + length;
    if (m_TextBlockUsed + needed > m_TextBlockSize)
    {
        m_TextBlockSize = needed > kTextBlockSize ? needed : kTextBlockSize;
        m_TextBlocks.push_back(std::make_unique<char[]>(m_TextBlockSize));
        m_TextBlockUsed = 0;
    }
    char* at = m_TextBlocks.back().get() + m_TextBlockUsed;
    m_TextBlockUsed += needed;
    const uint32_t storedLength = static_cast<uint32_t>(length);
    std::memcpy(at, &storedLength, sizeof(storedLength));
    return at + sizeof(uint32_t);
}

void CKeywordHashIndex::Insert(const char* text, size_t length, int32_t id)
{
    char* folded = AllocateText(length);
    for (size_t at = 0; at < length; at += 8)
    {
        const uint64_t chunk = FoldLower8(LoadChunk(text, length, at));
        std::memcpy(folded + at, &chunk, length - at < 8 ? length - at : 8);
    }
    SSlot filled;
    filled.m_Folded.store(folded, std::memory_order_relaxed);
    filled.m_Key = MakeKey(HashFolded(text, length), length);
    filled.m_Id = id;
    filled.m_Prefix[0] = length > 0 ? LoadChunk(folded, length, 0) : 0;
    filled.m_Prefix[1] = length > 16 ? Load64(folded + 8) : (length > 8 ? LoadChunk(folded, length, 8) : 0);

    STable* table = m_Table.load(std::memory_order_relaxed);
    const uint64_t slotCount = static_cast<uint64_t>(table->m_Mask) + 1;
    // At most three quarters full, so that probes for texts that are no keyword end soon.
    if ((static_cast<uint64_t>(table->m_Count.load(std::memory_order_relaxed)) + 1) * 4 > slotCount * 3)
    {
        STable* grown = new STable(static_cast<uint32_t>(slotCount * 2));
        for (const SSlot& slot : table->m_Slots)
        {
            if (slot.m_Folded.load(std::memory_order_relaxed))
            {
                Place(*grown, slot);
            }
        }
        Place(*grown, filled);
        m_Table.store(grown, std::memory_order_release);
        m_Retired.push_back(table);
        return;
    }
    Place(*table, filled);
}

void CKeywordHashIndex::Clear()
{
    STable* empty = new STable(kFirstSlotCount);
    m_Retired.push_back(m_Table.exchange(empty, std::memory_order_acq_rel));
}

int32_t CKeywordHashIndex::Find(const char* text, size_t length) const
{
    const uint32_t key = MakeKey(HashFolded(text, length), length);
    const uint64_t first = length > 0 ? FoldLower8(LoadChunk(text, length, 0)) : 0;
    const uint64_t second = length > 8 ? FoldLower8(LoadChunk(text, length, 8)) : 0;
    return Probe(key, first, second, text, length);
}

int32_t CKeywordHashIndex::FindPadded(const char* text, size_t length) const
{
    if (length == 0)
    {
        return Find(text, length);
    }
    // As Find and HashFolded compute them, from plain loads.
    const uint64_t first = FoldLower8(KeepBytes(Load64(text), length));
    const uint64_t second = length > 8 ? FoldLower8(KeepBytes(Load64(text + 8), length - 8)) : 0;
    uint64_t hash = HashStep((length + 1) * 0x9E3779B97F4A7C15ull, first);
    if (length > 8)
    {
        hash = HashStep(hash, second);
    }
    if (length > 16)
    {
        for (size_t at = 16; at < length; at += 8)
        {
            hash = HashStep(hash, FoldLower8(KeepBytes(Load64(text + at), length - at)));
        }
        return Probe(MakeKey(static_cast<uint32_t>(hash ^ (hash >> 32)), length), first, second, text, length);
    }
    // Short texts are decided by the key and the first 16 bytes alone.
    const uint32_t key = MakeKey(static_cast<uint32_t>(hash ^ (hash >> 32)), length);
    const STable* table = m_Table.load(std::memory_order_acquire);
    for (uint32_t slot = (key >> 8) & table->m_Mask;; slot = (slot + 1) & table->m_Mask)
    {
        const SSlot& entry = table->m_Slots[slot];
        if (!entry.m_Folded.load(std::memory_order_acquire))
        {
            return -1;
        }
        if (entry.m_Key == key && entry.m_Prefix[0] == first && entry.m_Prefix[1] == second)
        {
            return entry.m_Id;
        }
    }
}

int32_t CKeywordHashIndex::Probe(uint32_t key, uint64_t first, uint64_t second, const char* text, size_t length) const
{
    const STable* table = m_Table.load(std::memory_order_acquire);
    for (uint32_t slot = (key >> 8) & table->m_Mask;; slot = (slot + 1) & table->m_Mask)
    {
        const SSlot& entry = table->m_Slots[slot];
        const char* stored = entry.m_Folded.load(std::memory_order_acquire);
        if (!stored)
        {
            return -1;
        }
        if (entry.m_Key != key || entry.m_Prefix[0] != first || entry.m_Prefix[1] != second)
        {
            continue;
        }
        if (length <= 16)
        {
            return entry.m_Id;
        }
        if (length >= 255)
        {
            uint32_t storedLength;
            std::memcpy(&storedLength, stored - sizeof(uint32_t), sizeof(storedLength));
            if (storedLength != length)
            {
                continue;
            }
        }
        bool equal = true;
        for (size_t at = 16; at < length && equal; at += 8)
        {
            equal = FoldLower8(LoadChunk(text, length, at)) == LoadChunk(stored, length, at);
        }
        if (equal)
        {
            return entry.m_Id;
        }
    }
}

int32_t CKeywordHashIndex::GetCount() const
{
    return m_Table.load(std::memory_order_acquire)->m_Count.load(std::memory_order_acquire);
}
