// The session in single player: every command takes the Local road through the session thread.
#include "marrun_command_dispatcher.h"
#include "marrun_connections_handler.h"
#include "marrun_server_information.h"
#include "marrun_session_log.h"
#include "session_test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace sessiontest;

namespace
{
class SessionLocalTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        CExecutionSink::Get().Clear();
        m_Session.Init();
        m_Session.SetExecuteCommands(true);
    }
    void TearDown() override { m_Session.Shutdown(); }

    size_t Executed() { return CExecutionSink::Get().CountOf(&m_Session); }
    bool WaitForExecuted(size_t count)
    {
        return WaitFor([&] { return Executed() >= count; });
    }

    CScopedTempDir m_Lobbies{"dravik_lobbies"};
    CTestSessionMachine m_Machine{m_Lobbies.GetPath().string(), false};
    CMarrunSession& m_Session = m_Machine.Session();
};
}  // namespace

TEST_F(SessionLocalTest, WithoutATransportTheSessionRunsLocallyAndCannotHostOrJoin)
{
    EXPECT_EQ(m_Session.GetNetContext(), nullptr);
    EXPECT_EQ(m_Session.GetRole(), EMarrunSessionRole::Local);
    EXPECT_EQ(m_Session.GetMachineId(), 1u);
    EXPECT_TRUE(m_Session.IsInitialised());

    SConnectResult host;
    m_Session.Host(host.Callback());
    ASSERT_TRUE(WaitFor([&] { return host.m_Calls.load() == 1; }));
    EXPECT_EQ(host.m_Response.load(), EMarrunSessionConnectResponse::ConnectionFailed);
    EXPECT_EQ(host.m_Rejection.load(), EMarrunSessionConnectRejection::FailedToListenToSocket);
    // Nothing listens: a new attempt can start.
    ASSERT_TRUE(WaitFor([&] { return m_Session.GetConnectionState() == EMarrunConnectionState::None; }));
    EXPECT_EQ(m_Session.GetSessionState(), EMarrunSessionState::Disconnected);

    SConnectResult join;
    m_Session.Connect(1000, join.Callback());
    ASSERT_TRUE(WaitFor([&] { return join.m_Calls.load() == 1; }));
    EXPECT_EQ(join.m_Response.load(), EMarrunSessionConnectResponse::NoSuchServer);
    EXPECT_EQ(m_Session.GetRole(), EMarrunSessionRole::Local);
    EXPECT_EQ(m_Session.GetSessionState(), EMarrunSessionState::Disconnected);
    EXPECT_EQ(m_Log.Count(LOG_MARRUN_MULTIPLAYER, "[ERROR] Connection failed: no such server, none"), 1);

    // Disconnecting what is not connected answers at once.
    std::atomic<int32_t> disconnected{-1};
    m_Session.Disconnect(1000, false, [&](int32_t result) { disconnected.store(result); });
    EXPECT_EQ(disconnected.load(), 1);
}

