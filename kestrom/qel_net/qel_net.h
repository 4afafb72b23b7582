// The network transport of multiplayer sessions: connections to peers, each with reliable ordered channels, pumped on
// the thread that updates the transport, which also receives the transport's callbacks.
#pragma once

#include "qel_net_address.h"

#include <cstdint>
#include <string>

// A connection of a transport, named by a number the transport never hands out twice; 0 names none. A number whose
// connection has gone stays harmless: sends to it are dropped.
using TNetConnection = uint32_t;
constexpr TNetConnection NET_CONNECTION_NONE = 0;

constexpr int32_t NET_CHANNEL_COMMANDS = 0;
constexpr int32_t NET_CHANNEL_MESSAGES = 1;
// The largest package a session sends or takes.
constexpr uint32_t NET_MAX_PACKAGE_SIZE = 524288;
// The default port of a hosted game.
constexpr uint16_t NET_DEFAULT_PORT = 1633;

constexpr int32_t NET_BACKEND_SOCKETS = 2;

struct SNetHostSettings
{
    // 0: a free port the system picks.
    uint16_t m_Port = 0;
};

// Called on the thread that runs Update, never while the transport holds its own lock, so a callback may send.
struct SNetCallbacks
{
    void* m_UserData = nullptr;
    // A connection has been opened and the peer has introduced itself: the one this machine asked for, or one a
    // peer opened to this machine while it listens.
    void (*m_OnConnected)(void* userData, TNetConnection connection) = nullptr;
    // A connection reported by m_OnConnected is gone (the peer closed it or it broke).
    void (*m_OnDisconnected)(void* userData, TNetConnection connection) = nullptr;
    // One whole package, as the peer sent it on the channel.
    void (*m_OnData)(void* userData, const uint8_t* data, uint32_t size, TNetConnection connection,
                     int32_t channel) = nullptr;
};

class CNetContext
{
public:
    virtual ~CNetContext() = default;

    // Accepts, connects, sends and receives what is pending, then hands the events to the callbacks in order.
    virtual void Update() = 0;
    // Starts listening for peers; a context listens on one port at a time.
    virtual bool Listen(const SNetHostSettings& settings) = 0;
    // Starts opening a connection; none when the address names no reachable peer.
    virtual TNetConnection Connect(const SNetAddress& address) = 0;
    // Queues one package; false when the connection is not open or the package is larger than the limit. Safe from
    // any thread.
    virtual bool Send(TNetConnection connection, const void* data, uint32_t size, int32_t channel) = 0;
    virtual bool IsConnected(TNetConnection connection) = 0;
    // The account id the peer of the connection introduced itself with; 0 when unknown.
    virtual int32_t GetAccountId(TNetConnection connection) = 0;
    // This machine's account id, which its peers see.
    virtual int32_t GetLocalAccountId() const = 0;
    // The address peers reach this machine at while it listens; false (address untouched) otherwise.
    virtual bool GetServerAddress(SNetAddress& address) = 0;
    // True while connections are still being closed.
    virtual bool IsBusy() = 0;
    // Stops listening and begins closing every connection: what is queued is still sent, for at most 10 s.
    virtual void CloseAllConnections() = 0;
    // The machine's network name, at most 255 characters; false when it cannot be told.
    virtual bool GetHostName(std::string& name) = 0;
    virtual bool IsInitialised() const = 0;
};

// A transport for the back end (sockets for back end 2), registered in the transport list; null for other back ends.
CNetContext* CreateNetContext(int32_t backendKind, const SNetCallbacks& callbacks);
// Takes the transport off the transport list; false when it was not on it.
bool UnregisterNetContext(CNetContext* context);
// Unregisters and deletes the transport.
void ReleaseNetContext(CNetContext* context);
int32_t GetNetContextCount();
