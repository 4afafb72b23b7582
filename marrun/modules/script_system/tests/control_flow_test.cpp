// Effects and triggers read from real files: random states, the effect registry's checks, if chains, while bounds,
// switches, tooltips, trigger_if defaults, the control triggers, variable triggers, comparisons and scope links.
#include "compare_trigger.h"
#include "control_effects.h"
#include "control_triggers.h"
#include "effect_description_visitor.h"
#include "link_registry.h"
#include "marrun_effect.h"
#include "marrun_saved_variables.h"
#include "marrun_top_scope.h"
#include "marrun_trigger.h"
#include "named_value.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "qel_testing.h"
#include "saved_event_targets.h"
#include "script_system_test_support.h"
#include "script_tokens.h"
#include "settings/qel_script_names.h"
#include "trigger_registry.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace scripttest;

namespace
{
const std::string kBom = "\xEF\xBB\xBF";
std::vector<std::string> g_Records;
std::vector<uint32_t> g_States;
int32_t g_Passes = 0;
int32_t g_Evaluations = 0;
int32_t g_Number = 0;

// "cf_record = text": remembers the text and the state it ran with.
class CTestRecordEffect : public CStringEffect
{
public:
    void Execute(const SScopeContext&, SRandomState& random, bool&) const override
    {
        g_Records.push_back(m_Text);
        g_States.push_back(random.m_Count);
    }
    std::string GetTooltipLine(const SScopeContext&, SRandomState&, bool&) const override { return m_Text; }
};

class CTestCountryRecordEffect : public CTestRecordEffect
{
public:
    uint16_t GetScopeType() const override { return kCountry; }
};

// "cf_pass = yes": one more pass.
class CTestPassEffect : public CStringEffect
{
public:
    void Execute(const SScopeContext&, SRandomState&, bool&) const override { ++g_Passes; }
};

// "cf_holds = yes|no", counting its evaluations.
class CTestHoldsTrigger : public CMarrunSimpleAssignTrigger
{
public:
    bool ReadSimpleAssign(const SScriptToken& value) override { return value.GetBool(m_Value); }
    bool DoEvaluate(const CEventScope&, const CEventScope*, const CMarrunTopScope&, CSavedEventTargets&) const override
    {
        ++g_Evaluations;
        return m_Value;
    }
    bool m_Value = false;
};

// "cf_passes_below = N": holds while fewer passes were made, counting its evaluations.
class CTestPassesBelowTrigger : public CMarrunSimpleAssignTrigger
{
public:
    bool ReadSimpleAssign(const SScriptToken& value) override { return NumberOf(value, m_Bound); }
    bool DoEvaluate(const CEventScope&, const CEventScope*, const CMarrunTopScope&, CSavedEventTargets&) const override
    {
        ++g_Evaluations;
        return g_Passes < m_Bound;
    }
    static bool NumberOf(const SScriptToken& value, int32_t& number)
    {
        number = std::atoi(value.GetText());
        return true;
    }
    int32_t m_Bound = 0;
};

// "cf_number = N": holds when the test's number is N.
class CTestNumberTrigger : public CMarrunSimpleAssignTrigger
{
public:
    bool ReadSimpleAssign(const SScriptToken& value) override
    {
        return CTestPassesBelowTrigger::NumberOf(value, m_Number);
    }
    bool DoEvaluate(const CEventScope&, const CEventScope*, const CMarrunTopScope&, CSavedEventTargets&) const override
    {
        return g_Number == m_Number;
    }
    int32_t m_Number = 0;
};

// "cf_size >= N": a country's identity as the compared number.
class CTestSizeTrigger : public CMarrunCompareTrigger<int32_t>
{
public:
    uint16_t GetScopeType() const override { return kCountry; }
    int32_t GetCurrentValue(const CEventScope& scope, const CEventScope*, const CMarrunTopScope&,
                            CSavedEventTargets&) const override
    {
        return static_cast<int32_t>(scope.m_Scope.m_Identity);
    }
};

const bool s_Registered = [] {
    CEffectRegistry& effects = GetEffectRegistry();
    effects.RegisterEffect("cf_record", new CEffectEntry<CTestRecordEffect>("records its text"));
    effects.RegisterEffect("cf_country_record", new CEffectEntry<CTestCountryRecordEffect>("records in a country"));
    effects.RegisterEffect("cf_pass", new CEffectEntry<CTestPassEffect>("one more pass"));
    RegisterTrigger("cf_holds", new CTriggerEntry<CTestHoldsTrigger>("yes or no"));
    RegisterTrigger("cf_passes_below", new CTriggerEntry<CTestPassesBelowTrigger>("fewer passes"));
    RegisterTrigger("cf_number", new CTriggerEntry<CTestNumberTrigger>("the number"));
    RegisterTrigger("cf_size", new CTriggerEntry<CTestSizeTrigger>("a country's size"));
    return true;
}();

// Variables of countries by identity, and the global ones.
std::map<uint32_t, CMarrunSavedVariables> g_CountryVariables;
CMarrunSavedVariables g_GlobalVariables;

SScriptSystemSetup MakeVariableSetup()
{
    SScriptSystemSetup setup = MakeTestSetup();
    setup.m_GetScopeVariables = [](const CScopeObjectReference& scope) -> CMarrunSavedVariables* {
        return scope.m_Type == kCountry ? &g_CountryVariables[scope.m_Identity] : nullptr;
    };
    setup.m_GetGlobalVariables = []() -> CMarrunSavedVariables* { return &g_GlobalVariables; };
    return setup;
}

class ControlFlowTest : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        CMountedFolderTest::SetUp();
        g_Records.clear();
        g_States.clear();
        g_Passes = 0;
        g_Evaluations = 0;
        g_Number = 0;
        g_CountryVariables.clear();
        g_GlobalVariables = CMarrunSavedVariables();
        m_Top.SetRoot(Country(7));
        m_Top.SetSeed(11);
    }

    // The file's statements as an effect block, read through the file system.
    std::unique_ptr<CMarrunEffectBlock> ReadEffects(const std::string& text, uint16_t scopeType = kCountry)
    {
        m_Dir.WriteFile("effects.txt", kBom + text);
        CTextLexer lexer("effects.txt", LEXER_MODE_TEXT);
        CReader reader(&lexer, false);
        auto block = std::make_unique<CMarrunEffectBlock>();
        block->Read(reader, scopeType);
        return block;
    }

    std::unique_ptr<CAndTrigger> ReadTriggers(const std::string& text, int32_t keyword = NScriptTokens::kAnd,
                                              uint16_t scopeType = kCountry)
    {
        m_Dir.WriteFile("triggers.txt", kBom + text);
        CTextLexer lexer("triggers.txt", LEXER_MODE_TEXT);
        CReader reader(&lexer, false);
        auto block = std::make_unique<CAndTrigger>();
        block->SetKeywordToken(keyword);
        block->ReadBlock(reader, scopeType, false);
        return block;
    }

    std::string Tooltip(const CMarrunEffect& effect)
    {
        std::string text;
        effect.GetTooltipForScope(text, m_Top);
        return text;
    }

    CScopedScriptSetup m_Setup{MakeVariableSetup()};
    CMarrunTopScope m_Top;
};

