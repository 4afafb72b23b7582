#include "marrun_connections_handler.h"

#include "marrun_session_log.h"
#include "marrun_session_types.h"
#include "qel_matchmaking.h"

#include <algorithm>

// The table is read on the session thread and changed there and on the interface thread (an accepted join adds a
// user), so every operation holds the mutex.
using TLock = std::lock_guard<std::recursive_mutex>;

namespace
{
// The every-machine slot of the host's table.
constexpr int32_t kBroadcastSlot = 0;
}  // namespace

bool CMarrunConnectionsHandler::StartHost(const SMarrunSessionSettings& settings)
{
    TLock lock(m_Mutex);
    MARRUN_MP_INFO("Starting host in connections handler");
    if (settings.m_ServerAddress.m_Port == 0)
        MARRUN_MP_ERROR("Starting host with port 0");
    SNetHostSettings hostSettings;
    hostSettings.m_Port = settings.m_ServerAddress.m_Port;
    if (!m_NetContext || !m_NetContext->Listen(hostSettings))
    {
        MARRUN_MP_ERROR("Failed to listen to the network when starting the host");
        return false;
    }
    m_Connections.Resize(1);
    ResetEntry(m_Connections[0]);
    return true;
}

bool CMarrunConnectionsHandler::CompleteHostStart(IMatchmakingContext* matchmaking, SNetAddress& serverAddress)
{
    TLock lock(m_Mutex);
    if (!matchmaking || !matchmaking->IsReady())
        return false;
    serverAddress = SNetAddress();
    if (!m_NetContext)
        return false;
    SNetAddress address;
    if (!m_NetContext->GetServerAddress(address) || address.m_Kind == 0)
        return false;
    serverAddress = address;
    if (m_Connections.IsEmpty())
        m_Connections.Resize(1);
    SMarrunConnectionInfo host = m_Connections[0];
    host.m_AccountId = -1;
    m_Connections.Resize(1);
    m_Connections.Add(host);
    MARRUN_MP_INFO("Started host");
    return true;
}

bool CMarrunConnectionsHandler::ConnectToHost(const SNetAddress& address)
{
    TLock lock(m_Mutex);
    MARRUN_MP_INFO("Connecting to host in connections handler");
    if (!m_NetContext)
        return false;
    const TNetConnection connection = m_NetContext->Connect(address);
    if (connection == NET_CONNECTION_NONE)
        return false;
    m_Connections.Resize(1);
    ResetEntry(m_Connections[0]);
    MARRUN_MP_INFO("Set server connection context");
    m_Connections[0].m_AccountId = GetTransportAccountId(connection);
    m_Connections[0].m_Connection = connection;
    return true;
}

void CMarrunConnectionsHandler::ResetAll()
{
    TLock lock(m_Mutex);
    for (SMarrunConnectionInfo& entry : m_Connections)
        ResetEntry(entry);
    m_Connections.Clear();
    m_Connecting.Clear();
    m_Disconnecting.Clear();
    m_ActiveConnections.store(0);
}

int32_t CMarrunConnectionsHandler::GetTransportAccountId(TNetConnection connection)
{
    if (!m_NetContext || connection == NET_CONNECTION_NONE || !m_NetContext->IsInitialised())
        return 0;
    return m_NetContext->GetAccountId(connection);
}

TNetConnection CMarrunConnectionsHandler::FindConnectionByAccount(int32_t accountId)
{
    TLock lock(m_Mutex);
    if (accountId == 0)
    {
        MARRUN_MP_ERROR("Tried to get connection from account ID 0");
        return NET_CONNECTION_NONE;
    }
    for (int32_t machine = 1; machine < m_Connections.GetSize(); ++machine)
    {
        if (m_Connections[machine].m_AccountId == accountId)
            return m_Connections[machine].m_Connection;
    }
    return NET_CONNECTION_NONE;
}

