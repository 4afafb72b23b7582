#include "gamestate.h"

#include "country.h"
#include "files/file.h"
#include "game_command.h"
#include "game_console_variables.h"
#include "game_managers.h"
#include "marrun_event.h"
#include "math/qel_hash_random.h"
#include "on_action.h"
#include "on_action_database.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "qel_deterministic_random.h"
#include "qel_localize.h"
#include "qel_testing.h"
#include "settings/qel_script_names.h"
#include "settings/qel_tweakable.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr uint32_t kErrorCategory = 65538;

std::vector<std::unique_ptr<CMarrunEvent>>& Events()
{
    static std::vector<std::unique_ptr<CMarrunEvent>> s_Events;
    return s_Events;
}

CMarrunEvent* MakeEvent(int32_t id, const std::string& name)
{
    auto event = std::make_unique<CMarrunEvent>(static_cast<uint16_t>(5));
    event->SetIdentity(id, name);
    Events().push_back(std::move(event));
    return Events().back().get();
}

CMarrunEvent* FindEventById(int32_t id)
{
    for (const auto& event : Events())
        if (event->GetId() == id)
            return event.get();
    return nullptr;
}

CMarrunEvent* FindEventByName(const std::string& name)
{
    for (const auto& event : Events())
        if (event->GetName() == name)
            return event.get();
    return nullptr;
}

CMarrunDate Date(const char* text)
{
    CMarrunDate date;
    EXPECT_TRUE(date.Parse(text)) << text;
    return date;
}

// The body as the save writes it, into a file of the given name.
std::string Write(const CGameState& gameState, const char* fileName)
{
    CQelArray<uint8_t> bytes;
    {
        CMemoryFile file(&bytes, FILE_MODE_TEXT, 1, false);
        file.SetName(fileName);
        CWriter writer(&file);
        writer.SetDepth(-1);
        gameState.Write(writer);
    }
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize()));
}