// ---------------------------------------------------------------------------------------------------------
// Random states and the registry

TEST(ScriptRandomState, TheFixedVectorsHold)
{
    struct SCase
    {
        uint32_t m_Seed;
        uint32_t m_Counter;
    };
    const SCase tops[] = {{0, 3991148998u}, {1, 3857779450u}};
    for (const SCase& c : tops)
    {
        const SRandomState state = MakeTopScopeRandomState(c.m_Seed);
        EXPECT_EQ(state.m_Count, c.m_Counter) << c.m_Seed;
        EXPECT_EQ(state.m_Seed, 0u);
    }
    SRandomState state = MakeTopScopeRandomState(0);
    EXPECT_EQ(PeekScriptRandom(state), 1269729622u);
    const uint32_t draws[] = {DrawScriptRandom(state), DrawScriptRandom(state), DrawScriptRandom(state)};
    EXPECT_EQ(draws[0], 1269729622u);
    EXPECT_EQ(draws[1], 1036955323u);
    EXPECT_EQ(draws[2], 789052765u);
    const std::pair<int32_t, uint32_t> children[] = {{0, 3300933304u}, {5, 3469526889u}};
    for (const auto& [index, counter] : children)
    {
        SRandomState parent = MakeTopScopeRandomState(0);
        EXPECT_EQ(DeriveEffectRandomState(parent, index).m_Count, counter) << index;
        EXPECT_EQ(parent.m_Count, 3991148999u);
    }
}

TEST_F(ControlFlowTest, AKeywordRegisteredTwiceKeepsTheNewestAndIsReportedOnce)
{
    CEffectRegistry& registry = GetEffectRegistry();
    registry.RegisterEffect("cf_twice", new CEffectEntry<CTestRecordEffect>("first"));
    registry.RegisterEffect("cf_twice", new CEffectEntry<CTestPassEffect>("second"));
    EXPECT_STREQ(registry.FindEntry(GetOrCreateKeywordToken("cf_twice"))->m_Documentation, "second");
    m_Log.Clear();
    registry.ReportDuplicateEffectTokens();
    registry.ReportDuplicateEffectTokens();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Attempting to register an effect with an already used token: "
                                             "cf_twice. Using newest definition."),
              1);
}

