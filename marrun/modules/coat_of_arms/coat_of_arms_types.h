// What the coat-of-arms databases keep per key: a coat of arms's render description and the weighted lists that
// templates draw from. Their contents are read by the coat-of-arms renderer, which comes later; until then each
// entry is kept by its key and its block is passed over unread.
#pragma once

#include "containers/qel_array.h"
#include "parser/persistent.h"

#include <cstdint>

// One coat of arms: its layers, colours and emblems.
struct SCoatOfArmsRenderDescription : public CPersistent
{
    bool ReadMember(CReader& reader, int32_t key) override;
};

// A template: a render description with what it draws from its lists.
struct SCoatOfArmsRenderDescriptionTemplate : public SCoatOfArmsRenderDescription
{
};

// Entries with integer weights.
template <typename T>
class CCoatOfArmsWeightedList : public CPersistent
{
public:
    bool ReadMember(CReader& reader, int32_t key) override;

    CQelArray<T> m_Items;
    CQelArray<int32_t> m_Weights;
    int32_t m_TotalWeight = 0;
};

// Passes over the value of the reader's current statement: a block to its end, a single value as it is.
void SkipCoatOfArmsValue(CReader& reader);

template <typename T>
bool CCoatOfArmsWeightedList<T>::ReadMember(CReader& reader, int32_t key)
{
    SkipCoatOfArmsValue(reader);
    return true;
}
