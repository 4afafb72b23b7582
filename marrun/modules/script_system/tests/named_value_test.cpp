#include "named_value.h"

#include "link_registry.h"
#include "marrun_top_scope.h"
#include "qel_localize.h"
#include "qel_testing.h"
#include "saved_event_targets.h"
#include "script_system_test_support.h"
#include "script_value.h"
#include "script_value_math.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace scripttest;

namespace
{
// Two files of named values: plain entries, a forward reference, formulas, a clash with a link and a duplicate.
class NamedValueTest : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        CMountedFolderTest::SetUp();
        WriteRealFile(m_Dir.GetPath() / "common/script_values/a.txt", "\xEF\xBB\xBF"
                                                                      "five = 5\n"
                                                                      "truth = yes\n"
                                                                      "forward = later_value\n"
                                                                      "doubled = { value = five multiply = 2 }\n"
                                                                      "refers_formula = doubled\n"
                                                                      "root = 3\n"
                                                                      "dup = 1\n"
                                                                      "octal = 010\n"
                                                                      "word = not_a_number\n");
        WriteRealFile(m_Dir.GetPath() / "common/script_values/b.txt",
                      "\xEF\xBB\xBF"
                      "later_value = 7.5\n"
                      "dup = 2\n"
                      "scaled = { value = later_value add = forward }\n");
        const CQelArray<SDatabaseObjectFunctions> list = GetScriptDatabaseList();
        for (const SDatabaseObjectFunctions& entry : list)
        {
            if (std::string(entry.m_Name) == "CMarrunNamedValueDatabase")
                m_Entry = entry;
        }
        ASSERT_NE(m_Entry.m_Name, nullptr);
    }

    void TearDown() override
    {
        DestroyNamedValueDatabase();
        CMountedFolderTest::TearDown();
    }

    // Both passes through the descriptor the game appends to its database list.
    void Load()
    {
        m_Entry.m_Create();
        m_Entry.m_Load();
        m_FirstPassErrors = m_Log.GetTexts(LOG_KESTROM_ERROR);
        m_Log.Clear();
        m_Entry.m_PostLoad();
    }

    SDatabaseObjectFunctions m_Entry{};
    std::vector<std::string> m_FirstPassErrors;
};

const std::string kHere = "here";
}  // namespace

TEST_F(NamedValueTest, PlainEntriesKeepEveryFormTheirLiteralHas)
{
    Load();
    struct SCase
    {
        const char* m_Name;
        bool m_HasInt;
        int32_t m_Int;
        bool m_HasFixedPoint;
        int64_t m_Thousandths;
        int64_t m_MathRaw;
        bool m_HasBool;
        bool m_Bool;
    };
    const SCase cases[] = {
        {"five", true, 5, true, 5000, 163840, false, false},
        {"truth", false, 0, false, 0, 0, true, true},
        // Written before the entry it names: a literal in the first pass, a copy in the second.
        {"forward", true, 7, true, 7500, 245760, false, false},
        {"later_value", true, 7, true, 7500, 245760, false, false},
        {"dup", true, 2, true, 2000, 65536, false, false},
        // The integer and thousandths parsers read a leading 0 as octal, the math-number parser reads decimals.
        {"octal", true, 8, true, 8000, 327680, false, false},
        // No parser takes it: the math form alone, 0.
        {"word", false, 0, false, 0, 0, false, false},
        // A named formula is no number.
        {"refers_formula", false, 0, false, 0, 0, false, false},
    };
    for (const SCase& c : cases)
    {
        const CMarrunNamedValue* entry = FindNamedValue(c.m_Name);
        ASSERT_TRUE(entry->IsValid()) << c.m_Name;
        EXPECT_FALSE(entry->m_IsFormula) << c.m_Name;
        EXPECT_EQ(entry->m_HasInt, c.m_HasInt) << c.m_Name;
        EXPECT_EQ(entry->m_Int, c.m_Int) << c.m_Name;
        EXPECT_EQ(entry->m_HasFixedPoint, c.m_HasFixedPoint) << c.m_Name;
        EXPECT_EQ(entry->m_FixedPoint.GetRaw(), c.m_Thousandths) << c.m_Name;
        EXPECT_EQ(entry->m_HasMathNumber, c.m_Name != std::string("refers_formula")) << c.m_Name;
        EXPECT_EQ(entry->m_MathNumber.GetRaw(), c.m_MathRaw) << c.m_Name;
        EXPECT_EQ(entry->m_HasBool, c.m_HasBool) << c.m_Name;
        EXPECT_EQ(entry->m_Bool, c.m_Bool) << c.m_Name;
    }
    // A missing name gives the null entry with every flag down.
    const CMarrunNamedValue* missing = FindNamedValue("no_such_value");
    EXPECT_FALSE(missing->IsValid());
    EXPECT_FALSE(missing->m_HasMathNumber);
    EXPECT_EQ(missing->m_Math, nullptr);
}

