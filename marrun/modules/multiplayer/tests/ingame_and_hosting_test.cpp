// The in-game multiplayer logic and hosting: the start of a game, hosting when it was asked for, the session's
// notifications, the answer to hosting, kicking and leaving a hosted game.
#include "files/virtualfilesystem.h"
#include "multiplayer_test_support.h"
#include "qel_context_owner.h"
#include "qel_localize.h"
#include "qel_matchmaking.h"
#include "source/ingamemultiplayeridlerlogic.h"
#include "source/multiplayer.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace mptest;

namespace
{
constexpr uint32_t kLogMultiplayer = 0x10004;

// The game's part of the logic: it takes no idler events here.
class CGameIngameLogic : public CMarrunMultiplayerIngameIdlerLogic
{
public:
    using CMarrunMultiplayerIngameIdlerLogic::CMarrunMultiplayerIngameIdlerLogic;
    void OnIdlerEvent(int32_t, int32_t, void*) override {}
};

class IngameLogicTest : public CMultiplayerTest
{
protected:
    void SetUp() override
    {
        CMultiplayerTest::SetUp();
        SetLobbyFolder(m_Lobbies.GetPath().string());
        ChooseNetworkBackend(m_Setup.GetContextOwner(), nullptr);
        s_TestNow = 0.0;
    }
    void TearDown() override
    {
        SetLobbyFolder("");
        ShutdownLocalization();
        CMultiplayerTest::TearDown();
    }
    void MakeMultiplayerAccessible() { InitMatchmakingContext(m_Setup.GetContextOwner(), true); }
    // The logic as the current idler's; it listens to the session while it lives.
    CMarrunMultiplayerIngameIdlerLogic* EnterGame(const SMarrunHostOptions* options)
    {
        auto* logic = new CGameIngameLogic(options);
        logic->SetClock(&TestClock);
        m_Idler = m_App.Enter(logic, MARRUN_IDLER_INGAME);
        return logic;
    }
    int32_t Outgoing() { return Session().GetDispatcher().GetOutgoingCount(); }

    CScopedTempDir m_Lobbies{"dravik_mp_ingame"};
    CTestGameSetup m_Setup;
    CRecordingIdler* m_Idler = nullptr;
};
}  // namespace

TEST_F(IngameLogicTest, HostingIsRetriedEveryFiveSecondsUntilMultiplayerCanBeReached)
{
    SMarrunHostOptions options;
    options.m_Mode = 2;
    options.m_ServerName = "Retried";
    CMarrunMultiplayerIngameIdlerLogic* logic = EnterGame(&options);
    m_Log.Clear();
    for (int32_t second = 0; second <= 16; ++second)
    {
        s_TestNow = second;
        if (second == 12)
            MakeMultiplayerAccessible();
        logic->Update();
        EXPECT_EQ(logic->HasPendingHostOptions(), second < 15) << second;
    }
    EXPECT_EQ(m_Log.Count(0x10008, "Multiplayer not accessible for hosting server, retrying..."), 3);
    EXPECT_EQ(m_Log.Count(kLogMultiplayer, "[INFO] Hosting game: Retried"), 1);
    EXPECT_FALSE(logic->HasPendingHostOptions());
}

TEST_F(IngameLogicTest, TheModeDecidesThePreparationLobby)
{
    MakeMultiplayerAccessible();
    struct SCase
    {
        uint8_t m_Mode;
        int32_t m_Posted;
        const char* m_Line;
    };
    // mode, commands posted, what the preparation lobby became
    const SCase cases[] = {
        {2, 1, "Setting preparation lobby: yes, sender: 1"},
        {1, 1, "Setting preparation lobby: no, sender: 1"},
        {0, 0, "Setting preparation lobby: no"},
    };
    for (const SCase& testCase : cases)
    {
        CMultiplayerTest::SetUp();
        Session().SetPreparationLobby(true);
        SMarrunHostOptions options;
        options.m_Mode = testCase.m_Mode;
        CMarrunMultiplayerIngameIdlerLogic* logic = EnterGame(&options);
        const int32_t before = Outgoing();
        m_Log.Clear();
        logic->Update();
        EXPECT_EQ(Outgoing() - before, testCase.m_Posted) << static_cast<int32_t>(testCase.m_Mode);
        RunPosted();
        EXPECT_EQ(m_Log.Count(kLogMultiplayer, testCase.m_Line), 1) << m_Log.Dump();
        EXPECT_FALSE(logic->HasPendingHostOptions());
    }
}

