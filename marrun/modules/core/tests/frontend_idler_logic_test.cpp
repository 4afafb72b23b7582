#include "application_test_support.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "marrun_frontend_idler_logic.h"
#include "marrun_game_setup.h"
#include "marrun_launch_state.h"
#include "marrun_savegame_manager.h"
#include "marrun_server_entry.h"
#include "platform_local_date.h"
#include "qel_testing.h"
#include "save_test_support.h"
#include "settings/qel_commandline.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace apptest;
using namespace savetest;

namespace
{
constexpr uint32_t kLogDedicatedServer = 0x10008;

std::string TodaysDailySave()
{
    const SPlatformLocalDateTime now = PlatformGetLocalDateTime();
    return "Daily_" + std::to_string(now.m_Year) + "_" + std::to_string(now.m_Month) + "_" + std::to_string(now.m_Day);
}

// Host options that report their deletion.
struct SCountedOptions : SMarrunHostOptions
{
    explicit SCountedOptions(int32_t& deleted) : m_Deleted(&deleted) {}
    ~SCountedOptions() override { ++*m_Deleted; }
    int32_t* m_Deleted;
};

class FrontendTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
        ASSERT_TRUE(VfsSetUserDir(m_Dir.GetPath().string().c_str()));
        GetMarrunLaunchState() = SMarrunLaunchState();
        m_App.SetSaveGameManager(std::make_unique<CMarrunSaveGameManagerBase>("save games", ".zarn", MakeCallbacks()));
    }
    void TearDown() override
    {
        DestroyCommandLine();
        GetMarrunLaunchState() = SMarrunLaunchState();
        VfsShutdown();
    }

    static SMarrunSaveGameCallbacks MakeCallbacks()
    {
        SMarrunSaveGameCallbacks callbacks;
        callbacks.m_MakeDescriptor = [](const std::string& path, int64_t time, bool fromCloud) {
            return std::unique_ptr<CMarrunSaveGameDescriptorBase>(
                std::make_unique<STestDescriptor>(path, time, fromCloud));
        };
        return callbacks;
    }

    void WriteSave(const std::string& name)
    {
        m_Dir.WriteFile("save games/" + name + ".zarn", WriteSaveBytes(MakeState(name, 3), 0));
    }
    void WriteContinueRecord(const std::string& title)
    {
        m_Dir.WriteFile("continue_game.json",
                        "{\"title\": \"" + title + "\", \"desc\": \"d\", \"date\": \"2026-01-01 10:00:00\"}\n");
    }
    void SetCommandLine(const std::vector<const char*>& options)
    {
        std::vector<const char*> argv{"dravik"};
        argv.insert(argv.end(), options.begin(), options.end());
        DestroyCommandLine();
        ASSERT_TRUE(CreateCommandLine(static_cast<int>(argv.size()), argv.data()));
    }
    // Makes the front end current (its activation runs in that frame's switch).
    CMarrunIdler* EnterFrontEnd()
    {
        auto* idler = new CMarrunIdler(&m_App, new CMarrunFrontendIdlerLogic, nullptr);
        m_App.SetIdlerKind(MARRUN_IDLER_FRONTEND);
        m_App.SetPendingIdler(idler);
        m_App.Update();
        return idler;
    }
    // Runs frames; each runs the front end's update while the front end is still current.
    void RunFrames(int32_t count)
    {
        for (int32_t frame = 0; frame < count; ++frame)
            m_App.Update();
    }

    CScopedTempDir m_Dir;
    TCalls m_Calls;
    CTestApplication m_App{m_Calls};
};

struct SDecisionCase
{
    const char* m_Name;
    std::vector<const char*> m_Options;
    std::function<void(SMarrunLaunchState&)> m_Flags;
    std::vector<std::string> m_Saves;
    const char* m_ContinueTitle;
    TCalls m_Requests;
    const char* m_Output;
    const char* m_ErrorLine;
};

