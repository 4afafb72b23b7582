// The session over the socket transport in one process: real sessions against peers the test drives itself.
#include "marrun_command_dispatcher.h"
#include "marrun_connections_handler.h"
#include "marrun_server_information.h"
#include "marrun_session_log.h"
#include "session_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace sessiontest;

namespace
{
class SessionNetworkTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override { CExecutionSink::Get().Clear(); }
    void TearDown() override { SetHotJoinAutoAccept(false); }

    // A host session that listens on a free port and has announced its game.
    std::unique_ptr<CTestSessionMachine> StartHost(SMarrunSessionSettings settings)
    {
        auto host = std::make_unique<CTestSessionMachine>(m_Lobbies.GetPath().string());
        host->Session().Init();
        host->Session().SetExecuteCommands(true);
        EXPECT_TRUE(host->Host(settings));
        return host;
    }

    // The transport address of the host's game.
    uint16_t HostPort(CTestSessionMachine& host)
    {
        SNetAddress transport;
        EXPECT_TRUE(host.Matchmaking()->ResolveServerAddress(host.Session().GetSettings().m_ServerAddress, transport));
        return transport.m_Port;
    }

    // Opens a raw connection to the host and waits until both sides know it.
    TNetConnection ConnectRaw(CRawPeer& raw, uint16_t port)
    {
        const TNetConnection connection = raw.m_Context->Connect(LoopbackAddress(port));
        EXPECT_TRUE(WaitFor([&] {
            raw.Update();
            return !raw.m_Connected.empty();
        }));
        return connection;
    }

    // Sends the handshake and waits for the host's verdict; -1 when none came (a parked join).
    int32_t Handshake(CRawPeer& raw, TNetConnection connection, const SMarrunClientRequestHandshakeMessage& message)
    {
        raw.SendMessage(connection, message);
        const bool answered = WaitFor([&] {
            raw.Update();
            return raw.CountMessages(5) > 0;
        });
        if (!answered)
            return -1;
        SMarrunServerRespondHandshakeMessage verdict;
        const CRawPeer::SPackage* package = raw.FindMessage(5);
        DecodeMessage(package->m_Bytes.data(), package->m_Bytes.size(), verdict);
        return static_cast<int32_t>(verdict.m_Verdict);
    }

    // Passes the handshake as a well-behaved client would; returns the machine id the host gave.
    int32_t Admit(CRawPeer& raw, TNetConnection connection, const SMarrunSessionSettings& settings)
    {
        EXPECT_EQ(Handshake(raw, connection, MakeHandshake(settings)), 2);
        EXPECT_TRUE(WaitFor([&] {
            raw.Update();
            return raw.CountMessages(2) > 0;
        }));
        SMarrunServerRequestAddPeerMessage addPeer;
        const CRawPeer::SPackage* package = raw.FindMessage(2);
        DecodeMessage(package->m_Bytes.data(), package->m_Bytes.size(), addPeer);
        EXPECT_EQ(addPeer.m_IsYou, 1);
        raw.SendMessage(connection, SMarrunClientRespondAddPeerMessage());
        raw.SendMessage(connection, SMarrunClientRequestConnectedMessage());
        EXPECT_TRUE(WaitFor([&] {
            raw.Update();
            return raw.CountMessages(6) > 0;
        }));
        return static_cast<int32_t>(addPeer.m_MachineId);
    }

    // Waits until the host has handled everything the raw peer sent before the marker command.
    void Flush(CRawPeer& raw, TNetConnection connection, CMarrunSession& host, int32_t marker)
    {
        raw.Send(connection, CommandPackage(*MakeCommandOwned(marker)), NET_CHANNEL_COMMANDS);
        ASSERT_TRUE(WaitFor([&] {
            raw.Update();
            for (const SExecuted& executed : CExecutionSink::Get().Of(&host))
            {
                if (executed.m_Value == marker)
                    return true;
            }
            return false;
        }));
    }

    static std::unique_ptr<CTestCommand> MakeCommandOwned(int32_t value)
    {
        return std::unique_ptr<CTestCommand>(MakeCommand(value));
    }

    CScopedTempDir m_Lobbies{"dravik_lobbies"};
};
}  // namespace

