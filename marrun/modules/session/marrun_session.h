// The session: every command of the game passes through it to be numbered, sent or looped back and executed in one
// order on the session thread, in single player as in multiplayer; it also runs hosting, joining, the handshake with
// peers and disconnecting as small state machines advanced once per pass of that thread.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_callback_list.h"
#include "containers/qel_robin_hood_table.h"
#include "marrun_join_requests.h"
#include "marrun_session_types.h"
#include "qel_net.h"
#include "system/qel_clock.h"
#include "thread/qel_task.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CContextOwner;
class CMarrunCommandBase;
class CMarrunCommandDispatcher;
class CMarrunConnectionsHandler;
class CMarrunFileTransferManager;
class CMarrunServerInformation;
class IMatchmakingContext;
struct SMarrunClientRequestHandshakeMessage;

using TMarrunSessionListener = std::function<void(EMarrunSessionEventNotification event, uint32_t machineId)>;
using TMarrunConnectResultCallback =
    std::function<void(EMarrunSessionConnectResponse response, EMarrunSessionConnectRejection rejection)>;
// 0 done, 1 already disconnected, 2 timed out with machines still connected.
using TMarrunDisconnectCallback = std::function<void(int32_t result)>;

constexpr int32_t MARRUN_HOST_TIMEOUT_MS = 10000;
constexpr int32_t MARRUN_DISCONNECT_TIMEOUT_MS = 10000;
// The idler event that tells the idler about the preparation-lobby flag.
constexpr int32_t MARRUN_EVENT_PREPARATION_LOBBY = 1148;
constexpr const char* MARRUN_SESSION_THREAD_NAME = "CMarrunSession::_InternalUpdate";

class CMarrunSession
{
public:
    CMarrunSession();
    ~CMarrunSession();
    CMarrunSession(const CMarrunSession&) = delete;
    CMarrunSession& operator=(const CMarrunSession&) = delete;

    // Life cycle -------------------------------------------------------------------------------------------------

    void Init();
    void Shutdown();
    bool IsInitialised() const { return m_Initialised.load(); }
    // Where the back end and the matchmaking come from: the game setup's context owner unless set.
    void SetContextOwner(CContextOwner* owner) { m_ContextOwner.store(owner); }

    // Posting (any thread) ----------------------------------------------------------------------------------------

    // The session owns the command from the call on. False (the command deleted) when commands are restricted and
    // the command is not one that may pass.
    bool PostCommand(CMarrunCommandBase* command, bool forced = false);
    // The same for a caller that holds the dispatcher's queue mutex (the hot-join step).
    bool PostCommandHoldingQueueMutex(CMarrunCommandBase* command);
    // Without the restriction and without stamping the sender.
    void QueueOutgoing(CMarrunCommandBase* command);

    // Connection control (main thread) ------------------------------------------------------------------------------

    void Host(TMarrunConnectResultCallback callback);
    void Connect(int32_t timeoutMs, TMarrunConnectResultCallback callback);
    void CancelConnect();
    void Disconnect(int32_t timeoutMs, bool wait, TMarrunDisconnectCallback callback);
    void SendPassword(const std::string& password);
    bool SetSettings(const SMarrunSessionSettings& settings);
    void SetPreparationLobby(bool preparationLobby);
    // An observer's machine posts only what a restricted session lets pass.
    void SetRestrictCommands(bool restrict);
    void SetExecuteCommands(bool execute);
    void SetRecordCommands(bool record);
    void SetReplayPending(bool pending);
    void SetMachineId(uint32_t machineId);
    std::string GetHostName();

    // Listeners --------------------------------------------------------------------------------------------------

    // Refused (false, logged) without a function: it would fail only later, on the session thread. Listeners are
    // called on the session thread under the list's own lock, so a listener must not wait for the execution mutex.
    bool AddListener(const void* owner, TMarrunSessionListener listener);
    void RemoveListeners(const void* owner);
    void Notify(EMarrunSessionEventNotification event, uint32_t machineId);

    // Transport and matchmaking callbacks (session thread, matchmaking thread) --------------------------------------

