// Triggers that read variables and variable lists in their three stores: the current scope's object (0), the top
// scope's local variables (1) and the game's global variables (2).
#pragma once

#include "control_triggers.h"
#include "event_target.h"
#include "marrun_trigger.h"
#include "script_value.h"

#include <cstdint>

class CMarrunSavedVariables;

// The store of a variable trigger in its context; null, reported as the trigger's script error, when there is none.
const CMarrunSavedVariables* FindVariableStore(int32_t store, const CMarrunTrigger& trigger, const CEventScope& scope,
                                               const CMarrunTopScope& top);

// has_variable = name
template <int TStore>
class CMarrunHasVariableTrigger : public CMarrunNameTrigger
{
public:
    bool ReadSimpleAssign(const SScriptToken& value) override;
    bool DoEvaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                    CSavedEventTargets& saved) const override;
};

// has_variable_list = name
template <int TStore>
class CMarrunHasVariableListTrigger : public CMarrunNameTrigger
{
public:
    bool ReadSimpleAssign(const SScriptToken& value) override;
    bool DoEvaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                    CSavedEventTargets& saved) const override;
};

// variable_list_size = { name = X value >= Y }
template <int TStore>
class CMarrunVariableListSizeTrigger : public CMarrunTrigger
{
public:
    CMarrunVariableListSizeTrigger();
    void ReadChild(CReader& reader, int32_t key, uint16_t scopeType) override;
    bool PostValidate() override;
    bool DoEvaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                    CSavedEventTargets& saved) const override;

    uint16_t GetNameId() const { return m_Name; }
    int32_t GetComparator() const { return m_Comparator; }

private:
    uint16_t m_Name = 0xFFFF;
    CMarrunScriptValue<int32_t> m_Value;
    int32_t m_Comparator;
};

// is_target_in_variable_list = { name = X target = Y }
template <int TStore>
class CMarrunIsTargetInVariableListTrigger : public CMarrunTrigger
{
public:
    void ReadChild(CReader& reader, int32_t key, uint16_t scopeType) override;
    bool PostValidate() override;
    bool DoEvaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                    CSavedEventTargets& saved) const override;

private:
    uint16_t m_Name = 0xFFFF;
    CMarrunEventTarget m_Target;
};
