// Lists of objects that know their own slot in the list, so that leaving it costs no search: the registries'
// live triggers and queued event targets.
#pragma once

#include "containers/qel_array.h"

#include <cstdint>

// Removes the entry, whose slot is given: from its slot when that still holds it (the last entry moves in and
// learns its new slot), else every occurrence with the order of the rest kept. The caller then forgets the slot.
template <typename T, typename TSetSlot>
void RemoveSlottedEntry(CQelArray<T*>& list, T* entry, int32_t slot, TSetSlot&& setSlot)
{
    if (slot < 0 || slot >= list.GetSize() || list[slot] != entry)
    {
        list.Remove(entry);
        return;
    }
    const int32_t last = list.GetSize() - 1;
    if (slot != last)
    {
        list[slot] = list[last];
        setSlot(list[slot], slot);
    }
    list.EraseAt(last);
}