TEST_F(ControlFlowTest, ReadingReportsMisplacedElsesUnknownKeysAndScopes)
{
    const auto block = ReadEffects("else = { cf_record = lost }\n"
                                   "unknown_thing = { cf_record = lost }\n"
                                   "cf_record = kept\n"
                                   "if = { limit = { cf_holds = no } }\n"
                                   "else_if = { limit = { cf_holds = no } }\n"
                                   "else = { cf_record = else }\n"
                                   "else = { cf_record = second_else }\n"
                                   "cf_country_record = fine\n",
                                   kProvince);
    const std::vector<std::string> errors = m_Log.GetTexts(LOG_KESTROM_ERROR);
    const std::vector<std::string> expected = {
        "Else/else_if not following an if or else_if at  file: effects.txt line: 1\n",
        "Unknown effect unknown_thing at  file: effects.txt line: 2\n",
        "Else/else_if not following an if or else_if at  file: effects.txt line: 7\n",
        "Inconsistent effect scopes (province vs. country) in file: effects.txt line: 8\n",
    };
    EXPECT_EQ(errors, expected);
    // cf_record, the if with its chain, and the country effect (kept, though it cannot run here).
    ASSERT_EQ(block->GetChildren().GetSize(), 3);
    const auto* head = dynamic_cast<const CIfEffect*>(block->GetChildren()[1]);
    ASSERT_NE(head, nullptr);
    ASSERT_NE(head->GetElseChain(), nullptr);
    ASSERT_NE(head->GetElseChain()->GetElseChain(), nullptr);
    EXPECT_EQ(head->GetElseChain()->GetElseChain()->GetElseChain(), nullptr);
}

TEST_F(ControlFlowTest, ABlockEffectWithAPlainValueLeavesTheFollowingStatementsToItsBlock)
{
    const auto block = ReadEffects("if = yes\ncf_record = after\n");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed to read 'yes' for 'if' at  file: effects.txt line: 1"), 1)
        << m_Log.Dump();
    ASSERT_EQ(block->GetChildren().GetSize(), 2);
    block->ExecuteForTopScope(m_Top);
    EXPECT_EQ(g_Records, std::vector<std::string>{"after"});
}

TEST_F(ControlFlowTest, IfChainsTakeTheFirstBranchThatHoldsWithTheIfsRandomState)
{
    struct SCase
    {
        const char* m_First;
        const char* m_Second;
        const char* m_Ran;
    };
    const SCase cases[] = {{"yes", "yes", "if"}, {"no", "yes", "else_if"}, {"no", "no", "else"}};
    for (const SCase& c : cases)
    {
        g_Records.clear();
        g_States.clear();
        const auto block = ReadEffects(std::string("if = { limit = { cf_holds = ") + c.m_First +
                                       " } cf_record = if }\nelse_if = { limit = { cf_holds = " + c.m_Second +
                                       " } cf_record = else_if }\nelse = { cf_record = else }\n");
        block->ExecuteForTopScope(m_Top);
        ASSERT_EQ(g_Records, std::vector<std::string>{c.m_Ran});
        // The block's state, the if's own, then the record's: a branch of the chain runs with the if's state.
        const CIfEffect* head = static_cast<const CIfEffect*>(block->GetChildren()[0]);
        const CIfEffect* branch = std::string(c.m_Ran) == "if"        ? head
                                  : std::string(c.m_Ran) == "else_if" ? head->GetElseChain()
                                                                      : head->GetElseChain()->GetElseChain();
        SRandomState state = MakeTopScopeRandomState(11);
        SRandomState blockState = DeriveEffectRandomState(state, block->GetRegistryIndex());
        SRandomState ifState = DeriveEffectRandomState(blockState, head->GetRegistryIndex());
        EXPECT_EQ(g_States[0], DeriveEffectRandomState(ifState, branch->GetChildren()[0]->GetRegistryIndex()).m_Count)
            << c.m_Ran;
        EXPECT_EQ(Tooltip(*block), c.m_Ran);
    }
}

TEST_F(ControlFlowTest, AnEffectThatDrawsNothingStillMovesItsCallersStateOn)
{
    // debug_log draws nothing and gets no state of its own; the record after it sees the block's second draw.
    const auto block = ReadEffects("debug_log = first\ncf_record = second\n");
    EXPECT_FALSE(block->GetChildren()[0]->UsesRandomStateCached());
    EXPECT_TRUE(block->UsesRandomStateCached());
    block->ExecuteForTopScope(m_Top);
    SRandomState state = MakeTopScopeRandomState(11);
    SRandomState blockState = DeriveEffectRandomState(state, block->GetRegistryIndex());
    DeriveEffectRandomState(blockState, block->GetChildren()[0]->GetRegistryIndex());
    ASSERT_EQ(g_States.size(), 1u);
    EXPECT_EQ(g_States[0], DeriveEffectRandomState(blockState, block->GetChildren()[1]->GetRegistryIndex()).m_Count);

    // An if whose own block draws nothing still derives its state when its else does.
    g_States.clear();
    const auto chain =
        ReadEffects("if = { limit = { cf_holds = no } debug_log = never }\nelse = { cf_record = else }\n");
    const auto* head = static_cast<const CIfEffect*>(chain->GetChildren()[0]);
    EXPECT_TRUE(head->UsesRandomStateCached());
    chain->ExecuteForTopScope(m_Top);
    SRandomState top = MakeTopScopeRandomState(11);
    SRandomState chainState = DeriveEffectRandomState(top, chain->GetRegistryIndex());
    SRandomState headState = DeriveEffectRandomState(chainState, head->GetRegistryIndex());
    ASSERT_EQ(g_States.size(), 1u);
    EXPECT_EQ(g_States[0],
              DeriveEffectRandomState(headState, head->GetElseChain()->GetChildren()[0]->GetRegistryIndex()).m_Count);
}

