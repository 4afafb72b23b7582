#include "marrun_session.h"

#include "dlc_manager.h"
#include "files/file.h"
#include "marrun_application.h"
#include "marrun_command.h"
#include "marrun_command_dispatcher.h"
#include "marrun_connections_handler.h"
#include "marrun_file_transfer.h"
#include "marrun_idler.h"
#include "marrun_server_information.h"
#include "marrun_session_log.h"
#include "marrun_session_messages.h"
#include "qel_application.h"
#include "qel_context_owner.h"
#include "qel_game_setup.h"
#include "qel_matchmaking.h"
#include "qel_random_log.h"
#include "settings/qel_commandline.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace
{
// The session whose thread this is; commands executed there reach their own session.
thread_local CMarrunSession* t_ThreadSession = nullptr;
thread_local bool t_InsideSynchronousCommand = false;

constexpr double kTransportUpdateInterval = 0.06;
constexpr int32_t kRejectionDisconnectTimeoutMs = 500;
constexpr int32_t kTimeoutDisconnectMs = 1000;

void NetConnected(void* session, TNetConnection connection)
{
    static_cast<CMarrunSession*>(session)->OnNetConnected(connection);
}

void NetDisconnected(void* session, TNetConnection connection)
{
    static_cast<CMarrunSession*>(session)->OnNetDisconnected(connection);
}

void NetData(void* session, const uint8_t* data, uint32_t size, TNetConnection connection, int32_t channel)
{
    static_cast<CMarrunSession*>(session)->OnNetPacket(data, size, connection, channel);
}

void ServerCreated(void* session, const SNetAddress& address)
{
    static_cast<CMarrunSession*>(session)->OnServerCreated(address);
}

bool SessionStep(void* session)
{
    return static_cast<CMarrunSession*>(session)->_InternalUpdate();
}

void SleepOneMillisecond()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

CMarrunSession& GetProgramSession()
{
    static CMarrunSession s_Session;
    return s_Session;
}

// Made before the program's entry runs.
[[maybe_unused]] CMarrunSession& s_ProgramSession = GetProgramSession();

std::atomic<bool> s_HotJoinAutoAccept{false};
}  // namespace

CMarrunSession& GetMarrunSession()
{
    return t_ThreadSession ? *t_ThreadSession : GetProgramSession();
}

bool IsInsideSynchronousCommand()
{
    return t_InsideSynchronousCommand;
}

bool IsHotJoinAutoAccept()
{
    return s_HotJoinAutoAccept.load();
}

void SetHotJoinAutoAccept(bool autoAccept)
{
    s_HotJoinAutoAccept.store(autoAccept);
}

// Life cycle ----------------------------------------------------------------------------------------------------------

CMarrunSession::CMarrunSession()
    : m_Connections(std::make_unique<CMarrunConnectionsHandler>()),
      m_Dispatcher(std::make_unique<CMarrunCommandDispatcher>(*this, *m_Connections)),
      m_FileTransfers(std::make_unique<CMarrunFileTransferManager>(*this))
{
    m_Thread.SetName(MARRUN_SESSION_THREAD_NAME);
    m_Clock.Start();
}

CMarrunSession::~CMarrunSession()
{
    if (m_Initialised.load() || IsLoopThreadRunning(m_Thread))
        Shutdown();
    DeleteCommands(m_AsyncCommands);
    DeleteCommands(m_RecordedCommands);
}

void CMarrunSession::Init()
{
    if (m_Initialised.load())
        return;
    MARRUN_MP_INFO("Init session");
    ReloadEnabledDlcs();
    CreateTransport();
    if (const CQelCommandLine* commandLine = GetCommandLine())
        SetHotJoinAutoAccept(commandLine->HasOption("hotjoinautoaccept"));
    StartLoopThread(m_Thread, &SessionStep, this);
    m_Initialised.store(true);
}

void CMarrunSession::Shutdown()
{
    const EMarrunSessionState state = GetSessionState();
    if (state == EMarrunSessionState::Connecting || state == EMarrunSessionState::Connected)
    {
        Disconnect(MARRUN_DISCONNECT_TIMEOUT_MS, IsLoopThreadRunning(m_Thread), nullptr);
        SetExecuteCommands(false);
    }
    StopLoopThread(m_Thread);
    m_Connections->SetNetContext(nullptr);
    if (IMatchmakingContext* matchmaking = GetMatchmaking())
        matchmaking->SetServerCreatedCallback(nullptr, nullptr);
    ReleaseTransport();
    m_Initialised.store(false);
}

IMatchmakingContext* CMarrunSession::GetMatchmaking() const
{
    CContextOwner* owner = m_ContextOwner.load();
    if (!owner)
    {
        CQelGameSetup* setup = GetGameSetup();
        owner = setup ? &setup->GetContextOwner() : nullptr;
    }
    return owner ? owner->GetMatchmakingContext() : nullptr;
}

