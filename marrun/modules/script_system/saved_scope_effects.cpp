// The effects that name scopes for the rest of an execution or of the event chain (save_scope_as and its temporary
// form, the lists add_to_list, add_to_temporary_list and remove_from_list, clear_saved_scope) and the assertion
// effects assert_if and assert_read. They change only the scratch of the running execution; what is kept reaches
// the top scope when the execution commits.
#include "control_effects.h"
#include "marrun_effect.h"
#include "marrun_trigger.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "saved_event_targets.h"
#include "script_registrations.h"
#include "script_tokens.h"
#include "settings/qel_script_names.h"

using namespace NScriptTokens;

namespace
{
// What a naming effect does to the scratch.
enum class ESavedScopeAction : int32_t
{
    SaveTarget = 0,
    AddToList = 1,
    RemoveFromList = 2,
    ClearTarget = 3,
};

// The kinds of name the effect registry records for the check at the end of loading.
enum class ENameRecord : int32_t
{
    TargetSet = 0,
    ListSet = 1,
    TargetUsed = 2,
    ListUsed = 3,
};

// "keyword = name": saves, adds, removes or clears under the name. Executed it keeps (TKeep 1) what it saves;
// tooltips and descriptions save for themselves only, so that later statements can refer to the name while
// nothing is printed for the naming effect itself.
template <ESavedScopeAction TAction, int TKeep, ENameRecord TRecord>
class CSavedScopeEffect : public CSimpleAssignEffect
{
public:
    bool AssignValue(const SScriptToken& value) override
    {
        const std::string text(value.GetText(), static_cast<size_t>(value.GetTextLength()));
        m_Name = ReadCheckedScriptName(GetKeyword(), text, m_Location);
        CEffectRegistry& registry = GetEffectRegistry();
        switch (TRecord)
        {
        case ENameRecord::TargetSet: registry.RecordEventTargetSet(m_Name); break;
        case ENameRecord::ListSet: registry.RecordListTargetSet(m_Name); break;
        case ENameRecord::TargetUsed: registry.RecordEventTargetUsed(m_Name); break;
        case ENameRecord::ListUsed: registry.RecordListTargetUsed(m_Name); break;
        }
        // A full name table gives no name; the effect then saves nothing, which is no reading error.
        return true;
    }
    bool IsInterfaceEffect() const override { return TAction == ESavedScopeAction::SaveTarget; }
    bool UsesRandomState() const override { return false; }

    void Execute(const SScopeContext& context, SRandomState&, bool&) const override
    {
        // The temporary save warns when it hides a target the top scope keeps; the kept one replaces it quietly.
        Apply(context, TKeep == 1, TKeep == 0);
    }
    std::string GetTooltipLine(const SScopeContext& context, SRandomState&, bool&) const override
    {
        Apply(context, false, true);
        return std::string();
    }
    bool DescribeSelf(const SScopeContext& context, SRandomState&, bool&,
                      CEffectDescriptionVisitorInterface&) const override
    {
        Apply(context, false, false);
        return false;
    }

private:
    void Apply(const SScopeContext& context, bool keep, bool warn) const
    {
        if (!context.m_Saved)
            return;
        const CScopeObjectReference scope = context.m_Current ? context.m_Current->m_Scope : CScopeObjectReference();
        switch (TAction)
        {
        case ESavedScopeAction::SaveTarget: context.m_Saved->AddTarget(m_Name, scope, keep, &m_Location, warn); return;
        case ESavedScopeAction::AddToList: context.m_Saved->AddToList(m_Name, scope, keep); return;
        case ESavedScopeAction::RemoveFromList: context.m_Saved->RemoveFromList(m_Name, scope, keep); return;
        case ESavedScopeAction::ClearTarget: context.m_Saved->RemoveTarget(m_Name); return;
        }
    }

    uint16_t m_Name = SCRIPT_NAME_ID_NONE;
};

// assert_if (0) evaluates its limit when it runs; assert_read (1) only keeps its text. Neither stops anything.
template <int TReadTime>
class CAssertIfEffect : public CMarrunEffect
{
public:
    void Read(CReader& reader, uint16_t scopeType) override
    {
        if constexpr (TReadTime == 1)
        {
            if (m_Location.empty())
                m_Location = reader.GetErrorPosition();
            reader.GetStringValue(m_Text);
        }
        else
            CMarrunEffect::Read(reader, scopeType);
    }

