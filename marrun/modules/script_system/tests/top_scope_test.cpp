#include "marrun_top_scope.h"
#include "math/qel_fixed_point.h"
#include "qel_testing.h"
#include "script_system_test_support.h"
#include "settings/qel_script_names.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace scripttest;

namespace
{
uint16_t Name(const char* name)
{
    return GetOrAssignScriptNameId(name);
}

// Root, three froms, a seed, two targets, a list and variables of both kinds.
CMarrunTopScope MakeFullTopScope()
{
    CMarrunTopScope top;
    top.SetRoot(Country(10));
    top.AddFrom(Country(11));
    top.AddFrom(Province(12));
    top.AddFrom(CScopeObjectReference::MakeValue(CFixedPoint::FromRaw(-500)));
    top.SetSeed(-77);
    top.SaveEventTarget("top_test_target", Country(20));
    top.SaveEventTarget("top_test_flag", CScopeObjectReference::MakeFlag(Name("top_test_flag_name")));
    top.AddToSavedList(Name("top_test_list"), Country(30));
    top.AddToSavedList(Name("top_test_list"), Country(31));
    top.GetVariables().SetVariable(Name("top_test_variable"), CScopeObjectReference::MakeBool(true), 4);
    top.GetVariables().AddToVariableList(Name("top_test_variable_list"), Country(40));
    return top;
}

// The chain points into the top scope's own array, all the way, and ends in null.
void ExpectChainIsOwn(const CMarrunTopScope& top, const char* what)
{
    const CQelArray<CEventScope>& froms = top.GetFroms();
    if (froms.IsEmpty())
    {
        EXPECT_EQ(top.GetRoot().m_From, nullptr) << what;
        return;
    }
    EXPECT_EQ(top.GetRoot().m_From, &froms[0]) << what;
    for (int32_t index = 0; index + 1 < froms.GetSize(); ++index)
        EXPECT_EQ(froms[index].m_From, &froms[index + 1]) << what << " " << index;
    EXPECT_EQ(froms[froms.GetSize() - 1].m_From, nullptr) << what;
}

// Walking the chain reads every from (ASan catches a pointer into freed storage).
std::string WalkChain(const CMarrunTopScope& top)
{
    std::string text;
    for (const CEventScope* scope = &top.GetRoot(); scope; scope = scope->m_From)
        text += GetScopeValueText(scope->m_Scope) + ";";
    return text;
}
}  // namespace

TEST(TopScope, RoundTripsInBothFormsAndKeepsItsChain)
{
    const CMarrunTopScope top = MakeFullTopScope();
    const std::string text = Write(top, false);
    for (const bool binary : {false, true})
    {
        CMarrunTopScope read;
        EXPECT_TRUE(Read(read, Write(top, binary), binary)) << (binary ? "binary" : text);
        // Written again, the read top scope gives the same text: every member survived.
        EXPECT_EQ(Write(read, false), text);
        ExpectChainIsOwn(read, binary ? "binary" : "text");
        EXPECT_EQ(WalkChain(read), WalkChain(top));
        EXPECT_EQ(read.GetSeed(), -77);
        EXPECT_EQ(read.GetVariables().GetVariableDaysLeft(Name("top_test_variable")), 4);
    }
    // An empty top scope writes root and seed only.
    const std::string empty = Write(CMarrunTopScope(), false);
    EXPECT_EQ(empty.find("event_targets"), std::string::npos);
    EXPECT_EQ(empty.find("variables"), std::string::npos);
    EXPECT_EQ(empty.find("list"), std::string::npos);
    EXPECT_NE(empty.find("seed=0"), std::string::npos);
}

