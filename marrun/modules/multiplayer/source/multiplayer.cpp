#include "source/multiplayer.h"

#include "dlc_manager.h"
#include "log/qel_log.h"
#include "marrun_application.h"
#include "marrun_console_output.h"
#include "marrun_file_transfer.h"
#include "marrun_gamestate.h"
#include "marrun_host_options.h"
#include "marrun_idler.h"
#include "marrun_players.h"
#include "marrun_session.h"
#include "marrun_session_log.h"
#include "marrun_telemetry.h"
#include "platform_time.h"
#include "qel_application.h"
#include "qel_context_owner.h"
#include "qel_game_setup.h"
#include "qel_localize.h"
#include "qel_telemetry_batch.h"
#include "source/controlcommands.h"

#include <cstdio>
#include <mutex>

namespace
{
std::mutex s_LastHostErrorMutex;
std::string s_LastHostError;

}  // namespace

IMatchmakingContext* GetPlatformMatchmaking()
{
    CQelGameSetup* setup = GetGameSetup();
    return setup ? setup->GetContextOwner().GetMatchmakingContext() : nullptr;
}

double GetMultiplayerClockSeconds()
{
    return static_cast<double>(PlatformMonotonicNanoseconds()) / 1e9;
}

uint64_t GetMultiplayerTelemetryHandle()
{
    return GetSessionTelemetryHandle();
}

std::string GetPlatformUserName()
{
    IMatchmakingContext* matchmaking = GetPlatformMatchmaking();
    return matchmaking ? matchmaking->GetLocalPlayerName() : std::string();
}

void FillApplicationIdentity(SMarrunSessionSettings& settings)
{
    if (CApplication* application = GetApplication())
    {
        settings.m_ProductName = application->GetName();
        settings.m_VersionB = application->GetApplicationChecksumText();
    }
    if (CQelGameSetup* setup = GetGameSetup())
        settings.m_VersionA = setup->GetVersion();
    settings.m_ContentChecksum = GetDLCManager().ComputeEnabledContentChecksum();
}

void PrintStatusLine(const std::string& text)
{
    PrintServerLine(text);
}

void PrintTimeSpentConnecting(double seconds)
{
    char number[64];
    std::snprintf(number, sizeof(number), "%f", seconds);
    WriteConsoleLine(std::string("Time spent connecting: ") + number + " s");
    WriteServerLogLine("Time spent connecting: ");
    WriteServerLogLine(number);
    WriteServerLogLine(" s");
}

std::string GetLastHostError()
{
    std::lock_guard<std::mutex> lock(s_LastHostErrorMutex);
    return s_LastHostError;
}

void HostGame(const SMarrunHostOptions& options)
{
    MARRUN_MP_INFO("Hosting game: %s", options.m_ServerName.c_str());
    CMarrunSession& session = GetMarrunSession();
    if (options.m_Mode == 0)
    {
        MARRUN_MP_INFO("Disconnecting when setting singleplayer host options");
        PostControlCommand(new CRemovePlayerCommand(static_cast<int32_t>(session.GetMachineId()), false),
                           MARRUN_CONTROL_ATTRIBUTES);
        session.Disconnect(10000, false, [](int32_t) { GetMarrunSession().SetExecuteCommands(true); });
        return;
    }
    SMarrunSessionSettings settings;
    settings.m_ServerName = options.m_ServerName;
    settings.m_Password = options.m_Password;
    settings.m_ProductKey = MARRUN_PRODUCT_DIRECTORY_KEY;
    settings.m_Private = options.m_Mode == 1;
    FillApplicationIdentity(settings);
    settings.m_ServerAddress.m_Port = GetMultiplayerHostPort();
    settings.m_PlayerLimit = MARRUN_HOSTED_PLAYER_LIMIT;
    settings.m_JoinWithoutApproval = options.m_HotJoinAutoAccept != 0;
    session.SetSettings(settings);
    const EMarrunSessionState state = session.GetSessionState();
    if (state == EMarrunSessionState::Connected)
    {
        session.SyncServerInformation(MARRUN_MACHINE_BROADCAST, true);
        return;
    }
    if (state == EMarrunSessionState::Disconnected)
    {
        PrintStatusLine("Hosting Game...");
        session.Host(&HostGameCallback);
    }
}

