#include "saved_scope_localization.h"

#include "marrun_top_scope.h"
#include "script_system_setup.h"
#include "settings/qel_script_names.h"

#include <cstring>

bool ReturnArgumentValue(const void*, CQelDataValue* value, const SQelDataCallArgs& args)
{
    const CQelDataValue* argument = args.GetArgument(0);
    if (!argument || !value)
        return false;
    *value = *argument;
    return true;
}

namespace NMarrunScriptSystem::NDataFactoryMissingStatementCallback
{
const CCallback::SPromote* CCallback::FindOrMake(const char* name)
{
    for (const SPromote& entry : m_Entries)
    {
        if (entry.m_Promote.m_Name == name)
            return &entry;
    }
    if (!m_HookTaken)
    {
        m_Hook = GetScriptSystemSetup().m_GetScopeDataValue;
        m_HookTaken = true;
    }
    if (!m_Hook || !m_Top)
        return nullptr;
    const uint16_t id = FindScriptNameId(name);
    const SSavedEventTarget* target = nullptr;
    for (const SSavedEventTarget& saved : m_Top->GetSavedEventTargets())
    {
        if (saved.m_Name == id)
        {
            target = &saved;
            break;
        }
    }
    if (!target || target->m_Reference.m_Type == SCOPE_TYPE_NONE)
        return nullptr;
    const SScriptDataValue value = m_Hook(target->m_Reference, name);
    if (value.m_Value.IsEmpty() || value.m_TypeId == GetInvalidDataTypeId() || !value.m_Promote || !value.m_Function)
        return nullptr;
    SPromote& entry = m_Entries.Add(SPromote());
    entry.m_Promote.m_Name = name;
    entry.m_Promote.m_ArgumentCount = 1;
    entry.m_Promote.m_ReturnType = value.m_TypeId;
    entry.m_Promote.m_ConstPromote = value.m_Promote;
    entry.m_Function.m_Name = name;
    entry.m_Function.m_ArgumentCount = 1;
    entry.m_Function.m_ReturnType = value.m_TypeId;
    entry.m_Function.m_ConstFunction = value.m_Function;
    SQelDataStatement argument;
    argument.m_TypeId = value.m_TypeId;
    argument.m_Constant = value.m_Value;
    argument.m_Text = name;
    entry.m_Arguments.push_back(std::move(argument));
    return &entry;
}

bool CCallback::ResolvePromote(const char* name, SStatementElement& element)
{
    const SPromote* entry = FindOrMake(name);
    if (!entry)
        return false;
    element.m_HasPromote = true;
    element.m_Promote = entry->m_Promote;
    element.m_Arguments = entry->m_Arguments;
    return true;
}

bool CCallback::ResolveFunction(const char* name, SStatementElement& element)
{
    const SPromote* entry = FindOrMake(name);
    if (!entry)
        return false;
    element.m_HasFunction = true;
    element.m_Function = entry->m_Function;
    element.m_Arguments = entry->m_Arguments;
    return true;
}
}  // namespace NMarrunScriptSystem::NDataFactoryMissingStatementCallback
