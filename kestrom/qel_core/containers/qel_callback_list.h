// Callbacks that are called together and that a callback may change while the list runs.
#pragma once

#include "containers/qel_array.h"

#include <cstdint>
#include <functional>
#include <utility>

template <typename TSignature>
class CQelCallbackList;

template <typename TResult, typename... TArgs>
class CQelCallbackList<TResult(TArgs...)>
{
public:
    using Function = std::function<TResult(TArgs...)>;

    struct SEntry
    {
        // Identifies the registering object or function.
        const void* m_Key;
        Function m_Function;
    };

    CQelCallbackList() = default;
    CQelCallbackList(const CQelCallbackList&) = delete;
    CQelCallbackList& operator=(const CQelCallbackList&) = delete;

    void Add(const void* key, Function function) { m_Entries.Add(SEntry{key, std::move(function)}); }

    // Calls every entry present when the pass starts, in order. Entries added during the pass wait for the
    // next one; removed entries are not called. An empty function throws std::bad_function_call.
    void InvokeAll(TArgs... args)
    {
        struct SPassEnd
        {
            CQelCallbackList* m_List;
            ~SPassEnd()
            {
                m_List->m_RunningIndex = 0;
                m_List->m_EndCount = 0;
            }
        } passEnd{this};

        m_RunningIndex = 0;
        m_EndCount = m_Entries.GetSize();
        while (m_RunningIndex < m_EndCount)
        {
            // A copy, because the callback may remove its own entry or make the array move.
            const Function function = m_Entries[m_RunningIndex].m_Function;
            function(args...);
            ++m_RunningIndex;
        }
    }

    void RemoveByKey(const void* key)
    {
        for (int32_t index = m_Entries.GetSize() - 1; index >= 0; --index)
        {
            if (m_Entries[index].m_Key != key)
                continue;
            m_Entries.EraseAt(index);
            // Entries added during the pass lie at or beyond the end count and do not move it.
            if (m_EndCount != 0 && index < m_EndCount)
            {
                --m_EndCount;
                if (index <= m_RunningIndex)
                    --m_RunningIndex;
            }
        }
    }

    int32_t GetSize() const { return m_Entries.GetSize(); }
    bool IsEmpty() const { return m_Entries.IsEmpty(); }

private:
    CQelArray<SEntry> m_Entries;
    int32_t m_RunningIndex = 0;
    int32_t m_EndCount = 0;
};