int32_t CMarrunConnectionsHandler::AddUser(int32_t accountId, TNetConnection connection)
{
    TLock lock(m_Mutex);
    if (m_Connections.IsEmpty())
        MARRUN_MP_ERROR("Adding user without a server");
    const int32_t machineId = m_Connections.GetSize();
    if (machineId > MARRUN_MAX_MACHINE_ID)
    {
        MARRUN_MP_ERROR("No machine ID left for account ID: %d", accountId);
        return -1;
    }
    MARRUN_MP_INFO("Adding user with account ID: %d, machine ID: %d", accountId, machineId);
    SMarrunConnectionInfo entry;
    entry.m_AccountId = accountId;
    entry.m_Connection = connection;
    m_Connections.Add(entry);
    IncreaseActiveConnections();
    return machineId;
}

bool CMarrunConnectionsHandler::AddPeer(int32_t machineId, int32_t accountId)
{
    TLock lock(m_Mutex);
    MARRUN_MP_INFO("Adding peer with machine ID: %d and account ID: %d", machineId, accountId);
    // The id sizes the table; it comes from the host's message.
    if (machineId < 0 || machineId > MARRUN_MAX_MACHINE_ID)
    {
        MARRUN_MP_ERROR("Machine ID %d of an added peer is outside 0 to %d; the peer is not added", machineId,
                        MARRUN_MAX_MACHINE_ID);
        return false;
    }
    if (m_Connections.GetSize() < machineId + 1)
        m_Connections.Resize(machineId + 1);
    IncreaseActiveConnections();
    SMarrunConnectionInfo& entry = m_Connections[machineId];
    if (entry.m_AccountId != 0 && entry.m_AccountId != accountId)
        MARRUN_MP_ERROR("Account ID mismatch when adding peer");
    entry.m_AccountId = accountId;
    const TNetConnection own = accountId != 0 ? FindConnectionByAccount(accountId) : NET_CONNECTION_NONE;
    entry.m_Connection = own != NET_CONNECTION_NONE ? own : m_Connections[0].m_Connection;
    return true;
}

void CMarrunConnectionsHandler::RemovePeer(int32_t machineId, int32_t accountId)
{
    TLock lock(m_Mutex);
    MARRUN_MP_INFO("Removing peer with machine ID: %d and account ID: %d", machineId, accountId);
    if (machineId < 0 || machineId >= m_Connections.GetSize())
    {
        MARRUN_MP_CRITICAL("Machine ID outside the user connections range");
        return;
    }
    SMarrunConnectionInfo& entry = m_Connections[machineId];
    if (entry.m_Connection == NET_CONNECTION_NONE)
        return;
    if (entry.m_AccountId != accountId)
        MARRUN_MP_ERROR("Account ID: %d doesn't match the connection info account id: %d for the machine ID: %d",
                        accountId, entry.m_AccountId, machineId);
    ResetEntry(entry);
    DecreaseActiveConnections();
}

void CMarrunConnectionsHandler::RemoveConnection(TNetConnection connection)
{
    TLock lock(m_Mutex);
    const int32_t machineId = FindConnectionIndex(connection);
    if (machineId < 0)
        return;
    MARRUN_MP_INFO("Removing connection with machine ID: %d", machineId);
    ResetEntry(m_Connections[machineId]);
    DecreaseActiveConnections();
}

void CMarrunConnectionsHandler::AddDisconnecting(TNetConnection connection)
{
    TLock lock(m_Mutex);
    const int32_t machineId = FindConnectionIndex(connection);
    if (machineId >= 0)
        MARRUN_MP_INFO("Adding disconnecting for account ID: %d, Machine ID: %d", m_Connections[machineId].m_AccountId,
                       machineId);
    else
        MARRUN_MP_INFO("Adding disconnecting for unknown connection");
    m_Disconnecting.Add(connection);
}

int32_t CMarrunConnectionsHandler::FindConnectionIndex(TNetConnection connection) const
{
    TLock lock(m_Mutex);
    if (connection == NET_CONNECTION_NONE)
        return -1;
    for (int32_t machine = 1; machine < m_Connections.GetSize(); ++machine)
    {
        if (m_Connections[machine].m_Connection == connection)
            return machine;
    }
    return -1;
}

