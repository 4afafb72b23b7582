#include "settings/qel_console_command.h"
#include "settings/qel_tweakable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
SConsoleCommandResult* AnswerHelp(SConsoleCommandResult& result, const std::vector<std::string>& arguments)
{
    result.m_Success = true;
    result.m_Message = "help:" + std::to_string(arguments.size());
    return &result;
}

SConsoleCommandResult* AnswerYesmen(SConsoleCommandResult& result, const std::vector<std::string>& arguments)
{
    result.m_Success = true;
    result.m_Message = "yesmen";
    for (const std::string& word : arguments)
        result.m_Message += "|" + word;
    return &result;
}

SConsoleCommandResult* AnswerFailure(SConsoleCommandResult& result, const std::vector<std::string>& arguments)
{
    result.m_Success = false;
    result.m_Message = "Invalid arguments count.";
    return &result;
}

// released, name, alias count, aliases, help, handler, argument count, usage texts
const SConsoleCommandDefinition kCommands[] = {
    {true, "help", 0, {}, "Shows help", &AnswerHelp, 1, {"command name"}},
    {false,
     "yesmen",
     3,
     {"yesman", "debug_yesmen", "ym"},
     "AI will always say yes to everything within a day",
     &AnswerYesmen,
     1,
     {""}},
    {false, "host", 0, {}, "Hosts a game", &AnswerFailure, 0, {}},
    {true, "tick_day", 0, {}, "Ticks a day", &AnswerFailure, 0, {}},
    {true, "tick", 1, {"tick_day"}, "Ticks", &AnswerFailure, 0, {}},
    {true, "nothing", 0, {}, "Has no handler", nullptr, 0, {}},
};

void EventCompleter(const std::string& textBefore, std::vector<std::string>& candidates, void* userData)
{
    static_cast<std::vector<std::string>*>(userData)->push_back(textBefore);
    for (const char* candidate : {"12.1", "12.2 ", "120", "13", "1", "  12Z"})
        candidates.push_back(candidate);
}

SConsoleCommandResult* EchoHandler(SConsoleCommandResult& result, const std::vector<std::string>& arguments,
                                   void* userData)
{
    result.m_Success = true;
    result.m_Message = static_cast<const char*>(userData);
    return &result;
}

class ConsoleCommandRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Registry.RegisterCommandTable(static_cast<int32_t>(std::size(kCommands)), kCommands); }

    void TearDown() override
    {
        for (const std::string& name : m_VariableNames)
            UnregisterTweakable(name);
    }

    SConsoleCommandResult Run(const std::vector<std::string>& words)
    {
        SConsoleCommandResult result;
        m_Registry.Execute(result, words);
        return result;
    }

    void AddVariable(std::unique_ptr<CTweakable> variable)
    {
        m_VariableNames.push_back(variable->GetName());
        RegisterTweakable(variable.get());
        m_Variables.push_back(std::move(variable));
    }

    CConsoleCommandRegistry m_Registry;
    std::vector<std::string> m_VariableNames;
    std::vector<std::unique_ptr<CTweakable>> m_Variables;
};
}  // namespace

TEST_F(ConsoleCommandRegistryTest, FindsByNameOrAliasWithoutRegardToCase)
{
    struct SCase
    {
        const char* m_Word;
        const char* m_Name;  // null: not found
    };
    static const SCase kCases[] = {
        {"help", "help"},           {"HELP", "help"},         {"Help", "help"}, {"ym", "yesmen"}, {"YM", "yesmen"},
        {"debug_yesmen", "yesmen"}, {"tick_day", "tick_day"}, {"tick", "tick"}, {"hel", nullptr}, {"", nullptr},
        {"helpx", nullptr},
    };
    for (const SCase& testCase : kCases)
    {
        const SConsoleCommand* command = m_Registry.FindCommand(testCase.m_Word);
        if (!testCase.m_Name)
        {
            EXPECT_EQ(command, nullptr) << testCase.m_Word;
            continue;
        }
        ASSERT_NE(command, nullptr) << testCase.m_Word;
        EXPECT_STREQ(command->m_Name, testCase.m_Name) << testCase.m_Word;
    }
    EXPECT_EQ(m_Registry.GetCommands().size(), std::size(kCommands));
    EXPECT_EQ(m_Registry.GetCommandGroups(), std::vector<int32_t>(std::size(kCommands), -1));
}

