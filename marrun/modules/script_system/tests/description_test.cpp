// Dynamic descriptions, saved scopes in localised statements, and the list effects, read from real files.
#include "control_effects.h"
#include "control_triggers.h"
#include "dynamic_description.h"
#include "effect_description_visitor.h"
#include "marrun_top_scope.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "qel_data_factory.h"
#include "qel_localize.h"
#include "qel_testing.h"
#include "saved_event_targets.h"
#include "saved_scope_localization.h"
#include "script_system_test_support.h"
#include "settings/qel_script_names.h"
#include "trigger_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace scripttest;

namespace
{
const std::string kBom = "\xEF\xBB\xBF";
int32_t g_DescNumber = 0;
int32_t g_ListSize = 0;
std::vector<uint32_t> g_Executed;
std::vector<uint32_t> g_Described;

// "desc_holds = yes|no".
class CDescHoldsTrigger : public CMarrunSimpleAssignTrigger
{
public:
    bool ReadSimpleAssign(const SScriptToken& value) override { return value.GetBool(m_Value); }
    bool DoEvaluate(const CEventScope&, const CEventScope*, const CMarrunTopScope&, CSavedEventTargets&) const override
    {
        return m_Value;
    }
    bool m_Value = false;
};

// "desc_number = N".
class CDescNumberTrigger : public CMarrunSimpleAssignTrigger
{
public:
    bool ReadSimpleAssign(const SScriptToken& value) override
    {
        m_Number = std::atoi(value.GetText());
        return true;
    }
    bool DoEvaluate(const CEventScope&, const CEventScope*, const CMarrunTopScope&, CSavedEventTargets&) const override
    {
        return g_DescNumber == m_Number;
    }
    int32_t m_Number = 0;
};

// "list_odd = yes": the current value scope is odd.
class CListOddTrigger : public CMarrunSimpleAssignTrigger
{
public:
    bool ReadSimpleAssign(const SScriptToken& value) override { return value.GetBool(m_Value); }
    bool DoEvaluate(const CEventScope& scope, const CEventScope*, const CMarrunTopScope&,
                    CSavedEventTargets&) const override
    {
        return ((scope.m_Scope.m_Identity / 1000) % 2 == 1) == m_Value;
    }
    bool m_Value = false;
};

// The numbers 1 to g_ListSize as value scopes.
template <typename TBase>
class CNumberListEffect : public TBase
{
public:
    CNumberListEffect() : TBase(SCOPE_TYPE_VALUE) {}
    int32_t GetMaxTargetCount(const SScopeContext&) const override { return g_ListSize; }
    void FillTargets(const CAndTrigger& condition, const SScopeContext& context,
                     CQelArray<CScopeObjectReference>& targets) const override
    {
        CEventScope item;
        for (int32_t number = 1; number <= g_ListSize; ++number)
        {
            item.m_Scope = CScopeObjectReference::MakeValue(CFixedPoint::FromInt(number));
            if (condition.EvaluateChecked(item, context.m_Current, *context.m_Top, *context.m_Saved))
                targets.Add(item.m_Scope);
        }
    }
};

// "list_record = yes": remembers the current value when run and when described.
class CListRecordEffect : public CStringEffect
{
public:
    void Execute(const SScopeContext& context, SRandomState&, bool&) const override
    {
        g_Executed.push_back(context.m_Current->m_Scope.m_Identity / 1000);
    }
    bool DescribeSelf(const SScopeContext& context, SRandomState&, bool&,
                      CEffectDescriptionVisitorInterface&) const override
    {
        g_Described.push_back(context.m_Current->m_Scope.m_Identity / 1000);
        return false;
    }
};

const bool s_Registered = [] {
    RegisterTrigger("desc_holds", new CTriggerEntry<CDescHoldsTrigger>("yes or no"));
    RegisterTrigger("desc_number", new CTriggerEntry<CDescNumberTrigger>("the number"));
    RegisterTrigger("list_odd", new CTriggerEntry<CListOddTrigger>("odd values"));
    CEffectRegistry& effects = GetEffectRegistry();
    effects.RegisterEffect("every_test_number", new CEffectEntry<CNumberListEffect<CEveryInListEffect>>("numbers"));
    effects.RegisterEffect("random_test_number", new CEffectEntry<CNumberListEffect<CRandomInListEffect>>("a number"));
    effects.RegisterEffect("list_record", new CEffectEntry<CListRecordEffect>("records the value"));
    return true;
}();

class DescriptionTest : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        CMountedFolderTest::SetUp();
        g_DescNumber = 0;
        g_Executed.clear();
        g_Described.clear();
        m_Top.SetRoot(Country(3));
    }

    // Every statement of the file read into one description, as an event reads "desc" statements.
    std::unique_ptr<CDynamicDescription> ReadDescription(const std::string& text)
    {
        m_Dir.WriteFile("desc.txt", kBom + text);
        CTextLexer lexer("desc.txt", LEXER_MODE_TEXT);
        CReader reader(&lexer, false);
        auto description = std::make_unique<CDynamicDescription>(kCountry);
        while (reader.PeekType() != SCRIPT_TOKEN_END)
        {
            reader.ReadNext();
            description->Read(reader);
        }
        return description;
    }

    std::unique_ptr<CMarrunEffectBlock> ReadEffects(const std::string& text)
    {
        m_Dir.WriteFile("effects.txt", kBom + text);
        CTextLexer lexer("effects.txt", LEXER_MODE_TEXT);
        CReader reader(&lexer, false);
        auto block = std::make_unique<CMarrunEffectBlock>();
        block->Read(reader, kCountry);
        return block;
    }

    CMarrunTopScope m_Top;
};