TEST_F(SessionLocalTest, PostsFromEightThreadsRunOnceEachInTheirThreadsOrder)
{
    constexpr int32_t kThreads = 8;
    constexpr int32_t kPerThread = 400;
    std::vector<std::thread> threads;
    for (int32_t thread = 0; thread < kThreads; ++thread)
    {
        threads.emplace_back([this, thread] {
            for (int32_t index = 0; index < kPerThread; ++index)
                m_Session.PostCommand(MakeCommand(thread * 100000 + index));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_TRUE(WaitForExecuted(kThreads * kPerThread));
    const std::vector<SExecuted> executed = CExecutionSink::Get().Of(&m_Session);
    ASSERT_EQ(executed.size(), static_cast<size_t>(kThreads * kPerThread));
    std::set<int32_t> seen;
    std::vector<int32_t> lastOfThread(kThreads, -1);
    for (const SExecuted& entry : executed)
    {
        EXPECT_TRUE(seen.insert(entry.m_Value).second) << "ran twice: " << entry.m_Value;
        const int32_t thread = entry.m_Value / 100000;
        const int32_t index = entry.m_Value % 100000;
        EXPECT_GT(index, lastOfThread[thread]) << "thread " << thread << " out of order";
        lastOfThread[thread] = index;
        EXPECT_EQ(entry.m_Sender, 1);
        EXPECT_TRUE(entry.m_InsideSynchronous);
    }
    // Each copy was read back from its own package with its own number.
    EXPECT_EQ(m_Session.GetDispatcher().GetNextIdentity(), static_cast<uint32_t>(kThreads * kPerThread));
}

TEST_F(SessionLocalTest, AnAsynchronousCommandRunsInTheDispatchStepEvenWhileExecutionIsHeld)
{
    {
        std::lock_guard<std::mutex> hold(m_Session.GetExecutionMutex());
        m_Session.PostCommand(MakeCommand(1));
        m_Session.PostCommand(new CTestAsyncCommand(MARRUN_COMMAND_ASYNC | MARRUN_COMMAND_UNRESTRICTED, 2));
        ASSERT_TRUE(WaitForExecuted(1));
        const std::vector<SExecuted> early = CExecutionSink::Get().Of(&m_Session);
        EXPECT_EQ(early[0].m_Value, 2);
        EXPECT_FALSE(early[0].m_InsideSynchronous);
    }
    ASSERT_TRUE(WaitForExecuted(2));
    EXPECT_EQ(CExecutionSink::Get().Of(&m_Session)[1].m_Value, 1);
}

TEST_F(SessionLocalTest, RestrictedSessionsTakeOnlyCommandsThatMayPass)
{
    SMarrunSessionSettings settings;
    settings.m_RestrictCommands = true;
    ASSERT_TRUE(m_Session.SetSettings(settings));
    struct SCase
    {
        uint8_t m_Attributes;
        bool m_Forced;
        bool m_Accepted;
    };
    const SCase cases[] = {
        {4, false, false}, {2, false, false}, {0, false, false}, {6, false, true},
        {8, false, true},  {12, false, true}, {4, true, true},
    };
    size_t expected = 0;
    for (const SCase& c : cases)
    {
        const bool accepted = m_Session.PostCommand(MakeCommand(c.m_Attributes, c.m_Attributes), c.m_Forced);
        EXPECT_EQ(accepted, c.m_Accepted) << int(c.m_Attributes) << (c.m_Forced ? " forced" : "");
        expected += accepted ? 1 : 0;
    }
    ASSERT_TRUE(WaitForExecuted(expected));
    ASSERT_TRUE(m_Session.SetSettings(SMarrunSessionSettings()));
}

TEST_F(SessionLocalTest, WithExecutionOffCommandsAreRecordedOrDiscardedAndLaterReplayed)
{
    std::vector<EMarrunSessionEventNotification> events;
    std::mutex eventsMutex;
    ASSERT_TRUE(m_Session.AddListener(this, [&](EMarrunSessionEventNotification event, uint32_t) {
        std::lock_guard<std::mutex> lock(eventsMutex);
        events.push_back(event);
    }));
    m_Session.SetExecuteCommands(false);

    // Recording off: discarded.
    m_Session.PostCommand(MakeCommand(1));
    ASSERT_TRUE(WaitFor([&] { return m_Log.Count(LOG_MARRUN_MESSAGE, "Discarding command. ID: ") == 1; }));

    m_Session.SetRecordCommands(true);
    m_Session.PostCommand(MakeCommand(2));
    m_Session.PostCommand(MakeCommand(3));
    // Always-executed and recordable: runs at once and is not recorded.
    m_Session.PostCommand(MakeCommand(4, MARRUN_COMMAND_ALWAYS_AND_RECORDABLE));
    ASSERT_TRUE(WaitForExecuted(1));
    ASSERT_TRUE(WaitFor([&] { return m_Session.GetRecordedCount() == 2; }));
    EXPECT_EQ(CExecutionSink::Get().Of(&m_Session)[0].m_Value, 4);

    {
        std::lock_guard<std::mutex> hold(m_Session.GetExecutionMutex());
        m_Session.SetExecuteCommands(true);
        m_Session.SetReplayPending(true);
    }
    m_Session.PostCommand(MakeCommand(5));
    ASSERT_TRUE(WaitForExecuted(4));
    const std::vector<SExecuted> executed = CExecutionSink::Get().Of(&m_Session);
    EXPECT_EQ(executed[1].m_Value, 2);
    EXPECT_EQ(executed[2].m_Value, 3);
    EXPECT_EQ(executed[3].m_Value, 5);
    EXPECT_FALSE(m_Session.IsRecordingCommands());
    EXPECT_EQ(m_Session.GetRecordedCount(), 0);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(eventsMutex);
        return std::count(events.begin(), events.end(), EMarrunSessionEventNotification::DoneReplayingCommands) == 1;
    }));
    EXPECT_EQ(m_Log.Count(LOG_MARRUN_MULTIPLAYER, "[INFO] Replaying recorded commands: 2"), 1);
    m_Session.RemoveListeners(this);
}

TEST_F(SessionLocalTest, ABacklogOf128CommandsIsLoggedAnd127IsNot)
{
    for (int32_t count : {127, 128})
    {
        CExecutionSink::Get().Clear();
        {
            std::lock_guard<std::mutex> hold(m_Session.GetDispatcher().GetDispatcherMutex());
            for (int32_t index = 0; index < count; ++index)
                m_Session.PostCommand(MakeCommand(index));
        }
        ASSERT_TRUE(WaitForExecuted(static_cast<size_t>(count)));
    }
    EXPECT_EQ(m_Log.Count(LOG_MARRUN_MESSAGE, "There's a lot of outgoing commands now"), 1);
    EXPECT_EQ(m_Log.Count(LOG_MARRUN_MESSAGE, "There's a lot of outgoing commands now (128)"), 1);
}

