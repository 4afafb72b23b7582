#include "source/controlcommands.h"

#include "marrun_application.h"
#include "marrun_message_queue.h"
#include "marrun_players.h"
#include "marrun_session.h"
#include "marrun_session_log.h"
#include "marrun_synchronization_manager.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "qel_localize.h"
#include "source/ingamemultiplayeridlerlogic.h"
#include "source/multiplayer.h"

#include <cstdio>

namespace
{
const SMarrunCommandRegistrar<CAddPlayer> s_AddPlayer;
const SMarrunCommandRegistrar<CRemovePlayerCommand> s_RemovePlayer;
const SMarrunCommandRegistrar<CKickPlayerCommand> s_KickPlayer;
const SMarrunCommandRegistrar<CPlayerKickedCommand> s_PlayerKicked;
const SMarrunCommandRegistrar<CSetPlayableCommand> s_SetPlayable;
const SMarrunCommandRegistrar<CSetObserverCommand> s_SetObserver;
const SMarrunCommandRegistrar<CSetReadyStatusCommand> s_SetReady;
const SMarrunCommandRegistrar<CSetPlayerHereCommand> s_SetPlayerHere;
const SMarrunCommandRegistrar<CSetDoneReplayingCommandsCommand> s_SetDoneReplaying;
const SMarrunCommandRegistrar<CUpdateLocalPlayerIdCommand> s_UpdateLocalPlayerId;
const SMarrunCommandRegistrar<CSetPreparationLobbyCommand> s_SetPreparationLobby;
const SMarrunCommandRegistrar<CStartGameCommand> s_StartGame;

// The owner key of the listener that finishes a return to the local session once the session has disconnected.
const int s_ReturnListenerKey = 0;

int32_t LocalMachine()
{
    return static_cast<int32_t>(GetMarrunSession().GetMachineId());
}

bool IsLocalMachine(int32_t machineId)
{
    return machineId == LocalMachine();
}

// Sends "set_character_controller" with the player's release of what it controls, or with a new playable.
void SendControllerChange(int32_t argument, CMarrunPlayer& player, int32_t newPlayableId, bool leaveAiOn)
{
    SMarrunControllerChange change;
    change.m_Player = &player;
    change.m_CurrentPlayable = &GetPlayable(player);
    change.m_NewPlayableId = newPlayableId;
    change.m_LeaveAiOn = leaveAiOn;
    SendIdlerEvent(MARRUN_EVENT_SET_CHARACTER_CONTROLLER, argument, &change);
}

void FinishReturnToLocalSession()
{
    CMarrunSession& session = GetMarrunSession();
    session.SetExecuteCommands(true);
    PostControlCommand(new CUpdateLocalPlayerIdCommand(MARRUN_MACHINE_SERVER), MARRUN_CONTROL_ALWAYS_ATTRIBUTES);
}

// Reads a signed field; the reader reports a value that does not parse.
bool ReadMachine(CReader& reader, int32_t key, int32_t& machineId)
{
    if (key == MARRUN_TOKEN_MACHINE_ID)
        return reader.GetIntValue(machineId);
    reader.ReportUnexpectedToken();
    return false;
}
}  // namespace

// The sender rule -----------------------------------------------------------------------------------------------------

bool IsSenderAllowed(const CMarrunCommandBase& command, EMarrunCommandSenders senders, int32_t namedMachine)
{
    const int32_t sender = command.m_Sender;
    const char* refusal = nullptr;
    switch (senders)
    {
    case EMarrunCommandSenders::Anyone: break;
    case EMarrunCommandSenders::HostOnly:
        if (sender != MARRUN_MACHINE_SERVER)
            refusal = "only the host sends it";
        break;
    case EMarrunCommandSenders::OwnMachine:
        if (sender != MARRUN_MACHINE_SERVER && sender != namedMachine)
            refusal = "it names another machine";
        break;
    case EMarrunCommandSenders::NamedMachine:
        if (sender != namedMachine)
            refusal = "it names another machine";
        break;
    }
    if (!refusal)
        return true;
    MARRUN_MP_ERROR("Refused %s from machine ID: %d naming machine ID: %d: %s", GetTokenText(command.GetType()).c_str(),
                    sender, namedMachine, refusal);
    return false;
}

