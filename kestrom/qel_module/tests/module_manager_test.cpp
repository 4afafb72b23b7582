#include "qel_module.h"
#include "qel_testing.h"
#include "settings/qel_console_command.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Records its calls in one shared journal so that tests can check the order across modules.
class CJournalModule : public IQelModule
{
public:
    CJournalModule(std::string name, std::vector<std::string>& journal) : m_Name(std::move(name)), m_Journal(journal) {}

    bool Start() override
    {
        m_Journal.push_back("start " + m_Name);
        return m_StartSucceeds;
    }
    bool Stop() override
    {
        m_Journal.push_back("stop " + m_Name);
        return m_StopSucceeds;
    }
    void Update() override { m_Journal.push_back("update " + m_Name); }
    void Draw() override { m_Journal.push_back("draw " + m_Name); }

    bool m_StartSucceeds = true;
    bool m_StopSucceeds = true;

private:
    std::string m_Name;
    std::vector<std::string>& m_Journal;
};

class ModuleManagerTest : public CRecordingLoggerTest
{
protected:
    CJournalModule& Add(const std::string& name, const std::vector<std::string>& dependencies = {})
    {
        m_Modules.push_back(std::make_unique<CJournalModule>(name, m_Journal));
        EXPECT_TRUE(m_Manager->RegisterModule(name, m_Modules.back().get(), dependencies));
        return *m_Modules.back();
    }
    int32_t State(const std::string& name) { return m_Manager->FindEntry(name)->m_State; }
    SConsoleCommandResult Command(std::vector<std::string> words)
    {
        words.insert(words.begin(), "module");
        SConsoleCommandResult result;
        CConsoleCommandRegistry::GetGlobal()->Execute(result, words);
        return result;
    }
    std::vector<std::string> TakeJournal() { return std::exchange(m_Journal, {}); }

    std::vector<std::string> m_Journal;
    // Declared after the modules: the manager stops them while they still exist.
    std::vector<std::unique_ptr<CJournalModule>> m_Modules;
    std::unique_ptr<CQelModuleManager> m_Manager = std::make_unique<CQelModuleManager>();
};

TEST_F(ModuleManagerTest, CommandIsRegisteredAndOnlyRequests)
{
    const SConsoleCommand* command = CConsoleCommandRegistry::GetGlobal()->FindCommand("module");
    ASSERT_NE(command, nullptr);
    EXPECT_STREQ(command->m_Help, "Toggle modules ");
    EXPECT_STREQ(command->m_Usages[0], "Module names");
    EXPECT_FALSE(command->m_Released);
    EXPECT_EQ(GetModuleManager(), m_Manager.get());

    Add("viewer");
    std::vector<std::string> completions;
    CConsoleCommandRegistry::GetGlobal()->Complete("module v", completions);
    EXPECT_NE(std::find(completions.begin(), completions.end(), "viewer"), completions.end());

    SConsoleCommandResult result = Command({"viewer"});
    EXPECT_TRUE(result.m_Success);
    EXPECT_EQ(result.m_Message, "Starting 'viewer'\n");
    EXPECT_EQ(State("viewer"), QEL_MODULE_START_REQUESTED);
    EXPECT_TRUE(m_Journal.empty());
    // Asked again before the next frame: nothing more to do, and nothing said.
    result = Command({"viewer"});
    EXPECT_TRUE(result.m_Success);
    EXPECT_EQ(result.m_Message, "");

    m_Manager->Update();
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"start viewer", "update viewer"}));
    m_Manager->Draw();
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"draw viewer"}));
    result = Command({"viewer"});
    EXPECT_EQ(result.m_Message, "Stopping 'viewer'\n");
    m_Manager->Update();
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"stop viewer"}));
    EXPECT_EQ(State("viewer"), QEL_MODULE_STOPPED);
}

TEST_F(ModuleManagerTest, CommandRefusalsChangeNothing)
{
    Add("a");
    SConsoleCommandResult result = Command({"a", "b"});
    EXPECT_FALSE(result.m_Success);
    EXPECT_EQ(result.m_Message, "Module 'b' doesn't exist");
    EXPECT_EQ(State("a"), QEL_MODULE_STOPPED);

    result = Command({});
    EXPECT_FALSE(result.m_Success);
    EXPECT_EQ(result.m_Message, "Missing module name.\nUsage: module <Name>...");

    // Names are case-sensitive.
    EXPECT_FALSE(Command({"A"}).m_Success);

    m_Manager.reset();
    result = Command({"a"});
    EXPECT_FALSE(result.m_Success);
    EXPECT_EQ(result.m_Message, "CQelModuleManager is not initialized");
    EXPECT_EQ(GetModuleManager(), nullptr);
}

TEST_F(ModuleManagerTest, DependenciesStartFirstAndDependentsStopFirst)
{
    Add("base");
    Add("middle", {"base"});
    Add("top", {"middle", "base"});
    ASSERT_TRUE(m_Manager->StartModule(*m_Manager->FindEntry("top")));
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"start base", "start middle", "start top"}));
    EXPECT_EQ(State("base"), QEL_MODULE_RUNNING);
    EXPECT_EQ(m_Manager->FindEntry("base")->m_Dependents.GetSize(), 2);

    ASSERT_TRUE(m_Manager->StopModule(*m_Manager->FindEntry("base")));
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"stop top", "stop middle", "stop base"}));
    for (const char* name : {"base", "middle", "top"})
    {
        EXPECT_EQ(State(name), QEL_MODULE_STOPPED) << name;
        EXPECT_TRUE(m_Manager->FindEntry(name)->m_Dependents.IsEmpty()) << name;
    }
}

