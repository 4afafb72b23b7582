#include "qel_gui_enums.h"

#include "qel_any.h"
#include "qel_data_factory.h"
#include "qel_gui_property.h"
#include "system/qel_system_utils.h"

#include <cstring>

namespace
{
std::string NormalizeKeyword(const std::string& text)
{
    std::string keyword = TrimWhitespace(text);
    ToLowerInPlace(keyword);
    return keyword;
}

// keyword, value
const SQelGuiEnumKeyword kDirectionKeywords[] = {{"horizontal", 0}, {"vertical", 1}};
const SQelGuiEnumKeyword kFocusPolicyKeywords[] = {{"none", 0}, {"click", 1}, {"tab", 2}, {"all", 3}};
const SQelGuiEnumKeyword kAnchorKeywords[] = {{"topleft", 0}, {"topright", 1}, {"bottomleft", 2}, {"bottomright", 3}};
const SQelGuiEnumKeyword kModalityKeywords[] = {{"all", 0}, {"gui", 1}};
const SQelGuiEnumKeyword kStackModeKeywords[] = {{"none", 0}, {"top", 1}, {"bottom", 2}, {"front", 3}, {"behind", 4}};
const SQelGuiEnumKeyword kInheritVisibilityKeywords[] = {{"none", 0},   {"no", 0},  {"visible", 1},
                                                         {"hidden", 2}, {"all", 3}, {"yes", 3}};
const SQelGuiEnumKeyword kScrollBarPolicyKeywords[] = {{"as_needed", 0}, {"always_off", 1}, {"always_on", 2}};
const SQelGuiEnumKeyword kAlignKeywords[] = {{"noalign", 0}, {"top", 1}, {"bottom", 2}, {"left", 3}, {"right", 4}};
const SQelGuiEnumKeyword kLayoutPolicyKeywords[] = {
    {"fixed", 0}, {"growing", 1}, {"shrinking", 2}, {"preferred", 3}, {"expanding", 5}};
const SQelGuiEnumKeyword kElideKeywords[] = {{"none", 0}, {"right", 1}, {"left", 2}, {"middle", 3}};
const SQelGuiEnumKeyword kFontWeightKeywords[] = {
    {"regular", 0}, {"light", 1}, {"semibold", 2}, {"bold", 3}, {"extrabold", 4}};
const SQelGuiEnumKeyword kButtonTriggerKeywords[] = {{"none", 0}, {"press", 1}, {"release", 2}, {"doubleclick", 3}};
const SQelGuiEnumKeyword kButtonIgnoreKeywords[] = {{"none", 0}, {"left", 1}, {"right", 2}};
const SQelGuiEnumKeyword kReorderKeywords[] = {
    {"never", 0}, {"presstop", 1}, {"pressbottom", 2}, {"releasetop", 3}, {"releasebottom", 4}};

template <size_t N>
constexpr SQelGuiEnumTable MakeTable(const SQelGuiEnumKeyword (&keywords)[N], int32_t defaultValue, const char* message)
{
    return SQelGuiEnumTable{keywords, static_cast<int32_t>(N), defaultValue, message};
}

const SQelGuiEnumTable kDirection = MakeTable(kDirectionKeywords, 0, "Unknown direction '%s'");
const SQelGuiEnumTable kFocusPolicy = MakeTable(kFocusPolicyKeywords, 0, "Unknown focus policy '%s'");
const SQelGuiEnumTable kAnchor = MakeTable(kAnchorKeywords, 0, "Unknown anchor '%s'");
const SQelGuiEnumTable kModality = MakeTable(kModalityKeywords, 0, "Unknown modality '%s'");
const SQelGuiEnumTable kStackMode = MakeTable(kStackModeKeywords, 0, "Unknown stack mode '%s'");
const SQelGuiEnumTable kInheritVisibility =
    MakeTable(kInheritVisibilityKeywords, 3, "Unknown inherit visibility mode '%s'");
const SQelGuiEnumTable kScrollBarPolicy = MakeTable(kScrollBarPolicyKeywords, 0, "Unknown scrollbarpolicy '%s'");
const SQelGuiEnumTable kAlign = MakeTable(kAlignKeywords, 0, "Unknown align '%s'");
const SQelGuiEnumTable kLayoutPolicy = MakeTable(kLayoutPolicyKeywords, 0, "Unknown layoutpolicy '%s'");
const SQelGuiEnumTable kElide = MakeTable(kElideKeywords, 0, "Unknown elide '%s'");
const SQelGuiEnumTable kFontWeight = MakeTable(kFontWeightKeywords, 0, "Unknown font weight '%s'");
const SQelGuiEnumTable kButtonTrigger = MakeTable(kButtonTriggerKeywords, 2, "Unknown button trigger '%s'");
const SQelGuiEnumTable kButtonIgnore = MakeTable(kButtonIgnoreKeywords, 0, "Unknown button ignore '%s'");
const SQelGuiEnumTable kReorder = MakeTable(kReorderKeywords, 0, "Unknown reorder '%s'");

// An unknown keyword is reported and the default stored: the property is never dropped for it.
template <typename TStored, const SQelGuiEnumTable& kTable>
bool ConvertEnumProperty(CQelGuiContext* context, const SQelGuiProperty& property, const SQelGuiResolvedDesc& resolved,
                         SQelGuiOptimizedDesc& optimized, bool allowMultiple)
{
    int32_t value = kTable.m_Default;
    if (!ReadEnumKeyword(kTable, value, property))
    {
        if (!property.m_Value.Holds<std::string>())
            QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "Missing CString property when processing enum");
        const std::string* text = property.m_Value.GetAs<std::string>();
        QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), kTable.m_UnknownMessage, text ? text->c_str() : "");
        value = kTable.m_Default;
    }
    return StoreConvertedProperty(property, static_cast<TStored>(value), optimized, allowMultiple);
}

