#include "script_argument.h"

#include "game_database.h"
#include "link_registry.h"
#include "marrun_effect.h"
#include "marrun_top_scope.h"
#include "qel_testing.h"
#include "saved_event_targets.h"
#include "script_system_test_support.h"
#include "settings/qel_script_names.h"
#include "trigger_registry.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace scripttest;

namespace
{
// A template read from "name = { ... }".
CMarrunScriptArgument ReadTemplate(const std::string& text)
{
    CScript script(text, false, "templates.txt");
    CReader& reader = script.Reader();
    reader.ReadNext();
    CMarrunScriptArgument argument(reader.GetKey().GetText());
    argument.Read(reader);
    return argument;
}

CQelArray<SScriptArgumentValue> Arguments(std::initializer_list<SScriptArgumentValue> values)
{
    CQelArray<SScriptArgumentValue> arguments;
    for (const SScriptArgumentValue& value : values)
        arguments.Add(value);
    return arguments;
}

// Templates the test effect below can use, by name.
std::map<std::string, CMarrunScriptArgument>& TestTemplates()
{
    static std::map<std::string, CMarrunScriptArgument> s_Templates;
    return s_Templates;
}

// "test_use_template = name": expands the template into an effect block of its own, as a scripted effect does.
class CTestUseTemplateEffect : public CMarrunEffect
{
public:
    void Read(CReader& reader, uint16_t scopeType) override
    {
        const std::string name = reader.GetValue().GetText();
        const auto found = TestTemplates().find(name);
        if (found == TestTemplates().end())
            return;
        m_Expanded = ReadTemplateExpansion(found->second, CQelArray<SScriptArgumentValue>(), std::string(), m_Location,
                                           [this, scopeType](CReader& expansion) {
                                               m_Block.Read(expansion, scopeType);
                                           }) == ETemplateExpansion::Read;
    }
    void Execute(const SScopeContext& context, SRandomState& random, bool& stop) const override
    {
        m_Block.Execute(context, random, stop);
    }

    bool m_Expanded = false;
    CMarrunEffectBlock m_Block;
};

// "test_save_target = name": saves the root under the name, persistently or not.
template <bool kPersistent>
class CTestSaveTargetEffect : public CMarrunEffect
{
public:
    void Read(CReader& reader, uint16_t) override { m_Name = GetOrAssignScriptNameId(reader.GetValue().GetText()); }
    void Execute(const SScopeContext& context, SRandomState&, bool&) const override
    {
        context.m_Saved->AddTarget(m_Name, context.m_Current->m_Scope, kPersistent);
    }
    uint16_t GetScopeType() const override { return kCountry; }
    uint16_t m_Name = 0;
};

const bool s_Registered = [] {
    GetEffectRegistry().RegisterEffect("test_use_template", new CEffectEntry<CTestUseTemplateEffect>("uses one"));
    GetEffectRegistry().RegisterEffect("test_save_target", new CEffectEntry<CTestSaveTargetEffect<true>>("saves"));
    GetEffectRegistry().RegisterEffect("test_save_temporary",
                                       new CEffectEntry<CTestSaveTargetEffect<false>>("saves for now"));
    return true;
}();
}  // namespace

