#include "qel_gui_file_desc.h"

#include <cstring>

bool SQelGuiFileDesc::AddProperty(SQelGuiProperty&& property, bool allowMultiple)
{
    if (!allowMultiple && FindProperty(property.m_Token))
    {
        QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "Duplicate property '%s'(%d)",
                                 GetGuiKeywordText(property.m_Token), property.m_Token);
        return false;
    }
    m_Properties.Add(std::move(property));
    return true;
}

bool SQelGuiFileDesc::AddDataProperty(int32_t token, SQelGuiDataPropertyValue&& value, bool allowMultiple,
                                      SQelGuiDebugData* debugData)
{
    return AddTypedProperty(token, std::move(value), allowMultiple, debugData);
}

const SQelGuiProperty* SQelGuiFileDesc::FindProperty(int32_t token) const
{
    for (const SQelGuiProperty& property : m_Properties)
    {
        if (property.m_Token == token)
            return &property;
    }
    return nullptr;
}

std::string SQelGuiFileDesc::GetName() const
{
    const SQelGuiProperty* name = FindProperty(GUI_TOKEN_NAME);
    const std::string* text = name ? name->m_Value.GetAs<std::string>() : nullptr;
    return text ? std::string(text->c_str(), std::strlen(text->c_str())) : std::string();
}

bool SQelGuiFileDesc::operator==(const SQelGuiFileDesc& other) const
{
    if (m_TypeName != other.m_TypeName || m_Recursive != other.m_Recursive ||
        m_UsingNames.GetSize() != other.m_UsingNames.GetSize() ||
        m_Properties.GetSize() != other.m_Properties.GetSize())
        return false;
    for (int32_t index = 0; index < m_UsingNames.GetSize(); ++index)
    {
        if (m_UsingNames[index] != other.m_UsingNames[index])
            return false;
    }
    for (int32_t index = 0; index < m_Properties.GetSize(); ++index)
    {
        const SQelGuiProperty& mine = m_Properties[index];
        const SQelGuiProperty& theirs = other.m_Properties[index];
        if (mine.m_Token != theirs.m_Token || !(mine.m_Value == theirs.m_Value))
            return false;
    }
    return true;
}
