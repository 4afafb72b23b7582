// A content folder with scripted effects, triggers, modifiers, lists, GUIs and rules loaded through the database
// loader as the game loads it: every database holds its names, the GUI's effect runs the templates it uses, the
// rules fill their table, and the end of loading reports exactly the names that are set or used only once.
#include "custom_text.h"
#include "game_database.h"
#include "marrun_effect.h"
#include "marrun_saved_variables.h"
#include "marrun_top_scope.h"
#include "math/qel_fixed_point.h"
#include "named_value.h"
#include "parser/lexer.h"
#include "qel_testing.h"
#include "script_argument.h"
#include "script_system_setup.h"
#include "script_system_test_support.h"
#include "scripted_gui.h"
#include "scripted_modifier.h"
#include "scripted_rule.h"
#include "scripted_trigger.h"
#include "settings/qel_script_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace scripttest;

namespace
{
std::map<uint32_t, CMarrunSavedVariables> g_Countries;

SScriptSystemSetup MakeFolderSetup()
{
    SScriptSystemSetup setup = MakeTestSetup();
    setup.m_TypeKeywordToScopeType = [](int32_t token, CReader&) -> uint16_t {
        return token == CountryKeyword() ? kCountry : 0;
    };
    setup.m_GetScopeVariables = [](const CScopeObjectReference& scope) -> CMarrunSavedVariables* {
        return scope.m_Type == kCountry ? &g_Countries[scope.m_Identity] : nullptr;
    };
    // Rule 1 is declared but no file defines it.
    setup.m_ScriptRules.Add(SScriptRuleDefinition{0, GetOrCreateKeywordToken("fx_can_trade"), kCountry});
    setup.m_ScriptRules.Add(SScriptRuleDefinition{1, GetOrCreateKeywordToken("fx_can_war"), kCountry});
    setup.m_ScriptRules.Add(SScriptRuleDefinition{2, GetOrCreateKeywordToken("fx_can_spy"), kCountry});
    return setup;
}

template <typename TDatabase>
std::vector<std::string> Keys(const TDatabase* database)
{
    std::vector<std::string> keys;
    if (!database)
        return keys;
    for (const auto* object : database->GetObjects())
        keys.push_back(object->GetKey());
    std::sort(keys.begin(), keys.end());
    return keys;
}

class ScriptDatabasesFolderTest : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CMountedFolderTest::SetUp());
        g_Countries.clear();
        WriteContent("common/scripted_effects/fx_effects.txt",
                     "fx_pay = {\n"
                     "\tchange_variable = { name = fx_gold add = $AMOUNT$ }\n"
                     "}\n"
                     "fx_setup = {\n"
                     "\tset_variable = { name = fx_gold value = 10 }\n"
                     "\tset_variable = { name = fx_unread value = 1 }\n"
                     "\tadd_to_variable_list = { name = fx_allies target = root }\n"
                     "\tfx_pay = { AMOUNT = 5 }\n"
                     "}\n");
        WriteContent("common/scripted_triggers/fx_triggers.txt", "fx_is_rich = { has_variable = fx_gold }\n"
                                                                 "fx_has_ally = { has_variable_list = fx_allies }\n"
                                                                 "fx_knows = { exists = scope:fx_never_saved }\n"
                                                                 "fx_unused = { exists = scope:fx_nobody }\n");
        WriteContent("common/scripted_modifiers/fx_modifiers.txt", "fx_double = { factor = $TIMES$ }\n");
        WriteContent("common/scripted_lists/fx_lists.txt",
                     "fx_rich_allies = { base = in_list conditions = { fx_is_rich = yes } }\n");
        WriteContent("common/scripted_guis/fx_guis.txt",
                     "fx_button = {\n"
                     "\tscope = country\n"
                     "\tsaved_scopes = { fx_target }\n"
                     "\tis_shown = { fx_has_ally = yes }\n"
                     "\tis_valid = { fx_is_rich = yes }\n"
                     "\teffect = {\n"
                     "\t\tfx_setup = yes\n"
                     "\t\tevery_fx_rich_allies = { variable = fx_allies fx_pay = { AMOUNT = 1 } }\n"
                     "\t\tscope:fx_target = { fx_pay = { AMOUNT = 2 } }\n"
                     "\t}\n"
                     "}\n");
        WriteContent("common/scripted_rules/fx_rules.txt", "fx_can_trade = { fx_is_rich = yes }\n"
                                                           "fx_can_spy = { fx_knows = yes }\n");
        m_Log.Clear();
        InitializeDatabases(GetScriptDatabaseList());
    }

    // Content files start with the byte-order mark the loader asks for.
    void WriteContent(const char* path, const std::string& text) { m_Dir.WriteFile(path, "\xEF\xBB\xBF" + text); }

    void TearDown() override
    {
        DestroyCustomTextDatabase();
        DestroyScriptedRuleDatabase();
        DestroyScriptedGuiDatabase();
        DestroyScriptedListTemplateDatabase();
        DestroyScriptedModifierTemplateDatabase();
        DestroyScriptedTriggerTemplateDatabase();
        DestroyScriptedEffectTemplateDatabase();
        DestroyNamedValueDatabase();
        CMountedFolderTest::TearDown();
    }

    CScopedScriptSetup m_Setup{MakeFolderSetup()};
};

