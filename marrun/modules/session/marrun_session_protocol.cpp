// What arrives from peers: command packages on channel 0 and the session messages of channel 1 with the handshake,
// and the parked join requests. Everything here is outside input: each message is taken only from the connection
// and in the state that expects it.
#include "files/file.h"
#include "marrun_command.h"
#include "marrun_command_dispatcher.h"
#include "marrun_connections_handler.h"
#include "marrun_file_transfer.h"
#include "marrun_join_requests.h"
#include "marrun_session.h"
#include "marrun_session_log.h"
#include "marrun_session_messages.h"
#include "parser/token_tree.h"
#include "qel_matchmaking.h"

#include <cstring>

namespace
{
const char* CommandTypeText(const CMarrunCommandBase& command)
{
    return GetTokenText(command.GetType()).c_str();
}
}  // namespace

// Transport callbacks -------------------------------------------------------------------------------------------------

void CMarrunSession::OnNetConnected(TNetConnection connection)
{
    const EMarrunConnectionState state = GetConnectionState();
    const bool hosting = GetRole() == EMarrunSessionRole::Host || state == EMarrunConnectionState::HostStart ||
                         state == EMarrunConnectionState::HostInProgress;
    if (hosting)
    {
        // A peer that opened a connection to the host: it has to pass the handshake first.
        m_Connections->AddConnecting(connection);
        return;
    }
    if (GetRole() != EMarrunSessionRole::Client || connection != m_Connections->GetHostConnection())
        return;
    MARRUN_MP_INFO("Sending handshake request");
    const SMarrunSessionSettings settings = GetSettings();
    SMarrunClientRequestHandshakeMessage message;
    IMatchmakingContext* matchmaking = GetMatchmaking();
    message.m_PlayerName = matchmaking ? matchmaking->GetLocalPlayerName() : std::string();
    PutFixedText(message.m_VersionA, sizeof(message.m_VersionA), settings.m_VersionA);
    PutFixedText(message.m_VersionB, sizeof(message.m_VersionB), settings.m_VersionB);
    PutFixedText(message.m_ContentChecksum, sizeof(message.m_ContentChecksum), settings.m_ContentChecksum);
    MARRUN_MP_INFO("Sending ClientRequestHandshake");
    m_Connections->SendMessage(message, m_Connections->GetHostConnection());
}

void CMarrunSession::OnNetDisconnected(TNetConnection connection)
{
    MARRUN_MP_INFO("Net disconnect callback");
    if (connection == NET_CONNECTION_NONE)
        MARRUN_MP_ERROR("Net disconnect callback called with null connection");
    if (!m_Connections->GetNetContext())
        return;
    // A join that waits for approval goes with its connection.
    m_JoinRequests.RemoveConnection(connection);
    if (m_Connections->IsDisconnecting(connection))
    {
        MARRUN_MP_INFO("Calling RemoveDisconnecting");
        m_Connections->RemoveDisconnecting(connection);
        return;
    }
    if (m_Connections->IsConnecting(connection))
    {
        MARRUN_MP_INFO("Calling RemoveConnecting");
        m_Connections->RemoveConnecting(connection);
        return;
    }
    const int32_t machineId = m_Connections->GetConnectionIndex(connection);
    MARRUN_MP_INFO("Starting disconnect for machine %u", static_cast<uint32_t>(machineId));
    if (machineId == -1)
        return;
    const int32_t accountId = m_Connections->GetAccountIdByIndex(machineId);
    m_Connections->RemovePeer(machineId, accountId);
    if (GetRole() == EMarrunSessionRole::Host)
    {
        m_FileTransfers->RemoveDownloadingPeerEverywhere(machineId);
        MARRUN_MP_INFO("Sending ServerRequestRemovePeer");
        SMarrunServerRequestRemovePeerMessage message;
        message.m_MachineId = static_cast<uint32_t>(machineId);
        message.m_AccountId = static_cast<uint32_t>(accountId);
        m_Connections->SendMessage(message, NET_CONNECTION_NONE);
    }
    else if (static_cast<uint32_t>(machineId) == GetMachineId() &&
             GetSessionState() != EMarrunSessionState::Disconnected)
    {
        MARRUN_MP_INFO("Disconnecting client in net disconnect callback");
        Disconnect(MARRUN_DISCONNECT_TIMEOUT_MS, false, nullptr);
    }
    MARRUN_MP_INFO("Notifying callbacks with ConnectionLost");
    Notify(EMarrunSessionEventNotification::ConnectionLost, static_cast<uint32_t>(machineId));
}