int32_t CMarrunConnectionsHandler::GetConnectionIndex(TNetConnection connection)
{
    if (connection == NET_CONNECTION_NONE)
    {
        MARRUN_MP_ERROR("Tried to get connection index from null connection");
        return -1;
    }
    const int32_t machineId = FindConnectionIndex(connection);
    if (machineId < 0)
        MARRUN_MP_ERROR("Failed to get index from connection");
    return machineId;
}

int32_t CMarrunConnectionsHandler::GetAccountId(TNetConnection connection)
{
    if (connection == NET_CONNECTION_NONE)
    {
        MARRUN_MP_ERROR("Tried to get account ID from null connection");
        return 0;
    }
    TLock lock(m_Mutex);
    const int32_t machineId = FindConnectionIndex(connection);
    return machineId < 0 ? 0 : m_Connections[machineId].m_AccountId;
}

int32_t CMarrunConnectionsHandler::GetAccountIdByIndex(int32_t machineId)
{
    TLock lock(m_Mutex);
    if (machineId < 0 || machineId >= m_Connections.GetSize())
    {
        MARRUN_MP_CRITICAL("Tried to get account ID from out-of-bounds connection index: %d", machineId);
        return 0;
    }
    return m_Connections[machineId].m_AccountId;
}

TNetConnection CMarrunConnectionsHandler::GetHostConnection()
{
    TLock lock(m_Mutex);
    if (m_Connections.IsEmpty())
    {
        MARRUN_MP_CRITICAL("Tried to get connection from out-of-bounds connection index: %d", 0);
        return NET_CONNECTION_NONE;
    }
    return m_Connections[0].m_Connection;
}

TNetConnection CMarrunConnectionsHandler::GetMachineConnection(int32_t machineId) const
{
    TLock lock(m_Mutex);
    if (machineId < 0 || machineId >= m_Connections.GetSize())
        return NET_CONNECTION_NONE;
    return m_Connections[machineId].m_Connection;
}

void CMarrunConnectionsHandler::SetNetContext(CNetContext* context)
{
    TLock lock(m_Mutex);
    if (context == m_NetContext)
        return;
    MARRUN_MP_INFO("Setting net context");
    m_NetContext = context;
}

void CMarrunConnectionsHandler::AddConnecting(TNetConnection connection)
{
    TLock lock(m_Mutex);
    if (FindConnectingIndex(connection) < 0)
        m_Connecting.Add(SMarrunConnectingEntry{connection, EMarrunJoinStage::Handshake});
}

void CMarrunConnectionsHandler::RemoveConnecting(TNetConnection connection)
{
    TLock lock(m_Mutex);
    MARRUN_MP_INFO("Removing connecting net context");
    const int32_t index = FindConnectingIndex(connection);
    if (index >= 0)
        m_Connecting.EraseAt(index);
}

void CMarrunConnectionsHandler::RemoveDisconnecting(TNetConnection connection)
{
    TLock lock(m_Mutex);
    MARRUN_MP_INFO("Removing disconnecting net context");
    m_Disconnecting.Remove(connection);
    RemoveConnection(connection);
}

bool CMarrunConnectionsHandler::IsConnecting(TNetConnection connection) const
{
    TLock lock(m_Mutex);
    return FindConnectingIndex(connection) >= 0;
}

bool CMarrunConnectionsHandler::IsDisconnecting(TNetConnection connection) const
{
    TLock lock(m_Mutex);
    return std::find(m_Disconnecting.begin(), m_Disconnecting.end(), connection) != m_Disconnecting.end();
}

bool CMarrunConnectionsHandler::GetJoinStage(TNetConnection connection, EMarrunJoinStage& stage) const
{
    TLock lock(m_Mutex);
    const int32_t index = FindConnectingIndex(connection);
    if (index < 0)
        return false;
    stage = m_Connecting[index].m_Stage;
    return true;
}

