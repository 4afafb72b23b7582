#include "comparison_trigger.h"

#include "link_registry.h"
#include "marrun_top_scope.h"
#include "parser/token_tree.h"
#include "qel_localize.h"
#include "qel_testing.h"
#include "saved_event_targets.h"
#include "script_system_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace scripttest;

namespace
{
// "test_overlord": the overlord of a country, a country with the id 100 higher.
class CTestOverlordLink : public CMarrunLinkBehavior
{
public:
    CTestOverlordLink() : CMarrunLinkBehavior("test_overlord", false, false) {}
    CEventScope Resolve(const SLinkResolveContext& context) const override
    {
        return CEventScope{Country(context.m_Current.m_Scope.m_Identity + 100), nullptr};
    }
    uint64_t GetInputScopes() const override { return ScopeTypeToMask(kCountry); }
    uint64_t GetOutputScopes() const override { return ScopeTypeToMask(kCountry); }
};

CTestOverlordLink s_OverlordLink;
const bool s_Registered = GetLinkRegistry().RegisterLinkBehavior(&s_OverlordLink);

std::unique_ptr<CAndTrigger> ReadChecks(const std::string& statement)
{
    CScript script("checks = {\n" + statement + "\n}", false, "compare.txt");
    script.Reader().ReadNext();
    auto trigger = std::make_unique<CAndTrigger>();
    trigger->SetKeywordToken(GetOrCreateKeywordToken("and"));
    trigger->Read(script.Reader(), kCountry);
    return trigger;
}

CMarrunTopScope MakeTop()
{
    CMarrunTopScope top;
    top.SetRoot(Country(4));
    top.SaveEventTarget("small", CScopeObjectReference::MakeValue(CFixedPoint::FromRaw(1500)));
    top.SaveEventTarget("big", CScopeObjectReference::MakeValue(CFixedPoint::FromRaw(2500)));
    top.SaveEventTarget("four", Country(4));
    top.SaveEventTarget("five", Country(5));
    top.SaveEventTarget("land", Province(3));
    top.SaveEventTarget("truth", CScopeObjectReference::MakeBool(true));
    return top;
}
}  // namespace

TEST(ComparisonTrigger, ChainsAndValuesWithEachOperator)
{
    ASSERT_TRUE(s_Registered);
    const CMarrunTopScope top = MakeTop();
    struct SCase
    {
        const char* m_Statement;
        bool m_Result;
        // Error lines while reading and while evaluating, each as a part of its text.
        std::vector<const char*> m_ReadErrors;
        std::vector<const char*> m_EvaluateErrors;
    };
    const SCase cases[] = {
        {"scope:small = 1.5", true, {}, {}},
        {"scope:small != 1.5", false, {}, {}},
        {"scope:small < 2", true, {}, {}},
        {"scope:small > 2", false, {}, {}},
        {"scope:small >= 1.5", true, {}, {}},
        {"scope:small <= 1.499", false, {}, {}},
        {"scope:big > scope:small", true, {"Illegal use of operator > at  file: compare.txt line: 2"}, {}},
        {"scope:small = scope:big", false, {}, {}},
        {"1.5 = { value = 1 add = 0.5 }", true, {}, {}},
        {"2 < { 1 5 }", false, {}, {}},
        {"scope:four = root", true, {}, {}},
        {"scope:four = scope:five", false, {}, {}},
        {"root.test_overlord = scope:four.test_overlord", true, {}, {}},
        {"scope:four = scope:land",
         false,
         {},
         {"Left side and right side during comparison were of different types (left was 'country', right was "
          "'province'), at:  file: compare.txt line: 2"}},
        {"scope:truth = yes", true, {}, {}},
        {"scope:truth = no", false, {}, {}},
        {"scope:truth > yes", true, {"Illegal use of operator > at"}, {}},
        {"scope:four > 5", false, {}, {"Failed to compare scopes at:  file: compare.txt line: 2"}},
        {"scope:missing = 5",
         false,
         {},
         {"Undefined event target 'missing'", "Event target link 'scope' returned an unset scope",
          "Invalid left side during comparison 'scope', at:  file: compare.txt line: 2"}},
        {"scope:small == 1.5", false, {"Illegal use of operator == at"}, {}},
        {"1.5 = test_overlord",
         false,
         {"Left and right side do not have matching types. Left has type(s) 'value', right has type(s) 'country' at "
          "' file: compare.txt line: 2'"},
         {"Left side and right side during comparison were of different types (left was 'value', right was "
          "'country')"}},
        {"scope:small = not_a_link",
         false,
         {"Failed to find a valid event target link 'not_a_link'"},
         {"Invalid right side during comparison ''"}},
    };
    for (const SCase& c : cases)
    {
        CScopedRecordingLogger log;
        const std::unique_ptr<CAndTrigger> trigger = ReadChecks(c.m_Statement);
        ASSERT_EQ(trigger->GetChildren().GetSize(), 1) << c.m_Statement << "\n" << log.Dump();
        EXPECT_NE(dynamic_cast<const CMarrunEventTargetComparisonTrigger*>(trigger->GetChildren()[0]), nullptr)
            << c.m_Statement;
        std::vector<std::string> errors = log.GetTexts(LOG_KESTROM_ERROR);
        ASSERT_EQ(errors.size(), c.m_ReadErrors.size()) << c.m_Statement << "\n" << log.Dump();
        for (size_t index = 0; index < errors.size(); ++index)
            EXPECT_NE(errors[index].find(c.m_ReadErrors[index]), std::string::npos) << c.m_Statement << "\n"
                                                                                    << log.Dump();
        log.Clear();
        EXPECT_EQ(trigger->Evaluate(top), c.m_Result) << c.m_Statement;
        errors = log.GetTexts(LOG_KESTROM_ERROR);
        ASSERT_EQ(errors.size(), c.m_EvaluateErrors.size()) << c.m_Statement << "\n" << log.Dump();
        for (size_t index = 0; index < errors.size(); ++index)
            EXPECT_NE(errors[index].find(c.m_EvaluateErrors[index]), std::string::npos) << c.m_Statement << "\n"
                                                                                        << log.Dump();
    }
}