void CMarrunSession::OnNetPacket(const uint8_t* data, uint32_t size, TNetConnection connection, int32_t channel)
{
    if (GetSessionState() == EMarrunSessionState::Disconnected)
    {
        MARRUN_MP_INFO("NetPackageCallback received but MarrunSession is disconnected");
        return;
    }
    if (channel == NET_CHANNEL_COMMANDS)
        HandleCommandPackage(data, size, connection);
    else if (channel == NET_CHANNEL_MESSAGES)
        OnSessionMessage(data, size, connection);
}

// Channel 0 -----------------------------------------------------------------------------------------------------------

void CMarrunSession::HandleCommandPackage(const uint8_t* data, uint32_t size, TNetConnection connection)
{
    const EMarrunSessionRole role = GetRole();
    // Who sent it follows from the connection alone: on the host an admitted machine, on a client the host once it
    // has admitted this machine.
    int32_t sender = -1;
    if (role == EMarrunSessionRole::Host)
    {
        const int32_t machineId = m_Connections->FindConnectionIndex(connection);
        sender = machineId >= 2 ? machineId : -1;
    }
    else if (role == EMarrunSessionRole::Client && m_Admitted.load() &&
             connection == m_Connections->GetHostConnection())
    {
        sender = MARRUN_MACHINE_SERVER;
    }
    if (sender < 0)
    {
        MARRUN_MP_ERROR("Dropped a command package of %u bytes from connection %u, which is not an admitted machine",
                        size, connection);
        return;
    }
    CMemoryFile file(const_cast<uint8_t*>(data), static_cast<int32_t>(size));
    SCommandPackageRead read;
    CMarrunCommandBase* command = ReadCommandPackage(file, &read);
    if (!command)
    {
        MARRUN_MP_ERROR("Dropped a command package of %u bytes from machine %d: no command could be read", size,
                        sender);
        return;
    }
    if (!read.m_Complete || read.m_HadErrors)
    {
        MARRUN_MP_ERROR("Dropped a %s package from machine %d: it is %s", CommandTypeText(*command), sender,
                        read.m_Complete ? "malformed" : "cut short");
        delete command;
        return;
    }
    const int32_t receiver = command->m_Receiver;
    if (role == EMarrunSessionRole::Host)
    {
        command->m_Sender = sender;
        const bool knownReceiver =
            receiver == MARRUN_MACHINE_BROADCAST || receiver == MARRUN_MACHINE_SERVER ||
            (receiver >= 2 && m_Connections->GetMachineConnection(receiver) != NET_CONNECTION_NONE);
        if (!knownReceiver)
        {
            MARRUN_MP_ERROR("Dropped a %s from machine %d: receiver %d is no machine of this game",
                            CommandTypeText(*command), sender, receiver);
            delete command;
            return;
        }
    }
    else if (receiver != MARRUN_MACHINE_BROADCAST && receiver != static_cast<int32_t>(GetMachineId()))
    {
        MARRUN_MP_ERROR("Dropped a %s from the host: receiver %d is not this machine", CommandTypeText(*command),
                        receiver);
        delete command;
        return;
    }
    if (command->IsAsync())
    {
        std::lock_guard<std::mutex> lock(m_AsyncMutex);
        m_AsyncCommands.Add(command);
        return;
    }
    m_Dispatcher->QueueForExecution(command);
}

