#include "comparison_trigger.h"

#include "link_registry.h"
#include "log/qel_log.h"
#include "marrun_top_scope.h"
#include "named_value.h"
#include "parser/reader.h"
#include "qel_localize.h"
#include "saved_event_targets.h"
#include "script_tokens.h"
#include "trigger_registry.h"

using namespace NScriptTokens;

namespace
{
const std::string kHiddenPrefix = "hidden:";

struct SComparator
{
    int32_t m_Token;
    const char* m_Key;
    const char* m_NegatedKey;
    const char* m_Suffix;
};

// operator, localisation key, negated key, description suffix
const SComparator kComparators[] = {
    {SCRIPT_TOKEN_EQUALS, "MARRUN_EQUAL_TO", "MARRUN_NOT_EQ", "_equal"},
    {SCRIPT_TOKEN_GREATER, "MARRUN_GREATER_THAN", "MARRUN_LESS_EQ_THAN", "_greater_than"},
    {SCRIPT_TOKEN_LESS, "MARRUN_LESS_THAN", "MARRUN_GREATER_EQ_THAN", "_less_than"},
    {SCRIPT_TOKEN_GREATER_EQ, "MARRUN_GREATER_EQ_THAN", "MARRUN_LESS_THAN", "_greater_or_equal"},
    {SCRIPT_TOKEN_LESS_EQ, "MARRUN_LESS_EQ_THAN", "MARRUN_GREATER_THAN", "_less_or_equal"},
    {SCRIPT_TOKEN_NOT_EQ, "MARRUN_NOT_EQ", "MARRUN_EQUAL_TO", ""},
    {kNot, "MARRUN_NOT_EQ", "MARRUN_EQUAL_TO", ""},
};

const SComparator* FindComparator(int32_t token)
{
    for (const SComparator& comparator : kComparators)
    {
        if (comparator.m_Token == token)
            return &comparator;
    }
    return nullptr;
}

const char* LastLinkKeyword(const CMarrunEventTarget& target)
{
    const CQelArray<SEventTargetLink>& links = target.GetLinks();
    return links.IsEmpty() ? "" : links[links.GetSize() - 1].m_Behavior->GetKeyword();
}

uint64_t LastLinkOutput(const CMarrunEventTarget& target)
{
    const CQelArray<SEventTargetLink>& links = target.GetLinks();
    return links.IsEmpty() ? 0 : links[links.GetSize() - 1].m_Behavior->GetOutputScopes();
}

std::string TokenText(const SScriptToken& token)
{
    return std::string(token.GetText(), static_cast<size_t>(token.GetTextLength()));
}

CMarrunTrigger* MakeComparison(const CMarrunEventTarget& key, CReader& reader)
{
    return new CMarrunEventTargetComparisonTrigger(key, reader);
}

const bool s_Installed = [] {
    GetTriggerRegistry().GetChildMakers().m_MakeComparison = &MakeComparison;
    return true;
}();
}  // namespace

bool IsCompareOperator(int32_t token)
{
    return token != kNot && FindComparator(token) != nullptr;
}

void ReadCompareOperator(int32_t& compareOperator, CReader& reader)
{
    const int32_t token = reader.GetOperator().m_Type;
    if (IsCompareOperator(token))
    {
        compareOperator = token;
        return;
    }
    QEL_LOG_ERROR("Not a valid compare token '%s' at %s", reader.GetOperator().GetText(),
                  reader.GetErrorPosition().c_str());
}

const char* GetComparatorLocKey(int32_t compareOperator, std::string& key, bool negate)
{
    const SComparator* comparator = FindComparator(compareOperator);
    key = comparator ? (negate ? comparator->m_NegatedKey : comparator->m_Key) : "";
    return key.c_str();
}

const char* GetComparatorSuffix(int32_t compareOperator)
{
    const SComparator* comparator = FindComparator(compareOperator);
    return comparator ? comparator->m_Suffix : "";
}

// ---------------------------------------------------------------------------------------------------------
// Reading