TEST_F(NamedValueTest, FormulasAreReadInTheSecondPassAndKeepTheirAddress)
{
    m_Entry.m_Create();
    m_Entry.m_Load();
    const CMarrunNamedValue* doubled = FindNamedValue("doubled");
    ASSERT_TRUE(doubled->IsValid());
    EXPECT_TRUE(doubled->m_IsFormula);
    EXPECT_EQ(doubled->m_Math, nullptr);
    // A script value read between the passes holds the formula by reference.
    CMarrunScriptValue<CFixedPoint> value;
    {
        CScript script("value = doubled");
        script.Reader().ReadNext();
        ASSERT_TRUE(value.Read(script.Reader()));
    }
    EXPECT_EQ(value.GetKind(), EScriptValueKind::Math);

    m_Entry.m_PostLoad();
    EXPECT_EQ(FindNamedValue("doubled"), doubled);
    ASSERT_NE(doubled->m_Math, nullptr);
    EXPECT_EQ(value.Evaluate(SScopeContext{}, nullptr, &kHere).GetRaw(), 10000);
    // A formula that names entries of another file and a forward reference.
    const CMarrunNamedValue* scaled = FindNamedValue("scaled");
    ASSERT_NE(scaled->m_Math, nullptr);
    EXPECT_EQ(scaled->m_Math->Evaluate(SScopeContext{}, nullptr, &kHere).GetRaw(), 15 * 32768);

    // Top scopes evaluate named values in their root.
    CMarrunTopScope top;
    top.SetRoot(Country(1));
    EXPECT_EQ(top.EvaluateNamedValue("doubled").GetRaw(), 10000);
    EXPECT_EQ(top.EvaluateNamedValue("later_value").GetRaw(), 7500);
    m_Log.Clear();
    EXPECT_EQ(top.EvaluateNamedValue("no_such_value").GetRaw(), 0);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Referencing a named script value that does not exist 'no_such_value'"),
              1);
}

TEST_F(NamedValueTest, ClashesDuplicatesAndNamedFormulasAreLogged)
{
    Load();
    const std::string folder = "Database folder: common/script_values";
    EXPECT_EQ(m_FirstPassErrors,
              (std::vector<std::string>{
                  "'refers_formula' is referencing a named formula. That is not currently supported. You could use "
                  "{ value = named formula } instead.  file: common/script_values/a.txt line: 5\n",
                  "root is both a valid event target and a scriptvalue, the scriptvalue will overshadow the event "
                  "target in some places (rename)  file: common/script_values/a.txt line: 6\n",
                  "Trying to add a duplicated key [dup] TSingleObjectGameDatabase. " + folder + "\n",
              }));
    // The second pass reads everything again, now with the formula known as one; duplicates are silent.
    const std::vector<std::string> second = m_Log.GetTexts(LOG_KESTROM_ERROR);
    ASSERT_EQ(second.size(), 2u) << m_Log.Dump();
    EXPECT_EQ(second[0], "'refers_formula' is referencing a named formula. That is not currently supported. You "
                         "could use { value = named formula } instead.  file: common/script_values/a.txt line: 5\n");
    EXPECT_EQ(second[1].rfind("root is both a valid event target and a scriptvalue", 0), 0u);
    // The later definition of a duplicate wins, in the place of the first.
    EXPECT_EQ(FindNamedValue("dup")->m_Int, 2);
    EXPECT_EQ(FindNamedValue("dup")->GetIndex(), 6);
}