// Channel 1 -----------------------------------------------------------------------------------------------------------

void CMarrunSession::OnSessionMessage(const uint8_t* data, uint32_t size, TNetConnection connection)
{
    const uint32_t type = GetMessageType(data, size);
    const EMarrunConnectionState state = GetConnectionState();
    const EMarrunSessionRole role = GetRole();
    if (role == EMarrunSessionRole::Client)
    {
        if (type < 1 || type > 7)
            return;
        if (connection != m_Connections->GetHostConnection())
        {
            MARRUN_MP_ERROR("Dropped session message %u from connection %u, which is not the host", type, connection);
            return;
        }
        HandleServerMessage(type, data, size, connection);
        return;
    }
    const bool hosting = role == EMarrunSessionRole::Host || state == EMarrunConnectionState::HostInProgress;
    if (hosting && type >= 1 && type <= 6)
        HandleClientMessage(type, data, size, connection);
}

void CMarrunSession::HandleClientMessage(uint32_t type, const uint8_t* data, uint32_t size, TNetConnection connection)
{
    EMarrunJoinStage stage = EMarrunJoinStage::Refused;
    const bool joining = m_Connections->GetJoinStage(connection, stage);
    const int32_t machineId = m_Connections->FindConnectionIndex(connection);
    const bool admitted = machineId >= 2;
    bool expected = false;
    switch (static_cast<EMarrunClientMessageIDType>(type))
    {
    case EMarrunClientMessageIDType::RequestHandshake:
        expected = joining && stage == EMarrunJoinStage::Handshake;
        break;
    case EMarrunClientMessageIDType::RespondPassword:
        expected = joining && stage == EMarrunJoinStage::AwaitingPassword;
        break;
    // A machine confirms its connection once; the check marks it confirmed.
    case EMarrunClientMessageIDType::RequestConnected:
        expected = admitted && m_Connections->ConfirmMachine(machineId);
        break;
    case EMarrunClientMessageIDType::RequestDisconnect:
    case EMarrunClientMessageIDType::RespondAddPeer: expected = admitted; break;
    case EMarrunClientMessageIDType::RespondDisconnect:
        expected = admitted || m_Connections->IsDisconnecting(connection);
        break;
    }
    if (!expected)
    {
        MARRUN_MP_ERROR("Dropped session message %u from connection %u (machine %d): not expected in its state", type,
                        connection, machineId);
        return;
    }

    switch (static_cast<EMarrunClientMessageIDType>(type))
    {
    case EMarrunClientMessageIDType::RequestHandshake:
    {
        MARRUN_MP_INFO("Handing ClientRequestHandshake");
        SMarrunClientRequestHandshakeMessage message;
        DecodeMessage(data, size, message);
        HandleHandshakeVerdict(CheckHandshake(message, connection), message.m_PlayerName, connection);
        break;
    }
    case EMarrunClientMessageIDType::RequestConnected:
    {
        MARRUN_MP_INFO(" Handling ClientRequestConnected");
        MARRUN_MP_INFO("Sending ServerRespondConnected");
        m_Connections->SendMessage(SMarrunServerRespondConnectedMessage(), connection);
        Notify(EMarrunSessionEventNotification::ConnectionConnected, static_cast<uint32_t>(machineId));
        break;
    }
    case EMarrunClientMessageIDType::RequestDisconnect:
        MARRUN_MP_INFO("Handling ClientRequestDisconnect");
        HandleClientRequestDisconnect(connection);
        break;
    case EMarrunClientMessageIDType::RespondPassword:
    {
        MARRUN_MP_INFO("Handling ClientRespondPassword");
        SMarrunClientRespondPasswordMessage message;
        DecodeMessage(data, size, message);
        const SMarrunSessionSettings settings = GetSettings();
        uint8_t hash[MARRUN_PASSWORD_HASH_SIZE];
        HashSessionPassword(settings.m_VersionA, settings.m_VersionB, settings.m_Password, hash);
        const bool match = std::memcmp(hash, message.m_PasswordHash, MARRUN_PASSWORD_HASH_SIZE) == 0;
        HandleHandshakeVerdict(match ? EMarrunHandshakeVerdict::Accepted : EMarrunHandshakeVerdict::PasswordMismatch,
                               message.m_PlayerName, connection);
        break;
    }
    case EMarrunClientMessageIDType::RespondAddPeer: MARRUN_MP_INFO("Handling ClientRespondAddPeer"); break;
    case EMarrunClientMessageIDType::RespondDisconnect:
    {
        MARRUN_MP_INFO("Handling ClientRespondDisconnect");
        MARRUN_MP_INFO("Sending ServerRequestRemovePeer");
        SMarrunServerRequestRemovePeerMessage message;
        message.m_MachineId = static_cast<uint32_t>(m_Connections->GetConnectionIndex(connection));
        message.m_AccountId = static_cast<uint32_t>(m_Connections->GetAccountId(connection));
        m_Connections->SendMessage(message, connection);
        break;
    }
    }
}

