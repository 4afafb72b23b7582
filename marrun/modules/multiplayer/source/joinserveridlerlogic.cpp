#include "source/joinserveridlerlogic.h"

#include "files/file.h"
#include "marrun_application.h"
#include "marrun_host_options.h"
#include "marrun_message_queue.h"
#include "marrun_save_format.h"
#include "marrun_session.h"
#include "marrun_session_log.h"
#include "qel_context_owner.h"
#include "qel_game_setup.h"
#include "qel_localize.h"
#include "qel_telemetry_batch.h"
#include "source/controlcommands.h"
#include "source/hotjoincommands.h"
#include "source/ingamesavetransferhandler.h"
#include "source/multiplayer.h"
#include "yund_social.h"

#include <memory>

namespace
{
// The online-account back end waits for its social interface; the others are always ready.
bool IsNetworkBackendReady()
{
    CQelGameSetup* setup = GetGameSetup();
    if (!setup || setup->GetContextOwner().GetNetworkBackendKind() != NETWORK_BACKEND_QELMP)
        return true;
    const SSocialSystem* social = setup->GetContextOwner().GetSocialSystem();
    return social && social->m_Interface;
}

// The connection-failed message is shown on the front end and on the join screen only.
bool IsFrontEndOrJoinActive()
{
    const CMarrunApplication* application = GetMarrunApplication();
    if (!application)
        return false;
    const int32_t kind = application->GetIdlerKind();
    return kind == MARRUN_IDLER_FRONTEND || kind == MARRUN_IDLER_JOIN_SERVER;
}

void PostConnectionFailedPopup(const char* descriptionKey)
{
    SMarrunMessageData popup;
    popup.m_Title = LocalizeKey("MARRUN_MULTIPLAYER_GUI_CONNECTION_FAILED");
    if (descriptionKey)
        popup.m_Text = LocalizeStringKey(descriptionKey);
    popup.m_AcceptText = LocalizeKey("MARRUN_MULTIPLAYER_GUI_POPUP_ACCEPT");
    popup.m_DeclineText = LocalizeKey("MARRUN_MULTIPLAYER_GUI_POPUP_DECLINE");
    popup.m_KeepOpen = &IsFrontEndOrJoinActive;
    QueueMultiplayerPopup(popup);
}

struct SJoinErrorRow
{
    EMarrunSessionConnectResponse m_Response;
    // None matches any rejection.
    EMarrunSessionConnectRejection m_Rejection;
    const char* m_DescriptionKey;
    const char* m_ErrorCode;
};

using EResponse = EMarrunSessionConnectResponse;
using ERejection = EMarrunSessionConnectRejection;

// response, rejection (None: any), description key, "join_error_code"
const SJoinErrorRow kJoinErrors[] = {
    {EResponse::AlreadyConnected, ERejection::None, "MARRUN_MULTIPLAYER_GUI_ALREADY_CONNECTED_DESC",
     "already_connected"},
    {EResponse::Rejected, ERejection::VersionMismatch, "MARRUN_MULTIPLAYER_GUI_VERSION_MISMATCH_DESC",
     "version_mismatch"},
    {EResponse::Rejected, ERejection::PasswordMismatch, "MARRUN_MULTIPLAYER_GUI_INCORRECT_PASSWORD_DESC",
     "password_mismatch"},
    {EResponse::Rejected, ERejection::ServerIsFull, "MARRUN_MULTIPLAYER_GUI_SERVER_FULL_DESC", "server_full"},
    {EResponse::Rejected, ERejection::RejectedByHost, "MARRUN_MULTIPLAYER_GUI_REJECTED_BY_HOST_DESC",
     "rejected_by_host"},
    {EResponse::Rejected, ERejection::MismatchingMods, "MARRUN_MULTIPLAYER_GUI_MISMATCHING_MODS", "mods_mismatch"},
    {EResponse::ConnectionTimedOut, ERejection::None, "MARRUN_MULTIPLAYER_GUI_CONNECTION_TIMEOUT_DESC", "time_out"},
    {EResponse::NoSuchServer, ERejection::None, "MARRUN_MULTIPLAYER_GUI_NO_SUCH_SERVER_DESC", "no_such_server"},
};
}  // namespace

SMarrunJoinError GetJoinError(EMarrunSessionConnectResponse response, EMarrunSessionConnectRejection rejection)
{
    // A failed connection carries its rejection as a refusal does.
    const EMarrunSessionConnectResponse looked =
        response == EResponse::ConnectionFailed ? EResponse::Rejected : response;
    for (const SJoinErrorRow& row : kJoinErrors)
    {
        if (row.m_Response == looked && (row.m_Rejection == ERejection::None || row.m_Rejection == rejection))
            return SMarrunJoinError{row.m_DescriptionKey, row.m_ErrorCode};
    }
    return SMarrunJoinError{};
}