TEST_F(FrontendTest, StartUpDecisionsFollowTheLaunchOptions)
{
    const std::string daily = TodaysDailySave();
    const std::vector<SDecisionCase> kCases = {
        {"continue the last save",
         {"-continuelastsave"},
         nullptr,
         {"last"},
         "last",
         {"LoadSavegame save games/last.zarn"},
         "",
         nullptr},
        {"continue without a record ignores loadsave",
         {"-continuelastsave", "-loadsave=other"},
         nullptr,
         {"other"},
         nullptr,
         {},
         "",
         nullptr},
        {"continue wins over loadsave",
         {"-continuelastsave", "-loadsave=other"},
         nullptr,
         {"last", "other"},
         "last",
         {"LoadSavegame save games/last.zarn"},
         "",
         nullptr},
        {"loadsave",
         {"-loadsave=mine"},
         nullptr,
         {"mine"},
         nullptr,
         {"LoadSavegame save games/mine.zarn"},
         "",
         nullptr},
        {"loadsave of a missing save",
         {"-loadsave=gone"},
         nullptr,
         {},
         nullptr,
         {},
         "",
         "Could not load save game [gone]. Going to main menu."},
        {"daily save missing",
         {},
         [](SMarrunLaunchState& s) { s.m_LoadDailySave = true; },
         {},
         nullptr,
         {"StartNewGame"},
         "",
         nullptr},
        {"daily save present",
         {},
         [](SMarrunLaunchState& s) { s.m_LoadDailySave = true; },
         {daily},
         nullptr,
         {"LoadSavegame save games/" + daily + ".zarn"},
         "",
         nullptr},
        {"host a savegame",
         {"-host_server=Alpha", "-loadsave=mine"},
         nullptr,
         {"mine"},
         nullptr,
         {"LoadSavegame save games/mine.zarn host=Alpha"},
         "Auto-hosting server: Alpha\nHosting save: mine\n",
         nullptr},
        {"host a new game with players and delay",
         {"-host_server=Beta", "-auto_run_num_players=4", "-auto_run_start_delay_sec=12s"},
         nullptr,
         {},
         nullptr,
         {"StartNewGame host=Beta players=4 delay=12"},
         "Auto-hosting server: Beta\nStarting new game\n",
         nullptr},
        {"host then join",
         {"-host_server=Gamma", "-join_server=10.0.0.1:2000", "-server_password=hunter2"},
         nullptr,
         {},
         nullptr,
         {"StartNewGame host=Gamma players=0 delay=0", "JoinServer 10.0.0.1:2000"},
         "Auto-hosting server: Gamma\nStarting new game\nAuto-joining server: 10.0.0.1:2000\n",
         nullptr},
        {"map editor drops the savegame",
         {"-mapeditor", "-loadsave=mine"},
         nullptr,
         {"mine"},
         nullptr,
         {"StartNewGame"},
         "",
         nullptr},
        {"test run", {}, [](SMarrunLaunchState& s) { s.m_Test = true; }, {}, nullptr, {"StartNewGame"}, "", nullptr},
        {"hands-off run",
         {},
         [](SMarrunLaunchState& s) { s.m_HandsOff = true; },
         {},
         nullptr,
         {"StartNewGame"},
         "",
         nullptr},
        {"nothing asked", {}, nullptr, {"mine"}, nullptr, {}, "", nullptr},
    };
    for (const SDecisionCase& row : kCases)
    {
        SCOPED_TRACE(row.m_Name);
        // The previous row's front end may still be current: leave it before this row's start-up is set.
        m_App.SetPendingIdler(nullptr);
        m_App.Update();
        GetMarrunLaunchState() = SMarrunLaunchState();
        std::filesystem::remove_all(m_Dir.GetPath() / "save games");
        std::filesystem::remove(m_Dir.GetPath() / "continue_game.json");
        for (const std::string& save : row.m_Saves)
            WriteSave(save);
        if (row.m_ContinueTitle)
            WriteContinueRecord(row.m_ContinueTitle);
        SetCommandLine(row.m_Options);
        if (row.m_Flags)
            row.m_Flags(GetMarrunLaunchState());
        EnterFrontEnd();
        m_App.m_Requests.clear();
        m_Log.Clear();

        testing::internal::CaptureStdout();
        RunFrames(3);
        const std::string output = testing::internal::GetCapturedStdout();

        EXPECT_EQ(m_App.m_Requests, row.m_Requests);
        EXPECT_EQ(output, row.m_Output);
        const int errors = row.m_ErrorLine ? m_Log.Count(LOG_KESTROM_ERROR, row.m_ErrorLine) : 0;
        EXPECT_EQ(errors, row.m_ErrorLine ? 1 : 0) << m_Log.Dump();
        EXPECT_TRUE(GetMarrunLaunchState().m_SavegameToLoad.empty());
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, ""), errors) << m_Log.Dump();
    }
}

TEST_F(FrontendTest, TheDailySaveNameIsRememberedWhenItDoesNotExist)
{
    SetCommandLine({});
    GetMarrunLaunchState().m_LoadDailySave = true;
    EnterFrontEnd();
    RunFrames(1);
    EXPECT_EQ(GetMarrunLaunchState().m_DailySaveName, TodaysDailySave());
    EXPECT_FALSE(GetMarrunLaunchState().m_LoadDailySave);
}