void CMarrunSession::HandleServerMessage(uint32_t type, const uint8_t* data, uint32_t size, TNetConnection connection)
{
    const bool connecting = GetSessionState() == EMarrunSessionState::Connecting &&
                            GetConnectionState() == EMarrunConnectionState::ConnectionInProgress;
    switch (static_cast<EMarrunServerMessageIDType>(type))
    {
    case EMarrunServerMessageIDType::RequestPassword:
    {
        if (!connecting)
            break;
        MARRUN_MP_INFO("Handling ServerRequestPassword");
        if (!GetSettings().m_Password.empty())
            SendPasswordHash(connection);
        return;
    }
    case EMarrunServerMessageIDType::RequestAddPeer:
    {
        SMarrunServerRequestAddPeerMessage message;
        DecodeMessage(data, size, message);
        const int64_t machineId = message.m_MachineId;
        // This machine's own id comes once, while it is being admitted, and is a client's id.
        if (message.m_IsYou && (!connecting || m_Admitted.load() || machineId < 2))
            break;
        MARRUN_MP_INFO("Handling ServerRequestAddPeer");
        if (machineId > MARRUN_MAX_MACHINE_ID ||
            !m_Connections->AddPeer(static_cast<int32_t>(machineId), static_cast<int32_t>(message.m_AccountId)))
        {
            MARRUN_MP_ERROR("Dropped an add-peer message for machine %lld", static_cast<long long>(machineId));
            return;
        }
        MARRUN_MP_INFO("Sending ClientRespondAddPeer");
        m_Connections->SendMessage(SMarrunClientRespondAddPeerMessage(), connection);
        if (message.m_IsYou)
        {
            SetMachineId(message.m_MachineId);
            m_Admitted.store(true);
            MARRUN_MP_INFO("Sending ClientRequestConnected");
            m_Connections->SendMessage(SMarrunClientRequestConnectedMessage(), connection);
        }
        return;
    }
    case EMarrunServerMessageIDType::RequestRemovePeer:
    {
        MARRUN_MP_INFO("Handling ServerRequestRemovePeer");
        SMarrunServerRequestRemovePeerMessage message;
        DecodeMessage(data, size, message);
        MARRUN_MP_INFO("Client (%u) received one remove peer request, reason: %s", GetMachineId(),
                       GetDisconnectReasonName(EMarrunDisconnectReason::None));
        if (message.m_MachineId > static_cast<uint32_t>(MARRUN_MAX_MACHINE_ID))
        {
            MARRUN_MP_ERROR("Dropped a remove-peer message for machine %u", message.m_MachineId);
            return;
        }
        m_Connections->RemovePeer(static_cast<int32_t>(message.m_MachineId), static_cast<int32_t>(message.m_AccountId));
        return;
    }
    case EMarrunServerMessageIDType::RequestDisconnect:
        MARRUN_MP_INFO("Handling ServerRequestDisconnect");
        HandleServerRequestDisconnect(data, size, connection);
        return;
    case EMarrunServerMessageIDType::RespondHandshake:
    {
        if (!connecting)
            break;
        MARRUN_MP_INFO("Handling ServerRespondHandshake");
        SMarrunServerRespondHandshakeMessage message;
        DecodeMessage(data, size, message);
        m_HandshakeVerdict.store(static_cast<int32_t>(message.m_Verdict));
        return;
    }
    case EMarrunServerMessageIDType::RespondConnected:
        if (!connecting || !m_Admitted.load())
            break;
        MARRUN_MP_INFO("Handling ServerRespondConnected");
        m_HandshakeVerdict.store(static_cast<int32_t>(EMarrunHandshakeVerdict::Connected));
        return;
    case EMarrunServerMessageIDType::RespondDisconnect:
    {
        MARRUN_MP_INFO("Handling ServerRespondDisconnect");
        SMarrunServerRespondDisconnectMessage message;
        DecodeMessage(data, size, message);
        MARRUN_MP_INFO("Server received disconnect response from %u", message.m_Value);
        return;
    }
    }
    MARRUN_MP_ERROR("Dropped session message %u from the host: not expected in this state", type);
}

