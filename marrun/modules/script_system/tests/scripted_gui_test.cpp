#include "scripted_gui.h"

#include "files/file.h"
#include "marrun_gamestate.h"
#include "marrun_session.h"
#include "marrun_session_types.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "qel_context_owner.h"
#include "qel_data_factory.h"
#include "qel_deterministic_random.h"
#include "qel_testing.h"
#include "script_system_test_support.h"
#include "settings/qel_script_names.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace scripttest;

namespace
{
// What "test_record = yes" saw when it ran.
struct SRecordedRun
{
    std::thread::id m_Thread;
    int32_t m_AccessKind;
    std::string m_Site;
    int32_t m_Seed;
    CScopeObjectReference m_Root;
};

std::mutex g_RunsMutex;
std::vector<SRecordedRun> g_Runs;

size_t CountRuns()
{
    std::lock_guard<std::mutex> lock(g_RunsMutex);
    return g_Runs.size();
}

class CTestRecordEffect : public CMarrunEffect
{
public:
    void Read(CReader& reader, uint16_t) override { reader.GetBoolValue(m_Value); }
    void Execute(const SScopeContext& context, SRandomState&, bool&) const override
    {
        std::lock_guard<std::mutex> lock(g_RunsMutex);
        g_Runs.push_back(SRecordedRun{std::this_thread::get_id(), GetGameStateAccessKind(), GetGameStateAccessSite(),
                                      context.m_Top->GetSeed(), context.m_Current->m_Scope});
    }
    std::string GetTooltipLine(const SScopeContext&, SRandomState&, bool&) const override { return "records a run"; }
    bool m_Value = false;
};

const bool s_Registered = [] {
    GetEffectRegistry().RegisterEffect("test_record", new CEffectEntry<CTestRecordEffect>("records its runs"));
    return true;
}();

// The test game with the scope keywords of typed declarations.
SScriptSystemSetup MakeGuiSetup()
{
    SScriptSystemSetup setup = MakeTestSetup();
    setup.m_TypeKeywordToScopeType = [](int32_t token, CReader&) -> uint16_t {
        return token == CountryKeyword() ? kCountry : 0;
    };
    return setup;
}

class ScriptedGuiTest : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CMountedFolderTest::SetUp());
        m_Dir.WriteFile("common/scripted_guis/guis.txt", "\xEF\xBB\xBF"
                                                         "raise_tax = {\n"
                                                         "\tscope = country\n"
                                                         "\tis_shown = { test_always = yes }\n"
                                                         "\tis_valid = { test_country_id = 3 }\n"
                                                         "\teffect = { test_record = yes }\n"
                                                         "\tsaved_scopes = { gui_target gui_other }\n"
                                                         "}\n"
                                                         "late_scope = {\n"
                                                         "\teffect = { test_record = yes }\n"
                                                         "\tscope = country\n"
                                                         "}\n");
        CreateScriptedGuiDatabase();
        GetScriptedGuiDatabase()->Load();
        m_Factory = &StartDataSystem();
        {
            std::lock_guard<std::mutex> lock(g_RunsMutex);
            g_Runs.clear();
        }
    }
    void TearDown() override
    {
        StopDataSystem();
        DestroyScriptedGuiDatabase();
        CMountedFolderTest::TearDown();
    }

    const void* GetGui(const char* key)
    {
        const CQelDataValue name{std::string(key)};
        return m_Factory->CallGlobalPromote("GetScriptedGui", &name, 1);
    }

    // "Execute" with a top scope whose root is the country.
    bool Execute(const char* key, uint32_t country)
    {
        CMarrunTopScope top;
        top.SetRoot(Country(country));
        const CQelDataValue argument{top};
        CQelDataValue value;
        return m_Factory->ExecuteCallback("ScriptedGui", "Execute", const_cast<void*>(GetGui(key)), &argument, 1,
                                          value);
    }

    CScopedScriptSetup m_Setup{MakeGuiSetup()};
    CQelDataFactory* m_Factory = nullptr;
};

