// Two real processes of this test program on 127.0.0.1: this one hosts, a child started by the test joins through the
// lobby folder and the socket transport, and both run the same command sequence.
#include "marrun_connections_handler.h"
#include "qel_connect_arguments.h"
#include "session_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

using namespace sessiontest;

namespace
{
constexpr const char* kLobbiesVariable = "DRAVIK_SESSION_PEER_LOBBIES";
constexpr const char* kServerVariable = "DRAVIK_SESSION_PEER_SERVER";
constexpr const char* kPasswordVariable = "DRAVIK_SESSION_PEER_PASSWORD";
constexpr const char* kLatePasswordVariable = "DRAVIK_SESSION_PEER_LATE_PASSWORD";
constexpr const char* kCommandsVariable = "DRAVIK_SESSION_PEER_COMMANDS";
constexpr const char* kHostPassword = "open sesame";
constexpr int32_t kCommandsPerMachine = 40;

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string Describe(const std::vector<SExecuted>& executed)
{
    std::string text;
    for (const SExecuted& entry : executed)
        text += std::to_string(entry.m_Sender) + ":" + std::to_string(entry.m_Value) + ",";
    return text;
}

// The child's report lines start with this; gtest's own output comes on the same stream.
constexpr const char* kReport = "PEER:";

struct SPeerCase
{
    const char* m_Password;
    const char* m_LatePassword;
    EMarrunSessionConnectResponse m_Response;
    EMarrunSessionConnectRejection m_Rejection;
};
}  // namespace

// Only does something in the child the peer test starts.
TEST(SessionPeerChild, JoinsAsAsked)
{
    const std::string lobbies = Variable(kLobbiesVariable);
    if (lobbies.empty())
        GTEST_SKIP() << "runs only as the joining child";
    CTestSessionMachine client(lobbies);
    client.Session().Init();
    client.Session().SetExecuteCommands(true);
    SNetAddress server;
    ASSERT_TRUE(ParseNetAddress(Variable(kServerVariable), server));
    const int32_t commands = std::atoi(Variable(kCommandsVariable).c_str());
    client.Join(CTestSessionMachine::MakeSettings(Variable(kPasswordVariable)), server);
    ASSERT_TRUE(WaitFor([&] { return client.m_JoinResult.m_Calls.load() > 0; }));
    if (client.m_JoinResult.m_Response.load() == EMarrunSessionConnectResponse::PasswordRequired &&
        !Variable(kLatePasswordVariable).empty())
    {
        client.Session().SendPassword(Variable(kLatePasswordVariable));
        ASSERT_TRUE(WaitFor([&] { return client.m_JoinResult.m_Calls.load() > 1; }));
    }
    std::printf("%sRESULT %d %d %d\n", kReport, static_cast<int>(client.m_JoinResult.m_Response.load()),
                static_cast<int>(client.m_JoinResult.m_Rejection.load()), client.m_JoinResult.m_Calls.load());
    std::fflush(stdout);
    if (client.m_JoinResult.m_Response.load() == EMarrunSessionConnectResponse::Ok)
    {
        for (int32_t index = 0; index < commands; ++index)
            client.Session().PostCommand(MakeCommand(1000 + index));
        ASSERT_TRUE(WaitFor([&] { return CExecutionSink::Get().CountOf(&client.Session()) >= 2u * commands; }));
        std::printf("%sEXECUTED %s\n", kReport, Describe(CExecutionSink::Get().Of(&client.Session())).c_str());
        client.Session().Disconnect(5000, true, nullptr);
    }
    std::printf("%sEND\n", kReport);
    std::fflush(stdout);
}