void CMarrunSession::SendPasswordHash(TNetConnection connection)
{
    const SMarrunSessionSettings settings = GetSettings();
    SMarrunClientRespondPasswordMessage message;
    IMatchmakingContext* matchmaking = GetMatchmaking();
    message.m_PlayerName = matchmaking ? matchmaking->GetLocalPlayerName() : std::string();
    HashSessionPassword(settings.m_VersionA, settings.m_VersionB, settings.m_Password, message.m_PasswordHash);
    m_Connections->SendMessage(message, connection);
}

void CMarrunSession::SendDisconnectRequest()
{
    switch (GetRole())
    {
    case EMarrunSessionRole::Client:
    {
        const char* reason = GetDisconnectReasonName(EMarrunDisconnectReason::Quit);
        MARRUN_MP_INFO("Client (%u) sending disconnect request to server, reason: %s", GetMachineId(), reason);
        MARRUN_MP_INFO("Sending ClientRequestDisconnect");
        SMarrunClientRequestDisconnectMessage message;
        message.m_Reason = static_cast<uint32_t>(EMarrunDisconnectReason::Quit);
        message.m_MachineId = GetMachineId();
        m_Connections->SendMessage(message, NET_CONNECTION_NONE);
        break;
    }
    case EMarrunSessionRole::Host:
    {
        MARRUN_MP_INFO("Server sending disconnect request to everyone, reason: %s",
                       GetDisconnectReasonName(EMarrunDisconnectReason::Quit));
        MARRUN_MP_INFO("Sending ServerRequestDisconnect");
        SMarrunServerRequestDisconnectMessage message;
        message.m_Reason = static_cast<uint32_t>(EMarrunDisconnectReason::Quit);
        m_Connections->SendMessage(message, NET_CONNECTION_NONE);
        break;
    }
    case EMarrunSessionRole::Local: break;
    }
}