TEST_F(SessionNetworkTest, EveryVerdictGivesTheClientItsResult)
{
    struct SCase
    {
        int32_t m_Verdict;
        EMarrunSessionConnectResponse m_Response;
        EMarrunSessionConnectRejection m_Rejection;
    };
    const SCase cases[] = {
        {1, EMarrunSessionConnectResponse::Ok, EMarrunSessionConnectRejection::None},
        {4, EMarrunSessionConnectResponse::Rejected, EMarrunSessionConnectRejection::RejectedByHost},
        {5, EMarrunSessionConnectResponse::Rejected, EMarrunSessionConnectRejection::VersionMismatch},
        {6, EMarrunSessionConnectResponse::Rejected, EMarrunSessionConnectRejection::PasswordMismatch},
        {7, EMarrunSessionConnectResponse::Rejected, EMarrunSessionConnectRejection::YouAreBanned},
        {8, EMarrunSessionConnectResponse::Rejected, EMarrunSessionConnectRejection::ServerIsFull},
        {9, EMarrunSessionConnectResponse::Rejected, EMarrunSessionConnectRejection::MismatchingMods},
        {12, EMarrunSessionConnectResponse::Rejected, EMarrunSessionConnectRejection::None},
    };
    for (const SCase& c : cases)
    {
        CRawPeer fakeHost;
        const uint16_t port = fakeHost.Listen();
        CTestSessionMachine client(m_Lobbies.GetPath().string());
        client.Session().Init();
        client.Join(CTestSessionMachine::MakeSettings(), LoopbackAddress(port));
        ASSERT_TRUE(WaitFor([&] {
            fakeHost.Update();
            return fakeHost.CountMessages(1) > 0;
        })) << c.m_Verdict;
        SMarrunServerRespondHandshakeMessage verdict;
        verdict.m_Verdict = static_cast<uint32_t>(c.m_Verdict);
        fakeHost.SendMessage(fakeHost.m_Connected[0], verdict);
        ASSERT_TRUE(WaitFor([&] {
            fakeHost.Update();
            return client.m_JoinResult.m_Calls.load() > 0;
        })) << c.m_Verdict;
        EXPECT_EQ(client.m_JoinResult.m_Response.load(), c.m_Response) << c.m_Verdict;
        EXPECT_EQ(client.m_JoinResult.m_Rejection.load(), c.m_Rejection) << c.m_Verdict;
        if (c.m_Response == EMarrunSessionConnectResponse::Rejected)
        {
            // Disconnected soon after, back to the single-player machine.
            ASSERT_TRUE(WaitFor([&] {
                fakeHost.Update();
                return client.Session().GetSessionState() == EMarrunSessionState::Disconnected &&
                       client.Session().GetConnectionState() == EMarrunConnectionState::None;
            })) << c.m_Verdict;
            EXPECT_EQ(client.Session().GetRole(), EMarrunSessionRole::Local);
            EXPECT_EQ(client.Session().GetMachineId(), 1u);
        }
        else
        {
            EXPECT_EQ(client.Session().GetSessionState(), EMarrunSessionState::Connected);
        }
        EXPECT_EQ(client.m_JoinResult.m_Calls.load(), 1) << c.m_Verdict;
    }
}

