// Comparisons of scope chains in trigger blocks ("scope:a = root", "var:gold > 5", "scope:b = { value = ... }")
// and the shared reading and naming of comparison operators.
#pragma once

#include "event_target.h"
#include "marrun_trigger.h"
#include "parser/keyword_table.h"
#include "script_value.h"

#include <cstdint>
#include <string>

struct SScriptToken;

// Left, an operator and right: a chain, or a number or yes/no script value. Reading problems are logged and the
// trigger is made anyway; evaluation problems are logged and give false.
class CMarrunEventTargetComparisonTrigger : public CMarrunTrigger
{
public:
    // What the right side is.
    enum class ERightSide : int32_t
    {
        Chain = 0,
        Bool = 1,
        Number = 2,
    };

    // From a statement whose key parsed as the chain; the reader stands on the statement and the value (a block
    // too) is read here.
    CMarrunEventTargetComparisonTrigger(const CMarrunEventTarget& key, CReader& reader);
    // Key "=" value, both chains.
    CMarrunEventTargetComparisonTrigger(const SScriptToken& key, const SScriptToken& value, CReader& reader);

    // The trigger has no keyword of its own.
    const char* GetName() const override { return nullptr; }
    // The constructor read everything.
    void Read(CReader& reader, uint16_t scopeType) override {}
    bool DoEvaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                    CSavedEventTargets& saved) const override;
    std::string GetTooltipLine(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                               CSavedEventTargets& saved, bool negate, int32_t indent) const override;

    int32_t GetOperator() const { return m_Operator; }
    ERightSide GetRightSide() const { return m_RightSide; }
    const CMarrunEventTarget& GetLeft() const { return m_Left; }
    const CMarrunEventTarget& GetRight() const { return m_Right; }

private:
    // The types of the two chains' last links must be able to meet.
    void CheckChainTypes() const;
    void ReportIllegalOperator(const CReader& reader) const;

    int32_t m_Operator;
    CMarrunEventTarget m_Left;
    CMarrunEventTarget m_Right;
    CMarrunScriptValue<bool> m_BoolValue;
    CMarrunScriptValue<CFixedPoint> m_NumberValue;
    ERightSide m_RightSide = ERightSide::Chain;
};

// Whether the token is one of "=", ">", "<", ">=", "<=", "!=".
bool IsCompareOperator(int32_t token);
// The reader's operator when it is a comparison; otherwise logged, and the output stays as it was.
void ReadCompareOperator(int32_t& compareOperator, CReader& reader);
// The localisation key of an operator ("not" counts as "!="), the opposite one with negate; empty for others.
const char* GetComparatorLocKey(int32_t compareOperator, std::string& key, bool negate);
// The suffix of description keys: "_equal", "_greater_than", ...; empty for "!=" and others.
const char* GetComparatorSuffix(int32_t compareOperator);
// left OP right; false for an operator that is no comparison. Inline: every comparison of a tick runs it.
inline bool CompareByOperator(int32_t compareOperator, int64_t left, int64_t right)
{
    switch (compareOperator)
    {
    case SCRIPT_TOKEN_EQUALS: return left == right;
    case SCRIPT_TOKEN_GREATER: return left > right;
    case SCRIPT_TOKEN_LESS: return left < right;
    case SCRIPT_TOKEN_GREATER_EQ: return left >= right;
    case SCRIPT_TOKEN_LESS_EQ: return left <= right;
    case SCRIPT_TOKEN_NOT_EQ: return left != right;
    default: return false;
    }
}
