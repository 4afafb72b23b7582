#include "marrun_saved_variables.h"
#include "math/qel_fixed_point.h"
#include "qel_testing.h"
#include "script_system_test_support.h"
#include "settings/qel_script_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace scripttest;

namespace
{
uint16_t Name(const char* name)
{
    return GetOrAssignScriptNameId(name);
}

CScopeObjectReference Value(int64_t thousandths)
{
    return CScopeObjectReference::MakeValue(CFixedPoint::FromRaw(thousandths));
}
}  // namespace

TEST(SavedVariables, DailyCountdown)
{
    const uint16_t x = Name("countdown_x");
    struct SCase
    {
        int16_t m_Days;
        // Days left after each of three countdowns; 0 once the variable is gone.
        std::vector<int16_t> m_After;
    };
    const SCase cases[] = {
        {2, {1, 0, 0}},
        {1, {0, 0, 0}},
        {-1, {-1, -1, -1}},
        {-5, {-5, -5, -5}},
        // A variable with 0 days when a countdown runs goes negative and never expires.
        {0, {-1, -1, -1}},
        {3, {2, 1, 0}},
    };
    for (const SCase& c : cases)
    {
        CMarrunSavedVariables variables;
        variables.SetVariable(x, Value(1000), c.m_Days);
        for (size_t day = 0; day < c.m_After.size(); ++day)
        {
            variables.TickVariables();
            EXPECT_EQ(variables.GetVariableDaysLeft(x), c.m_After[day]) << c.m_Days << " after " << day + 1;
            EXPECT_EQ(variables.HasVariable(x), c.m_After[day] != 0) << c.m_Days << " after " << day + 1;
        }
    }
}

TEST(SavedVariables, SettingReadingAndRemoving)
{
    const uint16_t a = Name("variables_a");
    const uint16_t b = Name("variables_b");
    const uint16_t c = Name("variables_c");
    CMarrunSavedVariables variables;
    EXPECT_FALSE(variables.HasContainer());
    EXPECT_EQ(variables.GetVariableDaysLeft(a), -1);
    // A missing variable is the one shared empty reference.
    EXPECT_EQ(&variables.GetVariable(a), &CMarrunSavedVariables::GetEmptyReference());

    variables.SetVariable(a, Value(1), 5);
    variables.SetVariable(b, Country(2), -1);
    variables.SetVariable(c, Value(3), 2);
    // Setting again replaces value and days and keeps the place.
    variables.SetVariable(a, Value(10), 7);
    ASSERT_EQ(variables.GetContainer()->GetEntries().GetSize(), 3);
    EXPECT_EQ(variables.GetContainer()->GetEntries()[0].m_Name, a);
    EXPECT_EQ(variables.GetVariable(a), Value(10));
    EXPECT_EQ(variables.GetVariableDaysLeft(a), 7);

    // Removing moves the last entry into the gap.
    variables.RemoveVariable(a);
    EXPECT_EQ(variables.GetVariableDaysLeft(a), 0);
    EXPECT_EQ(variables.GetContainer()->GetEntries()[0].m_Name, c);
    variables.RemoveVariable(b);
    variables.RemoveVariable(c);
    EXPECT_TRUE(variables.HasContainer());
    EXPECT_EQ(variables.GetVariableDaysLeft(c), 0);
    // No name is stored under the id that means none.
    variables.SetVariable(SCRIPT_NAME_ID_NONE, Value(1), 1);
    EXPECT_EQ(variables.GetVariableCount(), 0);
}