TEST_F(ConsoleCommandRegistryTest, AnAliasOfAnEarlierCommandWinsOverALaterName)
{
    static const SConsoleCommandDefinition kLater = {true, "ym", 0, {}, "later", &AnswerHelp, 0, {}};
    m_Registry.RegisterSimpleCommand(kLater);
    EXPECT_STREQ(m_Registry.FindCommand("ym")->m_Name, "yesmen");
}

TEST_F(ConsoleCommandRegistryTest, ExecutePassesTheArgumentWords)
{
    SConsoleCommandResult result = Run({"YM", "a", "", "b"});
    EXPECT_TRUE(result.m_Success);
    EXPECT_EQ(result.m_Message, "yesmen|a||b");

    result = Run({"Help"});
    EXPECT_TRUE(result.m_Success);
    EXPECT_EQ(result.m_Message, "help:0");

    result = Run({"host"});
    EXPECT_FALSE(result.m_Success);
    EXPECT_EQ(result.m_Message, "Invalid arguments count.");
}

TEST_F(ConsoleCommandRegistryTest, Refusals)
{
    bool flag = false;
    AddVariable(std::make_unique<CTweakableBool>("Test.Console.Flag", &flag));
    static const SConsoleCommand kNoHandler = {true, "nohandler", 0, {}, "", nullptr, nullptr, nullptr, 0, {}};
    m_Registry.RegisterCommand(kNoHandler);

    struct SCase
    {
        bool m_Restricted;
        bool m_Locked;
        std::vector<std::string> m_Words;
        bool m_Success;
        const char* m_Message;
    };
    const SCase kCases[] = {
        {false, false, {""}, false, "Unknown command"},
        {false, false, {}, false, "Unknown command"},
        {false, false, {"nosuchcommand"}, false, "Unknown command"},
        {false, false, {"nohandler"}, false, "Console Error - command has missing action."},
        {false, false, {"nothing"}, false, "Console Error - command has missing action."},
        {false, false, {"host"}, false, "Invalid arguments count."},
        {true, false, {"host"}, false, "Command available only for developers."},
        {true, false, {"ym"}, false, "Command available only for developers."},
        {true, false, {"help"}, true, "help:0"},
        {true, false, {"test.console.flag", "1"}, false, "Unknown command"},
        {false, false, {"TEST.CONSOLE.FLAG", "1"}, true, "Enabled"},
        {true, true, {"help"}, false, "Console not available in multiplayer or ironman mode."},
        {true, true, {"test.console.flag"}, false, "Console not available in multiplayer or ironman mode."},
        {true, true, {""}, false, "Console not available in multiplayer or ironman mode."},
        {false, true, {"help"}, false, "Command not available in multiplayer or ironman mode."},
        {false, true, {"host"}, false, "Command not available in multiplayer or ironman mode."},
        {false, true, {"test.console.flag", "0"}, true, "Disabled"},
    };
    for (const SCase& testCase : kCases)
    {
        m_Registry.SetRestricted(testCase.m_Restricted);
        m_Registry.SetMultiplayerOrIronmanLock(testCase.m_Locked);
        const SConsoleCommandResult result = Run(testCase.m_Words);
        const std::string label = (testCase.m_Words.empty() ? std::string("<none>") : testCase.m_Words[0]) +
                                  (testCase.m_Restricted ? " restricted" : "") + (testCase.m_Locked ? " locked" : "");
        EXPECT_EQ(result.m_Success, testCase.m_Success) << label;
        EXPECT_EQ(result.m_Message, testCase.m_Message) << label;
    }
}