// Reads a body into the game state; the reader's error texts.
std::string Read(CGameState& gameState, const std::string& text)
{
    CQelArray<uint8_t> bytes;
    bytes.Assign(static_cast<int32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
    CMemoryFile file(&bytes, FILE_MODE_TEXT, 0, false);
    file.SetName("gamestate");
    CTextLexer lexer(&file);
    CReader reader(&lexer, false);
    gameState.Read(reader);
    return reader.GetErrorText();
}

std::string RunPython(const CScopedTempDir& folder, const std::string& script)
{
    const std::filesystem::path path = folder.WriteFile("oracle.py", script);
    std::string output;
    if (FILE* pipe = popen(("python3 '" + path.string() + "'").c_str(), "r"))
    {
        char chunk[4096];
        size_t got;
        while ((got = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
            output.append(chunk, got);
        if (pclose(pipe) != 0)
            output.clear();
    }
    return output;
}

class GameStateTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        SetGameStartDate(Date("1.1.1"));
        SetMapProvinceTemplateCount(6);
        SGameStateScriptHooks hooks;
        hooks.m_FindEventById = &FindEventById;
        hooks.m_FindEventByName = &FindEventByName;
        SetGameStateScriptHooks(hooks);
    }
    // Reads a body; the lines logged meanwhile (the reader logs its reports at the end of each statement).
    std::string ReadLogged(CGameState& gameState, const std::string& text)
    {
        m_Log.Clear();
        const std::string left = Read(gameState, text);
        return m_Log.GetText() + left;
    }
    void TearDown() override
    {
        SetGameStateScriptHooks(SGameStateScriptHooks());
        SetMapProvinceTemplateCount(1);
    }
};

TEST_F(GameStateTest, NewGameStateHasItsManagersProvincesAndDayNumber)
{
    CGameState gameState;
    EXPECT_EQ(gameState.GetDayNumber(), 365);
    ASSERT_EQ(gameState.GetManagers().size(), static_cast<size_t>(kGameManagerCount));
    EXPECT_EQ(gameState.GetManagers().front(), static_cast<CGameManagerInterface*>(&gameState.GetDiplomacyManager()));
    EXPECT_EQ(gameState.GetManagers().back(), static_cast<CGameManagerInterface*>(&gameState.GetStrikeTeamManager()));
    EXPECT_EQ(gameState.GetProvinceSlotCount(), 6);
    EXPECT_EQ(gameState.GetProvince(0), nullptr);
    EXPECT_EQ(gameState.GetProvince(6), nullptr);
    ASSERT_NE(gameState.GetProvince(5), nullptr);
    EXPECT_EQ(gameState.GetProvince(5)->GetId(), 5);
}

TEST_F(GameStateTest, LanguageChangesEmptyTheCachedProvinceNames)
{
    const std::string before = GetCurrentLanguage();
    SetCurrentLanguage("l_english");
    CGameState gameState;
    EXPECT_EQ(gameState.GetLanguageClass(), 2);
    gameState.GetProvince(2)->m_CachedName = "Essemar";
    gameState.CheckLanguage();
    EXPECT_EQ(gameState.GetProvince(2)->m_CachedName, "Essemar");
    SetCurrentLanguage("l_german");
    gameState.CheckLanguage();
    EXPECT_EQ(gameState.GetLanguageClass(), 1);
    EXPECT_TRUE(gameState.GetProvince(2)->m_CachedName.empty());
    SetCurrentLanguage("l_simp_chinese");
    gameState.CheckLanguage();
    EXPECT_EQ(gameState.GetLanguageClass(), 0);
    SetCurrentLanguage(before);
}

TEST_F(GameStateTest, AITasksTakeTheirIntervalsFromTheTableAndKeepSavedProgress)
{
    CGameState gameState;
    ASSERT_EQ(gameState.GetAITasks().size(), static_cast<size_t>(kAITaskCount));
    EXPECT_EQ(gameState.GetAITasks()[0]->m_Interval, 1);
    EXPECT_EQ(gameState.GetAITasks()[13]->m_Interval, 64);
    EXPECT_EQ(gameState.GetAITasks()[24]->m_Interval, 10);
    EXPECT_EQ(gameState.GetAITasks()[35]->m_Interval, 34);
    // Other intervals in a save: the table's win, the counts and next items stay; missing tasks are made anew.
    Read(gameState, "ai_tasks = { ai_task = { interval = 99 count = 2.500 next = 7 } ai_task = { interval = 5 } }\n");
    ASSERT_EQ(gameState.GetAITasks().size(), static_cast<size_t>(kAITaskCount));
    EXPECT_EQ(gameState.GetAITasks()[0]->m_Interval, 1);
    EXPECT_EQ(gameState.GetAITasks()[0]->m_Count, 2500);
    EXPECT_EQ(gameState.GetAITasks()[0]->m_Next, 7);
    EXPECT_EQ(gameState.GetAITasks()[1]->m_Interval, 20);
    EXPECT_EQ(gameState.GetAITasks()[30]->m_Count, 0);
    const std::string body = Write(gameState, "gamestate");
    EXPECT_NE(body.find("ai_tasks={\n\tai_task={\n\t\tinterval=1\n\t\tcount=2.5\n\t\tnext=7\n"), std::string::npos)
        << body;
}

TEST_F(GameStateTest, MonthAndYearFlagsLookAtTheNextDay)
{
    struct SCase
    {
        const char* m_Date;
        bool m_Month;
        bool m_Year;
    };
    const SCase cases[] = {{"10.12.31", true, true}, {"10.1.31", true, false}, {"10.1.30", false, false}};
    CGameState gameState;
    for (const SCase& c : cases)
    {
        gameState.GetDate() = Date(c.m_Date);
        gameState.UpdateMonthYearFlags();
        EXPECT_EQ(gameState.IsNewMonth(), c.m_Month) << c.m_Date;
        EXPECT_EQ(gameState.IsNewYear(), c.m_Year) << c.m_Date;
    }
}

TEST(StableRandomTable, MixAndTableEqualPython)
{
    const CScopedTempDir folder("dravik_stable_random");
    const std::string output = RunPython(folder, R"(
M = 0xFFFFFFFF
def h(x):
    x ^= x >> 8; x = (x + 0x68E31DA4) & M; x ^= (x << 8) & M; x = (x * 0x1B56C4E9) & M
    x ^= x >> 8; x = (x * 0x92D68CA2) & M; x ^= x >> 8
    return x
K = 0x4AD685B3
for r in (0, 1, 0x7FFFFFFF, 123456789):
    s = (h((0x5EA6BA9F - r * K) & M) * K) & M
    t = []
    for i in range(2048):
        t.append(h((-s) & M) & 0x7FFFFFFF); s = (s + K) & M
    print(t[0], t[1], t[1000], t[2047], sum(t))
print(h(0), h(1), h(0xDEADBEEF))
)");
    ASSERT_FALSE(output.empty());
    std::string mine;
    for (const uint32_t r : {0u, 1u, 0x7FFFFFFFu, 123456789u})
    {
        FillStableRandomTable(r);
        const uint32_t* table = GetStableRandomTable();
        uint64_t sum = 0;
        for (int32_t i = 0; i < kStableRandomTableSize; ++i)
            sum += table[i];
        mine += std::to_string(table[0]) + " " + std::to_string(table[1]) + " " + std::to_string(table[1000]) + " " +
                std::to_string(table[2047]) + " " + std::to_string(sum) + "\n";
    }
    mine += std::to_string(HashRandomMix(0)) + " " + std::to_string(HashRandomMix(1)) + " " +
            std::to_string(HashRandomMix(0xDEADBEEFu)) + "\n";
    EXPECT_EQ(mine, output);
    // The saved seed's mixed form is the generator's seed, as Python computes it.
    const std::string mixed = RunPython(folder, R"(
M = 0xFFFFFFFF
def m(x):
    x = (x * 0x7EB8DA44) & M; x = ((x ^ (x >> 8)) + 0x10D8365E) & M; x ^= (x << 8) & M
    x = (x * 0x6D22F31B) & M; x ^= x >> 8
    return x
print(m(0), m(26), m(0xFFFFFFFF))
)");
    EXPECT_EQ(std::to_string(MixDeterministicRandomSeed(0)) + " " + std::to_string(MixDeterministicRandomSeed(26)) +
                  " " + std::to_string(MixDeterministicRandomSeed(0xFFFFFFFFu)) + "\n",
              mixed);
}

TEST_F(GameStateTest, TriggeredEventsFireInQueueOrderWhenDue)
{
    static std::vector<int32_t> s_Fired;
    static CGameState* s_GameState = nullptr;
    s_Fired.clear();
    CMarrunEvent* late = MakeEvent(30, "queue_late");
    CMarrunEvent* early = MakeEvent(20, "queue_early");
    CMarrunEvent* requeue = MakeEvent(40, "queue_requeue");
    CMarrunOnActionList onAction("queue_on_action");
    SGameStateScriptHooks hooks = GetGameStateScriptHooks();
    hooks.m_TriggerEvent = [](CMarrunEvent* event, CMarrunTopScope& scope, bool primary, bool) {
        EXPECT_TRUE(primary);
        s_Fired.push_back(event->GetId());
        // Queued during the tick for today: fires at the next tick.
        if (event->GetId() == 40)
            s_GameState->QueueTriggeredEvent(FindEventById(20), nullptr, scope, s_GameState->GetDate());
    };
    hooks.m_FireOnAction = [](CMarrunOnActionList*, CMarrunTopScope&, const CMarrunDate&) { s_Fired.push_back(0); };
    SetGameStateScriptHooks(hooks);

    CGameState gameState;
    s_GameState = &gameState;
    gameState.GetDate() = Date("10.5.1");
    const CMarrunTopScope scope;
    gameState.QueueTriggeredEvent(late, nullptr, scope, Date("10.5.1"));
    gameState.QueueTriggeredEvent(early, nullptr, scope, Date("10.5.1"));
    gameState.QueueTriggeredEvent(nullptr, &onAction, scope, Date("10.5.1"));
    gameState.QueueTriggeredEvent(early, nullptr, scope, Date("10.5.2"));
    gameState.QueueTriggeredEvent(requeue, nullptr, scope, Date("10.5.1"));
    gameState.TickEvents();
    // The on-action without an event counts as event id 0 and comes first.
    EXPECT_EQ(s_Fired, (std::vector<int32_t>{0, 20, 30, 40}));
    EXPECT_EQ(gameState.GetTriggeredEventCount(), 1);
    EXPECT_EQ(gameState.GetTriggeredEventTempCount(), 1);
    const std::string report = gameState.DescribeEventQueue();
    EXPECT_NE(report.find("Total items in queue: 1\n- Events: 1\n- OnActions: 0\n"), std::string::npos) << report;

    s_Fired.clear();
    gameState.TickEvents();
    EXPECT_EQ(s_Fired, (std::vector<int32_t>{20}));
    gameState.GetDate() = Date("10.5.2");
    s_Fired.clear();
    gameState.TickEvents();
    EXPECT_EQ(s_Fired, (std::vector<int32_t>{20}));
    EXPECT_EQ(gameState.GetTriggeredEventCount(), 0);
    s_GameState = nullptr;
}

TEST_F(GameStateTest, QueueReportCountsEventsAndOnActions)
{
    CMarrunEvent* event = MakeEvent(55, "report_event");
    CMarrunOnActionList onAction("report_on_action");
    CGameState gameState;
    const CMarrunTopScope scope;
    for (int32_t i = 0; i < 3; ++i)
        gameState.QueueTriggeredEvent(event, nullptr, scope, Date("40.1.1"));
    gameState.QueueTriggeredEvent(nullptr, &onAction, scope, Date("40.1.1"));
    // Entries not yet merged are not counted.
    EXPECT_EQ(gameState.DescribeEventQueue().rfind("Total items in queue: 0\n", 0), 0u);
    gameState.MergeTriggeredEventTemp();
    EXPECT_EQ(gameState.DescribeEventQueue(), "Total items in queue: 4\n- Events: 3\n- OnActions: 1\n"
                                              "\n-- EVENTS --\n\treport_event\t3\n"
                                              "\n-- ON_ACTIONS --\n\treport_on_action\t1\n");
}

TEST_F(GameStateTest, CancelledCharacterEventsAreDestroyedOnce)
{
    CMarrunEvent* event = MakeEvent(50, "cancel_event");
    CGameState gameState;
    CMarrunTopScope character;
    character.SetRoot(CScopeObjectReference{6, 0, 77});
    CMarrunTopScope other;
    other.SetRoot(CScopeObjectReference{6, 0, 78});
    gameState.QueueTriggeredEvent(event, nullptr, character, Date("20.1.1"));
    gameState.MergeTriggeredEventTemp();
    gameState.QueueTriggeredEvent(event, nullptr, character, Date("20.1.1"));
    gameState.QueueTriggeredEvent(event, nullptr, other, Date("20.1.1"));
    gameState.CancelCharacterTriggeredEvents(77);
    gameState.CancelCharacterTriggeredEvents(77);
    gameState.PurgeTriggeredEvents();
    EXPECT_EQ(gameState.GetTriggeredEventCount(), 0);
    EXPECT_EQ(gameState.GetTriggeredEventTempCount(), 1);
}

TEST_F(GameStateTest, QueueingFromManyThreadsWhileTicking)
{
    CMarrunEvent* event = MakeEvent(60, "threads_event");
    CGameState gameState;
    gameState.GetDate() = Date("10.1.1");
    constexpr int32_t kThreads = 8;
    constexpr int32_t kPerThread = 200;
    std::vector<std::thread> threads;
    std::atomic<int32_t> started{0};
    for (int32_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            ++started;
            const CMarrunTopScope scope;
            for (int32_t i = 0; i < kPerThread; ++i)
                gameState.QueueTriggeredEvent(event, nullptr, scope, Date("11.1.1"));
        });
    while (started.load() < kThreads)
        gameState.TickEvents();
    for (std::thread& thread : threads)
        thread.join();
    gameState.TickEvents();
    EXPECT_EQ(gameState.GetTriggeredEventCount() + gameState.GetTriggeredEventTempCount(), kThreads * kPerThread);
}