TEST_F(DescriptionTest, TextsAreChosenJoinedAndRecorded)
{
    struct SCase
    {
        const char* m_Text;
        const char* m_Result;
    };
    const SCase cases[] = {
        {"desc = ONE", "ONE"},
        {"desc = { desc = ONE desc = TWO }", "ONE TWO"},
        {"desc = { every_valid = ONE triggered_desc = { trigger = { desc_holds = no } desc = TWO } desc = THREE }",
         "ONE THREE"},
        {"desc = { triggered_desc = { trigger = { desc_holds = no } desc = { desc = NESTED } } }", ""},
        {"desc = { first_valid = { triggered_desc = { trigger = { desc_holds = no } desc = A } desc = B desc = C } }",
         "B"},
        // A switch is always valid: a first_valid that starts with one stops there, even when no case holds.
        {"desc = { first_valid = { switch = { trigger = desc_number 5 = FIVE } desc = LATER } }", ""},
        {"desc = { switch = { trigger = desc_number 0 = ZERO 1 = ONE fallback = OTHER } }", "ZERO"},
        {"desc = { switch = { trigger = desc_number 1 = ONE fallback = { desc = OTHER desc = MORE } } }", "OTHER MORE"},
        {"desc = { random_valid = { count = 0 desc = A desc = B } }", ""},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(ReadDescription(c.m_Text)->GetText(m_Top, nullptr), c.m_Result) << c.m_Text << m_Log.Dump();

    CQelArray<std::string> used;
    ReadDescription("desc = { desc = A switch = { trigger = desc_number 0 = B } desc = C }")->GetText(m_Top, &used);
    ASSERT_EQ(used.GetSize(), 3);
    EXPECT_EQ(used[0] + used[1] + used[2], "ABC");
}

TEST_F(DescriptionTest, RandomValidPicksEachValidChildOnceBySeed)
{
    const auto description = ReadDescription(
        "desc = { random_valid = { count = 3 desc = A triggered_desc = { trigger = { desc_holds = no } desc = X } "
        "desc = B } }");
    std::set<std::string> orders;
    for (int32_t seed = 0; seed < 40; ++seed)
    {
        m_Top.SetSeed(seed);
        const std::string text = description->GetText(m_Top, nullptr);
        EXPECT_TRUE(text == "A B" || text == "B A") << text;
        EXPECT_EQ(description->GetText(m_Top, nullptr), text);
        orders.insert(text);
    }
    EXPECT_EQ(orders.size(), 2u);
}

TEST_F(DescriptionTest, ReadingReportsSecondBlocksPicturesAndStrayKeys)
{
    const auto description = ReadDescription("desc = FIRST\ndesc = { trigger = { desc_holds = no } }\n");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "There should be only one special desc.  file: desc.txt line: 2"), 1)
        << m_Log.Dump();
    // The block's trigger joined the plain key's single desc, which now shows nothing.
    EXPECT_EQ(description->GetText(m_Top, nullptr), "");
    m_Log.Clear();
    ReadDescription("desc = { picture = { } desc = A }\ndesc = { triggered_desc = { desc = A colour = red } }\n");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Do we really need conditional pictures? It's possible to implement, but "
                                             "isn't done right now."),
              1)
        << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "The body of triggered_desc can only take desc and/or trigger.  file: "
                                             "desc.txt line: 2"),
              1);
}

// ---------------------------------------------------------------------------------------------------------
// Saved scopes in localised statements

struct STestThing
{
    uint32_t m_Id = 0;
};
int32_t g_HookCalls = 0;

const void* PromoteThing(const void*, const SQelDataCallArgs& args)
{
    const CQelDataValue* argument = args.GetArgument(0);
    return argument ? argument->GetAs<STestThing>() : nullptr;
}

bool GetThingId(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    value->Set(static_cast<int32_t>(static_cast<const STestThing*>(object)->m_Id));
    return true;
}