    void OnNetConnected(TNetConnection connection);
    void OnNetDisconnected(TNetConnection connection);
    void OnNetPacket(const uint8_t* data, uint32_t size, TNetConnection connection, int32_t channel);
    void OnServerCreated(const SNetAddress& address);

    // Join requests (interface thread) ------------------------------------------------------------------------------

    // Act only on a request that is still listed; false otherwise.
    bool AcceptJoinRequest(const struct SPlayerJoinRequest& request);
    bool RejectJoinRequest(const struct SPlayerJoinRequest& request);
    CMarrunJoinRequests& GetJoinRequests() { return m_JoinRequests; }

    // Server information and DLC ----------------------------------------------------------------------------------

    // Host: posts a server-information command for the machine (0 every machine); without postWithQueueLock the
    // caller holds the dispatcher's queue mutex.
    void SyncServerInformation(int32_t machineId, bool postWithQueueLock);
    // Takes a copy; the session's earlier one is deleted.
    void SetServerInformation(const CMarrunServerInformation& information);
    // A copy of the current one; false while there is none.
    bool GetServerInformation(CMarrunServerInformation& information);
    void SetEnabledDlcs(const CQelArray<std::string>& names);
    bool IsDlcEnabled(const std::string& name);
    CQelArray<std::string> GetEnabledDlcs();

    // The session thread ------------------------------------------------------------------------------------------

    // One pass; always true.
    bool _InternalUpdate();
    int32_t ExecuteQueuedCommands(bool holdsDispatcherMutex);
    void HandleAsyncCommand(CMarrunCommandBase* command);
    void ExecuteCommand(CMarrunCommandBase* command);
    // The session's own handling of one incoming command package.
    void HandleCommandPackage(const uint8_t* data, uint32_t size, TNetConnection connection);

    // Queries ------------------------------------------------------------------------------------------------------

    EMarrunConnectionState GetConnectionState() const { return m_ConnectionState.load(); }
    EMarrunSessionState GetSessionState() const { return m_SessionState.load(); }
    EMarrunSessionRole GetRole() const { return m_Role.load(); }
    uint32_t GetMachineId() const { return m_MachineId.load(); }
    SMarrunSessionSettings GetSettings();
    bool IsPreparationLobby() const { return m_PreparationLobby.load(); }
    bool IsExecutingCommands() const { return m_ExecuteCommands.load(); }
    bool IsRecordingCommands() const { return m_RecordCommands.load(); }
    bool IsReplayPending() const { return m_ReplayPending.load(); }
    int32_t GetHandshakeVerdict() const { return m_HandshakeVerdict.load(); }
    std::string GetServerIdText();
    CNetContext* GetNetContext() const { return m_NetContext; }
    CMarrunConnectionsHandler& GetConnections() { return *m_Connections; }
    CMarrunCommandDispatcher& GetDispatcher() { return *m_Dispatcher; }
    CMarrunFileTransferManager& GetFileTransferManager() { return *m_FileTransfers; }
    std::mutex& GetExecutionMutex() { return m_ExecutionMutex; }
    double GetLastTransportUpdate() const { return m_LastTransportUpdate; }
    // Transport update during a long replay, at most every 0.06 s.
    void UpdateTransportIfDue();
    int32_t GetRecordedCount();

private:
    friend class CMarrunSessionTestAccess;

    void CreateTransport();
    void ReleaseTransport();
    IMatchmakingContext* GetMatchmaking() const;
    int32_t GetBackendKind() const;
    void StartConnectionTask(EMarrunConnectionState start, int32_t timeoutMs, TMarrunConnectResultCallback callback);
    void SetConnectionState(EMarrunConnectionState state);
    void SetSessionState(EMarrunSessionState state);
    void SetRole(EMarrunSessionRole role);
    void UpdateConnectionState();
    void StartDisconnect(int32_t timeoutMs);
    // Whether a restricted session lets the command pass; a refused command is deleted.
    bool PassesPostRule(CMarrunCommandBase* command, bool forced);
    bool AnnounceServer();
    void SetServerAddress(const SNetAddress& address);
    void ReloadEnabledDlcs();
    void DeleteRecordedCommands();
    void HandleAsyncList();
    // The dispatch step of the role; the caller holds the dispatcher mutex.
    void DispatchForRole();
    double Now() const { return m_Clock.GetElapsed(); }