TEST_F(GameStateTest, PlayerEventIdsStayWithinTheirRange)
{
    CMarrunEvent* event = MakeEvent(70, "player_event_test");
    CGameState gameState;
    const CMarrunTopScope scope;
    EXPECT_EQ(gameState.AddPlayerEvent(event, scope, 3, true, "")->m_Id, 1);
    EXPECT_EQ(gameState.AddPlayerEvent(event, scope, 4, true, "")->m_Id, 2);
    gameState.RemovePlayerEvent(99);
    EXPECT_EQ(gameState.GetPlayerEventCount(), 2);
    gameState.RemovePlayerEvent(1);
    EXPECT_EQ(gameState.FindPlayerEvent(1), nullptr);
    EXPECT_NE(gameState.FindPlayerEvent(2), nullptr);
    gameState.SetLocalPlayerCountry(4, false);
    EXPECT_TRUE(gameState.LocalCountryHasPlayerEvent());

    // The last id is handed out once; then no decision is made and the counter does not wrap.
    EXPECT_EQ(Read(gameState, "next_player_event_id = 2147483646\n"), "");
    EXPECT_EQ(gameState.AddPlayerEvent(event, scope, 3, true, "")->m_Id, INT32_MAX - 1);
    EXPECT_EQ(gameState.AddPlayerEvent(event, scope, 3, true, ""), nullptr);
    EXPECT_EQ(gameState.GetNextPlayerEventId(), INT32_MAX);
    EXPECT_FALSE(m_Log.GetTexts(kErrorCategory).empty());
}

