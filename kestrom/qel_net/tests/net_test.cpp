#include "platform_socket.h"
#include "qel_net.h"
#include "qel_testing.h"
#include "socket_net_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// A transport and what its callbacks reported, in order.
struct SPeer
{
    struct SPackage
    {
        TNetConnection m_Connection;
        int32_t m_Channel;
        std::string m_Bytes;
    };

    SPeer()
    {
        SNetCallbacks callbacks;
        callbacks.m_UserData = this;
        callbacks.m_OnConnected = [](void* peer, TNetConnection connection) {
            static_cast<SPeer*>(peer)->m_Connected.push_back(connection);
        };
        callbacks.m_OnDisconnected = [](void* peer, TNetConnection connection) {
            static_cast<SPeer*>(peer)->m_Disconnected.push_back(connection);
        };
        callbacks.m_OnData = [](void* peer, const uint8_t* data, uint32_t size, TNetConnection connection,
                                int32_t channel) {
            static_cast<SPeer*>(peer)->m_Packages.push_back(
                {connection, channel, std::string(reinterpret_cast<const char*>(data), size)});
        };
        m_Context.reset(CreateNetContext(NET_BACKEND_SOCKETS, callbacks));
    }
    ~SPeer() { UnregisterNetContext(m_Context.get()); }

    std::unique_ptr<CNetContext> m_Context;
    std::vector<TNetConnection> m_Connected;
    std::vector<TNetConnection> m_Disconnected;
    std::vector<SPackage> m_Packages;
};

uint16_t ListenPort(CNetContext& context)
{
    return static_cast<CSocketNetContext&>(context).GetListenPort();
}

SNetAddress Loopback(uint16_t port)
{
    SNetAddress address;
    address.m_Kind = NET_ADDRESS_IPV4;
    address.m_IPv4[0] = 127;
    address.m_IPv4[3] = 1;
    address.m_Port = port;
    return address;
}

// Pumps both until the condition holds.
template <typename TCondition>
bool Pump(SPeer& first, SPeer& second, TCondition condition)
{
    return WaitFor([&] {
        first.m_Context->Update();
        second.m_Context->Update();
        return condition();
    });
}

class NetTest : public CRecordingLoggerTest
{
protected:
    // A host listening on a free port and a client connected to it, both told of the connection.
    void Connect()
    {
        ASSERT_TRUE(m_Host.m_Context->Listen(SNetHostSettings{}));
        m_ToHost = m_Client.m_Context->Connect(Loopback(ListenPort(*m_Host.m_Context)));
        ASSERT_NE(m_ToHost, NET_CONNECTION_NONE);
        ASSERT_TRUE(
            Pump(m_Host, m_Client, [&] { return !m_Host.m_Connected.empty() && !m_Client.m_Connected.empty(); }));
        m_ToClient = m_Host.m_Connected[0];
    }

    SPeer m_Host;
    SPeer m_Client;
    TNetConnection m_ToHost = NET_CONNECTION_NONE;
    TNetConnection m_ToClient = NET_CONNECTION_NONE;
};

// A raw TCP peer that speaks whatever bytes a test gives it.
struct SRawPeer
{
    explicit SRawPeer(uint16_t port)
    {
        const uint8_t loopback[4] = {127, 0, 0, 1};
        m_Socket = PlatformSocketConnect(loopback, port);
    }
    ~SRawPeer() { PlatformSocketClose(m_Socket); }
    bool Send(const std::string& bytes)
    {
        return WaitFor([&] { return PlatformSocketPollConnect(m_Socket) == EPlatformConnectState::Connected; }) &&
               PlatformSocketSend(m_Socket, bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size());
    }

    TPlatformSocket m_Socket;
};

std::string Frame(uint32_t size, uint8_t channel, const std::string& payload)
{
    std::string frame;
    for (int32_t i = 0; i < 4; ++i)
        frame += static_cast<char>(size >> (8 * i));
    frame += static_cast<char>(channel);
    return frame + payload;
}