TEST(SessionPeers, TwoProcessesJoinOnLoopbackAndRunOneCommandOrder)
{
    CScopedRecordingLogger log;
    CScopedTempDir lobbies("dravik_lobbies");
    CExecutionSink::Get().Clear();
    CTestSessionMachine host(lobbies.GetPath().string());
    host.Session().Init();
    host.Session().SetExecuteCommands(true);
    ASSERT_TRUE(host.Host(CTestSessionMachine::MakeSettings(kHostPassword)));
    const std::string server = FormatNetAddress(host.Session().GetSettings().m_ServerAddress);
    ASSERT_EQ(server.rfind("SL:", 0), 0u) << server;

    const SPeerCase cases[] = {
        {kHostPassword, "", EMarrunSessionConnectResponse::Ok, EMarrunSessionConnectRejection::None},
        {"", kHostPassword, EMarrunSessionConnectResponse::Ok, EMarrunSessionConnectRejection::None},
        {"not it", "", EMarrunSessionConnectResponse::Rejected, EMarrunSessionConnectRejection::PasswordMismatch},
    };
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (const SPeerCase& c : cases)
    {
        CExecutionSink::Get().Clear();
        setenv(kLobbiesVariable, lobbies.GetPath().c_str(), 1);
        setenv(kServerVariable, server.c_str(), 1);
        setenv(kPasswordVariable, c.m_Password, 1);
        setenv(kLatePasswordVariable, c.m_LatePassword, 1);
        setenv(kCommandsVariable, std::to_string(kCommandsPerMachine).c_str(), 1);
        const char* argv[] = {self.c_str(), "--gtest_filter=SessionPeerChild.JoinsAsAsked", nullptr};
        SPlatformChild child;
        const bool started = PlatformSpawnWithOutput(argv, child);
        unsetenv(kLobbiesVariable);
        ASSERT_TRUE(started);

        std::string result;
        std::string executed;
        bool ended = false;
        std::string line;
        while (!ended && PlatformReadChildLine(child, 60000, line))
        {
            if (line.rfind(kReport, 0) != 0)
                continue;
            const std::string report = line.substr(std::strlen(kReport));
            if (report.rfind("RESULT ", 0) == 0)
            {
                result = report.substr(7);
                // The host's own commands go out while the client posts its own.
                if (report.rfind("RESULT 1 ", 0) == 0)
                {
                    for (int32_t index = 0; index < kCommandsPerMachine; ++index)
                        host.Session().PostCommand(MakeCommand(index));
                }
            }
            else if (report.rfind("EXECUTED ", 0) == 0)
                executed = report.substr(9);
            else if (report == "END")
                ended = true;
        }
        PlatformStopChild(child);
        ASSERT_TRUE(ended) << c.m_Password << c.m_LatePassword;
        std::istringstream fields(result);
        int32_t response = -1;
        int32_t rejection = -1;
        int32_t calls = 0;
        fields >> response >> rejection >> calls;
        EXPECT_EQ(response, static_cast<int32_t>(c.m_Response)) << result;
        EXPECT_EQ(rejection, static_cast<int32_t>(c.m_Rejection)) << result;
        if (c.m_Response != EMarrunSessionConnectResponse::Ok)
            continue;
        // A late password: the client was asked once, then admitted.
        EXPECT_EQ(calls, std::string(c.m_LatePassword).empty() ? 1 : 2);
        ASSERT_TRUE(
            WaitFor([&] { return CExecutionSink::Get().CountOf(&host.Session()) >= 2u * kCommandsPerMachine; }));
        const std::string hostExecuted = Describe(CExecutionSink::Get().Of(&host.Session()));
        EXPECT_EQ(executed, hostExecuted);
        // The client's commands carry the machine id the host gave it.
        EXPECT_NE(hostExecuted.find(":1000,"), std::string::npos);
        EXPECT_EQ(hostExecuted.find("1:1000,"), std::string::npos);
        // The client left; the host keeps hosting.
        ASSERT_TRUE(WaitFor([&] { return host.Session().GetConnections().GetActiveConnections() == 0; }));
    }
    unsetenv(kServerVariable);
    unsetenv(kPasswordVariable);
    unsetenv(kLatePasswordVariable);
    unsetenv(kCommandsVariable);
    EXPECT_EQ(host.Session().GetRole(), EMarrunSessionRole::Host);
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "Sanitizer"), 0);
}