CMarrunEventTargetComparisonTrigger::CMarrunEventTargetComparisonTrigger(const CMarrunEventTarget&, CReader& reader)
    : m_Operator(kNone)
{
    m_KeywordToken = kEventTargetComparisonTrigger;
    m_Location = reader.GetErrorPosition();
    // The key is parsed again: chains own their links' data and are never copied.
    std::string keyText = TokenText(reader.GetKey());
    if (keyText.rfind(kHiddenPrefix, 0) == 0)
        keyText.erase(0, kHiddenPrefix.size());
    m_Left.ConstructFromText(keyText.c_str(), &m_Location);
    m_Left.NoteUsedNames();
    if (IsCompareOperator(reader.GetOperator().m_Type))
        m_Operator = reader.GetOperator().m_Type;

    const SScriptToken& value = reader.GetValue();
    const std::string valueText = TokenText(value);
    const bool block = value.m_Type == SCRIPT_TOKEN_OPEN_BRACE;
    if (block || IsScriptNumberToken(value))
        m_RightSide = ERightSide::Number;
    else if (value.m_Type == SCRIPT_TOKEN_BOOL || value.m_Type == SCRIPT_TOKEN_YES || value.m_Type == SCRIPT_TOKEN_NO)
        m_RightSide = ERightSide::Bool;
    else
    {
        bool accepted = false;
        m_Right.TryConstructFromText(valueText.c_str(), &m_Location, accepted, true);
        const CMarrunNamedValue* named = FindNamedValue(valueText.c_str());
        if (accepted &&
            m_Right.GetLinks()[m_Right.GetLinks().GetSize() - 1].m_Behavior->GetKeywordToken() == kNamedScriptValue)
        {
            if (named->IsValid())
                m_RightSide = named->m_HasBool ? ERightSide::Bool : ERightSide::Number;
        }
        else if (accepted)
            m_RightSide = m_Right.IsValueTarget() ? ERightSide::Number : ERightSide::Chain;
        else if (named->IsValid())
            // A named value that no link names reads as the value itself.
            m_RightSide = named->m_HasBool ? ERightSide::Bool : ERightSide::Number;
        else
            // Parsed once more, not quiet, so that the reason the chain fails is logged.
            m_Right.ConstructFromText(valueText.c_str(), &m_Location);
        if (m_RightSide == ERightSide::Chain)
            m_Right.NoteUsedNames();
    }

    if (m_RightSide == ERightSide::Chain)
    {
        CheckChainTypes();
        if (reader.GetOperator().m_Type != SCRIPT_TOKEN_EQUALS)
            ReportIllegalOperator(reader);
        return;
    }
    m_Right = CMarrunEventTarget();
    const bool read = m_RightSide == ERightSide::Bool ? m_BoolValue.Read(reader) : m_NumberValue.Read(reader);
    // A value that is no block logged why it could not be read; a block that gave nothing did not.
    if (block && !m_NumberValue.IsSet())
        QEL_LOG_ERROR("Badly read script value %s at %s", valueText.c_str(), m_Location.c_str());
    const bool allowed =
        read &&
        (m_RightSide == ERightSide::Number ? m_Operator != kNone : reader.GetOperator().m_Type == SCRIPT_TOKEN_EQUALS);
    if (!allowed)
        ReportIllegalOperator(reader);
}

CMarrunEventTargetComparisonTrigger::CMarrunEventTargetComparisonTrigger(const SScriptToken& key,
                                                                         const SScriptToken& value, CReader& reader)
    : m_Operator(SCRIPT_TOKEN_EQUALS)
{
    m_KeywordToken = kEventTargetComparisonTrigger;
    m_Location = reader.GetErrorPosition();
    m_Left.ConstructFromText(TokenText(key).c_str(), &m_Location);
    m_Left.NoteUsedNames();
    m_Right.ConstructFromText(TokenText(value).c_str(), &m_Location);
    if (m_Right.IsSet())
    {
        m_Right.NoteUsedNames();
        CheckChainTypes();
    }
}

