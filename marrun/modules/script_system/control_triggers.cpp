#include "control_triggers.h"

#include "dynamic_description.h"
#include "log/qel_log.h"
#include "marrun_effect.h"
#include "marrun_top_scope.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "saved_event_targets.h"
#include "script_registrations.h"
#include "script_switch.h"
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
}  // namespace

uint16_t ReadTriggerScriptName(const CMarrunTrigger& trigger, const std::string& name)
{
    return ReadCheckedScriptName(GetTokenText(trigger.GetKeywordToken()).c_str(), name, trigger.GetLocation());
}

// ---------------------------------------------------------------------------------------------------------
// Simple assign

void CMarrunSimpleAssignTrigger::Read(CReader& reader, uint16_t)
{
    if (GetLocation().empty())
        SetLocation(reader.GetErrorPosition());
    const SScriptToken& value = reader.GetValue();
    if (value.m_Type == SCRIPT_TOKEN_OPEN_BRACE || !ReadSimpleAssign(value))
    {
        QEL_LOG_ERROR("%s trigger near %s is simple assign, but cannot be assigned.",
                      GetTokenText(m_KeywordToken).c_str(), reader.GetErrorPosition().c_str());
        reader.SkipIfBlock();
    }
}

// ---------------------------------------------------------------------------------------------------------
// custom_tooltip

void CMarrunCustomTooltipTrigger::Read(CReader& reader, uint16_t scopeType)
{
    if (reader.GetValue().m_Type == SCRIPT_TOKEN_OPEN_BRACE)
    {
        ReadBlock(reader, scopeType, true);
        return;
    }
    if (GetLocation().empty())
        SetLocation(reader.GetErrorPosition());
    reader.GetStringValue(m_Text);
}

void CMarrunCustomTooltipTrigger::ReadChild(CReader& reader, int32_t key, uint16_t scopeType)
{
    if (key == kText)
    {
        reader.GetStringValue(m_Text);
        return;
    }
    CAndTrigger::ReadChild(reader, key, scopeType);
}

std::string CMarrunCustomTooltipTrigger::WriteTooltip(const CEventScope& scope, const CEventScope* prev,
                                                      const CMarrunTopScope& top, CSavedEventTargets& saved, bool,
                                                      int32_t) const
{
    std::string text = LocalizeForScope(m_Text, top, &scope, prev, &saved);
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    return text;
}

std::string CMarrunCustomTooltipTrigger::WriteFailedTooltip(const CEventScope& scope, const CEventScope* prev,
                                                            const CMarrunTopScope& top, CSavedEventTargets& saved,
                                                            bool negate, int32_t indent) const
{
    return WriteTooltip(scope, prev, top, saved, negate, indent);
}

// ---------------------------------------------------------------------------------------------------------
// exists

bool CMarrunTargetExistsTrigger::ReadSimpleAssign(const SScriptToken& value)
{
    m_Target.ConstructFromText(TokenText(value).c_str(), &m_Location);
    m_Target.NoteUsedNames();
    return true;
}

bool CMarrunTargetExistsTrigger::DoEvaluate(const CEventScope& scope, const CEventScope* prev,
                                            const CMarrunTopScope& top, CSavedEventTargets& saved) const
{
    const CEventScope target = m_Target.Resolve(scope, prev, &top, &saved, &m_Location, true);
    return target.IsSet() && target.m_Scope.IsValid();
}

// ---------------------------------------------------------------------------------------------------------
// Temporary targets and lists

bool CTemporaryTargetTrigger::ReadSimpleAssign(const SScriptToken& value)
{
    m_Name = ReadTriggerScriptName(*this, TokenText(value));
    GetEffectRegistry().RecordEventTargetSet(m_Name);
    return true;
}

bool CTemporaryTargetTrigger::DoEvaluate(const CEventScope& scope, const CEventScope*, const CMarrunTopScope&,
                                         CSavedEventTargets& saved) const
{
    saved.AddTarget(m_Name, scope.m_Scope, false, &m_Location, true);
    return true;
}

std::string CTemporaryTargetTrigger::GetTooltipLine(const CEventScope& scope, const CEventScope* prev,
                                                    const CMarrunTopScope& top, CSavedEventTargets& saved, bool,
                                                    int32_t) const
{
    DoEvaluate(scope, prev, top, saved);
    return std::string();
}

bool CTemporaryListTrigger::ReadSimpleAssign(const SScriptToken& value)
{
    m_Name = ReadTriggerScriptName(*this, TokenText(value));
    GetEffectRegistry().RecordListTargetSet(m_Name);
    return true;
}

