// The scripted-list forms over variable lists: the any-trigger's quantifiers, the order of ordered_ against a stable
// sort, its position and range, the weighted pick of random_ against a Python model, and every_ with its limit.
#include "scripted_list.h"

#include "marrun_effect.h"
#include "marrun_saved_variables.h"
#include "marrun_top_scope.h"
#include "math/qel_fixed_point.h"
#include "qel_deterministic_random.h"
#include "qel_localize.h"
#include "qel_testing.h"
#include "saved_event_targets.h"
#include "script_system_test_support.h"
#include "settings/qel_script_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace scripttest;

namespace
{
std::map<uint32_t, CMarrunSavedVariables> g_Countries;

SScriptSystemSetup MakeListSetup()
{
    SScriptSystemSetup setup = MakeTestSetup();
    setup.m_GetScopeVariables = [](const CScopeObjectReference& scope) -> CMarrunSavedVariables* {
        return scope.m_Type == kCountry ? &g_Countries[scope.m_Identity] : nullptr;
    };
    return setup;
}

uint16_t Name(const char* text)
{
    return GetOrAssignScriptNameId(text);
}

class ScriptedListTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        g_Countries.clear();
        m_Top.SetRoot(Country(100));
    }

    // The top scope's list "l" holds countries 1 to count; each country's "score" is its entry in scores.
    void MakeMembers(const std::vector<int32_t>& scores)
    {
        for (size_t index = 0; index < scores.size(); ++index)
        {
            const uint32_t id = static_cast<uint32_t>(index + 1);
            m_Top.GetVariables().AddToVariableList(Name("l"), Country(id));
            g_Countries[id].SetVariable(Name("score"),
                                        CScopeObjectReference::MakeValue(CFixedPoint::FromRaw(scores[index])), -1);
        }
    }

    static std::unique_ptr<CMarrunEffectBlock> ReadEffects(const std::string& text)
    {
        CScript script("effect = {\n" + text + "\n}", false, "lists.txt");
        script.Reader().ReadNext();
        auto block = std::make_unique<CMarrunEffectBlock>();
        block->Read(script.Reader(), kCountry);
        return block;
    }

    static std::unique_ptr<CAndTrigger> ReadTrigger(const std::string& text)
    {
        CScript script("checks = {\n" + text + "\n}", false, "lists.txt");
        script.Reader().ReadNext();
        auto trigger = std::make_unique<CAndTrigger>();
        trigger->SetKeywordToken(GetOrCreateKeywordToken("and"));
        trigger->Read(script.Reader(), kCountry);
        return trigger;
    }

    // The ids of the countries in the top scope's list "out", in order.
    std::vector<uint32_t> Out()
    {
        std::vector<uint32_t> ids;
        if (const CScopeObjectReferenceList* list = m_Top.GetVariables().FindVariableList(Name("out")))
        {
            for (const CScopeObjectReference& item : list->m_Items)
                ids.push_back(item.m_Identity);
        }
        return ids;
    }

    CScopedScriptSetup m_Setup{MakeListSetup()};
    CMarrunTopScope m_Top;
};

TEST_F(ScriptedListTest, QuantifiersOfTheAnyTrigger)
{
    // Five members, of which the 2nd and the 4th have a score above 5.
    MakeMembers({1000, 9000, 2000, 8000, 0});
    struct SCase
    {
        const char* m_Quantifier;
        bool m_Result;
    };
    const SCase cases[] = {
        {"", true},
        {"count >= 2", true},
        {"count > 2", false},
        {"count = 2", true},
        {"count = 3", false},
        {"count < 2", false},
        {"count <= 2", true},
        {"count != 1", true},
        {"count = all", false},
        {"count < all", false},
        {"percent >= 0.4", true},
        {"percent > 0.4", false},
        {"percent = 0.4", true},
        {"percent < 0.5", true},
    };
    for (const SCase& c : cases)
    {
        m_Log.Clear();
        const auto trigger =
            ReadTrigger(std::string("any_in_local_list = { variable = l ") + c.m_Quantifier + " var:score > 5 }");
        EXPECT_EQ(trigger->Evaluate(m_Top), c.m_Result) << c.m_Quantifier;
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, ""), 0) << c.m_Quantifier << "\n" << m_Log.Dump();
    }
    // Over every member, and over a list that does not exist.
    EXPECT_TRUE(ReadTrigger("any_in_local_list = { variable = l count = all var:score >= 0 }")->Evaluate(m_Top));
    EXPECT_FALSE(ReadTrigger("any_in_local_list = { variable = none_here var:score >= 0 }")->Evaluate(m_Top));
    EXPECT_TRUE(
        ReadTrigger("any_in_local_list = { variable = none_here count = all var:score >= 0 }")->Evaluate(m_Top));
    EXPECT_TRUE(ReadTrigger("any_in_local_list = { variable = l count = 0 var:score > 100 }")->Evaluate(m_Top));

    // Quantifiers that cannot hold are refused after reading; a second one is reported and ignored.
    m_Log.Clear();
    auto refused = ReadTrigger("any_in_local_list = { variable = l count = -1 }\n"
                               "any_in_local_list = { variable = l percent = 1.5 }\n"
                               "any_in_local_list = { count = 1 }\n"
                               "any_in_local_list = { variable = l count = 1 percent = 0.5 var:score > 5 }");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Adding a count after already doing a count or percent. First one will "
                                             "be used"),
              1)
        << m_Log.Dump();
    const CQelArray<CMarrunTrigger*>& children = refused->GetChildren();
    ASSERT_EQ(children.GetSize(), 4);
    EXPECT_FALSE(children[0]->PostValidate());
    EXPECT_FALSE(children[1]->PostValidate());
    EXPECT_FALSE(children[2]->PostValidate());
    EXPECT_TRUE(children[3]->PostValidate());
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Count cannot be smaller than zero"), 1) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Percent cannot be larger than one"), 1) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "No 'list' or 'variable' defined"), 1) << m_Log.Dump();
}