CMarrunJoinServerIdlerLogic::CMarrunJoinServerIdlerLogic(const SNetAddress& address, const std::string& password)
    : m_ServerAddress(address), m_Password(password), m_Clock(&GetMultiplayerClockSeconds)
{
    m_StartTime = m_Clock();
    // This platform's layer raises no invitations.
    m_Invited.store(false);
}

CMarrunJoinServerIdlerLogic::CMarrunJoinServerIdlerLogic(const std::string& serverText, const std::string& password)
    : m_ServerText(serverText), m_Password(password), m_Clock(&GetMultiplayerClockSeconds)
{
    m_ServerBrowser.SetCallbacks();
    m_StartTime = m_Clock();
}

CMarrunJoinServerIdlerLogic::~CMarrunJoinServerIdlerLogic()
{
    GetMarrunSession().RemoveListeners(this);
    DestroyTransfer();
    delete m_ReceivedSave.exchange(nullptr);
    m_ServerBrowser.RemoveCallbacks();
}

void CMarrunJoinServerIdlerLogic::ListenToSession()
{
    CMarrunSession& session = GetMarrunSession();
    session.RemoveListeners(this);
    session.AddListener(this, [this](EMarrunSessionEventNotification event, uint32_t machineId) {
        OnSessionNotification(event, machineId);
    });
}

void CMarrunJoinServerIdlerLogic::OnActivate()
{
    ListenToSession();
}

void CMarrunJoinServerIdlerLogic::DestroyTransfer()
{
    CMarrunFileTransferManager& manager = GetFileTransferManager();
    // The progress callback runs under the manager's mutex: it never sees the transfer go.
    std::lock_guard<std::recursive_mutex> lock(manager.GetMutex());
    if (CMarrunFileTransfer* transfer = m_Transfer.exchange(nullptr))
        manager.DestroyTransfer(transfer);
}

bool CMarrunJoinServerIdlerLogic::HandleEvent(SMarrunIdlerEvent& event)
{
    if (event.m_Id != MARRUN_EVENT_FILETRANSFER_INIT)
        return false;
    const auto* init = dynamic_cast<const SMarrunFileTransferInitMessage*>(&event);
    if (!init)
        return false;
    m_TransferKey = init->m_Key;
    m_TransferInit.store(true);
    return true;
}

void CMarrunJoinServerIdlerLogic::OnIdlerEvent(int32_t id, int32_t argument, void* data)
{
    switch (id)
    {
    case MARRUN_EVENT_JOIN_GAME_LOGIN_DECLINE:
        m_ConnectPending.store(false);
        m_GoToFrontEnd.store(true);
        break;
    case MARRUN_EVENT_GOTO_FRONTEND:
        GetMarrunSession().Disconnect(10000, false, nullptr);
        m_GoToFrontEnd.store(true);
        break;
    default: break;
    }
}

void CMarrunJoinServerIdlerLogic::FailTransfer(const char* reason)
{
    MARRUN_MP_ERROR("The savegame of the game could not be received: %s", reason);
    DestroyTransfer();
    PostConnectionFailedPopup("MARRUN_MULTIPLAYER_GUI_SAVE_TRANSFER_FAILED_DESC");
    GetMarrunSession().Disconnect(10000, false, nullptr);
    m_GoToFrontEnd.store(true);
}

void CMarrunJoinServerIdlerLogic::Update()
{
    CMarrunFileTransferManager& manager = GetFileTransferManager();
    manager.RequestNextChunksForAll();
    if (m_TransferInit.exchange(false))
    {
        DestroyTransfer();
        CMarrunFileTransfer* transfer = manager.CreateTransfer(m_TransferKey);
        // The key's checksum is the unpacked save's, checked once it is unpacked.
        transfer->SetWholeFileCheck(false);
        transfer->AddProgressCallback([this](int32_t machineId, uint32_t completed, uint32_t total) {
            FileTransferCallback(machineId, completed, total);
        });
        m_Transfer.store(transfer);
        transfer->RequestStart();
    }
    if (!m_GoToFrontEnd.load())
    {
        if (m_TransferBroken.load())
        {
            FailTransfer("it could not be unpacked or its checksum is wrong");
        }
        else if (CMarrunFileTransfer* transfer = m_Transfer.load())
        {
            bool failed = false;
            {
                std::lock_guard<std::recursive_mutex> lock(transfer->GetMutex());
                failed = transfer->HasFailed();
            }
            if (failed)
                FailTransfer("the transfer failed or timed out");
        }
    }
    if (m_GoToFrontEnd.exchange(false))
    {
        DestroyTransfer();
        MARRUN_MP_INFO("Go to frontend");
        if (CMarrunApplication* application = GetMarrunApplication())
            application->GoToFrontEnd();
        return;
    }
    if (m_ConnectPending.load() && IsNetworkBackendReady())
    {
        if (m_ServerAddress.HasIdentity() || m_ServerAddress.HasEndpoint())
        {
            MARRUN_MP_INFO("Connect to game");
            ConnectToGame(m_ServerAddress, m_Password);
            m_ConnectPending.store(false);
        }
        else if (!m_ServerText.empty())
        {
            LookupServer(m_ServerText);
            m_ServerBrowser.Update();
        }
        else
        {
            m_ConnectPending.store(false);
            m_GoToFrontEnd.store(true);
        }
    }
    if (CQelArray<uint8_t>* save = m_ReceivedSave.exchange(nullptr))
    {
        MARRUN_MP_INFO("Load savegame");
        auto file = std::make_unique<CMemoryFile>(save, FILE_MODE_RAW, 0, true);
        file->SetName(m_TransferKey.m_FileName);
        std::unique_ptr<SMarrunHostOptions> options;
        if (!m_ServerText.empty())
        {
            auto initOptions = std::make_unique<CMarrunIngameInitOptions>();
            initOptions->m_JoinedByServerText = 1;
            options = std::move(initOptions);
        }
        if (CMarrunApplication* application = GetMarrunApplication())
            application->LoadSavegame(std::move(file), std::move(options));
    }
}

