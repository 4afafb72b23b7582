#include "script_data_functions.h"

#include "marrun_idler.h"
#include "marrun_players.h"
#include "marrun_saved_variables.h"
#include "marrun_top_scope.h"
#include "math/qel_fixed_point.h"
#include "qel_data_factory.h"
#include "qel_testing.h"
#include "script_system_test_support.h"
#include "scripted_gui.h"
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

TEST_F(ScopeDataFunctionsTest, GuiScopesAreBuiltStepByStepAndFreedByEnd)
{
    const int32_t before = GetGuiScopeCount();
    const CQelDataValue root(CEventScope{Country(3), nullptr});
    const CQelDataValue target[] = {CQelDataValue(std::string("ally")),
                                    CQelDataValue(CEventScope{Country(5), nullptr})};
    for (int32_t round = 0; round < 2; ++round)
    {
        auto* top =
            static_cast<CMarrunTopScope*>(const_cast<void*>(m_Factory->CallGlobalPromote("GuiScope", nullptr, 0)));
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(GetGuiScopeCount(), before + 1);
        EXPECT_EQ(m_Factory->CallMutablePromote("TopScope", "SetRoot", top, &root, 1), top);
        EXPECT_EQ(m_Factory->CallMutablePromote("TopScope", "AddScope", top, target, 2), top);
        // A scope argument of another type gives nothing.
        EXPECT_EQ(m_Factory->CallMutablePromote("TopScope", "SetRoot", top, &target[0], 1), nullptr);

        CQelDataValue ended;
        ASSERT_TRUE(m_Factory->CallMutableFunction("TopScope", "End", top, nullptr, 0, ended));
        const CMarrunTopScope* result = ended.GetAs<CMarrunTopScope>();
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->GetRoot().m_Scope, Country(3));
        const SSavedEventTarget* ally = result->FindSavedEventTarget(FindScriptNameId("ally"));
        ASSERT_NE(ally, nullptr);
        EXPECT_EQ(ally->m_Reference, Country(5));
        EXPECT_EQ(GetGuiScopeCount(), before);
    }
    // A top scope that "GuiScope" did not make is copied out and stays its owner's.
    CMarrunTopScope own;
    own.SetRoot(Country(8));
    CQelDataValue ended;
    ASSERT_TRUE(m_Factory->CallMutableFunction("TopScope", "End", &own, nullptr, 0, ended));
    EXPECT_EQ(ended.GetAs<CMarrunTopScope>()->GetRoot().m_Scope, Country(8));
    EXPECT_EQ(GetGuiScopeCount(), before);
}

TEST_F(ScopeDataFunctionsTest, ValuesFlagsAndFromsOfScopesAndTopScopes)
{
    CMarrunTopScope top;
    top.SetRoot(Country(4));
    top.SaveEventTarget("amount", CScopeObjectReference::MakeValue(CFixedPoint::FromRaw(2500)));
    top.SaveEventTarget("switch", CScopeObjectReference::MakeBool(true));
    const uint16_t before = FindScriptNameId("value_nobody_names");
    ASSERT_EQ(before, SCRIPT_NAME_ID_NONE);

    struct SCase
    {
        const char* m_Name;
        int64_t m_Thousandths;
    };
    const SCase cases[] = {{"amount", 2500}, {"switch", 0}, {"value_nobody_names", 0}};
    for (const SCase& c : cases)
    {
        const CQelDataValue name{std::string(c.m_Name)};
        CQelDataValue result;
        ASSERT_TRUE(m_Factory->CallFunction("TopScope", "GetValue", &top, &name, 1, result)) << c.m_Name;
        EXPECT_EQ(result.GetAs<CFixedPoint>()->GetRaw(), c.m_Thousandths) << c.m_Name;
    }
    // Asking made no name.
    EXPECT_EQ(FindScriptNameId("value_nobody_names"), SCRIPT_NAME_ID_NONE);

    // Defaults stand in for the empty reference of a missing variable only.
    const CQelDataValue fallback{CFixedPoint::FromInt(5)};
    const std::pair<CScopeObjectReference, int64_t> defaults[] = {
        {CScopeObjectReference(), 5000},
        {Country(2), 0},
        {CScopeObjectReference::MakeValue(CFixedPoint::FromInt(3)), 3000}};
    for (const auto& [reference, expected] : defaults)
    {
        const CEventScope scope{reference, nullptr};
        CQelDataValue result;
        ASSERT_TRUE(m_Factory->CallFunction("Scope", "GetValueWithDefault", &scope, &fallback, 1, result));
        EXPECT_EQ(result.GetAs<CFixedPoint>()->GetRaw(), expected);
    }

    // The root of a top scope without froms has no from.
    EXPECT_EQ(m_Factory->CallPromote("TopScope", "GetRootScope", &top, nullptr, 0), &top.GetRoot());
    EXPECT_EQ(m_Factory->CallPromote("Scope", "From", &top.GetRoot(), nullptr, 0), nullptr);
    top.AddFrom(Country(6));
    const auto* from =
        static_cast<const CEventScope*>(m_Factory->CallPromote("Scope", "From", &top.GetRoot(), nullptr, 0));
    ASSERT_NE(from, nullptr);
    EXPECT_EQ(from->m_Scope, Country(6));

    const auto* empty = static_cast<const CMarrunTopScope*>(m_Factory->CallGlobalPromote("EmptyScope", nullptr, 0));
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->GetRoot().IsSet());
}

TEST_F(ScopeDataFunctionsTest, MarrunPlayerWithoutAGameIsTheNullPlayable)
{
    ASSERT_EQ(GetCurrentMarrunIdler(), nullptr);
    EXPECT_EQ(m_Factory->CallGlobalPromote("MarrunPlayer", nullptr, 0), &GetNullPlayable());
    CQelDataValue result;
    ASSERT_TRUE(m_Factory->CallGlobalFunction("MarrunPlayer", nullptr, 0, result));
    ASSERT_NE(result.GetAs<const CMarrunPlayable*>(), nullptr);
    EXPECT_EQ(*result.GetAs<const CMarrunPlayable*>(), &GetNullPlayable());
    // A value of that type is replaced in place.
    ASSERT_TRUE(m_Factory->CallGlobalFunction("MarrunPlayer", nullptr, 0, result));
    EXPECT_EQ(*result.GetAs<const CMarrunPlayable*>(), &GetNullPlayable());
    EXPECT_EQ(m_Factory->FindGlobalPromote("MarrunPlayer")->m_ReturnType, m_Factory->FindTypeByName("Playable"));
}

TEST_F(ScopeDataFunctionsTest, RootIsReachedAndThisIsMissingInAnOptionsContainer)
{
    CMarrunTopScope top;
    top.SetRoot(Country(4));
    CQelAnyDataContainer container;
    container.AddItem("SCOPE", &top);
    container.AddItem("ROOT", &top.GetRoot());
    container.AddItem("ROOT", &top);
    SQelDataCallArgs args;
    for (const char* name : {"ROOT", "THIS", "SCOPE"})
    {
        const SQelDataPromoteDesc* promote = m_Factory->FindGlobalPromote(name);
        ASSERT_NE(promote, nullptr) << name;
        args.m_Description = promote;
        const void* found = promote->m_ConstPromote(&container, args);
        if (std::string(name) == "ROOT")
            EXPECT_EQ(found, &top.GetRoot());
        else if (std::string(name) == "THIS")
            EXPECT_EQ(found, nullptr);
        else
            EXPECT_EQ(found, &top);
    }
}