TEST_F(ModuleManagerTest, FailingStartIsRetriedEveryFrameWithoutAReport)
{
    CJournalModule& stubborn = Add("stubborn");
    stubborn.m_StartSucceeds = false;
    Command({"stubborn"});
    for (int frame = 0; frame < 3; ++frame)
        m_Manager->Update();
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"start stubborn", "start stubborn", "start stubborn"}));
    EXPECT_EQ(State("stubborn"), QEL_MODULE_START_REQUESTED);
    EXPECT_EQ(m_Log.GetText(), "");
    stubborn.m_StartSucceeds = true;
    m_Manager->Update();
    EXPECT_EQ(State("stubborn"), QEL_MODULE_RUNNING);
}

TEST_F(ModuleManagerTest, DependentWaitsForADependencyWhoseStartFails)
{
    CJournalModule& base = Add("base");
    Add("top", {"base"});
    base.m_StartSucceeds = false;
    EXPECT_FALSE(m_Manager->StartModule(*m_Manager->FindEntry("top")));
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"start base"}));
    EXPECT_EQ(State("top"), QEL_MODULE_STOPPED);

    // Requested, it is retried every frame without a report until the dependency runs.
    Command({"top"});
    m_Manager->Update();
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"start base"}));
    EXPECT_EQ(State("top"), QEL_MODULE_START_REQUESTED);
    EXPECT_EQ(State("base"), QEL_MODULE_STOPPED);
    EXPECT_EQ(m_Log.GetText(), "");
    base.m_StartSucceeds = true;
    m_Manager->Update();
    EXPECT_EQ(State("base"), QEL_MODULE_RUNNING);
    EXPECT_EQ(State("top"), QEL_MODULE_RUNNING);
    EXPECT_EQ(m_Manager->FindEntry("base")->m_Dependents.GetSize(), 1);
}

TEST_F(ModuleManagerTest, RunningModuleWithAStopRequestedIsKeptNotStartedAgain)
{
    Add("base");
    Add("top", {"base"});
    ASSERT_TRUE(m_Manager->StartModule(*m_Manager->FindEntry("base")));
    Command({"base"});
    ASSERT_EQ(State("base"), QEL_MODULE_STOP_REQUESTED);
    TakeJournal();

    // A dependent that needs it keeps it running.
    ASSERT_TRUE(m_Manager->StartModule(*m_Manager->FindEntry("top")));
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"start top"}));
    EXPECT_EQ(State("base"), QEL_MODULE_RUNNING);

    // So does a direct start, and a running module is never started twice.
    Command({"top"});
    ASSERT_EQ(State("top"), QEL_MODULE_STOP_REQUESTED);
    EXPECT_TRUE(m_Manager->StartModule(*m_Manager->FindEntry("top")));
    EXPECT_TRUE(m_Manager->StartModule(*m_Manager->FindEntry("top")));
    EXPECT_TRUE(TakeJournal().empty());
    EXPECT_EQ(State("top"), QEL_MODULE_RUNNING);
}

TEST_F(ModuleManagerTest, MissingDependencyIsLoggedAndNothingStarts)
{
    Add("lonely", {"absent"});
    EXPECT_FALSE(m_Manager->StartModule(*m_Manager->FindEntry("lonely")));
    EXPECT_TRUE(m_Journal.empty());
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Dependencies missing for module 'lonely'"), 1) << m_Log.Dump();
}

TEST_F(ModuleManagerTest, DependencyCyclesEndWithAnError)
{
    Add("self", {"self"});
    Add("ping", {"pong"});
    Add("pong", {"ping"});
    Add("user", {"ping"});
    EXPECT_FALSE(m_Manager->StartModule(*m_Manager->FindEntry("self")));
    EXPECT_FALSE(m_Manager->StartModule(*m_Manager->FindEntry("user")));
    EXPECT_TRUE(m_Journal.empty());
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Dependency cycle through module 'self'"), 1) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Dependency cycle through module 'ping'"), 1) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not initialize all dependencies for module 'user'"), 1);

    // Requested through the command, the cycle is reported every frame and the frame still ends.
    Command({"pong"});
    m_Manager->Update();
    EXPECT_EQ(State("pong"), QEL_MODULE_START_REQUESTED);
}

TEST_F(ModuleManagerTest, StopFailuresKeepTheState)
{
    Add("base");
    CJournalModule& top = Add("top", {"base"});
    ASSERT_TRUE(m_Manager->StartModule(*m_Manager->FindEntry("top")));
    top.m_StopSucceeds = false;
    EXPECT_FALSE(m_Manager->StopModule(*m_Manager->FindEntry("base")));
    EXPECT_EQ(State("base"), QEL_MODULE_RUNNING);
    EXPECT_EQ(State("top"), QEL_MODULE_RUNNING);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not shutdown all modules that depend on 'base'"), 1);
    top.m_StopSucceeds = true;
}

TEST_F(ModuleManagerTest, DestructionStopsWhatRuns)
{
    Add("base");
    Add("top", {"base"});
    Add("idle");
    ASSERT_TRUE(m_Manager->StartModule(*m_Manager->FindEntry("top")));
    TakeJournal();
    m_Manager.reset();
    std::vector<std::string> journal = TakeJournal();
    std::sort(journal.begin(), journal.end());
    EXPECT_EQ(journal, (std::vector<std::string>{"stop base", "stop top"}));
}

TEST_F(ModuleManagerTest, RegistrationRefusesTakenNamesAndMissingModules)
{
    Add("one");
    CJournalModule other("one", m_Journal);
    EXPECT_FALSE(m_Manager->RegisterModule("one", &other, {}));
    EXPECT_FALSE(m_Manager->RegisterModule("none", nullptr, {}));
    EXPECT_EQ(m_Manager->GetEntries().size(), 1u);
    EXPECT_EQ(m_Log.GetTexts(LOG_KESTROM_ERROR).size(), 2u);
}
}