TEST_F(GameStateTest, SavedPlayerEventIdsOutsideTheRangeAreDropped)
{
    MakeEvent(71, "saved_player_event");
    struct SCase
    {
        const char* m_Text;
        int32_t m_Count;
        int32_t m_Next;
        bool m_Error;
    };
    const SCase cases[] = {
        {"player_event = { country = 1 event = \"saved_player_event\" id = 7 primary = yes }\n", 1, 8, false},
        {"player_event = { country = 1 event = \"saved_player_event\" id = 2147483647 primary = yes }\n", 0, 1, true},
        {"player_event = { country = 1 event = \"saved_player_event\" id = 0 primary = yes }\n", 0, 1, true},
        {"player_event = { country = 1 event = \"saved_player_event\" id = 2147483646 primary = yes }\n", 1, INT32_MAX,
         false},
        {"next_player_event_id = 2147483647\n", 0, 1, true},
        {"next_player_event_id = -5\n", 0, 1, true},
        {"next_player_event_id = 12\n", 0, 12, false},
    };
    for (const SCase& c : cases)
    {
        CGameState gameState;
        const std::string errors = ReadLogged(gameState, c.m_Text);
        EXPECT_EQ(gameState.GetPlayerEventCount(), c.m_Count) << c.m_Text;
        EXPECT_EQ(gameState.GetNextPlayerEventId(), c.m_Next) << c.m_Text;
        EXPECT_EQ(!errors.empty(), c.m_Error) << c.m_Text << errors;
    }
}

