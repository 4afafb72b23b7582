// Named ranges of binding slots: each name is registered once with the number of consecutive slots it needs and
// receives the first of them from a running counter of its kind; a text resolves to a slot, optionally with a
// decimal offset appended to the name ("Texture3" is the fourth slot of "Texture").
#pragma once

#include "containers/qel_robin_hood_table.h"
#include "log/qel_log.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

// The first slot of a registered name; -1 until its registration has run. Constant-initialised, so that a
// registration from another file's static initialiser can never be overwritten by this variable's own start.
template <typename TTag = void>
struct SQelNamedIndex
{
    int32_t m_Value = -1;

    int32_t Get() const { return m_Value; }
    bool IsRegistered() const { return m_Value >= 0; }
};

// One registry per kind of slot; TKind only tells the kinds apart. Registrations run during static
// initialisation on one thread; afterwards the registry is only read, so lookups take no lock.
template <typename TKind>
class CQelNamedIndexRegistry
{
public:
    struct SEntry
    {
        std::string m_Name;
        int32_t m_First = -1;
        int32_t m_Count = 0;
    };

    // Takes count slots from the kind's counter and stores the first in index. A name registered again is
    // overwritten with the new range; its old slots stay used.
    template <typename TTag>
    static void Register(const char* name, int32_t count, SQelNamedIndex<TTag>& index)
    {
        index.m_Value = Register(name, count);
    }

    static int32_t Register(const char* name, int32_t count)
    {
        SState& state = GetState();
        const uint32_t slots = count > 0 ? static_cast<uint32_t>(count) : 0u;
        const int32_t first = static_cast<int32_t>(state.m_Counter.fetch_add(slots));
        state.m_Names.InsertOrAssign(std::string(name ? name : ""), SEntry{name ? name : "", first, count});
        return first;
    }

    // The slot of a name with an optional decimal offset; -1 (logged) for an unknown name or an offset outside
    // the registered count.
    static int32_t Find(std::string_view text)
    {
        size_t baseLength = text.size();
        while (baseLength > 0 && text[baseLength - 1] >= '0' && text[baseLength - 1] <= '9')
            --baseLength;
        const std::string_view base = text.substr(0, baseLength);
        const SEntry* entry = GetState().m_Names.FindValue(base);
        if (!entry)
        {
            QEL_LOG_ERROR("Could not find NamedIndex '%s'", std::string(base).c_str());
            return -1;
        }
        // A suffix too long for an int saturates, so that it fails the range test below instead of wrapping.
        int64_t offset = 0;
        for (size_t position = baseLength; position < text.size(); ++position)
        {
            offset = offset * 10 + (text[position] - '0');
            if (offset > std::numeric_limits<int32_t>::max())
            {
                offset = std::numeric_limits<int32_t>::max();
                break;
            }
        }
        if (offset < 0 || offset >= entry->m_Count)
        {
            QEL_LOG_ERROR("Invalid offset '%d' for NamedIndex '%s'", static_cast<int32_t>(offset),
                          std::string(text).c_str());
            return -1;
        }
        return entry->m_First + static_cast<int32_t>(offset);
    }

    // The entry of an exact name, or null.
    static const SEntry* FindEntry(std::string_view name) { return GetState().m_Names.FindValue(name); }
    // Slots handed out so far.
    static uint32_t GetSlotCount() { return GetState().m_Counter.load(); }

private:
    struct SState
    {
        std::atomic<uint32_t> m_Counter{0};
        CQelUnorderedMap<std::string, SEntry> m_Names;
    };

    // Made on first use and kept to the end of the process: lookups may come from other static objects.
    static SState& GetState()
    {
        static SState* state = new SState;
        return *state;
    }
};