TEST_F(SessionLocalTest, InvalidCommandsAreLoggedAndNeverRun)
{
    m_Session.PostCommand(MakeCommand(-1));
    m_Session.PostCommand(MakeCommand(1));
    ASSERT_TRUE(WaitForExecuted(1));
    EXPECT_EQ(m_Log.Count(LOG_MARRUN_MESSAGE, "Invalid command. ID: "), 1);
    EXPECT_EQ(m_Log.Count(LOG_MARRUN_MESSAGE, ", Type: test"), 1);
}

TEST_F(SessionLocalTest, ListenersWithoutAFunctionAreRefusedAndOneThatLeavesSkipsNobody)
{
    EXPECT_FALSE(m_Session.AddListener(this, nullptr));
    std::vector<std::string> calls;
    int first = 0;
    int second = 0;
    int third = 0;
    m_Session.AddListener(&first, [&](EMarrunSessionEventNotification, uint32_t) { calls.push_back("first"); });
    m_Session.AddListener(&second, [&](EMarrunSessionEventNotification, uint32_t) {
        calls.push_back("second");
        m_Session.RemoveListeners(&second);
    });
    m_Session.AddListener(&third, [&](EMarrunSessionEventNotification, uint32_t) { calls.push_back("third"); });
    m_Session.Notify(EMarrunSessionEventNotification::None, 1);
    m_Session.Notify(EMarrunSessionEventNotification::None, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "third", "first", "third"}));
    m_Session.RemoveListeners(&first);
    m_Session.RemoveListeners(&third);
}

TEST_F(SessionLocalTest, ServerInformationReplacesTheDlcSetAndOnlyOneExists)
{
    EXPECT_FALSE(m_Session.IsDlcEnabled("Iron Age"));
    CServerInformationCommand* command = new CServerInformationCommand();
    command->m_Information.m_Name = "first";
    command->m_Information.m_EnabledDlc.Add("Iron Age");
    m_Session.PostCommand(command);
    ASSERT_TRUE(WaitFor([&] { return m_Session.IsDlcEnabled("Iron Age"); }));
    CMarrunServerInformation information;
    ASSERT_TRUE(m_Session.GetServerInformation(information));
    EXPECT_EQ(information.m_Name, "first");

    CServerInformationCommand* second = new CServerInformationCommand();
    second->m_Information.m_Name = "second";
    m_Session.PostCommand(second);
    ASSERT_TRUE(WaitFor([&] { return !m_Session.IsDlcEnabled("Iron Age"); }));
    ASSERT_TRUE(m_Session.GetServerInformation(information));
    EXPECT_EQ(information.m_Name, "second");
    EXPECT_TRUE(m_Session.GetEnabledDlcs().IsEmpty());

    // In single player there is no host to sync from.
    m_Session.SyncServerInformation(0, true);
    EXPECT_EQ(m_Log.Count(LOG_MARRUN_MULTIPLAYER, "[INFO] Syncing server info with machine ID: 0"), 1);
}

TEST(SessionNames, EveryValueHasItsNameAndOthersTheFallback)
{
    EXPECT_STREQ(GetConnectionStateName(EMarrunConnectionState::DisconnectInProgress), "Disconnect in Progress");
    EXPECT_STREQ(GetConnectionStateName(static_cast<EMarrunConnectionState>(9)), "Unknown");
    EXPECT_STREQ(GetSessionStateName(EMarrunSessionState::Connecting), "connecting");
    EXPECT_STREQ(GetSessionStateName(static_cast<EMarrunSessionState>(-1)), "");
    EXPECT_STREQ(GetSessionRoleName(EMarrunSessionRole::Host), "Host");
    EXPECT_STREQ(GetSessionRoleName(static_cast<EMarrunSessionRole>(3)), "Unknown");
    EXPECT_STREQ(GetSessionEventName(EMarrunSessionEventNotification::MachineIdChanged), "machine ID changed");
    EXPECT_STREQ(GetConnectResponseName(EMarrunSessionConnectResponse::NoSuchServer), "no such server");
    EXPECT_STREQ(GetConnectRejectionName(EMarrunSessionConnectRejection::MismatchingMods), "mismatching mods");
    EXPECT_STREQ(GetDisconnectReasonName(EMarrunDisconnectReason::RemovedByHost), "RemovedByHost");
    EXPECT_STREQ(GetDisconnectReasonName(static_cast<EMarrunDisconnectReason>(5)), "unknown");
    EXPECT_EQ(GetMultiplayerHostPort(), 1633);
}
