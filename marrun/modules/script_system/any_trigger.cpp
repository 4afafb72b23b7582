#include "any_trigger.h"

#include "comparison_trigger.h"
#include "log/qel_log.h"
#include "marrun_effect.h"
#include "marrun_top_scope.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "qel_localize.h"
#include "saved_event_targets.h"
#include "script_tokens.h"
#include "settings/qel_script_names.h"

using namespace NScriptTokens;

namespace
{
constexpr int32_t kTokenPercent = 1388;
constexpr int32_t kTokenAll = 1125;
constexpr int64_t kWhole = 1000;

// Only these two can be decided before the list ends: the matched count only grows.
bool DecidesEarly(int32_t comparator)
{
    return comparator == SCRIPT_TOKEN_GREATER || comparator == SCRIPT_TOKEN_GREATER_EQ;
}

std::string LocalizedComparator(int32_t comparator, bool negate)
{
    std::string key;
    GetComparatorLocKey(comparator, key, negate);
    return key.empty() ? std::string() : LocalizeKey(key);
}
}  // namespace

CFixedPoint GetAnyTriggerShare(int32_t matched, int32_t total)
{
    if (total <= 0)
        return CFixedPoint();
    return CFixedPoint::FromRaw(int64_t{matched} * kWhole / total);
}

CAnyTrigger::CAnyTrigger() : m_Comparator(kNone)
{
}

// ---------------------------------------------------------------------------------------------------------
// Reading and the check after it

void CAnyTrigger::ReadChild(CReader& reader, int32_t key, uint16_t scopeType)
{
    if (key != kCount && key != kTokenPercent)
    {
        CAndTrigger::ReadChild(reader, key, scopeType);
        return;
    }
    if (GetLocation().empty())
        SetLocation(reader.GetErrorPosition());
    if (m_Mode != EAnyTriggerMode::Any)
    {
        ReportError("Adding a count after already doing a count or percent. First one will be used");
        reader.SkipIfBlock();
        return;
    }
    if (key == kCount && reader.GetValue().m_Type == kTokenAll)
    {
        m_Mode = EAnyTriggerMode::All;
        m_Comparator = SCRIPT_TOKEN_GREATER_EQ;
        return;
    }
    m_Mode = key == kCount ? EAnyTriggerMode::Count : EAnyTriggerMode::Percent;
    ReadCompareOperator(m_Comparator, reader);
    if (key == kCount)
        m_Count.Read(reader);
    else
        m_Percent.Read(reader);
}