TEST_F(ControlFlowTest, WhileLoopsKeepTheirBoundsAndWarnWithoutACount)
{
    struct SCase
    {
        const char* m_Text;
        int32_t m_Passes;
        int32_t m_Evaluations;
        int m_Warnings;
    };
    const SCase cases[] = {
        {"while = { count = 3 limit = { cf_holds = yes } cf_pass = yes }", 3, 4, 0},
        {"while = { count = 0 limit = { cf_holds = yes } cf_pass = yes }", 0, 1, 0},
        {"while = { limit = { cf_passes_below = 4 } cf_pass = yes }", 4, 5, 0},
        {"while = { limit = { cf_holds = yes } cf_pass = yes }", 1000, 1001, 1},
        // The warning comes before the limit is tested again, so also when it would fail then.
        {"while = { limit = { cf_passes_below = 1000 } cf_pass = yes }", 1000, 1001, 1},
    };
    for (const SCase& c : cases)
    {
        g_Passes = 0;
        g_Evaluations = 0;
        m_Log.Clear();
        const auto block = ReadEffects(c.m_Text);
        block->ExecuteForTopScope(m_Top);
        EXPECT_EQ(g_Passes, c.m_Passes) << c.m_Text;
        EXPECT_EQ(g_Evaluations, c.m_Evaluations) << c.m_Text;
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Warning: while loop with no specified max aborted after executing "
                                                 "1000 times at  file: effects.txt line: 1"),
                  c.m_Warnings)
            << c.m_Text;
    }
    // The tooltip shows the body once when the limit holds now, nothing otherwise.
    EXPECT_EQ(Tooltip(*ReadEffects("while = { count = 5 limit = { cf_holds = yes } cf_record = body }")), "body");
    EXPECT_EQ(Tooltip(*ReadEffects("while = { count = 5 limit = { cf_holds = no } cf_record = body }")), "");
}

TEST_F(ControlFlowTest, SwitchesChooseTheFirstMatchingCaseAndReportBadBlocks)
{
    const std::string body = "switch = {\n trigger = cf_number\n 1 = { cf_record = one }\n"
                             " 2 = { cf_record = two_first }\n 2 = { cf_record = two_second }\n"
                             " 3 != { cf_record = three }\n fallback = { cf_record = other }\n}\n";
    const auto block = ReadEffects(body);
    const std::pair<int32_t, const char*> picks[] = {{1, "one"}, {2, "two_first"}, {3, "three"}, {9, "other"}};
    for (const auto& [number, expected] : picks)
    {
        g_Number = number;
        g_Records.clear();
        block->ExecuteForTopScope(m_Top);
        EXPECT_EQ(g_Records, std::vector<std::string>{expected}) << number;
        EXPECT_EQ(Tooltip(*block), expected);
    }

    struct SCase
    {
        const char* m_Text;
        const char* m_Message;
        const char* m_Ran;
    };
    const SCase cases[] = {
        {"switch = {\n 1 = { cf_record = one }\n trigger = cf_number\n 1 = { cf_record = again }\n}",
         "switch [ Trigger must be specified before cases ]  file: effects.txt line: 2\n", ""},
        {"switch = {\n trigger = and\n 1 = { cf_record = one }\n}",
         "switch [ Uses a trigger that is not a simple assign trigger ]  file: effects.txt line: 2\n", ""},
        {"switch = {\n trigger = no_such_trigger_at_all\n 1 = { cf_record = one }\n}",
         "switch [ Uses a trigger that does not exist ]  file: effects.txt line: 2\n", ""},
        {"switch = {\n trigger = cf_number\n 0 < { cf_record = less }\n 0 = { cf_record = zero }\n}",
         "switch [ Case is using an operator the trigger does not allow, ignoring case. Operator: < ]  file: "
         "effects.txt line: 3\n",
         ""},
        {"switch = {\n fallback = { cf_record = first }\n trigger = cf_number\n fallback = { cf_record = b }\n"
         " 0 = { cf_record = zero }\n}",
         "switch [ Multiple fall back entries, only the first is used ]  file: effects.txt line: 4\n", "first"},
    };
    g_Number = 0;
    for (const SCase& c : cases)
    {
        m_Log.Clear();
        g_Records.clear();
        const auto bad = ReadEffects(c.m_Text);
        const std::vector<std::string> errors = m_Log.GetTexts(LOG_KESTROM_ERROR);
        ASSERT_FALSE(errors.empty()) << c.m_Text;
        EXPECT_EQ(errors[0], c.m_Message) << c.m_Text;
        bad->ExecuteForTopScope(m_Top);
        EXPECT_EQ(g_Records.empty() ? "" : g_Records[0], std::string(c.m_Ran)) << c.m_Text;
    }
    // After the case before the trigger, a trigger is a second one.
    m_Log.Clear();
    ReadEffects(cases[0].m_Text);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Contains multiple trigger entries, only the first is valid"), 1);
}

