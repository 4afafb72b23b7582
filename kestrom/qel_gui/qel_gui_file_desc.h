// The description of one widget, template, type, block or block override as read from a .gui file, and the
// values the reader stores for its structural statements.
#pragma once

#include "containers/qel_array.h"
#include "qel_gui_property.h"

#include <cstdint>
#include <string>

struct SQelGuiDataPropertyValue;

struct SQelGuiFileDesc
{
    // In file order; child widgets are properties too.
    CQelArray<SQelGuiProperty> m_Properties;
    // The widget kind or type of a child, the keyword of a block property, "template", "block" or "blockoverride"
    // for those definitions, the base of a type, empty for the top of a file.
    std::string m_TypeName;
    // Templates named by "using" and by the short child form, in file order.
    CQelArray<std::string> m_UsingNames;
    uint8_t m_Recursive = 0;
    CQelPtr<SQelGuiDebugData> m_DebugData;

    // Refuses a second property of a token unless allowMultiple: "Duplicate property '%s'(%d)" at the place of the
    // property being added.
    bool AddProperty(SQelGuiProperty&& property, bool allowMultiple);
    template <typename T>
    bool AddTypedProperty(int32_t token, T&& value, bool allowMultiple, SQelGuiDebugData* debugData)
    {
        SQelGuiProperty property;
        property.m_Token = token;
        property.m_Value.Set(std::forward<T>(value));
        property.m_DebugData = debugData;
        return AddProperty(std::move(property), allowMultiple);
    }
    // A value written as a data statement, under the same rule.
    bool AddDataProperty(int32_t token, SQelGuiDataPropertyValue&& value, bool allowMultiple,
                         SQelGuiDebugData* debugData);
    const SQelGuiProperty* FindProperty(int32_t token) const;
    // The text of the first "name" property, empty without one.
    std::string GetName() const;

    // Same type name, using names, recursive flag and properties with equal values.
    bool operator==(const SQelGuiFileDesc& other) const;
};

// Templates, blocks and block overrides: a description followed by its name.
struct SQelGuiNamedFileDesc : public SQelGuiFileDesc
{
    std::string m_Name;

    bool operator==(const SQelGuiNamedFileDesc& other) const
    {
        return m_Name == other.m_Name && SQelGuiFileDesc::operator==(other);
    }
};

struct SQelGuiBlockDesc : public SQelGuiNamedFileDesc
{
};

struct SQelGuiBlockOverrideDesc : public SQelGuiNamedFileDesc
{
};

// The marker a template definition leaves in the description it stands in: the template's definition id.
struct SQelGuiTemplateId
{
    uint64_t m_Id = 0;

    bool operator==(const SQelGuiTemplateId& other) const = default;
};

struct SQelGuiUsing
{
    std::string m_Name;

    bool operator==(const SQelGuiUsing& other) const = default;
};

// A value written as a data statement in square brackets: the text between them, kept until it is compiled.
struct SQelGuiDataPropertyValue
{
    std::string m_Statement;
    // The key is a callback: the statement is run as an action rather than bound as a value.
    bool m_Callback = false;

    bool operator==(const SQelGuiDataPropertyValue& other) const = default;
};

// Keyword tokens with a role in the structure of descriptions.
constexpr int32_t GUI_TOKEN_NAME = 27;
constexpr int32_t GUI_TOKEN_BACKGROUND = 156;
constexpr int32_t GUI_TOKEN_TYPE = 225;
constexpr int32_t GUI_TOKEN_WIDGET = 652;
constexpr int32_t GUI_TOKEN_TEMPLATE = 717;
constexpr int32_t GUI_TOKEN_USING = 718;
constexpr int32_t GUI_TOKEN_TEXTICON = 757;
constexpr int32_t GUI_TOKEN_TEXTFORMATTING = 766;
constexpr int32_t GUI_TOKEN_TYPES = 891;
constexpr int32_t GUI_TOKEN_WIDGETSETTINGS = 904;
constexpr int32_t GUI_TOKEN_BLOCK = 1040;
constexpr int32_t GUI_TOKEN_BLOCKOVERRIDE = 1041;
constexpr int32_t GUI_TOKEN_RECURSIVE = 1042;
constexpr int32_t GUI_TOKEN_RECURSIVE_DESC = 1043;
constexpr int32_t GUI_TOKEN_LOCAL_TEMPLATE = 1452;
constexpr int32_t GUI_TOKEN_LOCAL_TYPE = 1483;
constexpr int32_t GUI_TOKEN_ONCREATE = 1491;

// How deep descriptions, and the types, templates and blocks applied to them, may nest; a mod's file cannot
// make reading or resolution recurse without end.
constexpr int32_t GUI_MAX_NESTING = 256;
