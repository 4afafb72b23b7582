// Shared pieces of the session tests: a command that records where it ran, sessions over the socket transport with a
// lobby folder of their own, and Python as an oracle for wire bytes.
#pragma once

#include "files/file.h"
#include "marrun_command.h"
#include "marrun_session.h"
#include "marrun_session_messages.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "platform_child_process.h"
#include "qel_context_owner.h"
#include "qel_matchmaking.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sessiontest
{
constexpr int32_t kTokenSize = 47;

// What a recording command saw when it ran.
struct SExecuted
{
    int32_t m_Sender;
    int32_t m_Value;
    bool m_InsideSynchronous;
};

// Every execution of a recording command, per session.
class CExecutionSink
{
public:
    static CExecutionSink& Get()
    {
        static CExecutionSink s_Sink;
        return s_Sink;
    }
    void Add(const CMarrunSession* session, const SExecuted& executed)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Executed[session].push_back(executed);
    }
    std::vector<SExecuted> Of(const CMarrunSession* session)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Executed[session];
    }
    size_t CountOf(const CMarrunSession* session)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Executed[session].size();
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Executed.clear();
    }

private:
    std::mutex m_Mutex;
    std::map<const CMarrunSession*, std::vector<SExecuted>> m_Executed;
};

// A command with one number that records its execution in the session that runs it.
template <int32_t TType>
class CRecordingCommand : public CMarrunCommandHelper<CRecordingCommand<TType>, TType>
{
public:
    CRecordingCommand() = default;
    CRecordingCommand(uint8_t attributes, int32_t value, int32_t receiver = MARRUN_MACHINE_BROADCAST)
    {
        this->m_Attributes = attributes;
        this->m_Receiver = receiver;
        m_Value = value;
    }

    bool IsValid(std::string* reason) const override { return m_Value >= 0; }
    void Execute() override
    {
        CExecutionSink::Get().Add(&GetMarrunSession(), {this->m_Sender, m_Value, IsInsideSynchronousCommand()});
    }
    void WriteFields(CWriter& writer) const override
    {
        writer.WriteKeyToken(kTokenSize);
        writer.WriteInt(m_Value);
    }
    bool ReadField(CReader& reader, int32_t key) override
    {
        if (key == kTokenSize)
            return reader.GetIntValue(m_Value);
        reader.ReportUnexpectedToken();
        return false;
    }

    int32_t m_Value = 0;
};

// Types of keywords that no real command has.
using CTestCommand = CRecordingCommand<10143>;       // "test"
using CTestAsyncCommand = CRecordingCommand<230>;    // "dummy"
using CTestOtherCommand = CRecordingCommand<11425>;  // "testmap"

inline CTestCommand* MakeCommand(int32_t value, uint8_t attributes = MARRUN_COMMAND_UNRESTRICTED,
                                 int32_t receiver = MARRUN_MACHINE_BROADCAST)
{
    return new CTestCommand(attributes, value, receiver);
}

// The result a connect or host callback reported.
struct SConnectResult
{
    std::atomic<int32_t> m_Calls{0};
    std::atomic<EMarrunSessionConnectResponse> m_Response{EMarrunSessionConnectResponse::None};
    std::atomic<EMarrunSessionConnectRejection> m_Rejection{EMarrunSessionConnectRejection::None};

    TMarrunConnectResultCallback Callback()
    {
        return [this](EMarrunSessionConnectResponse response, EMarrunSessionConnectRejection rejection) {
            m_Response.store(response);
            m_Rejection.store(rejection);
            m_Calls.fetch_add(1);
        };
    }
};

// A session over the socket transport whose matchmaking keeps its lobbies in the folder.
class CTestSessionMachine
{
public:
    explicit CTestSessionMachine(const std::string& lobbyFolder, bool withTransport = true)
    {
        if (withTransport)
        {
            SetLobbyFolder(lobbyFolder);
            ChooseNetworkBackend(m_Owner, nullptr);
            InitMatchmakingContext(m_Owner, true);
            m_Session.SetContextOwner(&m_Owner);
        }
        else
        {
            m_Session.SetContextOwner(&m_Owner);
        }
    }
    ~CTestSessionMachine() { m_Session.Shutdown(); }

    CMarrunSession& Session() { return m_Session; }
    IMatchmakingContext* Matchmaking() { return m_Owner.GetMatchmakingContext(); }
    // The matchmaking's callbacks come from the frame of the program's main thread.
    void Pump()
    {
        if (IMatchmakingContext* matchmaking = Matchmaking())
            matchmaking->ProcessEvents();
    }

    static SMarrunSessionSettings MakeSettings(const std::string& password = std::string())
    {
        SMarrunSessionSettings settings;
        settings.m_ServerName = "Test game";
        settings.m_Password = password;
        settings.m_VersionA = "0.1.0";
        settings.m_VersionB = "build-7";
        settings.m_ContentChecksum = "0123456789abcdef0123456789abcdef";
        settings.m_JoinWithoutApproval = true;
        return settings;
    }

    // Hosts on a free port; false when hosting did not succeed.
    bool Host(const SMarrunSessionSettings& settings)
    {
        m_Session.SetSettings(settings);
        m_Session.Host(m_HostResult.Callback());
        return WaitFor([&] {
                   Pump();
                   return m_HostResult.m_Calls.load() > 0;
               }) &&
               m_HostResult.m_Response.load() == EMarrunSessionConnectResponse::Ok;
    }

