#include "marrun_connections_handler.h"
#include "marrun_session_log.h"
#include "marrun_session_types.h"
#include "qel_matchmaking.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
// A transport that only counts what it is asked to send.
class CCountingNetContext : public CNetContext
{
public:
    void Update() override {}
    bool Listen(const SNetHostSettings&) override { return m_Listening = true; }
    TNetConnection Connect(const SNetAddress&) override { return 100; }
    bool Send(TNetConnection connection, const void*, uint32_t size, int32_t channel) override
    {
        m_Sent.push_back({connection, size});
        return true;
    }
    bool IsConnected(TNetConnection) override { return true; }
    int32_t GetAccountId(TNetConnection connection) override { return static_cast<int32_t>(connection) * 10; }
    int32_t GetLocalAccountId() const override { return 1; }
    bool GetServerAddress(SNetAddress& address) override
    {
        if (!m_Listening)
            return false;
        address.m_Kind = NET_ADDRESS_IPV4;
        address.m_Port = 5;
        return true;
    }
    bool IsBusy() override { return false; }
    void CloseAllConnections() override {}
    bool GetHostName(std::string&) override { return false; }
    bool IsInitialised() const override { return true; }

    struct SSent
    {
        TNetConnection m_Connection;
        uint32_t m_Size;
    };
    std::vector<SSent> m_Sent;
    bool m_Listening = false;
};

class CReadyMatchmaking : public IMatchmakingContext
{
public:
    bool IsReady() override { return true; }
    bool IsConnected() override { return false; }
    void ProcessEvents() override {}
};

class ConnectionsHandlerTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override { m_Handler.SetNetContext(&m_Transport); }

    void MakeHost()
    {
        SMarrunSessionSettings settings;
        settings.m_ServerAddress.m_Port = 1633;
        ASSERT_TRUE(m_Handler.StartHost(settings));
        SNetAddress server;
        ASSERT_TRUE(m_Handler.CompleteHostStart(&m_Matchmaking, server));
        EXPECT_EQ(server.m_Kind, NET_ADDRESS_IPV4);
    }

    CCountingNetContext m_Transport;
    CReadyMatchmaking m_Matchmaking;
    CMarrunConnectionsHandler m_Handler;
    const std::vector<uint8_t> m_Package = std::vector<uint8_t>(64, 1);
};
}  // namespace

TEST_F(ConnectionsHandlerTest, TheHostIsMachineOneAndUsersFollowFromTwo)
{
    MakeHost();
    ASSERT_EQ(m_Handler.GetMachineCount(), 2);
    EXPECT_EQ(m_Handler.GetAccountIdByIndex(0), 0);
    EXPECT_EQ(m_Handler.GetAccountIdByIndex(1), -1);
    EXPECT_EQ(m_Handler.AddUser(20, 2), 2);
    EXPECT_EQ(m_Handler.AddUser(30, 3), 3);
    EXPECT_EQ(m_Handler.GetActiveConnections(), 2);
    EXPECT_EQ(m_Handler.GetConnectionIndex(3), 3);
    EXPECT_EQ(m_Handler.FindConnectionByAccount(30), 3u);

    // Machine 0 reaches every client, machine 1 (the host itself) nobody, a client only itself.
    m_Handler.SendToMachine(m_Package.data(), 64, 0);
    EXPECT_EQ(m_Transport.m_Sent.size(), 2u);
    m_Handler.SendToMachine(m_Package.data(), 64, 1);
    EXPECT_EQ(m_Transport.m_Sent.size(), 2u);
    m_Handler.SendToMachine(m_Package.data(), 64, 3);
    ASSERT_EQ(m_Transport.m_Sent.size(), 3u);
    EXPECT_EQ(m_Transport.m_Sent.back().m_Connection, 3u);
    m_Handler.SendToMachine(m_Package.data(), 64, 9);
    EXPECT_EQ(m_Log.Count(LOG_MARRUN_MULTIPLAYER, "[CRITICAL] Machine ID outside the user connections range"), 1);
    EXPECT_EQ(m_Transport.m_Sent.size(), 3u);
}