int32_t CMarrunSession::GetBackendKind() const
{
    CContextOwner* owner = m_ContextOwner.load();
    if (!owner)
    {
        CQelGameSetup* setup = GetGameSetup();
        owner = setup ? &setup->GetContextOwner() : nullptr;
    }
    return owner ? owner->GetNetworkBackendKind() : 0;
}

void CMarrunSession::CreateTransport()
{
    SNetCallbacks callbacks;
    callbacks.m_UserData = this;
    callbacks.m_OnConnected = &NetConnected;
    callbacks.m_OnDisconnected = &NetDisconnected;
    callbacks.m_OnData = &NetData;
    m_NetContext = CreateNetContext(GetBackendKind(), callbacks);
}

void CMarrunSession::ReleaseTransport()
{
    if (!m_NetContext)
        return;
    UnregisterNetContext(m_NetContext);
    m_NetContext->CloseAllConnections();
    ReleaseNetContext(m_NetContext);
    m_NetContext = nullptr;
}

// States ----------------------------------------------------------------------------------------------------------

void CMarrunSession::SetConnectionState(EMarrunConnectionState state)
{
    MARRUN_MP_INFO("Setting connection state to: %s", GetConnectionStateName(state));
    m_ConnectionState.exchange(state);
}

void CMarrunSession::SetSessionState(EMarrunSessionState state)
{
    MARRUN_MP_INFO("Setting session state to: %s", GetSessionStateName(state));
    m_SessionState.store(state);
}

void CMarrunSession::SetRole(EMarrunSessionRole role)
{
    MARRUN_MP_INFO("Setting session role to: %s", GetSessionRoleName(role));
    m_Role.store(role);
}

SMarrunSessionSettings CMarrunSession::GetSettings()
{
    std::lock_guard<std::mutex> lock(m_SettingsMutex);
    SMarrunSessionSettings settings = m_Settings;
    settings.m_Role = GetRole();
    return settings;
}

std::string CMarrunSession::GetServerIdText()
{
    std::lock_guard<std::mutex> lock(m_ServerInformationMutex);
    return m_ServerIdText;
}

// Posting ---------------------------------------------------------------------------------------------------------

bool CMarrunSession::PassesPostRule(CMarrunCommandBase* command, bool forced)
{
    bool restricted;
    {
        std::lock_guard<std::mutex> lock(m_SettingsMutex);
        restricted = m_Settings.m_RestrictCommands;
    }
    if (restricted && !forced && !command->IsAlwaysExecutedAndRecordable() &&
        (command->m_Attributes & MARRUN_COMMAND_UNRESTRICTED) == 0)
    {
        delete command;
        return false;
    }
    command->m_Sender = static_cast<int32_t>(GetMachineId());
    return true;
}

bool CMarrunSession::PostCommand(CMarrunCommandBase* command, bool forced)
{
    if (!command || !PassesPostRule(command, forced))
        return false;
    m_Dispatcher->QueueOutgoing(command);
    return true;
}

bool CMarrunSession::PostCommandHoldingQueueMutex(CMarrunCommandBase* command)
{
    if (!command || !PassesPostRule(command, false))
        return false;
    m_Dispatcher->QueueOutgoingHoldingQueueMutex(command);
    return true;
}

void CMarrunSession::QueueOutgoing(CMarrunCommandBase* command)
{
    if (command)
        m_Dispatcher->QueueOutgoing(command);
}

// Connection control ------------------------------------------------------------------------------------------------

void CMarrunSession::Host(TMarrunConnectResultCallback callback)
{
    MARRUN_MP_INFO("Hosting game");
    if (GetSessionState() != EMarrunSessionState::Disconnected)
    {
        if (callback)
            callback(EMarrunSessionConnectResponse::AlreadyConnected, EMarrunSessionConnectRejection::None);
        return;
    }
    StartConnectionTask(EMarrunConnectionState::HostStart, MARRUN_HOST_TIMEOUT_MS, std::move(callback));
}

void CMarrunSession::Connect(int32_t timeoutMs, TMarrunConnectResultCallback callback)
{
    MARRUN_MP_INFO("Connecting to game");
    if (GetSessionState() != EMarrunSessionState::Disconnected)
    {
        MARRUN_MP_INFO("Already connected: %s", GetSessionStateName(GetSessionState()));
        if (callback)
            callback(EMarrunSessionConnectResponse::AlreadyConnected, EMarrunSessionConnectRejection::None);
        return;
    }
    StartConnectionTask(EMarrunConnectionState::ConnectionStart, timeoutMs, std::move(callback));
}

void CMarrunSession::StartConnectionTask(EMarrunConnectionState start, int32_t timeoutMs,
                                         TMarrunConnectResultCallback callback)
{
    SetSessionState(EMarrunSessionState::Connecting);
    m_Connections->SetNetContext(m_NetContext);
    // A task already running keeps its own callback.
    if (GetConnectionState() != EMarrunConnectionState::None)
        return;
    m_TaskTimeoutMs = timeoutMs;
    m_ConnectResultCallback = std::move(callback);
    SetConnectionState(start);
}