TEST_F(NamedValueTest, ScriptValuesReadEveryForm)
{
    Load();
    CMarrunTopScope top;
    top.SetRoot(Country(7));
    top.SaveEventTarget("saved_value", CScopeObjectReference::MakeValue(CFixedPoint::FromRaw(-2500)));
    top.SaveEventTarget("saved_flag", CScopeObjectReference::MakeBool(true));
    CSavedEventTargets saved(&top);
    const SScopeContext context{&top.GetRoot(), nullptr, &top, &saved};

    enum class EInstance
    {
        Bool,
        Int,
        FixedPoint,
        Math,
    };
    struct SCase
    {
        EInstance m_Instance;
        const char* m_Text;
        EScriptValueKind m_Kind;
        // bool as 0 or 1, int as it is, thousandths and math numbers raw.
        int64_t m_Value;
        std::vector<const char*> m_Errors;
    };
    const char* badly = "Badly read script value";
    const SCase cases[] = {
        {EInstance::FixedPoint, "2.5", EScriptValueKind::Single, 2500, {}},
        {EInstance::FixedPoint, "five", EScriptValueKind::Single, 5000, {}},
        {EInstance::FixedPoint, "doubled", EScriptValueKind::Math, 10000, {}},
        {EInstance::FixedPoint, "scope:saved_value", EScriptValueKind::Single, -2500, {}},
        {EInstance::FixedPoint, "{ 1 5 }", EScriptValueKind::Range, 1000, {}},
        {EInstance::FixedPoint, "{ five 9 }", EScriptValueKind::Range, 5000, {}},
        {EInstance::FixedPoint, "{ value = five add = 1 }", EScriptValueKind::Math, 6000, {}},
        {EInstance::FixedPoint, "{ 1 nothing }", EScriptValueKind::None, 1000, {"Named value not found: nothing"}},
        // A block that starts with anything else is math.
        {EInstance::FixedPoint, "{ nothing 9 }", EScriptValueKind::Math, 0, {"Unexpected token: nothing"}},
        {EInstance::FixedPoint, "{ 1 5 7 } ", EScriptValueKind::Range, 1000, {"Range holds more than a minimum"}},
        {EInstance::FixedPoint, "yes", EScriptValueKind::None, 0, {"Badly read script value yes at  file: test.txt"}},
        {EInstance::FixedPoint,
         "truth",
         EScriptValueKind::None,
         0,
         {"Matching scriptvalue [truth], but of wrong type", badly}},
        {EInstance::FixedPoint,
         "no_such_name",
         EScriptValueKind::None,
         0,
         {"Cannot read [no_such_name] as a script value", badly}},
        // A chain that gives a country where a number is wanted falls back to the literal.
        {EInstance::FixedPoint,
         "this",
         EScriptValueKind::Single,
         0,
         {"Value of wrong type in 'here'. Got value of type 'country'"}},
        {EInstance::Bool, "yes", EScriptValueKind::Single, 1, {}},
        {EInstance::Bool, "truth", EScriptValueKind::Single, 1, {}},
        {EInstance::Bool, "scope:saved_flag", EScriptValueKind::Single, 1, {}},
        {EInstance::Bool, "5", EScriptValueKind::None, 0, {badly}},
        {EInstance::Bool, "five", EScriptValueKind::None, 0, {"Matching scriptvalue [five], but of wrong type", badly}},
        {EInstance::Bool,
         "doubled",
         EScriptValueKind::None,
         0,
         {"Matching scriptvalue [doubled], but of wrong type", badly}},
        // A bool written as math runs it and is false.
        {EInstance::Bool, "{ value = 1 }", EScriptValueKind::Math, 0, {}},
        {EInstance::Int, "1.5", EScriptValueKind::Single, 1, {}},
        {EInstance::Int, "0x10", EScriptValueKind::Single, 16, {}},
        {EInstance::Int, "doubled", EScriptValueKind::Math, 10, {}},
        {EInstance::Int, "scope:saved_value", EScriptValueKind::Single, -2, {}},
        {EInstance::Int,
         "truth",
         EScriptValueKind::None,
         0,
         {"Matching scriptvalue [truth], but of wrong type", badly}},
        {EInstance::Int, "{ value = 2.5 }", EScriptValueKind::Math, 3, {}},
        {EInstance::Math, "2.5", EScriptValueKind::Single, 81920, {}},
        {EInstance::Math, "yes", EScriptValueKind::Single, 0, {}},
        {EInstance::Math, "truth", EScriptValueKind::Single, 0, {}},
        {EInstance::Math, "five", EScriptValueKind::Single, 163840, {}},
        {EInstance::Math, "scope:saved_value", EScriptValueKind::Single, -81920, {}},
        {EInstance::Math, "{ value = 5 }", EScriptValueKind::Math, 163840, {}},
    };
    for (const SCase& c : cases)
    {
        m_Log.Clear();
        CScript script(std::string("value = ") + c.m_Text);
        script.Reader().ReadNext();
        int64_t result = 0;
        EScriptValueKind kind = EScriptValueKind::None;
        auto check = [&](auto& value) {
            value.Read(script.Reader());
            LogReaderErrors(script.Reader());
            kind = value.GetKind();
            const auto evaluated = value.Evaluate(context, nullptr, &kHere);
            if constexpr (std::is_same_v<decltype(evaluated), const CFixedPoint> ||
                          std::is_same_v<decltype(evaluated), const CFixedPoint15>)
                result = evaluated.GetRaw();
            else
                result = evaluated;
        };
        switch (c.m_Instance)
        {
        case EInstance::Bool:
        {
            CMarrunScriptValue<bool> value;
            check(value);
            break;
        }
        case EInstance::Int:
        {
            CMarrunScriptValue<int32_t> value;
            check(value);
            break;
        }
        case EInstance::FixedPoint:
        {
            CMarrunScriptValue<CFixedPoint> value;
            check(value);
            break;
        }
        case EInstance::Math:
        {
            CMarrunScriptValue<CFixedPoint15> value;
            check(value);
            break;
        }
        }
        EXPECT_EQ(kind, c.m_Kind) << c.m_Text;
        EXPECT_EQ(result, c.m_Value) << c.m_Text;
        const std::vector<std::string> errors = m_Log.GetTexts(LOG_KESTROM_ERROR);
        ASSERT_EQ(errors.size(), c.m_Errors.size()) << c.m_Text << "\n" << m_Log.Dump();
        for (size_t index = 0; index < errors.size(); ++index)
            EXPECT_NE(errors[index].find(c.m_Errors[index]), std::string::npos) << c.m_Text << "\n" << m_Log.Dump();
    }
}