bool CAnyTrigger::PostValidate()
{
    if (m_Mode == EAnyTriggerMode::Count && m_Count.IsConstant() && m_Count.GetFirstLiteral() < 0)
    {
        ReportError("Count cannot be smaller than zero");
        return false;
    }
    if (m_Mode != EAnyTriggerMode::Percent)
        return true;
    if (!m_Percent.IsSet())
        QEL_LOG_ERROR("Cannot use GetMinValue without a value set ");
    if (!m_Percent.IsSet() || m_Percent.IsConstant())
    {
        const int64_t percent = m_Percent.GetFirstLiteral().GetRaw();
        if (percent > kWhole)
        {
            ReportError("Percent cannot be larger than one");
            return false;
        }
        if (percent < 0)
        {
            ReportError("Percent cannot be smaller than zero");
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Evaluation

int32_t CAnyTrigger::RequiredCount(int32_t total, const SScopeContext& own) const
{
    if (m_Mode == EAnyTriggerMode::All)
        return total;
    const int32_t count = m_Count.Evaluate(own, nullptr, &m_Location);
    if (count >= 0)
        return count;
    ReportError("Count was less than zero, treating it as zero");
    return 0;
}

CFixedPoint CAnyTrigger::RequiredPercent(const SScopeContext& own) const
{
    const int64_t percent = m_Percent.Evaluate(own, nullptr, &m_Location).GetRaw();
    if (percent < 0)
    {
        ReportError("Percent was less than zero, treating it as zero");
        return CFixedPoint();
    }
    if (percent > kWhole)
    {
        ReportError("Percent was larger than one, treating it as one");
        return CFixedPoint::FromRaw(kWhole);
    }
    return CFixedPoint::FromRaw(percent);
}

bool CAnyTrigger::MeetsConditions(const SScopeContext& own, const CEventScope& member) const
{
    for (const CMarrunTrigger* child : m_Children)
    {
        if (!child->EvaluateChecked(member, own.m_Current, *own.m_Top, *own.m_Saved))
            return false;
    }
    return true;
}

bool CAnyTrigger::CheckElement(const SScopeContext& own, const CEventScope& member, int32_t& matched,
                               int32_t total) const
{
    if (MeetsConditions(own, member))
    {
        if (m_Mode == EAnyTriggerMode::Any)
            return true;
        ++matched;
    }
    if (!DecidesEarly(m_Comparator))
        return false;
    // The quantifier is asked again after every member: it may depend on what the members changed.
    if (m_Mode == EAnyTriggerMode::Percent)
        return CompareByOperator(m_Comparator, GetAnyTriggerShare(matched, total).GetRaw(),
                                 RequiredPercent(own).GetRaw());
    return CompareByOperator(m_Comparator, matched, RequiredCount(total, own));
}

bool CAnyTrigger::FinalCompare(int32_t matched, int32_t total, const SScopeContext& own) const
{
    switch (m_Mode)
    {
    case EAnyTriggerMode::Percent:
        return CompareByOperator(m_Comparator, GetAnyTriggerShare(matched, total).GetRaw(),
                                 RequiredPercent(own).GetRaw());
    case EAnyTriggerMode::Count: return CompareByOperator(m_Comparator, matched, RequiredCount(total, own));
    case EAnyTriggerMode::Any:
    case EAnyTriggerMode::All: break;
    }
    return false;
}

SAnyTriggerResult CAnyTrigger::EvaluateList(const CScopeObjectReference* members, int32_t count,
                                            const SScopeContext& own) const
{
    SAnyTriggerResult result;
    result.m_Total = count;
    bool seen = false;
    CEventScope member;
    for (int32_t index = 0; index < count; ++index)
    {
        if (members[index].m_Type == SCOPE_TYPE_NONE)
            continue;
        seen = true;
        member.m_Scope = members[index];
        if (CheckElement(own, member, result.m_Matched, count))
        {
            result.m_Result = true;
            result.m_Scope = members[index];
            return result;
        }
    }
    const CScopeObjectReference current = own.m_Current ? own.m_Current->m_Scope : CScopeObjectReference();
    if (!seen && m_Mode == EAnyTriggerMode::All)
    {
        result.m_Result = true;
        result.m_Scope = current;
        return result;
    }
    result.m_Result = FinalCompare(result.m_Matched, count, own);
    // The first entry stands for the list.
    result.m_Scope = seen ? members[0] : current;
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// Tooltips

std::string CAnyTrigger::GetCountLine(const SScopeContext& own, const SAnyTriggerResult& result, bool negate) const
{
    const CEventScope resultScope{result.m_Scope, nullptr};
    const SScopeContext context{own.m_Current, &resultScope, own.m_Top, own.m_Saved};
    switch (m_Mode)
    {
    case EAnyTriggerMode::All:
        return LocalizeWithPairs("ANY_TRIGGER_ALL_COUNT",
                                 {CQelDataLocalizeKeyValuePair::MakeInt("TARGET", result.m_Total),
                                  CQelDataLocalizeKeyValuePair::MakeInt("CURRENT", result.m_Matched)});
    case EAnyTriggerMode::Count:
        return LocalizeWithPairs(
            "ANY_TRIGGER_COUNT",
            {CQelDataLocalizeKeyValuePair::MakeText("COMPARISON", LocalizedComparator(m_Comparator, negate)),
             CQelDataLocalizeKeyValuePair::MakeInt("TARGET", RequiredCount(result.m_Total, context)),
             CQelDataLocalizeKeyValuePair::MakeInt("CURRENT", result.m_Matched)});
    case EAnyTriggerMode::Percent:
        return LocalizeWithPairs(
            "ANY_TRIGGER_PERCENT",
            {CQelDataLocalizeKeyValuePair::MakeText("COMPARISON", LocalizedComparator(m_Comparator, negate)),
             CQelDataLocalizeKeyValuePair::MakeFixedPoint("TARGET", RequiredPercent(context)),
             CQelDataLocalizeKeyValuePair::MakeFixedPoint("CURRENT",
                                                          GetAnyTriggerShare(result.m_Matched, result.m_Total))});
    case EAnyTriggerMode::Any: break;
    }
    return std::string();
}

std::string CAnyTrigger::WriteAnyTooltip(const SAnyTriggerResult& result, const SScopeContext& own, bool negate,
                                         int32_t indent, const std::string& key, const std::string& extra) const
{
    // Met as every other tooltip line counts it: under a negation a list that holds is the failing part.
    const bool met = result.m_Result != negate;
    std::string text = MakeIndentString(indent);
    text += LocalizeKey(met ? "TRIGGER_YES" : "TRIGGER_NO");
    text += LocalizeDataKeyString(key);
    if (!extra.empty())
        text += " (" + extra + ")";
    text += ":\n";
    if (!met)
    {
        const std::string line = GetCountLine(own, result, negate);
        if (!line.empty())
        {
            text += MakeIndentString(indent + 1) + line;
            if (text.back() != '\n')
                text += '\n';
        }
    }
    const CEventScope resultScope{result.m_Scope, nullptr};
    text += CMarrunTrigger::WriteTooltip(resultScope, own.m_Prev, *own.m_Top, *own.m_Saved, negate, indent + 1);
    return text;
}

// ---------------------------------------------------------------------------------------------------------
// List sources

std::string ValidateListSource(uint16_t listName, uint16_t variableName)
{
    if (listName == SCRIPT_NAME_ID_NONE && variableName == SCRIPT_NAME_ID_NONE)
        return "No 'list' or 'variable' defined";
    return std::string();
}

bool ValidateListSourceForTrigger(const CMarrunTrigger& trigger, uint16_t listName, uint16_t variableName)
{
    const std::string message = ValidateListSource(listName, variableName);
    if (message.empty())
        return true;
    trigger.ReportError(message.c_str());
    return false;
}

bool ValidateListSourceForEffect(const CMarrunEffect& effect, uint16_t listName, uint16_t variableName)
{
    const std::string message = ValidateListSource(listName, variableName);
    if (message.empty())
        return true;
    effect.ReportError(message.c_str());
    return false;
}
