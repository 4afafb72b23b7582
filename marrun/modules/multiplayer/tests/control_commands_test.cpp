// The control commands: who may send each, their written forms, and what each does to the roster, the session and
// the player's messages.
#include "files/virtualfilesystem.h"
#include "marrun_synchronization_manager.h"
#include "multiplayer_test_support.h"
#include "source/hotjoincommands.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace mptest;

namespace
{
constexpr uint32_t kLogMultiplayer = 0x10004;

// Playables whose id is their index.
class CIndexPlayable : public CMarrunPlayable
{
public:
    explicit CIndexPlayable(int32_t id) : m_Id(id) {}
    int32_t GetPlayableId() const override { return m_Id; }

private:
    int32_t m_Id;
};

class CIndexPlayables : public CMarrunPlayableContainer
{
public:
    CIndexPlayables()
    {
        for (int32_t id = 0; id < 10; ++id)
            m_Playables.push_back(std::make_unique<CIndexPlayable>(id));
    }
    const CMarrunPlayable* GetPlayableAt(int32_t index) const override
    {
        return index >= 0 && index < 10 ? m_Playables[index].get() : nullptr;
    }

private:
    std::vector<std::unique_ptr<CIndexPlayable>> m_Playables;
};

class ControlCommandsTest : public CMultiplayerTest
{
protected:
    void Control(CMarrunPlayer* player, int32_t playable)
    {
        player->m_PlayableSource = &m_Playables;
        player->m_PlayableIndex = playable;
    }

    CIndexPlayables m_Playables;
};

SDesynchronizedChecksums MakeChecksums()
{
    SDesynchronizedChecksums checksums;
    checksums.m_Indices.Add(3);
    checksums.m_Values.Add("RANDOM: 17 vs 18");
    checksums.m_Indices.Add(5);
    checksums.m_Values.Add("MODIFIERS: 1 vs 2");
    return checksums;
}
}  // namespace

TEST_F(ControlCommandsTest, EachCommandComesOnlyFromTheMachinesThatMayActForWhatItNames)
{
    m_App.AddTestPlayer("Two", 2, false);
    CMarrunPlayers& players = m_App.LockPlayerListForWrite();
    const CSyncPlayersCommand sync(players);
    m_App.UnlockPlayerList();
    SMarrunFileTransferKey key;
    key.m_FileName = "hotjoin_0";
    key.m_Size = 10;

    struct SCase
    {
        const char* m_What;
        std::function<std::unique_ptr<CMarrunCommandBase>(int32_t sender)> m_Make;
        std::vector<int32_t> m_Allowed;
        std::vector<int32_t> m_Refused;
    };
    // what, the command from a sender, senders allowed, senders refused
    const SCase cases[] = {
        {"kick", [](int32_t s) { return FromMachine(CKickPlayerCommand(3), s); }, {1}, {2, 3}},
        {"player kicked", [](int32_t s) { return FromMachine(CPlayerKickedCommand(3), s); }, {1}, {2, 3}},
        {"sync players", [&](int32_t s) { return FromMachine(sync, s); }, {1}, {2}},
        {"hot-join sync", [](int32_t s) { return FromMachine(CHotJoinSyncCommand({}, 4, false), s); }, {1}, {3}},
        {"oos settings",
         [](int32_t s) { return FromMachine(CSyncOosSettingsCommand(COOSCheckSettings()), s); },
         {1},
         {2}},
        {"accept hot join", [](int32_t s) { return FromMachine(CAcceptHotJoinCommand(), s); }, {1}, {2}},
        {"transfer init", [&](int32_t s) { return FromMachine(CSavegameTransferInitCommand(key), s); }, {1}, {2}},
        {"preparation lobby", [](int32_t s) { return FromMachine(CSetPreparationLobbyCommand(true), s); }, {1}, {2}},
        {"start game", [](int32_t s) { return FromMachine(CStartGameCommand(), s); }, {1}, {2}},
        {"add player", [](int32_t s) { return FromMachine(CAddPlayer("Two", 2, false), s); }, {1, 2}, {3}},
        {"add host", [](int32_t s) { return FromMachine(CAddPlayer("Two", 2, true), s); }, {1}, {2, 3}},
        {"remove player", [](int32_t s) { return FromMachine(CRemovePlayerCommand(2, false), s); }, {1, 2}, {3}},
        {"set playable", [](int32_t s) { return FromMachine(CSetPlayableCommand(5, 2, false), s); }, {1, 2}, {3}},
        {"observer", [](int32_t s) { return FromMachine(CSetObserverCommand(2, true), s); }, {1, 2}, {3}},
        {"ready", [](int32_t s) { return FromMachine(CSetReadyStatusCommand(2, true), s); }, {1, 2}, {3}},
        {"here", [](int32_t s) { return FromMachine(CSetPlayerHereCommand(2), s); }, {1, 2}, {3}},
        {"done replaying", [](int32_t s) { return FromMachine(CSetDoneReplayingCommandsCommand(2), s); }, {1, 2}, {3}},
        {"oos report",
         [](int32_t s) { return FromMachine(CClientOOSDetected(2, MakeChecksums(), 9), s); },
         {2},
         {1, 3}},
    };
    for (const SCase& testCase : cases)
    {
        for (int32_t sender : testCase.m_Allowed)
        {
            std::unique_ptr<CMarrunCommandBase> command = testCase.m_Make(sender);
            ASSERT_NE(command, nullptr) << testCase.m_What;
            EXPECT_TRUE(command->IsValid(nullptr)) << testCase.m_What << " from " << sender;
        }
        for (int32_t sender : testCase.m_Refused)
        {
            m_Log.Clear();
            std::unique_ptr<CMarrunCommandBase> command = testCase.m_Make(sender);
            ASSERT_NE(command, nullptr) << testCase.m_What;
            EXPECT_FALSE(command->IsValid(nullptr)) << testCase.m_What << " from " << sender;
            // Every refusal names its sender.
            EXPECT_EQ(m_Log.Count(kLogMultiplayer, "from machine ID: " + std::to_string(sender)), 1)
                << testCase.m_What << " from " << sender << "\n"
                << m_Log.Dump();
        }
    }
}