TEST(ComparisonTrigger, OperatorsReadAndNamed)
{
    struct SCase
    {
        const char* m_Operator;
        int32_t m_Token;
        const char* m_Key;
        const char* m_NegatedKey;
        const char* m_Suffix;
    };
    const SCase cases[] = {
        {"=", SCRIPT_TOKEN_EQUALS, "MARRUN_EQUAL_TO", "MARRUN_NOT_EQ", "_equal"},
        {">", SCRIPT_TOKEN_GREATER, "MARRUN_GREATER_THAN", "MARRUN_LESS_EQ_THAN", "_greater_than"},
        {"<", SCRIPT_TOKEN_LESS, "MARRUN_LESS_THAN", "MARRUN_GREATER_EQ_THAN", "_less_than"},
        {">=", SCRIPT_TOKEN_GREATER_EQ, "MARRUN_GREATER_EQ_THAN", "MARRUN_LESS_THAN", "_greater_or_equal"},
        {"<=", SCRIPT_TOKEN_LESS_EQ, "MARRUN_LESS_EQ_THAN", "MARRUN_GREATER_THAN", "_less_or_equal"},
        {"!=", SCRIPT_TOKEN_NOT_EQ, "MARRUN_NOT_EQ", "MARRUN_EQUAL_TO", ""},
        {"==", SCRIPT_TOKEN_NONE, "", "", ""},
    };
    for (const SCase& c : cases)
    {
        CScopedRecordingLogger log;
        CScript script(std::string("amount ") + c.m_Operator + " 5", false, "ops.txt");
        script.Reader().ReadNext();
        int32_t token = SCRIPT_TOKEN_NONE;
        ReadCompareOperator(token, script.Reader());
        EXPECT_EQ(token, c.m_Token) << c.m_Operator;
        EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "Not a valid compare token '==' at  file: ops.txt line: 1"),
                  c.m_Token == SCRIPT_TOKEN_NONE ? 1 : 0)
            << c.m_Operator;
        std::string key;
        EXPECT_STREQ(GetComparatorLocKey(c.m_Token, key, false), c.m_Key) << c.m_Operator;
        EXPECT_EQ(key, c.m_Key);
        EXPECT_STREQ(GetComparatorLocKey(c.m_Token, key, true), c.m_NegatedKey) << c.m_Operator;
        EXPECT_STREQ(GetComparatorSuffix(c.m_Token), c.m_Suffix) << c.m_Operator;
    }
    // The keyword not names "!=".
    std::string key;
    EXPECT_STREQ(GetComparatorLocKey(1272, key, false), "MARRUN_NOT_EQ");
    EXPECT_STREQ(GetComparatorLocKey(1272, key, true), "MARRUN_EQUAL_TO");
}

TEST(ComparisonTrigger, TooltipShowsBothSides)
{
    const std::string texts = "\xEF\xBB\xBFl_english:\n"
                              " EVENT_TARGET_COMPARISON_TRIGGER:0 \"$LEFT$ is $RIGHT$\"\n"
                              " EVENT_TARGET_NOT_COMPARISON_TRIGGER:0 \"$LEFT$ is not $RIGHT$\"\n"
                              " EVENT_TARGET_NO_CUSTOM_NAME:0 \"[$SPECIFIC$]\"\n";
    ParseLocalizationBuffer(texts.data(), texts.size(), "compare_l_english.yml", false);
    const CMarrunTopScope top = MakeTop();
    const std::unique_ptr<CAndTrigger> trigger = ReadChecks("scope:five = root\nscope:small = 1.5");
    EXPECT_EQ(trigger->GetTooltipText(top), "(X) [Land 5] is [Land 4]\n(*) [1.5] is []");
}

TEST(ComparisonTrigger, TwoTokensMakeAChainEquality)
{
    ASSERT_TRUE(s_Registered);
    const CMarrunTopScope top = MakeTop();
    CScopedRecordingLogger log;
    CScript script("case = yes", false, "switch.txt");
    script.Reader().ReadNext();
    const CMarrunEventTargetComparisonTrigger equal(SScriptToken(SCRIPT_TOKEN_STRING, "scope:four"),
                                                    SScriptToken(SCRIPT_TOKEN_STRING, "root"), script.Reader());
    EXPECT_EQ(equal.GetOperator(), SCRIPT_TOKEN_EQUALS);
    EXPECT_TRUE(equal.Evaluate(top));
    const CMarrunEventTargetComparisonTrigger mismatch(
        SScriptToken(SCRIPT_TOKEN_STRING, "1.5"), SScriptToken(SCRIPT_TOKEN_STRING, "test_overlord"), script.Reader());
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "Left and right side do not have matching types"), 1) << log.Dump();
}