std::string Hello(int32_t account)
{
    std::string payload = "DRVK";
    for (uint32_t value : {1u, static_cast<uint32_t>(account)})
    {
        for (int32_t i = 0; i < 4; ++i)
            payload += static_cast<char>(value >> (8 * i));
    }
    return Frame(12, NET_CONTROL_CHANNEL, payload);
}
}  // namespace

TEST_F(NetTest, OnlyTheSocketBackEndHasATransportAndTheListTracksIt)
{
    const int32_t before = GetNetContextCount();
    SNetCallbacks callbacks;
    EXPECT_EQ(CreateNetContext(0, callbacks), nullptr);
    EXPECT_EQ(CreateNetContext(1, callbacks), nullptr);
    CNetContext* context = CreateNetContext(NET_BACKEND_SOCKETS, callbacks);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(GetNetContextCount(), before + 1);
    EXPECT_TRUE(context->IsInitialised());
    EXPECT_GT(context->GetLocalAccountId(), 0);
    ReleaseNetContext(context);
    EXPECT_EQ(GetNetContextCount(), before);
}

TEST_F(NetTest, PeersIntroduceThemselvesAndChannelsKeepTheirOrder)
{
    Connect();
    EXPECT_TRUE(m_Client.m_Context->IsConnected(m_ToHost));
    EXPECT_TRUE(m_Host.m_Context->IsConnected(m_ToClient));
    EXPECT_EQ(m_Client.m_Context->GetAccountId(m_ToHost), m_Host.m_Context->GetLocalAccountId());
    EXPECT_EQ(m_Host.m_Context->GetAccountId(m_ToClient), m_Client.m_Context->GetLocalAccountId());

    SNetAddress server;
    ASSERT_TRUE(m_Host.m_Context->GetServerAddress(server));
    EXPECT_EQ(server.m_Kind, NET_ADDRESS_IPV4);
    EXPECT_EQ(server.m_Port, ListenPort(*m_Host.m_Context));
    EXPECT_TRUE(server.HasIdentity());
    SNetAddress none;
    EXPECT_FALSE(m_Client.m_Context->GetServerAddress(none));

    for (int32_t index = 0; index < 50; ++index)
        ASSERT_TRUE(m_Client.m_Context->Send(m_ToHost, std::to_string(index).data(),
                                             static_cast<uint32_t>(std::to_string(index).size()), index % 2));
    ASSERT_TRUE(Pump(m_Host, m_Client, [&] { return m_Host.m_Packages.size() == 50; }));
    for (int32_t index = 0; index < 50; ++index)
    {
        EXPECT_EQ(m_Host.m_Packages[index].m_Bytes, std::to_string(index));
        EXPECT_EQ(m_Host.m_Packages[index].m_Channel, index % 2);
        EXPECT_EQ(m_Host.m_Packages[index].m_Connection, m_ToClient);
    }
}

TEST_F(NetTest, PackagesUpToTheLimitPassAndLargerOnesAreRefused)
{
    Connect();
    const std::string largest(NET_MAX_PACKAGE_SIZE, 'x');
    EXPECT_TRUE(m_Host.m_Context->Send(m_ToClient, largest.data(), NET_MAX_PACKAGE_SIZE, NET_CHANNEL_COMMANDS));
    EXPECT_FALSE(m_Host.m_Context->Send(m_ToClient, largest.data(), NET_MAX_PACKAGE_SIZE + 1, NET_CHANNEL_COMMANDS));
    ASSERT_TRUE(Pump(m_Host, m_Client, [&] { return m_Client.m_Packages.size() == 1; }));
    EXPECT_EQ(m_Client.m_Packages[0].m_Bytes.size(), NET_MAX_PACKAGE_SIZE);
    // Sends to a connection that never was, or that has gone, are dropped.
    EXPECT_FALSE(m_Host.m_Context->Send(4242, "x", 1, NET_CHANNEL_COMMANDS));
}