void CMarrunSession::CancelConnect()
{
    MARRUN_MP_INFO("Canceling connection attempt");
    SetSessionState(EMarrunSessionState::Disconnecting);
    m_TaskTimeoutMs = MARRUN_DISCONNECT_TIMEOUT_MS;
    SetConnectionState(EMarrunConnectionState::DisconnectStart);
}

void CMarrunSession::Disconnect(int32_t timeoutMs, bool wait, TMarrunDisconnectCallback callback)
{
    MARRUN_MP_INFO("Disconnecting from game");
    const EMarrunSessionState state = GetSessionState();
    if (state == EMarrunSessionState::Disconnected)
    {
        MARRUN_MP_INFO("Already disconnected");
        if (callback)
            callback(1);
        return;
    }
    if (state == EMarrunSessionState::Disconnecting)
    {
        MARRUN_MP_INFO("Already disconnecting");
        return;
    }
    if (GetRecordedCount() > 0)
    {
        std::lock_guard<std::mutex> lock(m_RecordedMutex);
        MARRUN_MP_INFO("Clearing recorded commands");
        DeleteCommands(m_RecordedCommands);
    }
    EMarrunConnectionState connectionState = GetConnectionState();
    if (connectionState == EMarrunConnectionState::DisconnectStart ||
        connectionState == EMarrunConnectionState::DisconnectInProgress)
        return;
    // The session thread cannot wait for its own task: it ends the task instead (a host asking a client that is
    // still being admitted to leave).
    const bool onSessionThread = t_ThreadSession == this;
    if (connectionState != EMarrunConnectionState::None)
    {
        if (onSessionThread)
        {
            SetConnectionState(EMarrunConnectionState::None);
        }
        else
        {
            MARRUN_MP_INFO("Waiting for existing connection task when disconnecting");
            while (GetConnectionState() != EMarrunConnectionState::None && IsLoopThreadRunning(m_Thread))
                SleepOneMillisecond();
            MARRUN_MP_INFO("Done waiting for existing connection task when disconnecting");
        }
    }
    SetSessionState(EMarrunSessionState::Disconnecting);
    m_TaskTimeoutMs = timeoutMs;
    m_DisconnectCallback = std::move(callback);
    SetConnectionState(EMarrunConnectionState::DisconnectStart);
    if (!wait || onSessionThread)
        return;
    while (GetConnectionState() != EMarrunConnectionState::None && IsLoopThreadRunning(m_Thread))
        SleepOneMillisecond();
}

void CMarrunSession::StartDisconnect(int32_t timeoutMs)
{
    MARRUN_MP_INFO("CMarrunSession::StartDisconnect: %d", timeoutMs);
    {
        std::lock_guard<std::mutex> lock(m_ServerInformationMutex);
        m_ServerInformation.reset();
    }
    SetExecuteCommands(false);
    SetRecordCommands(false);
    m_TaskDeadline = Now() + timeoutMs / 1000.0;
    SetConnectionState(EMarrunConnectionState::DisconnectInProgress);
    SendDisconnectRequest();
}

void CMarrunSession::SendPassword(const std::string& password)
{
    MARRUN_MP_INFO("Sending password response");
    if (GetRole() != EMarrunSessionRole::Client)
    {
        MARRUN_MP_ERROR("Tried sending password response while not a client");
        return;
    }
    if (GetSessionState() != EMarrunSessionState::Connecting)
    {
        MARRUN_MP_ERROR("Tried sending password response while not in a connecting state");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_SettingsMutex);
        m_Settings.m_Password = password;
    }
    SendPasswordHash(m_Connections->GetHostConnection());
}

bool CMarrunSession::SetSettings(const SMarrunSessionSettings& settings)
{
    if (GetSessionState() == EMarrunSessionState::Disconnected)
    {
        std::lock_guard<std::mutex> lock(m_SettingsMutex);
        m_Settings.Assign(settings);
        return true;
    }
    if (GetRole() == EMarrunSessionRole::Host)
    {
        {
            std::lock_guard<std::mutex> lock(m_SettingsMutex);
            m_Settings.AssignUserPart(settings);
        }
        if (!AnnounceServer())
            MARRUN_MP_ERROR("Failed to announce server upon config change");
    }
    return true;
}

