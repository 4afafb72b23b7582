// The script switch: one simple-assign trigger (or a scope target) tested against a list of case values, the first
// matching case choosing its body, else the fallback. The same selection serves trigger blocks, effect blocks and
// dynamic descriptions; each switch class has the shared part as a second base.
#pragma once

#include "containers/qel_array.h"
#include "marrun_trigger.h"
#include "script_tokens.h"

#include <cstdint>
#include <string>

class CReader;

// The reading steps that do not depend on the body type.
namespace NScriptSwitch
{
// "switch [ %s ] %s" with the message and the reader's position, to the error log.
void Report(CReader& reader, const char* message);
// The value of "trigger = ...": a simple-assign trigger's keyword, a scope target, or invalid (reported).
int32_t ReadTriggerKey(CReader& reader, uint16_t scopeType, std::string& targetText);
// The condition of a case key; null (reported, the switch then invalid) when the case must be skipped.
CMarrunTrigger* MakeCaseCondition(CReader& reader, int32_t& triggerKey, const std::string& targetText);
}  // namespace NScriptSwitch

template <typename T>
class CMarrunScriptSwitchShared
{
public:
    struct SCase
    {
        CMarrunTrigger* m_Condition = nullptr;
        T* m_Body = nullptr;
    };

    CMarrunScriptSwitchShared() = default;
    CMarrunScriptSwitchShared(const CMarrunScriptSwitchShared&) = delete;
    CMarrunScriptSwitchShared& operator=(const CMarrunScriptSwitchShared&) = delete;
    ~CMarrunScriptSwitchShared()
    {
        for (SCase& entry : m_Cases)
        {
            delete entry.m_Body;
            delete entry.m_Condition;
        }
        delete m_Fallback;
    }

    // One key of the switch block. TReadBody(reader) makes a body of T and reads the statement's value into it.
    template <typename TReadBody>
    void ReadEntry(CReader& reader, int32_t key, uint16_t scopeType, TReadBody readBody)
    {
        using namespace NScriptTokens;
        if (key == kFallback)
        {
            if (m_Fallback)
            {
                NScriptSwitch::Report(reader, "Multiple fall back entries, only the first is used");
                m_TriggerKey = kInvalid;
                SkipValue(reader);
                return;
            }
            m_Fallback = readBody(reader);
            return;
        }
        if (key == kTrigger)
        {
            if (m_TriggerKey != kNone)
            {
                NScriptSwitch::Report(reader, "Contains multiple trigger entries, only the first is valid");
                m_TriggerKey = kInvalid;
                return;
            }
            m_TriggerKey = NScriptSwitch::ReadTriggerKey(reader, scopeType, m_TargetText);
            return;
        }
        CMarrunTrigger* condition = NScriptSwitch::MakeCaseCondition(reader, m_TriggerKey, m_TargetText);
        if (!condition)
        {
            SkipValue(reader);
            return;
        }
        m_Cases.Add(SCase{condition, readBody(reader)});
    }

    // The body of the first case whose condition holds, else the fallback; null when neither.
    const T* Select(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                    CSavedEventTargets& saved) const
    {
        for (const SCase& entry : m_Cases)
        {
            if (entry.m_Condition->EvaluateChecked(scope, prev, top, saved))
                return entry.m_Body;
        }
        return m_Fallback;
    }

    int32_t GetTriggerKey() const { return m_TriggerKey; }
    const CQelArray<SCase>& GetCases() const { return m_Cases; }
    const T* GetFallback() const { return m_Fallback; }
    const std::string& GetTargetText() const { return m_TargetText; }

private:
    static void SkipValue(CReader& reader);

    int32_t m_TriggerKey = NScriptTokens::kNone;
    CQelArray<SCase> m_Cases;
    T* m_Fallback = nullptr;
    // The value of "trigger" when it names a scope target.
    std::string m_TargetText;
};

namespace NScriptSwitch
{
void SkipValue(CReader& reader);
}

template <typename T>
void CMarrunScriptSwitchShared<T>::SkipValue(CReader& reader)
{
    NScriptSwitch::SkipValue(reader);
}

// The trigger "switch": the chosen body's result, tooltip and description.
class CMarrunScriptSwitchTrigger : public CMarrunTrigger, public CMarrunScriptSwitchShared<CAndTrigger>
{
public:
    void ReadChild(CReader& reader, int32_t key, uint16_t scopeType) override;
    bool DoEvaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                    CSavedEventTargets& saved) const override;
    std::string WriteTooltip(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                             CSavedEventTargets& saved, bool negate, int32_t indent) const override;
    bool Describe(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                  CSavedEventTargets& saved, bool negate,
                  NMarrunTriggerDescription::CVisitorInterface& visitor) const override;
};

extern const char* const kSwitchTriggerDocumentation;
extern const char* const kSwitchEffectDocumentation;