TEST_F(IngameLogicTest, TheStartOfTheGameSwitchesExecutionOnAndAddsTheLocalPlayerWhereItHosts)
{
    MakeMultiplayerAccessible();
    Session().SetExecuteCommands(false);
    EnterGame(nullptr);
    EXPECT_TRUE(Session().IsExecutingCommands());
    EXPECT_TRUE(Session().IsReplayPending());
    // The added player, its arrival and its being here.
    EXPECT_EQ(Outgoing(), 3);
    Session().SetReplayPending(false);
    RunPosted();
    EXPECT_EQ(m_App.PlayerIds(), (std::vector<int32_t>{1}));
    CMarrunPlayer* local = m_App.FindPlayer(1);
    EXPECT_EQ(local->m_Name, GetLocalPlayerName());
    EXPECT_EQ(local->m_Flags & (MARRUN_PLAYER_FLAG_HOST | MARRUN_PLAYER_FLAG_HERE | MARRUN_PLAYER_FLAG_DONE_REPLAYING),
              MARRUN_PLAYER_FLAG_HOST | MARRUN_PLAYER_FLAG_HERE | MARRUN_PLAYER_FLAG_DONE_REPLAYING);

    // A client's player comes with the host's list: only its being here is posted.
    m_App.LockPlayerListForWrite().DeleteAllPlayers();
    m_App.UnlockPlayerList();
    BeClient(2);
    Session().SetExecuteCommands(false);
    EnterGame(nullptr);
    EXPECT_TRUE(Session().IsExecutingCommands());
    EXPECT_EQ(Outgoing(), 1);
}

TEST_F(IngameLogicTest, NotificationsOfTheSessionChangeTheRoster)
{
    CMarrunMultiplayerIngameIdlerLogic* logic = EnterGame(nullptr);
    Session().SetReplayPending(false);
    RunPosted();
    m_App.LockPlayerListForWrite().DeleteAllPlayers();
    m_App.UnlockPlayerList();

    // A client loses its host: the host-left message, and only its own player stays.
    BeClient(2);
    m_App.AddTestPlayer("Host", 1, false);
    m_App.AddTestPlayer("Me", 2, true);
    m_App.AddTestPlayer("Other", 3, false);
    logic->OnSessionNotification(EMarrunSessionEventNotification::ConnectionLost, 3);
    EXPECT_EQ(m_App.PlayerIds(), (std::vector<int32_t>{1, 2, 3}));
    logic->OnSessionNotification(EMarrunSessionEventNotification::ConnectionLost, 2);
    EXPECT_EQ(m_App.PlayerIds(), (std::vector<int32_t>{2}));
    EXPECT_EQ(m_App.GetMessageQueue().GetQueuedCount(), 1);
    m_App.GetMessageQueue().Clear();

    // A host that loses a client removes it everywhere through one command.
    BeHost();
    m_App.AddTestPlayer("Other", 3, false);
    logic->OnSessionNotification(EMarrunSessionEventNotification::ConnectionLost, 3);
    EXPECT_EQ(Outgoing(), 1);
    CMarrunSessionTestAccess::Set(Session(), EMarrunSessionRole::Local, 1, Disconnected());
    RunPosted();
    EXPECT_EQ(m_App.PlayerIds(), (std::vector<int32_t>{2}));

    // The end of a replay marks the machine everywhere; a new machine id becomes the local player's at once.
    logic->OnSessionNotification(EMarrunSessionEventNotification::DoneReplayingCommands, 2);
    RunPosted();
    EXPECT_NE(m_App.FindPlayer(2)->m_Flags & MARRUN_PLAYER_FLAG_DONE_REPLAYING, 0);
    logic->OnSessionNotification(EMarrunSessionEventNotification::MachineIdChanged, 1);
    EXPECT_EQ(m_App.LocalPlayerId(), 1);
    EXPECT_EQ(m_App.PlayerIds(), (std::vector<int32_t>{1}));

    // A hot join is queued through the idler's message.
    SMarrunIdlerValueMessage queue(MARRUN_EVENT_QUEUE_SAVE_TRANSFER, 5);
    EXPECT_TRUE(logic->HandleEvent(queue));
    EXPECT_EQ(logic->GetSaveTransferHandler().GetPendingMachines(), (std::vector<int32_t>{5}));
    logic->GetSaveTransferHandler().ClearPendingTransfers();

    // The start from the lobby is kept for the game and told to the idler.
    CStartGameCommand start;
    start.Execute();
    EXPECT_TRUE(logic->IsStartedFromLobby());
    EXPECT_EQ(m_Idler->Count(MARRUN_EVENT_START_GAME_FROM_LOBBY), 1);
}