TEST(SavedVariables, Lists)
{
    const uint16_t list = Name("variable_list");
    CMarrunSavedVariables variables;
    variables.AddToVariableList(list, Country(1));
    variables.AddToVariableList(list, Country(1));
    variables.AddToVariableList(list, Country(2));
    ASSERT_NE(variables.FindVariableList(list), nullptr);
    EXPECT_EQ(variables.FindVariableList(list)->m_Items.GetSize(), 2);
    EXPECT_TRUE(variables.IsTargetInVariableList(list, Country(2)));
    variables.RemoveFromVariableList(list, Country(1));
    EXPECT_FALSE(variables.IsTargetInVariableList(list, Country(1)));
    // The last item takes the list with it.
    variables.RemoveFromVariableList(list, Country(2));
    EXPECT_EQ(variables.FindVariableList(list), nullptr);
    variables.RemoveFromVariableList(Name("variable_list_never_made"), Country(2));

    // Past the four lists kept in place, and a deep copy.
    for (int32_t index = 0; index < 6; ++index)
        variables.AddToVariableList(Name(("variable_list_" + std::to_string(index)).c_str()), Country(1));
    CMarrunSavedVariables copy;
    copy = variables;
    variables.AddToVariableList(Name("variable_list_5"), Country(9));
    EXPECT_EQ(copy.GetListCount(), 6);
    EXPECT_FALSE(copy.IsTargetInVariableList(Name("variable_list_5"), Country(9)));
    copy = copy;
    EXPECT_EQ(copy.GetListCount(), 6);
}

TEST(SavedVariables, RoundTripsInBothForms)
{
    const uint16_t a = Name("saved_a");
    const uint16_t b = Name("saved_b");
    CMarrunSavedVariables variables;
    variables.SetVariable(a, Value(-1500), -1);
    variables.SetVariable(b, Country(3), 3);
    variables.AddToVariableList(Name("saved_list"), Country(4));
    variables.AddToVariableList(Name("saved_list"), CScopeObjectReference::MakeFlag(a));
    const std::string text = Write(variables, false);
    // "tick" only for the variable that expires.
    EXPECT_EQ(text.find("tick"), text.rfind("tick")) << text;
    EXPECT_NE(text.find("tick=3"), std::string::npos) << text;
    for (const bool binary : {false, true})
    {
        CMarrunSavedVariables read;
        EXPECT_TRUE(Read(read, Write(variables, binary), binary));
        EXPECT_EQ(Write(read, false), text);
        EXPECT_EQ(read.GetVariableDaysLeft(a), -1);
        EXPECT_EQ(read.GetVariableDaysLeft(b), 3);
    }

    // A store with an empty container and no lists writes nothing.
    CMarrunSavedVariables empty;
    empty.SetVariable(a, Value(1), 1);
    empty.RemoveVariable(a);
    EXPECT_EQ(Write(empty, false), "object={\n}\n");
}

TEST(SavedVariables, ASaveMayHoldANameTwice)
{
    CScopedRecordingLogger log;
    const uint16_t x = Name("twice_x");
    CMarrunSavedVariables variables;
    EXPECT_TRUE(Read(variables,
                     "object = { data = { { flag = \"twice_x\" tick = 2 data = { type = value identity = 1000 } } "
                     "{ flag = \"twice_x\" data = { type = value identity = 2000 } } } }",
                     false));
    EXPECT_EQ(variables.GetVariableCount(), 2);
    EXPECT_EQ(variables.GetVariable(x), Value(1000));
    variables.RemoveVariable(x);
    EXPECT_EQ(variables.GetVariableCount(), 0);

    // A malformed count of days keeps the entry with 0; other keys are reported.
    CMarrunSavedVariables bad;
    Read(bad, "object = { data = { { flag = \"twice_x\" tick = soon color = 3 } } }", false);
    EXPECT_EQ(bad.GetVariableCount(), 1);
    EXPECT_EQ(bad.GetContainer()->GetEntries()[0].m_Days, 0);
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "Malformed token: soon"), 1) << log.Dump();
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "Unexpected token: color"), 1) << log.Dump();
}

TEST(SavedVariables, StoreNames)
{
    EXPECT_EQ(GetVariableStoreName(0, Country(4)), "Country 4");
    EXPECT_EQ(GetVariableStoreName(1, Country(4)), "Local");
    EXPECT_EQ(GetVariableStoreName(2, Country(4)), "Global");
    EXPECT_EQ(GetVariableStoreName(3, Country(4)), "Error");
}