// Helpers -------------------------------------------------------------------------------------------------------------

CMarrunRosterLock::CMarrunRosterLock(const char* site)
    : m_Guard(GAME_STATE_ACCESS_COMMAND, 1, site), m_Application(GetMarrunApplication()),
      m_Players(m_Application ? &m_Application->LockPlayerListForWrite() : nullptr)
{
}

CMarrunRosterLock::~CMarrunRosterLock()
{
    if (m_Application)
        m_Application->UnlockPlayerList();
}

void SendIdlerEvent(int32_t id, int32_t argument, void* data)
{
    if (CMarrunIdler* idler = GetCurrentMarrunIdler())
        idler->PostIdlerEvent(id, argument, data);
}

bool SendIdlerMessage(int32_t id, int32_t value)
{
    CMarrunIdler* idler = GetCurrentMarrunIdler();
    if (!idler)
        return false;
    SMarrunIdlerValueMessage message(id, value);
    idler->HandleEvent(message);
    return true;
}

bool PostControlCommand(CMarrunCommandBase* command, uint8_t attributes, int32_t receiver)
{
    command->m_Attributes = attributes;
    command->m_Receiver = receiver;
    return GetMarrunSession().PostCommand(command);
}

SMarrunMessageData MakeMultiplayerPopup(const char* titleKey, const char* textKey, const std::string& name)
{
    SMarrunMessageData data;
    data.m_Title = LocalizeStringKey(titleKey);
    data.m_Text = name.empty() ? LocalizeStringKey(textKey) : LocalizeWithText(textKey, "NAME", name);
    data.m_AcceptText = LocalizeKey("MARRUN_MULTIPLAYER_GUI_POPUP_ACCEPT");
    data.m_DeclineText = LocalizeKey("MARRUN_MULTIPLAYER_GUI_POPUP_DECLINE");
    data.m_KeepOpen = &IsInGameIdlerActive;
    return data;
}

SMarrunMessageData MakeSessionLostPopup(const char* titleKey, const char* textKey, const std::string& name)
{
    SMarrunMessageData data = MakeMultiplayerPopup(titleKey, textKey, name);
    data.m_AcceptText = LocalizeKey("MARRUN_MULTIPLAYER_GUI_HOST_LEFT_ACCEPT");
    data.m_DeclineText = LocalizeKey("MARRUN_MULTIPLAYER_GUI_HOST_LEFT_DECLINE");
    data.m_OnAccept = &ReturnToLocalSession;
    data.m_OnDecline = &SendGotoFrontend;
    return data;
}

void QueueMultiplayerPopup(const SMarrunMessageData& data)
{
    if (CMarrunApplication* application = GetMarrunApplication())
        application->GetMessageQueue().Post(data);
}

const char* YesNo(bool value)
{
    return value ? "yes" : "no";
}

void SendGotoFrontend()
{
    SendIdlerEvent(MARRUN_EVENT_GOTO_FRONTEND, 0, nullptr);
}

bool IsInGameIdlerActive()
{
    const CMarrunApplication* application = GetMarrunApplication();
    return application && application->GetIdlerKind() == MARRUN_IDLER_INGAME;
}

void ReturnToLocalSession()
{
    if (CMarrunApplication* application = GetMarrunApplication())
        application->TakeOverGame();
    CMarrunSession& session = GetMarrunSession();
    session.SetExecuteCommands(true);
    if (session.GetSessionState() == EMarrunSessionState::Disconnected)
    {
        FinishReturnToLocalSession();
        return;
    }
    MARRUN_MP_ERROR("Tried to change local machine ID in multiplayer");
    // The disconnect that follows switches execution off again and gives the machine id 1 back only when it ends;
    // an answer given before that (a console accepts at once) finishes then, so that the game does not stay stopped.
    session.RemoveListeners(&s_ReturnListenerKey);
    session.AddListener(&s_ReturnListenerKey, [](EMarrunSessionEventNotification event, uint32_t machineId) {
        CMarrunSession& listening = GetMarrunSession();
        if (event != EMarrunSessionEventNotification::MachineIdChanged ||
            listening.GetSessionState() != EMarrunSessionState::Disconnected)
            return;
        listening.RemoveListeners(&s_ReturnListenerKey);
        MARRUN_MP_INFO("Returning to the local session as machine ID: %u", machineId);
        FinishReturnToLocalSession();
    });
}

