// The variable effects in their three stores: the fixed-point rules of change, clamp and round against a Python
// model, the forms of set with their day counts and expiry, lists, missing stores, checks after reading, and a store
// written and read back in both forms.
#include "variable_effects.h"

#include "marrun_effect.h"
#include "marrun_saved_variables.h"
#include "marrun_top_scope.h"
#include "math/qel_fixed_point.h"
#include "qel_testing.h"
#include "saved_event_targets.h"
#include "script_system_test_support.h"
#include "settings/qel_script_names.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace scripttest;

namespace
{
std::map<uint32_t, CMarrunSavedVariables> g_Countries;
CMarrunSavedVariables g_Globals;

SScriptSystemSetup MakeStoreSetup(bool withGlobals)
{
    SScriptSystemSetup setup = MakeTestSetup();
    setup.m_GetScopeVariables = [](const CScopeObjectReference& scope) -> CMarrunSavedVariables* {
        return scope.m_Type == kCountry ? &g_Countries[scope.m_Identity] : nullptr;
    };
    if (withGlobals)
        setup.m_GetGlobalVariables = []() -> CMarrunSavedVariables* { return &g_Globals; };
    return setup;
}

// A number of thousandths as script text: "-12.345".
std::string FixedText(int64_t thousandths)
{
    const uint64_t magnitude = thousandths < 0 ? 0 - static_cast<uint64_t>(thousandths) : thousandths;
    std::string fraction = std::to_string(magnitude % 1000);
    fraction.insert(0, 3 - fraction.size(), '0');
    return (thousandths < 0 ? "-" : "") + std::to_string(magnitude / 1000) + "." + fraction;
}

std::string ModelPath()
{
    return std::string(DRAVIK_TEST_DATA_DIR) + "/variable_model.py";
}

class VariableEffectsTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        g_Countries.clear();
        g_Globals = CMarrunSavedVariables();
        m_Top.SetRoot(Country(7));
        m_Top.SetSeed(5);
    }

    // "effect = { text }" read as a block in scope type 0.
    static std::unique_ptr<CMarrunEffectBlock> ReadEffects(const std::string& text)
    {
        CScript script("effect = {\n" + text + "\n}", false, "variables.txt");
        script.Reader().ReadNext();
        auto block = std::make_unique<CMarrunEffectBlock>();
        block->Read(script.Reader(), 0);
        return block;
    }

    void Run(const std::string& text)
    {
        const auto block = ReadEffects(text);
        block->ExecuteForTopScope(m_Top);
    }

    static uint16_t Name(const char* text) { return GetOrAssignScriptNameId(text); }

    CScopedScriptSetup m_Setup{MakeStoreSetup(true)};
    CMarrunTopScope m_Top;
};

TEST_F(VariableEffectsTest, ChangeClampAndRoundFollowTheModel)
{
    const std::vector<std::string> lines = RunPython({ModelPath(), "cases", "23", "1800"});
    ASSERT_EQ(lines.size(), 1800u) << "python3 did not run the model";
    const uint16_t x = Name("x");
    // outcome, the part of the error line it gives
    const std::map<std::string, std::string> errors = {{"done", ""},
                                                       {"clamped", "Result beyond the range of a variable"},
                                                       {"division", "Division/modulo by zero"},
                                                       {"nearest", "Rounding to the nearest 0"}};
    std::map<std::string, int> outcomes;
    for (const std::string& line : lines)
    {
        std::istringstream fields(line);
        std::string operation;
        std::string outcome;
        int64_t current = 0;
        int64_t operand = 0;
        int64_t second = 0;
        int64_t expected = 0;
        fields >> operation >> current >> operand >> second >> expected >> outcome;
        std::string body;
        if (operation == "clamp_min")
            body = "clamp_local_variable = { name = x min = " + FixedText(operand) + " }";
        else if (operation == "clamp_max")
            body = "clamp_local_variable = { name = x max = " + FixedText(operand) + " }";
        else if (operation == "clamp_both")
            body =
                "clamp_local_variable = { name = x max = " + FixedText(second) + " min = " + FixedText(operand) + " }";
        else if (operation == "round")
            body = "round_local_variable = { name = x nearest = " + FixedText(operand) + " }";
        else
            body = "change_local_variable = { name = x " + operation + " = " + FixedText(operand) + " }";
        m_Top.GetVariables().SetVariable(
            x, CScopeObjectReference::MakeValue(CFixedPoint::FromRaw(static_cast<int32_t>(current))), 4);
        m_Log.Clear();
        Run(body);
        const CScopeObjectReference& value = m_Top.GetVariables().GetVariable(x);
        ASSERT_EQ(value.m_Type, SCOPE_TYPE_VALUE) << line;
        ASSERT_EQ(static_cast<int32_t>(value.m_Identity), expected) << line << "\n" << body << "\n" << m_Log.Dump();
        // Change, clamp and round keep the days the variable had.
        ASSERT_EQ(m_Top.GetVariables().GetVariableDaysLeft(x), 4) << line;
        const std::string& error = errors.at(outcome);
        ASSERT_EQ(m_Log.Count(LOG_KESTROM_ERROR, ""), error.empty() ? 0 : 1) << line << "\n" << m_Log.Dump();
        if (!error.empty())
        {
            ASSERT_EQ(m_Log.Count(LOG_KESTROM_ERROR, error), 1) << line << "\n" << m_Log.Dump();
        }
        ++outcomes[outcome];
    }
    // The cases reach every outcome, so that the rules of each were compared.
    EXPECT_GT(outcomes["done"], 100);
    EXPECT_GT(outcomes["clamped"], 100);
    EXPECT_GT(outcomes["division"], 0);
    EXPECT_GT(outcomes["nearest"], 0);
}

