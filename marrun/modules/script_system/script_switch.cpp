#include "script_switch.h"

#include "comparison_trigger.h"
#include "log/qel_log.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "trigger_registry.h"

#include <memory>

using namespace NScriptTokens;

namespace
{
constexpr int32_t kOperatorEquals = 1;
constexpr int32_t kOperatorDoubleEquals = 1264;
constexpr int32_t kOperatorNotEquals = 1372;
}  // namespace

const char* const kSwitchTriggerDocumentation =
    "Switch on a trigger for the evaluation of another trigger with an optional fallback trigger.\nswitch = {\n\t"
    "trigger = simple_assign_trigger\n\tcase_1 = { <triggers> }\n\tcase_2 = { <triggers> }\n\tcase_n = { "
    "<triggers> }\n\tfallback = { <triggers> }";
const char* const kSwitchEffectDocumentation =
    "Switch on a trigger for the evaluation of another trigger with an optional fallback trigger.\nswitch = {\n\t"
    "trigger = simple_assign_trigger\n\tcase_1 = { <effects> }\n\tcase_2 = { <effects> }\n\tcase_n = { "
    "<effects> }\n\tfallback = { <effects> }";

namespace NScriptSwitch
{
void Report(CReader& reader, const char* message)
{
    QEL_LOG_ERROR("switch [ %s ] %s", message, reader.GetErrorPosition().c_str());
}

void SkipValue(CReader& reader)
{
    reader.SkipIfBlock();
}

int32_t ReadTriggerKey(CReader& reader, uint16_t scopeType, std::string& targetText)
{
    const SScriptToken& value = reader.GetValue();
    const std::string text(value.GetText(), static_cast<size_t>(value.GetTextLength()));
    const int32_t token = LookupKeywordToken(text.c_str());
    std::unique_ptr<CMarrunTrigger> trial(GetTriggerRegistry().CreateTrigger(token));
    if (trial)
    {
        if (!trial->IsSimpleAssign())
        {
            Report(reader, "Uses a trigger that is not a simple assign trigger");
            return kInvalid;
        }
        trial->SetLocation(reader.GetErrorPosition());
        trial->CheckScopes(scopeType);
        return token;
    }
    const std::string location = reader.GetErrorPosition();
    CMarrunEventTarget target;
    bool accepted = false;
    // Quietly: a name that is neither a trigger nor a target gets the switch's own line.
    target.TryConstructFromText(text.c_str(), &location, accepted, true);
    if (!accepted)
    {
        Report(reader, "Uses a trigger that does not exist");
        return kInvalid;
    }
    targetText = text;
    return kEventTargetComparisonTrigger;
}

CMarrunTrigger* MakeCaseCondition(CReader& reader, int32_t& triggerKey, const std::string& targetText)
{
    if (triggerKey == kNone)
    {
        Report(reader, "Trigger must be specified before cases");
        triggerKey = kInvalid;
        return nullptr;
    }
    if (triggerKey == kInvalid)
        return nullptr;
    const SScriptToken& key = reader.GetKey();
    if (triggerKey == kEventTargetComparisonTrigger)
    {
        const SScriptToken left(SCRIPT_TOKEN_STRING, targetText.c_str());
        const SScriptToken right(SCRIPT_TOKEN_STRING, std::string(key.GetText(), key.GetTextLength()).c_str());
        return new CMarrunEventTargetComparisonTrigger(left, right, reader);
    }
    const int32_t compareOperator = reader.GetOperator().m_Type;
    if (compareOperator != kOperatorEquals && compareOperator != kOperatorDoubleEquals &&
        compareOperator != kOperatorNotEquals)
    {
        const std::string message = std::string("Case is using an operator the trigger does not allow, ignoring case. "
                                                "Operator: ") +
                                    reader.GetOperator().GetText();
        Report(reader, message.c_str());
        triggerKey = kInvalid;
        return nullptr;
    }
    CMarrunTrigger* condition = GetTriggerRegistry().CreateTrigger(triggerKey);
    if (!condition)
        return nullptr;
    condition->SetKeywordToken(triggerKey);
    condition->SetLocation(reader.GetErrorPosition());
    // A case key the trigger cannot take is still kept; the trigger's own messages report it.
    condition->ReadSimpleAssign(SScriptToken(key.m_Type, std::string(key.GetText(), key.GetTextLength()).c_str()));
    return condition;
}
}  // namespace NScriptSwitch

// ---------------------------------------------------------------------------------------------------------
// The trigger

void CMarrunScriptSwitchTrigger::ReadChild(CReader& reader, int32_t key, uint16_t scopeType)
{
    ReadEntry(reader, key, scopeType, [scopeType](CReader& bodyReader) {
        auto* body = new CAndTrigger();
        body->Read(bodyReader, scopeType);
        return body;
    });
}

bool CMarrunScriptSwitchTrigger::DoEvaluate(const CEventScope& scope, const CEventScope* prev,
                                            const CMarrunTopScope& top, CSavedEventTargets& saved) const
{
    const CAndTrigger* body = Select(scope, prev, top, saved);
    return body && body->EvaluateChecked(scope, prev, top, saved);
}

std::string CMarrunScriptSwitchTrigger::WriteTooltip(const CEventScope& scope, const CEventScope* prev,
                                                     const CMarrunTopScope& top, CSavedEventTargets& saved, bool negate,
                                                     int32_t indent) const
{
    const CAndTrigger* body = Select(scope, prev, top, saved);
    return body ? body->WriteTooltip(scope, prev, top, saved, negate, indent) : std::string();
}

bool CMarrunScriptSwitchTrigger::Describe(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                                          CSavedEventTargets& saved, bool negate,
                                          NMarrunTriggerDescription::CVisitorInterface& visitor) const
{
    const CAndTrigger* body = Select(scope, prev, top, saved);
    return body && body->Describe(scope, prev, top, saved, negate, visitor);
}
