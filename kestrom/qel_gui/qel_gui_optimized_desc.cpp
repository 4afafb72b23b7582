#include "qel_gui_optimized_desc.h"

SQelGuiResolvedDesc::SQelGuiResolvedDesc(const SQelGuiFileDesc& desc)
    : m_Name(desc.GetName()), m_TypeName(desc.m_TypeName), m_DebugData(desc.m_DebugData)
{
}

SQelGuiResolvedDesc::SQelGuiResolvedDesc(const SQelGuiFileDesc& desc, std::string name)
    : m_Name(std::move(name)), m_TypeName(desc.m_TypeName), m_DebugData(desc.m_DebugData)
{
}

SQelGuiProperty* SQelGuiResolvedDesc::FindProperty(int32_t token)
{
    for (SQelGuiProperty& property : m_Properties)
    {
        if (property.m_Token == token)
            return &property;
    }
    return nullptr;
}

bool SQelGuiResolvedDesc::AddProperty(const SQelGuiProperty& property, bool allowMultiple)
{
    if (!allowMultiple && FindProperty(property.m_Token))
    {
        QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "Duplicate property '%s'(%d)",
                                 GetGuiKeywordText(property.m_Token), property.m_Token);
        return false;
    }
    m_Properties.Add(property);
    return true;
}

bool SQelGuiResolvedDesc::AddRecursiveDesc(const CQelPtr<SQelGuiRecursiveDesc>& recursive)
{
    SQelGuiProperty property;
    property.m_Token = GUI_TOKEN_RECURSIVE_DESC;
    property.m_Value.Set(recursive);
    property.m_DebugData = m_DebugData;
    return AddProperty(property, false);
}

SQelGuiOptimizedDesc::SQelGuiOptimizedDesc(const SQelGuiResolvedDesc& resolved)
    : m_Name(resolved.m_Name), m_DebugData(resolved.m_DebugData)
{
}

const SQelGuiProperty* SQelGuiOptimizedDesc::FindProperty(int32_t token) const
{
    for (const SQelGuiProperty& property : m_Properties)
    {
        if (property.m_Token == token)
            return &property;
    }
    return nullptr;
}

bool SQelGuiOptimizedDesc::HasProperty(int32_t token) const
{
    if (FindProperty(token))
        return true;
    for (const SBoundProperty& bound : m_BoundProperties)
    {
        if (bound.m_Token == token)
            return true;
    }
    for (const SStatementEntry& entry : m_StatementEntries)
    {
        if (entry.m_Token == token)
            return true;
    }
    return false;
}

bool SQelGuiOptimizedDesc::CanAdd(int32_t token, bool allowMultiple, const SQelGuiDebugData* place) const
{
    if (allowMultiple || !HasProperty(token))
        return true;
    QEL_GUI_DEFINITION_ERROR(place, "Duplicate property '%s'(%d)", GetGuiKeywordText(token), token);
    return false;
}

bool SQelGuiOptimizedDesc::AddProperty(const SQelGuiProperty& property, bool allowMultiple)
{
    if (!CanAdd(property.m_Token, allowMultiple, property.m_DebugData.Get()))
        return false;
    m_Properties.Add(property);
    return true;
}

bool SQelGuiOptimizedDesc::AddBoundProperty(const SBoundProperty& property, bool allowMultiple)
{
    if (!CanAdd(property.m_Token, allowMultiple, m_DebugData.Get()))
        return false;
    m_BoundProperties.Add(property);
    return true;
}

bool SQelGuiOptimizedDesc::AddStatementEntry(const SStatementEntry& entry, bool allowMultiple)
{
    if (!CanAdd(entry.m_Token, allowMultiple, m_DebugData.Get()))
        return false;
    m_StatementEntries.Add(entry);
    return true;
}
