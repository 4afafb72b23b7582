// Scripted rules: conditions that game code declares by index, name and scope type and that content defines by name
// in "common/scripted_rules". After loading, the triggers of each declared rule sit in a table at the rule's index,
// for code to evaluate as one AND.
#pragma once

#include "containers/qel_array.h"
#include "game_database.h"
#include "marrun_trigger.h"
#include "parser/persistent.h"
#include "script_system_setup.h"

#include <cstdint>

class CMarrunScriptedRule : public TGameDatabaseObject<CMarrunScriptedRule>, public CPersistent
{
public:
    // The rule's block, read in the scope type of the declaration of its name (0 when code declares none).
    bool Read(CReader& reader) override;

    CAndTrigger& GetTrigger() { return m_Trigger; }
    const CAndTrigger& GetTrigger() const { return m_Trigger; }
    int16_t GetScopeType() const { return m_ScopeType; }
    // Whether the triggers went into the rule table; a rule read again starts unlinked.
    bool IsLinked() const { return m_Linked; }
    void SetLinked() { m_Linked = true; }

private:
    CAndTrigger m_Trigger;
    int16_t m_ScopeType = 0;
    bool m_Linked = false;
};

class CMarrunScriptedRuleDatabase : public TSingleObjectGameDatabase<CMarrunScriptedRuleDatabase, CMarrunScriptedRule>
{
public:
    static constexpr int32_t kInlineRules = 32;
    using CRuleTable = CQelInlineBufArray<CAndTrigger, kInlineRules>;

    CMarrunScriptedRuleDatabase();

    // The declarations of the script-system setup, the folder, then the rules moved into their entries.
    void Load() override;
    // The rules of the file again, moved into their entries, then the trigger registry's checks of them.
    void Reload(const char* path) override;

    // For each declaration in order: the rule of its name moves into the entry of its index.
    void LinkRules();

    // Entry i holds the triggers of the rule declared with index i; entries no rule filled are empty and hold.
    const CRuleTable& GetRuleTable() const { return m_RuleTable; }
    const CQelArray<SScriptRuleDefinition>& GetDeclaredRules() const { return m_DeclaredRules; }
    // The declaration of the name's token, or null.
    const SScriptRuleDefinition* FindDeclaration(int32_t nameToken) const;

private:
    CRuleTable m_RuleTable;
    CQelArray<SScriptRuleDefinition> m_DeclaredRules;
};

// Null before the database list created it.
CMarrunScriptedRuleDatabase* GetScriptedRuleDatabase();
void CreateScriptedRuleDatabase();
void DestroyScriptedRuleDatabase();
