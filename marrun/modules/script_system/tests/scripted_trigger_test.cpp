#include "scripted_trigger.h"

#include "marrun_top_scope.h"
#include "parser/token_tree.h"
#include "qel_testing.h"
#include "saved_event_targets.h"
#include "script_system_test_support.h"
#include "trigger_description.h"
#include "trigger_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace scripttest;

namespace
{
// "scripted_test_id = N": in a country, whether it is country N.
class CScriptedTestIdTrigger : public CMarrunTrigger
{
public:
    void Read(CReader& reader, uint16_t) override { reader.GetUnsignedValue(m_Id); }
    bool DoEvaluate(const CEventScope& scope, const CEventScope*, const CMarrunTopScope&,
                    CSavedEventTargets&) const override
    {
        return scope.m_Scope.m_Identity == m_Id;
    }
    uint32_t m_Id = 0;
};

// "any_test_member = { filter = { ... } ... }": a list trigger whose members are the current scope alone.
class CAnyTestMemberTrigger : public CAndTrigger
{
public:
    void ReadChild(CReader& reader, int32_t key, uint16_t scopeType) override
    {
        if (key == GetOrCreateKeywordToken("filter"))
        {
            m_Filter.ReadBlock(reader, scopeType, true);
            return;
        }
        CAndTrigger::ReadChild(reader, key, scopeType);
    }
    uint16_t GetTargetScopeType() const override { return kCountry; }
    bool DoEvaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                    CSavedEventTargets& saved) const override
    {
        return m_Filter.DoEvaluate(scope, prev, top, saved) && CAndTrigger::DoEvaluate(scope, prev, top, saved);
    }
    CAndTrigger m_Filter;
};

const bool s_Registered = [] {
    RegisterTrigger("scripted_test_id", new CTriggerEntry<CScriptedTestIdTrigger>("the country's id"));
    RegisterTrigger("any_test_member", new CTriggerEntry<CAnyTestMemberTrigger>("the current scope as a list"));
    return true;
}();

class ScriptedTriggerTest : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_Registered);
        CMountedFolderTest::SetUp();
        WriteRealFile(m_Dir.GetPath() / "common/scripted_triggers/a.txt",
                      "\xEF\xBB\xBF"
                      "has_id = { scripted_test_id = $ID$ }\n"
                      "has_both = {\n has_id = { ID = $ID$ }\n has_id = { ID = $OTHER$ }\n}\n"
                      "is_four = { scripted_test_id = 4 }\n"
                      "loops = { loops = yes }\n");
        WriteRealFile(m_Dir.GetPath() / "common/scripted_lists/a.txt",
                      "\xEF\xBB\xBF"
                      "fours = { base = test_member conditions = { is_four = yes } }\n"
                      "lost = { base = no_such_base conditions = { is_four = yes } }\n");
        for (const SDatabaseObjectFunctions& entry : GetScriptDatabaseList())
        {
            const std::string name = entry.m_Name;
            if (name == "CMarrunScriptedTriggerTemplateDatabase" || name == "CMarrunScriptedListTemplateDatabase")
            {
                ASSERT_TRUE(entry.m_CanCreate());
                entry.m_Create();
                entry.m_Load();
                entry.m_PostLoad();
            }
        }
        ASSERT_NE(GetScriptedTriggerTemplateDatabase(), nullptr);
        ASSERT_NE(GetScriptedListTemplateDatabase(), nullptr);
        m_Log.Clear();
    }

    void TearDown() override
    {
        DestroyScriptedTriggerTemplateDatabase();
        DestroyScriptedListTemplateDatabase();
        CMountedFolderTest::TearDown();
    }

    static std::unique_ptr<CAndTrigger> ReadChecks(const std::string& statements)
    {
        CScript script("checks = {\n" + statements + "\n}", false, "uses.txt");
        script.Reader().ReadNext();
        auto trigger = std::make_unique<CAndTrigger>();
        trigger->SetKeywordToken(GetOrCreateKeywordToken("and"));
        trigger->Read(script.Reader(), kCountry);
        return trigger;
    }

    static CMarrunTopScope TopScope(uint32_t country)
    {
        CMarrunTopScope top;
        top.SetRoot(Country(country));
        return top;
    }
};
}  // namespace

