#include "link_registry.h"
#include "marrun_saved_variables.h"
#include "marrun_top_scope.h"
#include "marrun_trigger.h"
#include "math/qel_fixed_point.h"
#include "parser/token_tree.h"
#include "qel_testing.h"
#include "saved_event_targets.h"
#include "script_system_test_support.h"
#include "scripted_list.h"
#include "settings/qel_script_names.h"
#include "trigger_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace scripttest;

// Heap allocations of the calling thread while it counts, for the test that evaluation allocates nothing.
namespace
{
thread_local bool t_CountAllocations = false;
thread_local int64_t t_Allocations = 0;
}  // namespace

namespace
{
void* CountedAllocation(size_t size, size_t alignment)
{
    if (t_CountAllocations)
        ++t_Allocations;
    const size_t bytes = size ? size : 1;
    return alignment > alignof(std::max_align_t)
               ? std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment)
               : std::malloc(bytes);
}

void* CheckedAllocation(size_t size, size_t alignment)
{
    if (void* memory = CountedAllocation(size, alignment))
        return memory;
    throw std::bad_alloc();
}
}  // namespace

// Every form is replaced, so that whatever form allocates, the matching form frees.
void* operator new(size_t size)
{
    return CheckedAllocation(size, 0);
}
void* operator new[](size_t size)
{
    return CheckedAllocation(size, 0);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return CountedAllocation(size, 0);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return CountedAllocation(size, 0);
}
void* operator new(size_t size, std::align_val_t alignment)
{
    return CheckedAllocation(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment)
{
    return CheckedAllocation(size, static_cast<size_t>(alignment));
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, size_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, size_t, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, size_t, std::align_val_t) noexcept
{
    std::free(memory);
}

namespace
{
// "test_always = yes|no".
class CTestAlwaysTrigger : public CMarrunTrigger
{
public:
    void Read(CReader& reader, uint16_t) override
    {
        if (!reader.GetBoolValue(m_Value))
            ReportReadFailure(reader);
    }
    bool DoEvaluate(const CEventScope&, const CEventScope*, const CMarrunTopScope&, CSavedEventTargets&) const override
    {
        return m_Value;
    }
    std::string GetTooltipLine(const CEventScope&, const CEventScope*, const CMarrunTopScope&, CSavedEventTargets&,
                               bool, int32_t) const override
    {
        return m_Value ? "always" : "never";
    }
    bool m_Value = false;
};

// "test_country_id = N": in a country, whether it is country N.
class CTestCountryIdTrigger : public CMarrunTrigger
{
public:
    void Read(CReader& reader, uint16_t) override { reader.GetUnsignedValue(m_Id); }
    uint16_t GetScopeType() const override { return kCountry; }
    bool DoEvaluate(const CEventScope& scope, const CEventScope*, const CMarrunTopScope&,
                    CSavedEventTargets&) const override
    {
        return scope.m_Scope.m_Identity == m_Id;
    }
    std::string GetTooltipLine(const CEventScope&, const CEventScope*, const CMarrunTopScope&, CSavedEventTargets&,
                               bool, int32_t) const override
    {
        return "country " + std::to_string(m_Id);
    }
    std::string GetTraits() const override { return "<id>"; }
    uint16_t GetTargetScopeType() const override { return kProvince; }
    uint32_t m_Id = 0;
};

// "test_positive = yes": in a value, whether it is above 0.
class CTestPositiveTrigger : public CTestAlwaysTrigger
{
public:
    uint16_t GetScopeType() const override { return SCOPE_TYPE_VALUE; }
    bool DoEvaluate(const CEventScope& scope, const CEventScope*, const CMarrunTopScope&,
                    CSavedEventTargets&) const override
    {
        return scope.m_Scope.GetValue() > CFixedPoint();
    }
};

class CTestInterfaceTrigger : public CTestAlwaysTrigger
{
public:
    bool IsInterfaceTrigger() const override { return true; }
};

const bool s_Registered = [] {
    RegisterTrigger("test_always", new CTriggerEntry<CTestAlwaysTrigger>("yes or no"));
    RegisterTrigger("test_country_id", new CTriggerEntry<CTestCountryIdTrigger>("the country's id"));
    RegisterTrigger("test_positive", new CTriggerEntry<CTestPositiveTrigger>("a value above 0"));
    RegisterTrigger("test_interface", new CTriggerEntry<CTestInterfaceTrigger>("an interface trigger"));
    return true;
}();

std::string ReadDataFile(const char* name)
{
    std::ifstream stream(std::string(DRAVIK_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::stringstream content;
    content << stream.rdbuf();
    return content.str();
}

// The tree as text: keyword[children], if chains joined by "->", the limit in parentheses.
std::string Tree(const CMarrunTrigger& trigger)
{
    std::string text = GetTokenText(trigger.GetKeywordToken());
    if (const auto* context = dynamic_cast<const CMarrunContextTrigger*>(&trigger))
        text += "(" + GetTokenText(context->GetTarget().GetLinks()[0].m_Behavior->GetKeywordToken()) + ")";
    if (const auto* branch = dynamic_cast<const CIfTrigger*>(&trigger);
        branch && !branch->GetLimit().GetChildren().IsEmpty())
        text += "(" + Tree(branch->GetLimit()) + ")";
    if (!trigger.GetChildren().IsEmpty())
    {
        text += "[";
        for (int32_t index = 0; index < trigger.GetChildren().GetSize(); ++index)
            text += (index > 0 ? "," : "") + Tree(*trigger.GetChildren()[index]);
        text += "]";
    }
    if (const auto* branch = dynamic_cast<const CIfTrigger*>(&trigger); branch && branch->GetNext())
        text += "->" + Tree(*branch->GetNext());
    return text;
}

// The AND trigger of a block "name = { ... }" of a script text, read in the scope of a country.
std::unique_ptr<CAndTrigger> ReadBlock(const std::string& text, const char* fileName = "triggers.txt")
{
    CScript script(text, false, fileName);
    script.Reader().ReadNext();
    auto trigger = std::make_unique<CAndTrigger>();
    trigger->SetKeywordToken(GetOrCreateKeywordToken("and"));
    trigger->Read(script.Reader(), kCountry);
    return trigger;
}

CMarrunTopScope TopScope(const CScopeObjectReference& root)
{
    CMarrunTopScope top;
    top.SetRoot(root);
    return top;
}
}  // namespace

TEST(Trigger, FixtureFileErrorsAndTree)
{
    ASSERT_TRUE(s_Registered);
    CScopedRecordingLogger log;
    const std::unique_ptr<CAndTrigger> trigger = ReadBlock(ReadDataFile("triggers.txt"));
    EXPECT_EQ(Tree(*trigger), "and[test_always,trigger_if(limit[test_always])[test_always]->trigger_else_if(limit["
                              "test_country_id])[test_country_id]->trigger_else[test_always],test_interface,"
                              "context_trigger(root)[test_country_id],event_target_comparison_trigger,"
                              "test_positive,test_always]");
    const std::vector<std::string> expected = {
        "Error: \"Unknown trigger type: unknown_trigger, near line: 4\n\" in file: \"triggers.txt\" near line: 4\n",
        "trigger_if/trigger_else_if not following a trigger_if or trigger_else_if at  file: triggers.txt line: 17\n",
        "Error: Reading an interface trigger 'test_interface' in forbidden area in file: \"triggers.txt\" near line: "
        "18\n",
        "Error: \"Unknown trigger type: not_a_chain, near line: 23\n\" in file: \"triggers.txt\" near line: 23\n",
        "trigger_if/trigger_else_if not following a trigger_if or trigger_else_if at  file: triggers.txt line: 24\n",
        "Inconsistent trigger scopes (country vs. value) in file: triggers.txt line: 25\n",
    };
    EXPECT_EQ(log.GetTexts(LOG_KESTROM_ERROR), expected) << log.Dump();

    // Evaluated in country 4: the chain takes its else-if branch, the context switches to the root, the value
    // compares with its math block, and the trigger read in the wrong scope fails the whole block.
    log.Clear();
    const CMarrunTopScope top = TopScope(Country(4));
    EXPECT_FALSE(trigger->Evaluate(top));
    EXPECT_EQ(log.GetTexts(LOG_KESTROM_ERROR),
              std::vector<std::string>{"Script system error!\n  Error: test_positive trigger [ Wrong scope for "
                                       "trigger: country, expected value ]\n  Script location: file: triggers.txt "
                                       "line: 25\n"})
        << log.Dump();
    EXPECT_EQ(log.GetTexts(LOG_KESTROM_DEBUG), std::vector<std::string>{"Trigger, first_check: false\n"});

    const CQelArray<CMarrunTrigger*>& children = trigger->GetChildren();
    CSavedEventTargets saved(&top);
    for (int32_t index = 0; index < 5; ++index)
        EXPECT_TRUE(children[index]->EvaluateChecked(top.GetRoot(), nullptr, top, saved)) << index;
    // In country 5 the chain falls to its else branch, whose child fails.
    const CMarrunTopScope other = TopScope(Country(5));
    CSavedEventTargets otherSaved(&other);
    EXPECT_FALSE(children[1]->EvaluateChecked(other.GetRoot(), nullptr, other, otherSaved));

    // Where interface triggers are allowed they are read without complaint.
    log.Clear();
    const bool previous = SetInterfaceTriggersAllowed(true);
    ReadBlock("checks = { test_interface = yes }");
    SetInterfaceTriggersAllowed(previous);
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, ""), 0) << log.Dump();
}

TEST(Trigger, IfChainsAndScopeChecks)
{
    CScopedRecordingLogger log;
    struct SCase
    {
        const char* m_Block;
        uint32_t m_Root;
        bool m_Result;
    };
    const SCase cases[] = {
        // An untaken chain is neutral: true in an AND, false in an OR-like block.
        {"checks = { trigger_if = { limit = { test_always = no } test_always = no } }", 1, true},
        {"checks = { trigger_if = { limit = { test_country_id = 1 } test_always = no } }", 1, false},
        {"checks = { trigger_if = { limit = { test_country_id = 2 } } trigger_else = { test_country_id = 2 } }", 1,
         false},
        {"checks = { trigger_if = { limit = { test_country_id = 2 } } trigger_else_if = { limit = { test_always = no "
         "} } }",
         1, true},
        // An else with a limit behaves as an else-if.
        {"checks = { trigger_if = { limit = { test_always = no } } trigger_else = { limit = { test_always = no } "
         "test_always = no } }",
         1, true},
        // A scope of type none passes every mask.
        {"checks = { test_country_id = 0 }", 0, true},
        {"checks = { }", 3, true},
    };
    for (const SCase& c : cases)
    {
        const std::unique_ptr<CAndTrigger> trigger = ReadBlock(c.m_Block);
        EXPECT_EQ(trigger->Evaluate(TopScope(c.m_Root ? Country(c.m_Root) : CScopeObjectReference())), c.m_Result)
            << c.m_Block;
    }
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, ""), 0) << log.Dump();

    // An invalid object is not evaluated, and a context that resolves to nothing is false.
    const std::unique_ptr<CAndTrigger> trigger = ReadBlock("checks = { test_always = yes }");
    EXPECT_FALSE(trigger->Evaluate(TopScope(Country(0))));
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "Error: and trigger [ Scoped object of type 'country' is not valid ]"), 1)
        << log.Dump();
    const std::unique_ptr<CAndTrigger> unsaved =
        ReadBlock("checks = {\n scope:never_saved_target = { test_always = yes } }");
    EXPECT_FALSE(unsaved->Evaluate(TopScope(Country(1))));
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "Failed context switch from:  file: triggers.txt line: 2"), 1) << log.Dump();
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "Undefined event target 'never_saved_target'"), 1) << log.Dump();

    // A value where a block belongs is reported, and the statements after it stay in the enclosing block.
    log.Clear();
    const std::unique_ptr<CAndTrigger> misread = ReadBlock("checks = { trigger_if = yes test_always = yes }");
    EXPECT_EQ(Tree(*misread), "and[trigger_if,test_always]");
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "Expected \"trigger_if = {\", but got \"trigger_if = yes\"."), 1)
        << log.Dump();
}