bool CTemporaryListTrigger::DoEvaluate(const CEventScope& scope, const CEventScope*, const CMarrunTopScope&,
                                       CSavedEventTargets& saved) const
{
    saved.AddToList(m_Name, scope.m_Scope, false);
    return true;
}

std::string CTemporaryListTrigger::GetTooltipLine(const CEventScope& scope, const CEventScope* prev,
                                                  const CMarrunTopScope& top, CSavedEventTargets& saved, bool,
                                                  int32_t) const
{
    DoEvaluate(scope, prev, top, saved);
    return std::string();
}

bool CHasListTarget::ReadSimpleAssign(const SScriptToken& value)
{
    m_Name = ReadTriggerScriptName(*this, TokenText(value));
    GetEffectRegistry().RecordListTargetUsed(m_Name);
    return true;
}

bool CHasListTarget::DoEvaluate(const CEventScope& scope, const CEventScope*, const CMarrunTopScope&,
                                CSavedEventTargets& saved) const
{
    const CScopeObjectReferenceList* list = saved.FindList(m_Name);
    return list && list->Contains(scope.m_Scope);
}

// ---------------------------------------------------------------------------------------------------------
// Assertions

template <int TReadTime>
void CAssertIfTrigger<TReadTime>::Read(CReader& reader, uint16_t scopeType)
{
    if constexpr (TReadTime == 1)
    {
        if (GetLocation().empty())
            SetLocation(reader.GetErrorPosition());
        if (!reader.SkipIfBlock())
            m_Text = TokenText(reader.GetValue());
    }
    else
        ReadBlock(reader, scopeType, true);
}

template <int TReadTime>
void CAssertIfTrigger<TReadTime>::ReadChild(CReader& reader, int32_t key, uint16_t scopeType)
{
    if (key == kText)
        reader.GetStringValue(m_Text);
    else if (key == kLimit)
    {
        m_Limit.ClearChildren();
        m_Limit.SetKeywordToken(kLimit);
        m_Limit.Read(reader, scopeType);
    }
    else
        reader.SkipIfBlock();
}

template <int TReadTime>
bool CAssertIfTrigger<TReadTime>::DoEvaluate(const CEventScope& scope, const CEventScope* prev,
                                             const CMarrunTopScope& top, CSavedEventTargets& saved) const
{
    if constexpr (TReadTime == 0)
        m_Limit.EvaluateChecked(scope, prev, top, saved);
    return true;
}

template class CAssertIfTrigger<0>;
template class CAssertIfTrigger<1>;

// ---------------------------------------------------------------------------------------------------------
// Registrations

void RegisterFlowTriggers()
{
    CTriggerRegistry& registry = GetTriggerRegistry();
    // token or keyword, class, documentation
    registry.RegisterTriggerByToken(
        kCustomTooltip, new CTriggerEntry<CMarrunCustomTooltipTrigger>(
                            "Replaces the tooltips for the enclosed triggers with a custom text\ncustom_tooltip = "
                            "{\n\ttext = <text>\n\t<trigger>\n}"));
    RegisterTrigger("exists", new CTriggerEntry<CMarrunTargetExistsTrigger>(
                                  "Checks whether the specified socope target exists (check for not being the null "
                                  "object)\nexists = from.owner.var:cool_var.mother"));
    registry.RegisterTriggerByToken(kSaveTemporaryScopeAs, new CTriggerEntry<CTemporaryTargetTrigger>(
                                                               "Saves a temporary target for use during the trigger "
                                                               "execution"));
    RegisterTrigger("add_to_temporary_list",
                    new CTriggerEntry<CTemporaryListTrigger>("Saves a temporary target for use during the trigger "
                                                             "execution"));
    registry.RegisterTriggerByToken(kIsInList, new CTriggerEntry<CHasListTarget>("Checks if a target in in a list"));
    RegisterTrigger("assert_if", new CTriggerEntry<CAssertIfTrigger<0>>(
                                     "Conditionally cause an assert during run time\nassert_if = { limit = { X } text "
                                     "= Y }, where X is a trigger and Y is an optional string"));
    RegisterTrigger("assert_read", new CTriggerEntry<CAssertIfTrigger<1>>(
                                       "Conditionally cause an assert during read time\nassert_read = X, where X is "
                                       "yes or the string to be printed in the assert"));
    registry.RegisterTriggerByToken(kSwitch,
                                    new CTriggerEntry<CMarrunScriptSwitchTrigger>(kSwitchTriggerDocumentation));
}