TEST_F(ConsoleCommandRegistryTest, CommandsTakePrecedenceOverConsoleVariables)
{
    bool flag = false;
    AddVariable(std::make_unique<CTweakableBool>("Help", &flag));
    EXPECT_EQ(Run({"help"}).m_Message, "help:0");
    EXPECT_FALSE(flag);
}

TEST_F(ConsoleCommandRegistryTest, UsageAndHelp)
{
    EXPECT_EQ(m_Registry.GetUsage("help"), "help [command name]");
    EXPECT_EQ(m_Registry.GetUsage("ym"), "yesmen(yesman,debug_yesmen,ym) []");
    EXPECT_EQ(m_Registry.GetUsage("tick"), "tick(tick_day)");
    EXPECT_EQ(m_Registry.GetUsage("none"), "Unknown command");
    EXPECT_EQ(m_Registry.GetHelp("ym"),
              "yesmen(yesman,debug_yesmen,ym) []\n - AI will always say yes to everything within a day");
    // Help of a word that names no command searches for it.
    EXPECT_EQ(m_Registry.GetHelp("ick"), "tick(tick_day)\ntick_day\n");

    // The alias count is only trusted as far as there are alias slots.
    SConsoleCommand tooMany = {true, "many", 7, {"a", "b", "c"}, "", nullptr, nullptr, nullptr, 0, {"x", "y"}};
    EXPECT_EQ(FormatConsoleCommandUsage(tooMany), "many(a,b,c) [x] [y]");
}

