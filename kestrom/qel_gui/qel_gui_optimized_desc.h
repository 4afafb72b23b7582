// The two later records of a widget definition: the resolved description (types, templates and blocks applied)
// and the optimized description (typed values), with the duplicate rule of the optimized one.
#pragma once

#include "containers/qel_array.h"
#include "qel_data_statement.h"
#include "qel_gui_data_callback.h"
#include "qel_gui_file_desc.h"
#include "qel_gui_property.h"

#include <cstdint>
#include <string>
#include <string_view>

struct SQelGuiRecursiveDesc;

// A value: copies copy the lists and share the debug data; a move leaves the source without debug data. Two
// resolved descriptions held by values never compare equal.
struct SQelGuiResolvedDesc
{
    SQelGuiResolvedDesc() = default;
    // Name from the description's first "name" property, its type name and its debug data.
    explicit SQelGuiResolvedDesc(const SQelGuiFileDesc& desc);
    // The same with the name already taken from the description.
    SQelGuiResolvedDesc(const SQelGuiFileDesc& desc, std::string name);

    // Refuses a second property of a token unless allowMultiple ("Duplicate property '%s'(%d)").
    bool AddProperty(const SQelGuiProperty& property, bool allowMultiple);
    // The one "recursive_desc" property that stands for the whole expansion of a recursive definition.
    bool AddRecursiveDesc(const CQelPtr<SQelGuiRecursiveDesc>& recursive);
    void Assign(const SQelGuiResolvedDesc& other) { *this = other; }
    SQelGuiProperty* FindProperty(int32_t token);

    CQelArray<SQelGuiProperty> m_Properties;
    std::string m_Name;
    CQelArray<SQelGuiResolvedDesc> m_Children;
    std::string m_TypeName;
    CQelPtr<SQelGuiDebugData> m_DebugData;
};

struct SQelGuiOptimizedDesc
{
    // A property whose value comes from a data statement while the widget lives; a data callback, when there is
    // one, stands in for the statement.
    struct SBoundProperty
    {
        int32_t m_Token = 0;
        SQelDataStatement m_Statement;
        CQelPtr<CQelGuiDataCallback> m_Callback;
        CQelPtr<SQelGuiDebugData> m_DebugData;
    };

    using SStatementEntry = SQelGuiStatementEntry;

    SQelGuiOptimizedDesc() = default;
    // Empty lists with the resolved description's name and debug data.
    explicit SQelGuiOptimizedDesc(const SQelGuiResolvedDesc& resolved);

    // Whether the token stands in the properties, the bound properties or the statement entries.
    bool HasProperty(int32_t token) const;
    // Each refuses a key already present unless allowMultiple; the place in the message is the property's for
    // typed properties and this description's for the other two.
    bool AddProperty(const SQelGuiProperty& property, bool allowMultiple);
    bool AddBoundProperty(const SBoundProperty& property, bool allowMultiple);
    bool AddStatementEntry(const SStatementEntry& entry, bool allowMultiple);
    // The duplicate rule alone: false, with the message at the place given, when the key may not be added.
    bool CanAdd(int32_t token, bool allowMultiple, const SQelGuiDebugData* place) const;
    const SQelGuiProperty* FindProperty(int32_t token) const;

    CQelArray<SQelGuiProperty> m_Properties;
    std::string m_Name;
    CQelArray<SQelGuiOptimizedDesc> m_Children;
    int32_t m_WidgetKind = 0;
    int32_t m_GfxType = 0;
    CQelArray<SBoundProperty> m_BoundProperties;
    CQelArray<SStatementEntry> m_StatementEntries;
    CQelPtr<SQelGuiDebugData> m_DebugData;
};

// A descendant named by child names joined by dots, level by level from the description, the first match
// winning at each level; an empty part matches a child without a name. Null when a level has no such child.
template <typename TDesc>
TDesc* FindChildByDottedName(TDesc& desc, const std::string& name)
{
    TDesc* current = &desc;
    size_t start = 0;
    for (;;)
    {
        const size_t dot = name.find('.', start);
        const std::string_view part(name.data() + start, (dot == std::string::npos ? name.size() : dot) - start);
        TDesc* next = nullptr;
        for (TDesc& child : current->m_Children)
        {
            if (child.m_Name == part)
            {
                next = &child;
                break;
            }
        }
        if (!next)
            return nullptr;
        current = next;
        if (dot == std::string::npos)
            return current;
        start = dot + 1;
    }
}

// The single expansion of a definition marked recursive, shared by every place where it occurs.
struct SQelGuiRecursiveDesc : public CQelRefCounted
{
    SQelGuiResolvedDesc m_Resolved;
    SQelGuiOptimizedDesc m_Optimized;
    // Set once the optimized part has been filled.
    bool m_IsOptimized = false;
};