TEST_F(FrontendTest, TestStartsSetTheTestRunValueAndRepeatOnEveryReturn)
{
    SetCommandLine({});
    GetMarrunLaunchState().m_TestSave = true;
    EXPECT_EQ(GetMarrunLaunchState().m_TestRunValue, -1);
    EnterFrontEnd();
    RunFrames(1);
    EXPECT_EQ(GetMarrunLaunchState().m_TestRunValue, 0);
    EnterFrontEnd();
    m_App.m_Requests.clear();
    RunFrames(1);
    EXPECT_EQ(m_App.m_Requests, TCalls{"StartNewGame"});
}

TEST_F(FrontendTest, PasswordsAreNeverPrinted)
{
    SetCommandLine({"-host_server=Delta", "-server_password=s3cr3t", "-join_server=1.2.3.4:5"});
    EnterFrontEnd();
    testing::internal::CaptureStdout();
    RunFrames(1);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(m_App.m_LastPassword, "s3cr3t");
    EXPECT_EQ(output.find("s3cr3t"), std::string::npos) << output;
    EXPECT_FALSE(m_Log.Contains("s3cr3t")) << m_Log.Dump();
    EXPECT_EQ(m_Log.GetTexts(kLogDedicatedServer),
              (std::vector<std::string>{"Auto-hosting server: Delta\n", "Starting new game\n",
                                        "Auto-joining server: 1.2.3.4:5\n"}));
}

TEST_F(FrontendTest, AHostedSaveThatIsMissingIsReported)
{
    SetCommandLine({"-host_server=Eps", "-loadsave=nowhere"});
    EnterFrontEnd();
    m_App.m_Requests.clear();
    testing::internal::CaptureStdout();
    RunFrames(2);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(m_App.m_Requests, TCalls{});
    EXPECT_EQ(output,
              "Auto-hosting server: Eps\nHosting save: nowhere\nSave file not found: save games/nowhere.zarn\n");
    EXPECT_EQ(m_Log.Count(kLogDedicatedServer, "Save file not found: "), 1) << m_Log.Dump();
}

TEST_F(FrontendTest, StartNewGameMessagesAreDroppedWhileASwitchIsPending)
{
    SetCommandLine({});
    CMarrunIdler* idler = EnterFrontEnd();
    int32_t deleted = 0;
    m_App.m_Requests.clear();

    m_App.SetPendingIdler(m_App.MakeIdler("pending"));
    idler->PostIdlerEvent(MARRUN_EVENT_START_NEW_GAME, 0, new SCountedOptions(deleted));
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(m_App.m_Requests, TCalls{});

    m_App.SetPendingIdler(nullptr);
    m_App.Update();
    ASSERT_EQ(m_App.GetCurrentIdler(), nullptr);
    idler = EnterFrontEnd();
    auto* options = new SCountedOptions(deleted);
    options->m_ServerName = "Zeta";
    idler->PostIdlerEvent(MARRUN_EVENT_START_NEW_GAME, 0, options);
    EXPECT_EQ(m_App.m_Requests, TCalls{"StartNewGame host=Zeta players=0 delay=0"});
    EXPECT_EQ(m_App.m_LastOptions.get(), options);
}

TEST_F(FrontendTest, MenuMessagesLoadJoinAndQuit)
{
    SetCommandLine({});
    WriteSave("menu");
    CMarrunIdler* idler = EnterFrontEnd();
    m_App.m_Requests.clear();
    std::unique_ptr<CMarrunSaveGameDescriptorBase> descriptor =
        m_App.GetSaveGameManager()->GetSaveInfo("menu", "save games", ".zarn");
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->GetSavePath(), "save games/menu.zarn");
    EXPECT_FALSE(descriptor->IsFromCloud());

    idler->PostIdlerEvent(MARRUN_EVENT_LOAD_SAVE_GAME, 0, descriptor.get());
    SMarrunLoadSaveGameEvent event;
    event.m_Descriptor = descriptor.get();
    event.m_Options = std::make_unique<SMarrunHostOptions>();
    event.m_Options->m_ServerName = "Eta";
    idler->HandleEvent(event);
    EXPECT_EQ(event.m_Options, nullptr);

    SMarrunServerEntry entry;
    entry.m_Address.m_Id = 42;
    entry.m_Password = "pw";
    idler->PostIdlerEvent(MARRUN_EVENT_JOIN_SERVER, 0, &entry);
    EXPECT_EQ(m_App.m_LastPassword, "pw");

    // Messages without their data are refused with a log line.
    idler->PostIdlerEvent(MARRUN_EVENT_JOIN_SERVER, 0, nullptr);
    idler->PostIdlerEvent(MARRUN_EVENT_LOAD_SAVE_GAME, 0, nullptr);
    SMarrunIdlerEvent bare(MARRUN_EVENT_LOAD_SAVE_GAME);
    idler->HandleEvent(bare);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "without a s"), 3) << m_Log.Dump();

    EXPECT_EQ(m_App.m_Requests, (TCalls{"LoadSavegame save games/menu.zarn",
                                        "LoadSavegame save games/menu.zarn host=Eta", "JoinServerEntry"}));

    EXPECT_FALSE(m_App.IsQuitting());
    m_Log.Clear();
    idler->PostIdlerEvent(MARRUN_EVENT_QUIT_GAME, 0, nullptr);
    EXPECT_TRUE(m_App.IsQuitting());
    EXPECT_EQ(m_Log.GetTexts(LOG_KESTROM_DEBUG),
              (std::vector<std::string>{"Quit: Idler message\n", "Quit: Quit from inside game\n",
                                        "Quit: Quit from inside game\n"}));
}

