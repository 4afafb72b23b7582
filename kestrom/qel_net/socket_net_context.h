// The socket transport: every connection is one TCP stream carrying length-prefixed frames, each tagged with its
// channel, so every channel is reliable and ordered. Peers introduce themselves with a hello frame first.
#pragma once

#include "platform_socket.h"
#include "qel_net.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// The frame header: payload length (u32, little-endian) and channel (u8).
constexpr uint32_t NET_FRAME_HEADER_SIZE = 5;
// The channel of the transport's own frames.
constexpr uint8_t NET_CONTROL_CHANNEL = 255;
// What a peer may leave unread before its connection is dropped.
constexpr size_t NET_MAX_QUEUED_BYTES = 64u * 1024u * 1024u;

class CSocketNetContext : public CNetContext
{
public:
    explicit CSocketNetContext(const SNetCallbacks& callbacks);
    ~CSocketNetContext() override;

    void Update() override;
    bool Listen(const SNetHostSettings& settings) override;
    TNetConnection Connect(const SNetAddress& address) override;
    bool Send(TNetConnection connection, const void* data, uint32_t size, int32_t channel) override;
    bool IsConnected(TNetConnection connection) override;
    int32_t GetAccountId(TNetConnection connection) override;
    int32_t GetLocalAccountId() const override { return m_AccountId; }
    bool GetServerAddress(SNetAddress& address) override;
    bool IsBusy() override;
    void CloseAllConnections() override;
    bool GetHostName(std::string& name) override;
    bool IsInitialised() const override { return m_AccountId != 0; }

    uint16_t GetListenPort() const { return m_ListenPort; }

private:
    enum class EState : int32_t
    {
        // The TCP connection is still being opened.
        Opening,
        // Open; this side's hello is queued and the peer's is awaited.
        Greeting,
        Established,
        // Only the queued bytes are still sent.
        Closing,
    };

    struct SConnection
    {
        TNetConnection m_Id = NET_CONNECTION_NONE;
        TPlatformSocket m_Socket = PLATFORM_SOCKET_NONE;
        EState m_State = EState::Opening;
        int32_t m_PeerAccount = 0;
        std::vector<uint8_t> m_Out;
        size_t m_OutSent = 0;
        std::vector<uint8_t> m_In;
        int64_t m_Deadline = 0;
        bool m_Dead = false;
    };

    struct SEvent
    {
        enum class EKind : int32_t
        {
            Connected,
            Disconnected,
            Data,
        };
        EKind m_Kind;
        TNetConnection m_Connection;
        int32_t m_Channel;
        std::vector<uint8_t> m_Data;
    };

    SConnection* Find(TNetConnection connection);
    SConnection& AddConnection(TPlatformSocket socket, EState state);
    void QueueFrame(SConnection& connection, uint8_t channel, const void* data, uint32_t size);
    void QueueHello(SConnection& connection);
    void Flush(SConnection& connection);
    void Receive(SConnection& connection, std::vector<SEvent>& events);
    void ParseFrames(SConnection& connection, std::vector<SEvent>& events);
    void Kill(SConnection& connection, const char* reason);

    SNetCallbacks m_Callbacks;
    std::mutex m_Mutex;
    std::map<TNetConnection, std::unique_ptr<SConnection>> m_Connections;
    TPlatformSocket m_Listener = PLATFORM_SOCKET_NONE;
    uint16_t m_ListenPort = 0;
    int32_t m_AccountId = 0;
    TNetConnection m_NextConnection = 1;
    std::vector<uint8_t> m_ReceiveBuffer;
};
