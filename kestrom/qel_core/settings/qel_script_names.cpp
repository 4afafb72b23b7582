#include "settings/qel_script_names.h"

#include "containers/qel_spin_lock.h"
#include "files/qel_murmur_hash.h"
#include "log/qel_log.h"

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

namespace
{
// Lookups run on every thread that evaluates scripts, so they take no lock: names and slots are published whole
// and nothing a reader can reach is ever freed or changed. Only adding a name takes the spin lock.
//
// A slot holds 0 when empty, else the top 16 bits of the name's hash above the id + 1.
struct SSlots
{
    explicit SSlots(uint32_t count) : m_Mask(count - 1), m_Slots(new std::atomic<uint32_t>[count])
    {
        for (uint32_t index = 0; index < count; ++index)
            m_Slots[index].store(0, std::memory_order_relaxed);
    }

    const uint32_t m_Mask;
    std::unique_ptr<std::atomic<uint32_t>[]> m_Slots;
};

constexpr uint32_t kChunkBits = 12;
constexpr uint32_t kChunkSize = 1u << kChunkBits;
constexpr uint32_t kChunkCount = (SCRIPT_NAME_ID_LIMIT + kChunkSize - 1) / kChunkSize;

struct SNameChunk
{
    std::atomic<const std::string*> m_Names[kChunkSize] = {};
};

struct SScriptNameTable
{
    SScriptNameTable()
    {
        m_SlotTables.push_back(std::make_unique<SSlots>(16));
        m_Slots.store(m_SlotTables.back().get(), std::memory_order_release);
    }

    std::atomic<uint32_t> m_Lock{0};
    std::atomic<SSlots*> m_Slots{nullptr};
    std::atomic<uint32_t> m_Count{0};
    std::atomic<SNameChunk*> m_Chunks[kChunkCount] = {};
    // Written under the lock only. A deque never moves its elements when it grows, so published names stay put;
    // replaced slot tables are kept because readers may still be walking them.
    std::deque<std::string> m_Names;
    std::vector<std::unique_ptr<SSlots>> m_SlotTables;
    std::vector<std::unique_ptr<SNameChunk>> m_ChunkStore;
    const std::string m_Fallback = "ERROR_FLAG_INDEX";
    bool m_FullReported = false;
};

// Never destroyed: names handed out must outlive every static object that may still read them at exit.
SScriptNameTable& GetTable()
{
    static SScriptNameTable* s_Table = new SScriptNameTable;
    return *s_Table;
}

// Made during static initialisation, like the table's fallback name.
const bool s_TableCreated = (GetTable(), true);

uint32_t MakeSlot(uint32_t hash, uint16_t id)
{
    return (hash & 0xFFFF0000u) | (static_cast<uint32_t>(id) + 1);
}

const std::string* FindName(const SScriptNameTable& table, uint32_t id)
{
    const SNameChunk* chunk = table.m_Chunks[id >> kChunkBits].load(std::memory_order_acquire);
    return chunk ? chunk->m_Names[id & (kChunkSize - 1)].load(std::memory_order_acquire) : nullptr;
}

uint16_t Find(const SScriptNameTable& table, const std::string& name, uint32_t hash)
{
    const SSlots* slots = table.m_Slots.load(std::memory_order_acquire);
    for (uint32_t index = hash & slots->m_Mask;; index = (index + 1) & slots->m_Mask)
    {
        const uint32_t slot = slots->m_Slots[index].load(std::memory_order_acquire);
        if (slot == 0)
            return SCRIPT_NAME_ID_NONE;
        if ((slot & 0xFFFF0000u) != (hash & 0xFFFF0000u))
            continue;
        const uint16_t id = static_cast<uint16_t>((slot & 0xFFFF) - 1);
        const std::string* held = FindName(table, id);
        if (held && *held == name)
            return id;
    }
}

// Lock held.
void InsertSlot(SSlots& slots, uint32_t slot, uint32_t hash)
{
    uint32_t index = hash & slots.m_Mask;
    while (slots.m_Slots[index].load(std::memory_order_relaxed) != 0)
        index = (index + 1) & slots.m_Mask;
    slots.m_Slots[index].store(slot, std::memory_order_release);
}

// Lock held. Keeps the slots at most half full: a new, larger table is filled first and then published whole.
void AddSlot(SScriptNameTable& table, uint32_t hash, uint16_t id, uint32_t count)
{
    SSlots* slots = table.m_Slots.load(std::memory_order_relaxed);
    if ((count + 1) * 2 > slots->m_Mask + 1)
    {
        auto grown = std::make_unique<SSlots>((slots->m_Mask + 1) * 2);
        for (uint32_t existing = 0; existing < count; ++existing)
        {
            const std::string& name = *FindName(table, existing);
            const uint32_t existingHash = MurmurHash32(name.data(), name.size());
            InsertSlot(*grown, MakeSlot(existingHash, static_cast<uint16_t>(existing)), existingHash);
        }
        slots = grown.get();
        table.m_SlotTables.push_back(std::move(grown));
        table.m_Slots.store(slots, std::memory_order_release);
    }
    InsertSlot(*slots, MakeSlot(hash, id), hash);
}
}  // namespace

uint16_t FindScriptNameId(const std::string& name)
{
    return Find(GetTable(), name, MurmurHash32(name.data(), name.size()));
}

const std::string& GetScriptNameById(uint16_t id)
{
    const SScriptNameTable& table = GetTable();
    if (id >= table.m_Count.load(std::memory_order_acquire))
        return table.m_Fallback;
    const std::string* name = FindName(table, id);
    return name ? *name : table.m_Fallback;
}

uint16_t GetOrAssignScriptNameId(const std::string& name)
{
    SScriptNameTable& table = GetTable();
    const uint32_t hash = MurmurHash32(name.data(), name.size());
    const uint16_t known = Find(table, name, hash);
    if (known != SCRIPT_NAME_ID_NONE)
        return known;

    CQelScopedSpinLock lock(table.m_Lock);
    // Another thread may have added it since the look without the lock.
    const uint16_t added = Find(table, name, hash);
    if (added != SCRIPT_NAME_ID_NONE)
        return added;
    const uint32_t count = table.m_Count.load(std::memory_order_relaxed);
    if (count >= SCRIPT_NAME_ID_LIMIT)
    {
        // Once: a script that keeps making names would otherwise log on every use.
        if (!table.m_FullReported)
        {
            table.m_FullReported = true;
            QEL_LOG_ERROR("The script name table is full (%u names): '%s' and every later new name get no id",
                          SCRIPT_NAME_ID_LIMIT, name.c_str());
        }
        return SCRIPT_NAME_ID_NONE;
    }
    const uint16_t id = static_cast<uint16_t>(count);
    table.m_Names.push_back(name);
    SNameChunk* chunk = table.m_Chunks[id >> kChunkBits].load(std::memory_order_relaxed);
    if (!chunk)
    {
        table.m_ChunkStore.push_back(std::make_unique<SNameChunk>());
        chunk = table.m_ChunkStore.back().get();
        table.m_Chunks[id >> kChunkBits].store(chunk, std::memory_order_release);
    }
    chunk->m_Names[id & (kChunkSize - 1)].store(&table.m_Names.back(), std::memory_order_release);
    // The name is reachable by id before its slot makes it reachable by text.
    AddSlot(table, hash, id, count);
    table.m_Count.store(count + 1, std::memory_order_release);
    return id;
}