struct SEnumConverterRow
{
    const char* m_Keyword;
    TQelGuiConvertFunction m_Convert;
    int32_t (*m_ValueTypeId)();
};

// property keyword, converter, type of the stored value
const SEnumConverterRow kEnumConverters[] = {
    {"direction", &ConvertEnumProperty<QelGui::EDirection, kDirection>, &GetDataTypeId<QelGui::EDirection>},
    {"focuspolicy", &ConvertEnumProperty<int32_t, kFocusPolicy>, &GetDataTypeId<int32_t>},
    {"layoutanchor", &ConvertEnumProperty<QelGui::EAnchor, kAnchor>, &GetDataTypeId<QelGui::EAnchor>},
    {"modality", &ConvertEnumProperty<QelGui::EModality, kModality>, &GetDataTypeId<QelGui::EModality>},
    {"stackmode", &ConvertEnumProperty<QelGui::EStackMode, kStackMode>, &GetDataTypeId<QelGui::EStackMode>},
    {"inherit_visibility", &ConvertEnumProperty<QelGui::EInheritVisibilityMode, kInheritVisibility>,
     &GetDataTypeId<QelGui::EInheritVisibilityMode>},
    {"scrollbarpolicy_vertical", &ConvertEnumProperty<QelGui::EScrollBarPolicy, kScrollBarPolicy>,
     &GetDataTypeId<QelGui::EScrollBarPolicy>},
    {"scrollbarpolicy_horizontal", &ConvertEnumProperty<QelGui::EScrollBarPolicy, kScrollBarPolicy>,
     &GetDataTypeId<QelGui::EScrollBarPolicy>},
    {"scrollbaralign_vertical", &ConvertEnumProperty<QelGui::EAlign, kAlign>, &GetDataTypeId<QelGui::EAlign>},
    {"scrollbaralign_horizontal", &ConvertEnumProperty<QelGui::EAlign, kAlign>, &GetDataTypeId<QelGui::EAlign>},
    {"layoutpolicy_horizontal", &ConvertEnumProperty<QelGui::ELayoutPolicy, kLayoutPolicy>,
     &GetDataTypeId<QelGui::ELayoutPolicy>},
    {"layoutpolicy_vertical", &ConvertEnumProperty<QelGui::ELayoutPolicy, kLayoutPolicy>,
     &GetDataTypeId<QelGui::ELayoutPolicy>},
    {"elide", &ConvertEnumProperty<QelGui::EElide, kElide>, &GetDataTypeId<QelGui::EElide>},
    {"fontweight", &ConvertEnumProperty<QelGui::EFontWeight, kFontWeight>, &GetDataTypeId<QelGui::EFontWeight>},
    {"button_trigger", &ConvertEnumProperty<QelGui::EButtonTrigger, kButtonTrigger>,
     &GetDataTypeId<QelGui::EButtonTrigger>},
    {"button_ignore", &ConvertEnumProperty<QelGui::EButtonIgnore, kButtonIgnore>,
     &GetDataTypeId<QelGui::EButtonIgnore>},
    {"reorder_on_mouse", &ConvertEnumProperty<QelGui::EReorderOnMouse, kReorder>,
     &GetDataTypeId<QelGui::EReorderOnMouse>},
    {"parentanchor", &ConvertWidgetAnchorProperty, &GetDataTypeId<int32_t>},
    {"widgetanchor", &ConvertWidgetAnchorProperty, &GetDataTypeId<int32_t>},
    {"tooltip_parentanchor", &ConvertWidgetAnchorProperty, &GetDataTypeId<int32_t>},
    {"tooltip_widgetanchor", &ConvertWidgetAnchorProperty, &GetDataTypeId<int32_t>},
    {"align", &ConvertAlignmentProperty, &GetDataTypeId<int32_t>},
    {"mirror", &ConvertMirrorProperty, &GetDataTypeId<int32_t>},
    {"filter_mouse", &ConvertMouseFilterProperty, &GetDataTypeId<uint8_t>},
};