void HostGameCallback(EMarrunSessionConnectResponse response, EMarrunSessionConnectRejection rejection)
{
    CGameStateLockGuard guard(GAME_STATE_ACCESS_COMMAND, 1, MARRUN_GAME_STATE_SITE);
    CMarrunSession& session = GetMarrunSession();
    if (response != EMarrunSessionConnectResponse::Ok)
    {
        const std::string error =
            LocalizeWithTwoTexts("MARRUN_MULTIPLAYER_GUI_HOST_ERROR", "RESPONSE", GetConnectResponseName(response),
                                 "REJECTION", GetConnectRejectionName(rejection));
        {
            std::lock_guard<std::mutex> lock(s_LastHostErrorMutex);
            s_LastHostError = error;
        }
        MARRUN_MP_ERROR("Failed to host game with error: %s", error.c_str());
        return;
    }
    PrintStatusLine("Server Name: " + session.GetSettings().m_ServerName);
    const std::string serverId = session.GetServerIdText();
    PrintStatusLine("Server ID: " + serverId);
    {
        STelemetryBatch batch(GetMultiplayerTelemetryHandle());
        AddTelemetryEvent(batch, "mp_setup");
        AddTelemetryEventField(batch, "variant", "");
        AddTelemetryEventField(batch, "mp_id", serverId.c_str());
        AddTelemetryEventField(batch, "setup_error", "0");
        AddTelemetryEventField(batch, "setup_error_code", "success");
        FlushAndFreeTelemetryBatch(batch);
    }
    bool hadLocalPlayer = false;
    bool observer = false;
    bool ready = false;
    int32_t playableId = -1;
    CMarrunIdler* idler = GetCurrentMarrunIdler();
    if (const CMarrunPlayer* local = idler ? idler->FindLocalPlayer() : nullptr)
    {
        hadLocalPlayer = true;
        observer = (local->m_Flags & MARRUN_PLAYER_FLAG_OBSERVER) != 0;
        ready = (local->m_Flags & MARRUN_PLAYER_FLAG_READY) != 0;
        playableId = local->m_PlayableIndex;
    }
    if (CMarrunApplication* application = GetMarrunApplication())
    {
        application->LockPlayerListForWrite().DeleteAllPlayers();
        application->UnlockPlayerList();
    }
    if (hadLocalPlayer)
    {
        AddLocalPlayer();
        PostSetPlayerHere();
    }
    const int32_t machineId = static_cast<int32_t>(session.GetMachineId());
    if (observer)
        PostControlCommand(new CSetObserverCommand(machineId, true), MARRUN_CONTROL_ATTRIBUTES);
    if (ready)
        PostControlCommand(new CSetReadyStatusCommand(machineId, true), MARRUN_CONTROL_ATTRIBUTES);
    if (playableId != -1 || observer)
        PostControlCommand(new CSetPlayableCommand(playableId, machineId, false), MARRUN_CONTROL_ATTRIBUTES);
    session.SyncServerInformation(MARRUN_MACHINE_BROADCAST, true);
}

void AddLocalPlayer()
{
    MARRUN_MP_INFO("Adding local player");
    CMarrunSession& session = GetMarrunSession();
    const int32_t machineId = static_cast<int32_t>(session.GetMachineId());
    PostControlCommand(new CAddPlayer(GetPlatformUserName(), machineId, true), MARRUN_CONTROL_ATTRIBUTES);
    // Past the restriction: the machine's own arrival is never held back.
    auto* done = new CSetDoneReplayingCommandsCommand(machineId);
    done->m_Attributes = MARRUN_CONTROL_ATTRIBUTES;
    done->m_Sender = machineId;
    session.QueueOutgoing(done);
}

void PostSetPlayerHere()
{
    const int32_t machineId = static_cast<int32_t>(GetMarrunSession().GetMachineId());
    PostControlCommand(new CSetPlayerHereCommand(machineId), MARRUN_CONTROL_ATTRIBUTES);
}

void SendMultiplayerStartTelemetry(const std::string& playthroughId)
{
    CMarrunSession& session = GetMarrunSession();
    if (session.GetRole() != EMarrunSessionRole::Host)
        return;
    int32_t players = 0;
    {
        CMarrunPlayerListReadLock lock(GetMarrunApplication());
        players = lock.GetPlayers() ? lock.GetPlayers()->GetSize() : 0;
    }
    const std::string serverId = session.GetServerIdText();
    STelemetryBatch batch(GetMultiplayerTelemetryHandle());
    AddTelemetryEvent(batch, "mp_start");
    AddTelemetryEventField(batch, "variant", "");
    AddTelemetryEventField(batch, "mp_id", serverId.c_str());
    AddTelemetryEventField(batch, "players", std::to_string(players).c_str());
    AddTelemetryEventField(batch, "relayed_players", "0");
    AddTelemetryEventField(batch, "mods", std::to_string(GetDLCManager().GetEnabledMods().GetSize()).c_str());
    AddTelemetryEventField(batch, "playthrough_id", playthroughId.c_str());
    FlushAndFreeTelemetryBatch(batch);
}

void KickPlayer(int32_t machineId)
{
    CMarrunSession& session = GetMarrunSession();
    const EMarrunSessionRole role = session.GetRole();
    if (role != EMarrunSessionRole::Host && role != EMarrunSessionRole::Local)
    {
        QEL_LOG_ERROR("Trying to kick another player as non-host");
        return;
    }
    if (machineId <= MARRUN_MACHINE_SERVER)
        return;
    PostControlCommand(new CKickPlayerCommand(machineId), MARRUN_CONTROL_ALWAYS_ATTRIBUTES, machineId);
    PostControlCommand(new CPlayerKickedCommand(machineId), MARRUN_CONTROL_ATTRIBUTES);
    session.GetFileTransferManager().RemoveDownloadingPeerEverywhere(machineId);
}
