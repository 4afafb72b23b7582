// The keyword enumerations of GUI properties: single keywords and "|"-joined flag sets, converted from the text
// the reader stored into the value a widget reads.
#pragma once

#include "qel_gui_optimized_desc.h"
#include "qel_gui_property_functions.h"

#include <cstdint>
#include <string>

namespace QelGui
{
enum class EDirection : int32_t
{
    Horizontal = 0,
    Vertical = 1,
};

enum class EAnchor : int32_t
{
    TopLeft = 0,
    TopRight = 1,
    BottomLeft = 2,
    BottomRight = 3,
};

enum class EModality : int32_t
{
    All = 0,
    Gui = 1,
};

enum class EStackMode : int32_t
{
    None = 0,
    Top = 1,
    Bottom = 2,
    Front = 3,
    Behind = 4,
};

enum class EInheritVisibilityMode : int32_t
{
    None = 0,
    Visible = 1,
    Hidden = 2,
    All = 3,
};

enum class EScrollBarPolicy : int32_t
{
    AsNeeded = 0,
    AlwaysOff = 1,
    AlwaysOn = 2,
};

enum class EAlign : int32_t
{
    NoAlign = 0,
    Top = 1,
    Bottom = 2,
    Left = 3,
    Right = 4,
};

// There is no 4: the layouts read "expanding" as 5.
enum class ELayoutPolicy : int32_t
{
    Fixed = 0,
    Growing = 1,
    Shrinking = 2,
    Preferred = 3,
    Expanding = 5,
};

enum class EElide : int32_t
{
    None = 0,
    Right = 1,
    Left = 2,
    Middle = 3,
};

enum class EFontWeight : int32_t
{
    Regular = 0,
    Light = 1,
    SemiBold = 2,
    Bold = 3,
    ExtraBold = 4,
};

enum class EButtonTrigger : int32_t
{
    None = 0,
    Press = 1,
    Release = 2,
    DoubleClick = 3,
};

enum class EButtonIgnore : int32_t
{
    None = 0,
    Left = 1,
    Right = 2,
};

enum class EReorderOnMouse : int32_t
{
    Never = 0,
    PressTop = 1,
    PressBottom = 2,
    ReleaseTop = 3,
    ReleaseBottom = 4,
};

// Anchor bits: the low three the horizontal anchor, bits 4 to 6 the vertical one.
constexpr int32_t ANCHOR_LEFT = 0x01;
constexpr int32_t ANCHOR_RIGHT = 0x02;
constexpr int32_t ANCHOR_HCENTER = 0x04;
constexpr int32_t ANCHOR_TOP = 0x10;
constexpr int32_t ANCHOR_BOTTOM = 0x20;
constexpr int32_t ANCHOR_VCENTER = 0x40;
// Text alignment only: text sits on its baseline unless "nobaseline" is given.
constexpr int32_t ALIGN_BASELINE = 0x80;
constexpr int32_t MIRROR_HORIZONTAL = 0x01;
constexpr int32_t MIRROR_VERTICAL = 0x02;
constexpr uint8_t FILTER_MOUSE_LEFT = 0x01;
constexpr uint8_t FILTER_MOUSE_RIGHT = 0x02;
constexpr uint8_t FILTER_MOUSE_MIDDLE = 0x04;
constexpr uint8_t FILTER_MOUSE_WHEEL = 0x08;
}  // namespace QelGui

// One keyword of an enumeration and its value.
struct SQelGuiEnumKeyword
{
    const char* m_Keyword;
    int32_t m_Value;
};

// A single-keyword enumeration: its keywords, the value stored for an unknown one and how that is reported.
struct SQelGuiEnumTable
{
    const SQelGuiEnumKeyword* m_Keywords;
    int32_t m_Count;
    int32_t m_Default;
    // printf format with the text as written.
    const char* m_UnknownMessage;
};

// Exact comparison against the table's keywords; the value is left alone when none matches.
bool ParseEnumKeyword(const SQelGuiEnumTable& table, const std::string& keyword, int32_t& value);
// The property's text trimmed and lower-cased, then parsed.
bool ReadEnumKeyword(const SQelGuiEnumTable& table, int32_t& value, const SQelGuiProperty& property);

// The converter of each single-keyword property and of the flag sets; null for other keys.
TQelGuiConvertFunction FindGuiEnumConverter(const std::string& propertyKeyword);
// The data type id of the value the converter of that key stores; -1 for other keys.
int32_t GetGuiEnumValueTypeId(const std::string& propertyKeyword);

bool ConvertWidgetAnchorProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                                 const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized,
                                 bool allowMultiple);
bool ConvertAlignmentProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                              const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized, bool allowMultiple);
bool ConvertMirrorProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                           const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized, bool allowMultiple);
bool ConvertMouseFilterProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                                const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized,
                                bool allowMultiple);
// The anchor flags of a text; reports go to the property's place.
int32_t ParseWidgetAnchor(const std::string& text, const SQelGuiProperty& property);
// Adds {the property's token, the value, the property's place} to the optimized description.
template <typename T>
bool StoreConvertedProperty(const SQelGuiProperty& source, const T& value, SQelGuiOptimizedDesc& optimized,
                            bool allowMultiple)
{
    SQelGuiProperty converted;
    converted.m_Token = source.m_Token;
    converted.m_Value.Set(value);
    converted.m_DebugData = source.m_DebugData;
    return optimized.AddProperty(converted, allowMultiple);
}