// The program's session, run locally for the test.
class CLocalSession
{
public:
    CLocalSession()
    {
        m_Session.SetContextOwner(&m_Owner);
        m_Session.Init();
        m_Session.SetExecuteCommands(true);
    }
    ~CLocalSession()
    {
        m_Session.Shutdown();
        m_Session.SetContextOwner(nullptr);
    }
    CMarrunSession& Get() { return m_Session; }

private:
    CContextOwner m_Owner;
    CMarrunSession& m_Session = GetMarrunSession();
};

TEST_F(ScriptedGuiTest, ExecutePostsACommandThatRunsTheEffectOnTheSessionThreadUnderTheLock)
{
    CLocalSession session;
    ASSERT_EQ(session.Get().GetRole(), EMarrunSessionRole::Local);
    SRandomState random = GetDeterministicRandomState();
    const int32_t expectedSeed = static_cast<int32_t>(DeterministicRandomNext(random));

    ASSERT_TRUE(Execute("raise_tax", 3));
    ASSERT_TRUE(WaitFor([] { return CountRuns() == 1; }));
    {
        std::lock_guard<std::mutex> lock(g_RunsMutex);
        const SRecordedRun& run = g_Runs[0];
        EXPECT_NE(run.m_Thread, std::this_thread::get_id());
        EXPECT_EQ(run.m_AccessKind, 2);
        EXPECT_NE(run.m_Site.find("scripted_gui.cpp"), std::string::npos) << run.m_Site;
        EXPECT_EQ(run.m_Seed, expectedSeed);
        EXPECT_EQ(run.m_Root, Country(3));
    }

    // A command whose is_valid fails when it runs does nothing; the one after it runs.
    ASSERT_TRUE(Execute("raise_tax", 4));
    ASSERT_TRUE(Execute("raise_tax", 3));
    ASSERT_TRUE(WaitFor([] { return CountRuns() == 2; }));
    // A command for a key that names no scripted GUI still draws its seed.
    const uint32_t countBefore = GetDeterministicRandomState().m_Count;
    CMarrunTopScope top;
    top.SetRoot(Country(3));
    ASSERT_TRUE(PostScriptedGuiCommand(top, "removed_by_a_reload"));
    ASSERT_TRUE(Execute("raise_tax", 3));
    ASSERT_TRUE(WaitFor([] { return CountRuns() == 3; }));
    EXPECT_EQ(GetDeterministicRandomState().m_Count, countBefore + 2);

    // While the session restricts commands, "Execute" still answers true and nothing is posted.
    SMarrunSessionSettings settings;
    settings.m_RestrictCommands = true;
    ASSERT_TRUE(session.Get().SetSettings(settings));
    EXPECT_TRUE(Execute("raise_tax", 3));
    settings.m_RestrictCommands = false;
    ASSERT_TRUE(session.Get().SetSettings(settings));
    ASSERT_TRUE(Execute("raise_tax", 3));
    ASSERT_TRUE(WaitFor([] { return CountRuns() == 4; }));
    EXPECT_EQ(CountRuns(), 4u);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, ""), 0) << m_Log.Dump();
}