void CMarrunJoinServerIdlerLogic::LookupServer(const std::string& serverText)
{
    const double now = m_Clock();
    if (now < m_NextLookupTime)
        return;
    m_NextLookupTime = now + MARRUN_SERVER_LOOKUP_INTERVAL;
    PrintStatusLine("Trying to auto-connect to server");
    PrintTimeSpentConnecting(now - m_StartTime);
    m_ServerBrowser.SetChangeCallback([this]() { FindServerInResults(); });
    m_ServerBrowser.Refresh();
}

void CMarrunJoinServerIdlerLogic::FindServerInResults()
{
    for (const SMarrunServerEntry& entry : m_ServerBrowser.GetEntries())
    {
        if (entry.m_Name != m_ServerText)
            continue;
        PrintStatusLine("Server found, connecting...");
        m_ServerAddress = entry.m_Address;
        return;
    }
    PrintStatusLine("Failed to find server, retrying...");
}

void CMarrunJoinServerIdlerLogic::ConnectToGame(const SNetAddress& address, const std::string& password)
{
    MARRUN_MP_INFO("Connecting to game: %s", FormatNetAddress(address).c_str());
    CMarrunSession& session = GetMarrunSession();
    SMarrunSessionSettings settings;
    settings.m_Role = EMarrunSessionRole::Client;
    FillApplicationIdentity(settings);
    settings.m_ServerAddress = address;
    settings.m_Password = password;
    session.SetSettings(settings);
    PrintStatusLine("Connecting To Game...");
    const int32_t timeoutMs = m_ServerText.empty() ? MARRUN_JOIN_BY_ADDRESS_TIMEOUT_MS : MARRUN_JOIN_BY_TEXT_TIMEOUT_MS;
    session.Connect(timeoutMs,
                    [this](EMarrunSessionConnectResponse response, EMarrunSessionConnectRejection rejection) {
                        ConnectToGameCallback(response, rejection);
                    });
}

void CMarrunJoinServerIdlerLogic::SendJoinTelemetry(bool error, const char* errorCode)
{
    const SMarrunSessionSettings settings = GetMarrunSession().GetSettings();
    STelemetryBatch batch(GetMultiplayerTelemetryHandle());
    AddTelemetryEvent(batch, "mp_join");
    AddTelemetryEventField(batch, "variant", "");
    AddTelemetryEventField(batch, "mp_id", FormatNetAddress(m_ServerAddress).c_str());
    AddTelemetryEventField(batch, "join_error", error ? "1" : "0");
    if (errorCode)
        AddTelemetryEventField(batch, "join_error_code", errorCode);
    AddTelemetryEventField(batch, "join_type", m_Invited.load() ? "invited" : "self_joined");
    IMatchmakingContext* matchmaking = GetPlatformMatchmaking();
    const int32_t status = matchmaking ? matchmaking->GetServerStatus(m_ServerAddress) : 0;
    if (status == MATCHMAKING_STATUS_LOBBY)
        AddTelemetryEventField(batch, "joint_point", "lobby");
    else if (status == MATCHMAKING_STATUS_IN_GAME)
        AddTelemetryEventField(batch, "joint_point", "in_game");
    AddTelemetryEventField(batch, "game_type", settings.m_Private ? "private" : "public");
    // Only whether there is one: the password itself goes nowhere but the session.
    AddTelemetryEventField(batch, "password", settings.m_Password.empty() ? "0" : "1");
    AddTelemetryEventField(batch, "connection_type", "");
    FlushAndFreeTelemetryBatch(batch);
}

