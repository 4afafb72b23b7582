// One property of a GUI description {keyword token, value, place}, typed access to its value, and the report
// form of errors in GUI definitions ("message - file:line").
#pragma once

#include "log/qel_log.h"
#include "qel_any.h"
#include "qel_gui_debug_data.h"

#include <cstdint>
#include <string>
#include <type_traits>

struct SQelGuiProperty
{
    int32_t m_Token = 0;
    CQelAny<32> m_Value;
    // Null for properties made by code.
    CQelPtr<SQelGuiDebugData> m_DebugData;
};

// Logs the message followed by " - ", the GUI file and ":" with its line ("Unknown" and 0 without debug data) in
// the error category, as coming from the reporting code's place.
void LogDefinitionError(const SLogLocation& location, const SQelGuiDebugData* place, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

#define QEL_GUI_DEFINITION_ERROR(place, ...)                                                                           \
    ::LogDefinitionError(::SLogLocation{__FILE__, __LINE__, ::LOG_KESTROM_ERROR}, (place), __VA_ARGS__)

// "property has wrong type" in the error log.
void LogWrongGuiPropertyType();

// Copies the value out when the property holds exactly T; otherwise logs the wrong type and leaves it untouched.
template <typename T>
bool GetGuiPropertyValue(const SQelGuiProperty& property, T& value)
{
    const T* held = property.m_Value.template GetAs<T>();
    if (!held)
    {
        LogWrongGuiPropertyType();
        return false;
    }
    value = *held;
    return true;
}

// The text up to its first NUL.
bool GetGuiPropertyString(const SQelGuiProperty& property, std::string& text);

// The held value or null, without a message.
template <typename T>
const T* GetGuiPropertyPointer(const SQelGuiProperty& property)
{
    return property.m_Value.template GetAs<T>();
}

// Overwrites the value only when the property already holds exactly T.
template <typename T>
bool SetGuiPropertyValue(SQelGuiProperty& property, const T& value)
{
    T* held = property.m_Value.template GetAs<T>();
    if (!held)
    {
        LogWrongGuiPropertyType();
        return false;
    }
    *held = value;
    return true;
}

// Calls the setter (a member function of the object's class, or a function of object and value) with the value
// when the property holds T.
template <typename T, typename TObject, typename TSetter>
bool ApplyGuiPropertyValue(const SQelGuiProperty& property, TObject& object, TSetter setter)
{
    const T* held = property.m_Value.template GetAs<T>();
    if (!held)
    {
        LogWrongGuiPropertyType();
        return false;
    }
    if constexpr (std::is_member_function_pointer_v<TSetter>)
        (object.*setter)(*held);
    else
        setter(object, *held);
    return true;
}

// The keyword of a token for messages; the table's first entry for ids that are no keyword.
const char* GetGuiKeywordText(int32_t token);