TEST(ScriptArgument, ReadingTheSource)
{
    CScopedRecordingLogger log;
    struct SCase
    {
        const char* m_Text;
        const char* m_Source;
        std::vector<std::string> m_Occurrences;
    };
    const SCase cases[] = {
        {"give = { add_gold = $AMOUNT$ }", "add_gold = $AMOUNT$ ", {"AMOUNT@11-19"}},
        // One line break for each change of line, however many empty lines lie between.
        {"lines = {\n a = b\n\n\n c = { d = e }\n}", "\na = b \nc = { d = e } ", {}},
        {"quoted = { name = \"$NAME$_desc\" }", "name = \"$NAME$_desc\" ", {"NAME@8-14"}},
        {"twice = { $A$$B$ = $A$ }", "$A$$B$ = $A$ ", {"A@0-3", "B@3-6", "A@9-12"}},
        {"empty_name = { a = $$ }", "a = $$ ", {"@4-6"}},
        // A scripted constant is resolved before it lands in the source.
        {"@cost = 25\nconstant = { add_gold = @cost }", "add_gold = 25 ", {}},
    };
    for (const SCase& c : cases)
    {
        const CMarrunScriptArgument argument = ReadTemplate(c.m_Text);
        EXPECT_EQ(argument.GetSource(), c.m_Source) << c.m_Text;
        std::vector<std::string> occurrences;
        for (const SArgumentOccurrence& occurrence : argument.GetOccurrences())
            occurrences.push_back(occurrence.m_Name + "@" + std::to_string(occurrence.m_Start) + "-" +
                                  std::to_string(occurrence.m_End));
        EXPECT_EQ(occurrences, c.m_Occurrences) << c.m_Text;
    }
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, ""), 0) << log.Dump();

    // A lone "$" ends the search in its token.
    const CMarrunScriptArgument lone = ReadTemplate("lone = { a = cost$ b = $B$ }");
    EXPECT_EQ(lone.GetOccurrences().GetSize(), 1);
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "Missing $ to end argument around file: templates.txt line: 1"), 1)
        << log.Dump();
}

TEST(ScriptArgument, Compiling)
{
    CScopedRecordingLogger log;
    struct SCase
    {
        const char* m_Template;
        std::initializer_list<SScriptArgumentValue> m_Arguments;
        const char* m_Key;
        const char* m_Compiled;
        const char* m_Logged;
    };
    const SCase cases[] = {
        {"t = { x = $AMOUNT$ }", {{"AMOUNT", "5"}}, "", "x = 5 ", nullptr},
        {"t = { add_$WHAT$ = 5 }", {{"WHAT", "gold"}}, "", "add_gold = 5 ", nullptr},
        {"t = { name = \"$NAME$_desc\" }", {{"NAME", "bridge"}}, "", "name = \"bridge_desc\" ", nullptr},
        {"t = { $A$ = $A$ }", {{"A", "yes"}}, "", "yes = yes ", nullptr},
        {"t = { x = 1 }", {}, "limit", "limit = { x = 1  }", nullptr},
        {"t = { x = $AMOUNT$ }",
         {{"AMOUNT", "5"}, {"OTHER", "1"}, {"MORE", "2"}},
         "",
         nullptr,
         "Compiling source for t failed for unknown arguments: OTHER, MORE"},
        {"t = { $A$ = $B$ $A$ = 1 }", {}, "", nullptr, "Compiling source for t failed for missing arguments: A, B, A"},
        {"t = { x = 1 }", {{"A", "1"}}, "", nullptr, "Compiling source for t failed for unknown arguments: A"},
        // Names compare exactly.
        {"t = { x = $amount$ }",
         {{"AMOUNT", "5"}},
         "",
         nullptr,
         "Compiling source for t failed for unknown arguments: AMOUNT"},
    };
    for (const SCase& c : cases)
    {
        log.Clear();
        const CMarrunScriptArgument argument = ReadTemplate(c.m_Template);
        std::string out = "unchanged";
        const bool compiled = argument.Compile(Arguments(c.m_Arguments), c.m_Key, out);
        EXPECT_EQ(compiled, c.m_Compiled != nullptr) << c.m_Template;
        EXPECT_EQ(out, c.m_Compiled ? c.m_Compiled : "unchanged") << c.m_Template;
        if (c.m_Logged)
            EXPECT_EQ(log.GetTexts(LOG_KESTROM_ERROR), std::vector<std::string>{std::string(c.m_Logged) + "\n"})
                << c.m_Template;
        else
            EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, ""), 0) << c.m_Template << "\n" << log.Dump();
    }
}