void CMarrunJoinServerIdlerLogic::ConnectToGameCallback(EMarrunSessionConnectResponse response,
                                                        EMarrunSessionConnectRejection rejection)
{
    if (response == EMarrunSessionConnectResponse::PasswordRequired)
    {
        if (CMarrunIdler* idler = GetCurrentMarrunIdler())
            idler->PostIdlerEvent(MARRUN_EVENT_JOIN_GAME_PASSWORD_REQUIRED, 0, nullptr);
    }
    else if (response != EMarrunSessionConnectResponse::Ok)
    {
        MARRUN_MP_INFO("Go back to frontend. Error: %s, %s", GetConnectResponseName(response),
                       GetConnectRejectionName(rejection));
        const SMarrunJoinError error = GetJoinError(response, rejection);
        SendJoinTelemetry(true, error.m_ErrorCode);
        PostConnectionFailedPopup(error.m_DescriptionKey);
        m_GoToFrontEnd.store(true);
    }
    else
    {
        PrintStatusLine("Connected to server.");
        SendJoinTelemetry(false, "success");
        ListenToSession();
        MARRUN_MP_INFO("Adding local player from ConnectToGameCallback");
        const int32_t machineId = static_cast<int32_t>(GetMarrunSession().GetMachineId());
        PostControlCommand(new CAddPlayer(GetPlatformUserName(), machineId, false), MARRUN_CONTROL_ATTRIBUTES);
    }
    m_Invited.store(false);
}

void CMarrunJoinServerIdlerLogic::OnSessionNotification(EMarrunSessionEventNotification event, uint32_t machineId)
{
    MARRUN_MP_INFO("Handling session notification: %s for machine ID: %u", GetSessionEventName(event), machineId);
    const bool local = machineId == GetMarrunSession().GetMachineId();
    if (local && (event == EMarrunSessionEventNotification::ConnectionLost ||
                  event == EMarrunSessionEventNotification::ConnectionDisconnected))
        m_GoToFrontEnd.store(true);
}

void CMarrunJoinServerIdlerLogic::FileTransferCallback(int32_t machineId, uint32_t completed, uint32_t total)
{
    MARRUN_MP_SPAM("File transfer callback for machine ID: %d chunks completed: %u chunks total: %u", machineId,
                   completed, total);
    const int32_t localMachine = static_cast<int32_t>(GetMarrunSession().GetMachineId());
    if (machineId != localMachine)
    {
        MARRUN_MP_SPAM("File transfer callback for machine ID: %d different from local machine ID: %d", machineId,
                       localMachine);
        return;
    }
    if (total == 0)
        return;
    const float progress = static_cast<float>(completed) / static_cast<float>(total);
    m_Progress.store(progress);
    SMarrunTransferProgressData progressData;
    progressData.m_MachineId = machineId;
    progressData.m_ChunkBytes = m_TransferKey.m_Size / total;
    progressData.m_Progress = progress;
    if (CMarrunIdler* idler = GetCurrentMarrunIdler())
        idler->PostIdlerEvent(MARRUN_EVENT_FILE_TRANSFER_PROGRESS, 0, &progressData);
    CMarrunFileTransfer* transfer = m_Transfer.load();
    if (completed != total || !transfer)
        return;
    // Called under the transfer's mutex, with every chunk in place.
    const CQelArray<uint8_t>& archiveBytes = transfer->GetData();
    CMemoryFile archiveFile(const_cast<uint8_t*>(archiveBytes.GetData()), archiveBytes.GetSize());
    auto save = std::make_unique<CQelArray<uint8_t>>();
    if (!NSaveGameHelper::ExtractEntry(archiveFile, m_TransferKey.m_FileName, m_TransferKey.m_FileName.c_str(), *save))
    {
        m_TransferBroken.store(true);
        return;
    }
    const uint32_t checksum = FileTransferChecksum(save->GetData(), static_cast<size_t>(save->GetSize()));
    if (static_cast<int32_t>(checksum) != m_TransferKey.m_Checksum)
    {
        MARRUN_MP_ERROR("Savegame \"%s\": its checksum %u differs from the expected %u",
                        m_TransferKey.m_FileName.c_str(), checksum, static_cast<uint32_t>(m_TransferKey.m_Checksum));
        m_TransferBroken.store(true);
        return;
    }
    SMarrunTransferFinishedData finished;
    finished.m_SaveSize = static_cast<uint32_t>(save->GetSize());
    finished.m_ArchiveSize = static_cast<uint32_t>(archiveBytes.GetSize());
    if (CMarrunIdler* idler = GetCurrentMarrunIdler())
        idler->PostIdlerEvent(MARRUN_EVENT_FILE_TRANSFER_FINISHED, 0, &finished);
    m_Progress.store(1.0f);
    delete m_ReceivedSave.exchange(save.release());
}