TEST_F(ConsoleCommandRegistryTest, RegisteringAgainReplacesInPlace)
{
    static const SConsoleCommandDefinition kNewHelp = {true,       "Help",        0, {},
                                                       "New help", &AnswerYesmen, 2, {"first", "second"}};
    const size_t countBefore = m_Registry.GetCommands().size();
    m_Registry.RegisterSimpleCommand(kNewHelp);
    ASSERT_EQ(m_Registry.GetCommands().size(), countBefore);
    EXPECT_STREQ(m_Registry.GetCommands()[0].m_Name, "Help");
    EXPECT_EQ(Run({"help"}).m_Message, "yesmen");

    const std::string listing = m_Registry.ListAll();
    EXPECT_EQ(listing.find("help [command name]"), std::string::npos);
    const size_t first = listing.find("help [first] [second]\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(listing.find("help [first] [second]\n", first + 1), std::string::npos);
}

TEST_F(ConsoleCommandRegistryTest, ListAllIsSortedAndLowerCased)
{
    int count = 0;
    AddVariable(std::make_unique<CTweakableNumber<int>>("Test.List.TickCount", &count));
    m_Registry.SetRestricted(true);
    const std::string listing = m_Registry.ListAll();

    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = listing.find('\n'); end != std::string::npos; end = listing.find('\n', start))
    {
        lines.push_back(listing.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(start, listing.size());
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
    auto contains = [&lines](const char* line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(contains("help [command name]"));
    EXPECT_TRUE(contains("tick(tick_day)"));
    EXPECT_TRUE(contains("test.list.tickcount"));  // console variables are listed while restricted
    EXPECT_FALSE(contains("host"));                // developer commands are not
    EXPECT_FALSE(contains("yesmen(yesman,debug_yesmen,ym) []"));

    m_Registry.SetRestricted(false);
    const std::string unrestricted = m_Registry.ListAll();
    EXPECT_NE(unrestricted.find("\nhost\n"), std::string::npos);
    EXPECT_NE(unrestricted.find("\nyesmen(yesman,debug_yesmen,ym) []\n"), std::string::npos);
}

TEST_F(ConsoleCommandRegistryTest, SearchMatchesLowerCasedNames)
{
    int count = 0;
    AddVariable(std::make_unique<CTweakableNumber<int>>("Test.Search.TICKCount", &count));
    m_Registry.SetRestricted(true);
    EXPECT_EQ(m_Registry.Search("TiCk"), "test.search.tickcount\ntick(tick_day)\ntick_day\n");
    EXPECT_EQ(m_Registry.Search("zzzz-nothing"), "");
    EXPECT_EQ(m_Registry.Search("host"), "");  // not visible while restricted
    const std::string everything = m_Registry.Search("");
    EXPECT_NE(everything.find("help [command name]\n"), std::string::npos);
    EXPECT_EQ(everything.find("host"), std::string::npos);
}

TEST_F(ConsoleCommandRegistryTest, CompletesCommandWords)
{
    bool flag = false;
    AddVariable(std::make_unique<CTweakableBool>("Tick.Test.Variable", &flag));
    m_Registry.SetRestricted(true);
    std::vector<std::string> candidates = {"kept"};
    m_Registry.Complete("tick", candidates);
    EXPECT_EQ(candidates, (std::vector<std::string>{"kept", "tick_day", "tick"}));

    m_Registry.SetRestricted(false);
    candidates.clear();
    m_Registry.Complete("TICK", candidates);
    EXPECT_EQ(candidates, (std::vector<std::string>{"tick_day", "tick", "Tick.Test.Variable"}));

    candidates.clear();
    m_Registry.Complete("y", candidates);
    EXPECT_EQ(candidates, (std::vector<std::string>{"yesmen"}));  // aliases are not offered
    candidates.clear();
    m_Registry.Complete("tick.test.variable ", candidates);
    EXPECT_TRUE(candidates.empty());  // console variables are never completed after a space
}

TEST_F(ConsoleCommandRegistryTest, CompletesArgumentsThroughTheCompleter)
{
    std::vector<std::string> textsBefore;
    static const char kEventName[] = "event";
    SConsoleCommand event = {true, kEventName, 0, {}, "", &EchoHandler, &EventCompleter, &textsBefore, 1, {"id"}};
    m_Registry.RegisterCommand(event);
    m_Registry.SetRestricted(true);

    std::vector<std::string> candidates;
    m_Registry.Complete("event 12", candidates);
    EXPECT_EQ(candidates, (std::vector<std::string>{"12.1", "12.2 ", "120", "  12Z"}));
    ASSERT_EQ(textsBefore.size(), 1u);
    EXPECT_EQ(textsBefore[0], "");

    candidates.clear();
    m_Registry.Complete("EVENT First Second 13", candidates);
    EXPECT_EQ(candidates, (std::vector<std::string>{"13"}));
    EXPECT_EQ(textsBefore.back(), "first second");

    candidates.clear();
    m_Registry.Complete("event ", candidates);
    EXPECT_EQ(candidates.size(), 6u);

    candidates.clear();
    m_Registry.Complete("help 1", candidates);  // no completer
    m_Registry.Complete("unknown 1", candidates);
    EXPECT_TRUE(candidates.empty());
}

TEST_F(ConsoleCommandRegistryTest, GroupsStayEmpty)
{
    EXPECT_EQ(m_Registry.FindGroupIndex("anything"), -1);
    EXPECT_EQ(m_Registry.FindItemCommandText("anything"), "");
    EXPECT_TRUE(m_Registry.GetGroupNames().empty());
    EXPECT_TRUE(m_Registry.GetTweakableGroups().empty());
}

TEST(ConsoleCommandRegistry, GlobalIsCreatedOnce)
{
    CConsoleCommandRegistry& created = CConsoleCommandRegistry::CreateGlobal();
    EXPECT_EQ(CConsoleCommandRegistry::GetGlobal(), &created);
    EXPECT_EQ(&CConsoleCommandRegistry::CreateGlobal(), &created);
}

TEST(ConsoleCommandRegistry, TableCountOfZeroOrLessRegistersNothing)
{
    CConsoleCommandRegistry registry;
    registry.RegisterCommandTable(0, kCommands);
    registry.RegisterCommandTable(-3, kCommands);
    EXPECT_TRUE(registry.GetCommands().empty());
    registry.RegisterCommandTable(2, kCommands);
    EXPECT_EQ(registry.GetCommands().size(), 2u);
}
