#include "platform_socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace
{
// Polls until the step returns true; false after a generous bound.
template <typename TStep>
bool PollUntil(TStep step)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!step())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}
}  // namespace

TEST(PlatformSocket, LoopbackStreamCarriesBytesBothWaysAndReportsTheClose)
{
    uint16_t port = 0;
    const TPlatformSocket listener = PlatformSocketListen(0, port);
    ASSERT_NE(listener, PLATFORM_SOCKET_NONE);
    EXPECT_NE(port, 0);

    const uint8_t loopback[4] = {127, 0, 0, 1};
    const TPlatformSocket client = PlatformSocketConnect(loopback, port);
    ASSERT_NE(client, PLATFORM_SOCKET_NONE);
    TPlatformSocket server = PLATFORM_SOCKET_NONE;
    uint8_t peer[4] = {};
    ASSERT_TRUE(
        PollUntil([&] { return PlatformSocketAccept(listener, server, peer) == EPlatformAcceptResult::Accepted; }));
    EXPECT_EQ(peer[0], 127);
    ASSERT_TRUE(PollUntil([&] { return PlatformSocketPollConnect(client) == EPlatformConnectState::Connected; }));

    EXPECT_EQ(PlatformSocketSend(client, "hello", 5), 5);
    std::string received;
    char buffer[16];
    ASSERT_TRUE(PollUntil([&] {
        const int64_t got = PlatformSocketReceive(server, buffer, sizeof(buffer));
        if (got > 0)
            received.append(buffer, static_cast<size_t>(got));
        return received.size() >= 5;
    }));
    EXPECT_EQ(received, "hello");
    // Nothing waiting is 0, not an error.
    EXPECT_EQ(PlatformSocketReceive(client, buffer, sizeof(buffer)), 0);

    PlatformSocketClose(client);
    EXPECT_TRUE(PollUntil([&] { return PlatformSocketReceive(server, buffer, sizeof(buffer)) < 0; }));
    // Sending into a closed stream fails instead of raising SIGPIPE.
    EXPECT_TRUE(PollUntil([&] { return PlatformSocketSend(server, "x", 1) < 0; }));
    PlatformSocketClose(server);
    PlatformSocketClose(listener);
}

TEST(PlatformSocket, ConnectingWhereNobodyListensFails)
{
    uint16_t port = 0;
    const TPlatformSocket listener = PlatformSocketListen(0, port);
    ASSERT_NE(listener, PLATFORM_SOCKET_NONE);
    // The port was free a moment ago and nobody listens on it now.
    PlatformSocketClose(listener);
    const uint8_t loopback[4] = {127, 0, 0, 1};
    const TPlatformSocket client = PlatformSocketConnect(loopback, port);
    if (client != PLATFORM_SOCKET_NONE)
    {
        EXPECT_TRUE(PollUntil([&] { return PlatformSocketPollConnect(client) == EPlatformConnectState::Failed; }));
        PlatformSocketClose(client);
    }
}

TEST(PlatformSocket, ProcessUserAndRandomQueries)
{
    EXPECT_TRUE(PlatformIsProcessAlive(PlatformGetProcessId()));
    EXPECT_FALSE(PlatformIsProcessAlive(0));
    // Above any process id the system hands out.
    EXPECT_FALSE(PlatformIsProcessAlive(0x7FFFFFF0u));

    std::string user;
    EXPECT_TRUE(PlatformGetUserName(user));
    EXPECT_FALSE(user.empty());
    std::string host;
    EXPECT_TRUE(PlatformGetHostName(host));

    uint8_t first[32] = {};
    uint8_t second[32] = {};
    ASSERT_TRUE(PlatformGetRandomBytes(first, sizeof(first)));
    ASSERT_TRUE(PlatformGetRandomBytes(second, sizeof(second)));
    EXPECT_NE(std::string(reinterpret_cast<char*>(first), 32), std::string(reinterpret_cast<char*>(second), 32));

    const std::string folder = PlatformGetRuntimeFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder[0], '/');
    EXPECT_TRUE(folder.size() == 1 || folder.back() != '/');
}