TEST(ScriptArgument, SixteenNestedUsesAreRefused)
{
    ASSERT_TRUE(s_Registered);
    CScopedRecordingLogger log;
    TestTemplates()["loop"] = ReadTemplate("loop = { test_use_template = loop }");
    TestTemplates()["leaf"] = ReadTemplate("leaf = { test_save_target = nested_leaf }");
    TestTemplates()["outer"] = ReadTemplate("outer = { test_use_template = leaf }");

    // Fifteen levels are allowed.
    CMarrunEffectBlock block;
    CScript nested("effect = { test_use_template = outer }", false, "effects.txt");
    nested.Reader().ReadNext();
    block.Read(nested.Reader(), kCountry);
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, ""), 0) << log.Dump();
    CMarrunTopScope top;
    top.SetRoot(Country(3));
    block.ExecuteForTopScope(top);
    ASSERT_NE(top.FindSavedEventTarget(FindScriptNameId("nested_leaf")), nullptr);

    CMarrunEffectBlock loop;
    CScript script("effect = { test_use_template = loop }", false, "effects.txt");
    script.Reader().ReadNext();
    loop.Read(script.Reader(), kCountry);
    const std::vector<std::string> errors = log.GetTexts(LOG_KESTROM_ERROR);
    ASSERT_EQ(errors.size(), 17u) << log.Dump();
    // Each expansion is read from a file named after its use, so the locations nest.
    EXPECT_EQ(errors[0].rfind("Too deeply nested scripted block, might be a loop? Location:  file:  file: ", 0), 0u)
        << errors[0];
    EXPECT_NE(errors[0].find("effects.txt line: 1; loop line: 1; loop line: 1;"), std::string::npos) << errors[0];
    EXPECT_EQ(errors[1], "-  file: effects.txt line: 1\n");
    for (size_t index = 1; index < errors.size(); ++index)
        EXPECT_EQ(errors[index].rfind("- ", 0), 0u) << index;
    // Every level but the refused one expanded; the stack is empty again.
    int32_t depth = 0;
    for (const CMarrunEffectBlock* level = &loop; !level->GetChildren().IsEmpty();)
    {
        const auto* use = static_cast<const CTestUseTemplateEffect*>(level->GetChildren()[0]);
        ++depth;
        if (!use->m_Expanded)
            break;
        level = &use->m_Block;
    }
    EXPECT_EQ(depth, 16);
    EXPECT_TRUE(GetTemplateNestingStack().IsEmpty());
    TestTemplates().clear();
}

// Expanded uses in a tree of test_use_template effects.
int32_t CountExpanded(const CMarrunEffectBlock& block)
{
    int32_t count = 0;
    for (const CMarrunEffect* child : block.GetChildren())
    {
        const auto* use = static_cast<const CTestUseTemplateEffect*>(child);
        if (use->m_Expanded)
            count += 1 + CountExpanded(use->m_Block);
    }
    return count;
}

TEST(ScriptArgument, ATemplateUsingItselfTwiceStopsAtTheBudgetOfEachRead)
{
    ASSERT_TRUE(s_Registered);
    const int32_t budget = GetTemplateExpansionBudget();
    EXPECT_GE(budget, 1000);
    SetTemplateExpansionBudget(100);
    // Fifteen levels of two uses each would expand 65,534 times within the nesting limit.
    TestTemplates()["twice"] = ReadTemplate("twice = { test_use_template = twice test_use_template = twice }");
    for (int32_t read = 0; read < 2; ++read)
    {
        CScopedRecordingLogger log;
        CMarrunEffectBlock block;
        CScript script("effect = { test_use_template = twice }", false, "effects.txt");
        script.Reader().ReadNext();
        block.Read(script.Reader(), kCountry);
        // Each outermost read has a budget of its own and reports its end once; uses the nesting limit refused
        // count against it too.
        const int32_t expanded = CountExpanded(block);
        EXPECT_LE(expanded, 100) << read;
        EXPECT_GT(expanded, 50) << read;
        EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "Too many scripted block expansions in one read (more than 100), "
                                               "might be a loop? Location:  file: "),
                  1)
            << log.Dump();
        EXPECT_TRUE(GetTemplateNestingStack().IsEmpty());
    }
    SetTemplateExpansionBudget(budget);
    EXPECT_EQ(GetTemplateExpansionBudget(), budget);
    TestTemplates().clear();
}