TEST_F(ScriptDatabasesFolderTest, LoadsEveryDatabaseAndFinalisingReportsExactlyTheExpectedNames)
{
    // Loading names only the declared rule that no file defines.
    EXPECT_EQ(m_Log.GetTexts(LOG_KESTROM_ERROR),
              std::vector<std::string>{"No script rule defined for 'fx_can_war'. If you want 'always true', just "
                                       "define an empty script rule by that name.\n"})
        << m_Log.Dump();
    using TKeys = std::vector<std::string>;
    EXPECT_EQ(Keys(GetScriptedEffectTemplateDatabase()), (TKeys{"fx_pay", "fx_setup"}));
    EXPECT_EQ(Keys(GetScriptedTriggerTemplateDatabase()),
              (TKeys{"fx_has_ally", "fx_is_rich", "fx_knows", "fx_unused"}));
    EXPECT_EQ(Keys(GetScriptedModifierTemplateDatabase()), (TKeys{"fx_double"}));
    EXPECT_EQ(Keys(GetScriptedListTemplateDatabase()), (TKeys{"fx_rich_allies"}));
    EXPECT_EQ(Keys(GetScriptedGuiDatabase()), (TKeys{"fx_button"}));
    EXPECT_EQ(Keys(GetScriptedRuleDatabase()), (TKeys{"fx_can_spy", "fx_can_trade"}));

    // Only a scripted effect's variable that nothing reads and a saved scope that nothing saves are named; the GUI's
    // own saved scope counts as set, and a template no script uses is never read.
    m_Log.Clear();
    FinalizeScriptSystem();
    EXPECT_EQ(m_Log.GetTexts(LOG_KESTROM_ERROR),
              (std::vector<std::string>{"Variable 'fx_unread' is set but is never used\n",
                                        "Event target 'fx_never_saved' is used but is never set\n"}))
        << m_Log.Dump();

    // The GUI's effect runs the templates it uses: country 3 sets 10, pays 5, then 1 as its own rich ally; the
    // saved target pays 2 in its own scope.
    m_Log.Clear();
    g_Countries[4].SetVariable(GetOrAssignScriptNameId("fx_gold"),
                               CScopeObjectReference::MakeValue(CFixedPoint::FromInt(1)), -1);
    const CMarrunScriptedGui& gui = FindScriptedGui("fx_button");
    ASSERT_TRUE(gui.IsValid());
    CMarrunTopScope top;
    top.SetRoot(Country(3));
    top.SaveEventTarget("fx_target", Country(4));
    EXPECT_FALSE(gui.IsShown(top));
    EXPECT_FALSE(gui.IsValid(top));
    gui.GetEffect().ExecuteForTopScope(top);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, ""), 0) << m_Log.Dump();
    const uint16_t gold = GetOrAssignScriptNameId("fx_gold");
    EXPECT_EQ(g_Countries[3].GetVariable(gold), CScopeObjectReference::MakeValue(CFixedPoint::FromInt(16)));
    EXPECT_EQ(g_Countries[4].GetVariable(gold), CScopeObjectReference::MakeValue(CFixedPoint::FromInt(3)));
    EXPECT_TRUE(gui.IsShown(top));
    EXPECT_TRUE(gui.IsValid(top));

    // The rules sit at their declared indices; the one no file defines is empty and holds.
    const CMarrunScriptedRuleDatabase::CRuleTable& rules = GetScriptedRuleDatabase()->GetRuleTable();
    ASSERT_GE(rules.GetSize(), 3);
    CMarrunTopScope poor;
    poor.SetRoot(Country(5));
    EXPECT_TRUE(rules[0].Evaluate(top));
    EXPECT_FALSE(rules[0].Evaluate(poor));
    EXPECT_TRUE(rules[1].Evaluate(poor));
    EXPECT_FALSE(rules[2].Evaluate(top));
}
}  // namespace