TEST_F(ScriptedListTest, OrderedRunsTheMembersInTheOrderOfAStableSort)
{
    const std::vector<int32_t> scores = {3000, 1000, 3000, 7000, -2000, 7000, 0, 3000, 1500, 3000};
    MakeMembers(scores);
    std::vector<uint32_t> expected;
    for (size_t index = 0; index < scores.size(); ++index)
        expected.push_back(static_cast<uint32_t>(index + 1));
    std::stable_sort(expected.begin(), expected.end(),
                     [&scores](uint32_t a, uint32_t b) { return scores[a - 1] > scores[b - 1]; });

    // Before the end of loading resolved it, a block without position, min or max runs for the first member only.
    const auto every = ReadEffects("ordered_in_local_list = { variable = l order_by = var:score "
                                   "add_to_local_variable_list = { name = out target = this } }");
    every->ExecuteForTopScope(m_Top);
    EXPECT_EQ(Out(), std::vector<uint32_t>{expected[0]});
    every->GetChildren()[0]->Resolve();
    m_Top.GetVariables().ClearVariableList(Name("out"));
    every->ExecuteForTopScope(m_Top);
    EXPECT_EQ(Out(), expected);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, ""), 0) << m_Log.Dump();

    struct SCase
    {
        const char* m_Access;
        std::vector<uint32_t> m_Ids;
        const char* m_Error;
    };
    const SCase cases[] = {
        {"position = 0", {expected[0]}, nullptr},
        {"position = 3", {expected[3]}, nullptr},
        // A negative position or min counts as 0.
        {"position = -4", {expected[0]}, "Given position was below zero, using the first"},
        {"position = 99", {expected[9]}, "Given position was bigger than the list, capping at list size"},
        {"min = 2 max = 4", {expected[2], expected[3], expected[4]}, nullptr},
        {"min = -3 max = 1", {expected[0], expected[1]}, "below zero"},
    };
    for (const SCase& c : cases)
    {
        m_Top.GetVariables().ClearVariableList(Name("out"));
        m_Log.Clear();
        ReadEffects(std::string("ordered_in_local_list = { variable = l order_by = var:score ") + c.m_Access +
                    " add_to_local_variable_list = { name = out target = this } }")
            ->ExecuteForTopScope(m_Top);
        EXPECT_EQ(Out(), c.m_Ids) << c.m_Access;
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, c.m_Error ? c.m_Error : ""), c.m_Error ? 1 : 0) << c.m_Access << "\n"
                                                                                                 << m_Log.Dump();
    }
}

TEST_F(ScriptedListTest, EveryRunsTheMembersItsLimitKeeps)
{
    MakeMembers({1000, 9000, 2000, 8000, 0});
    ReadEffects("every_in_local_list = { variable = l limit = { var:score > 1.5 } "
                "add_to_local_variable_list = { name = out target = this } }")
        ->ExecuteForTopScope(m_Top);
    std::vector<uint32_t> ids = Out();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<uint32_t>{2, 3, 4}));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, ""), 0) << m_Log.Dump();
}