TEST_F(GameStateTest, SaveBodyReadAndWrittenAgainIsIdentical)
{
    CMarrunEvent* event = MakeEvent(80, "round_trip_event");
    CGameState gameState;
    gameState.GetDate() = Date("12.3.4");
    SetGameRandomSeed(4242);
    SetGameRandomCount(17);
    CMarrunTopScope scope;
    scope.SetRoot(CScopeObjectReference{6, 0, 9});
    scope.SetSeed(5);
    gameState.QueueTriggeredEvent(event, nullptr, scope, Date("12.3.10"));
    gameState.MergeTriggeredEventTemp();
    gameState.QueueTriggeredEvent(event, nullptr, scope, Date("12.3.9"));
    gameState.AddPlayerEvent(event, scope, 2, true, "Gains 5 gold");
    gameState.SetPlayedCountry("Player One", 2);
    CGameConfiguration configuration;
    configuration.m_Difficulty = 3;
    configuration.m_IronmanCloud = true;
    configuration.m_SaveName = "Iron run";
    gameState.SetGameConfiguration(configuration);
    gameState.GetVariables().SetVariable(GetOrAssignScriptNameId("round_trip_flag"),
                                         CScopeObjectReference::MakeBool(true), -1);
    gameState.GetProvince(3)->m_Owner = 2;
    gameState.GetProvince(3)->m_Culture = "test_culture";
    gameState.GetProvince(3)->m_Pops.emplace_back("test_pop", 4);
    gameState.CreateReplay();
    gameState.GetProvince(3)->m_Owner = 1;
    gameState.RequestReplayState(1);
    gameState.RecordReplayDay();

    const std::string body = Write(gameState, "gamestate");
    EXPECT_EQ(body.find("save_game_version"), std::string::npos);
    EXPECT_NE(body.find("triggered_event_temp"), std::string::npos);
    EXPECT_NE(body.find("deltas"), std::string::npos);
    EXPECT_NE(body.find("test_pop"), std::string::npos);
    EXPECT_NE(body.find("difficulty=hard"), std::string::npos) << body;
    EXPECT_NE(body.find("round_trip_flag"), std::string::npos);
    CGameState read;
    const std::string logged = ReadLogged(read, body);
    EXPECT_EQ(logged.find("rror"), std::string::npos) << logged;
    // The same body, but for the one draw of the cached-data refresh after reading.
    std::string expected = body;
    const size_t count = expected.find("random_count=17\n");
    ASSERT_NE(count, std::string::npos);
    expected.replace(count, 16, "random_count=18\n");
    EXPECT_EQ(Write(read, "gamestate"), expected);
    EXPECT_EQ(read.GetDayNumber(), gameState.GetDayNumber());
    EXPECT_EQ(read.FindPlayedCountry("Player One", false), 2);
    EXPECT_EQ(read.GetNextPlayerEventId(), 2);

    // The meta data holds only the version, the date and the meta block.
    const std::string meta = Write(gameState, "meta");
    EXPECT_EQ(meta.find("save_game_version=17975"), 0u) << meta;
    EXPECT_NE(meta.find("play_time"), std::string::npos);
    EXPECT_EQ(meta.find("provinces"), std::string::npos);
    EXPECT_EQ(meta.find("triggered_event"), std::string::npos);
}

