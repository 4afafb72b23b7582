// The script system's start-up: the table of hooks through which the game tells the shared script system about
// its scope types, variables and texts, the one error report of every script element, and the list of the script
// system's databases.
#pragma once

#include "containers/qel_array.h"

#include <cstdint>
#include <string>

class CMarrunEffect;
class CMarrunSavedVariables;
class CMarrunTopScope;
class CMarrunTrigger;
class CReader;
class CValueModifier;
struct CScopeObjectReference;
struct SDatabaseObjectFunctions;
struct SScriptToken;
struct SScriptDataValue;

// An entry the script system only keeps for the game.
using TScriptGameHook = void (*)();

// A rule that code declares: its index in the rule table, the keyword token of its name and the scope type it is
// evaluated in.
struct SScriptRuleDefinition
{
    int32_t m_Index = 0;
    int32_t m_Name = 0;
    int16_t m_ScopeType = 0;
};

// Filled by the game and copied once into a process-wide table by InitScriptSystem. Every entry may be empty; an
// empty entry gives the default answer (false, empty, null, scope type 0), never an error.
struct SScriptSystemSetup
{
    // 1: game scope type -> keyword token, for writing scope references.
    int32_t (*m_ScopeTypeToKeyword)(uint16_t type) = nullptr;
    // 2: keyword token -> game scope type (0 unknown), for reading them.
    uint16_t (*m_KeywordToScopeType)(int32_t token) = nullptr;
    // 3
    TScriptGameHook m_GameHook3 = nullptr;
    // 4: type keyword of typed declarations -> scope type.
    uint16_t (*m_TypeKeywordToScopeType)(int32_t token, CReader& reader) = nullptr;
    // 5: the saved variables of a scope, null when its type keeps none.
    CMarrunSavedVariables* (*m_GetScopeVariables)(const CScopeObjectReference& scope) = nullptr;
    // 6: debug text of a game scope.
    std::string (*m_GetGameScopeText)(const CScopeObjectReference& scope) = nullptr;
    // 7: whether a game scope names an object that exists.
    bool (*m_IsGameScopeValid)(const CScopeObjectReference& scope) = nullptr;
    // 8: whether a trigger can take the value of a simple assignment.
    bool (*m_IsSimpleAssign)(const SScriptToken& value) = nullptr;
    // 9: the name of a game scope type.
    std::string (*m_GetScopeTypeName)(uint16_t type) = nullptr;
    // 10: makes a trigger for a key nothing else knows, or null.
    CMarrunTrigger* (*m_CreateFallbackTrigger)(CReader& reader, uint16_t scopeType) = nullptr;
    // 11: makes an effect for a key nothing else knows, or null.
    CMarrunEffect* (*m_CreateFallbackEffect)(CReader& reader, uint16_t scopeType) = nullptr;
    // 12: makes the game's value modifier for a key of a mean-time-to-happen block, or null.
    CValueModifier* (*m_MeanTimeToHappenHook)(CReader& reader, int32_t key, uint16_t scopeType) = nullptr;
    // 13
    std::string (*m_GetModifierDocumentation)() = nullptr;
    // 14: display text of a game scope in tooltips.
    std::string (*m_GetScopeValueDisplayText)(const CScopeObjectReference& scope) = nullptr;
    // 15: the number of scope types, the script system's five included (the documentation lists them).
    uint16_t m_ScopeTypeCount = 0;
    // 16
    TScriptGameHook m_VariableListHook = nullptr;
    // 17: whether a scripted trigger describes itself.
    bool (*m_HasOwnDescription)(const char* keyword) = nullptr;
    // 18: whether the template databases may load.
    bool (*m_TemplateDatabasesReady)() = nullptr;
    // 19
    TScriptGameHook m_GameHook19 = nullptr;
    // 20: the text of an effect block for a top scope.
    void (*m_GetEffectText)(const CMarrunEffect& effect, const CMarrunTopScope& top, std::string& text) = nullptr;
    // 21: the text of a script element for a top scope, in place of its own.
    void (*m_GetScriptTextOverride)(std::string& text, const CMarrunTrigger& element,
                                    const CMarrunTopScope& top) = nullptr;
    // 22: sees every live effect after their validation.
    void (*m_AfterEffectValidation)(const CQelArray<CMarrunEffect*>& effects) = nullptr;
    // 23: sees every live trigger after a validation.
    void (*m_AfterValidation)(const CQelArray<CMarrunTrigger*>& triggers) = nullptr;
    // 24: whether the custom text database may load.
    bool (*m_CustomTextDatabaseReady)() = nullptr;
    // 25
    CQelArray<TScriptGameHook> m_ExtraEntries;
    // The global variables of the game, null when it keeps none.
    CMarrunSavedVariables* (*m_GetGlobalVariables)() = nullptr;
    // The data value of a saved scope for localised texts (the saved scope's name in the second argument).
    SScriptDataValue (*m_GetScopeDataValue)(const CScopeObjectReference& scope, const char* name) = nullptr;
    // The rules that code asks about and "common/scripted_rules" defines.
    CQelArray<SScriptRuleDefinition> m_ScriptRules;
};

// Does nothing once it has run: copies the setup, creates the trigger and effect registries when missing and hands
// every hook to its receiver.
void InitScriptSystem(const SScriptSystemSetup& setup);
bool IsScriptSystemInitialized();
// The process-wide copy; all empty before InitScriptSystem. Read inline: scripts ask it for every scope they check.
extern SScriptSystemSetup g_ScriptSystemSetup;
inline const SScriptSystemSetup& GetScriptSystemSetup()
{
    return g_ScriptSystemSetup;
}
// For tests: forgets the setup so that InitScriptSystem runs again, and unhooks the receivers.
void ResetScriptSystemForTests();

// One error-log entry: "Script system error!", the message and the location (the reader position text kept since
// reading); without a location the native call stack follows.
void ReportScriptError(const char* message, const char* location);

// Keywords of scope types in typed declarations: none, value, boolean (or yes and no), flag, color, else the game's.
uint16_t MapTypeKeywordToScopeType(int32_t token, CReader& reader);

// The game's modifier documentation, empty without its hook.
std::string GetModifierDocumentation();

// Script names under which game code saves scopes itself ("context", "actor" ...). Game code fills the list during
// static initialisation; InitScriptSystem records each name as set and used, both as a scope and as a list, so that
// the check of names at the end of loading never reports them.
CQelArray<uint16_t>& GetCodeSavedScopeNames();

// The text of a trigger block for a top scope: the game's override when it gives one, else the block's tooltip.
void GetScriptElementText(std::string& out, const CMarrunTrigger& element, const CMarrunTopScope& top);

// The descriptors of the script system's own databases, which the game appends to its database list.
CQelArray<SDatabaseObjectFunctions> GetScriptDatabaseList();

// The allocation and construction steps of the null objects of the script databases' object types.
struct SScriptNullObjectCreator
{
    const char* m_TypeName;
    void (*m_Reserve)();
    void (*m_Construct)();
};
CQelArray<SScriptNullObjectCreator> GetScriptNullObjectCreators();