const SEnumConverterRow* FindConverterRow(const std::string& keyword)
{
    for (const SEnumConverterRow& row : kEnumConverters)
    {
        if (keyword == row.m_Keyword)
            return &row;
    }
    return nullptr;
}

// Anchor and alignment parts.
struct SAnchorPart
{
    const char* m_Keyword;
    int32_t m_Bits;
};

const SAnchorPart kAnchorParts[] = {
    {"left", QelGui::ANCHOR_LEFT},
    {"right", QelGui::ANCHOR_RIGHT},
    {"hcenter", QelGui::ANCHOR_HCENTER},
    {"top", QelGui::ANCHOR_TOP},
    {"bottom", QelGui::ANCHOR_BOTTOM},
    {"vcenter", QelGui::ANCHOR_VCENTER},
    {"center", QelGui::ANCHOR_HCENTER | QelGui::ANCHOR_VCENTER},
};

bool FindAnchorPart(const std::string& keyword, int32_t& bits)
{
    for (const SAnchorPart& part : kAnchorParts)
    {
        if (keyword == part.m_Keyword)
        {
            bits = part.m_Bits;
            return true;
        }
    }
    return false;
}

bool IsSingleBit(int32_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

// The messages of one flag set made of anchor parts.
struct SAnchorMessages
{
    const char* m_UnknownPart;
    const char* m_Horizontal;
    const char* m_Vertical;
};

int32_t ParseAnchorFlags(const std::string& text, const SQelGuiProperty& property, int32_t flags, bool alignment,
                         const SAnchorMessages& messages)
{
    for (const std::string& part : SplitString(text, '|'))
    {
        const std::string keyword = NormalizeKeyword(part);
        int32_t bits = 0;
        if (alignment && keyword == "nobaseline")
            flags &= ~QelGui::ALIGN_BASELINE;
        else if (FindAnchorPart(keyword, bits))
            flags |= bits;
        else
            QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), messages.m_UnknownPart, part.c_str());
    }
    const int32_t horizontal = flags & 0x07;
    if (!IsSingleBit(horizontal))
    {
        if (horizontal != 0)
            QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), messages.m_Horizontal, text.c_str());
        flags = (flags & ~0x07) | QelGui::ANCHOR_LEFT;
    }
    const int32_t vertical = flags & 0x70;
    if (!IsSingleBit(vertical))
    {
        if (vertical != 0)
            QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), messages.m_Vertical, text.c_str());
        flags = (flags & ~0x70) | (alignment ? QelGui::ANCHOR_VCENTER : QelGui::ANCHOR_TOP);
    }
    return flags;
}

const SAnchorMessages kWidgetAnchorMessages = {"Unknown anchor '%s'",
                                               "Unknown horizontal anchor in '%s', will use left for horizontal anchor",
                                               "Unknown vertical anchor in '%s', will use top for vertical anchor"};
const SAnchorMessages kAlignmentMessages = {
    "Unknown alignment '%s'", "Unknown horizontal alignment in '%s', will use left for horizontal alignment",
    "Unknown vertical alignment in '%s', will use vcenter for vertical alignment"};