TEST_F(ScriptedGuiTest, DataFunctionsTestTheConditionsAndRefuseWhatIsNoTopScope)
{
    ASSERT_NE(GetGui("raise_tax"), nullptr);
    EXPECT_EQ(GetGui("no_such_gui"), nullptr);
    const CQelDataValue number{int32_t{3}};
    EXPECT_EQ(m_Factory->CallGlobalPromote("GetScriptedGui", &number, 1), nullptr);

    const void* gui = GetGui("raise_tax");
    CMarrunTopScope top;
    top.SetRoot(Country(3));
    const CQelDataValue scope{top};
    CQelDataValue result;
    ASSERT_TRUE(m_Factory->CallFunction("ScriptedGui", "IsValid", gui, &scope, 1, result));
    EXPECT_TRUE(*result.GetAs<bool>());
    ASSERT_TRUE(m_Factory->CallFunction("ScriptedGui", "IsShown", gui, &scope, 1, result));
    EXPECT_TRUE(*result.GetAs<bool>());
    top.SetRoot(Country(4));
    const CQelDataValue other{top};
    ASSERT_TRUE(m_Factory->CallFunction("ScriptedGui", "IsValid", gui, &other, 1, result));
    EXPECT_FALSE(*result.GetAs<bool>());
    // A pointer to a top scope is a top scope too; anything else is refused.
    const CQelDataValue pointer{static_cast<const CMarrunTopScope*>(&top)};
    EXPECT_TRUE(m_Factory->CallFunction("ScriptedGui", "IsValid", gui, &pointer, 1, result));
    EXPECT_FALSE(m_Factory->CallFunction("ScriptedGui", "IsValid", gui, &number, 1, result));
    CQelDataValue value;
    EXPECT_FALSE(m_Factory->ExecuteCallback("ScriptedGui", "Execute", const_cast<void*>(gui), &number, 1, value));
    ASSERT_TRUE(m_Factory->CallFunction("ScriptedGui", "ExecuteTooltip", gui, &scope, 1, result));
    EXPECT_EQ(*result.GetAs<std::string>(), "records a run");

    // Blocks are read in the scope type set before them; the saved scopes count as set.
    const CMarrunScriptedGui& late = FindScriptedGui("late_scope");
    EXPECT_EQ(late.GetScopeType(), kCountry);
    ASSERT_EQ(late.GetEffect().GetChildren().GetSize(), 1);
    EXPECT_EQ(late.GetEffect().GetScopeType(), 0);
    const CMarrunScriptedGui& raise = FindScriptedGui("raise_tax");
    EXPECT_EQ(raise.GetScopeType(), kCountry);
    ASSERT_EQ(raise.GetSavedScopes().GetSize(), 2);
    EXPECT_EQ(raise.GetSavedScopes()[1], "gui_other");
    EXPECT_EQ(GetEffectRegistry().IsEventTargetSet(FindScriptNameId("gui_target")), true);
    EXPECT_FALSE(FindScriptedGui("no_such_gui").IsValid());
}

std::string g_ValidText;

TEST_F(ScriptedGuiTest, BuildTooltipPutsOneEmptyLineBetweenItsParts)
{
    SScriptSystemSetup setup = MakeTestSetup();
    setup.m_GetEffectText = [](const CMarrunEffect&, const CMarrunTopScope&, std::string& text) { text = "effects"; };
    setup.m_GetScriptTextOverride = [](std::string& text, const CMarrunTrigger&, const CMarrunTopScope&) {
        text = g_ValidText;
    };
    CScopedScriptSetup withTexts(setup);
    struct SCase
    {
        const char* m_Valid;
        const char* m_Built;
    };
    const SCase cases[] = {
        {"", "effects"},
        {"valid", "valid\n\neffects"},
        {"valid\n", "valid\n\neffects"},
        {"valid\n\n", "valid\n\neffects"},
    };
    const CMarrunTopScope top;
    for (const SCase& c : cases)
    {
        g_ValidText = c.m_Valid;
        EXPECT_EQ(FindScriptedGui("raise_tax").BuildTooltip(top), c.m_Built) << c.m_Valid;
    }
}

bool g_AllowRootOnly = false;