TEST(TopScope, EveryWayOfMakingOneLinksItsOwnChain)
{
    const CMarrunTopScope source = MakeFullTopScope();
    const std::string chain = WalkChain(source);

    CMarrunTopScope copied(source);
    ExpectChainIsOwn(copied, "copy");
    EXPECT_EQ(WalkChain(copied), chain);

    CMarrunTopScope assigned;
    assigned.AddFrom(Country(99));
    assigned = copied;
    ExpectChainIsOwn(assigned, "assignment");

    CMarrunTopScope moved(std::move(copied));
    ExpectChainIsOwn(moved, "move");
    EXPECT_EQ(WalkChain(moved), chain);
    ExpectChainIsOwn(copied, "moved-from");

    CMarrunTopScope moveAssigned;
    moveAssigned = std::move(moved);
    ExpectChainIsOwn(moveAssigned, "move assignment");
    EXPECT_EQ(WalkChain(moveAssigned), chain);

    // Copied onto itself nothing changes, the variables included.
    CMarrunTopScope& self = moveAssigned;
    self = self;
    ExpectChainIsOwn(self, "self assignment");
    EXPECT_EQ(self.GetVariables().GetVariableDaysLeft(Name("top_test_variable")), 4);

    // A chained top scope: the source's root, then the source's froms; targets, lists and variables copied.
    CMarrunTopScope simple;
    simple.SetRoot(Country(1));
    simple.AddFrom(Country(2));
    simple.SaveEventTarget("top_test_target", Country(3));
    CMarrunTopScope chained;
    chained.MakeChainedScope(simple, CEventScope{Province(5), nullptr});
    ExpectChainIsOwn(chained, "chained");
    EXPECT_EQ(WalkChain(chained), "Province 5;Country 1;Country 2;");
    EXPECT_EQ(chained.GetSeed(), 0);
    ASSERT_NE(chained.FindSavedEventTarget(Name("top_test_target")), nullptr);
    // Chaining a top scope from itself.
    chained.MakeChainedScope(chained, CEventScope{Province(6), nullptr});
    ExpectChainIsOwn(chained, "chained from itself");
    EXPECT_EQ(WalkChain(chained), "Province 6;Province 5;Country 1;Country 2;");
}

TEST(TopScope, ReadingKeepsTheLastTargetOfANameAndFlagsErrors)
{
    CScopedRecordingLogger log;
    CMarrunTopScope top;
    // Many froms, so that the array moves while it is read; a bad key among them.
    std::string text = "object = { root = { type = 5 identity = 1 }";
    for (int32_t index = 0; index < 20; ++index)
        text += " from = { type = 5 identity = " + std::to_string(100 + index) + " }";
    text += " event_targets = { top_read_target = { type = 5 identity = 2 } top_read_target = { type = 5 "
            "identity = 3 } } nonsense = 4 seed = x }";
    EXPECT_FALSE(Read(top, text, false));
    ExpectChainIsOwn(top, "read with errors");
    EXPECT_EQ(top.GetFroms().GetSize(), 20);
    ASSERT_EQ(top.GetSavedEventTargets().GetSize(), 1);
    EXPECT_EQ(top.GetSavedEventTargets()[0].m_Reference, Country(3));
    EXPECT_EQ(top.GetSeed(), 0);
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "Unexpected token: nonsense"), 1) << log.Dump();
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "Malformed token: x"), 1) << log.Dump();
}

TEST(TopScope, LessOrdersByRootTargetsListsAndSeed)
{
    auto make = [](uint32_t root, std::initializer_list<uint32_t> targets, int32_t lists, int32_t seed) {
        CMarrunTopScope top;
        top.SetRoot(Country(root));
        int32_t index = 0;
        for (const uint32_t target : targets)
            top.SaveEventTarget("less_target_" + std::to_string(index++), Country(target));
        for (int32_t list = 0; list < lists; ++list)
            top.AddToSavedList(Name(("less_list_" + std::to_string(list)).c_str()), Country(1));
        top.SetSeed(seed);
        return top;
    };
    struct SCase
    {
        CMarrunTopScope m_Left;
        CMarrunTopScope m_Right;
        bool m_Less;
        bool m_Greater;
    };
    const SCase cases[] = {
        {make(1, {}, 0, 9), make(2, {}, 0, 0), true, false},
        {make(1, {5}, 0, 0), make(1, {1, 1}, 0, 0), true, false},
        {make(1, {5}, 0, 0), make(1, {5}, 1, 0), true, false},
        {make(1, {5, 3}, 0, 0), make(1, {5, 4}, 0, 0), true, false},
        {make(1, {5}, 0, -3), make(1, {5}, 0, 2), true, false},
        {make(1, {5}, 0, 2), make(1, {5}, 0, 2), false, false},
    };
    for (size_t index = 0; index < std::size(cases); ++index)
    {
        EXPECT_EQ(CMarrunTopScope::Less(cases[index].m_Left, cases[index].m_Right), cases[index].m_Less) << index;
        EXPECT_EQ(CMarrunTopScope::Less(cases[index].m_Right, cases[index].m_Left), cases[index].m_Greater) << index;
    }

    // Names, types, froms and variables take no part.
    CMarrunTopScope left = make(1, {5}, 0, 2);
    CMarrunTopScope right;
    right.SetRoot(Province(1));
    right.SaveEventTarget("less_other_name", Country(5));
    right.AddFrom(Country(8));
    right.GetVariables().SetVariable(Name("less_variable"), Country(1), -1);
    right.SetSeed(2);
    EXPECT_FALSE(CMarrunTopScope::Less(left, right));
    EXPECT_FALSE(CMarrunTopScope::Less(right, left));
}