TEST_F(NamedValueTest, IntegerAndDurationReaders)
{
    Load();
    struct SIntCase
    {
        const char* m_Text;
        int32_t m_Value;
        const char* m_Error;
    };
    const SIntCase ints[] = {
        {"12", 12, nullptr},
        {"five", 5, nullptr},
        {"truth", -1, "Matching scriptvalue [truth], but of wrong type at:  file: test.txt line: 1"},
        {"nothing", -1, "No scriptvalue [nothing], at:  file: test.txt line: 1"},
    };
    for (const SIntCase& c : ints)
    {
        m_Log.Clear();
        CScript script(std::string("count = ") + c.m_Text);
        script.Reader().ReadNext();
        int32_t value = -1;
        EXPECT_EQ(ReadIntOrNamedValue(script.Reader(), script.Reader().GetValue(), value), c.m_Error == nullptr)
            << c.m_Text;
        EXPECT_EQ(value, c.m_Value) << c.m_Text;
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, c.m_Error ? c.m_Error : ""), c.m_Error ? 1 : 0) << c.m_Text << "\n"
                                                                                                 << m_Log.Dump();
    }

    struct SDurationCase
    {
        const char* m_Text;
        bool m_Unit;
        int32_t m_Min;
        int32_t m_Max;
        const char* m_Error;
    };
    const SDurationCase durations[] = {
        {"days = 5", true, 5, 5, nullptr},
        {"weeks = five", true, 35, 35, nullptr},
        {"months = { 1 2 }", true, 30, 60, nullptr},
        {"months = { 2 1 }", true, 60, 30, "invalid time duration range at  file: test.txt line: 1"},
        {"years = { 1 2 3 }", true, 365, 730, "error reading time duration (list end expected) at  file: test.txt"},
        {"years = 10000000", true, 2147483647, 2147483647, "time duration out of range at"},
        {"hours = 5", false, -1, -1, nullptr},
    };
    for (const SDurationCase& c : durations)
    {
        m_Log.Clear();
        CScript script(std::string(c.m_Text) + "\nafter = 1");
        script.Reader().ReadNext();
        int32_t minDays = -1;
        int32_t maxDays = -1;
        EXPECT_EQ(ReadTimeDuration(script.Reader(), minDays, maxDays), c.m_Unit) << c.m_Text;
        EXPECT_EQ(minDays, c.m_Min) << c.m_Text;
        EXPECT_EQ(maxDays, c.m_Max) << c.m_Text;
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, c.m_Error ? c.m_Error : ""), c.m_Error ? 1 : 0) << c.m_Text << "\n"
                                                                                                 << m_Log.Dump();
        // The statement after it is read normally.
        if (c.m_Unit)
        {
            script.Reader().ReadNext();
            EXPECT_STREQ(script.Reader().GetKey().GetText(), "after") << c.m_Text;
        }
    }

    CMarrunScriptValue<int32_t> range;
    CMarrunScriptValue<int32_t> single;
    CScript script("a = { 2 9 }\nb = 3");
    script.Reader().ReadNext();
    range.Read(script.Reader());
    script.Reader().ReadNext();
    single.Read(script.Reader());
    m_Log.Clear();
    EXPECT_TRUE(IsInIntRange(range, 2));
    EXPECT_TRUE(IsInIntRange(range, 9));
    EXPECT_FALSE(IsInIntRange(range, 10));
    EXPECT_FALSE(IsInIntRange(single, 3));
    EXPECT_EQ(m_Log.GetTexts(LOG_KESTROM_ERROR),
              std::vector<std::string>{"Cannot use IsInRange without a range defined \n"});
}

TEST(ScriptValue, LocalizesWithItsValue)
{
    const std::string texts = "\xEF\xBB\xBFl_english:\n VALUE_TEST_KEY:0 \"Worth $VALUE$\"\n";
    ParseLocalizationBuffer(texts.data(), texts.size(), "value_test_l_english.yml", false);
    EXPECT_EQ(LocalizeWithValue("VALUE_TEST_KEY", -12), "Worth -12");
}
