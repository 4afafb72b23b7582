#include "script_value.h"

#include "marrun_top_scope.h"
#include "marrun_trigger.h"
#include "named_value.h"
#include "qel_deterministic_random.h"
#include "qel_localize.h"
#include "qel_testing.h"
#include "saved_event_targets.h"
#include "script_system_test_support.h"
#include "script_value_math.h"
#include "trigger_registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace scripttest;

namespace
{
// "math_test_always = yes|no", for the conditions of math blocks.
class CMathTestAlwaysTrigger : public CMarrunTrigger
{
public:
    void Read(CReader& reader, uint16_t) override { reader.GetBoolValue(m_Value); }
    bool DoEvaluate(const CEventScope&, const CEventScope*, const CMarrunTopScope&, CSavedEventTargets&) const override
    {
        return m_Value;
    }
    bool m_Value = false;
};

const bool s_Registered = [] {
    RegisterTrigger("math_test_always", new CTriggerEntry<CMathTestAlwaysTrigger>("yes or no"));
    return true;
}();

const std::string kHere = "here";

std::vector<std::string> RunModel(const std::vector<std::string>& arguments)
{
    std::vector<std::string> withScript = {std::string(DRAVIK_TEST_DATA_DIR) + "/script_math_model.py"};
    withScript.insert(withScript.end(), arguments.begin(), arguments.end());
    return RunPython(withScript);
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

// A math block read from "math = { text }"; reader errors are logged as the reading goes.
std::unique_ptr<CMarrunScriptedValueMath> ReadMath(const std::string& text)
{
    CScript script("math = { " + text + " }", false, "math.txt");
    script.Reader().ReadNext();
    auto math = std::make_unique<CMarrunScriptedValueMath>();
    math->Read(script.Reader());
    return math;
}

int64_t Raw(double value)
{
    return static_cast<int64_t>(value * 32768);
}
}  // namespace

TEST(ScriptMath, MatchesTheIntegerModelOverGeneratedSequences)
{
    const std::vector<std::string> lines = RunModel({"math", "400", "19"});
    ASSERT_EQ(lines.size(), 400u) << "python3 did not run the model";
    int32_t withErrors = 0;
    for (const std::string& line : lines)
    {
        const std::vector<std::string> fields = Split(line, '\t');
        ASSERT_EQ(fields.size(), 5u) << line;
        CScopedRecordingLogger log;
        const std::unique_ptr<CMarrunScriptedValueMath> math = ReadMath(fields[0]);
        ASSERT_EQ(math->GetBase().GetNodes().GetSize(), 12) << fields[0];
        const CFixedPoint15 result = math->Evaluate(SScopeContext{}, nullptr, &kHere);
        EXPECT_EQ(result.GetRaw(), std::stoll(fields[1])) << fields[0];
        EXPECT_EQ(ScriptMathToFixedPoint(result, &kHere).GetRaw(), std::stoll(fields[2])) << fields[0];
        EXPECT_EQ(ScriptMathToInt(result, &kHere), std::stoll(fields[3])) << fields[0];
        EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, ""), std::stoi(fields[4])) << fields[0] << "\n" << log.Dump();
        withErrors += std::stoi(fields[4]) > 0 ? 1 : 0;
    }
    // The sequences reach the guarded cases: division by zero, overflow, results outside the ranges.
    EXPECT_GT(withErrors, 20);
}