TEST(ScriptedGuiCommand, OnTheHostOtherMachinesActOnlyForWhatTheGameAllows)
{
    CMarrunTopScope top;
    top.SetRoot(Country(3));
    top.SaveEventTarget("gui_target", Country(9));
    CMarrunScriptedGuiCommand command(top, "raise_tax");
    struct SCase
    {
        EMarrunSessionRole m_Role;
        int32_t m_Own;
        int32_t m_Sender;
        TScriptCommandActorCheck m_Check;
        bool m_Allowed;
        const char* m_Line;
    };
    const TScriptCommandActorCheck machineTwoOwnsCountry3 = [](int32_t machine, const CScopeObjectReference& scope) {
        return machine == 2 && (scope == Country(3) || (!g_AllowRootOnly && scope == Country(9)));
    };
    const SCase cases[] = {
        {EMarrunSessionRole::Local, 1, 1, nullptr, true, nullptr},
        {EMarrunSessionRole::Client, 2, 1, nullptr, true, nullptr},
        {EMarrunSessionRole::Host, 1, 1, nullptr, true, nullptr},
        {EMarrunSessionRole::Host, 1, 2, nullptr, false,
         "Refused scripted GUI command 'raise_tax' of machine 2: no check says what it may act for"},
        {EMarrunSessionRole::Host, 1, 2, machineTwoOwnsCountry3, true, nullptr},
        {EMarrunSessionRole::Host, 1, 3, machineTwoOwnsCountry3, false,
         "Refused scripted GUI command 'raise_tax' of machine 3: it may not act for its root (country 3)"},
    };
    for (const SCase& c : cases)
    {
        CScopedRecordingLogger log;
        SetScriptCommandActorCheck(c.m_Check);
        command.m_Sender = c.m_Sender;
        EXPECT_EQ(command.IsSenderAllowed(c.m_Role, c.m_Own), c.m_Allowed) << c.m_Sender;
        if (c.m_Line)
            EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, c.m_Line), 1) << log.Dump();
        else
            EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, ""), 0) << log.Dump();
    }
    // Every saved scope counts, not the root alone.
    CScopedRecordingLogger log;
    g_AllowRootOnly = true;
    SetScriptCommandActorCheck(machineTwoOwnsCountry3);
    command.m_Sender = 2;
    EXPECT_FALSE(command.IsSenderAllowed(EMarrunSessionRole::Host, 1));
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "of machine 2: it may not act for its scope 'gui_target' (country 9)"), 1)
        << log.Dump();

    // So does every other game object the scope names: earlier roots, saved lists, variables and variable lists.
    g_AllowRootOnly = false;
    struct SFurther
    {
        const char* m_Where;
        void (*m_Add)(CMarrunTopScope& top);
    };
    const SFurther further[] = {
        {"earlier roots", [](CMarrunTopScope& top) { top.AddFrom(Country(11)); }},
        {"saved lists",
         [](CMarrunTopScope& top) { top.AddToSavedList(GetOrAssignScriptNameId("gui_list"), Country(11)); }},
        {"variables",
         [](CMarrunTopScope& top) {
             top.GetVariables().SetVariable(GetOrAssignScriptNameId("gui_var"), Country(11), -1);
         }},
        {"variable lists",
         [](CMarrunTopScope& top) {
             top.GetVariables().AddToVariableList(GetOrAssignScriptNameId("gui_vlist"), Country(11));
         }},
    };
    for (const SFurther& entry : further)
    {
        CScopedRecordingLogger furtherLog;
        CMarrunTopScope reaching;
        reaching.SetRoot(Country(3));
        reaching.GetVariables().SetVariable(GetOrAssignScriptNameId("gui_number"),
                                            CScopeObjectReference::MakeBool(true), -1);
        CMarrunScriptedGuiCommand allowed(reaching, "raise_tax");
        allowed.m_Sender = 2;
        // Values are no game objects: they need no check.
        EXPECT_TRUE(allowed.IsSenderAllowed(EMarrunSessionRole::Host, 1)) << entry.m_Where << furtherLog.Dump();
        entry.m_Add(reaching);
        CMarrunScriptedGuiCommand refused(reaching, "raise_tax");
        refused.m_Sender = 2;
        EXPECT_FALSE(refused.IsSenderAllowed(EMarrunSessionRole::Host, 1)) << entry.m_Where;
        EXPECT_EQ(furtherLog.Count(LOG_KESTROM_ERROR, std::string("of machine 2: it may not act for a scope of its ") +
                                                          entry.m_Where + " (country 11)"),
                  1)
            << furtherLog.Dump();
    }
    SetScriptCommandActorCheck(nullptr);
}