void CMarrunSession::SetPreparationLobby(bool preparationLobby)
{
    MARRUN_MP_INFO("Setting preparation lobby: %s", preparationLobby ? "yes" : "no");
    if (m_PreparationLobby.exchange(preparationLobby) == preparationLobby)
        return;
    if (CMarrunIdler* idler = GetCurrentMarrunIdler())
        idler->PostIdlerEvent(MARRUN_EVENT_PREPARATION_LOBBY, preparationLobby ? 1 : 0, nullptr);
    const EMarrunSessionRole role = GetRole();
    if (role == EMarrunSessionRole::Local || role == EMarrunSessionRole::Host)
    {
        if (IMatchmakingContext* matchmaking = GetMatchmaking())
            matchmaking->SetStatus(preparationLobby ? MATCHMAKING_STATUS_LOBBY : MATCHMAKING_STATUS_IN_GAME);
    }
}

void CMarrunSession::SetRestrictCommands(bool restrict)
{
    std::lock_guard<std::mutex> lock(m_SettingsMutex);
    m_Settings.m_RestrictCommands = restrict;
}

void CMarrunSession::SetExecuteCommands(bool execute)
{
    MARRUN_MP_INFO("Setting execute commands: %s", execute ? "yes" : "no");
    m_ExecuteCommands.store(execute);
}

void CMarrunSession::SetRecordCommands(bool record)
{
    MARRUN_MP_INFO("Setting record commands: %s", record ? "yes" : "no");
    m_RecordCommands.store(record);
}

void CMarrunSession::SetReplayPending(bool pending)
{
    m_ReplayPending.store(pending);
}

void CMarrunSession::SetMachineId(uint32_t machineId)
{
    if (CMarrunApplication* application = GetMarrunApplication())
        application->OnLocalMachineChange();
    MARRUN_MP_INFO("Setting machine ID: %u", machineId);
    m_MachineId.store(machineId);
    Notify(EMarrunSessionEventNotification::MachineIdChanged, machineId);
}

std::string CMarrunSession::GetHostName()
{
    std::string name;
    if (!m_NetContext || !m_NetContext->GetHostName(name))
        return std::string();
    return name.substr(0, 255);
}

// Listeners -------------------------------------------------------------------------------------------------------

bool CMarrunSession::AddListener(const void* owner, TMarrunSessionListener listener)
{
    if (!listener)
    {
        MARRUN_MP_ERROR("A session listener without a function is refused");
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_ListenersMutex);
    m_Listeners.Add(owner, std::move(listener));
    return true;
}

void CMarrunSession::RemoveListeners(const void* owner)
{
    std::lock_guard<std::recursive_mutex> lock(m_ListenersMutex);
    m_Listeners.RemoveByKey(owner);
}

void CMarrunSession::Notify(EMarrunSessionEventNotification event, uint32_t machineId)
{
    MARRUN_MP_INFO("Notify session: %s for machine ID: %u", GetSessionEventName(event), machineId);
    if (CMarrunApplication* application = GetMarrunApplication())
    {
        const int32_t idlerKind = application->GetIdlerKind();
        const bool local = machineId == GetMachineId();
        if ((event == EMarrunSessionEventNotification::ConnectionLost && local && idlerKind != MARRUN_IDLER_INGAME) ||
            (event == EMarrunSessionEventNotification::ConnectionDisconnected && local &&
             idlerKind == MARRUN_IDLER_JOIN_SERVER))
        {
            application->GetMultiplayerPopupQueue().Push(
                SMarrunPopup{"MARRUN_MULTIPLAYER_GUI_CONNECTION_FAILED", "MARRUN_MULTIPLAYER_GUI_NO_SUCH_SERVER_DESC",
                             "MARRUN_MULTIPLAYER_GUI_POPUP_ACCEPT", "MARRUN_MULTIPLAYER_GUI_POPUP_DECLINE"});
        }
    }
    std::lock_guard<std::recursive_mutex> lock(m_ListenersMutex);
    m_Listeners.InvokeAll(event, machineId);
}

// The session thread ------------------------------------------------------------------------------------------------

bool CMarrunSession::_InternalUpdate()
{
    t_ThreadSession = this;
    if (m_NetContext)
        m_NetContext->Update();
    m_LastTransportUpdate = Now();
    int32_t executed = 0;
    bool executionTaken = false;
    {
        std::lock_guard<std::mutex> dispatcherLock(m_Dispatcher->GetDispatcherMutex());
        DispatchForRole();
        UpdateConnectionState();
        HandleAsyncList();
        if (m_ExecutionMutex.try_lock())
        {
            executionTaken = true;
            executed = ExecuteQueuedCommands(true);
            m_ExecutionMutex.unlock();
        }
    }
    if (!executionTaken || executed == 0)
        SleepOneMillisecond();
    return true;
}

void CMarrunSession::DispatchForRole()
{
    switch (GetRole())
    {
    case EMarrunSessionRole::Local: m_Dispatcher->DispatchLocal(); break;
    case EMarrunSessionRole::Client: m_Dispatcher->DispatchClient(); break;
    case EMarrunSessionRole::Host: m_Dispatcher->DispatchHost(); break;
    }
}