void CMarrunConnectionsHandler::SetJoinStage(TNetConnection connection, EMarrunJoinStage stage)
{
    TLock lock(m_Mutex);
    const int32_t index = FindConnectingIndex(connection);
    if (index >= 0)
        m_Connecting[index].m_Stage = stage;
}

bool CMarrunConnectionsHandler::ConfirmMachine(int32_t machineId)
{
    TLock lock(m_Mutex);
    if (machineId < 2 || machineId >= m_Connections.GetSize() || m_Connections[machineId].m_Confirmed)
        return false;
    m_Connections[machineId].m_Confirmed = true;
    return true;
}

void CMarrunConnectionsHandler::SendToMachine(const uint8_t* bytes, uint32_t size, int32_t machineId)
{
    TLock lock(m_Mutex);
    if (machineId < 0 || machineId >= m_Connections.GetSize())
    {
        MARRUN_MP_CRITICAL("Machine ID outside the user connections range");
        return;
    }
    // On a client (slot 0 holds the host) every machine is reached through the host. On the host only machine 0
    // means every machine: a slot without a connection (the host's own) gets nothing, where sending without a
    // connection would reach every client.
    const TNetConnection host = m_Connections[0].m_Connection;
    const TNetConnection connection = host != NET_CONNECTION_NONE ? host : m_Connections[machineId].m_Connection;
    if (connection == NET_CONNECTION_NONE && machineId != kBroadcastSlot)
        return;
    SendBytes(bytes, size, connection, NET_CHANNEL_COMMANDS);
}

void CMarrunConnectionsHandler::SendBytes(const uint8_t* bytes, uint32_t size, TNetConnection connection,
                                          int32_t channel)
{
    TLock lock(m_Mutex);
    if (!m_NetContext || size > NET_MAX_PACKAGE_SIZE)
        return;
    if (connection != NET_CONNECTION_NONE)
    {
        m_NetContext->Send(connection, bytes, size, channel);
        return;
    }
    for (int32_t machine = 1; machine < m_Connections.GetSize(); ++machine)
    {
        if (m_Connections[machine].m_Connection != NET_CONNECTION_NONE)
            m_NetContext->Send(m_Connections[machine].m_Connection, bytes, size, channel);
    }
}

void CMarrunConnectionsHandler::IncreaseActiveConnections()
{
    const int32_t count = m_ActiveConnections.fetch_add(1) + 1;
    MARRUN_MP_INFO("Increased number of active connections to: %d", count);
}

void CMarrunConnectionsHandler::DecreaseActiveConnections()
{
    int32_t count = m_ActiveConnections.load();
    if (count <= 0)
    {
        MARRUN_MP_ERROR("Tried to decrease number of connections below zero");
        count = 0;
    }
    else
    {
        count = m_ActiveConnections.fetch_sub(1) - 1;
    }
    MARRUN_MP_INFO("Decreased number of active connections to: %d", count);
}

void CMarrunConnectionsHandler::AddBannedAccount(int32_t accountId)
{
    TLock lock(m_Mutex);
    if (!IsBanned(accountId))
        m_BannedAccounts.Add(accountId);
}

bool CMarrunConnectionsHandler::IsBanned(int32_t accountId) const
{
    TLock lock(m_Mutex);
    return std::find(m_BannedAccounts.begin(), m_BannedAccounts.end(), accountId) != m_BannedAccounts.end();
}

int32_t CMarrunConnectionsHandler::GetMachineCount() const
{
    TLock lock(m_Mutex);
    return m_Connections.GetSize();
}

void CMarrunConnectionsHandler::ResetEntry(SMarrunConnectionInfo& entry)
{
    MARRUN_MP_INFO("Resetting connection for account ID: %d", entry.m_AccountId);
    entry = SMarrunConnectionInfo();
}

int32_t CMarrunConnectionsHandler::FindConnectingIndex(TNetConnection connection) const
{
    for (int32_t index = 0; index < m_Connecting.GetSize(); ++index)
    {
        if (m_Connecting[index].m_Connection == connection)
            return index;
    }
    return -1;
}