// CAddPlayer ----------------------------------------------------------------------------------------------------------

CAddPlayer::CAddPlayer(const std::string& name, int32_t machineId, bool isHost)
    : m_Name(name), m_MachineId(machineId), m_IsHost(isHost)
{
}

bool CAddPlayer::IsValidCommand(std::string* reason) const
{
    if (m_Name.empty() || m_MachineId == 0)
        return false;
    // A client claiming the host's role would be taken for the host by every machine.
    if (m_IsHost && m_Sender != MARRUN_MACHINE_SERVER)
    {
        MARRUN_MP_ERROR("Refused add_player with is_host from machine ID: %d", m_Sender);
        return false;
    }
    return true;
}

void CAddPlayer::Execute()
{
    CGameStateLockGuard guard(GAME_STATE_ACCESS_COMMAND, 1, MARRUN_GAME_STATE_SITE);
    const bool local = IsLocalMachine(m_MachineId);
    MARRUN_MP_INFO("CAddPlayer %s player: %s with machine ID: %d sender: %d", local ? "local" : "remote",
                   m_Name.c_str(), m_MachineId, m_Sender);
    CMarrunApplication* application = GetMarrunApplication();
    if (!application)
        return;
    CMarrunPlayer* player = new CMarrunPlayer(m_Name, m_MachineId);
    const CMarrunSynchronizationManagerBase* manager = GetSynchronizationManager();
    player->m_Tick = manager ? manager->GetTickCount() : 0;
    if (m_IsHost)
        player->m_Flags |= MARRUN_PLAYER_FLAG_HOST;
    else
        player->m_Flags &= ~MARRUN_PLAYER_FLAG_HOST;
    application->AddPlayer(player, local);
    SendIdlerEvent(MARRUN_EVENT_HUMAN_ADDED, 0, player);
    if (!local && GetMarrunSession().GetRole() == EMarrunSessionRole::Host)
        SendIdlerMessage(MARRUN_EVENT_QUEUE_SAVE_TRANSFER, m_MachineId);
}

void CAddPlayer::WriteFields(CWriter& writer) const
{
    WriteCommandString(writer, MARRUN_TOKEN_NAME, m_Name);
    WriteCommandInt(writer, MARRUN_TOKEN_MACHINE_ID, m_MachineId);
    WriteCommandBool(writer, MARRUN_TOKEN_IS_HOST, m_IsHost);
}

bool CAddPlayer::ReadField(CReader& reader, int32_t key)
{
    switch (key)
    {
    case MARRUN_TOKEN_NAME: return reader.GetStringValue(m_Name);
    case MARRUN_TOKEN_MACHINE_ID: return reader.GetIntValue(m_MachineId);
    case MARRUN_TOKEN_IS_HOST: return reader.GetBoolValue(m_IsHost);
    default: reader.ReportUnexpectedToken(); return false;
    }
}

// CRemovePlayerCommand ------------------------------------------------------------------------------------------------