TEST_F(ControlFlowTest, ASwitchOnAScopeComparesEachCaseAsAScopeTarget)
{
    m_Top.SaveEventTarget("chosen", Country(7));
    m_Top.SaveEventTarget("other", Country(8));
    const auto block = ReadEffects("switch = {\n trigger = scope:chosen\n scope:other = { cf_record = other }\n"
                                   " root = { cf_record = root }\n}\n");
    block->ExecuteForTopScope(m_Top);
    EXPECT_EQ(g_Records, std::vector<std::string>{"root"});
}

TEST_F(ControlFlowTest, EffectsOfAnotherScopeAreSkippedWhileTheirSiblingsRun)
{
    const auto block = ReadEffects("cf_record = before\ncf_country_record = country\ncf_record = after\n", 0);
    m_Top.SetRoot(Province(3));
    block->ExecuteForTopScope(m_Top);
    EXPECT_EQ(g_Records, (std::vector<std::string>{"before", "after"}));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "cf_country_record effect [ Wrong scope for effect: province, "
                                             "expected country ]"),
              1)
        << m_Log.Dump();
    g_Records.clear();
    m_Top.SetRoot(CScopeObjectReference());
    block->ExecuteForTopScope(m_Top);
    EXPECT_EQ(g_Records, (std::vector<std::string>{"before", "after"}));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Wrong scope for effect: none, expected country"), 1);
    // An invalid object stops the effect too.
    g_Records.clear();
    m_Top.SetRoot(Country(0));
    block->ExecuteForTopScope(m_Top);
    EXPECT_TRUE(g_Records.empty());
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Scoped object is not valid. Type: Country 0"), 1) << m_Log.Dump();
}

TEST_F(ControlFlowTest, TooltipsHideOneCharacterLinesAndHiddenBlocks)
{
    EXPECT_EQ(Tooltip(*ReadEffects("cf_record = x\ncf_record = yz\n")), "yz");
    EXPECT_EQ(Tooltip(*ReadEffects("hidden_effect = { cf_record = secret }\ncf_record = shown\n")), "shown");
    std::string full;
    ReadEffects("hidden_effect = { cf_record = secret }\n")->GetFullTooltipForScope(full, m_Top);
    EXPECT_EQ(full, "secret");
    const auto tooltipOnly = ReadEffects("show_as_tooltip = { cf_record = only_shown }\n");
    tooltipOnly->ExecuteForTopScope(m_Top);
    EXPECT_TRUE(g_Records.empty());
    EXPECT_EQ(Tooltip(*tooltipOnly), "only_shown");
    // Hidden blocks describe into a dummy of the real visitor's mode.
    CMarrunEffectDescriptionVisitor visitor(3);
    ReadEffects("hidden_effect = { custom_tooltip = secret }\ncustom_tooltip = SHOWN\n")
        ->DescribeForScope(m_Top, visitor);
    ASSERT_EQ(visitor.GetLineCount(), 1);
    EXPECT_EQ(visitor.GetLines()[0].m_Key, "SHOWN");
    EXPECT_EQ(CDummyEffectDescriptionVisitor(3).GetMode(), 3);
}

TEST_F(ControlFlowTest, DebugLogWritesScriptTextAsItStands)
{
    const auto block = ReadEffects("debug_log = \"%s%n%d\"\n");
    block->ExecuteForTopScope(m_Top);
    EXPECT_EQ(m_Log.GetTexts(LOG_KESTROM_DEBUG), std::vector<std::string>{" file: effects.txt line: 1: %s%n%d\n"});
    EXPECT_EQ(Tooltip(*block), "Log: %s%n%d\n");
}

TEST_F(ControlFlowTest, FinalizingEmptiesTheLiveListAndChecksNames)
{
    auto early = ReadEffects("cf_record = early\n");
    CEffectRegistry& registry = GetEffectRegistry();
    registry.RecordVariableSet(GetOrAssignScriptNameId("cf_set_only"));
    registry.RecordEventTargetUsed(GetOrAssignScriptNameId("cf_used_only"));
    registry.RecordListTargetSet(GetOrAssignScriptNameId("cf_list_set_only"));
    m_Log.Clear();
    FinalizeScriptSystem();
    EXPECT_EQ(registry.GetLiveCount(), 0);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Variable 'cf_set_only' is set but is never used"), 1) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Event target 'cf_used_only' is used but is never set"), 1);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "cf_list_set_only"), 0);
    // A second finalisation writes no line again; an effect made before it goes without trouble.
    m_Log.Clear();
    FinalizeScriptSystem();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "cf_"), 0);
    early.reset();
    EXPECT_EQ(registry.GetLiveCount(), 0);
}