TEST_F(SessionNetworkTest, APasswordIsAskedForOnceAndItsHashAdmits)
{
    CRawPeer fakeHost;
    const uint16_t port = fakeHost.Listen();
    CTestSessionMachine client(m_Lobbies.GetPath().string());
    client.Session().Init();
    const SMarrunSessionSettings settings = CTestSessionMachine::MakeSettings();
    client.Join(settings, LoopbackAddress(port));
    ASSERT_TRUE(WaitFor([&] {
        fakeHost.Update();
        return fakeHost.CountMessages(1) > 0;
    }));
    const TNetConnection toClient = fakeHost.m_Connected[0];
    SMarrunServerRespondHandshakeMessage verdict;
    verdict.m_Verdict = 3;
    fakeHost.SendMessage(toClient, verdict);
    fakeHost.SendMessage(toClient, SMarrunServerRequestPasswordMessage());
    ASSERT_TRUE(WaitFor([&] {
        fakeHost.Update();
        return client.m_JoinResult.m_Calls.load() > 0;
    }));
    EXPECT_EQ(client.m_JoinResult.m_Response.load(), EMarrunSessionConnectResponse::PasswordRequired);
    EXPECT_EQ(m_Log.Count(LOG_MARRUN_MULTIPLAYER, "[INFO] Server requested password"), 1);

    client.Session().SendPassword("open sesame");
    ASSERT_TRUE(WaitFor([&] {
        fakeHost.Update();
        return fakeHost.CountMessages(4) > 0;
    }));
    SMarrunClientRespondPasswordMessage response;
    const CRawPeer::SPackage* package = fakeHost.FindMessage(4);
    DecodeMessage(package->m_Bytes.data(), package->m_Bytes.size(), response);
    uint8_t expected[MARRUN_PASSWORD_HASH_SIZE];
    HashSessionPassword(settings.m_VersionA, settings.m_VersionB, "open sesame", expected);
    EXPECT_EQ(std::memcmp(expected, response.m_PasswordHash, sizeof(expected)), 0);
    // The password itself never travels.
    const std::string bytes(package->m_Bytes.begin(), package->m_Bytes.end());
    EXPECT_EQ(bytes.find("open sesame"), std::string::npos);

    verdict.m_Verdict = 2;
    fakeHost.SendMessage(toClient, verdict);
    SMarrunServerRequestAddPeerMessage addPeer;
    addPeer.m_MachineId = 5;
    addPeer.m_AccountId = static_cast<uint32_t>(fakeHost.m_Context->GetAccountId(toClient));
    addPeer.m_IsYou = 1;
    fakeHost.SendMessage(toClient, addPeer);
    ASSERT_TRUE(WaitFor([&] {
        fakeHost.Update();
        return fakeHost.CountMessages(2) > 0;
    }));
    fakeHost.SendMessage(toClient, SMarrunServerRespondConnectedMessage());
    ASSERT_TRUE(WaitFor([&] {
        fakeHost.Update();
        return client.m_JoinResult.m_Calls.load() == 2;
    }));
    EXPECT_EQ(client.m_JoinResult.m_Response.load(), EMarrunSessionConnectResponse::Ok);
    EXPECT_EQ(client.Session().GetMachineId(), 5u);
    EXPECT_EQ(client.Session().GetSessionState(), EMarrunSessionState::Connected);
    // The fake host does not answer the leaving client: a short wait ends it.
    client.Session().Disconnect(100, true, nullptr);
}

TEST_F(SessionNetworkTest, ASilentHostEndsTheAttemptAtItsDeadline)
{
    CRawPeer fakeHost;
    const uint16_t port = fakeHost.Listen();
    CTestSessionMachine client(m_Lobbies.GetPath().string());
    client.Session().Init();
    client.Join(CTestSessionMachine::MakeSettings(), LoopbackAddress(port), 300);
    ASSERT_TRUE(WaitFor([&] {
        fakeHost.Update();
        return client.m_JoinResult.m_Calls.load() > 0;
    }));
    EXPECT_EQ(client.m_JoinResult.m_Response.load(), EMarrunSessionConnectResponse::ConnectionTimedOut);
    EXPECT_EQ(client.m_JoinResult.m_Rejection.load(), EMarrunSessionConnectRejection::None);
    ASSERT_TRUE(WaitFor([&] {
        fakeHost.Update();
        return client.Session().GetSessionState() == EMarrunSessionState::Disconnected;
    }));
}

TEST_F(SessionNetworkTest, TheHostChecksVersionsContentBansAndTheLimitInThatOrder)
{
    SMarrunSessionSettings settings = CTestSessionMachine::MakeSettings();
    settings.m_PlayerLimit = 1;
    std::unique_ptr<CTestSessionMachine> host = StartHost(settings);
    const uint16_t port = HostPort(*host);

    CRawPeer first;
    const TNetConnection firstConnection = ConnectRaw(first, port);
    EXPECT_EQ(Admit(first, firstConnection, settings), 2);

    struct SCase
    {
        const char* m_What;
        int32_t m_Verdict;
    };
    for (const SCase c : {SCase{"version", 5}, SCase{"content", 9}, SCase{"banned", 7}, SCase{"full", 8}})
    {
        CRawPeer raw;
        const TNetConnection connection = ConnectRaw(raw, port);
        SMarrunClientRequestHandshakeMessage handshake = MakeHandshake(settings);
        if (std::string(c.m_What) == "version")
            handshake.m_VersionA[15] = 'x';
        if (std::string(c.m_What) == "content")
            handshake.m_ContentChecksum[0] ^= 1;
        if (std::string(c.m_What) == "banned")
            host->Session().GetConnections().AddBannedAccount(raw.m_Context->GetLocalAccountId());
        EXPECT_EQ(Handshake(raw, connection, handshake), c.m_Verdict) << c.m_What;
    }
}