TEST_F(NetTest, APeerThatLeavesIsReportedOnceAndItsNumberStaysHarmless)
{
    Connect();
    m_Client.m_Context->CloseAllConnections();
    ASSERT_TRUE(
        Pump(m_Host, m_Client, [&] { return !m_Host.m_Disconnected.empty() && !m_Client.m_Context->IsBusy(); }));
    EXPECT_EQ(m_Host.m_Disconnected, std::vector<TNetConnection>{m_ToClient});
    // Closed by this side: no report.
    EXPECT_TRUE(m_Client.m_Disconnected.empty());
    EXPECT_FALSE(m_Host.m_Context->IsConnected(m_ToClient));
    EXPECT_FALSE(m_Host.m_Context->Send(m_ToClient, "x", 1, NET_CHANNEL_MESSAGES));
    EXPECT_EQ(m_Host.m_Context->GetAccountId(m_ToClient), 0);
}

TEST_F(NetTest, MalformedPeersAreDroppedAndTheHostRunsOn)
{
    ASSERT_TRUE(m_Host.m_Context->Listen(SNetHostSettings{}));
    const uint16_t port = ListenPort(*m_Host.m_Context);
    struct SCase
    {
        const char* m_What;
        std::string m_Bytes;
    };
    const SCase cases[] = {
        {"data before the introduction", Frame(3, 0, "abc")},
        {"a frame above the package limit", Hello(7) + Frame(NET_MAX_PACKAGE_SIZE + 1, 0, "")},
        {"a wrong introduction", Frame(12, NET_CONTROL_CHANNEL, std::string(12, 'z'))},
        {"a second introduction", Hello(7) + Hello(8)},
        {"an account of 0", Hello(0)},
    };
    for (const SCase& c : cases)
    {
        SRawPeer raw(port);
        ASSERT_TRUE(raw.Send(c.m_Bytes)) << c.m_What;
        // The raw peer sees the host's hello and then the end of the stream.
        std::string received;
        char buffer[256];
        ASSERT_TRUE(WaitFor([&] {
            m_Host.m_Context->Update();
            return PlatformSocketReceive(raw.m_Socket, buffer, sizeof(buffer)) < 0;
        })) << c.m_What;
    }
    // Peers that introduced themselves were reported as connected; the ones dropped after that as gone.
    EXPECT_EQ(m_Host.m_Connected.size(), m_Host.m_Disconnected.size());
    EXPECT_TRUE(m_Host.m_Packages.empty());

    // And a well-behaved peer still gets through.
    Connect();
}

TEST(NetAddress, TextsReadBackAsTheirKind)
{
    struct SCase
    {
        int32_t m_Kind;
        uint64_t m_Id;
        uint16_t m_Port;
        const char* m_Text;
    };
    const SCase cases[] = {
        {NET_ADDRESS_LOBBY, 44, 0, "SL:44"},
        {NET_ADDRESS_GAME_SERVER, 43, 0, "SG:43"},
        {NET_ADDRESS_RELAY, 45, 0, "R:45"},
        {NET_ADDRESS_ID, 18446744073709551615ull, 0, "18446744073709551615"},
        {NET_ADDRESS_IPV4, 0, 1633, "127.0.0.1:1633"},
    };
    for (const SCase& c : cases)
    {
        SNetAddress address;
        address.m_Kind = c.m_Kind;
        address.m_Id = c.m_Id;
        address.m_Port = c.m_Port;
        if (c.m_Kind == NET_ADDRESS_IPV4)
        {
            address.m_IPv4[0] = 127;
            address.m_IPv4[3] = 1;
        }
        EXPECT_EQ(FormatNetAddress(address), c.m_Text);
        EXPECT_LE(FormatNetAddress(address).size(), NET_ADDRESS_TEXT_MAX);
    }
    EXPECT_EQ(sizeof(SNetAddress), 40u);
}