TEST_F(IngameLogicTest, AFinishedHostingPutsTheLocalPlayerBackWithItsChoices)
{
    CScopedTempDir user{"dravik_mp_host"};
    ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
    ASSERT_TRUE(VfsSetUserDir(user.GetPath().string().c_str()));
    MakeMultiplayerAccessible();
    EnterGame(nullptr);
    Session().SetReplayPending(false);
    RunPosted();
    CMarrunPlayer* local = m_App.FindPlayer(1);
    ASSERT_NE(local, nullptr);
    local->m_Flags |= MARRUN_PLAYER_FLAG_OBSERVER | MARRUN_PLAYER_FLAG_READY;
    m_Log.Clear();
    HostGameCallback(EMarrunSessionConnectResponse::Ok, EMarrunSessionConnectRejection::None);
    EXPECT_EQ(m_App.PlayerIds(), std::vector<int32_t>{});
    RunPosted();
    EXPECT_EQ(m_App.PlayerIds(), (std::vector<int32_t>{1}));
    for (const char* line : {"CAddPlayer local player", "Setting \"player here\" for machine ID: 1",
                             "Setting observer: yes for machine ID: 1", "Setting ready status: yes for machine ID: 1"})
        EXPECT_EQ(m_Log.Count(kLogMultiplayer, line), 1) << line << "\n" << m_Log.Dump();
    // Once from the observer command, which hands its playable on, and once posted.
    EXPECT_EQ(m_Log.Count(kLogMultiplayer, "Setting playable: -1 for machine ID: 1"), 2) << m_Log.Dump();
    EXPECT_NE(m_App.FindPlayer(1)->m_Flags & MARRUN_PLAYER_FLAG_OBSERVER, 0);

    // The set-up and, for a host, the start of a multiplayer game are told to the telemetry.
    BeHost();
    SendMultiplayerStartTelemetry("playthrough-7");
    const std::string telemetry = ReadRealFile(user.GetPath() / "logs" / "telemetry.log");
    EXPECT_NE(telemetry.find(R"("event":"mp_setup","variant":"","fields":{"variant":"","mp_id":"",)"
                             R"("setup_error":"0","setup_error_code":"success"})"),
              std::string::npos)
        << telemetry;
    EXPECT_NE(telemetry.find(R"("fields":{"variant":"","mp_id":"","players":"1","relayed_players":"0","mods":"0",)"
                             R"("playthrough_id":"playthrough-7"})"),
              std::string::npos)
        << telemetry;
    VfsShutdown();
}

TEST_F(IngameLogicTest, AFailedHostingLeavesItsErrorForTheInterface)
{
    const std::filesystem::path file =
        (std::filesystem::path(DRAVIK_TEST_DATA_DIR) / "../../../../data/localization/marrun_multiplayer_l_english.yml")
            .lexically_normal();
    const std::string text = ReadRealFile(file);
    ASSERT_FALSE(text.empty());
    SetCurrentLanguage("l_english");
    ParseLocalizationBuffer(text.data(), text.size(), "marrun_multiplayer_l_english.yml", false);
    HostGameCallback(EMarrunSessionConnectResponse::ConnectionFailed,
                     EMarrunSessionConnectRejection::FailedToListenToSocket);
    EXPECT_EQ(GetLastHostError(), "The game could not be hosted (connection failed, failed to listen to socket).");
    EXPECT_EQ(m_Log.Count(kLogMultiplayer, "[ERROR] Failed to host game with error: The game could not be hosted"), 1);
}

TEST_F(IngameLogicTest, KickingIsForTheHostAndNeverForTheHostsOwnMachine)
{
    KickPlayer(1);
    KickPlayer(0);
    EXPECT_EQ(Outgoing(), 0);
    BeHost();
    KickPlayer(3);
    EXPECT_EQ(Outgoing(), 2);
    RunPosted();
    BeClient(2);
    m_Log.Clear();
    KickPlayer(3);
    EXPECT_EQ(Outgoing(), 0);
    EXPECT_EQ(m_Log.Count(0x1000, "Trying to kick another player as non-host"), 1) << m_Log.Dump();
}

TEST_F(IngameLogicTest, LeavingAHostedGamePostsTheRemovalBeforeTheDisconnect)
{
    m_App.Enter(new CPlainLogic(), MARRUN_IDLER_INGAME);
    m_App.AddTestPlayer("Host", 1, true);
    m_App.AddTestPlayer("Two", 2, false);
    Session().SetExecuteCommands(false);
    HostGame(SMarrunHostOptions());
    EXPECT_EQ(m_Log.Count(kLogMultiplayer, "Disconnecting when setting singleplayer host options"), 1);
    EXPECT_EQ(Outgoing(), 1);
    // Already disconnected here: the completion runs at once and switches execution back on.
    EXPECT_TRUE(Session().IsExecutingCommands());
    RunPosted();
    EXPECT_EQ(m_App.PlayerIds(), (std::vector<int32_t>{1}));
}