// The text of a flag-set property, or a report that it holds none.
const std::string* GetFlagText(const SQelGuiProperty& property, const char* typeName)
{
    const std::string* text = property.m_Value.GetAs<std::string>();
    if (!text)
    {
        LogWrongGuiPropertyType();
        QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "Missing CString property for %s", typeName);
    }
    return text;
}
}  // namespace

bool ParseEnumKeyword(const SQelGuiEnumTable& table, const std::string& keyword, int32_t& value)
{
    for (int32_t index = 0; index < table.m_Count; ++index)
    {
        if (keyword == table.m_Keywords[index].m_Keyword)
        {
            value = table.m_Keywords[index].m_Value;
            return true;
        }
    }
    return false;
}

bool ReadEnumKeyword(const SQelGuiEnumTable& table, int32_t& value, const SQelGuiProperty& property)
{
    std::string text;
    if (!GetGuiPropertyString(property, text))
        return false;
    return ParseEnumKeyword(table, NormalizeKeyword(text), value);
}

TQelGuiConvertFunction FindGuiEnumConverter(const std::string& propertyKeyword)
{
    const SEnumConverterRow* row = FindConverterRow(propertyKeyword);
    return row ? row->m_Convert : nullptr;
}

int32_t GetGuiEnumValueTypeId(const std::string& propertyKeyword)
{
    const SEnumConverterRow* row = FindConverterRow(propertyKeyword);
    return row ? row->m_ValueTypeId() : GetInvalidDataTypeId();
}

int32_t ParseWidgetAnchor(const std::string& text, const SQelGuiProperty& property)
{
    return ParseAnchorFlags(text, property, 0, false, kWidgetAnchorMessages);
}

bool ConvertWidgetAnchorProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                                 const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized,
                                 bool allowMultiple)
{
    const std::string* text = GetFlagText(property, "EWidgetAnchor");
    if (!text)
        return false;
    return StoreConvertedProperty(property, ParseWidgetAnchor(*text, property), optimized, allowMultiple);
}

bool ConvertAlignmentProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                              const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized, bool allowMultiple)
{
    const std::string* text = GetFlagText(property, "ETextAlignment");
    if (!text)
        return false;
    const int32_t flags = ParseAnchorFlags(*text, property, QelGui::ALIGN_BASELINE, true, kAlignmentMessages);
    return StoreConvertedProperty(property, flags, optimized, allowMultiple);
}

bool ConvertMirrorProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                           const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized, bool allowMultiple)
{
    const std::string* text = GetFlagText(property, "EMirror");
    if (!text)
        return false;
    int32_t flags = 0;
    for (const std::string& part : SplitString(*text, '|'))
    {
        const std::string keyword = NormalizeKeyword(part);
        if (keyword == "none")
            flags = 0;
        else if (keyword == "horizontal")
            flags |= QelGui::MIRROR_HORIZONTAL;
        else if (keyword == "vertical")
            flags |= QelGui::MIRROR_VERTICAL;
        else
            QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "Unknown mirror '%s'", part.c_str());
    }
    return StoreConvertedProperty(property, flags, optimized, allowMultiple);
}

bool ConvertMouseFilterProperty(CQelGuiContext* context, const SQelGuiProperty& property,
                                const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized,
                                bool allowMultiple)
{
    const std::string* text = GetFlagText(property, "EFilterMouse");
    if (!text)
        return false;
    uint8_t flags = 0;
    for (const std::string& part : SplitString(*text, '|'))
    {
        const std::string keyword = NormalizeKeyword(part);
        if (keyword == "all")
            flags = 0xFF;
        else if (keyword == "wheel")
            flags |= QelGui::FILTER_MOUSE_WHEEL;
        else if (keyword == "left")
            flags |= QelGui::FILTER_MOUSE_LEFT;
        else if (keyword == "right")
            flags |= QelGui::FILTER_MOUSE_RIGHT;
        else if (keyword == "mid")
            flags |= QelGui::FILTER_MOUSE_MIDDLE;
        else if (keyword != "none")
            QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "Unknown mouse filter option '%s'", keyword.c_str());
    }
    return StoreConvertedProperty(property, flags, optimized, allowMultiple);
}
