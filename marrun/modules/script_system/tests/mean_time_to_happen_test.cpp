#include "mean_time_to_happen.h"

#include "marrun_top_scope.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "qel_localize.h"
#include "qel_testing.h"
#include "saved_event_targets.h"
#include "script_system_test_support.h"
#include "scripted_modifier.h"

#include <gtest/gtest.h>

using namespace scripttest;

namespace
{
// The game's kind of modifier in small: "test_modifier = { factor = F add = A holds = yes|no }".
class CTestGameModifier : public CValueModifier
{
public:
    void ReadMember(CReader& reader, int32_t key, uint16_t scopeType) override
    {
        const std::string name = reader.GetKey().GetText();
        if (name == "factor")
            reader.GetInt64Value(m_Factor);
        else if (name == "add")
            reader.GetInt64Value(m_Add);
        else if (name == "holds")
            reader.GetBoolValue(m_Holds);
        else
            CValueModifier::ReadMember(reader, key, scopeType);
    }
    void WriteTooltip(std::string& out, const CEventScope&, const CEventScope*, const CMarrunTopScope&,
                      CSavedEventTargets&) const override
    {
        out += "game modifier";
    }
    bool Apply(CFixedPoint& value, const CEventScope&, const CEventScope*, const CMarrunTopScope&,
               CSavedEventTargets&) const override
    {
        if (!m_Holds)
            return false;
        value = CFixedPoint::FromRaw(value.GetRaw() * m_Factor.GetRaw() / 1000);
        value = value + m_Add;
        return true;
    }

    CFixedPoint m_Factor = CFixedPoint::FromInt(1);
    CFixedPoint m_Add;
    bool m_Holds = true;
};

CValueModifier* CreateTestGameModifier(CReader& reader, int32_t key, uint16_t scopeType)
{
    if (std::string(reader.GetKey().GetText()) != "test_modifier")
        return nullptr;
    CValueModifier* modifier = new CTestGameModifier();
    modifier->Read(reader, scopeType);
    return modifier;
}

SScriptSystemSetup MakeSetupWithGameModifiers()
{
    SScriptSystemSetup setup = MakeTestSetup();
    setup.m_MeanTimeToHappenHook = &CreateTestGameModifier;
    return setup;
}

class MeanTimeToHappenTest : public CRecordingLoggerTest
{
protected:
    CFixedPoint ReadAndEvaluate(CMarrunMeanTimeToHappen& value, const std::string& block)
    {
        CScript script("mtth = { " + block + " }");
        script.Reader().ReadNext();
        value.Read(script.Reader());
        return value.Evaluate(m_Top);
    }
    CFixedPoint ReadAndEvaluate(const std::string& block)
    {
        CMarrunMeanTimeToHappen value(0);
        return ReadAndEvaluate(value, block);
    }

    CScopedScriptSetup m_Setup{MakeSetupWithGameModifiers()};
    CMarrunTopScope m_Top;
};

TEST_F(MeanTimeToHappenTest, BaseKeysAndModifiersInTheirOrder)
{
    struct SCase
    {
        const char* m_Block;
        int64_t m_Thousandths;
    };
    const SCase cases[] = {
        {"", 1000},
        {"days = 3", 3000},
        {"days = 2.5", 2000},
        {"months = 2", 60000},
        {"years = 1", 365000},
        {"factor = 0.5", 500},
        {"base = 1.25", 1250},
        // The last key of the five wins.
        {"days = 3 years = 1 base = 7", 7000},
        // The minimum applies before the factor halves the value.
        {"base = 10 min = 20 test_modifier = { factor = 0.5 }", 10000},
        {"base = 1 test_modifier = { add = 10 } max = 5", 5000},
        {"base = 1 max = 5 test_modifier = { add = 10 }", 11000},
        {"base = 3 min = { value = 4 desc = at_least } min = 2", 4000},
        // A modifier whose trigger fails changes nothing.
        {"base = 2 test_modifier = { factor = 3 holds = no }", 2000},
        {"base = 10 max = -1.5", -1500},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(ReadAndEvaluate(c.m_Block).GetRaw(), c.m_Thousandths) << c.m_Block;
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, ""), 0) << m_Log.Dump();
}

TEST_F(MeanTimeToHappenTest, AiChanceKeepsItsOwnFactor)
{
    CAIMTTHChance chance(0);
    EXPECT_EQ(ReadAndEvaluate(chance, "factor = 2").GetRaw(), 1000);
    EXPECT_EQ(chance.GetFactor().GetRaw(), 2000);
    CAIMTTHChance withBase(0);
    EXPECT_EQ(ReadAndEvaluate(withBase, "base = 4 factor = 0.5 min = 6").GetRaw(), 6000);
    EXPECT_EQ(withBase.GetFactor().GetRaw(), 500);
}