void CMarrunEventTargetComparisonTrigger::CheckChainTypes() const
{
    const uint64_t left = LastLinkOutput(m_Left);
    const uint64_t right = LastLinkOutput(m_Right);
    if (left != 0 && right != 0 && (left & right) == 0)
        QEL_LOG_ERROR("Left and right side do not have matching types. Left has type(s) '%s', right has type(s) '%s' "
                      "at '%s'",
                      ScopeMaskToText(left).c_str(), ScopeMaskToText(right).c_str(), m_Location.c_str());
}

void CMarrunEventTargetComparisonTrigger::ReportIllegalOperator(const CReader& reader) const
{
    QEL_LOG_ERROR("Illegal use of operator %s at %s", reader.GetOperator().GetText(), m_Location.c_str());
}

// ---------------------------------------------------------------------------------------------------------
// Evaluation

bool CMarrunEventTargetComparisonTrigger::DoEvaluate(const CEventScope& scope, const CEventScope* prev,
                                                     const CMarrunTopScope& top, CSavedEventTargets& saved) const
{
    const CEventScope left = m_Left.Resolve(scope, prev, &top, &saved, &m_Location, false);
    if (!left.IsSet())
    {
        QEL_LOG_ERROR("Invalid left side during comparison '%s', at: %s", LastLinkKeyword(m_Left), m_Location.c_str());
        return false;
    }
    if (m_RightSide != ERightSide::Chain)
    {
        const SScopeContext context{&scope, prev, &top, &saved};
        if (left.GetType() == SCOPE_TYPE_BOOL)
            return (left.m_Scope.m_Identity == 1) == m_BoolValue.Evaluate(context, nullptr, &m_Location);
        if (left.GetType() != SCOPE_TYPE_VALUE)
        {
            QEL_LOG_ERROR("Failed to compare scopes at: %s", m_Location.c_str());
            return false;
        }
        const CFixedPoint right = m_NumberValue.Evaluate(context, nullptr, &m_Location);
        return CompareByOperator(m_Operator, static_cast<int32_t>(left.m_Scope.m_Identity), right.GetRaw());
    }
    const CEventScope right = m_Right.Resolve(scope, prev, &top, &saved, &m_Location, false);
    if (!right.IsSet())
    {
        QEL_LOG_ERROR("Invalid right side during comparison '%s', at: %s", LastLinkKeyword(m_Right),
                      m_Location.c_str());
        return false;
    }
    if (left.GetType() == SCOPE_TYPE_VALUE && right.GetType() == SCOPE_TYPE_VALUE)
        return CompareByOperator(m_Operator, static_cast<int32_t>(left.m_Scope.m_Identity),
                                 static_cast<int32_t>(right.m_Scope.m_Identity));
    if (left.GetType() == right.GetType())
        return left.m_Scope.m_Data == right.m_Scope.m_Data && left.m_Scope.m_Identity == right.m_Scope.m_Identity;
    QEL_LOG_ERROR("Left side and right side during comparison were of different types (left was '%s', right was "
                  "'%s'), at: %s",
                  GetScopeTypeName(left.GetType()).c_str(), GetScopeTypeName(right.GetType()).c_str(),
                  m_Location.c_str());
    return false;
}

std::string CMarrunEventTargetComparisonTrigger::GetTooltipLine(const CEventScope& scope, const CEventScope* prev,
                                                                const CMarrunTopScope& top, CSavedEventTargets& saved,
                                                                bool negate, int32_t) const
{
    // A side written as a script value has no chain and shows an empty text.
    auto sideText = [&](const CMarrunEventTarget& target) {
        const CEventScope value = target.Resolve(scope, prev, &top, &saved, &m_Location, true);
        return LocalizeWithText("EVENT_TARGET_NO_CUSTOM_NAME", "SPECIFIC",
                                GetTriggerRegistry().GetScopeValueDisplayText(value.m_Scope));
    };
    return LocalizeWithTwoTexts(negate ? "EVENT_TARGET_NOT_COMPARISON_TRIGGER" : "EVENT_TARGET_COMPARISON_TRIGGER",
                                "LEFT", sideText(m_Left), "RIGHT", sideText(m_Right));
}
