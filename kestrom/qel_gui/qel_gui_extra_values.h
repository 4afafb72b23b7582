// The extra values a widget keeps beside its fields: at most one value of each type, found by the type.
#pragma once

#include "containers/qel_array.h"
#include "qel_any.h"

#include <utility>

using CQelGuiExtraValues = CQelArray<CQelAny<32>>;

// The first value of type T, or null.
template <typename T>
T* FindExtraValue(CQelGuiExtraValues& values)
{
    for (CQelAny<32>& value : values)
    {
        if (T* held = value.GetAs<T>())
            return held;
    }
    return nullptr;
}

template <typename T>
const T* FindExtraValue(const CQelGuiExtraValues& values)
{
    for (const CQelAny<32>& value : values)
    {
        if (const T* held = value.GetAs<T>())
            return held;
    }
    return nullptr;
}

template <typename T>
bool HasExtraValue(const CQelGuiExtraValues& values)
{
    return FindExtraValue<T>(values) != nullptr;
}

// Assigns over the value of the type, or appends one; returns the value stored.
template <typename T, typename TValue>
T* SetExtraValue(CQelGuiExtraValues& values, TValue&& value)
{
    if (T* held = FindExtraValue<T>(values))
    {
        *held = std::forward<TValue>(value);
        return held;
    }
    CQelAny<32>& added = values.Emplace();
    added.Set(T(std::forward<TValue>(value)));
    return added.GetAs<T>();
}

// The later values move up by one; false when there was none of the type.
template <typename T>
bool RemoveExtraValue(CQelGuiExtraValues& values)
{
    for (int32_t index = 0; index < values.GetSize(); ++index)
    {
        if (values[index].Holds<T>())
        {
            values.EraseAt(index);
            return true;
        }
    }
    return false;
}

// The value of the type, made with its default first when there is none.
template <typename T>
T& GetOrAddExtraValue(CQelGuiExtraValues& values)
{
    if (T* held = FindExtraValue<T>(values))
        return *held;
    return *SetExtraValue<T>(values, T());
}