// ---------------------------------------------------------------------------------------------------------
// Triggers

TEST_F(ControlFlowTest, UntakenTriggerIfChainsAreNeutralInTheirBlock)
{
    struct SCase
    {
        int32_t m_Keyword;
        bool m_Default;
    };
    const SCase cases[] = {{NScriptTokens::kAnd, true},
                           {NScriptTokens::kOr, false},
                           {NScriptTokens::kNot, false},
                           {NScriptTokens::kNor, false}};
    for (const SCase& c : cases)
    {
        const auto block = ReadTriggers("trigger_if = { limit = { cf_holds = no } cf_holds = yes }\n"
                                        "trigger_else_if = { limit = { cf_holds = no } cf_holds = yes }\n",
                                        c.m_Keyword);
        ASSERT_EQ(block->GetChildren().GetSize(), 1);
        const auto* chain = static_cast<const CIfTrigger*>(block->GetChildren()[0]);
        EXPECT_EQ(chain->GetDefaultResult(), c.m_Default) << c.m_Keyword;
        EXPECT_EQ(chain->GetNext()->GetDefaultResult(), c.m_Default);
        EXPECT_EQ(chain->Evaluate(m_Top), c.m_Default);
    }
    // trigger_else with a limit reads it and behaves like trigger_else_if; a second else is refused.
    const auto chain = ReadTriggers("trigger_if = { limit = { cf_holds = no } cf_holds = yes }\n"
                                    "trigger_else = { limit = { cf_holds = no } cf_holds = yes }\n"
                                    "trigger_else = { cf_holds = yes }\n");
    EXPECT_TRUE(chain->Evaluate(m_Top));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "trigger_if/trigger_else_if not following a trigger_if or "
                                             "trigger_else_if at  file: triggers.txt line: 3"),
              1)
        << m_Log.Dump();
}

TEST_F(ControlFlowTest, ControlTriggersSaveTestAndExplain)
{
    struct SCase
    {
        const char* m_Text;
        bool m_Result;
    };
    const SCase cases[] = {
        {"custom_tooltip = SOME_KEY", true},
        {"custom_tooltip = { text = SOME_KEY cf_holds = no }", false},
        {"exists = scope:nowhere", false},
        {"exists = root", true},
        {"is_in_list = never_made", false},
        {"add_to_temporary_list = friends\nis_in_list = friends", true},
        {"save_temporary_scope_as = keep_me\nexists = scope:keep_me", true},
        {"assert_if = { limit = { cf_holds = no } text = never }", true},
        {"assert_read = yes", true},
        {"switch = { trigger = cf_number 5 = { cf_holds = yes } }", false},
    };
    for (const SCase& c : cases)
    {
        m_Log.Clear();
        EXPECT_EQ(ReadTriggers(c.m_Text)->Evaluate(m_Top), c.m_Result) << c.m_Text;
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed"), 0) << c.m_Text << m_Log.Dump();
    }
    // A dotted name is reported when read and used all the same.
    m_Log.Clear();
    ReadTriggers("save_temporary_scope_as = c.d\n");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "save_temporary_scope_as : invalid script name c.d used, at:  file: "
                                             "triggers.txt line: 1"),
              1)
        << m_Log.Dump();
    // A context switch to nothing fails with its line; exists on the same target is silent.
    m_Log.Clear();
    EXPECT_FALSE(ReadTriggers("scope:nowhere = { cf_holds = yes }")->Evaluate(m_Top));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed context switch from:  file: triggers.txt line: 1"), 1)
        << m_Log.Dump();
    // The custom tooltip replaces the lines of its triggers; a switch has no failed text.
    const auto custom = ReadTriggers("custom_tooltip = { text = SOME_KEY cf_holds = no }");
    EXPECT_EQ(custom->GetTooltipText(m_Top), "SOME_KEY\n");
    EXPECT_EQ(ReadTriggers("switch = { trigger = cf_number 5 = { cf_holds = yes } }")->GetFailedTooltipText(m_Top), "");
}