TEST_F(ScriptedTriggerTest, ArgumentsAndExpectedResults)
{
    struct SCase
    {
        const char* m_Use;
        bool m_InFour;
        bool m_InFive;
        const char* m_Error;
    };
    const SCase cases[] = {
        {"has_id = { ID = 4 }", true, false, nullptr},
        {"has_id = { ID = 5 }", false, true, nullptr},
        {"has_both = { ID = 4 OTHER = 4 }", true, false, nullptr},
        {"has_both = { ID = 4 OTHER = 5 }", false, false, nullptr},
        {"is_four = yes", true, false, nullptr},
        {"is_four = no", false, true, nullptr},
        // Arguments that do not fit expand to nothing, which holds.
        {"has_id = { WRONG = 4 }", true, true, "Compiling source for has_id failed for unknown arguments: WRONG"},
        {"has_id = yes", true, true, "Compiling source for has_id failed for missing arguments: ID"},
        {"is_four = maybe", true, false, "Malformed token: maybe"},
    };
    for (const SCase& c : cases)
    {
        m_Log.Clear();
        const std::unique_ptr<CAndTrigger> checks = ReadChecks(c.m_Use);
        ASSERT_EQ(checks->GetChildren().GetSize(), 1) << c.m_Use << "\n" << m_Log.Dump();
        const auto* use = dynamic_cast<const CMarrunScriptedTrigger*>(checks->GetChildren()[0]);
        ASSERT_NE(use, nullptr) << c.m_Use;
        EXPECT_TRUE(use->IsScriptedTrigger());
        EXPECT_STREQ(use->GetName(), "and");
        EXPECT_EQ(checks->Evaluate(TopScope(4)), c.m_InFour) << c.m_Use;
        EXPECT_EQ(checks->Evaluate(TopScope(5)), c.m_InFive) << c.m_Use;
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, c.m_Error ? c.m_Error : ""), c.m_Error ? 1 : 0) << c.m_Use << "\n"
                                                                                                 << m_Log.Dump();
    }
    // The expansion is read from a file named after the use, so its errors name both.
    m_Log.Clear();
    const std::unique_ptr<CAndTrigger> checks = ReadChecks("has_id = { ID = not_a_number }");
    EXPECT_EQ(checks->GetChildren()[0]->GetChildren().GetSize(), 1);
    m_Log.Clear();
    const std::unique_ptr<CAndTrigger> again = ReadChecks("has_id = { ID = \"4 unknown_statement = 1\" }");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "in file: \" file: uses.txt line: 2; has_id\""), 1) << m_Log.Dump();
}

TEST_F(ScriptedTriggerTest, AUseOfItselfStopsAtSixteenLevelsAndIsFalse)
{
    const std::unique_ptr<CAndTrigger> checks = ReadChecks("loops = yes");
    const std::vector<std::string> errors = m_Log.GetTexts(LOG_KESTROM_ERROR);
    ASSERT_EQ(errors.size(), 17u) << m_Log.Dump();
    EXPECT_EQ(errors[0].rfind("Too deeply nested scripted block, might be a loop? Location:  file:  file: ", 0), 0u)
        << errors[0];
    EXPECT_NE(errors[0].find("uses.txt line: 2; loops line: 1; loops line: 1;"), std::string::npos) << errors[0];
    EXPECT_EQ(errors[1], "-  file: uses.txt line: 2\n");
    for (size_t index = 1; index < errors.size(); ++index)
        EXPECT_EQ(errors[index].rfind("- ", 0), 0u) << index;
    EXPECT_TRUE(GetTemplateNestingStack().IsEmpty());
    // Fifteen levels expanded; the sixteenth use is empty and, refused, false, so every level above it is false.
    int32_t depth = 0;
    const CMarrunTrigger* level = checks->GetChildren()[0];
    while (level)
    {
        ++depth;
        const auto* use = dynamic_cast<const CMarrunScriptedTrigger*>(level);
        ASSERT_NE(use, nullptr);
        if (use->GetChildren().IsEmpty())
        {
            EXPECT_TRUE(use->WasRefusedAsTooDeep());
            break;
        }
        EXPECT_FALSE(use->WasRefusedAsTooDeep());
        level = use->GetChildren()[0];
    }
    EXPECT_EQ(depth, 16);
    EXPECT_FALSE(checks->Evaluate(TopScope(4)));
}

