// Scripted GUIs: named script objects of "common/scripted_guis" that interface files use to show a control, test
// whether its action may be taken, and run the action. The action never runs where the interface is evaluated: it
// becomes a command that the session executes in every participant's game state.
#pragma once

#include "containers/qel_array.h"
#include "game_database.h"
#include "marrun_command.h"
#include "marrun_effect.h"
#include "marrun_top_scope.h"
#include "marrun_trigger.h"
#include "parser/persistent.h"

#include <cstdint>
#include <string>

enum class EMarrunSessionRole : int32_t;

class CMarrunScriptedGui : public TGameDatabaseObject<CMarrunScriptedGui>, public CPersistent
{
public:
    // False only for the null scripted GUI.
    using TGameDatabaseObject<CMarrunScriptedGui>::IsValid;

    bool ReadMember(CReader& reader, int32_t key) override;
    // The saved scopes the interface supplies count as set for the check of scopes used but never set.
    void AfterRead() override;

    // Each takes the top scope the interface built.
    bool IsShown(const CMarrunTopScope& top) const;
    bool IsValid(const CMarrunTopScope& top) const;
    std::string GetIsShownTooltip(const CMarrunTopScope& top) const;
    std::string GetIsValidTooltip(const CMarrunTopScope& top) const;
    std::string GetEffectTooltip(const CMarrunTopScope& top) const;
    // The is_valid tooltip, an empty line, then the effect tooltip.
    std::string BuildTooltip(const CMarrunTopScope& top) const;

    uint16_t GetScopeType() const { return m_ScopeType; }
    const CAndTrigger& GetIsShown() const { return m_IsShown; }
    const CAndTrigger& GetIsValid() const { return m_IsValid; }
    const CMarrunEffectBlock& GetEffect() const { return m_Effect; }
    const CQelArray<std::string>& GetSavedScopes() const { return m_SavedScopes; }

private:
    std::string GetTriggerTooltip(const CAndTrigger& trigger, const CMarrunTopScope& top) const;

    uint16_t m_ScopeType = 0;
    CAndTrigger m_IsShown;
    CAndTrigger m_IsValid;
    CMarrunEffectBlock m_Effect;
    CQelArray<std::string> m_SavedScopes;
};

class CMarrunScriptedGuiDatabase : public TSingleObjectGameDatabase<CMarrunScriptedGuiDatabase, CMarrunScriptedGui>
{
public:
    CMarrunScriptedGuiDatabase();
};

// Null before the database list created it.
CMarrunScriptedGuiDatabase* GetScriptedGuiDatabase();
void CreateScriptedGuiDatabase();
void DestroyScriptedGuiDatabase();
// The scripted GUI of the key, or the null one (empty conditions that hold, an empty effect).
const CMarrunScriptedGui& FindScriptedGui(const std::string& key);

// The game's answer whether a machine may act for a scope; installed by the game.
using TScriptCommandActorCheck = bool (*)(int32_t machineId, const CScopeObjectReference& scope);
void SetScriptCommandActorCheck(TScriptCommandActorCheck check);

constexpr int32_t MARRUN_TOKEN_SCRIPTED_GUI_COMMAND = 1405;
// What the scope of one command may hold of each kind (saved scopes, lists and their members, variables ...): the
// interface builds scopes of a root and a few saved scopes.
constexpr int32_t kMaxScriptedGuiScopeEntries = 256;

// Runs a scripted GUI's effect on the session thread, under the game-state lock, with a synchronised seed.
class CMarrunScriptedGuiCommand
    : public CMarrunCommandHelper<CMarrunScriptedGuiCommand, MARRUN_TOKEN_SCRIPTED_GUI_COMMAND>
{
public:
    CMarrunScriptedGuiCommand() = default;
    CMarrunScriptedGuiCommand(const CMarrunTopScope& scope, const std::string& name) : m_Scope(scope), m_Name(name) {}

    // The scope is within its bounds, the sender may act for it, and the scripted GUI's is_valid holds in it.
    bool IsValid(std::string* reason) const override;
    void Execute() override;
    void WriteFields(CWriter& writer) const override;
    bool ReadField(CReader& reader, int32_t key) override;

    // On the host, a command of another machine passes only when the game's check lets its sender act for the
    // root, every saved scope and every game object the rest of the scope names; without the check it is refused.
    // Refusals are logged with the sender.
    bool IsSenderAllowed(EMarrunSessionRole role, int32_t ownMachineId) const;
    // No kind of entry of the scope beyond kMaxScriptedGuiScopeEntries; a refusal is logged with the sender.
    bool IsWithinWireBounds() const;

    const CMarrunTopScope& GetScope() const { return m_Scope; }
    const std::string& GetName() const { return m_Name; }

private:
    CMarrunTopScope m_Scope;
    std::string m_Name;
};

// "Execute": the command with a copy of the top scope, posted to the session.
bool PostScriptedGuiCommand(const CMarrunTopScope& top, const std::string& name);

// The top scopes that "GuiScope" made and "End" has not ended yet, under a lock of their own.
CMarrunTopScope* CreateGuiScope();
// Removes the scope from the list and deletes it; false, deleting nothing, for a scope the list does not hold.
bool ReleaseGuiScope(CMarrunTopScope* top);
int32_t GetGuiScopeCount();

// Script names of the scopes the game offers to scripted GUIs.
CQelArray<uint16_t>& GetScriptedGuiContextNames();