EMarrunHandshakeVerdict CMarrunSession::CheckHandshake(const SMarrunClientRequestHandshakeMessage& message,
                                                       TNetConnection connection)
{
    const SMarrunSessionSettings settings = GetSettings();
    if (!FixedTextEquals(settings.m_VersionB, message.m_VersionB, MARRUN_VERSION_FIELD_SIZE) ||
        !FixedTextEquals(settings.m_VersionA, message.m_VersionA, MARRUN_VERSION_FIELD_SIZE))
        return EMarrunHandshakeVerdict::VersionMismatch;
    if (!FixedTextEquals(settings.m_ContentChecksum, message.m_ContentChecksum, MARRUN_CHECKSUM_FIELD_SIZE))
        return EMarrunHandshakeVerdict::MismatchingMods;
    if (m_Connections->IsBanned(m_Connections->GetTransportAccountId(connection)))
        return EMarrunHandshakeVerdict::Banned;
    if (settings.m_PlayerLimit >= 0 && m_Connections->GetActiveConnections() >= settings.m_PlayerLimit)
        return EMarrunHandshakeVerdict::ServerFull;
    // Machine ids are never handed out twice in a session: one the table cannot take is as good as a full server.
    if (m_Connections->GetMachineCount() > MARRUN_MAX_MACHINE_ID)
        return EMarrunHandshakeVerdict::ServerFull;
    return settings.m_Password.empty() ? EMarrunHandshakeVerdict::Accepted : EMarrunHandshakeVerdict::PasswordRequired;
}

void CMarrunSession::HandleHandshakeVerdict(EMarrunHandshakeVerdict verdict, const std::string& playerName,
                                            TNetConnection connection)
{
    if (verdict == EMarrunHandshakeVerdict::Accepted && !IsPreparationLobby() && !GetSettings().m_JoinWithoutApproval &&
        !IsHotJoinAutoAccept())
    {
        m_Connections->SetJoinStage(connection, EMarrunJoinStage::AwaitingApproval);
        m_JoinRequests.Add(SPlayerJoinRequest{this, playerName, connection});
        return;
    }
    SendHandshakeResponse(verdict, connection);
}

void CMarrunSession::SendHandshakeResponse(EMarrunHandshakeVerdict verdict, TNetConnection connection)
{
    MARRUN_MP_INFO("Sending handshake response");
    MARRUN_MP_INFO("Sending ServerRespondHandshake");
    SMarrunServerRespondHandshakeMessage response;
    response.m_Verdict = static_cast<uint32_t>(verdict);
    m_Connections->SendMessage(response, connection);
    if (verdict == EMarrunHandshakeVerdict::PasswordRequired)
    {
        MARRUN_MP_INFO("Sending ServerRequestPassword");
        m_Connections->SendMessage(SMarrunServerRequestPasswordMessage(), connection);
        m_Connections->SetJoinStage(connection, EMarrunJoinStage::AwaitingPassword);
        return;
    }
    if (verdict != EMarrunHandshakeVerdict::Accepted)
    {
        m_Connections->SetJoinStage(connection, EMarrunJoinStage::Refused);
        return;
    }
    const int32_t accountId = m_Connections->GetTransportAccountId(connection);
    const int32_t machineId = m_Connections->AddUser(accountId, connection);
    if (machineId < 0)
        return;
    // Admitted: from now on the connection is a machine.
    m_Connections->RemoveConnecting(connection);
    MARRUN_MP_INFO("Sending ServerRequestAddPeer");
    SMarrunServerRequestAddPeerMessage addPeer;
    addPeer.m_MachineId = static_cast<uint32_t>(machineId);
    addPeer.m_AccountId = static_cast<uint32_t>(accountId);
    addPeer.m_IsYou = 1;
    m_Connections->SendMessage(addPeer, connection);
}

void CMarrunSession::HandleServerRequestDisconnect(const uint8_t* data, uint32_t size, TNetConnection connection)
{
    SMarrunServerRequestDisconnectMessage message;
    DecodeMessage(data, size, message);
    const EMarrunDisconnectReason reason = static_cast<EMarrunDisconnectReason>(message.m_Reason);
    MARRUN_MP_INFO("Client (%u) received disconnect request, reason: %s", GetMachineId(),
                   GetDisconnectReasonName(reason));
    if (reason == EMarrunDisconnectReason::Quit || reason == EMarrunDisconnectReason::RemovedByHost)
        Notify(EMarrunSessionEventNotification::ConnectionDisconnected,
               static_cast<uint32_t>(m_Connections->GetConnectionIndex(connection)));
    MARRUN_MP_INFO("Sending ClientRespondDisconnect");
    SMarrunClientRespondDisconnectMessage response;
    response.m_MachineId = GetMachineId();
    m_Connections->SendMessage(response, m_Connections->GetHostConnection());
    m_Connections->AddDisconnecting(connection);
    MARRUN_MP_INFO("Disconnecting client from server disconnect request");
    Disconnect(MARRUN_DISCONNECT_TIMEOUT_MS, false, nullptr);
}