TEST_F(SessionNetworkTest, OnlyAdmittedMachinesMaySendCommandsAndTheHostNamesTheirSender)
{
    const SMarrunSessionSettings settings = CTestSessionMachine::MakeSettings();
    std::unique_ptr<CTestSessionMachine> host = StartHost(settings);
    CMarrunSession& session = host->Session();
    CRawPeer raw;
    const TNetConnection connection = ConnectRaw(raw, HostPort(*host));

    // Before the handshake: neither commands nor messages out of turn are taken.
    raw.Send(connection, CommandPackage(*MakeCommandOwned(100)), NET_CHANNEL_COMMANDS);
    raw.SendMessage(connection, SMarrunClientRespondPasswordMessage());
    raw.SendMessage(connection, SMarrunClientRequestConnectedMessage());
    const int32_t machine = Admit(raw, connection, settings);
    EXPECT_EQ(machine, 2);
    // A second handshake and a second confirmation are not expected any more.
    raw.SendMessage(connection, MakeHandshake(settings));
    raw.SendMessage(connection, SMarrunClientRequestConnectedMessage());

    // A forged host sender.
    std::unique_ptr<CTestCommand> forged = MakeCommandOwned(10);
    forged->m_Sender = MARRUN_MACHINE_SERVER;
    raw.Send(connection, CommandPackage(*forged), NET_CHANNEL_COMMANDS);
    // A receiver that is no machine of the game.
    std::unique_ptr<CTestCommand> nowhere = MakeCommandOwned(20);
    nowhere->m_Receiver = 77;
    raw.Send(connection, CommandPackage(*nowhere), NET_CHANNEL_COMMANDS);
    // Types outside the keyword ranges, one of which would fold onto the slot of a real command.
    for (uint16_t type : {uint16_t(2000), uint16_t(9000), uint16_t(60000)})
    {
        std::vector<uint8_t> bytes = CommandPackage(*MakeCommandOwned(30));
        bytes[0] = static_cast<uint8_t>(type);
        bytes[1] = static_cast<uint8_t>(type >> 8);
        raw.Send(connection, bytes, NET_CHANNEL_COMMANDS);
    }
    // Cut short.
    std::vector<uint8_t> cut = CommandPackage(*MakeCommandOwned(40));
    cut.resize(40);
    raw.Send(connection, cut, NET_CHANNEL_COMMANDS);
    // The game's description from a client.
    CServerInformationCommand information;
    information.m_Information.m_EnabledDlc.Add("Stolen DLC");
    information.m_Sender = MARRUN_MACHINE_SERVER;
    raw.Send(connection, CommandPackage(information), NET_CHANNEL_COMMANDS);
    Flush(raw, connection, session, 50);

    const std::vector<SExecuted> executed = CExecutionSink::Get().Of(&session);
    ASSERT_EQ(executed.size(), 2u);
    EXPECT_EQ(executed[0].m_Value, 10);
    EXPECT_EQ(executed[0].m_Sender, 2);
    EXPECT_EQ(executed[1].m_Value, 50);
    EXPECT_FALSE(session.IsDlcEnabled("Stolen DLC"));
    EXPECT_EQ(m_Log.Count(LOG_MARRUN_MULTIPLAYER, "which is not an admitted machine"), 1);
    EXPECT_EQ(m_Log.Count(LOG_MARRUN_MULTIPLAYER, "not expected in its state"), 4);
    EXPECT_EQ(m_Log.Count(LOG_MARRUN_MULTIPLAYER, "receiver 77 is no machine of this game"), 1);
    EXPECT_EQ(m_Log.Count(LOG_MARRUN_MULTIPLAYER, "no command could be read"), 3);
    EXPECT_EQ(m_Log.Count(LOG_MARRUN_MULTIPLAYER, "it is cut short"), 1);
    EXPECT_EQ(m_Log.Count(LOG_MARRUN_MESSAGE, "Invalid command. ID: "), 1);

    // Broadcasts go back to the client with the sender the host gave them.
    ASSERT_TRUE(WaitFor([&] {
        raw.Update();
        int32_t commands = 0;
        for (const CRawPeer::SPackage& package : raw.m_Packages)
            commands += package.m_Channel == NET_CHANNEL_COMMANDS ? 1 : 0;
        return commands == 2;
    }));
    for (const CRawPeer::SPackage& package : raw.m_Packages)
    {
        if (package.m_Channel != NET_CHANNEL_COMMANDS)
            continue;
        std::vector<uint8_t> bytes = package.m_Bytes;
        CMemoryFile file(bytes.data(), static_cast<int32_t>(bytes.size()));
        std::unique_ptr<CMarrunCommandBase> relayed(ReadCommandPackage(file));
        ASSERT_NE(relayed, nullptr);
        EXPECT_EQ(relayed->m_Sender, 2);
    }
    // The host runs on.
    session.PostCommand(MakeCommand(60));
    ASSERT_TRUE(WaitFor([&] { return CExecutionSink::Get().CountOf(&session) == 3; }));
}