TEST(ScriptedGuiCommand, AScopeBeyondTheWireBoundsIsRefusedWithItsSender)
{
    struct SCase
    {
        const char* m_What;
        int32_t m_Entries;
        bool m_Allowed;
    };
    // what, entries, allowed
    const SCase cases[] = {
        {"saved scopes", kMaxScriptedGuiScopeEntries, true},
        {"saved scopes", kMaxScriptedGuiScopeEntries + 1, false},
        {"variables", kMaxScriptedGuiScopeEntries + 1, false},
        {"members of variable lists", kMaxScriptedGuiScopeEntries + 1, false},
    };
    for (const SCase& c : cases)
    {
        CScopedRecordingLogger log;
        CMarrunTopScope top;
        top.SetRoot(Country(3));
        const std::string what = c.m_What;
        for (int32_t index = 0; index < c.m_Entries; ++index)
        {
            const std::string name = "wire_" + std::to_string(index);
            if (what == "saved scopes")
                top.SaveEventTarget(name, Country(static_cast<uint32_t>(index + 10)));
            else if (what == "variables")
                top.GetVariables().SetVariable(GetOrAssignScriptNameId(name.c_str()),
                                               CScopeObjectReference::MakeBool(true), -1);
            else
                top.GetVariables().AddToVariableList(GetOrAssignScriptNameId("wire_list"),
                                                     Country(static_cast<uint32_t>(index + 10)));
        }
        CMarrunScriptedGuiCommand command(top, "raise_tax");
        command.m_Sender = 5;
        EXPECT_EQ(command.IsWithinWireBounds(), c.m_Allowed) << what << " " << c.m_Entries;
        const std::string line = "Refused scripted GUI command 'raise_tax' of machine 5: its scope holds " +
                                 std::to_string(c.m_Entries) + " " + what + ", more than " +
                                 std::to_string(kMaxScriptedGuiScopeEntries);
        EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, line), c.m_Allowed ? 0 : 1) << log.Dump();
        // IsValid asks the bounds before anything else.
        if (!c.m_Allowed)
        {
            EXPECT_FALSE(command.IsValid(nullptr));
        }
    }
}

TEST(ScriptedGuiCommand, TravelsWithItsNameAndScope)
{
    CMarrunTopScope top;
    top.SetRoot(Country(3));
    top.SaveEventTarget("gui_target", Country(9));
    top.SetSeed(77);
    const CMarrunScriptedGuiCommand command(top, "raise_tax");
    CQelArray<uint8_t> bytes;
    {
        CMemoryFile file(&bytes, FILE_MODE_RAW, 1, false);
        CWriter writer(&file);
        WriteCommandPackage(writer, command);
    }
    CMemoryFile file(&bytes, FILE_MODE_RAW, 0, false);
    SCommandPackageRead read;
    std::unique_ptr<CMarrunCommandBase> copy(ReadCommandPackage(file, &read));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(read.m_Complete);
    EXPECT_FALSE(read.m_HadErrors);
    const auto* gui = dynamic_cast<const CMarrunScriptedGuiCommand*>(copy.get());
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(gui->GetName(), "raise_tax");
    EXPECT_EQ(gui->GetScope().GetRoot().m_Scope, Country(3));
    EXPECT_EQ(gui->GetScope().GetSeed(), 77);
    ASSERT_NE(gui->GetScope().FindSavedEventTarget(FindScriptNameId("gui_target")), nullptr);
    EXPECT_EQ(gui->m_Attributes, 0);

    // The text form, read back through the factory by its keyword.
    CQelArray<uint8_t> text;
    {
        CMemoryFile textFile(&text, FILE_MODE_TEXT, 1, false);
        CWriter writer(&textFile);
        WriteCommandPackage(writer, command);
    }
    CMemoryFile textFile(&text, FILE_MODE_TEXT, 0, false);
    CTextLexer lexer(&textFile);
    CReader reader(&lexer, false);
    reader.ReadNext();
    std::unique_ptr<CMarrunCommandBase> fromText(CreateCommand(reader.GetKey().m_Type));
    ASSERT_NE(fromText, nullptr) << std::string(text.begin(), text.end());
    fromText->Read(reader);
    const auto* textGui = dynamic_cast<const CMarrunScriptedGuiCommand*>(fromText.get());
    ASSERT_NE(textGui, nullptr);
    EXPECT_EQ(textGui->GetName(), "raise_tax");
    EXPECT_EQ(textGui->GetScope().GetRoot().m_Scope, Country(3));
    EXPECT_EQ(textGui->GetScope().GetSeed(), 77);
    ASSERT_NE(textGui->GetScope().FindSavedEventTarget(FindScriptNameId("gui_target")), nullptr);
}
}  // namespace