SScriptDataValue ThingOfScope(const CScopeObjectReference& scope, const char*)
{
    ++g_HookCalls;
    CQelDataValue value;
    value.Set(STestThing{scope.m_Identity});
    return SScriptDataValue(value, GetDataTypeId<STestThing>(), &PromoteThing, &ReturnArgumentValue);
}

TEST_F(DescriptionTest, SavedScopesStartStatementsOncePerText)
{
    StartDataSystem();
    RegisterDataTypeName(GetDataTypeId<STestThing>(), "TestThing");
    RegisterDataGetter<STestThing>("GetId", 0, GetDataTypeId<int32_t>(), &GetThingId);
    const std::string texts = kBom + "l_english:\n"
                                     " SAVED_THING:0 \"Thing [my_thing.GetId] and [my_thing.GetId], [my_thing]\"\n"
                                     " GHOST_THING:0 \"Ghost [ghost.GetId]\"\n"
                                     " EMPTY_THING:0 \"Empty [empty.GetId]\"\n";
    ParseLocalizationBuffer(texts.data(), texts.size(), "saved_l_english.yml", false);
    SScriptSystemSetup setup = MakeTestSetup();
    setup.m_GetScopeDataValue = &ThingOfScope;
    CScopedScriptSetup installed(setup);
    m_Top.SaveEventTarget("my_thing", Country(42));
    m_Top.SaveEventTarget("empty", CScopeObjectReference::MakeGame(kCountry, 9));
    m_Top.SaveEventTarget(GetOrAssignScriptNameId("empty"), CScopeObjectReference());
    g_HookCalls = 0;
    EXPECT_EQ(LocalizeForTopScope("SAVED_THING", m_Top), "Thing 42 and 42, ");
    EXPECT_EQ(g_HookCalls, 1);
    m_Log.Clear();
    EXPECT_EQ(LocalizeForTopScope("GHOST_THING", m_Top), "Ghost [ghost.GetId]");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not find promote for 'ghost' in 'ghost.GetId'"), 1) << m_Log.Dump();
    EXPECT_EQ(LocalizeForTopScope("EMPTY_THING", m_Top), "Empty [empty.GetId]");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not find promote for 'empty' in 'empty.GetId'"), 1);

    // The function of every value gives its argument, and nothing past the arguments.
    CQelArray<CQelDataValue> values;
    values.Add(CQelDataValue());
    values[0].Set(int32_t{5});
    CQelDataValue out;
    EXPECT_TRUE(ReturnArgumentValue(nullptr, &out, SQelDataCallArgs{&values, 0, nullptr}));
    EXPECT_EQ(*out.GetAs<int32_t>(), 5);
    out.Set(int32_t{7});
    EXPECT_FALSE(ReturnArgumentValue(nullptr, &out, SQelDataCallArgs{&values, 1, nullptr}));
    EXPECT_EQ(*out.GetAs<int32_t>(), 7);
}

// ---------------------------------------------------------------------------------------------------------
// List effects

TEST_F(DescriptionTest, ListEffectsTryAlternativesInOrderAndReachTheHeapBeyondTheirRoom)
{
    g_ListSize = 6;
    // No odd-and-even number: the first alternative (odd) decides, the second is not tried.
    ReadEffects("every_test_number = { limit = { list_odd = yes list_odd = no } alternative_limit = { list_odd = yes }"
                " alternative_limit = { list_odd = no } list_record = yes }")
        ->ExecuteForTopScope(m_Top);
    EXPECT_EQ(g_Executed, (std::vector<uint32_t>{1, 3, 5}));
    // Beyond the room in place the candidates go to the heap.
    g_ListSize = 2000;
    g_Executed.clear();
    ReadEffects("every_test_number = { list_record = yes }")->ExecuteForTopScope(m_Top);
    ASSERT_EQ(g_Executed.size(), 2000u);
    EXPECT_EQ(g_Executed.back(), 2000u);
    g_ListSize = 0;
    g_Executed.clear();
    ReadEffects("every_test_number = { list_record = yes }")->ExecuteForTopScope(m_Top);
    EXPECT_TRUE(g_Executed.empty());
}

TEST_F(DescriptionTest, ARandomListEffectDescribesTheMemberItsExecutionPicks)
{
    g_ListSize = 9;
    const auto block = ReadEffects("random_test_number = { list_record = yes }");
    std::set<uint32_t> picked;
    for (int32_t seed = 0; seed < 50; ++seed)
    {
        m_Top.SetSeed(seed);
        g_Executed.clear();
        g_Described.clear();
        block->ExecuteForTopScope(m_Top);
        CMarrunEffectDescriptionVisitor visitor(0);
        block->DescribeForScope(m_Top, visitor);
        ASSERT_EQ(g_Executed.size(), 1u);
        EXPECT_EQ(g_Described, g_Executed) << seed;
        picked.insert(g_Executed[0]);
    }
    EXPECT_GT(picked.size(), 5u);
}
}  // namespace