TEST_F(ScriptedListTest, WeightedPicksFollowTheModel)
{
    // Weights in thousandths count as whole numbers rounded up. 1100 members of the greatest weight a variable holds
    // sum beyond 32 bits.
    std::vector<std::vector<int32_t>> weightSets = {
        {1000, 1000, 1000},       {500, 2500, 1},           {0, 0, 7000}, {1, 2000, 4000}, {0, 0, 0},
        {1, 2, 3, 4, 5, 6, 7, 8}, {2147483000, 2147483000},
    };
    weightSets.emplace_back(1100, 2147483647);
    weightSets.back()[1099] = 1000;
    const auto block = ReadEffects("random_in_local_list = { variable = l weight = { base = 0 min = var:score } "
                                   "add_to_local_variable_list = { name = out target = this } }");
    ASSERT_EQ(block->GetChildren().GetSize(), 1);
    const auto* pick = dynamic_cast<const CRandomInScriptedListEffect*>(block->GetChildren()[0]);
    ASSERT_NE(pick, nullptr);
    for (const std::vector<int32_t>& weights : weightSets)
    {
        g_Countries.clear();
        m_Top.GetVariables().ClearVariableList(Name("l"));
        MakeMembers(weights);
        CQelArray<CScopeObjectReference> targets;
        for (size_t index = 0; index < weights.size(); ++index)
            targets.Add(Country(static_cast<uint32_t>(index + 1)));
        CEventScope current;
        current.m_Scope = Country(100);
        CSavedEventTargets saved(&m_Top);
        const SScopeContext context{&current, nullptr, &m_Top, &saved};
        constexpr uint32_t kSeeds = 8;
        std::string states;
        for (uint32_t seed = 0; seed < kSeeds; ++seed)
            states += (seed ? "," : "") + std::to_string(seed * 7) + ":" + std::to_string(seed * 2654435761u);
        std::vector<std::string> arguments = {std::string(DRAVIK_TEST_DATA_DIR) + "/variable_model.py", "draw", states};
        for (const int32_t weight : weights)
            arguments.push_back(std::to_string(weight));
        const std::vector<std::string> model = RunPython(arguments);
        ASSERT_EQ(model.size(), kSeeds) << "python3 did not run the model";
        for (uint32_t seed = 0; seed < kSeeds; ++seed)
        {
            SRandomState random{seed * 7, seed * 2654435761u};
            const int32_t chosen = pick->PickRandomTarget(targets, context, random);
            EXPECT_EQ(std::to_string(chosen), model[seed]) << "seed " << seed << " weights " << weights.size();
            // One draw per pick.
            EXPECT_EQ(random.m_Count, seed * 7 + 1);
        }
    }
}

TEST_F(ScriptedListTest, AFailedQuantifierShowsItsCountLineOneLevelDeeper)
{
    SetCurrentLanguage("l_english");
    const std::string texts = "\xEF\xBB\xBFl_english:\n"
                              " TRIGGER_YES:0 \"(yes)\"\n"
                              " TRIGGER_NO:0 \"(no)\"\n"
                              " MARRUN_GREATER_EQ_THAN:0 \"at least\"\n"
                              " MARRUN_LESS_THAN:0 \"fewer than\"\n"
                              " ANY_TRIGGER_ALL_COUNT:0 \"$CURRENT$ of $TARGET$\"\n"
                              " ANY_TRIGGER_COUNT:0 \"$CURRENT$, needed $COMPARISON$ $TARGET$\"\n"
                              " ANY_TRIGGER_PERCENT:0 \"$CURRENT$, needed $COMPARISON$ $TARGET$\"\n"
                              " any_in_local_list_trigger:0 \"A local member\"\n";
    ParseLocalizationBuffer(texts.data(), texts.size(), "lists_l_english.yml", false);
    MakeMembers({1000, 9000, 2000, 8000, 0});
    struct SCase
    {
        const char* m_Quantifier;
        const char* m_CountLine;
    };
    // No member meets the condition: each quantifier says how many did and how many it needed, under the list's
    // own line and above the conditions; a plain any has no count line.
    const SCase cases[] = {
        {"count >= 3", "   0, needed at least 3"},       {"count < 3", ""}, {"count = all", "   0 of 5"},
        {"percent >= 0.5", "   0, needed at least 0.5"}, {"", nullptr},
    };
    for (const SCase& c : cases)
    {
        const auto trigger =
            ReadTrigger(std::string("any_in_local_list = { variable = l ") + c.m_Quantifier + " var:score > 100 }");
        std::vector<std::string> lines;
        std::istringstream text(trigger->GetTooltipText(m_Top));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        if (!c.m_CountLine)
        {
            ASSERT_EQ(lines.size(), 2u) << c.m_Quantifier;
            EXPECT_NE(lines[0].find("A local member:"), std::string::npos);
            continue;
        }
        if (*c.m_CountLine == 0)
        {
            // "fewer than 3" holds: no count line.
            EXPECT_TRUE(trigger->Evaluate(m_Top));
            continue;
        }
        ASSERT_EQ(lines.size(), 3u) << c.m_Quantifier;
        EXPECT_NE(lines[0].find("A local member:"), std::string::npos) << lines[0];
        EXPECT_EQ(lines[1], c.m_CountLine) << c.m_Quantifier;
        EXPECT_EQ(lines[2].rfind("   ", 0), 0u) << lines[2];
    }
}
}  // namespace
