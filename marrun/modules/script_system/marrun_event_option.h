// Event options: the answers an event offers, with names that may depend on conditions, a condition under which the
// option is offered, the effects of choosing it and the chance that the computer player picks it.
#pragma once

#include "containers/qel_array.h"
#include "marrun_effect.h"
#include "marrun_trigger.h"
#include "mean_time_to_happen.h"
#include "parser/persistent.h"

#include <cstdint>
#include <string>

class CMarrunTopScope;

class CMarrunEventOption : public CPersistent
{
public:
    // One name of the option: a localisation key shown when its trigger holds.
    class CEventOptionDesc : public CPersistent
    {
    public:
        CEventOptionDesc(const std::string& text, uint16_t scopeType) : m_Text(text), m_ScopeType(scopeType) {}
        bool ReadMember(CReader& reader, int32_t key) override;

        const std::string& GetText() const { return m_Text; }
        const CAndTrigger& GetTrigger() const { return m_Trigger; }
        uint16_t GetScopeType() const { return m_ScopeType; }

    private:
        std::string m_Text;
        CAndTrigger m_Trigger;
        uint16_t m_ScopeType;
    };

    explicit CMarrunEventOption(uint16_t scopeType);
    ~CMarrunEventOption() override;
    CMarrunEventOption(const CMarrunEventOption&) = delete;
    CMarrunEventOption& operator=(const CMarrunEventOption&) = delete;

    // Keys the option does not know are read as effects.
    bool ReadMember(CReader& reader, int32_t key) override;
    // The exclusive-option check.
    void Validate(const std::string& fileName, int32_t firstLine, int32_t lastLine) override;
    // The game's text of the option's effects and conditions.
    virtual std::string GetTooltip(const CMarrunTopScope& top) const = 0;

    // The localised name for the top scope: with several names whose triggers hold, the top scope's seed picks one,
    // so the same top scope always shows the same name.
    std::string GetName(const CMarrunTopScope& top) const;

    uint16_t GetScopeType() const { return m_ScopeType; }
    const CQelArray<CEventOptionDesc*>& GetNames() const { return m_Names; }
    const CAIMTTHChance& GetAiChance() const { return m_AiChance; }
    const CAndTrigger& GetTrigger() const { return m_Trigger; }
    const CMarrunEffectBlock& GetEffect() const { return m_Effect; }
    bool IsOriginalRecipientOnly() const { return m_OriginalRecipientOnly; }
    bool HasOriginalRecipientOnly() const { return m_OriginalRecipientOnlyGiven; }
    bool IsFallback() const { return m_Fallback; }
    bool IsExclusive() const { return m_Exclusive; }

protected:
    uint16_t m_ScopeType;
    CQelArray<CEventOptionDesc*> m_Names;
    CAIMTTHChance m_AiChance;
    CAndTrigger m_Trigger;
    CMarrunEffectBlock m_Effect;
    bool m_OriginalRecipientOnly = false;
    bool m_OriginalRecipientOnlyGiven = false;
    bool m_Fallback = false;
    bool m_Exclusive = false;
};

// The position among count candidates that the seed of a top scope picks for an option name; the hash is the one
// that seeds an effect execution, hashed once more.
uint32_t HashOptionNameSeed(uint32_t seed);