void CRemovePlayerCommand::Execute()
{
    const bool hostLeft = m_MachineId == MARRUN_MACHINE_SERVER;
    const bool local = IsLocalMachine(m_MachineId);
    {
        CMarrunRosterLock roster(MARRUN_GAME_STATE_SITE);
        MARRUN_MP_INFO("Removing player with machine ID: %d HostLeft: %s IsLocalPlayer: %s", m_MachineId,
                       YesNo(hostLeft), YesNo(local));
        CMarrunPlayers* players = roster.GetPlayers();
        CMarrunPlayer* player = players ? players->FindById(m_MachineId) : nullptr;
        if (player)
        {
            const std::string name = player->m_Name;
            SendControllerChange(0, *player, -1, false);
            const bool showPopup = m_ForcePopup || !local;
            if (hostLeft)
            {
                if (showPopup)
                    QueueMultiplayerPopup(MakeSessionLostPopup("MARRUN_MULTIPLAYER_GUI_HOST_LEFT",
                                                               "MARRUN_MULTIPLAYER_GUI_HOST_LEFT_DESC", name));
                players->DeleteAllPlayersExceptLocal();
            }
            else
            {
                if (showPopup)
                    QueueMultiplayerPopup(MakeMultiplayerPopup("MARRUN_MULTIPLAYER_GUI_PLAYER_LEFT",
                                                               "MARRUN_MULTIPLAYER_GUI_PLAYER_LEFT_DESC", name));
                // A listener of "set_character_controller" may have changed the list.
                if (CMarrunPlayer* leaving = players->FindById(m_MachineId))
                    players->RemovePlayer(leaving);
            }
            char status[256];
            std::snprintf(status, sizeof(status), "Removing Human! Name: %s, ID: %d", name.c_str(), m_MachineId);
            PrintStatusLine(status);
        }
    }
    if (!hostLeft && local)
        SendGotoFrontend();
}

void CRemovePlayerCommand::WriteFields(CWriter& writer) const
{
    WriteCommandInt(writer, MARRUN_TOKEN_MACHINE_ID, m_MachineId);
    WriteCommandBool(writer, MARRUN_TOKEN_FORCE_POPUP, m_ForcePopup);
}

bool CRemovePlayerCommand::ReadField(CReader& reader, int32_t key)
{
    switch (key)
    {
    case MARRUN_TOKEN_MACHINE_ID: return reader.GetIntValue(m_MachineId);
    case MARRUN_TOKEN_FORCE_POPUP: return reader.GetBoolValue(m_ForcePopup);
    default: reader.ReportUnexpectedToken(); return false;
    }
}

// CKickPlayerCommand, CPlayerKickedCommand ----------------------------------------------------------------------------

void CKickPlayerCommand::Execute()
{
    if (!IsLocalMachine(m_MachineId))
        return;
    CMarrunRosterLock roster(MARRUN_GAME_STATE_SITE);
    MARRUN_MP_INFO("Kicking player with machine ID: %d IsLocalPlayer: %s", m_MachineId, YesNo(true));
    QueueMultiplayerPopup(MakeSessionLostPopup("MARRUN_MULTIPLAYER_GUI_PLAYER_KICKED_SELF",
                                               "MARRUN_MULTIPLAYER_GUI_PLAYER_KICKED_SELF_DESC"));
    if (CMarrunPlayers* players = roster.GetPlayers())
        players->DeleteAllPlayersExceptLocal();
    CMarrunSession& session = GetMarrunSession();
    session.SetExecuteCommands(false);
    session.SetRecordCommands(false);
    session.Disconnect(1000, false, nullptr);
}

void CKickPlayerCommand::WriteFields(CWriter& writer) const
{
    WriteCommandInt(writer, MARRUN_TOKEN_MACHINE_ID, m_MachineId);
}

bool CKickPlayerCommand::ReadField(CReader& reader, int32_t key)
{
    return ReadMachine(reader, key, m_MachineId);
}

void CPlayerKickedCommand::Execute()
{
    const bool local = IsLocalMachine(m_MachineId);
    if (local)
        return;
    CMarrunRosterLock roster(MARRUN_GAME_STATE_SITE);
    CMarrunPlayers* players = roster.GetPlayers();
    CMarrunPlayer* player = players ? players->FindById(m_MachineId) : nullptr;
    if (!player)
    {
        MARRUN_MP_ERROR("Could not find %s player with machine id: %d", local ? "local" : "remote", m_MachineId);
        return;
    }
    MARRUN_MP_INFO("Kicking player with machine ID: %d IsLocalPlayer: %s", m_MachineId, YesNo(local));
    SendControllerChange(0, *player, -1, false);
    QueueMultiplayerPopup(MakeMultiplayerPopup("MARRUN_MULTIPLAYER_GUI_PLAYER_KICKED",
                                               "MARRUN_MULTIPLAYER_GUI_PLAYER_KICKED_DESC", player->m_Name));
    if (CMarrunPlayer* kicked = players->FindById(m_MachineId))
        players->RemovePlayer(kicked);
}