TEST(ScriptMath, OperationsAndBlocks)
{
    ASSERT_TRUE(s_Registered);
    struct SCase
    {
        const char* m_Text;
        int64_t m_Raw;
        // Logged error lines, each as a part of its text; empty: none.
        std::vector<const char*> m_Errors;
    };
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    const SCase cases[] = {
        {"", 0, {}},
        {"value = 10 max = 5", Raw(5), {}},
        {"value = 1 min = 3", Raw(3), {}},
        {"value = -2.5 round = yes", Raw(-3), {}},
        {"value = -2.5 floor = yes", Raw(-3), {}},
        {"value = -2.5 ceiling = yes", Raw(-2), {}},
        {"value = 2.5 round = no", Raw(3), {}},
        {"value = 2.5 floor = yes", Raw(2), {}},
        {"value = 2.5 ceiling = yes", Raw(3), {}},
        {"value = 7 modulo = 2", Raw(1), {}},
        {"value = -7 modulo = 2", Raw(-1), {}},
        {"value = 1 divide = 3", 10922, {}},
        {"value = 1 divide = 3 multiply = 3", 32766, {}},
        {"value = 1 divide = 0", Raw(1), {"Div/0 near here"}},
        {"value = 1 modulo = 0", 0, {"Div/0 near here"}},
        {"value = 4000000000 multiply = 4000000000", kMax, {"Math overflow near here"}},
        {"value = -4000000000 multiply = 4000000000", kMin, {"Math overflow near here"}},
        {"value = 200000000000 divide = 0.0001", kMax, {"Math overflow near here"}},
        {"value = 3000000000 round = yes",
         int64_t{2147483647} * 32768,
         {"Math result outside integer range (-2 billion to +2 billion) at: 'here'"}},
        {"value = -3000000000.5 ceiling = yes",
         int64_t{-2147483648LL} * 32768,
         {"Math result outside integer range (-2 billion to +2 billion) at: 'here'"}},
        // Branches: the first that holds runs; an else_if behind an else never does.
        {"if = { limit = { math_test_always = no } value = 1 } else_if = { limit = { math_test_always = yes } value "
         "= 2 } else = { value = 3 }",
         Raw(2),
         {}},
        {"value = 9 if = { limit = { math_test_always = no } value = 1 }", Raw(9), {}},
        {"if = { limit = { math_test_always = no } value = 1 } else = { value = 3 } else_if = { value = 4 }",
         Raw(3),
         {}},
        {"value = 1 else = { value = 2 } add = 1", Raw(2), {"else/else_if following something other than if/else"}},
        {"type = { anything = yes } value = 2 type = float", Raw(2), {}},
        {"unknown_math_key = 5 value = 1", Raw(1), {"Unexpected token: unknown_math_key"}},
        // A block in another scope: the value link gives the number 4.
        {"value = 1 4 = { add = 2 }", Raw(3), {}},
        {"value = 1 fixed_range = { min = 1 max = 2 }",
         Raw(1),
         {"range directive used, but no randomization is available! Might be in a trigger rather than effect. "
          "Invocation near 'here'"}},
    };
    for (const SCase& c : cases)
    {
        CScopedRecordingLogger log;
        const std::unique_ptr<CMarrunScriptedValueMath> math = ReadMath(c.m_Text);
        EXPECT_EQ(math->Evaluate(SScopeContext{}, nullptr, &kHere).GetRaw(), c.m_Raw) << c.m_Text;
        const std::vector<std::string> errors = log.GetTexts(LOG_KESTROM_ERROR);
        ASSERT_EQ(errors.size(), c.m_Errors.size()) << c.m_Text << "\n" << log.Dump();
        for (size_t index = 0; index < errors.size(); ++index)
            EXPECT_NE(errors[index].find(c.m_Errors[index]), std::string::npos) << c.m_Text << "\n" << log.Dump();
    }

    // Without a location the messages say so.
    CScopedRecordingLogger log;
    ReadMath("value = 1 divide = 0")->Evaluate(SScopeContext{}, nullptr, nullptr);
    ReadMath("fixed_range = { min = 1 max = 2 }")->Evaluate(SScopeContext{}, nullptr, nullptr);
    SRandomState random;
    ReadMath("fixed_range = { min = 3 max = 2 }")->Evaluate(SScopeContext{}, &random, &kHere);
    EXPECT_EQ(random.m_Count, 0u);
    EXPECT_EQ(log.GetTexts(LOG_KESTROM_ERROR),
              (std::vector<std::string>{
                  "Div/0. Sorry, we don't know where at this point.\n",
                  "range directive used, but no randomization is available! Might be in a trigger rather than "
                  "effect. Unknown location; yell at a programmer\n",
                  "min value in range directive is larger than the max value. Invocation near 'here'\n"}));
}

TEST(ScriptMath, ConversionsClampOutsideTheirRange)
{
    struct SCase
    {
        int64_t m_Raw;
        int64_t m_Thousandths;
        int32_t m_Integer;
        int32_t m_Errors;
    };
    const SCase cases[] = {
        {Raw(2.5), 2500, 3, 0},
        {Raw(-2.5), -2500, -3, 0},
        {1, 0, 0, 0},
        // 0.0152587890625 is 15.2587... thousandths.
        {500, 15, 0, 0},
        {-500, -15, 0, 0},
        {Raw(3000000), 2147483647, 3000000, 1},
        {Raw(-3000000), -2147483648LL, -3000000, 1},
        {Raw(3000000000.0), 2147483647, 2147483647, 2},
        {std::numeric_limits<int64_t>::min(), -2147483648LL, std::numeric_limits<int32_t>::min(), 2},
    };
    for (const SCase& c : cases)
    {
        CScopedRecordingLogger log;
        EXPECT_EQ(ScriptMathToFixedPoint(CFixedPoint15::FromRaw(c.m_Raw), nullptr).GetRaw(), c.m_Thousandths)
            << c.m_Raw;
        EXPECT_EQ(ScriptMathToInt(CFixedPoint15::FromRaw(c.m_Raw), nullptr), c.m_Integer) << c.m_Raw;
        EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, ""), c.m_Errors) << c.m_Raw << "\n" << log.Dump();
    }
    CScopedRecordingLogger log;
    ScriptMathToFixedPoint(CFixedPoint15::FromInt(3000000), &kHere);
    EXPECT_EQ(
        log.GetTexts(LOG_KESTROM_ERROR),
        std::vector<std::string>{"Math result outside fixed point range (-2 million to +2 million) at: 'here'\n"});
}