TEST_F(ControlFlowTest, VariableTriggersReadTheirThreeStores)
{
    const uint16_t gold = GetOrAssignScriptNameId("gold");
    const uint16_t allies = GetOrAssignScriptNameId("allies");
    g_CountryVariables[7].SetVariable(gold, CScopeObjectReference::MakeValue(CFixedPoint::FromInt(3)), -1);
    g_CountryVariables[7].AddToVariableList(allies, Country(2));
    g_CountryVariables[7].AddToVariableList(allies, Country(3));
    g_GlobalVariables.SetVariable(gold, CScopeObjectReference::MakeBool(true), -1);
    m_Top.GetVariables().AddToVariableList(allies, Country(9));
    m_Top.GetVariables().AddToVariableList(allies, Country(8));
    m_Top.GetVariables().RemoveFromVariableList(allies, Country(8));
    m_Top.GetVariables().RemoveFromVariableList(allies, Country(9));
    m_Top.SaveEventTarget("friend", Country(3));

    struct SCase
    {
        const char* m_Text;
        bool m_Result;
    };
    const SCase cases[] = {
        {"has_variable = gold", true},
        {"has_local_variable = gold", false},
        {"has_global_variable = gold", true},
        {"has_variable_list = allies", true},
        {"has_local_variable_list = allies", false},
        {"variable_list_size = { name = allies value >= 2 }", true},
        {"variable_list_size = { name = allies value > 2 }", false},
        {"variable_list_size = { name = allies value = { 2 5 } }", true},
        {"variable_list_size = { name = allies value == 2 }", false},
        {"is_target_in_variable_list = { name = allies target = scope:friend }", true},
        {"is_target_in_variable_list = { name = allies target = root }", false},
        {"cf_size >= 7", true},
        {"cf_size < 7", false},
        {"cf_size != 6", true},
        {"cf_size = { 7 9 }", true},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(ReadTriggers(c.m_Text)->Evaluate(m_Top), c.m_Result) << c.m_Text << m_Log.Dump();

    m_Log.Clear();
    EXPECT_FALSE(ReadTriggers("global_variable_list_size = { name = allies value = 0 }")->Evaluate(m_Top));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "global_variable_list_size trigger [ Could not find list from read name "
                                             "flag allies ]"),
              1)
        << m_Log.Dump();
    m_Top.SetRoot(Province(4));
    EXPECT_FALSE(ReadTriggers("has_variable = gold", NScriptTokens::kAnd, 0)->Evaluate(m_Top));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "has_variable trigger [ This scope doesn't support variables. Scope: "
                                             "Province 4 ]"),
              1)
        << m_Log.Dump();
    m_Top.SetRoot(CScopeObjectReference::MakeFlag(SCRIPT_NAME_ID_NONE));
    const auto size = ReadTriggers("cf_size > 1", NScriptTokens::kAnd, 0);
    CSavedEventTargets scratch(&m_Top);
    EXPECT_FALSE(size->GetChildren()[0]->DoEvaluate(m_Top.GetRoot(), nullptr, m_Top, scratch));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "cf_size trigger [ Scoped object is not valid. Type:"), 1);
    m_Log.Clear();
    ReadTriggers("cf_size == 1\nvariable_list_size = { name = a target = 2 }\n");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Not a valid compare token '==' at  file: triggers.txt line: 1"), 1)
        << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed to read 'target' for 'variable_list_size' at  file: "
                                             "triggers.txt line: 2"),
              1);
}

// ---------------------------------------------------------------------------------------------------------
// Scope links