void CMarrunSession::HandleClientRequestDisconnect(TNetConnection connection)
{
    if (m_Connections->IsDisconnecting(connection))
        return;
    MARRUN_MP_INFO("Sending ServerRespondDisconnect");
    m_Connections->SendMessage(SMarrunServerRespondDisconnectMessage(), connection);
    // The leaving machine is the one of the connection, whatever the message says.
    const int32_t machineId = m_Connections->GetConnectionIndex(connection);
    Notify(EMarrunSessionEventNotification::ConnectionDisconnected, static_cast<uint32_t>(machineId));
    MARRUN_MP_INFO("Sending ServerRequestRemovePeer");
    SMarrunServerRequestRemovePeerMessage message;
    message.m_MachineId = static_cast<uint32_t>(machineId);
    message.m_AccountId = static_cast<uint32_t>(m_Connections->GetAccountId(connection));
    m_Connections->SendMessage(message, connection);
    m_Connections->AddDisconnecting(connection);
}

// Join requests -------------------------------------------------------------------------------------------------------

bool CMarrunSession::AcceptJoinRequest(const SPlayerJoinRequest& request)
{
    std::lock_guard<std::mutex> lock(m_JoinRequests.GetMutex());
    // A request that was already answered, or whose connection has gone, is not answered again.
    if (!m_JoinRequests.TakeLocked(request))
    {
        MARRUN_MP_ERROR("Join request of \"%s\" is no longer waiting", request.m_PlayerName.c_str());
        return false;
    }
    SendHandshakeResponse(EMarrunHandshakeVerdict::Accepted, request.m_Connection);
    return true;
}

bool CMarrunSession::RejectJoinRequest(const SPlayerJoinRequest& request)
{
    std::lock_guard<std::mutex> lock(m_JoinRequests.GetMutex());
    if (!m_JoinRequests.TakeLocked(request))
    {
        MARRUN_MP_ERROR("Join request of \"%s\" is no longer waiting", request.m_PlayerName.c_str());
        return false;
    }
    SendHandshakeResponse(EMarrunHandshakeVerdict::RejectedByHost, request.m_Connection);
    return true;
}

void CMarrunJoinRequests::Add(const SPlayerJoinRequest& request)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Requests.Add(request);
    m_Count.store(m_Requests.GetSize());
    m_Changed.exchange(1);
}

bool CMarrunJoinRequests::TakeLocked(const SPlayerJoinRequest& request)
{
    const int32_t before = m_Requests.GetSize();
    m_Requests.Remove(request);
    m_Count.store(m_Requests.GetSize());
    if (m_Requests.GetSize() == before)
        return false;
    m_Changed.exchange(1);
    return true;
}

void CMarrunJoinRequests::RemoveConnection(TNetConnection connection)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (int32_t index = m_Requests.GetSize() - 1; index >= 0; --index)
    {
        if (m_Requests[index].m_Connection != connection)
            continue;
        m_Requests.EraseAt(index);
        m_Changed.exchange(1);
    }
    m_Count.store(m_Requests.GetSize());
}

void CMarrunJoinRequests::Clear()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Requests.Clear();
    m_Count.store(0);
    m_Changed.exchange(1);
}

const CQelArray<SPlayerJoinRequest>& CMarrunJoinRequests::GetInterfaceCopy()
{
    int32_t expected = 1;
    if (m_Changed.compare_exchange_strong(expected, 0))
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_InterfaceCopy = m_Requests;
    }
    return m_InterfaceCopy;
}