TEST(Trigger, Tooltips)
{
    const std::unique_ptr<CAndTrigger> trigger =
        ReadBlock("checks = { test_always = yes and = { test_country_id = 4 test_always = no } root = { "
                  "test_country_id = 3 } }");
    const CMarrunTopScope top = TopScope(Country(4));
    EXPECT_EQ(trigger->GetTooltipText(top), "(*) always\n(*) country 4\n(X) never\n(X) In Land 4:\n   (X) country 3");
    EXPECT_EQ(trigger->GetFailedTooltipText(top), "(X) never");

    // A hidden scope change shows its children only.
    const std::unique_ptr<CAndTrigger> hidden = ReadBlock("checks = { hidden:root = { test_country_id = 4 } }");
    EXPECT_EQ(Tree(*hidden), "and[context_trigger(root)[test_country_id]]");
    EXPECT_TRUE(static_cast<const CMarrunContextTrigger*>(hidden->GetChildren()[0])->IsHidden());
    EXPECT_EQ(hidden->GetTooltipText(top), "(*) country 4");
}

TEST(Trigger, DebugLogDetails)
{
    CScopedRecordingLogger log;
    const std::unique_ptr<CAndTrigger> trigger =
        ReadBlock("checks = { debug_log_details = details test_always = yes test_always = no }");
    EXPECT_FALSE(trigger->Evaluate(TopScope(Country(1))));
    EXPECT_EQ(log.GetTexts(LOG_KESTROM_DEBUG),
              (std::vector<std::string>{"Trigger, details: false\n", "true: always\nfalse: never\n"}))
        << log.Dump();
}