TEST_F(ControlFlowTest, LinksResolveAndReportWithTheirExactTexts)
{
    const uint16_t gold = GetOrAssignScriptNameId("gold");
    g_CountryVariables[7].SetVariable(gold, Country(12), -1);
    m_Top.SaveEventTarget("kept", Country(5));
    m_Top.AddFrom(Country(1));
    m_Top.GetVariables().SetVariable(gold, CScopeObjectReference::MakeValue(CFixedPoint::FromInt(4)), -1);

    struct SCase
    {
        const char* m_Chain;
        CScopeObjectReference m_Result;
        const char* m_Error;
    };
    const std::string at = " at location here";
    const SCase cases[] = {
        {"root", Country(7), nullptr},
        {"from", Country(1), nullptr},
        {"from.from", Country(1), nullptr},
        {"prev", Country(7), nullptr},
        {"this", Country(7), nullptr},
        {"-2.5", CScopeObjectReference::MakeValue(CFixedPoint::FromRaw(-2500)), nullptr},
        {"yes.from", CScopeObjectReference::MakeBool(true), nullptr},
        {"no", CScopeObjectReference::MakeBool(false), nullptr},
        {"flag:banner", CScopeObjectReference::MakeFlag(GetOrAssignScriptNameId("banner")), nullptr},
        {"var:gold", Country(12), nullptr},
        {"local_var:gold", CScopeObjectReference::MakeValue(CFixedPoint::FromInt(4)), nullptr},
        {"scope:kept", Country(5), nullptr},
        {"custom:SOME_NAME", Country(7), nullptr},
        {"cf_size", CScopeObjectReference::MakeValue(CFixedPoint::FromInt(7)), nullptr},
        {"3000000", CScopeObjectReference::MakeValue(CFixedPoint::FromRaw(INT32_MAX)),
         "is outside the range of a scope value, clamped"},
        {"-3000000", CScopeObjectReference::MakeValue(CFixedPoint::FromRaw(INT32_MIN)),
         "is outside the range of a scope value, clamped"},
        {"var:silver", CScopeObjectReference(),
         "Failed to fetch variable for 'silver' due to not being set at location"
         "here\n"},
        {"scope:gone", CScopeObjectReference(), "Undefined event target 'gone' at locationhere\n"},
        {"global_var:silver", CScopeObjectReference(), "Failed to fetch variable for 'silver' due to not being set"},
        {"scope:kept.var:gold", CScopeObjectReference(), nullptr},
    };
    const std::string location = "here";
    for (const SCase& c : cases)
    {
        m_Log.Clear();
        CMarrunEventTarget target;
        target.ConstructFromText(c.m_Chain, &location);
        ASSERT_TRUE(target.IsSet()) << c.m_Chain << m_Log.Dump();
        CSavedEventTargets saved(&m_Top);
        const CEventScope result = target.Resolve(m_Top.GetRoot(), nullptr, &m_Top, &saved, &location, false);
        EXPECT_EQ(result.m_Scope, c.m_Result) << c.m_Chain << m_Log.Dump();
        if (c.m_Error)
        {
            EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, c.m_Error), 1) << c.m_Chain << m_Log.Dump();
        }
        if (!result.IsSet() && c.m_Error)
        {
            EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "returned an unset scope at locationhere"), 1) << c.m_Chain;
        }
        // Quiet resolution gives the same scope and reports nothing of the links.
        m_Log.Clear();
        EXPECT_EQ(target.Resolve(m_Top.GetRoot(), nullptr, &m_Top, &saved, &location, true).m_Scope, c.m_Result);
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "location"), 0) << c.m_Chain;
    }

    // A scope saved in the running execution comes before the top scope's of the same name.
    CSavedEventTargets saved(&m_Top);
    saved.AddTarget(GetOrAssignScriptNameId("kept"), Country(6), false, nullptr, false);
    CMarrunEventTarget kept;
    kept.ConstructFromText("scope:kept", &location);
    EXPECT_EQ(kept.Resolve(m_Top.GetRoot(), nullptr, &m_Top, &saved, &location, false).m_Scope, Country(6));

    // A comparison value outside its trigger's scopes, and variables of a scope that keeps none.
    m_Log.Clear();
    CEventScope province{Province(2), nullptr};
    CMarrunEventTarget size;
    size.ConstructFromText("cf_size", &location);
    EXPECT_FALSE(size.Resolve(province, nullptr, &m_Top, &saved, &location, false).IsSet());
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Wrong scope for trigger for compare trigger 'cf_size' at locationhere"),
              1)
        << m_Log.Dump();
    CMarrunEventTarget variable;
    variable.ConstructFromText("var:gold", &location);
    EXPECT_FALSE(variable.Resolve(province, nullptr, &m_Top, &saved, &location, false).IsSet());
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed to fetch variable for 'gold' due to no variables in scope at "
                                             "locationhere"),
              1);
    // Without a global store.
    m_Log.Clear();
    {
        SScriptSystemSetup setup = MakeVariableSetup();
        setup.m_GetGlobalVariables = nullptr;
        CScopedScriptSetup noGlobals(setup);
        CMarrunEventTarget global;
        global.ConstructFromText("global_var:gold", &location);
        EXPECT_FALSE(global.Resolve(m_Top.GetRoot(), nullptr, &m_Top, &saved, &location, false).IsSet());
    }
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed to fetch global variables due to no global variable container "
                                             "on project at locationhere"),
              1)
        << m_Log.Dump();
}

TEST_F(ControlFlowTest, IntegerValuesTruncateScopesAndRoundMath)
{
    struct SCase
    {
        const char* m_Text;
        int32_t m_Value;
    };
    const uint16_t ratio = GetOrAssignScriptNameId("ratio");
    const uint16_t loss = GetOrAssignScriptNameId("loss");
    m_Top.GetVariables().SetVariable(ratio, CScopeObjectReference::MakeValue(CFixedPoint::FromRaw(1999)), -1);
    m_Top.GetVariables().SetVariable(loss, CScopeObjectReference::MakeValue(CFixedPoint::FromRaw(-1999)), -1);
    const SCase cases[] = {
        {"value = local_var:ratio", 1}, {"value = local_var:loss", -1},   {"value = 0x10", 16},   {"value = 010", 8},
        {"value = { value = 2.5 }", 3}, {"value = { value = -2.5 }", -3}, {"value = { 2 5 }", 2},
    };
    for (const SCase& c : cases)
    {
        m_Dir.WriteFile("value.txt", kBom + c.m_Text);
        CTextLexer lexer("value.txt", LEXER_MODE_TEXT);
        CReader reader(&lexer, false);
        reader.ReadNext();
        CMarrunScriptValue<int32_t> value;
        value.Read(reader);
        CSavedEventTargets saved(&m_Top);
        const SScopeContext context{&m_Top.GetRoot(), nullptr, &m_Top, &saved};
        EXPECT_EQ(value.Evaluate(context, nullptr, nullptr), c.m_Value) << c.m_Text;
    }
}
}  // namespace