TEST_F(MeanTimeToHappenTest, ReadingErrorsNameTheKeyAndThePlace)
{
    EXPECT_EQ(ReadAndEvaluate("base = 2\nnot_a_modifier = { days = 4 }\ndays = 3").GetRaw(), 3000);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "unknown command 'not_a_modifier' for MTTH in file test.txt line : 2"), 1)
        << m_Log.Dump();

    CMarrunMeanTimeToHappen missing(0);
    EXPECT_EQ(ReadAndEvaluate(missing, "base = 2 min = { desc = nothing_else }").GetRaw(), 2000);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Missing value for min modifier at file: test.txt line: 1"), 1)
        << m_Log.Dump();
    // The modifier stays in the list.
    EXPECT_EQ(missing.GetModifiers().GetSize(), 1);

    // A game modifier whose value is no block is reported, and the statements after it stay with the block.
    EXPECT_EQ(ReadAndEvaluate("test_modifier = 5 days = 4").GetRaw(), 4000);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Expected \"test_modifier = {\", but got \"test_modifier = 5\""), 1);
    EXPECT_EQ(ReadAndEvaluate("max = { value = 1 wrong = 2 }").GetRaw(), 1000);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed to read 'wrong' for value modifier at"), 1);
}

TEST_F(MeanTimeToHappenTest, BreakdownShowsTheBaseAndEachModifier)
{
    SetCurrentLanguage("l_english");
    const std::string texts = "\xEF\xBB\xBFl_english:\n"
                              " BASE_COLON:0 \"Base: $VALUE$\"\n"
                              " OWN_BASE:0 \"Start $VALUE$\"\n"
                              " MARRUN_MIN_VALUE_MODIFIER:0 \"At least $VALUE$\"\n"
                              " MARRUN_MAX_VALUE_MODIFIER:0 \"At most $VALUE$\"\n";
    ParseLocalizationBuffer(texts.data(), texts.size(), "mtth_l_english.yml", false);
    CMarrunMeanTimeToHappen value(0);
    ReadAndEvaluate(value, "base = 2 min = 3 test_modifier = { add = 1 } max = 10");
    EXPECT_EQ(value.GetBreakdownText(m_Top, ""), "Base: 2\nAt least 3\ngame modifier\nAt most 10");
    EXPECT_EQ(value.GetBreakdownText(m_Top, "OWN_BASE"), "Start 2\nAt least 3\ngame modifier\nAt most 10");
    CMarrunMeanTimeToHappen zero(0);
    ReadAndEvaluate(zero, "base = 0 max = 1");
    EXPECT_EQ(zero.GetBreakdownText(m_Top, ""), "At most 1");
}

class ScriptedModifierTest : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CMountedFolderTest::SetUp());
        m_Dir.WriteFile("common/scripted_modifiers/modifiers.txt",
                        "\xEF\xBB\xBF"
                        "scale_by = { test_modifier = { factor = $F$ } min = $LOW$ }\n"
                        "with_typo = { test_modifer = { add = 1 } test_modifier = { add = 2 } }\n"
                        "two_levels = { scale_by = { F = 3 LOW = 0 } max = 100 }\n");
        CreateScriptedModifierTemplateDatabase();
        GetScriptedModifierTemplateDatabase()->Load();
    }
    void TearDown() override
    {
        DestroyScriptedModifierTemplateDatabase();
        CMountedFolderTest::TearDown();
    }
    int64_t Evaluate(const std::string& block)
    {
        CMarrunMeanTimeToHappen value(0);
        CScript script("mtth = { " + block + " }");
        script.Reader().ReadNext();
        value.Read(script.Reader());
        return value.Evaluate(m_Top).GetRaw();
    }

    CScopedScriptSetup m_Setup{MakeSetupWithGameModifiers()};
    CMarrunTopScope m_Top;
};

TEST_F(ScriptedModifierTest, TemplatesExpandWithTheirArgumentsIntoModifiers)
{
    EXPECT_EQ(Evaluate("base = 3 scale_by = { F = 2 LOW = 1 }"), 6000);
    EXPECT_EQ(Evaluate("base = 3 scale_by = { F = 0.1 LOW = 5 }"), 5000);
    EXPECT_EQ(Evaluate("base = 10 two_levels = yes"), 30000);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, ""), 0) << m_Log.Dump();

    // A key of the expansion that no modifier knows is reported with the use's place; the rest applies.
    EXPECT_EQ(Evaluate("base = 1\nwith_typo = yes"), 3000);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Unknown modifier 'test_modifer', referenced at  file: test.txt line: 2"),
              1)
        << m_Log.Dump();
    // A name without a template is no modifier.
    EXPECT_EQ(Evaluate("base = 1 no_such_template = { F = 2 }"), 1000);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "unknown command 'no_such_template' for MTTH"), 1);
}
}  // namespace
