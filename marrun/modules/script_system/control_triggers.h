// Triggers that steer the evaluation of others rather than test a game object: custom tooltips, exists, temporary
// saved scopes and lists, the list test and the assertion triggers; and the read shared by every trigger written
// as "keyword = value".
#pragma once

#include "event_target.h"
#include "marrun_trigger.h"

#include <cstdint>
#include <string>

// A trigger written "keyword = value": the value goes to ReadSimpleAssign (the value hook of the base, or the
// trigger's own); a refusal is logged with the position.
class CMarrunSimpleAssignTrigger : public CMarrunTrigger
{
public:
    void Read(CReader& reader, uint16_t scopeType) override;
    bool IsSimpleAssign() const override { return true; }
};

// The script name of a trigger's value; a name with ".", ":", "/" or "\" is logged and used all the same.
uint16_t ReadTriggerScriptName(const CMarrunTrigger& trigger, const std::string& name);

// custom_tooltip = { text = key <triggers> } or custom_tooltip = key: the AND of the triggers, shown as the text.
class CMarrunCustomTooltipTrigger : public CAndTrigger
{
public:
    void Read(CReader& reader, uint16_t scopeType) override;
    void ReadChild(CReader& reader, int32_t key, uint16_t scopeType) override;
    std::string WriteTooltip(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                             CSavedEventTargets& saved, bool negate, int32_t indent) const override;
    std::string WriteFailedTooltip(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                                   CSavedEventTargets& saved, bool negate, int32_t indent) const override;

    const std::string& GetText() const { return m_Text; }

private:
    std::string m_Text;
};

// exists = chain: whether the chain reaches a scope that is set and valid; never reports.
class CMarrunTargetExistsTrigger : public CMarrunSimpleAssignTrigger
{
public:
    bool ReadSimpleAssign(const SScriptToken& value) override;
    bool DoEvaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                    CSavedEventTargets& saved) const override;

private:
    CMarrunEventTarget m_Target;
};

// The triggers whose value is a script name.
class CMarrunNameTrigger : public CMarrunSimpleAssignTrigger
{
public:
    uint16_t GetNameId() const { return m_Name; }

protected:
    uint16_t m_Name = 0xFFFF;
};

// save_temporary_scope_as = name: saves the current scope for the rest of the evaluation; true.
class CTemporaryTargetTrigger : public CMarrunNameTrigger
{
public:
    bool ReadSimpleAssign(const SScriptToken& value) override;
    bool DoEvaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                    CSavedEventTargets& saved) const override;
    // Saves as well, so that tooltips written after it see the scope.
    std::string GetTooltipLine(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                               CSavedEventTargets& saved, bool negate, int32_t indent) const override;
};

// add_to_temporary_list = name: adds the current scope to the list for the rest of the evaluation; true.
class CTemporaryListTrigger : public CMarrunNameTrigger
{
public:
    bool ReadSimpleAssign(const SScriptToken& value) override;
    bool DoEvaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                    CSavedEventTargets& saved) const override;
    std::string GetTooltipLine(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                               CSavedEventTargets& saved, bool negate, int32_t indent) const override;
};

// is_in_list = name: whether the saved list holds the current scope.
class CHasListTarget : public CMarrunNameTrigger
{
public:
    bool ReadSimpleAssign(const SScriptToken& value) override;
    bool DoEvaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                    CSavedEventTargets& saved) const override;
};

// assert_if (0) evaluates its limit and is true; assert_read (1) keeps its text and is true.
template <int TReadTime>
class CAssertIfTrigger : public CMarrunTrigger
{
public:
    void Read(CReader& reader, uint16_t scopeType) override;
    void ReadChild(CReader& reader, int32_t key, uint16_t scopeType) override;
    bool DoEvaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                    CSavedEventTargets& saved) const override;

    const std::string& GetText() const { return m_Text; }

private:
    CAndTrigger m_Limit;
    std::string m_Text;
};