TEST_F(ConnectionsHandlerTest, PackagesUpToTheLimitAreHandedOnAndLargerOnesDropped)
{
    MakeHost();
    m_Handler.AddUser(20, 2);
    const std::vector<uint8_t> largest(NET_MAX_PACKAGE_SIZE + 1, 0);
    m_Handler.SendBytes(largest.data(), NET_MAX_PACKAGE_SIZE, 2, NET_CHANNEL_COMMANDS);
    m_Handler.SendBytes(largest.data(), NET_MAX_PACKAGE_SIZE + 1, 2, NET_CHANNEL_COMMANDS);
    ASSERT_EQ(m_Transport.m_Sent.size(), 1u);
    EXPECT_EQ(m_Transport.m_Sent[0].m_Size, NET_MAX_PACKAGE_SIZE);
}

TEST_F(ConnectionsHandlerTest, AClientReachesEveryMachineThroughTheHostOnce)
{
    ASSERT_TRUE(m_Handler.ConnectToHost(SNetAddress()));
    EXPECT_EQ(m_Handler.GetHostConnection(), 100u);
    EXPECT_TRUE(m_Handler.AddPeer(5, 50));
    EXPECT_EQ(m_Handler.GetMachineCount(), 6);
    EXPECT_EQ(m_Handler.GetMachineConnection(5), 100u);
    EXPECT_TRUE(m_Handler.AddPeer(3, 30));
    // The id sizes the table: one far beyond any game is refused.
    EXPECT_FALSE(m_Handler.AddPeer(MARRUN_MAX_MACHINE_ID + 1, 70));
    EXPECT_FALSE(m_Handler.AddPeer(-1, 70));
    EXPECT_EQ(m_Handler.GetMachineCount(), 6);
    for (int32_t machine : {0, 1, 3, 5})
        m_Handler.SendToMachine(m_Package.data(), 64, machine);
    ASSERT_EQ(m_Transport.m_Sent.size(), 4u);
    for (const CCountingNetContext::SSent& sent : m_Transport.m_Sent)
        EXPECT_EQ(sent.m_Connection, 100u);
}

TEST_F(ConnectionsHandlerTest, CountsNeverGoBelowZeroAndAccountZeroFindsNothing)
{
    m_Handler.DecreaseActiveConnections();
    EXPECT_EQ(m_Handler.GetActiveConnections(), 0);
    EXPECT_EQ(m_Log.Count(LOG_MARRUN_MULTIPLAYER, "[ERROR] Tried to decrease number of connections below zero"), 1);
    EXPECT_EQ(m_Log.Count(LOG_MARRUN_MULTIPLAYER, "[INFO] Decreased number of active connections to: 0"), 1);
    EXPECT_EQ(m_Handler.FindConnectionByAccount(0), NET_CONNECTION_NONE);
    EXPECT_EQ(m_Log.Count(LOG_MARRUN_MULTIPLAYER, "[ERROR] Tried to get connection from account ID 0"), 1);
    EXPECT_EQ(m_Handler.GetConnectionIndex(NET_CONNECTION_NONE), -1);
    EXPECT_EQ(m_Handler.GetHostConnection(), NET_CONNECTION_NONE);
    EXPECT_EQ(m_Log.Count(LOG_MARRUN_MULTIPLAYER, "[CRITICAL] Tried to get connection from out-of-bounds"), 1);
    // Without a transport nothing can be hosted.
    m_Handler.SetNetContext(nullptr);
    EXPECT_FALSE(m_Handler.StartHost(SMarrunSessionSettings()));
    EXPECT_EQ(m_Log.Count(LOG_MARRUN_MULTIPLAYER, "[ERROR] Starting host with port 0"), 1);
}