TEST_F(ControlCommandsTest, WrittenFormsReadBackWithTheirDefaults)
{
    // "leave_ai_on" is written only when set.
    const std::string playable = WriteText(CSetPlayableCommand(7, 2, false));
    EXPECT_EQ(playable.find("leave_ai_on"), std::string::npos) << playable;
    EXPECT_FALSE(FromMachine(CSetPlayableCommand(7, 2, false), 1)->m_LeaveAiOn);
    EXPECT_TRUE(FromMachine(CSetPlayableCommand(7, 2, true), 1)->m_LeaveAiOn);

    // A player without a playable travels as 4294967295 and comes back as -1.
    CMarrunPlayer* host = m_App.AddTestPlayer("Host of the game", 1, true);
    host->m_Flags |= MARRUN_PLAYER_FLAG_HOST;
    Control(m_App.AddTestPlayer("Two", 2, false), 4);
    CMarrunPlayers& players = m_App.LockPlayerListForWrite();
    const CSyncPlayersCommand sync(players);
    m_App.UnlockPlayerList();
    const std::string text = WriteText(sync);
    EXPECT_NE(text.find("4294967295"), std::string::npos) << text;
    // Names are quoted, so that one with blanks stays one name.
    EXPECT_NE(text.find("\"Host of the game\""), std::string::npos) << text;
    const std::unique_ptr<CSyncPlayersCommand> read = FromMachine(sync, 1);
    ASSERT_EQ(read->m_Names.GetSize(), 2);
    EXPECT_EQ(read->m_Names[0], "Host of the game");
    EXPECT_EQ(static_cast<int32_t>(read->m_Characters[0]), -1);
    EXPECT_EQ(read->m_Characters[1], 4u);
    EXPECT_EQ(read->m_Flags[0] & MARRUN_PLAYER_FLAG_HOST, MARRUN_PLAYER_FLAG_HOST);

    // An empty list of joining machines is not written and reads back empty.
    const CHotJoinSyncCommand hotJoin(CQelArray<int32_t>(), 12, true);
    EXPECT_EQ(WriteText(hotJoin).find("id="), std::string::npos) << WriteText(hotJoin);
    const std::unique_ptr<CHotJoinSyncCommand> hotJoinRead = FromMachine(hotJoin, 1);
    EXPECT_TRUE(hotJoinRead->m_Data.m_Ids.IsEmpty());
    EXPECT_EQ(hotJoinRead->m_Data.m_Tick, 12u);
    EXPECT_TRUE(hotJoinRead->m_Data.m_PauseGame);

    const std::unique_ptr<CClientOOSDetected> report = FromMachine(CClientOOSDetected(2, MakeChecksums(), 9), 2);
    EXPECT_EQ(report->m_Checksums.m_Values.GetSize(), 2);
    EXPECT_EQ(report->m_TickCount, 9u);
    EXPECT_EQ(report->m_Hash.size(), 32u);
}

