#include "script_system_setup.h"

#include "custom_text.h"
#include "game_database.h"
#include "log/qel_log.h"
#include "marrun_effect.h"
#include "marrun_trigger.h"
#include "named_value.h"
#include "parser/keyword_table.h"
#include "qel_stack_walker.h"
#include "script_argument.h"
#include "script_registrations.h"
#include "script_scope.h"
#include "script_tokens.h"
#include "scripted_gui.h"
#include "scripted_modifier.h"
#include "scripted_rule.h"
#include "scripted_trigger.h"
#include "trigger_registry.h"

#include <atomic>

using namespace NScriptTokens;

SScriptSystemSetup g_ScriptSystemSetup;

namespace
{
std::atomic<bool> g_Initialized{false};

const char* SkipLeadingBlanks(const char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    return text;
}

bool AreTemplateDatabasesReady()
{
    const auto hook = GetScriptSystemSetup().m_TemplateDatabasesReady;
    return !hook || hook();
}

// Rules are read once their scripted triggers can be.
bool IsScriptedRuleDatabaseReady()
{
    return GetScriptedTriggerTemplateDatabase() != nullptr;
}

bool IsCustomTextDatabaseReady()
{
    const auto hook = GetScriptSystemSetup().m_CustomTextDatabaseReady;
    return !hook || hook();
}

// The load and post-load steps of a database behind its process-wide pointer.
template <auto TGetDatabase>
void LoadScriptDatabase()
{
    TGetDatabase()->Load();
}

template <auto TGetDatabase>
void PostLoadScriptDatabase()
{
    TGetDatabase()->PostLoad();
}

template <typename T>
SScriptNullObjectCreator MakeNullObjectCreator(const char* typeName)
{
    return SScriptNullObjectCreator{typeName, &TQelNullObject<T>::RunAllocationStep,
                                    &TQelNullObject<T>::RunConstructionStep};
}

void LoadNamedValues()
{
    GetNamedValueDatabase()->Load();
}

// Formulas are read once every database of the list is loaded.
void LoadNamedValueFormulas()
{
    GetNamedValueDatabase()->LoadSecondPass();
}
}  // namespace

void InitScriptSystem(const SScriptSystemSetup& setup)
{
    if (g_Initialized.exchange(true))
        return;
    // Every receiver reads its hooks from this one copy.
    g_ScriptSystemSetup = setup;
    GetTriggerRegistry();
    CEffectRegistry& effects = GetEffectRegistry();
    RegisterScriptSystemModule();
    for (const uint16_t name : GetCodeSavedScopeNames())
    {
        effects.RecordEventTargetSet(name);
        effects.RecordEventTargetUsed(name);
        effects.RecordListTargetSet(name);
        effects.RecordListTargetUsed(name);
    }
}

CQelArray<uint16_t>& GetCodeSavedScopeNames()
{
    static CQelArray<uint16_t> s_Names;
    return s_Names;
}

bool IsScriptSystemInitialized()
{
    return g_Initialized.load();
}

void ResetScriptSystemForTests()
{
    g_ScriptSystemSetup = SScriptSystemSetup();
    g_Initialized.store(false);
}

void ReportScriptError(const char* message, const char* location)
{
    const bool hasLocation = location && *SkipLeadingBlanks(location);
    std::string text = "Script system error!\n";
    text += "  Error: ";
    text += message && *message ? message : "Unknown";
    text += "\n  Script location: ";
    text += hasLocation ? SkipLeadingBlanks(location) : "Unknown";
    if (!hasLocation)
    {
        std::string stack;
        CaptureCallStack(stack, 2, 100);
        if (!stack.empty())
        {
            text += "\n  Call stack:";
            size_t start = 0;
            while (start < stack.size())
            {
                size_t end = stack.find('\n', start);
                if (end == std::string::npos)
                    end = stack.size();
                if (end > start)
                    text += "\n    " + stack.substr(start, end - start);
                start = end + 1;
            }
        }
    }
    // One statement, so that entries of several threads never interleave; the log ends it with a line break.
    QEL_LOG_ERROR("%s", text.c_str());
}

uint16_t MapTypeKeywordToScopeType(int32_t token, CReader& reader)
{
    switch (token)
    {
    case kNone: return SCOPE_TYPE_NONE;
    case kValue: return SCOPE_TYPE_VALUE;
    case kBoolean:
    case kYes:
    case kNo:
    case SCRIPT_TOKEN_BOOL: return SCOPE_TYPE_BOOL;
    case kFlag: return SCOPE_TYPE_FLAG;
    case kColor: return SCOPE_TYPE_COLOR;
    default:
    {
        const auto hook = GetScriptSystemSetup().m_TypeKeywordToScopeType;
        return hook ? hook(token, reader) : SCOPE_TYPE_NONE;
    }
    }
}

