#include "compare_trigger.h"

#include "comparison_trigger.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "qel_localize.h"
#include "script_tokens.h"
#include "trigger_description.h"

#include <type_traits>

namespace
{
[[gnu::noinline, gnu::cold]] void ReportInvalidScope(const CMarrunTrigger& trigger, const CScopeObjectReference& scope)
{
    const std::string message = "Scoped object is not valid. Type: " + GetScopeValueText(scope);
    trigger.ReportError(message.c_str());
}
}  // namespace

template <typename T>
CMarrunCompareTrigger<T>::CMarrunCompareTrigger() : m_Comparator(NScriptTokens::kNone)
{
}

template <typename T>
void CMarrunCompareTrigger<T>::Read(CReader& reader, uint16_t)
{
    if (GetLocation().empty())
        SetLocation(reader.GetErrorPosition());
    ReadCompareOperator(m_Comparator, reader);
    // A block is a range or a math block; anything else one token.
    m_Value.Read(reader);
}

template <typename T>
T CMarrunCompareTrigger<T>::GetRequiredValue(const CEventScope& scope, const CEventScope* prev,
                                             const CMarrunTopScope& top, CSavedEventTargets& saved) const
{
    if (m_Value.IsConstant())
        return m_Value.GetFirstLiteral();
    const SScopeContext context{&scope, prev, &top, &saved};
    return m_Value.Evaluate(context, nullptr, &m_Location);
}

template <typename T>
bool CMarrunCompareTrigger<T>::DoEvaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                                          CSavedEventTargets& saved) const
{
    // A game object reaches this only through EvaluateChecked, which asked the game about it already.
    const bool valid = scope.GetType() >= SCOPE_TYPE_FIRST_GAME || scope.m_Scope.IsValid();
    if (!valid) [[unlikely]]
    {
        ReportInvalidScope(*this, scope.m_Scope);
        return false;
    }
    const T current = GetCurrentValue(scope, prev, top, saved);
    const T required = GetRequiredValue(scope, prev, top, saved);
    return CompareByOperator(m_Comparator, current, required);
}

template <typename T>
CFixedPoint CMarrunCompareTrigger<T>::GetCurrentValueFixed(const CEventScope& scope, const CEventScope* prev,
                                                           const CMarrunTopScope& top, CSavedEventTargets& saved) const
{
    return CFixedPoint::FromRaw(static_cast<int64_t>(GetCurrentValue(scope, prev, top, saved)) * 1000);
}

template <typename T>
std::string CMarrunCompareTrigger<T>::GetTooltipLine(const CEventScope& scope, const CEventScope* prev,
                                                     const CMarrunTopScope& top, CSavedEventTargets& saved, bool negate,
                                                     int32_t) const
{
    std::string key;
    if (const char* custom = GetCustomTooltipKey(negate))
        key = custom;
    else
        key = GetTokenText(m_KeywordToken) + "_trigger" + (negate ? "_not" : "");
    std::string comparatorKey;
    GetComparatorLocKey(m_Comparator, comparatorKey, false);
    const T current = GetCurrentValue(scope, prev, top, saved);
    const T required = GetRequiredValue(scope, prev, top, saved);
    return LocalizeWithPairs(key,
                             {CQelDataLocalizeKeyValuePair::MakeText("COMPARATOR", LocalizeKey(comparatorKey)),
                              CQelDataLocalizeKeyValuePair::MakeInt("NUM", static_cast<int32_t>(required)),
                              CQelDataLocalizeKeyValuePair::MakeInt("CURRENT_VALUE", static_cast<int32_t>(current))}) +
           "\n";
}

template <typename T>
void CMarrunCompareTrigger<T>::AddDescriptionValues(const CEventScope& scope, const CEventScope* prev,
                                                    const CMarrunTopScope& top, CSavedEventTargets& saved, bool,
                                                    STriggerDescriptionRecord& record) const
{
    if (m_KeywordToken != NScriptTokens::kNone)
    {
        const std::string key = GetTokenText(m_KeywordToken) + GetComparatorSuffix(m_Comparator);
        if (HasLocalizationKey(key))
            record.m_FirstText = key;
    }
    record.m_Subject = scope.m_Scope;
    std::string comparatorKey;
    GetComparatorLocKey(m_Comparator, comparatorKey, false);
    record.m_Values.push_back(CQelDataLocalizeKeyValuePair::MakeText("COMPARATOR", comparatorKey));
    record.m_Values.push_back(
        CQelDataLocalizeKeyValuePair::MakeInt("NUM", static_cast<int32_t>(GetRequiredValue(scope, prev, top, saved))));
    record.m_Values.push_back(CQelDataLocalizeKeyValuePair::MakeInt(
        "CURRENT_VALUE", static_cast<int32_t>(GetCurrentValue(scope, prev, top, saved))));
}

template class CMarrunCompareTrigger<int32_t>;