void CMarrunSession::UpdateTransportIfDue()
{
    if (!m_NetContext || Now() - m_LastTransportUpdate <= kTransportUpdateInterval)
        return;
    m_NetContext->Update();
    m_LastTransportUpdate = Now();
}

int32_t CMarrunSession::GetRecordedCount()
{
    std::lock_guard<std::mutex> lock(m_RecordedMutex);
    return m_RecordedCommands.GetSize();
}

void CMarrunSession::DeleteRecordedCommands()
{
    std::lock_guard<std::mutex> lock(m_RecordedMutex);
    DeleteCommands(m_RecordedCommands);
}

void CMarrunSession::HandleAsyncList()
{
    CQelArray<CMarrunCommandBase*> commands;
    {
        std::lock_guard<std::mutex> lock(m_AsyncMutex);
        if (m_AsyncCommands.IsEmpty())
            return;
        commands.Swap(m_AsyncCommands);
    }
    for (CMarrunCommandBase* command : commands)
    {
        if (IsExecutingCommands() || command->IsAlwaysExecutedAndRecordable())
            HandleAsyncCommand(command);
        else
            CMarrunCommandDispatcher::LogCommand("Discarding asynchronous command due to disabled command execution",
                                                 *command);
    }
    DeleteCommands(commands);
}

void CMarrunSession::HandleAsyncCommand(CMarrunCommandBase* command)
{
    const int32_t receiver = command->m_Receiver;
    const bool forThisMachine =
        receiver == MARRUN_MACHINE_BROADCAST || receiver == static_cast<int32_t>(GetMachineId());
    // Checked before the host passes it on, as a synchronous command is: a command its sender may not send goes
    // nowhere.
    if (!command->IsValid(nullptr))
    {
        CMarrunCommandDispatcher::LogCommand("Invalid handled command", *command);
        return;
    }
    if (receiver == MARRUN_MACHINE_BROADCAST && GetRole() == EMarrunSessionRole::Host)
        m_Dispatcher->SendCommand(*command);
    if (!forThisMachine)
    {
        m_Dispatcher->SendCommand(*command);
        return;
    }
    ExecuteCommand(command);
}

void CMarrunSession::ExecuteCommand(CMarrunCommandBase* command)
{
    const bool synchronous = !command->IsAsync();
    if (synchronous)
        t_InsideSynchronousCommand = true;
    CallWithRandomLogStackPadding([command]() { command->Execute(); });
    command->IncrementExecuted();
    if (synchronous)
        t_InsideSynchronousCommand = false;
}

int32_t CMarrunSession::ExecuteQueuedCommands(bool holdsDispatcherMutex)
{
    if (m_ReplayPending.load())
    {
        CQelArray<CMarrunCommandBase*> replayed;
        {
            std::lock_guard<std::mutex> lock(m_RecordedMutex);
            replayed.Swap(m_RecordedCommands);
        }
        MARRUN_MP_INFO("Replaying recorded commands: %d", replayed.GetSize());
        for (CMarrunCommandBase* command : replayed)
        {
            if (command->IsValid(nullptr))
                ExecuteCommand(command);
            else
                CMarrunCommandDispatcher::LogCommand("Invalid replayed command", *command);
            UpdateTransportIfDue();
        }
        DeleteCommands(replayed);
        m_ReplayPending.store(false);
        SetRecordCommands(false);
        MARRUN_MP_INFO("Notifying callbacks with DoneReplayingCommands");
        Notify(EMarrunSessionEventNotification::DoneReplayingCommands, GetMachineId());
    }

    CQelArray<CMarrunCommandBase*>& taken = m_Dispatcher->TakeExecutionList();
    std::unique_lock<std::mutex> dispatcherLock(m_Dispatcher->GetDispatcherMutex(), std::defer_lock);
    if (!holdsDispatcherMutex)
        dispatcherLock.lock();
    const int32_t count = taken.GetSize();
    const EMarrunSessionRole role = GetRole();
    const int32_t machineId = static_cast<int32_t>(GetMachineId());
    for (CMarrunCommandBase*& command : taken)
    {
        const int32_t receiver = command->m_Receiver;
        const bool forThisMachine = receiver == MARRUN_MACHINE_BROADCAST || receiver == machineId;
        const bool record =
            forThisMachine && IsRecordingCommands() && (command->m_Attributes & MARRUN_COMMAND_ALWAYS_EXECUTE) == 0;
        if (IsExecutingCommands() || command->IsAlwaysExecutedAndRecordable())
        {
            if (command->IsValid(nullptr))
            {
                if (receiver == MARRUN_MACHINE_BROADCAST && role == EMarrunSessionRole::Host)
                {
                    std::lock_guard<std::recursive_mutex> relayLock(m_Connections->GetMutex());
                    m_Dispatcher->SendCommand(*command);
                }
                if (forThisMachine)
                {
                    ExecuteCommand(command);
                }
                else
                {
                    std::lock_guard<std::recursive_mutex> relayLock(m_Connections->GetMutex());
                    m_Dispatcher->SendCommand(*command);
                }
            }
            else
            {
                CMarrunCommandDispatcher::LogCommand("Invalid command.", *command);
            }
        }
        else if (!record)
        {
            CMarrunCommandDispatcher::LogCommand("Discarding command.", *command);
        }
        if (record)
        {
            std::lock_guard<std::mutex> lock(m_RecordedMutex);
            m_RecordedCommands.Add(command);
            command = nullptr;
        }
    }
    for (CMarrunCommandBase* command : taken)
        delete command;
    taken.Clear();
    return count;
}