std::string GetModifierDocumentation()
{
    const auto hook = GetScriptSystemSetup().m_GetModifierDocumentation;
    return hook ? hook() : std::string();
}

void GetScriptElementText(std::string& out, const CMarrunTrigger& element, const CMarrunTopScope& top)
{
    const SScriptSystemSetup& setup = GetScriptSystemSetup();
    out.clear();
    if (setup.m_GetEffectText && setup.m_GetScriptTextOverride)
        setup.m_GetScriptTextOverride(out, element, top);
    else
        out = element.GetTooltipText(top);
}

CQelArray<SDatabaseObjectFunctions> GetScriptDatabaseList()
{
    CQelArray<SDatabaseObjectFunctions> list;
    // Named values first: everything after them reads script values.
    list.Add(SDatabaseObjectFunctions{"CMarrunNamedValueDatabase", &CreateNamedValueDatabase, nullptr, &LoadNamedValues,
                                      &LoadNamedValueFormulas});
    // name, create, ready, load, post-load
    const SDatabaseObjectFunctions databases[] = {
        {"CMarrunScriptedEffectTemplateDatabase", &CreateScriptedEffectTemplateDatabase, &AreTemplateDatabasesReady,
         &LoadScriptDatabase<&GetScriptedEffectTemplateDatabase>,
         &PostLoadScriptDatabase<&GetScriptedEffectTemplateDatabase>},
        {"CMarrunScriptedTriggerTemplateDatabase", &CreateScriptedTriggerTemplateDatabase, &AreTemplateDatabasesReady,
         &LoadScriptDatabase<&GetScriptedTriggerTemplateDatabase>,
         &PostLoadScriptDatabase<&GetScriptedTriggerTemplateDatabase>},
        {"CMarrunScriptedModifierTemplateDatabase", &CreateScriptedModifierTemplateDatabase, &AreTemplateDatabasesReady,
         &LoadScriptDatabase<&GetScriptedModifierTemplateDatabase>,
         &PostLoadScriptDatabase<&GetScriptedModifierTemplateDatabase>},
        {"CMarrunScriptedListTemplateDatabase", &CreateScriptedListTemplateDatabase, &AreTemplateDatabasesReady,
         &LoadScriptDatabase<&GetScriptedListTemplateDatabase>,
         &PostLoadScriptDatabase<&GetScriptedListTemplateDatabase>},
        {"CMarrunScriptedGuiDatabase", &CreateScriptedGuiDatabase, nullptr,
         &LoadScriptDatabase<&GetScriptedGuiDatabase>, &PostLoadScriptDatabase<&GetScriptedGuiDatabase>},
        {"CMarrunScriptedRuleDatabase", &CreateScriptedRuleDatabase, &IsScriptedRuleDatabaseReady,
         &LoadScriptDatabase<&GetScriptedRuleDatabase>, &PostLoadScriptDatabase<&GetScriptedRuleDatabase>},
        {"CMarrunCustomTextDatabase", &CreateCustomTextDatabase, &IsCustomTextDatabaseReady,
         &LoadScriptDatabase<&GetCustomTextDatabase>, &PostLoadScriptDatabase<&GetCustomTextDatabase>},
    };
    for (const SDatabaseObjectFunctions& database : databases)
        list.Add(database);
    return list;
}

CQelArray<SScriptNullObjectCreator> GetScriptNullObjectCreators()
{
    CQelArray<SScriptNullObjectCreator> creators;
    creators.Add(SScriptNullObjectCreator{"CMarrunNamedValue", &TQelNullObject<CMarrunNamedValue>::RunAllocationStep,
                                          &TQelNullObject<CMarrunNamedValue>::RunConstructionStep});
    creators.Add(MakeNullObjectCreator<CMarrunScriptedEffectTemplate>("CMarrunScriptedEffectTemplate"));
    creators.Add(MakeNullObjectCreator<CMarrunScriptedTriggerTemplate>("CMarrunScriptedTriggerTemplate"));
    creators.Add(MakeNullObjectCreator<CMarrunScriptedModifierTemplate>("CMarrunScriptedModifierTemplate"));
    creators.Add(MakeNullObjectCreator<CMarrunScriptedListTemplate>("CMarrunScriptedListTemplate"));
    creators.Add(MakeNullObjectCreator<CMarrunScriptedGui>("CMarrunScriptedGui"));
    creators.Add(MakeNullObjectCreator<CMarrunScriptedRule>("CMarrunScriptedRule"));
    creators.Add(MakeNullObjectCreator<CMarrunCustomTextType>("CMarrunCustomTextType"));
    return creators;
}
