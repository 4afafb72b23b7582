#include "variable_triggers.h"

#include "comparison_trigger.h"
#include "log/qel_log.h"
#include "marrun_effect.h"
#include "marrun_saved_variables.h"
#include "marrun_top_scope.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "script_registrations.h"
#include "script_system_setup.h"
#include "script_tokens.h"
#include "settings/qel_script_names.h"
#include "trigger_registry.h"

using namespace NScriptTokens;

namespace
{
std::string TokenText(const SScriptToken& token)
{
    return std::string(token.GetText(), static_cast<size_t>(token.GetTextLength()));
}

// The name of a block key: read as a text, checked and recorded as used.
uint16_t ReadVariableName(CMarrunTrigger& trigger, CReader& reader)
{
    std::string text;
    reader.GetStringValue(text);
    const uint16_t name = ReadTriggerScriptName(trigger, text);
    GetEffectRegistry().RecordVariableUsed(name);
    return name;
}

bool ValidateName(const CMarrunTrigger& trigger, uint16_t name)
{
    if (name != SCRIPT_NAME_ID_NONE)
        return true;
    trigger.ReportError("Provided name flag resulted in error flag");
    return false;
}
}  // namespace

const CMarrunSavedVariables* FindVariableStore(int32_t store, const CMarrunTrigger& trigger, const CEventScope& scope,
                                               const CMarrunTopScope& top)
{
    const CMarrunSavedVariables* variables =
        FindVariableStoreInContext(store, SScopeContext{&scope, nullptr, &top, nullptr});
    if (!variables)
    {
        const std::string message =
            "This scope doesn't support variables. Scope: " + GetVariableStoreName(store, scope.m_Scope);
        trigger.ReportError(message.c_str());
    }
    return variables;
}

// ---------------------------------------------------------------------------------------------------------
// has_variable, has_variable_list

template <int TStore>
bool CMarrunHasVariableTrigger<TStore>::ReadSimpleAssign(const SScriptToken& value)
{
    m_Name = ReadTriggerScriptName(*this, TokenText(value));
    GetEffectRegistry().RecordVariableUsed(m_Name);
    return m_Name != SCRIPT_NAME_ID_NONE;
}

template <int TStore>
bool CMarrunHasVariableTrigger<TStore>::DoEvaluate(const CEventScope& scope, const CEventScope*,
                                                   const CMarrunTopScope& top, CSavedEventTargets&) const
{
    const CMarrunSavedVariables* store = FindVariableStore(TStore, *this, scope, top);
    return store && store->HasVariable(m_Name);
}

template <int TStore>
bool CMarrunHasVariableListTrigger<TStore>::ReadSimpleAssign(const SScriptToken& value)
{
    m_Name = ReadTriggerScriptName(*this, TokenText(value));
    GetEffectRegistry().RecordVariableUsed(m_Name);
    return m_Name != SCRIPT_NAME_ID_NONE;
}