// The connection-state machine --------------------------------------------------------------------------------------

void CMarrunSession::UpdateConnectionState()
{
    IMatchmakingContext* matchmaking = GetMatchmaking();
    EMarrunSessionConnectResponse response = EMarrunSessionConnectResponse::None;
    EMarrunSessionConnectRejection rejection = EMarrunSessionConnectRejection::None;
    bool hasResult = false;
    auto setResult = [&](EMarrunSessionConnectResponse resultResponse, EMarrunSessionConnectRejection resultRejection) {
        response = resultResponse;
        rejection = resultRejection;
        hasResult = true;
    };

    switch (GetConnectionState())
    {
    case EMarrunConnectionState::HostStart:
    {
        m_HostServerCreated.store(false);
        m_AnnouncePending.store(false);
        m_TaskDeadline = Now() + m_TaskTimeoutMs / 1000.0;
        if (matchmaking)
            matchmaking->SetServerCreatedCallback(&ServerCreated, this);
        if (m_Connections->StartHost(GetSettings()))
        {
            SetConnectionState(EMarrunConnectionState::HostInProgress);
            break;
        }
        // Nothing listens: the session goes back to where a new attempt can start.
        SetSessionState(EMarrunSessionState::Disconnected);
        SetConnectionState(EMarrunConnectionState::None);
        setResult(EMarrunSessionConnectResponse::ConnectionFailed,
                  EMarrunSessionConnectRejection::FailedToListenToSocket);
        break;
    }
    case EMarrunConnectionState::HostInProgress:
    {
        if (m_AnnouncePending.load())
            break;
        if (m_HostServerCreated.load())
        {
            std::string serverId;
            {
                std::lock_guard<std::mutex> lock(m_ServerInformationMutex);
                m_ServerIdText = FormatNetAddress(GetSettings().m_ServerAddress);
                serverId = m_ServerIdText;
            }
            SetSessionState(EMarrunSessionState::Connected);
            SetRole(EMarrunSessionRole::Host);
            MARRUN_MP_INFO("Started host with server ID: %s", serverId.c_str());
            SetConnectionState(EMarrunConnectionState::None);
            setResult(EMarrunSessionConnectResponse::Ok, EMarrunSessionConnectRejection::None);
            break;
        }
        SNetAddress serverAddress;
        if (!m_Connections->CompleteHostStart(matchmaking, serverAddress))
            break;
        {
            std::lock_guard<std::mutex> lock(m_SettingsMutex);
            m_Settings.m_ServerAddress = serverAddress;
        }
        // Set before announcing: the matchmaking may report the created server from another thread at once.
        m_AnnouncePending.store(true);
        if (AnnounceServer())
            break;
        m_AnnouncePending.store(false);
        MARRUN_MP_ERROR("Failed to announce server");
        if (matchmaking)
            matchmaking->SetServerCreatedCallback(nullptr, nullptr);
        if (m_NetContext)
            m_NetContext->CloseAllConnections();
        SetSessionState(EMarrunSessionState::Disconnected);
        SetConnectionState(EMarrunConnectionState::None);
        setResult(EMarrunSessionConnectResponse::ConnectionFailed,
                  EMarrunSessionConnectRejection::FailedToAnnounceServer);
        break;
    }
    case EMarrunConnectionState::ConnectionStart:
    {
        m_TaskDeadline = Now() + m_TaskTimeoutMs / 1000.0;
        m_HandshakeVerdict.store(0);
        m_Admitted.store(false);
        SetRole(EMarrunSessionRole::Client);
        SNetAddress transportAddress;
        if (matchmaking && matchmaking->ResolveServerAddress(GetSettings().m_ServerAddress, transportAddress) &&
            m_Connections->ConnectToHost(transportAddress))
        {
            SetConnectionState(EMarrunConnectionState::ConnectionInProgress);
            break;
        }
        SetRole(EMarrunSessionRole::Local);
        SetSessionState(EMarrunSessionState::Disconnected);
        SetConnectionState(EMarrunConnectionState::None);
        setResult(EMarrunSessionConnectResponse::NoSuchServer, EMarrunSessionConnectRejection::None);
        break;
    }
    case EMarrunConnectionState::ConnectionInProgress:
    {
        if (!m_NetContext || !m_NetContext->IsConnected(m_Connections->GetHostConnection()))
            break;
        const int32_t verdict = m_HandshakeVerdict.load();
        if (verdict == static_cast<int32_t>(EMarrunHandshakeVerdict::Connected))
        {
            SetSessionState(EMarrunSessionState::Connected);
            SetConnectionState(EMarrunConnectionState::None);
            setResult(EMarrunSessionConnectResponse::Ok, EMarrunSessionConnectRejection::None);
        }
        else if (verdict == static_cast<int32_t>(EMarrunHandshakeVerdict::PasswordRequired))
        {
            if (GetSettings().m_Password.empty())
            {
                m_HandshakeVerdict.store(0);
                setResult(EMarrunSessionConnectResponse::PasswordRequired, EMarrunSessionConnectRejection::None);
            }
        }
        else if (verdict != static_cast<int32_t>(EMarrunHandshakeVerdict::None) &&
                 verdict != static_cast<int32_t>(EMarrunHandshakeVerdict::Accepted))
        {
            setResult(EMarrunSessionConnectResponse::Rejected, GetRejectionOfVerdict(verdict));
            m_DisconnectCallback = nullptr;
            StartDisconnect(kRejectionDisconnectTimeoutMs);
        }
        break;
    }
    case EMarrunConnectionState::DisconnectStart:
        // What this machine posted or took in before the disconnect still goes out and runs, and a host still relays
        // it: the commands a machine posts right before it leaves (a departing host's removal of itself) would be
        // lost otherwise.
        DispatchForRole();
        if (IsExecutingCommands() && m_ExecutionMutex.try_lock())
        {
            ExecuteQueuedCommands(true);
            m_ExecutionMutex.unlock();
        }
        StartDisconnect(m_TaskTimeoutMs);
        break;
    case EMarrunConnectionState::DisconnectInProgress:
    {
        const bool busy = m_NetContext && m_NetContext->IsBusy();
        const int32_t machinesLeft = m_Connections->GetActiveConnections();
        if ((busy || machinesLeft > 0) && Now() < m_TaskDeadline)
            break;
        MARRUN_MP_INFO("Disconnecting in session update");
        if (machinesLeft > 0)
            MARRUN_MP_ERROR("Disconnect request to host timed out");
        if (GetRole() == EMarrunSessionRole::Host)
        {
            MARRUN_MP_INFO("Hiding server");
            if (!matchmaking || !matchmaking->HideServer())
                MARRUN_MP_ERROR("Failed to hide server");
        }
        Notify(EMarrunSessionEventNotification::ConnectionDisconnected, GetMachineId());
        if (m_NetContext)
            m_NetContext->CloseAllConnections();
        m_Connections->SetNetContext(nullptr);
        m_Connections->ResetAll();
        {
            std::lock_guard<std::mutex> lock(m_AsyncMutex);
            DeleteCommands(m_AsyncCommands);
        }
        DeleteRecordedCommands();
        m_JoinRequests.Clear();
        if (matchmaking)
            matchmaking->Leave();
        SetSessionState(EMarrunSessionState::Disconnected);
        SetRole(EMarrunSessionRole::Local);
        m_Admitted.store(false);
        SetMachineId(1);
        ReloadEnabledDlcs();
        if (m_DisconnectCallback)
        {
            TMarrunDisconnectCallback callback = std::move(m_DisconnectCallback);
            m_DisconnectCallback = nullptr;
            callback(machinesLeft > 0 ? 2 : 0);
        }
        SetConnectionState(EMarrunConnectionState::None);
        break;
    }
    case EMarrunConnectionState::None: break;
    }

    const EMarrunConnectionState state = GetConnectionState();
    if ((state == EMarrunConnectionState::HostInProgress || state == EMarrunConnectionState::ConnectionInProgress) &&
        Now() > m_TaskDeadline)
    {
        if (matchmaking)
            matchmaking->SetServerCreatedCallback(nullptr, nullptr);
        SetConnectionState(EMarrunConnectionState::None);
        Disconnect(kTimeoutDisconnectMs, false, nullptr);
        setResult(EMarrunSessionConnectResponse::ConnectionTimedOut, EMarrunSessionConnectRejection::None);
    }
    if (hasResult)
    {
        if (response == EMarrunSessionConnectResponse::PasswordRequired)
            MARRUN_MP_INFO("Server requested password");
        else if (response == EMarrunSessionConnectResponse::Ok)
            MARRUN_MP_INFO("Connection successful: %s, %s", GetConnectResponseName(response),
                           GetConnectRejectionName(rejection));
        else
            MARRUN_MP_ERROR("Connection failed: %s, %s", GetConnectResponseName(response),
                            GetConnectRejectionName(rejection));
        if (m_ConnectResultCallback)
        {
            // A copy: the callback may start another attempt, which replaces the stored one.
            const TMarrunConnectResultCallback callback = m_ConnectResultCallback;
            callback(response, rejection);
        }
    }
    std::lock_guard<std::mutex> lock(m_ServerInformationMutex);
    if (m_ServerIdChanged && m_ServerInformation)
    {
        if (m_ServerInformation->m_Id != m_ServerIdText)
            m_ServerInformation->m_Id = m_ServerIdText;
        m_ServerIdChanged = false;
    }
}

