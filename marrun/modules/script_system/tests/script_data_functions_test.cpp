#include "script_data_functions.h"

#include "marrun_saved_variables.h"
#include "marrun_top_scope.h"
#include "qel_data_factory.h"
#include "qel_testing.h"
#include "script_system_test_support.h"
#include "settings/qel_script_names.h"

#include <gtest/gtest.h>

using namespace scripttest;

namespace
{
CMarrunSavedVariables g_CountryVariables;

class ScopeDataFunctionsTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        m_Factory = &StartDataSystem();
        RegisterScopeDataFunctions();
    }
    void TearDown() override { StopDataSystem(); }

    CQelDataFactory* m_Factory = nullptr;
};
}  // namespace

TEST_F(ScopeDataFunctionsTest, PromotesReachTheContainersItemsAndScopesTheirVariables)
{
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, ""), 0) << m_Log.Dump();
    CMarrunTopScope top;
    top.SetRoot(Country(4));
    const CEventScope current{Country(5), nullptr};
    CQelAnyDataContainer container;
    container.AddItem("SCOPE", &top);
    container.AddItem("ROOT", &top.GetRoot());
    container.AddItem("THIS", &current);
    container.AddItem("THIS", &top.GetRoot());

    // A promote gives the first item of its own name; a missing item gives nothing.
    const SQelDataPromoteDesc* root = m_Factory->FindGlobalPromote("ROOT");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->m_SourceType, m_Factory->FindTypeByName("Container"));
    EXPECT_EQ(root->m_ReturnType, m_Factory->FindTypeByName("Scope"));
    SQelDataCallArgs args;
    args.m_Description = root;
    EXPECT_EQ(root->m_ConstPromote(&container, args), &top.GetRoot());
    args.m_Description = m_Factory->FindGlobalPromote("THIS");
    EXPECT_EQ(m_Factory->FindGlobalPromote("THIS")->m_ConstPromote(&container, args), &current);
    args.m_Description = m_Factory->FindGlobalPromote("PREV");
    EXPECT_EQ(m_Factory->FindGlobalPromote("PREV")->m_ConstPromote(&container, args), nullptr);
    EXPECT_EQ(m_Factory->FindGlobalPromote("SCOPE")->m_ReturnType, m_Factory->FindTypeByName("TopScope"));
    EXPECT_EQ(m_Factory->FindGlobalPromote("SCOPES")->m_ReturnType, m_Factory->FindTypeByName("SavedEventTargets"));

    // Variables come through the game's hook.
    g_CountryVariables.SetVariable(GetOrAssignScriptNameId("data_variable"), Country(9), -1);
    SScriptSystemSetup setup = MakeTestSetup();
    setup.m_GetScopeVariables = [](const CScopeObjectReference& scope) -> CMarrunSavedVariables* {
        return scope.m_Type == kCountry ? &g_CountryVariables : nullptr;
    };
    CScopedScriptSetup withVariables(setup);
    const CQelDataValue name(std::string("data_variable"));
    for (const char* function : {"GetVariable", "Var"})
    {
        CQelDataValue result;
        ASSERT_TRUE(m_Factory->CallFunction("Scope", function, &current, &name, 1, result)) << function;
        EXPECT_EQ(*result.GetAs<CScopeObjectReference>(), Country(9)) << function;
    }
    // A scope without variables, or a name no script knows, gives the empty reference; a number is no name.
    const CEventScope value{CScopeObjectReference::MakeBool(true), nullptr};
    CQelDataValue result;
    ASSERT_TRUE(m_Factory->CallFunction("Scope", "Var", &value, &name, 1, result));
    EXPECT_EQ(*result.GetAs<CScopeObjectReference>(), CScopeObjectReference());
    const CQelDataValue unknown(std::string("data_variable_nobody_set"));
    ASSERT_TRUE(m_Factory->CallFunction("Scope", "Var", &current, &unknown, 1, result));
    EXPECT_EQ(*result.GetAs<CScopeObjectReference>(), CScopeObjectReference());
    const CQelDataValue number(int32_t{3});
    EXPECT_FALSE(m_Factory->CallFunction("Scope", "Var", &current, &number, 1, result));
}
