// The base of every trigger that tests the members of a list: an AND block that one member must meet, with an
// optional quantifier (count, count = all, percent), the loop over the list that decides as early as it can, and
// the tooltip that list triggers write.
#pragma once

#include "marrun_trigger.h"
#include "math/qel_fixed_point.h"
#include "script_value.h"

#include <cstdint>
#include <string>

class CMarrunEffect;

enum class EAnyTriggerMode : int32_t
{
    // Holds when one member meets the conditions.
    Any = 0,
    Count = 1,
    All = 2,
    Percent = 3,
};

// What the loop over a list found.
struct SAnyTriggerResult
{
    bool m_Result = false;
    int32_t m_Matched = 0;
    int32_t m_Total = 0;
    // The deciding member, the first member, or the current scope when no member was looked at.
    CScopeObjectReference m_Scope;
};

class CAnyTrigger : public CAndTrigger
{
public:
    CAnyTrigger();

    // count and percent set the quantifier; every other key is a condition of the members.
    void ReadChild(CReader& reader, int32_t key, uint16_t scopeType) override;
    // Constant quantifiers out of their range fail the check after reading.
    bool PostValidate() override;
    bool IsListTrigger() const override { return true; }

    // Called for each member in list order with the matched count so far; true when the trigger is known to hold.
    virtual bool CheckElement(const SScopeContext& own, const CEventScope& member, int32_t& matched,
                              int32_t total) const;
    // The result when no member decided early.
    bool FinalCompare(int32_t matched, int32_t total, const SScopeContext& own) const;
    // The quantifier's values in the trigger's own context.
    int32_t RequiredCount(int32_t total, const SScopeContext& own) const;
    CFixedPoint RequiredPercent(const SScopeContext& own) const;
    // The loop of every list trigger over its members; entries of type none count in the total only.
    SAnyTriggerResult EvaluateList(const CScopeObjectReference* members, int32_t count, const SScopeContext& own) const;

    // The list trigger's tooltip: its line, the count line when it failed, then the conditions one level deeper in
    // the scope of the result.
    std::string WriteAnyTooltip(const SAnyTriggerResult& result, const SScopeContext& own, bool negate, int32_t indent,
                                const std::string& key, const std::string& extra) const;
    // The count line of the quantifier; empty for a plain any.
    std::string GetCountLine(const SScopeContext& own, const SAnyTriggerResult& result, bool negate) const;

    EAnyTriggerMode GetMode() const { return m_Mode; }
    int32_t GetComparator() const { return m_Comparator; }

protected:
    // The conditions as an AND in the member's scope.
    bool MeetsConditions(const SScopeContext& own, const CEventScope& member) const;

    int32_t m_Comparator;
    CMarrunScriptValue<int32_t> m_Count;
    CMarrunScriptValue<CFixedPoint> m_Percent{CFixedPoint::FromRaw(-1000)};
    EAnyTriggerMode m_Mode = EAnyTriggerMode::Any;
};

// The share of the members that matched, in thousandths truncated toward zero; 0 for an empty list.
CFixedPoint GetAnyTriggerShare(int32_t matched, int32_t total);

// The check of the list-target forms: "No 'list' or 'variable' defined" when neither name was given, else empty.
std::string ValidateListSource(uint16_t listName, uint16_t variableName);
// The check reported as the trigger's or the effect's error; false when it failed.
bool ValidateListSourceForTrigger(const CMarrunTrigger& trigger, uint16_t listName, uint16_t variableName);
bool ValidateListSourceForEffect(const CMarrunEffect& effect, uint16_t listName, uint16_t variableName);