TEST_F(VariableEffectsTest, EdgeCasesOfTheNumbers)
{
    struct SCase
    {
        const char* m_Effect;
        int32_t m_Current;
        int32_t m_Result;
    };
    const SCase cases[] = {
        {"change_local_variable = { name = x multiply = 2 }", 1500, 3000},
        {"change_local_variable = { name = x divide = 4 }", 1000, 250},
        {"change_local_variable = { name = x modulo = 2 }", -5000, -1000},
        // The bound that was not written does not apply: only min 5 on 10 leaves 10.
        {"clamp_local_variable = { name = x min = 5 }", 10000, 10000},
        {"clamp_local_variable = { name = x max = 5 }", -10000, -10000},
        {"clamp_local_variable = { name = x min = 10 max = 5 }", 7000, 10000},
        {"round_local_variable = x", 2500, 3000},
        {"round_local_variable = x", -2500, -3000},
        {"round_local_variable = { name = x nearest = 5 }", 7000, 5000},
        {"round_local_variable = { name = x nearest = 5 }", 7500, 10000},
        {"round_local_variable = { name = x nearest = 5 }", -7500, -10000},
        {"round_local_variable = { name = x nearest = 0 }", 7300, 7300},
        {"change_local_variable = { name = x divide = 0 }", 7300, 7300},
        // A product beyond 64 bits is formed in full, and the result held at the end of the range.
        {"change_local_variable = { name = x multiply = 9000000000000 }", 2000000000, 2147483647},
        {"change_local_variable = { name = x multiply = -9000000000000 }", 2000000000, -2147483647 - 1},
    };
    const uint16_t x = Name("x");
    for (const SCase& c : cases)
    {
        m_Top.GetVariables().SetVariable(x, CScopeObjectReference::MakeValue(CFixedPoint::FromRaw(c.m_Current)), -1);
        Run(c.m_Effect);
        EXPECT_EQ(static_cast<int32_t>(m_Top.GetVariables().GetVariable(x).m_Identity), c.m_Result) << c.m_Effect;
    }
}

TEST_F(VariableEffectsTest, SetStoresWhatItsValueNames)
{
    m_Top.SaveEventTarget("friend", Country(3));
    struct SCase
    {
        const char* m_Effect;
        CScopeObjectReference m_Value;
    };
    const SCase cases[] = {
        {"set_local_variable = a", CScopeObjectReference::MakeBool(true)},
        {"set_local_variable = { name = a value = 5 }", CScopeObjectReference::MakeValue(CFixedPoint::FromInt(5))},
        {"set_local_variable = { name = a value = -0.25 }",
         CScopeObjectReference::MakeValue(CFixedPoint::FromRaw(-250))},
        {"set_local_variable = { name = a value = flag:abc }", CScopeObjectReference::MakeFlag(Name("abc"))},
        {"set_local_variable = { name = a value = scope:friend }", Country(3)},
        {"set_local_variable = { name = a value = root }", Country(7)},
        {"set_local_variable = { name = a value = { value = 2 add = 1.5 } }",
         CScopeObjectReference::MakeValue(CFixedPoint::FromRaw(3500))},
    };
    const uint16_t a = Name("a");
    for (const SCase& c : cases)
    {
        m_Log.Clear();
        Run(c.m_Effect);
        EXPECT_EQ(m_Top.GetVariables().GetVariable(a), c.m_Value) << c.m_Effect << m_Log.Dump();
        EXPECT_EQ(m_Top.GetVariables().GetVariableDaysLeft(a), -1) << c.m_Effect;
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, ""), 0) << c.m_Effect << m_Log.Dump();
    }
    // A target that does not resolve stores the empty reference: the variable then exists with type 0.
    Run("set_local_variable = { name = a value = scope:nobody }");
    EXPECT_TRUE(m_Top.GetVariables().HasVariable(a));
    EXPECT_EQ(m_Top.GetVariables().GetVariable(a).m_Type, SCOPE_TYPE_NONE);
    EXPECT_GT(m_Log.Count(LOG_KESTROM_ERROR, ""), 0);
}