bool CMarrunSession::AnnounceServer()
{
    MARRUN_MP_INFO("Announcing server");
    IMatchmakingContext* matchmaking = GetMatchmaking();
    if (!matchmaking)
        return false;
    const SMarrunSessionSettings settings = GetSettings();
    SMatchmakingAnnouncement announcement;
    announcement.m_Address = 0;
    announcement.m_Port = settings.m_ServerAddress.m_Port;
    announcement.m_ProductKey = settings.m_ProductKey;
    if (CApplication* application = GetApplication())
        announcement.m_Version = application->GetApplicationChecksumText();
    announcement.m_Product = settings.m_ProductName;
    announcement.m_ServerName = settings.m_ServerName;
    announcement.m_PlayerLimit = settings.m_PlayerLimit;
    announcement.m_PasswordProtected = !settings.m_Password.empty();
    announcement.m_Dedicated = settings.m_DedicatedServer;
    announcement.m_Description = settings.m_GameDescription;
    announcement.m_Public = !settings.m_Private;
    announcement.m_Members = 1 + m_Connections->GetActiveConnections();
    return matchmaking->Announce(announcement) && matchmaking->ShowServer();
}

void CMarrunSession::OnServerCreated(const SNetAddress& address)
{
    if (!address.HasIdentity())
        return;
    std::lock_guard<std::mutex> lock(m_ServerInformationMutex);
    SetServerAddress(address);
    m_HostServerCreated.store(true);
    m_AnnouncePending.store(false);
}