TEST_F(SessionNetworkTest, ParkedJoinsAreAnsweredOnceAndGoWithTheirConnection)
{
    SMarrunSessionSettings settings = CTestSessionMachine::MakeSettings();
    settings.m_JoinWithoutApproval = false;
    std::unique_ptr<CTestSessionMachine> host = StartHost(settings);
    CMarrunSession& session = host->Session();
    const uint16_t port = HostPort(*host);
    CMarrunJoinRequests& requests = session.GetJoinRequests();

    CRawPeer ada;
    CRawPeer bob;
    const TNetConnection toAda = ConnectRaw(ada, port);
    const TNetConnection toBob = ConnectRaw(bob, port);
    ada.SendMessage(toAda, MakeHandshake(settings, "Ada"));
    bob.SendMessage(toBob, MakeHandshake(settings, "Bob"));
    ASSERT_TRUE(WaitFor([&] { return requests.GetCount() == 2; }));
    EXPECT_TRUE(requests.HasRequests());
    const CQelArray<SPlayerJoinRequest> listed = requests.GetInterfaceCopy();
    ASSERT_EQ(listed.GetSize(), 2);
    const SPlayerJoinRequest adaRequest = listed[0].m_PlayerName == "Ada" ? listed[0] : listed[1];
    const SPlayerJoinRequest bobRequest = listed[0].m_PlayerName == "Ada" ? listed[1] : listed[0];

    EXPECT_TRUE(session.AcceptJoinRequest(adaRequest));
    const int32_t machines = session.GetConnections().GetMachineCount();
    // Answered already: no second machine for the same connection.
    EXPECT_FALSE(session.AcceptJoinRequest(adaRequest));
    EXPECT_FALSE(session.RejectJoinRequest(adaRequest));
    EXPECT_EQ(session.GetConnections().GetMachineCount(), machines);
    EXPECT_EQ(requests.GetCount(), 1);
    ASSERT_TRUE(WaitFor([&] {
        ada.Update();
        return ada.CountMessages(2) == 1;
    }));
    EXPECT_EQ(ada.CountMessages(5), 1);

    EXPECT_TRUE(session.RejectJoinRequest(bobRequest));
    ASSERT_TRUE(WaitFor([&] {
        bob.Update();
        return bob.CountMessages(5) == 1;
    }));
    SMarrunServerRespondHandshakeMessage verdict;
    DecodeMessage(bob.FindMessage(5)->m_Bytes.data(), bob.FindMessage(5)->m_Bytes.size(), verdict);
    EXPECT_EQ(verdict.m_Verdict, 4u);
    EXPECT_EQ(requests.GetCount(), 0);

    // A client that gives up takes its request with it.
    {
        CRawPeer carl;
        carl.SendMessage(ConnectRaw(carl, port), MakeHandshake(settings, "Carl"));
        ASSERT_TRUE(WaitFor([&] { return requests.GetCount() == 1; }));
    }
    ASSERT_TRUE(WaitFor([&] { return requests.GetCount() == 0; }));
    EXPECT_TRUE(requests.GetInterfaceCopy().IsEmpty());

    // In a preparation lobby, and with the option to admit joins without approval, nobody waits.
    session.SetPreparationLobby(true);
    CRawPeer dora;
    EXPECT_EQ(Handshake(dora, ConnectRaw(dora, port), MakeHandshake(settings, "Dora")), 2);
    session.SetPreparationLobby(false);
    SetHotJoinAutoAccept(true);
    CRawPeer emil;
    EXPECT_EQ(Handshake(emil, ConnectRaw(emil, port), MakeHandshake(settings, "Emil")), 2);
    EXPECT_EQ(requests.GetCount(), 0);
}

