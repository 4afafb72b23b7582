// Managers whose objects sit in a list where each object's id is its place: the saved list of blocks and reading it
// back so that ids stay their places.
#pragma once

#include "log/qel_log.h"
#include "parser/reader.h"
#include "parser/writer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace NSavedSlots
{
constexpr uint32_t kErrorLogCategory = 65538;

// The object's saved id; -1 when the value is no number.
template <typename T>
bool ReadSlotId(CReader& reader, T& object)
{
    int32_t id = -1;
    const bool read = reader.GetIntValue(id);
    object.SetId(id);
    return read;
}

template <typename T>
void WriteSlots(CWriter& writer, int32_t key, const std::vector<std::unique_ptr<T>>& slots)
{
    for (const std::unique_ptr<T>& object : slots)
    {
        writer.WriteKeyToken(key);
        object->Write(writer);
    }
}

// A saved object's id must be the next slot's (the first slot's id is firstId); anything else is logged and dropped.
// Statements of other keys are passed over.
template <typename T, typename TMake>
bool ReadSlot(CReader& reader, int32_t key, int32_t slotKey, std::vector<std::unique_ptr<T>>& slots, int32_t firstId,
              const char* what, TMake make)
{
    if (key != slotKey)
    {
        reader.SkipIfBlock();
        return true;
    }
    std::unique_ptr<T> object = make();
    const bool read = object->Read(reader);
    const int32_t expected = static_cast<int32_t>(slots.size()) + firstId;
    if (object->GetId() == expected)
        slots.push_back(std::move(object));
    else
        QEL_LOG(kErrorLogCategory, "Saved %s with id %d dropped: the next id is %d", what, object->GetId(), expected);
    return read;
}
}  // namespace NSavedSlots