TEST_F(GameStateTest, SameGameStatesGiveTheSameSectionChecksums)
{
    CMarrunEvent* event = MakeEvent(81, "checksum_event");
    CGameState first;
    CGameState second;
    for (CGameState* gameState : {&first, &second})
    {
        gameState->GetDate() = Date("15.6.7");
        gameState->AddPlayerEvent(event, CMarrunTopScope(), 1, true, gameState == &first ? "one text" : "other");
    }
    for (int32_t bit = 0; bit < 33; ++bit)
    {
        if (bit == 0 || bit == 1)
            continue;
        EXPECT_EQ(first.ComputeChecksum(1ull << bit), second.ComputeChecksum(1ull << bit)) << bit;
    }
    // An empty text gives the start sums.
    EXPECT_EQ(first.ComputeChecksum(1ull << 5), 0u);
    second.GetDate() = Date("15.6.8");
    EXPECT_NE(first.ComputeChecksum(NGameStateSection::kDate), second.ComputeChecksum(NGameStateSection::kDate));
}

TEST_F(GameStateTest, SynchronisationWritersLeaveOutTheSaveOnlySection)
{
    CGameState gameState;
    SetGameState(&gameState);
    CQelArray<uint8_t> bytes;
    {
        CMemoryFile file(&bytes, FILE_MODE_TEXT, 1, false);
        {
            CWriter writer(&file);
            writer.SetDepth(-1);
            CGameSynchronizationManager manager;
            manager.WriteSaveGame(writer);
        }
        // With the AI checksums: every section but the meta data and the save-only one.
        CWriter writer(&file);
        gameState.WriteSynchronizedState(writer);
    }
    SetGameState(nullptr);
    const std::string text(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize()));
    EXPECT_EQ(text.find("playthrough_id"), std::string::npos) << text;
    EXPECT_EQ(text.find("play_time"), std::string::npos);
    EXPECT_NE(text.find("save_game_version"), std::string::npos);
    // The AI checksum block comes only from the synchronised-state writer, once, without "=".
    EXPECT_EQ(text.find("ai_checksum"), text.rfind("ai_checksum"));
    EXPECT_NE(text.find("ai_checksum{"), std::string::npos) << text;
}