TEST(TriggerRegistry, DuplicatesAndDocumentation)
{
    CScopedRecordingLogger log;
    CTriggerRegistry registry;
    // Built-in keywords only, so that the order of the table does not depend on which tokens a run made first.
    registry.RegisterTriggerByToken(LookupKeywordToken("and"), new CTriggerEntry<CAndTrigger>("all inside"));
    registry.RegisterTriggerByToken(LookupKeywordToken("is_ai"), new CTriggerEntry<CTestInterfaceTrigger>("first"));
    registry.RegisterTriggerByToken(LookupKeywordToken("is_ai"), new CTriggerEntry<CTestInterfaceTrigger>("second"));
    registry.RegisterTriggerByToken(LookupKeywordToken("treasury"), new CTriggerEntry<CTestPositiveTrigger>("money"));
    registry.RegisterTriggerByToken(LookupKeywordToken("is_capital"),
                                    new CTriggerEntry<CTestCountryIdTrigger>("capital"));
    registry.RegisterTriggerByToken(LookupKeywordToken("capital"), new CTriggerEntry<CTestAlwaysTrigger>("plain"));
    registry.ReportDuplicateTokens();
    EXPECT_EQ(log.GetTexts(LOG_KESTROM_ERROR),
              std::vector<std::string>{
                  "Attempting to register a trigger with an already used token: is_ai. Using newest definition.\n"});
    EXPECT_TRUE(registry.HasTrigger(LookupKeywordToken("is_ai")));
    EXPECT_EQ(registry.CreateValueTrigger(LookupKeywordToken("is_ai")), nullptr);
    EXPECT_EQ(registry.WriteDocumentation(), ReadDataFile("triggers_documentation.txt"));
}