void CPlayerKickedCommand::WriteFields(CWriter& writer) const
{
    WriteCommandInt(writer, MARRUN_TOKEN_MACHINE_ID, m_MachineId);
}

bool CPlayerKickedCommand::ReadField(CReader& reader, int32_t key)
{
    return ReadMachine(reader, key, m_MachineId);
}

// CSetPlayableCommand -------------------------------------------------------------------------------------------------

CSetPlayableCommand::CSetPlayableCommand(int32_t playableId, int32_t machineId, bool leaveAiOn)
    : m_MachineId(machineId), m_Playable(static_cast<uint32_t>(playableId)), m_LeaveAiOn(leaveAiOn)
{
}

bool CSetPlayableCommand::IsValidCommand(std::string* reason) const
{
    auto addReason = [reason](const char* key) {
        if (!reason)
            return;
        if (!reason->empty() && reason->back() != '\n')
            *reason += '\n';
        *reason += LocalizeStringKey(key);
    };
    bool valid = true;
    if (m_MachineId == 0)
    {
        addReason("MARRUN_MULTIPLAYER_GUI_INVALID_PLAYER");
        valid = false;
    }
    CMarrunPlayerListReadLock lock(GetMarrunApplication());
    const CMarrunPlayers* players = lock.GetPlayers();
    if (!players)
        return valid;
    const CMarrunPlayer* requester = players->FindById(m_MachineId);
    const CMarrunPlayer* holder = players->FindByPlayable(GetPlayableId());
    const bool observer = requester && (requester->m_Flags & MARRUN_PLAYER_FLAG_OBSERVER) != 0;
    if (holder && holder->m_Id != m_MachineId && !observer)
    {
        addReason("MARRUN_MULTIPLAYER_GUI_ALREADY_SELECTED");
        return false;
    }
    return valid;
}

void CSetPlayableCommand::Execute()
{
    CGameStateLockGuard guard(GAME_STATE_ACCESS_COMMAND, 1, MARRUN_GAME_STATE_SITE);
    MARRUN_MP_INFO("Setting playable: %d for machine ID: %d", GetPlayableId(), m_MachineId);
    CMarrunPlayerListReadLock lock(GetMarrunApplication());
    CMarrunPlayers* players = lock.GetPlayers();
    CMarrunPlayer* player = players ? players->FindById(m_MachineId) : nullptr;
    if (!player)
    {
        MARRUN_MP_ERROR("No player found for set playable command");
        return;
    }
    const bool observer = (player->m_Flags & MARRUN_PLAYER_FLAG_OBSERVER) != 0;
    const int32_t target = observer ? -1 : GetPlayableId();
    if (GetPlayable(*player).GetPlayableId() != target)
    {
        MARRUN_MP_INFO("Setting character controller");
        SendControllerChange(m_MachineId, *player, target, m_LeaveAiOn);
    }
    if (!observer)
        return;
    if (player->m_ObservedIndex == GetPlayableId())
    {
        player->m_ObservedIndex = -1;
        player->m_ObservedSource = nullptr;
        return;
    }
    MARRUN_MP_INFO("Setting observed playable");
    SMarrunObservedChange change;
    change.m_Player = player;
    change.m_PlayableId = GetPlayableId();
    SendIdlerEvent(MARRUN_EVENT_SET_OBSERVED_PLAYABLE, m_MachineId, &change);
}

void CSetPlayableCommand::WriteFields(CWriter& writer) const
{
    WriteCommandInt(writer, MARRUN_TOKEN_MACHINE_ID, m_MachineId);
    WriteCommandUnsigned(writer, MARRUN_TOKEN_PLAYABLE, m_Playable);
    if (m_LeaveAiOn)
        WriteCommandBool(writer, MARRUN_TOKEN_LEAVE_AI_ON, m_LeaveAiOn);
}

