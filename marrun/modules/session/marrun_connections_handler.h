// Maps the session's machine ids to transport connections and account ids, starts hosting or connects to a host,
// and hands packages to the transport. On the host machine 0 is the empty every-machine slot, 1 the host and joining
// users 2 and up; on a client slot 0 is the host and every peer is reached through it.
#pragma once

#include "containers/qel_array.h"
#include "marrun_session_messages.h"
#include "qel_net.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class CNetContext;
class IMatchmakingContext;
struct SMarrunSessionSettings;

// The highest machine id a session hands out or takes from its host: ids size the table, and they come from outside.
constexpr int32_t MARRUN_MAX_MACHINE_ID = 4096;

struct SMarrunConnectionInfo
{
    // 0: none; -1 marks the host's own entry on the host.
    int32_t m_AccountId = 0;
    TNetConnection m_Connection = NET_CONNECTION_NONE;
    // The host has confirmed the machine's connection (it asked once, after its add-peer message).
    bool m_Confirmed = false;
};

// How far a connection that is not yet a machine has come in the handshake on the host.
enum class EMarrunJoinStage : int32_t
{
    // A handshake is expected.
    Handshake = 0,
    // Asked for the password hash.
    AwaitingPassword = 1,
    // Parked until the host's user accepts or rejects the join.
    AwaitingApproval = 2,
    // Refused; nothing more is taken from it.
    Refused = 3,
};

struct SMarrunConnectingEntry
{
    TNetConnection m_Connection = NET_CONNECTION_NONE;
    EMarrunJoinStage m_Stage = EMarrunJoinStage::Handshake;
};

class CMarrunConnectionsHandler
{
public:
    CMarrunConnectionsHandler() = default;
    CMarrunConnectionsHandler(const CMarrunConnectionsHandler&) = delete;
    CMarrunConnectionsHandler& operator=(const CMarrunConnectionsHandler&) = delete;

    bool StartHost(const SMarrunSessionSettings& settings);
    bool CompleteHostStart(IMatchmakingContext* matchmaking, SNetAddress& serverAddress);
    bool ConnectToHost(const SNetAddress& address);
    void ResetAll();

    int32_t GetTransportAccountId(TNetConnection connection);
    TNetConnection FindConnectionByAccount(int32_t accountId);
    // Host: the new machine id, or -1 when the table is at its limit.
    int32_t AddUser(int32_t accountId, TNetConnection connection);
    // Client: false (logged) for a machine id the table cannot take.
    bool AddPeer(int32_t machineId, int32_t accountId);
    void RemovePeer(int32_t machineId, int32_t accountId);
    void RemoveConnection(TNetConnection connection);
    void AddDisconnecting(TNetConnection connection);

    // The first slot from 1 up that holds the connection; -1 (logged) when none does.
    int32_t GetConnectionIndex(TNetConnection connection);
    // The same without the log line, for checks on what arrives.
    int32_t FindConnectionIndex(TNetConnection connection) const;
    int32_t GetAccountId(TNetConnection connection);
    int32_t GetAccountIdByIndex(int32_t machineId);
    TNetConnection GetHostConnection();
    // The connection of a machine, none outside the table.
    TNetConnection GetMachineConnection(int32_t machineId) const;
    void SetNetContext(CNetContext* context);
    CNetContext* GetNetContext() const { return m_NetContext; }

    void AddConnecting(TNetConnection connection);
    void RemoveConnecting(TNetConnection connection);
    void RemoveDisconnecting(TNetConnection connection);
    bool IsConnecting(TNetConnection connection) const;
    bool IsDisconnecting(TNetConnection connection) const;
    // The stage of a connection on the connecting list; false when it is not on it.
    bool GetJoinStage(TNetConnection connection, EMarrunJoinStage& stage) const;
    void SetJoinStage(TNetConnection connection, EMarrunJoinStage stage);
    // Host: marks the machine's connection as confirmed; false when it already was or the slot is not a client.
    bool ConfirmMachine(int32_t machineId);

    void SendToMachine(const uint8_t* bytes, uint32_t size, int32_t machineId);
    // To the connection, or without one to every machine from 1 up that has one; packages above the limit are dropped.
    void SendBytes(const uint8_t* bytes, uint32_t size, TNetConnection connection, int32_t channel);
    template <typename TMessage>
    void SendMessage(const TMessage& message, TNetConnection connection)
    {
        const std::vector<uint8_t> bytes = EncodeMessage(message);
        SendBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), connection, NET_CHANNEL_MESSAGES);
    }

    void IncreaseActiveConnections();
    void DecreaseActiveConnections();
    int32_t GetActiveConnections() const { return m_ActiveConnections.load(); }

    void AddBannedAccount(int32_t accountId);
    bool IsBanned(int32_t accountId) const;

    int32_t GetMachineCount() const;
    // Taken by the dispatcher around relay sends and by the table's own changes.
    std::recursive_mutex& GetMutex() { return m_Mutex; }

private:
    void ResetEntry(SMarrunConnectionInfo& entry);
    int32_t FindConnectingIndex(TNetConnection connection) const;

    mutable std::recursive_mutex m_Mutex;
    CQelArray<SMarrunConnectionInfo> m_Connections;
    CQelArray<SMarrunConnectingEntry> m_Connecting;
    CQelArray<TNetConnection> m_Disconnecting;
    CQelArray<int32_t> m_BannedAccounts;
    CNetContext* m_NetContext = nullptr;
    std::atomic<int32_t> m_ActiveConnections{0};
};