TEST_F(FrontendTest, LoadingAPathThatIsMissingReportsItAndDropsTheOptions)
{
    CMarrunFrontendIdlerLogic logic;
    int32_t deleted = 0;
    for (const char* path : {"", "save games/absent.zarn"})
    {
        testing::internal::CaptureStdout();
        logic.LoadSavegameFile(path, std::make_unique<SCountedOptions>(deleted));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("Save file not found: ") + path + "\n");
    }
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(m_App.m_Requests, TCalls{});
    EXPECT_EQ(m_Log.GetTexts(kLogDedicatedServer),
              (std::vector<std::string>{"Save file not found: \n", "\n", "Save file not found: \n",
                                        "save games/absent.zarn\n"}));
}

TEST_F(FrontendTest, EnteringTheFrontEndDeletesAllPlayers)
{
    SetCommandLine({});
    m_App.AddPlayer(new CMarrunPlayer("a", 1), true);
    m_App.AddPlayer(new CMarrunPlayer("b", 2), false);
    EnterFrontEnd();
    CMarrunPlayers& players = m_App.LockPlayerList();
    EXPECT_EQ(players.GetSize(), 0);
    EXPECT_EQ(players.GetLocalPlayerId(), 0);
    m_App.UnlockPlayerList();
}

class CFrontendSetup : public CMarrunGameSetup
{
public:
    const char* GetName() const override { return "Frontend"; }
    const char* GetArchiveName() const override { return "frontend.qel"; }
    void GetBuildRevisions(std::vector<SBuildRevision>&) const override {}
};

TEST_F(FrontendTest, TheServerOfTheConnectArgumentsIsJoinedOnce)
{
    CFrontendSetup setup;
    SetCommandLine({});
    EnterFrontEnd();
    m_App.m_Requests.clear();
    RunFrames(1);
    EXPECT_EQ(m_App.m_Requests, TCalls{});

    const char* argv[] = {"dravik", "+connect_lobby", "77", "+password", "letmein"};
    ParseLaunchOptions(5, argv, "", nullptr);
    ASSERT_TRUE(setup.GetConnectRequest().HoldsServer());
    testing::internal::CaptureStdout();
    RunFrames(2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(m_App.m_Requests, TCalls{"JoinServerEntry"});
    EXPECT_EQ(m_App.m_LastPassword, "letmein");
    EXPECT_EQ(m_App.m_LastEntry.m_Address.m_Id, 77u);
    EXPECT_FALSE(setup.GetConnectRequest().HoldsServer());
    EXPECT_TRUE(setup.GetConnectPassword().empty());
    EXPECT_FALSE(m_Log.Contains("letmein")) << m_Log.Dump();
}

TEST(FrontendNumbers, LeadingNumbersAreReadLikeAtoiWithoutOverflow)
{
    const struct
    {
        const char* m_Text;
        int32_t m_Value;
    } kCases[] = {
        {"4", 4},
        {"  12abc", 12},
        {"-7", -7},
        {"+3", 3},
        {"abc", 0},
        {"", 0},
        {"2147483647", std::numeric_limits<int32_t>::max()},
        {"99999999999999999999", std::numeric_limits<int32_t>::max()},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"-99999999999999999999", std::numeric_limits<int32_t>::min()},
    };
    for (const auto& row : kCases)
        EXPECT_EQ(ParseLeadingInt(row.m_Text), row.m_Value) << row.m_Text;
}
}  // namespace
