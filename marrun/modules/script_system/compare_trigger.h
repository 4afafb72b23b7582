// Triggers that compare a property of the current scope with a script value ("age >= 16"): the base that game
// triggers such as ages and army sizes build on, and that the compare_value link reads as a number.
#pragma once

#include "marrun_trigger.h"
#include "math/qel_fixed_point.h"
#include "script_value.h"

#include <cstdint>
#include <string>

// What the compare_value link needs of every comparison, whatever its value type.
class CMarrunCompareTriggerBase : public CMarrunTrigger
{
public:
    bool IsCompareTrigger() const override { return true; }
    // The tested property as thousandths.
    virtual CFixedPoint GetCurrentValueFixed(const CEventScope& scope, const CEventScope* prev,
                                             const CMarrunTopScope& top, CSavedEventTargets& saved) const = 0;
};

template <typename T>
class CMarrunCompareTrigger : public CMarrunCompareTriggerBase
{
public:
    // The comparator from the operator (reported and left unset when it is none), then the value.
    void Read(CReader& reader, uint16_t scopeType) override;
    bool DoEvaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                    CSavedEventTargets& saved) const override;
    std::string GetTooltipLine(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                               CSavedEventTargets& saved, bool negate, int32_t indent) const override;
    void AddDescriptionValues(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                              CSavedEventTargets& saved, bool negate, STriggerDescriptionRecord& record) const override;
    std::string GetTraits() const override { return "<, <=, =, !=, >, >="; }

    CFixedPoint GetCurrentValueFixed(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                                     CSavedEventTargets& saved) const override;
    // The tested property of the scope.
    virtual T GetCurrentValue(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                              CSavedEventTargets& saved) const = 0;
    // A tooltip key of the concrete trigger, null for the keyword's own.
    virtual const char* GetCustomTooltipKey(bool negate) const { return nullptr; }

    int32_t GetComparator() const { return m_Comparator; }
    const CMarrunScriptValue<T>& GetValue() const { return m_Value; }

protected:
    // The value to compare with in the scope (a range gives its minimum).
    T GetRequiredValue(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                       CSavedEventTargets& saved) const;

    int32_t m_Comparator;
    CMarrunScriptValue<T> m_Value;

public:
    CMarrunCompareTrigger();
};

extern template class CMarrunCompareTrigger<int32_t>;