template <int TStore>
bool CMarrunHasVariableListTrigger<TStore>::DoEvaluate(const CEventScope& scope, const CEventScope*,
                                                       const CMarrunTopScope& top, CSavedEventTargets&) const
{
    const CMarrunSavedVariables* store = FindVariableStore(TStore, *this, scope, top);
    return store && store->FindVariableList(m_Name) != nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// variable_list_size

template <int TStore>
CMarrunVariableListSizeTrigger<TStore>::CMarrunVariableListSizeTrigger() : m_Comparator(kNone)
{
}

template <int TStore>
void CMarrunVariableListSizeTrigger<TStore>::ReadChild(CReader& reader, int32_t key, uint16_t)
{
    if (key == kName)
    {
        m_Name = ReadVariableName(*this, reader);
        return;
    }
    if (key == kValue)
    {
        m_Value.Read(reader);
        // "==" and the other operators leave the comparator unset: the trigger is then always false.
        const int32_t compareOperator = reader.GetOperator().m_Type;
        if (IsCompareOperator(compareOperator))
            m_Comparator = compareOperator;
        return;
    }
    ReportReadFailure(reader);
    reader.SkipIfBlock();
}

template <int TStore>
bool CMarrunVariableListSizeTrigger<TStore>::PostValidate()
{
    return ValidateName(*this, m_Name);
}

template <int TStore>
bool CMarrunVariableListSizeTrigger<TStore>::DoEvaluate(const CEventScope& scope, const CEventScope* prev,
                                                        const CMarrunTopScope& top, CSavedEventTargets& saved) const
{
    const CMarrunSavedVariables* store = FindVariableStore(TStore, *this, scope, top);
    if (!store)
        return false;
    const CScopeObjectReferenceList* list = store->FindVariableList(m_Name);
    if (!list)
    {
        const std::string message = "Could not find list from read name flag " + GetScriptNameText(m_Name);
        ReportError(message.c_str());
        return false;
    }
    const SScopeContext context{&scope, prev, &top, &saved};
    const int32_t value = m_Value.Evaluate(context, nullptr, &m_Location);
    return CompareByOperator(m_Comparator, list->m_Items.GetSize(), value);
}

// ---------------------------------------------------------------------------------------------------------
// is_target_in_variable_list

template <int TStore>
void CMarrunIsTargetInVariableListTrigger<TStore>::ReadChild(CReader& reader, int32_t key, uint16_t)
{
    if (key == kName)
    {
        m_Name = ReadVariableName(*this, reader);
        return;
    }
    if (key == kTarget)
    {
        m_Target.ConstructFromText(TokenText(reader.GetValue()).c_str(), &m_Location);
        m_Target.NoteUsedNames();
        return;
    }
    ReportReadFailure(reader);
    reader.SkipIfBlock();
}

template <int TStore>
bool CMarrunIsTargetInVariableListTrigger<TStore>::PostValidate()
{
    return ValidateName(*this, m_Name);
}

template <int TStore>
bool CMarrunIsTargetInVariableListTrigger<TStore>::DoEvaluate(const CEventScope& scope, const CEventScope* prev,
                                                              const CMarrunTopScope& top,
                                                              CSavedEventTargets& saved) const
{
    const CMarrunSavedVariables* store = FindVariableStore(TStore, *this, scope, top);
    if (!store)
        return false;
    const CEventScope target = m_Target.Resolve(scope, prev, &top, &saved, &m_Location, false);
    return store->IsTargetInVariableList(m_Name, target.m_Scope);
}

template class CMarrunHasVariableTrigger<0>;
template class CMarrunHasVariableTrigger<1>;
template class CMarrunHasVariableTrigger<2>;
template class CMarrunHasVariableListTrigger<0>;
template class CMarrunHasVariableListTrigger<1>;
template class CMarrunHasVariableListTrigger<2>;
template class CMarrunVariableListSizeTrigger<0>;
template class CMarrunVariableListSizeTrigger<1>;
template class CMarrunVariableListSizeTrigger<2>;
template class CMarrunIsTargetInVariableListTrigger<0>;
template class CMarrunIsTargetInVariableListTrigger<1>;
template class CMarrunIsTargetInVariableListTrigger<2>;

// ---------------------------------------------------------------------------------------------------------
// Registrations

void RegisterVariableTriggers()
{
    static const char* const kHasVariable = "Checks whether the current scope has the specified variable set\n"
                                            "has_variable = name";
    static const char* const kHasList = "Checks whether the current scope has the specified variable list set\n"
                                        "has_variable_list = name";
    static const char* const kListSize = "Checks the size of a variable list\nvariable_list_size = { name = X target "
                                         ">= Y }\nWhere X is the name of the variable\nWhere Y is a script value or "
                                         "number";
    static const char* const kInList = "Checks if a target is in a variable list\nis_target_in_variable_list = { "
                                       "name = X target = Y }\nWhere X is the name of the variable\nWhere Y is an "
                                       "event target";
    struct SRow
    {
        const char* m_Keyword;
        CTriggerEntryBase* m_Entry;
    };
    // keyword, entry
    const SRow rows[] = {
        {"has_variable", new CTriggerEntry<CMarrunHasVariableTrigger<0>>(kHasVariable)},
        {"has_local_variable", new CTriggerEntry<CMarrunHasVariableTrigger<1>>(kHasVariable)},
        {"has_global_variable", new CTriggerEntry<CMarrunHasVariableTrigger<2>>(kHasVariable)},
        {"has_variable_list", new CTriggerEntry<CMarrunHasVariableListTrigger<0>>(kHasList)},
        {"has_local_variable_list", new CTriggerEntry<CMarrunHasVariableListTrigger<1>>(kHasList)},
        {"has_global_variable_list", new CTriggerEntry<CMarrunHasVariableListTrigger<2>>(kHasList)},
        {"variable_list_size", new CTriggerEntry<CMarrunVariableListSizeTrigger<0>>(kListSize)},
        {"local_variable_list_size", new CTriggerEntry<CMarrunVariableListSizeTrigger<1>>(kListSize)},
        {"global_variable_list_size", new CTriggerEntry<CMarrunVariableListSizeTrigger<2>>(kListSize)},
        {"is_target_in_variable_list", new CTriggerEntry<CMarrunIsTargetInVariableListTrigger<0>>(kInList)},
        {"is_target_in_local_variable_list", new CTriggerEntry<CMarrunIsTargetInVariableListTrigger<1>>(kInList)},
        {"is_target_in_global_variable_list", new CTriggerEntry<CMarrunIsTargetInVariableListTrigger<2>>(kInList)},
    };
    for (const SRow& row : rows)
        RegisterTrigger(row.m_Keyword, row.m_Entry);
}