TEST_F(VariableEffectsTest, DayCountsAndExpiry)
{
    const uint16_t a = Name("a");
    struct SCase
    {
        const char* m_Duration;
        int16_t m_Low;
        int16_t m_High;
        bool m_Held;
    };
    const SCase cases[] = {
        {"", -1, -1, false},
        {"days = 3", 3, 3, false},
        {"weeks = 2", 14, 14, false},
        {"days = { 5 10 }", 5, 10, false},
        {"months = 1000", 30000, 30000, false},
        // Above 32,767 the count is held there, never wrapping to a count that never expires.
        {"years = 100", 32767, 32767, true},
        {"days = 32768", 32767, 32767, true},
        {"days = 0", 0, 0, false},
    };
    for (const SCase& c : cases)
    {
        for (int32_t seed = 0; seed < 20; ++seed)
        {
            m_Log.Clear();
            m_Top.SetSeed(seed);
            Run(std::string("set_local_variable = { name = a ") + c.m_Duration + " }");
            const int16_t days = m_Top.GetVariables().GetVariableDaysLeft(a);
            EXPECT_GE(days, c.m_Low) << c.m_Duration;
            EXPECT_LE(days, c.m_High) << c.m_Duration;
            EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Day count above 32767 held at 32767"), c.m_Held ? 1 : 0)
                << c.m_Duration << m_Log.Dump();
        }
    }
    // A range draws over its whole width across seeds.
    std::map<int16_t, int> drawn;
    for (int32_t seed = 0; seed < 200; ++seed)
    {
        m_Top.SetSeed(seed);
        Run("set_local_variable = { name = a days = { 5 10 } }");
        ++drawn[m_Top.GetVariables().GetVariableDaysLeft(a)];
    }
    EXPECT_EQ(drawn.size(), 6u);

    // The daily countdown: a count of 1 is removed, a count of 0 never expires after its first day.
    Run("set_local_variable = { name = two days = 2 }\nset_local_variable = { name = zero days = 0 }\n"
        "set_local_variable = forever");
    CMarrunSavedVariables& store = m_Top.GetVariables();
    EXPECT_TRUE(store.TickVariables());
    EXPECT_EQ(store.GetVariableDaysLeft(Name("two")), 1);
    EXPECT_EQ(store.GetVariableDaysLeft(Name("zero")), -1);
    EXPECT_TRUE(store.TickVariables());
    EXPECT_FALSE(store.HasVariable(Name("two")));
    for (int32_t day = 0; day < 40000; ++day)
        store.TickVariables();
    EXPECT_TRUE(store.HasVariable(Name("zero")));
    EXPECT_TRUE(store.HasVariable(Name("forever")));
}

TEST_F(VariableEffectsTest, TheThreeStoresAndTheirErrors)
{
    Run("set_variable = { name = gold value = 3 }\nset_local_variable = { name = gold value = 4 }\n"
        "set_global_variable = { name = gold value = 5 }\n"
        "change_variable = { name = gold add = 1 }\nchange_global_variable = { name = gold subtract = 1 }");
    const uint16_t gold = Name("gold");
    EXPECT_EQ(g_Countries[7].GetVariable(gold), CScopeObjectReference::MakeValue(CFixedPoint::FromInt(4)));
    EXPECT_EQ(m_Top.GetVariables().GetVariable(gold), CScopeObjectReference::MakeValue(CFixedPoint::FromInt(4)));
    EXPECT_EQ(g_Globals.GetVariable(gold), CScopeObjectReference::MakeValue(CFixedPoint::FromInt(4)));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, ""), 0) << m_Log.Dump();

    // A missing variable is not made by change, clamp or round.
    Run("change_variable = { name = silver add = 1 }\nclamp_variable = { name = silver max = 1 }\n"
        "round_variable = silver");
    EXPECT_FALSE(g_Countries[7].HasVariable(Name("silver")));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Variable not of the 'value' scope type. Type: "), 3) << m_Log.Dump();

    // A province keeps no variables; remove says nothing about it.
    m_Log.Clear();
    m_Top.SetRoot(Province(4));
    Run("set_variable = a\nremove_variable = a\nclear_variable_list = a");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "This scope doesn't support variables. Scope: Province 4"), 2)
        << m_Log.Dump();

    // Without a global store.
    CScopedScriptSetup noGlobals(MakeStoreSetup(false));
    m_Log.Clear();
    Run("set_global_variable = a\nadd_to_global_variable_list = { name = l target = root }");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "This scope doesn't support variables. Scope: Global"), 2) << m_Log.Dump();
}