TEST(TriggerRegistry, ValidationEmptiesTheLiveList)
{
    class CFailingTrigger : public CTestAlwaysTrigger
    {
    public:
        bool PostValidate() override { return false; }
        void Resolve() override { ++m_Resolved; }
        int32_t m_Resolved = 0;
    };
    CScopedRecordingLogger log;
    CTriggerRegistry& registry = GetTriggerRegistry();
    CFailingTrigger failing;
    failing.SetKeywordToken(GetOrCreateKeywordToken("test_always"));
    failing.SetLocation(" file: a.txt line: 1");
    EXPECT_GE(failing.GetRegistryIndex(), 0);
    registry.ValidateAll();
    EXPECT_TRUE(registry.IsValidated());
    EXPECT_EQ(failing.m_Resolved, 1);
    EXPECT_EQ(
        log.Count(LOG_KESTROM_ERROR, "PostValidate of trigger 'test_always' returned false at  file: a.txt line: 1"), 1)
        << log.Dump();
    EXPECT_EQ(registry.GetLiveCount(), 0);
    EXPECT_EQ(failing.GetRegistryIndex(), -1);
    // Triggers made later are listed again for the next validation.
    CTestAlwaysTrigger later;
    EXPECT_EQ(later.GetRegistryIndex(), 0);
    CTestAlwaysTrigger moved(std::move(later));
    EXPECT_EQ(moved.GetRegistryIndex(), 0);
    EXPECT_EQ(later.GetRegistryIndex(), -1);
    EXPECT_EQ(registry.GetLiveCount(), 1);
}