TEST_F(GameStateTest, QueuedEventsOfUnknownEventsAreDropped)
{
    CGameState gameState;
    const std::string logged = ReadLogged(gameState, "triggered_event = { event = 424242 date = 10.1.1 }\n"
                                                     "player_event = { country = 1 event = \"nowhere\" id = 3 }\n"
                                                     "turn = 2\n");
    EXPECT_EQ(gameState.GetTriggeredEventCount() + gameState.GetTriggeredEventTempCount(), 0);
    EXPECT_EQ(gameState.GetPlayerEventCount(), 0);
    EXPECT_EQ(gameState.GetAITurn(), 2);
    EXPECT_NE(logged.find("names no known event or on_action"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Player event 3 of the save names no known event"), std::string::npos) << logged;
}

TEST_F(GameStateTest, ProvinceEntriesOutsideTheSlotsAreLoggedAndSkipped)
{
    CGameState gameState;
    const std::string errors =
        Read(gameState, "provinces = { 0 = { a = 1 } 6 = { } 99999999999 = { } 3 = { } }\nturn = 4\n");
    EXPECT_EQ(gameState.GetAITurn(), 4) << errors;
    EXPECT_TRUE(m_Log.Contains("Invalid province found in savegame with id: 0"));
    EXPECT_TRUE(m_Log.Contains("Invalid province found in savegame with id: 6"));
    EXPECT_TRUE(m_Log.Contains("Invalid province found in savegame with id: 99999999999"));
}

TEST(CheckSavedMods, ReportsTheFirstDifferenceOnce)
{
    struct SCase
    {
        std::vector<std::string> m_Saved;
        std::vector<std::string> m_Current;
        std::string m_Report;
    };
    const SCase cases[] = {
        {{"b", "a"}, {"a", "b"}, ""},
        {{"a", "b", "c"}, {"a", "c"}, "Missing Mod: b"},
        {{"a"}, {"a", "z"}, "Mod Added (disable it): z"},
        {{}, {}, ""},
        {{"x"}, {}, "Missing Mod: x"},
    };
    for (const SCase& c : cases)
    {
        CQelArray<uint8_t> bytes;
        CMemoryFile file(&bytes, FILE_MODE_TEXT, 0, false);
        CTextLexer lexer(&file);
        CReader reader(&lexer, false);
        CheckSavedMods(c.m_Saved, c.m_Current, reader);
        ASSERT_EQ(reader.GetErrors().size(), c.m_Report.empty() ? 0u : 1u) << c.m_Report;
        if (!c.m_Report.empty())
        {
            EXPECT_NE(reader.GetErrorText().find(c.m_Report), std::string::npos) << reader.GetErrorText();
        }
    }
}

TEST_F(GameStateTest, IronSavesCheckTheirModsAndOthersDoNot)
{
    CGameState::SetEnabledMods({"alpha"});
    CGameState plain;
    EXPECT_EQ(ReadLogged(plain, "enabled_mods = { \"beta\" }\n"), "");
    CGameState iron;
    EXPECT_NE(ReadLogged(iron, "iron = yes\nenabled_mods = { \"beta\" }\n").find("Missing Mod: beta"),
              std::string::npos);
    CGameState::SetEnabledMods({});
}

TEST_F(GameStateTest, SavedDlcsThatAreNotEnabledAreReported)
{
    // No DLC is enabled in the test run.
    CGameState state;
    EXPECT_NE(ReadLogged(state, "enabled_dlcs = { \"Hidden Vale\" }\n").find("Missing DLC: Hidden Vale"),
              std::string::npos);
    CGameState none;
    EXPECT_EQ(ReadLogged(none, "enabled_dlcs = { }\n"), "");
}

TEST_F(GameStateTest, DelayedEventsOfOnActionsQueueIntoTheRunningGameState)
{
    CMarrunEvent* event = MakeEvent(90, "delayed_by_on_action");
    DestroyGameState();
    CMarrunTopScope top;
    CMarrunDate today = Date("30.2.10");
    // Without a game state nothing is queued, and that is reported.
    FireEventNowOrLater(event, top, &today, 3);
    EXPECT_TRUE(m_Log.Contains("is not queued"));
    auto* gameState = new CGameState();
    SetGameState(gameState);
    gameState->GetDate() = Date("30.2.13");
    FireEventNowOrLater(event, top, &today, 3);
    EXPECT_EQ(gameState->GetTriggeredEventTempCount(), 1);
    static int32_t s_Fired = 0;
    s_Fired = 0;
    SGameStateScriptHooks hooks = GetGameStateScriptHooks();
    hooks.m_TriggerEvent = [](CMarrunEvent*, CMarrunTopScope&, bool, bool) { ++s_Fired; };
    SetGameStateScriptHooks(hooks);
    gameState->TickEvents();
    EXPECT_EQ(s_Fired, 1);
    DestroyGameState();
}

TEST_F(GameStateTest, DestroyGameStateClearsTheCurrentOneUnderTheLock)
{
    DestroyGameState();
    auto* gameState = new CGameState();
    SetGameState(gameState);
    EXPECT_EQ(GetCurrentGameState(), gameState);
    {
        // A caller holding the game-state lock may destroy it.
        CGameStateLockGuard lock(GAME_STATE_ACCESS_COMMAND, 1, MARRUN_GAME_STATE_SITE);
        DestroyGameState();
    }
    EXPECT_EQ(GetCurrentGameState(), nullptr);
    EXPECT_EQ(GetGameState(), nullptr);
}
}  // namespace

namespace
{
TEST_F(GameStateTest, ConsoleCheatsLastForOneGameAndTheTutorialFlagIsSaved)
{
    auto* pawns = dynamic_cast<CTweakableBool*>(FindTweakable("ai.pawns"));
    ASSERT_NE(pawns, nullptr);
    pawns->Set(true);
    EXPECT_TRUE(g_AIPawns);
    pawns->Set(false);
    for (const char* name : {"TotalWar", "FastDiplo", "NoWar", "NoPeace"})
    {
        auto* cheat = dynamic_cast<CTweakableBool*>(FindTweakable(name));
        ASSERT_NE(cheat, nullptr) << name;
        cheat->Set(true);
    }
    g_DebugCharacter = true;
    {
        CGameState gameState;
    }
    EXPECT_FALSE(g_TotalWar || g_FastDiplo || g_NoWar || g_NoPeace);
    EXPECT_TRUE(g_DebugCharacter);
    g_DebugCharacter = false;

    CGameState gameState;
    Read(gameState, "tutorial_disable = no\n");
    EXPECT_FALSE(g_AITutorial);
    EXPECT_NE(Write(gameState, "gamestate").find("tutorial_disable=no"), std::string::npos);
    Read(gameState, "tutorial_disable = YES\n");
    EXPECT_TRUE(g_AITutorial);
}
}  // namespace