TEST_F(ScriptedTriggerTest, ScriptedListsFilterTheirBaseList)
{
    const std::unique_ptr<CAndTrigger> checks = ReadChecks("any_fours = { scripted_test_id = 4 }\nany_lost = { }");
    ASSERT_EQ(checks->GetChildren().GetSize(), 1) << m_Log.Dump();
    const auto* list = dynamic_cast<const CAnyTestMemberTrigger*>(checks->GetChildren()[0]);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(GetTokenText(list->GetKeywordToken()), "any_test_member");
    ASSERT_EQ(list->m_Filter.GetChildren().GetSize(), 1);
    EXPECT_NE(dynamic_cast<const CMarrunScriptedTrigger*>(list->m_Filter.GetChildren()[0]), nullptr);
    EXPECT_EQ(list->GetChildren().GetSize(), 1);
    EXPECT_TRUE(checks->Evaluate(TopScope(4)));
    EXPECT_FALSE(checks->Evaluate(TopScope(5)));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Error: Unknwon trigger 'any_lost'"), 1) << m_Log.Dump();
}

TEST_F(ScriptedTriggerTest, ValidationFindsMissingTemplatesAndAsksAboutOwnDescriptions)
{
    SScriptSystemSetup setup = MakeTestSetup();
    setup.m_HasOwnDescription = [](const char* keyword) { return std::string(keyword) == "is_four"; };
    CScopedScriptSetup withHook(setup);
    const std::unique_ptr<CAndTrigger> checks = ReadChecks("is_four = yes\nhas_id = { ID = 4 }");
    GetTriggerRegistry().ValidateAll();
    const auto* own = static_cast<const CMarrunScriptedTrigger*>(checks->GetChildren()[0]);
    const auto* plain = static_cast<const CMarrunScriptedTrigger*>(checks->GetChildren()[1]);
    EXPECT_TRUE(own->HasOwnDescription());
    EXPECT_STREQ(own->GetName(), "is_four");
    EXPECT_FALSE(plain->HasOwnDescription());
    EXPECT_STREQ(plain->GetName(), "and");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "PostValidate"), 0) << m_Log.Dump();
}

TEST_F(ScriptedTriggerTest, AUseWrittenNoInvertsItsDescription)
{
    const std::unique_ptr<CAndTrigger> checks = ReadChecks("is_four = no");
    struct SCase
    {
        uint32_t m_Country;
        bool m_Result;
        int32_t m_Met;
    };
    for (const SCase& c : {SCase{4, false, 0}, SCase{5, true, 1}})
    {
        NMarrunTriggerDescription::CDefaultVisitor root;
        EXPECT_EQ(DescribeInTopScope(*checks, TopScope(c.m_Country), root), c.m_Result) << c.m_Country;
        ASSERT_EQ(root.GetChildren().GetSize(), 1);
        const NMarrunTriggerDescription::CDefaultVisitor& use = *root.GetChildren()[0]->GetChildren()[0];
        EXPECT_TRUE(use.GetRecord().m_Negate);
        EXPECT_EQ(use.GetMet(), c.m_Met) << c.m_Country;
        ASSERT_EQ(use.GetChildren().GetSize(), 1);
        EXPECT_EQ(use.GetChildren()[0]->GetMet(), c.m_Met) << c.m_Country;
    }
}