TEST_F(ControlCommandsTest, ASyncOfPlayersNeedsFullListsOfRealMachines)
{
    struct SCase
    {
        const char* m_What;
        int32_t m_Machines;
        int32_t m_Names;
        int32_t m_Characters;
        int32_t m_Flags;
        uint32_t m_FirstMachine;
        bool m_Valid;
    };
    // what, machine ids, names, characters, flags, first machine id, valid
    const SCase cases[] = {
        {"three of each", 3, 3, 3, 3, 1, true},
        {"flags shorter", 3, 3, 3, 2, 1, false},
        {"no flags", 3, 3, 3, 0, 1, false},
        {"names shorter", 3, 2, 3, 3, 1, false},
        {"characters longer", 3, 3, 4, 3, 1, false},
        {"nobody", 0, 0, 0, 0, 1, false},
        {"machine 0", 3, 3, 3, 3, 0, false},
        {"machine above the limit", 1, 1, 1, 1, 4097, false},
        {"at the limit", 4096, 4096, 4096, 4096, 1, true},
        {"above the limit", 4097, 4097, 4097, 4097, 1, false},
    };
    for (const SCase& testCase : cases)
    {
        CSyncPlayersCommand command;
        command.m_Sender = MARRUN_MACHINE_SERVER;
        for (int32_t index = 0; index < testCase.m_Machines; ++index)
            command.m_MachineIds.Add(index == 0 ? testCase.m_FirstMachine : static_cast<uint32_t>(index + 1));
        for (int32_t index = 0; index < testCase.m_Names; ++index)
            command.m_Names.Add("P");
        for (int32_t index = 0; index < testCase.m_Characters; ++index)
            command.m_Characters.Add(0xFFFFFFFFu);
        for (int32_t index = 0; index < testCase.m_Flags; ++index)
            command.m_Flags.Add(5);
        EXPECT_EQ(command.IsValid(nullptr), testCase.m_Valid) << testCase.m_What;
    }
}