TEST(TopScope, DebugTextAndFlagNames)
{
    CScopedRecordingLogger log;
    const CMarrunTopScope top = MakeFullTopScope();
    const std::string flag = std::to_string(Name("top_test_flag_name"));
    EXPECT_EQ(top.GetDebugText(), "Root: Country 10\n0: Country 11\n1: Province 12\n2: value -0.5\n\n"
                                  "Saved event targets:\ntop_test_target: Country 20\ntop_test_flag: flag "
                                  "top_test_flag_name (" +
                                      flag + ")\n\nSaved list targets:\ntop_test_list: Country 30Country 31");
    EXPECT_EQ(CMarrunTopScope().GetDebugText(), "Root: empty\n\nSaved event targets:");

    EXPECT_EQ(top.GetFlagName("top_test_flag"), "top_test_flag_name");
    EXPECT_EQ(top.GetFlagName("top_test_target"), "");
    EXPECT_EQ(top.GetFlagName("top_test_never_saved"), "");
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "Event target in GetFlagName is missing or not a flag: top_test_target"), 1);
    EXPECT_EQ(
        log.Count(LOG_KESTROM_ERROR, "Event target in GetFlagName is missing or not a flag: top_test_never_saved"), 1);

    EXPECT_EQ(top.EvaluateNamedValue("top_test_no_such_value"), CFixedPoint());
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "Referencing a named script value that does not exist "
                                           "'top_test_no_such_value'"),
              1);
}

TEST(TopScope, SavedTargetsAndListsKeepNamesUnique)
{
    CMarrunTopScope top;
    top.SaveEventTarget("unique_target", Country(1));
    top.SaveEventTarget("unique_target", Country(2));
    ASSERT_EQ(top.GetSavedEventTargets().GetSize(), 1);
    EXPECT_EQ(top.GetSavedEventTargets()[0].m_Reference, Country(2));
    // Past the eight kept in place.
    for (int32_t index = 0; index < 12; ++index)
        top.SaveEventTarget("unique_target_" + std::to_string(index), Country(static_cast<uint32_t>(index)));
    EXPECT_EQ(top.GetSavedEventTargets().GetSize(), 13);
    const CMarrunTopScope copy(top);
    EXPECT_EQ(copy.FindSavedEventTarget(Name("unique_target_11"))->m_Reference, Country(11));

    top.AddToSavedList(Name("unique_list"), Country(1));
    top.AddToSavedList(Name("unique_list"), Country(1));
    top.AddToSavedList(SCRIPT_NAME_ID_NONE, Country(1));
    top.SaveEventTarget(SCRIPT_NAME_ID_NONE, Country(1));
    ASSERT_EQ(top.GetSavedLists().GetSize(), 1);
    EXPECT_EQ(top.GetSavedLists()[0].m_Items.GetSize(), 1);
    EXPECT_EQ(top.FindSavedEventTarget(SCRIPT_NAME_ID_NONE), nullptr);
}