    // Starts joining the server; the result arrives in m_JoinResult.
    void Join(const SMarrunSessionSettings& settings, const SNetAddress& server, int32_t timeoutMs = 30000)
    {
        SMarrunSessionSettings joining = settings;
        joining.m_ServerAddress = server;
        m_Session.SetSettings(joining);
        m_Session.Connect(timeoutMs, m_JoinResult.Callback());
    }

    SConnectResult m_HostResult;
    SConnectResult m_JoinResult;

private:
    CContextOwner m_Owner;
    CMarrunSession m_Session;
};

// Runs a Python script with the arguments and returns what it printed, one entry per line.
inline std::vector<std::string> RunPython(const std::string& script, const std::vector<std::string>& arguments = {})
{
    std::vector<std::string> all = {"-c", script};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return ::RunPython(all);
}

inline std::string ToHex(const uint8_t* bytes, size_t count)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t index = 0; index < count; ++index)
    {
        text += kDigits[bytes[index] >> 4];
        text += kDigits[bytes[index] & 15];
    }
    return text;
}

inline std::string ToHex(const std::vector<uint8_t>& bytes)
{
    return ToHex(bytes.data(), bytes.size());
}
}  // namespace sessiontest

namespace sessiontest
{
// A transport driven by the test itself: a fake host for a real client, or a raw client of a real host.
class CRawPeer
{
public:
    struct SPackage
    {
        TNetConnection m_Connection;
        int32_t m_Channel;
        std::vector<uint8_t> m_Bytes;
    };

    CRawPeer()
    {
        SNetCallbacks callbacks;
        callbacks.m_UserData = this;
        callbacks.m_OnConnected = [](void* peer, TNetConnection connection) {
            static_cast<CRawPeer*>(peer)->m_Connected.push_back(connection);
        };
        callbacks.m_OnDisconnected = [](void* peer, TNetConnection connection) {
            static_cast<CRawPeer*>(peer)->m_Disconnected.push_back(connection);
        };
        callbacks.m_OnData = [](void* peer, const uint8_t* data, uint32_t size, TNetConnection connection,
                                int32_t channel) {
            static_cast<CRawPeer*>(peer)->m_Packages.push_back(
                {connection, channel, std::vector<uint8_t>(data, data + size)});
        };
        m_Context = CreateNetContext(NET_BACKEND_SOCKETS, callbacks);
    }
    ~CRawPeer() { ReleaseNetContext(m_Context); }

    void Update() { m_Context->Update(); }
    bool Send(TNetConnection connection, const std::vector<uint8_t>& bytes, int32_t channel)
    {
        return m_Context->Send(connection, bytes.data(), static_cast<uint32_t>(bytes.size()), channel);
    }
    template <typename TMessage>
    bool SendMessage(TNetConnection connection, const TMessage& message)
    {
        return Send(connection, EncodeMessage(message), NET_CHANNEL_MESSAGES);
    }
    // The session messages of one type that arrived so far.
    int32_t CountMessages(uint32_t type) const
    {
        int32_t count = 0;
        for (const SPackage& package : m_Packages)
        {
            if (package.m_Channel == NET_CHANNEL_MESSAGES &&
                GetMessageType(package.m_Bytes.data(), package.m_Bytes.size()) == type)
                ++count;
        }
        return count;
    }
    const SPackage* FindMessage(uint32_t type) const
    {
        for (const SPackage& package : m_Packages)
        {
            if (package.m_Channel == NET_CHANNEL_MESSAGES &&
                GetMessageType(package.m_Bytes.data(), package.m_Bytes.size()) == type)
                return &package;
        }
        return nullptr;
    }
    uint16_t Listen()
    {
        m_Context->Listen(SNetHostSettings{});
        SNetAddress address;
        m_Context->GetServerAddress(address);
        return address.m_Port;
    }

    CNetContext* m_Context = nullptr;
    std::vector<TNetConnection> m_Connected;
    std::vector<TNetConnection> m_Disconnected;
    std::vector<SPackage> m_Packages;
};

inline SNetAddress LoopbackAddress(uint16_t port)
{
    SNetAddress address;
    address.m_Kind = NET_ADDRESS_IPV4;
    address.m_IPv4[0] = 127;
    address.m_IPv4[3] = 1;
    address.m_Port = port;
    return address;
}

// The package of a command as the dispatcher writes it.
inline std::vector<uint8_t> CommandPackage(const CMarrunCommandBase& command)
{
    CQelArray<uint8_t> bytes;
    CMemoryFile file(&bytes, FILE_MODE_RAW, 1, false);
    CWriter writer(&file);
    WriteCommandPackage(writer, command);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A handshake with the test settings' versions and checksum.
inline SMarrunClientRequestHandshakeMessage MakeHandshake(const SMarrunSessionSettings& settings,
                                                          const std::string& name = "Raw")
{
    SMarrunClientRequestHandshakeMessage message;
    message.m_PlayerName = name;
    PutFixedText(message.m_VersionA, sizeof(message.m_VersionA), settings.m_VersionA);
    PutFixedText(message.m_VersionB, sizeof(message.m_VersionB), settings.m_VersionB);
    PutFixedText(message.m_ContentChecksum, sizeof(message.m_ContentChecksum), settings.m_ContentChecksum);
    return message;
}
}  // namespace sessiontest