TEST(TriggerRegistry, LiveListStaysWholeAcrossThreads)
{
    CTriggerRegistry& registry = GetTriggerRegistry();
    const int32_t before = registry.GetLiveCount();
    std::vector<std::thread> threads;
    std::vector<std::vector<std::unique_ptr<CMarrunTrigger>>> kept(8);
    for (int32_t thread = 0; thread < 8; ++thread)
    {
        threads.emplace_back([thread, &kept] {
            std::vector<std::unique_ptr<CMarrunTrigger>> made;
            for (int32_t round = 0; round < 2000; ++round)
            {
                made.push_back(std::make_unique<CTestAlwaysTrigger>());
                // Every third one is destroyed again, from the middle of what this thread holds.
                if (round % 3 == 2)
                    made.erase(made.begin() + static_cast<std::ptrdiff_t>(made.size() / 2));
            }
            kept[thread] = std::move(made);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    size_t alive = 0;
    for (const auto& made : kept)
        alive += made.size();
    const CQelArray<CMarrunTrigger*> live = registry.GetLiveTriggers();
    ASSERT_EQ(live.GetSize(), before + static_cast<int32_t>(alive));
    for (int32_t index = 0; index < live.GetSize(); ++index)
        ASSERT_EQ(live[index]->GetRegistryIndex(), index);
    for (const auto& made : kept)
        for (const auto& trigger : made)
            ASSERT_EQ(live[trigger->GetRegistryIndex()], trigger.get());
    kept.clear();
    EXPECT_EQ(registry.GetLiveCount(), before);
}

TEST(Trigger, EvaluationAllocatesNothing)
{
    // Eight saved targets, each named by a context trigger, beside an if chain and a comparison with math.
    CMarrunTopScope top;
    top.SetRoot(Country(1));
    std::string block = "checks = { trigger_if = { limit = { test_always = no } } trigger_else = { test_country_id "
                        "= 1 } 2.5 = { value = 2 add = 0.5 } ";
    for (uint32_t index = 0; index < 8; ++index)
    {
        const std::string name = "allocation_target_" + std::to_string(index);
        top.SaveEventTarget(name, Country(index + 10));
        block += "scope:" + name + " = { test_country_id = " + std::to_string(index + 10) + " } ";
    }
    block += "}";
    const std::unique_ptr<CAndTrigger> trigger = ReadBlock(block);
    ASSERT_EQ(trigger->GetChildren().GetSize(), 10);
    t_Allocations = 0;
    t_CountAllocations = true;
    bool result = true;
    for (int32_t round = 0; round < 100; ++round)
        result = trigger->Evaluate(top) && result;
    t_CountAllocations = false;
    EXPECT_TRUE(result);
    EXPECT_EQ(t_Allocations, 0);
}

TEST(Trigger, ListsOfUpTo1024MembersAreGatheredWithoutTheHeap)
{
    struct SCase
    {
        int32_t m_Bound;
        int32_t m_Members;
        int64_t m_Allocations;
    };
    // A bound of 1024 or less lives on the stack, beyond it one heap block of exactly the bound; an unknown bound
    // keeps 1024 in place.
    const SCase cases[] = {{1, 1, 0}, {1024, 1024, 0}, {1025, 1025, 1}, {-1, 1024, 0}, {0, 0, 0}};
    for (const SCase& c : cases)
    {
        int32_t capacity = 0;
        t_Allocations = 0;
        t_CountAllocations = true;
        RunWithTargetArray(c.m_Bound, [&](CQelArray<CScopeObjectReference>& targets) {
            for (int32_t index = 0; index < c.m_Members; ++index)
                targets.Add(Country(static_cast<uint32_t>(index + 1)));
            capacity = targets.GetCapacity();
        });
        t_CountAllocations = false;
        EXPECT_EQ(t_Allocations, c.m_Allocations) << c.m_Bound;
        if (c.m_Bound > 0)
        {
            EXPECT_EQ(capacity, c.m_Bound);
        }
    }

    // The any-trigger over a variable list of the top scope: 1024 members take nothing from the heap, 1025 one block.
    for (const int32_t members : {1024, 1025})
    {
        CMarrunTopScope top;
        top.SetRoot(Country(1));
        const uint16_t list = GetOrAssignScriptNameId("allocation_list");
        for (int32_t index = 0; index < members; ++index)
            top.GetVariables().AddToVariableList(list, Country(static_cast<uint32_t>(index + 1)));
        const std::unique_ptr<CAndTrigger> trigger =
            ReadBlock("checks = { any_in_local_list = { variable = allocation_list count = all test_always = yes } }");
        t_Allocations = 0;
        t_CountAllocations = true;
        const bool result = trigger->Evaluate(top);
        t_CountAllocations = false;
        EXPECT_TRUE(result);
        EXPECT_EQ(t_Allocations, members > 1024 ? 1 : 0) << members;
    }
}