    void ReadMember(CReader& reader, int32_t key, uint16_t scopeType) override
    {
        if (key == kText)
            reader.GetStringValue(m_Text);
        else if (key == kLimit)
        {
            m_Limit.ClearChildren();
            m_Limit.SetKeywordToken(kLimit);
            m_Limit.SetLocation(reader.GetErrorPosition());
            m_Limit.Read(reader, scopeType);
        }
        else
        {
            ReportReadFailure(reader);
            reader.SkipIfBlock();
        }
    }

    bool UsesRandomState() const override { return false; }

    void Execute(const SScopeContext& context, SRandomState&, bool&) const override
    {
        // The limit's own checks and reports happen; the result asserts nothing in this program.
        if constexpr (TReadTime == 0)
            EvaluateCondition(m_Limit, context);
    }

    const std::string& GetText() const { return m_Text; }

private:
    CAndTrigger m_Limit;
    std::string m_Text;
};

using CSaveScopeAsEffect = CSavedScopeEffect<ESavedScopeAction::SaveTarget, 1, ENameRecord::TargetSet>;
using CSaveTemporaryScopeAsEffect = CSavedScopeEffect<ESavedScopeAction::SaveTarget, 0, ENameRecord::TargetSet>;
using CAddToListEffect = CSavedScopeEffect<ESavedScopeAction::AddToList, 1, ENameRecord::ListSet>;
using CAddToTemporaryListEffect = CSavedScopeEffect<ESavedScopeAction::AddToList, 0, ENameRecord::ListSet>;
using CRemoveFromListEffect = CSavedScopeEffect<ESavedScopeAction::RemoveFromList, 1, ENameRecord::ListUsed>;
using CRemoveEventTarget = CSavedScopeEffect<ESavedScopeAction::ClearTarget, 0, ENameRecord::TargetUsed>;
}  // namespace

void RegisterSavedScopeEffects()
{
    CEffectRegistry& registry = GetEffectRegistry();
    // The two saves are registered by their tokens; their texts name the keywords they once had.
    registry.RegisterEffectByToken(
        kSaveScopeAs, new CEffectEntry<CSaveScopeAsEffect>(
                          "Saves the current scope as an arbitrarily-named target to be referenced later in the "
                          "(unbroken) event chain\nsave_event_target_as = <string>"));
    registry.RegisterEffectByToken(
        kSaveTemporaryScopeAs,
        new CEffectEntry<CSaveTemporaryScopeAsEffect>(
            "Saves the current scope as an arbitrarily-named temporary target to be referenced later in the same "
            "effect\nsave_temporary_event_target_as = <string>"));
    registry.RegisterEffect(
        "add_to_list",
        new CEffectEntry<CAddToListEffect>(
            "Adds the current scope to an arbitrarily-named list (or creates the list if not already present) to be "
            "referenced later in the (unbroken) event chain\nadd_to_list = <string> NOTE, if adding a permanent target "
            "to a temporary list, the whole list becomes permanent"));
    registry.RegisterEffect(
        "add_to_temporary_list",
        new CEffectEntry<CAddToTemporaryListEffect>(
            "Adds the current scope to an arbitrarily-named list (or creates the list if not already present) to be "
            "referenced later in the same effect\nadd_to_temporary_list = <string> NOTE, if adding a temporary target "
            "to a permanent list, the list will stay permanent"));
    registry.RegisterEffect("remove_from_list", new CEffectEntry<CRemoveFromListEffect>(
                                                    "Removes the current scope from a named list remove_from_list = "
                                                    "<string>"));
    registry.RegisterEffect("clear_saved_scope", new CEffectEntry<CRemoveEventTarget>(
                                                     "Clears a saved scope from the top scope\nsave_scope_as = "
                                                     "cool_scope -> clear_saved_scope = cool_scope"));
}

void RegisterAssertEffects()
{
    CEffectRegistry& registry = GetEffectRegistry();
    registry.RegisterEffect("assert_if", new CEffectEntry<CAssertIfEffect<0>>(
                                             "Conditionally cause an assert during run time\nassert_if = { limit = { "
                                             "X } text = Y }, where X is a trigger and Y is an optional string"));
    registry.RegisterEffect("assert_read", new CEffectEntry<CAssertIfEffect<1>>(
                                               "Conditionally cause an assert during read time\nassert_read = X, "
                                               "where X is yes or the string to be printed in the assert"));
}