TEST_F(SessionNetworkTest, ALostMachineIsRemovedEverywhereAndReported)
{
    const SMarrunSessionSettings settings = CTestSessionMachine::MakeSettings();
    std::unique_ptr<CTestSessionMachine> host = StartHost(settings);
    std::vector<std::pair<EMarrunSessionEventNotification, uint32_t>> events;
    std::mutex eventsMutex;
    host->Session().AddListener(this, [&](EMarrunSessionEventNotification event, uint32_t machine) {
        std::lock_guard<std::mutex> lock(eventsMutex);
        events.push_back({event, machine});
    });
    const uint16_t port = HostPort(*host);
    CRawPeer stays;
    const TNetConnection toStays = ConnectRaw(stays, port);
    EXPECT_EQ(Admit(stays, toStays, settings), 2);
    {
        CRawPeer leaves;
        EXPECT_EQ(Admit(leaves, ConnectRaw(leaves, port), settings), 3);
    }
    ASSERT_TRUE(WaitFor([&] {
        stays.Update();
        return stays.CountMessages(3) == 1;
    }));
    SMarrunServerRequestRemovePeerMessage removed;
    DecodeMessage(stays.FindMessage(3)->m_Bytes.data(), stays.FindMessage(3)->m_Bytes.size(), removed);
    EXPECT_EQ(removed.m_MachineId, 3u);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(eventsMutex);
        return !events.empty() && events.back().first == EMarrunSessionEventNotification::ConnectionLost;
    }));
    EXPECT_EQ(events.back().second, 3u);
    host->Session().RemoveListeners(this);
}

TEST_F(SessionNetworkTest, TwoSessionsHostJoinAndLeaveAndTheClientIsMachineOneAgain)
{
    const SMarrunSessionSettings settings = CTestSessionMachine::MakeSettings();
    std::unique_ptr<CTestSessionMachine> host = StartHost(settings);
    EXPECT_EQ(host->Session().GetRole(), EMarrunSessionRole::Host);
    EXPECT_FALSE(host->Session().GetServerIdText().empty());
    CTestSessionMachine client(m_Lobbies.GetPath().string());
    client.Session().Init();
    client.Session().SetExecuteCommands(true);
    std::vector<std::pair<EMarrunSessionEventNotification, uint32_t>> events;
    std::mutex eventsMutex;
    client.Session().AddListener(this, [&](EMarrunSessionEventNotification event, uint32_t machine) {
        std::lock_guard<std::mutex> lock(eventsMutex);
        events.push_back({event, machine});
    });
    client.Join(settings, host->Session().GetSettings().m_ServerAddress);
    ASSERT_TRUE(WaitFor([&] { return client.m_JoinResult.m_Calls.load() > 0; }));
    EXPECT_EQ(client.m_JoinResult.m_Response.load(), EMarrunSessionConnectResponse::Ok);
    EXPECT_EQ(client.Session().GetRole(), EMarrunSessionRole::Client);
    EXPECT_EQ(client.Session().GetMachineId(), 2u);

    // Joining again while connected changes nothing.
    SConnectResult again;
    client.Session().Connect(1000, again.Callback());
    EXPECT_EQ(again.m_Response.load(), EMarrunSessionConnectResponse::AlreadyConnected);

    // The host's description reaches the client.
    host->Session().SyncServerInformation(0, true);
    ASSERT_TRUE(WaitFor([&] {
        CMarrunServerInformation information;
        return client.Session().GetServerInformation(information) && information.m_Name == "Test game";
    }));

    host->Session().Disconnect(2000, true, nullptr);
    EXPECT_EQ(host->Session().GetSessionState(), EMarrunSessionState::Disconnected);
    ASSERT_TRUE(WaitFor([&] { return client.Session().GetSessionState() == EMarrunSessionState::Disconnected; }));
    EXPECT_EQ(client.Session().GetMachineId(), 1u);
    EXPECT_EQ(client.Session().GetRole(), EMarrunSessionRole::Local);
    CMarrunServerInformation information;
    EXPECT_FALSE(client.Session().GetServerInformation(information));
    std::lock_guard<std::mutex> lock(eventsMutex);
    ASSERT_GE(events.size(), 2u);
    const auto disconnected = std::find_if(events.begin(), events.end(), [](const auto& event) {
        return event.first == EMarrunSessionEventNotification::ConnectionDisconnected;
    });
    ASSERT_NE(disconnected, events.end());
    EXPECT_EQ(events.back(), std::make_pair(EMarrunSessionEventNotification::MachineIdChanged, 1u));
    client.Session().RemoveListeners(this);
}