TEST_F(VariableEffectsTest, ListsRemovalAndTheChecksAfterReading)
{
    m_Top.SaveEventTarget("friend", Country(3));
    Run("add_to_local_variable_list = { name = l target = root }\n"
        "add_to_local_variable_list = { name = l target = scope:friend }\n"
        "add_to_local_variable_list = { name = l target = root }\n"
        "add_to_local_variable_list = { name = other target = root }");
    CMarrunSavedVariables& store = m_Top.GetVariables();
    ASSERT_NE(store.FindVariableList(Name("l")), nullptr);
    EXPECT_EQ(store.FindVariableList(Name("l"))->m_Items.GetSize(), 2);
    Run("remove_list_local_variable = { name = l target = root }\n"
        "remove_list_local_variable = { name = l target = scope:friend }");
    EXPECT_EQ(store.FindVariableList(Name("l")), nullptr);
    EXPECT_EQ(store.GetListCount(), 1);
    Run("clear_local_variable_list = missing\nclear_local_variable_list = other");
    EXPECT_EQ(store.GetListCount(), 0);
    Run("set_local_variable = gone\nremove_local_variable = gone");
    EXPECT_FALSE(store.HasVariable(Name("gone")));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, ""), 0) << m_Log.Dump();

    const auto block = ReadEffects("change_variable = { name = a }\nset_variable = { value = 2 }\n"
                                   "change_variable = { add = 1 }\nset_variable = { name = a colour = red }\n"
                                   "set_variable = { name = bad.name }");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed to read 'red' for 'set_variable' at  file: variables.txt line: 5"),
              1)
        << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "set_variable : invalid script name bad.name used, at:  file: "
                                             "variables.txt line: 6"),
              1)
        << m_Log.Dump();
    const CQelArray<CMarrunEffect*>& children = block->GetChildren();
    ASSERT_EQ(children.GetSize(), 5);
    m_Log.Clear();
    EXPECT_FALSE(children[0]->PostValidate());
    EXPECT_FALSE(children[1]->PostValidate());
    EXPECT_FALSE(children[2]->PostValidate());
    EXPECT_TRUE(children[3]->PostValidate());
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "change_variable effect [ No operation specified ]"), 1) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "effect [ Provided name flag resulted in error flag ]"), 2)
        << m_Log.Dump();
}

TEST_F(VariableEffectsTest, AStoreWithVariablesAndListsReadsBackInBothForms)
{
    Run("set_local_variable = { name = gold value = 12.5 days = 30 }\nset_local_variable = { name = flagged value = "
        "flag:bright }\nset_local_variable = { name = ally value = root }\nset_local_variable = yes_forever\n"
        "add_to_local_variable_list = { name = allies target = root }\n"
        "add_to_local_variable_list = { name = allies target = 4.5 }\n"
        "add_to_local_variable_list = { name = others target = flag:dim }");
    const CMarrunSavedVariables& store = m_Top.GetVariables();
    for (const bool binary : {false, true})
    {
        CMarrunSavedVariables copy;
        ASSERT_TRUE(Read(copy, Write(store, binary), binary)) << binary;
        ASSERT_EQ(copy.GetVariableCount(), store.GetVariableCount()) << binary;
        for (const SIntegerFlagData& entry : store.GetContainer()->GetEntries())
        {
            EXPECT_EQ(copy.GetVariable(entry.m_Name), entry.m_Value) << GetScriptNameText(entry.m_Name);
            EXPECT_EQ(copy.GetVariableDaysLeft(entry.m_Name), entry.m_Days) << GetScriptNameText(entry.m_Name);
        }
        ASSERT_EQ(copy.GetListCount(), 2) << binary;
        for (int32_t index = 0; index < store.GetListCount(); ++index)
        {
            const CScopeObjectReferenceList& list = store.GetListAt(index);
            const CScopeObjectReferenceList* read = copy.FindVariableList(list.m_Name);
            ASSERT_NE(read, nullptr);
            ASSERT_EQ(read->m_Items.GetSize(), list.m_Items.GetSize());
            for (int32_t item = 0; item < list.m_Items.GetSize(); ++item)
                EXPECT_EQ(read->m_Items[item], list.m_Items[item]);
        }
    }
}

TEST(VariableMath, HeldDaysAndOperationNone)
{
    bool held = false;
    EXPECT_EQ(ToVariableDays(-5, held), -1);
    EXPECT_FALSE(held);
    EXPECT_EQ(ToVariableDays(int64_t{1} << 40, held), 32767);
    EXPECT_TRUE(held);
    EXPECT_EQ(ApplyVariableOperation(EVariableOperation::None, 5, 1).m_Outcome, EVariableMathOutcome::InvalidOperation);
    EXPECT_EQ(ApplyVariableOperation(EVariableOperation::Modulo, -7, INT64_MIN).m_Value, -7);
}
}  // namespace