bool CSetPlayableCommand::ReadField(CReader& reader, int32_t key)
{
    switch (key)
    {
    case MARRUN_TOKEN_MACHINE_ID: return reader.GetIntValue(m_MachineId);
    case MARRUN_TOKEN_PLAYABLE: return reader.GetUnsignedValue(m_Playable);
    case MARRUN_TOKEN_LEAVE_AI_ON: return reader.GetBoolValue(m_LeaveAiOn);
    default: reader.ReportUnexpectedToken(); return false;
    }
}

// CSetObserverCommand -------------------------------------------------------------------------------------------------

void CSetObserverCommand::Execute()
{
    MARRUN_MP_INFO("Setting observer: %s for machine ID: %d", YesNo(m_Flag), m_MachineId);
    int32_t playableId = -1;
    {
        CMarrunRosterLock roster(MARRUN_GAME_STATE_SITE);
        CMarrunPlayers* players = roster.GetPlayers();
        CMarrunPlayer* player = players ? players->FindById(m_MachineId) : nullptr;
        if (player)
        {
            if (m_Flag)
                player->m_Flags |= MARRUN_PLAYER_FLAG_OBSERVER;
            else
                player->m_Flags &= ~MARRUN_PLAYER_FLAG_OBSERVER;
            playableId = GetPlayable(*player).GetPlayableId();
            if (!m_Flag)
            {
                player->m_ObservedIndex = -1;
                player->m_ObservedSource = nullptr;
            }
        }
        else
        {
            MARRUN_MP_ERROR("Player with machine ID: %d not found when setting observer", m_MachineId);
        }
    }
    if (m_Flag)
    {
        CSetPlayableCommand playable(playableId, m_MachineId, false);
        playable.m_Sender = m_Sender;
        playable.Execute();
    }
    if (IsLocalMachine(m_MachineId))
        GetMarrunSession().SetRestrictCommands(m_Flag);
}

void CSetObserverCommand::WriteFields(CWriter& writer) const
{
    WriteCommandInt(writer, MARRUN_TOKEN_MACHINE_ID, m_MachineId);
    WriteCommandBool(writer, MARRUN_TOKEN_FLAG, m_Flag);
}

bool CSetObserverCommand::ReadField(CReader& reader, int32_t key)
{
    switch (key)
    {
    case MARRUN_TOKEN_MACHINE_ID: return reader.GetIntValue(m_MachineId);
    case MARRUN_TOKEN_FLAG: return reader.GetBoolValue(m_Flag);
    default: reader.ReportUnexpectedToken(); return false;
    }
}

// CSetReadyStatusCommand ----------------------------------------------------------------------------------------------

bool CSetReadyStatusCommand::IsValidCommand(std::string* reason) const
{
    CMarrunPlayerListReadLock lock(GetMarrunApplication());
    return lock.GetPlayers() && lock.GetPlayers()->FindById(m_MachineId) != nullptr;
}

void CSetReadyStatusCommand::Execute()
{
    MARRUN_MP_INFO("Setting ready status: %s for machine ID: %d", YesNo(m_Status), m_MachineId);
    CMarrunRosterLock roster(MARRUN_GAME_STATE_SITE);
    CMarrunPlayer* player = roster.GetPlayers() ? roster.GetPlayers()->FindById(m_MachineId) : nullptr;
    if (!player)
        return;
    if (m_Status)
        player->m_Flags |= MARRUN_PLAYER_FLAG_READY;
    else
        player->m_Flags &= ~MARRUN_PLAYER_FLAG_READY;
}

void CSetReadyStatusCommand::WriteFields(CWriter& writer) const
{
    WriteCommandInt(writer, MARRUN_TOKEN_MACHINE_ID, m_MachineId);
    WriteCommandBool(writer, MARRUN_TOKEN_STATUS, m_Status);
}