TEST_F(SessionNetworkTest, WhatAHostPostsRightBeforeItLeavesStillReachesItsClients)
{
    const SMarrunSessionSettings settings = CTestSessionMachine::MakeSettings();
    std::unique_ptr<CTestSessionMachine> host = StartHost(settings);
    CMarrunSession& session = host->Session();
    CRawPeer raw;
    const TNetConnection connection = ConnectRaw(raw, HostPort(*host));
    Admit(raw, connection, settings);
    raw.m_Packages.clear();
    // Posted and left at once, as a host that goes back to single player does with its own removal.
    session.PostCommand(MakeCommand(60));
    session.Disconnect(2000, false, nullptr);
    const uint32_t disconnectRequest = static_cast<uint32_t>(EMarrunServerMessageIDType::RequestDisconnect);
    ASSERT_TRUE(WaitFor([&] {
        raw.Update();
        return raw.CountMessages(disconnectRequest) > 0;
    }));
    size_t command = raw.m_Packages.size();
    size_t request = raw.m_Packages.size();
    for (size_t index = 0; index < raw.m_Packages.size(); ++index)
    {
        const CRawPeer::SPackage& package = raw.m_Packages[index];
        if (package.m_Channel == NET_CHANNEL_COMMANDS && command == raw.m_Packages.size())
            command = index;
        if (package.m_Channel == NET_CHANNEL_MESSAGES &&
            GetMessageType(package.m_Bytes.data(), package.m_Bytes.size()) == disconnectRequest)
            request = index;
    }
    ASSERT_LT(command, raw.m_Packages.size());
    EXPECT_LT(command, request);
    const std::vector<SExecuted> executed = CExecutionSink::Get().Of(&session);
    ASSERT_EQ(executed.size(), 1u);
    EXPECT_EQ(executed[0].m_Value, 60);
}

TEST_F(SessionNetworkTest, AnAsynchronousCommandThatIsNotValidIsNotPassedOn)
{
    const SMarrunSessionSettings settings = CTestSessionMachine::MakeSettings();
    std::unique_ptr<CTestSessionMachine> host = StartHost(settings);
    CRawPeer sender;
    const TNetConnection senderConnection = ConnectRaw(sender, HostPort(*host));
    Admit(sender, senderConnection, settings);
    CRawPeer other;
    const TNetConnection otherConnection = ConnectRaw(other, HostPort(*host));
    Admit(other, otherConnection, settings);
    other.m_Packages.clear();
    // Not valid (a negative value), then valid; both for every machine.
    for (int32_t value : {-5, 7})
    {
        CTestAsyncCommand command(MARRUN_COMMAND_ASYNC | MARRUN_COMMAND_UNRESTRICTED, value);
        sender.Send(senderConnection, CommandPackage(command), NET_CHANNEL_COMMANDS);
    }
    ASSERT_TRUE(WaitFor([&] {
        other.Update();
        for (const CRawPeer::SPackage& package : other.m_Packages)
        {
            if (package.m_Channel == NET_CHANNEL_COMMANDS)
                return true;
        }
        return false;
    }));
    int32_t commands = 0;
    for (const CRawPeer::SPackage& package : other.m_Packages)
    {
        if (package.m_Channel != NET_CHANNEL_COMMANDS)
            continue;
        ++commands;
        CMemoryFile file(const_cast<uint8_t*>(package.m_Bytes.data()), static_cast<int32_t>(package.m_Bytes.size()));
        std::unique_ptr<CMarrunCommandBase> read(ReadCommandPackage(file));
        auto* passed = dynamic_cast<CTestAsyncCommand*>(read.get());
        ASSERT_NE(passed, nullptr);
        EXPECT_EQ(passed->m_Value, 7);
    }
    EXPECT_EQ(commands, 1);
}