void CMarrunSession::SetServerAddress(const SNetAddress& address)
{
    const std::string text = FormatNetAddress(address);
    MARRUN_MP_INFO("Setting server ID: %s", text.c_str());
    m_ServerIdText = text;
    {
        std::lock_guard<std::mutex> lock(m_SettingsMutex);
        m_Settings.m_ServerAddress = address;
    }
    m_ServerIdChanged = true;
}

// Server information and DLC ----------------------------------------------------------------------------------------

void CMarrunSession::ReloadEnabledDlcs()
{
    SetEnabledDlcs(GetDLCManager().GetActiveDLCNames());
}

void CMarrunSession::SetEnabledDlcs(const CQelArray<std::string>& names)
{
    std::lock_guard<std::mutex> lock(m_DlcMutex);
    if (&names != &m_EnabledDlcNames)
        m_EnabledDlcNames = names;
    m_EnabledDlcSet = CQelRobinHoodTable<std::string>();
    for (const std::string& name : m_EnabledDlcNames)
        m_EnabledDlcSet.Insert(m_EnabledDlcSet.HashKey(name), name);
}

bool CMarrunSession::IsDlcEnabled(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_DlcMutex);
    return !m_EnabledDlcSet.Find(name)->IsEnd();
}

CQelArray<std::string> CMarrunSession::GetEnabledDlcs()
{
    std::lock_guard<std::mutex> lock(m_DlcMutex);
    return m_EnabledDlcNames;
}

void CMarrunSession::SyncServerInformation(int32_t machineId, bool postWithQueueLock)
{
    MARRUN_MP_INFO("Syncing server info with machine ID: %d", machineId);
    if (GetSessionState() == EMarrunSessionState::Disconnected || GetRole() == EMarrunSessionRole::Client)
        return;
    CServerInformationCommand* command = new CServerInformationCommand();
    CMarrunServerInformation& information = command->m_Information;
    information.m_Id = GetServerIdText();
    const SMarrunSessionSettings settings = GetSettings();
    information.m_Name = settings.m_ServerName;
    information.m_Type = settings.m_Private ? MARRUN_SERVER_PRIVATE : MARRUN_SERVER_PUBLIC;
    information.m_EnabledDlc = GetDLCManager().GetActiveDLCNames();
    command->m_Receiver = machineId;
    if (postWithQueueLock)
        PostCommand(command);
    else
        PostCommandHoldingQueueMutex(command);
}

void CMarrunSession::SetServerInformation(const CMarrunServerInformation& information)
{
    {
        std::lock_guard<std::mutex> lock(m_ServerInformationMutex);
        m_ServerInformation = std::make_unique<CMarrunServerInformation>(information);
    }
    SetEnabledDlcs(information.m_EnabledDlc);
}

bool CMarrunSession::GetServerInformation(CMarrunServerInformation& information)
{
    std::lock_guard<std::mutex> lock(m_ServerInformationMutex);
    if (!m_ServerInformation)
        return false;
    information = *m_ServerInformation;
    return true;
}