bool CSetReadyStatusCommand::ReadField(CReader& reader, int32_t key)
{
    switch (key)
    {
    case MARRUN_TOKEN_MACHINE_ID: return reader.GetIntValue(m_MachineId);
    case MARRUN_TOKEN_STATUS: return reader.GetBoolValue(m_Status);
    default: reader.ReportUnexpectedToken(); return false;
    }
}

// The machine commands ------------------------------------------------------------------------------------------------

template <typename TCommand, int32_t TType, EMarrunCommandSenders TSenders>
bool CMarrunMachineCommand<TCommand, TType, TSenders>::ReadField(CReader& reader, int32_t key)
{
    return ReadMachine(reader, key, m_MachineId);
}

template class CMarrunMachineCommand<CSetPlayerHereCommand, 681, EMarrunCommandSenders::OwnMachine>;
template class CMarrunMachineCommand<CSetDoneReplayingCommandsCommand, 682, EMarrunCommandSenders::OwnMachine>;
template class CMarrunMachineCommand<CUpdateLocalPlayerIdCommand, 1466, EMarrunCommandSenders::Anyone>;

void CSetPlayerHereCommand::Execute()
{
    MARRUN_MP_INFO("Setting \"player here\" for machine ID: %d", m_MachineId);
    CMarrunRosterLock roster(MARRUN_GAME_STATE_SITE);
    if (CMarrunPlayer* player = roster.GetPlayers() ? roster.GetPlayers()->FindById(m_MachineId) : nullptr)
        player->m_Flags |= MARRUN_PLAYER_FLAG_HERE;
}

void CSetDoneReplayingCommandsCommand::Execute()
{
    MARRUN_MP_INFO("Setting \"done replaying commands\" for machine ID: %d", m_MachineId);
    {
        CMarrunRosterLock roster(MARRUN_GAME_STATE_SITE);
        if (CMarrunPlayer* player = roster.GetPlayers() ? roster.GetPlayers()->FindById(m_MachineId) : nullptr)
            player->m_Flags |= MARRUN_PLAYER_FLAG_DONE_REPLAYING;
    }
    int32_t machineId = m_MachineId;
    SendIdlerEvent(MARRUN_EVENT_DONE_REPLAYING_COMMANDS, 0, &machineId);
}

bool CUpdateLocalPlayerIdCommand::IsValidCommand(std::string* reason) const
{
    return GetMarrunSession().GetSessionState() == EMarrunSessionState::Disconnected;
}

void CUpdateLocalPlayerIdCommand::Execute()
{
    CMarrunRosterLock roster(MARRUN_GAME_STATE_SITE);
    if (CMarrunPlayers* players = roster.GetPlayers())
        players->SetLocalPlayerId(m_MachineId);
}

// Lobby ---------------------------------------------------------------------------------------------------------------

void CSetPreparationLobbyCommand::Execute()
{
    MARRUN_MP_INFO("Setting preparation lobby: %s, sender: %d", YesNo(m_Status), m_Sender);
    GetMarrunSession().SetPreparationLobby(m_Status);
}

void CSetPreparationLobbyCommand::WriteFields(CWriter& writer) const
{
    WriteCommandBool(writer, MARRUN_TOKEN_STATUS, m_Status);
}

bool CSetPreparationLobbyCommand::ReadField(CReader& reader, int32_t key)
{
    if (key == MARRUN_TOKEN_STATUS)
        return reader.GetBoolValue(m_Status);
    reader.ReportUnexpectedToken();
    return false;
}

void CStartGameCommand::Execute()
{
    MARRUN_MP_INFO("Starting game, sender: %d", m_Sender);
    CMarrunIdler* idler = GetCurrentMarrunIdler();
    auto* logic = idler ? dynamic_cast<CMarrunMultiplayerIngameIdlerLogic*>(idler->GetLogic()) : nullptr;
    if (!logic)
        return;
    logic->SetStartedFromLobby(true);
    idler->PostIdlerEvent(MARRUN_EVENT_START_GAME_FROM_LOBBY, 0, nullptr);
}

bool CStartGameCommand::ReadField(CReader& reader, int32_t key)
{
    reader.ReportUnexpectedToken();
    return false;
}