TEST(EffectBlock, RunsForATopScopeAndKeepsPersistentTargets)
{
    CScopedRecordingLogger log;
    CScript script("effect = {\n test_save_target = kept\n test_save_temporary = dropped\n unknown_effect = { a = 1 "
                   "}\n}",
                   false, "effects.txt");
    script.Reader().ReadNext();
    CMarrunEffectBlock block;
    block.Read(script.Reader(), kCountry);
    EXPECT_EQ(block.GetChildren().GetSize(), 2);
    EXPECT_EQ(block.GetFirstChildScopeType(), kCountry);
    EXPECT_EQ(log.GetTexts(LOG_KESTROM_ERROR),
              std::vector<std::string>{"Unknown effect unknown_effect at  file: effects.txt line: 4\n"})
        << log.Dump();
    CMarrunTopScope top;
    top.SetRoot(Country(8));
    block.ExecuteForTopScope(top);
    ASSERT_NE(top.FindSavedEventTarget(FindScriptNameId("kept")), nullptr);
    EXPECT_EQ(top.FindSavedEventTarget(FindScriptNameId("kept"))->m_Reference, Country(8));
    EXPECT_EQ(top.FindSavedEventTarget(FindScriptNameId("dropped")), nullptr);
}

class EffectTemplateDatabaseTest : public CMountedFolderTest
{
protected:
    void TearDown() override
    {
        DestroyScriptedEffectTemplateDatabase();
        CMountedFolderTest::TearDown();
    }
};

TEST_F(EffectTemplateDatabaseTest, LoadsEveryFileAndFinalisesAfterAReload)
{
    WriteRealFile(m_Dir.GetPath() / "common/scripted_effects/a.txt",
                  "give_gold = { add_gold = $AMOUNT$ }\nshared = { first = yes }\n");
    WriteRealFile(m_Dir.GetPath() / "common/scripted_effects/b.txt", "shared = { second = yes }\nbad = yes\n");
    GetLinkRegistry().ResetResolvedForTests();

    // Through the descriptor the game appends to its database list.
    const CQelArray<SDatabaseObjectFunctions> list = GetScriptDatabaseList();
    const SDatabaseObjectFunctions* entry = nullptr;
    for (const SDatabaseObjectFunctions& candidate : list)
    {
        if (std::string(candidate.m_Name) == "CMarrunScriptedEffectTemplateDatabase")
            entry = &candidate;
    }
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->m_CanCreate());
    entry->m_Create();
    entry->m_Load();
    CMarrunScriptedEffectTemplateDatabase* database = GetScriptedEffectTemplateDatabase();
    ASSERT_NE(database, nullptr);

    const CMarrunScriptedEffectTemplate* give = database->GetByKey("give_gold");
    ASSERT_TRUE(give->IsValid());
    EXPECT_EQ(give->GetName(), "give_gold");
    EXPECT_EQ(give->GetSource(), "add_gold = $AMOUNT$ ");
    // The later definition replaces the earlier in place.
    const CMarrunScriptedEffectTemplate* shared = database->GetByKey("shared");
    EXPECT_EQ(shared->GetSource(), "second = yes ");
    EXPECT_EQ(shared->GetIndex(), 1);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Trying to add a duplicated key [shared] TSingleObjectGameDatabase"), 1)
        << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Malformed token: yes"), 1) << m_Log.Dump();
    // A missing name gives the null template.
    EXPECT_FALSE(database->GetByKey("no_such_template")->IsValid());
    EXPECT_EQ(database->GetByKey("no_such_template")->GetSource(), "");
    // The first load leaves the finalisation to the game, once every database is read; a reload finalises.
    EXPECT_FALSE(GetLinkRegistry().IsResolved());
    database->Reload("common/scripted_effects/a.txt");
    EXPECT_TRUE(GetLinkRegistry().IsResolved());
    EXPECT_TRUE(GetTriggerRegistry().IsValidated());
    EXPECT_EQ(database->GetByKey("give_gold")->GetIndex(), 0);
}