TEST_F(ControlCommandsTest, ASyncOfPlayersRebuildsTheListInTheHostsOrder)
{
    BeClient(3);
    m_App.AddTestPlayer("Stale", 9, false);
    CRecordingIdler* idler = m_App.Enter(new CPlainLogic(), MARRUN_IDLER_INGAME);
    CSyncPlayersCommand sync;
    sync.m_Sender = MARRUN_MACHINE_SERVER;
    const uint32_t machines[] = {1, 2, 3};
    const uint32_t characters[] = {0xFFFFFFFFu, 6, 0xFFFFFFFFu};
    const int32_t flags[] = {0x5 | MARRUN_PLAYER_FLAG_HOST, 0x5 | MARRUN_PLAYER_FLAG_READY, 0x5};
    for (int32_t index = 0; index < 3; ++index)
    {
        sync.m_MachineIds.Add(machines[index]);
        sync.m_Names.Add("P" + std::to_string(machines[index]));
        sync.m_Characters.Add(characters[index]);
        sync.m_Flags.Add(flags[index]);
    }
    ASSERT_TRUE(sync.IsValid(nullptr));
    sync.Execute();
    EXPECT_EQ(m_App.PlayerIds(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(m_App.LocalPlayerId(), 3);
    EXPECT_EQ(m_App.FindPlayer(1)->m_Flags, flags[0]);
    EXPECT_EQ(m_App.FindPlayer(2)->m_Flags, flags[1]);
    EXPECT_EQ(idler->Count(MARRUN_EVENT_HUMAN_ADDED), 3);
    // Only the player with a character is given one.
    ASSERT_EQ(idler->Count(MARRUN_EVENT_SET_CHARACTER_CONTROLLER), 1);
    for (const SSeenEvent& event : idler->GetEvents())
    {
        if (event.m_Id != MARRUN_EVENT_SET_CHARACTER_CONTROLLER)
            continue;
        EXPECT_EQ(event.m_Machine, 6);
    }
}

TEST_F(ControlCommandsTest, RemovingPlayersTellsTheRightMachinesAndKeepsTheRightPlayers)
{
    CRecordingIdler* idler = m_App.Enter(new CPlainLogic(), MARRUN_IDLER_INGAME);
    // The host leaves while this machine is a client: its message, and only the local player stays.
    BeClient(2);
    m_App.AddTestPlayer("Host", 1, false);
    m_App.AddTestPlayer("Me", 2, true);
    m_App.AddTestPlayer("Other", 3, false);
    CRemovePlayerCommand(1, false).Execute();
    EXPECT_EQ(m_App.PlayerIds(), (std::vector<int32_t>{2}));
    EXPECT_EQ(m_App.GetMessageQueue().GetQueuedCount(), 1);
    m_App.GetMessageQueue().Clear();

    // Another client leaves: a message, and it goes with "player_left".
    m_App.AddTestPlayer("Other", 3, false);
    const int32_t leftBefore = idler->Count(MARRUN_EVENT_PLAYER_LEFT);
    CRemovePlayerCommand(3, false).Execute();
    EXPECT_EQ(m_App.PlayerIds(), (std::vector<int32_t>{2}));
    EXPECT_EQ(idler->Count(MARRUN_EVENT_PLAYER_LEFT), leftBefore + 1);
    EXPECT_EQ(m_App.GetMessageQueue().GetQueuedCount(), 1);
    m_App.GetMessageQueue().Clear();

    // The local client is removed: to the front end, even when there is no such player.
    m_App.LockPlayerListForWrite().DeleteAllPlayers();
    m_App.UnlockPlayerList();
    CRemovePlayerCommand(2, false).Execute();
    EXPECT_EQ(idler->Count(MARRUN_EVENT_GOTO_FRONTEND), 1);
    EXPECT_EQ(m_App.GetMessageQueue().GetQueuedCount(), 0);

    // On the host itself its own removal shows a message only when asked to.
    CMarrunSessionTestAccess::Set(Session(), EMarrunSessionRole::Host, 1, EMarrunSessionState::Connected);
    m_App.AddTestPlayer("Host", 1, true);
    CRemovePlayerCommand(1, false).Execute();
    EXPECT_EQ(m_App.GetMessageQueue().GetQueuedCount(), 0);
    m_App.AddTestPlayer("Host", 1, true);
    CRemovePlayerCommand(1, true).Execute();
    EXPECT_EQ(m_App.GetMessageQueue().GetQueuedCount(), 1);
}

TEST_F(ControlCommandsTest, AKickActsOnTheKickedMachineAndThePlayerGoesEverywhereElse)
{
    CRecordingIdler* idler = m_App.Enter(new CPlainLogic(), MARRUN_IDLER_INGAME);
    BeClient(2);
    m_App.AddTestPlayer("Host", 1, false);
    m_App.AddTestPlayer("Me", 2, true);
    m_App.AddTestPlayer("Kicked", 3, false);
    // The kick itself does nothing on a machine it does not name.
    CKickPlayerCommand(3).Execute();
    EXPECT_EQ(m_App.PlayerIds(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_TRUE(Session().IsExecutingCommands());
    // Its companion removes the player with a message.
    CPlayerKickedCommand(3).Execute();
    EXPECT_EQ(m_App.PlayerIds(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(idler->Count(MARRUN_EVENT_SET_CHARACTER_CONTROLLER), 1);
    ProcessMessages();
    EXPECT_EQ(ServerLogLines(m_Log)[0], "================ MARRUN_MULTIPLAYER_GUI_PLAYER_KICKED ================");

    // On the kicked machine: its message, only the local player, execution off and the session leaving.
    m_Log.Clear();
    BeClient(3);
    m_App.LockPlayerListForWrite().DeleteAllPlayers();
    m_App.UnlockPlayerList();
    m_App.AddTestPlayer("Host", 1, false);
    m_App.AddTestPlayer("Me", 3, true);
    CPlayerKickedCommand(3).Execute();
    EXPECT_EQ(m_App.PlayerIds(), (std::vector<int32_t>{1, 3}));
    CKickPlayerCommand(3).Execute();
    EXPECT_EQ(m_App.PlayerIds(), (std::vector<int32_t>{3}));
    EXPECT_FALSE(Session().IsExecutingCommands());
    EXPECT_EQ(Session().GetSessionState(), EMarrunSessionState::Disconnecting);
    ProcessMessages();
    EXPECT_EQ(ServerLogLines(m_Log)[0], "================ MARRUN_MULTIPLAYER_GUI_PLAYER_KICKED_SELF ================");
}

TEST_F(ControlCommandsTest, ReturningToTheLocalSessionMakesTheMachineOneAgain)
{
    m_App.Enter(new CPlainLogic(), MARRUN_IDLER_INGAME);
    m_App.AddTestPlayer("Me", 3, true);
    Session().SetExecuteCommands(false);
    ReturnToLocalSession();
    EXPECT_EQ(m_App.m_TakeOvers, 1);
    EXPECT_TRUE(Session().IsExecutingCommands());
    RunPosted();
    EXPECT_EQ(m_App.LocalPlayerId(), 1);
    EXPECT_EQ(m_App.PlayerIds(), (std::vector<int32_t>{1}));

    // Asked while the session still leaves: refused for now, finished once the session has disconnected, even though
    // the disconnect switched execution off in between.
    m_App.LockPlayerListForWrite().SetLocalPlayerId(4);
    m_App.UnlockPlayerList();
    CMarrunSessionTestAccess::Set(Session(), EMarrunSessionRole::Client, 4, EMarrunSessionState::Disconnecting);
    ReturnToLocalSession();
    EXPECT_EQ(m_Log.Count(kLogMultiplayer, "[ERROR] Tried to change local machine ID in multiplayer"), 1);
    RunPosted();
    EXPECT_EQ(m_App.LocalPlayerId(), 4);
    Session().SetExecuteCommands(false);
    CMarrunSessionTestAccess::Set(Session(), EMarrunSessionRole::Local, 1, EMarrunSessionState::Disconnected);
    Session().Notify(EMarrunSessionEventNotification::MachineIdChanged, 1);
    EXPECT_TRUE(Session().IsExecutingCommands());
    RunPosted();
    EXPECT_EQ(m_App.LocalPlayerId(), 1);
    // Once only.
    Session().Notify(EMarrunSessionEventNotification::MachineIdChanged, 1);
    EXPECT_EQ(Session().GetDispatcher().GetOutgoingCount(), 0);
}

TEST_F(ControlCommandsTest, ChoosingAPlayableIsRefusedWithItsReasons)
{
    CMarrunPlayer* holder = m_App.AddTestPlayer("Holder", 2, false);
    Control(holder, 5);
    CMarrunPlayer* requester = m_App.AddTestPlayer("Requester", 3, false);

    // Asked by the host, which may name any machine.
    auto valid = [](int32_t playable, int32_t machine, std::string* reason) {
        CSetPlayableCommand command(playable, machine, false);
        command.m_Sender = MARRUN_MACHINE_SERVER;
        return command.IsValid(reason);
    };
    std::string reason = "earlier";
    EXPECT_FALSE(valid(5, 3, &reason));
    EXPECT_EQ(reason, "earlier\nMARRUN_MULTIPLAYER_GUI_ALREADY_SELECTED");
    reason.clear();
    EXPECT_FALSE(valid(6, 0, &reason));
    EXPECT_EQ(reason, "MARRUN_MULTIPLAYER_GUI_INVALID_PLAYER");
    // Its own playable, a free one, or any one for an observer.
    EXPECT_TRUE(valid(5, 2, nullptr));
    EXPECT_TRUE(valid(6, 3, nullptr));
    requester->m_Flags |= MARRUN_PLAYER_FLAG_OBSERVER;
    EXPECT_TRUE(valid(5, 3, nullptr));

    // An observer observes the playable; the same one again stops it.
    CRecordingIdler* idler = m_App.Enter(new CPlainLogic(), MARRUN_IDLER_INGAME);
    CSetPlayableCommand(5, 3, false).Execute();
    EXPECT_EQ(idler->Count(MARRUN_EVENT_SET_OBSERVED_PLAYABLE), 1);
    requester->m_ObservedSource = &m_Playables;
    requester->m_ObservedIndex = 5;
    CSetPlayableCommand(5, 3, false).Execute();
    EXPECT_EQ(idler->Count(MARRUN_EVENT_SET_OBSERVED_PLAYABLE), 1);
    EXPECT_EQ(requester->m_ObservedIndex, -1);
}

TEST_F(ControlCommandsTest, TheLocalMachineIdChangesOnlyOutsideASession)
{
    EXPECT_TRUE(CUpdateLocalPlayerIdCommand(1).IsValid(nullptr));
    BeClient(2);
    EXPECT_FALSE(CUpdateLocalPlayerIdCommand(1).IsValid(nullptr));
}

TEST_F(ControlCommandsTest, TheOutOfSyncHashIsTheDigestOfTheTimeAndTheValues)
{
    const int32_t calendar[9] = {5, 4, 3, 2, 1, 126, 6, 200, 0};
    const SDesynchronizedChecksums checksums = MakeChecksums();
    const std::vector<std::string> oracle = RunPython(
        {"-c", "import hashlib, struct, sys\n"
               "data = struct.pack('<9i', 5, 4, 3, 2, 1, 126, 6, 200, 0) + b'RANDOM: 17 vs 18' + b'MODIFIERS: 1 vs 2'\n"
               "print(hashlib.md5(data).hexdigest())\n"});
    ASSERT_EQ(oracle.size(), 1u);
    EXPECT_EQ(MakeOutOfSyncHash(calendar, checksums), oracle[0]);
}

namespace
{
class CCountingSynchronization : public CMarrunSynchronizationManagerBase
{
public:
    void WriteSaveGame(CWriter&) override { ++m_SavesWritten; }
    int32_t m_SavesWritten = 0;
};
}  // namespace

TEST_F(ControlCommandsTest, TwoReportsWriteOneDumpAndShowTwoMessages)
{
    CScopedTempDir user{"dravik_mp_oos"};
    ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
    ASSERT_TRUE(VfsSetUserDir(user.GetPath().string().c_str()));
    CCountingSynchronization manager;
    SetSynchronizationManager(&manager);
    m_App.Enter(new CPlainLogic(), MARRUN_IDLER_INGAME);
    m_App.AddTestPlayer("Reporter", 2, false);
    const CClientOOSDetected report(2, MakeChecksums(), 9);
    for (int32_t copy = 0; copy < 2; ++copy)
        std::unique_ptr<CMarrunCommandBase>(report.Clone())->Execute();
    EXPECT_EQ(manager.m_SavesWritten, 1);
    EXPECT_TRUE(manager.IsDumpWritten());
    EXPECT_EQ(m_App.GetMessageQueue().GetQueuedCount(), 2);
    ProcessMessages();
    const std::vector<std::string> lines = ServerLogLines(m_Log);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "================ Reporter ================");
    EXPECT_EQ(lines[1], "MARRUN_MULTIPLAYER_GUI_OOS_DETECTED\nRANDOM: 17 vs 18\nMODIFIERS: 1 vs 2");
    SetSynchronizationManager(nullptr);
    VfsShutdown();
}