    // Channel 1.
    void OnSessionMessage(const uint8_t* data, uint32_t size, TNetConnection connection);
    void HandleClientMessage(uint32_t type, const uint8_t* data, uint32_t size, TNetConnection connection);
    void HandleServerMessage(uint32_t type, const uint8_t* data, uint32_t size, TNetConnection connection);
    void SendPasswordHash(TNetConnection connection);
    void SendDisconnectRequest();
    EMarrunHandshakeVerdict CheckHandshake(const SMarrunClientRequestHandshakeMessage& message,
                                           TNetConnection connection);
    void HandleHandshakeVerdict(EMarrunHandshakeVerdict verdict, const std::string& playerName,
                                TNetConnection connection);
    void SendHandshakeResponse(EMarrunHandshakeVerdict verdict, TNetConnection connection);
    void HandleServerRequestDisconnect(const uint8_t* data, uint32_t size, TNetConnection connection);
    void HandleClientRequestDisconnect(TNetConnection connection);

    // The listeners and their pass state. Other threads add and remove listeners while the session thread notifies,
    // so the list has a lock of its own, held while it is called (a listener may remove itself).
    std::recursive_mutex m_ListenersMutex;
    CQelCallbackList<void(EMarrunSessionEventNotification, uint32_t)> m_Listeners;
    std::atomic<EMarrunConnectionState> m_ConnectionState{EMarrunConnectionState::None};
    TMarrunConnectResultCallback m_ConnectResultCallback;
    int32_t m_TaskTimeoutMs = 0;
    double m_TaskDeadline = 0.0;
    TMarrunDisconnectCallback m_DisconnectCallback;
    CLoopThread m_Thread;
    // Guards the settings, which the main thread changes and the session thread reads.
    std::mutex m_SettingsMutex;
    SMarrunSessionSettings m_Settings;
    std::atomic<EMarrunSessionRole> m_Role{EMarrunSessionRole::Local};
    std::mutex m_ExecutionMutex;
    std::mutex m_AsyncMutex;
    CQelArray<CMarrunCommandBase*> m_AsyncCommands;
    CQelArray<CMarrunCommandBase*> m_RecordedCommands;
    std::mutex m_ServerInformationMutex;
    std::string m_ServerIdText;
    bool m_ServerIdChanged = false;
    std::unique_ptr<CMarrunServerInformation> m_ServerInformation;
    std::mutex m_DlcMutex;
    CQelArray<std::string> m_EnabledDlcNames;
    CQelRobinHoodTable<std::string> m_EnabledDlcSet;
    std::unique_ptr<CMarrunConnectionsHandler> m_Connections;
    std::unique_ptr<CMarrunCommandDispatcher> m_Dispatcher;
    std::unique_ptr<CMarrunFileTransferManager> m_FileTransfers;
    CMarrunJoinRequests m_JoinRequests;
    CNetContext* m_NetContext = nullptr;
    std::atomic<EMarrunSessionState> m_SessionState{EMarrunSessionState::Disconnected};
    std::atomic<uint32_t> m_MachineId{1};
    std::atomic<bool> m_Initialised{false};
    std::atomic<bool> m_RecordCommands{false};
    std::atomic<bool> m_ReplayPending{false};
    std::atomic<bool> m_ExecuteCommands{false};
    std::atomic<bool> m_PreparationLobby{false};
    std::atomic<bool> m_HostServerCreated{false};
    std::atomic<bool> m_AnnouncePending{false};
    // The client has been told its machine id: from then on the host's command packages are taken.
    std::atomic<bool> m_Admitted{false};
    std::atomic<int32_t> m_HandshakeVerdict{0};
    double m_LastTransportUpdate = 0.0;
    std::mutex m_RecordedMutex;
    std::atomic<CContextOwner*> m_ContextOwner{nullptr};
    CHighPerformanceClock m_Clock;
};

// The session of the calling thread: the one whose session thread it is, else the program's one session.
CMarrunSession& GetMarrunSession();
// True on a thread while it executes a synchronous command.
bool IsInsideSynchronousCommand();