TEST(ScriptMath, RangeDrawsMatchTheModelOfTheRandomState)
{
    const std::vector<std::string> seeds = {"0", "1", "7", "123456789", "4294967295"};
    std::vector<std::string> arguments = {"draws"};
    arguments.insert(arguments.end(), seeds.begin(), seeds.end());
    const std::vector<std::string> lines = RunModel(arguments);
    ASSERT_EQ(lines.size(), seeds.size()) << "python3 did not run the model";

    const std::unique_ptr<CMarrunScriptedValueMath> fixedRange = ReadMath("fixed_range = { min = 1 max = 5 }");
    const std::unique_ptr<CMarrunScriptedValueMath> integerRange =
        ReadMath("integer_range = { min = -3.5 max = 7.49 }");
    CMarrunScriptValue<CFixedPoint15> mathValue;
    CMarrunScriptValue<CFixedPoint> fixedValue;
    CMarrunScriptValue<int32_t> intValue;
    {
        CScript script("a = { 1 5 }\nb = { 1.5 -2.25 }\nc = { 2 9 }");
        script.Reader().ReadNext();
        ASSERT_TRUE(mathValue.Read(script.Reader()));
        script.Reader().ReadNext();
        ASSERT_TRUE(fixedValue.Read(script.Reader()));
        script.Reader().ReadNext();
        ASSERT_TRUE(intValue.Read(script.Reader()));
    }
    ASSERT_EQ(intValue.GetKind(), EScriptValueKind::Range);
    for (size_t index = 0; index < seeds.size(); ++index)
    {
        const std::vector<std::string> expected = Split(lines[index], ' ');
        ASSERT_EQ(expected.size(), 5u) << lines[index];
        const uint32_t seed = static_cast<uint32_t>(std::stoul(seeds[index]));
        SRandomState random{.m_Count = 0, .m_Seed = seed};
        EXPECT_EQ(fixedRange->Evaluate(SScopeContext{}, &random, &kHere).GetRaw(), std::stoll(expected[0])) << seed;
        EXPECT_EQ(random.m_Count, 2u);
        random = SRandomState{.m_Count = 0, .m_Seed = seed};
        EXPECT_EQ(integerRange->Evaluate(SScopeContext{}, &random, &kHere).GetRaw(), std::stoll(expected[1])) << seed;
        EXPECT_EQ(random.m_Count, 1u);
        random = SRandomState{.m_Count = 0, .m_Seed = seed};
        EXPECT_EQ(mathValue.Evaluate(SScopeContext{}, &random, &kHere).GetRaw(), std::stoll(expected[2])) << seed;
        random = SRandomState{.m_Count = 0, .m_Seed = seed};
        EXPECT_EQ(fixedValue.Evaluate(SScopeContext{}, &random, &kHere).GetRaw(), std::stoll(expected[3])) << seed;
        random = SRandomState{.m_Count = 0, .m_Seed = seed};
        EXPECT_EQ(intValue.Evaluate(SScopeContext{}, &random, &kHere), std::stoll(expected[4])) << seed;
    }
    // Without a random state a range gives its minimum.
    EXPECT_EQ(mathValue.Evaluate(SScopeContext{}, nullptr, &kHere).GetRaw(), Raw(1));
    EXPECT_EQ(fixedValue.Evaluate(SScopeContext{}, nullptr, &kHere).GetRaw(), 1500);
    EXPECT_EQ(intValue.Evaluate(SScopeContext{}, nullptr, &kHere), 2);
}

TEST(ScriptMath, EmptyRangesGiveTheirMinimumWithoutADraw)
{
    CScopedRecordingLogger log;
    CMarrunScriptValue<CFixedPoint15> mathValue;
    CMarrunScriptValue<int32_t> intValue;
    CMarrunScriptValue<CFixedPoint> fixedValue;
    CScript script("a = { 5 4.999 }\nb = { 9 8 }\nc = { 9 8 }");
    script.Reader().ReadNext();
    mathValue.Read(script.Reader());
    script.Reader().ReadNext();
    intValue.Read(script.Reader());
    script.Reader().ReadNext();
    fixedValue.Read(script.Reader());
    SRandomState random{.m_Count = 3, .m_Seed = 11};
    EXPECT_EQ(mathValue.Evaluate(SScopeContext{}, &random, &kHere).GetRaw(), Raw(5));
    EXPECT_EQ(intValue.Evaluate(SScopeContext{}, &random, &kHere), 9);
    EXPECT_EQ(random.m_Count, 3u);
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "Empty random range (max below min) near here"), 2) << log.Dump();
    // The thousandths draw takes the smaller bound first and never is empty.
    const int64_t drawn = fixedValue.Evaluate(SScopeContext{}, &random, &kHere).GetRaw();
    EXPECT_GE(drawn, 8000);
    EXPECT_LE(drawn, 9000);
}
