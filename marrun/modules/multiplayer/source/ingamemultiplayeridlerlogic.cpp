#include "source/ingamemultiplayeridlerlogic.h"

#include "marrun_application.h"
#include "marrun_gamestate.h"
#include "marrun_host_options.h"
#include "marrun_players.h"
#include "marrun_session.h"
#include "marrun_session_data.h"
#include "marrun_session_log.h"
#include "source/controlcommands.h"
#include "source/multiplayer.h"

namespace
{
bool IsHostOrLocal(const CMarrunSession& session)
{
    const EMarrunSessionRole role = session.GetRole();
    return role == EMarrunSessionRole::Local || role == EMarrunSessionRole::Host;
}
}  // namespace

CMarrunMultiplayerIngameIdlerLogic::CMarrunMultiplayerIngameIdlerLogic(const SMarrunHostOptions* hostOptions)
    : m_PendingHostOptions(hostOptions ? std::make_unique<SMarrunHostOptions>(*hostOptions) : nullptr),
      m_Clock(&GetMultiplayerClockSeconds)
{
    GetMarrunSession().AddListener(this, [this](EMarrunSessionEventNotification event, uint32_t machineId) {
        OnSessionNotification(event, machineId);
    });
}

CMarrunMultiplayerIngameIdlerLogic::~CMarrunMultiplayerIngameIdlerLogic()
{
    GetMarrunSession().RemoveListeners(this);
}

void CMarrunMultiplayerIngameIdlerLogic::EnableRecordedCommandReplaying()
{
    MARRUN_MP_INFO("Enabling recorded command replaying");
    GetMarrunSession().SetReplayPending(true);
}

void CMarrunMultiplayerIngameIdlerLogic::OnActivate()
{
    CMarrunSession& session = GetMarrunSession();
    if (IsHostOrLocal(session))
    {
        CGameStateLockGuard guard(GAME_STATE_ACCESS_COMMAND, 1, MARRUN_GAME_STATE_SITE);
        SetGameStarted();
    }
    {
        std::lock_guard<std::mutex> execution(session.GetExecutionMutex());
        session.ExecuteQueuedCommands(false);
        session.SetExecuteCommands(true);
        EnableRecordedCommandReplaying();
    }
    if (IsHostOrLocal(session))
    {
        CMarrunIdler* idler = GetCurrentMarrunIdler();
        if (!idler || !idler->FindLocalPlayer())
            AddLocalPlayer();
    }
    PostSetPlayerHere();
}

void CMarrunMultiplayerIngameIdlerLogic::Update()
{
    m_SaveTransferHandler.Update();
    if (!m_PendingHostOptions)
        return;
    CMarrunSession& session = GetMarrunSession();
    if (m_PendingHostOptions->m_Mode == 0)
    {
        session.SetPreparationLobby(false);
        m_PendingHostOptions.reset();
        return;
    }
    const double now = m_Clock();
    if (now < m_NextHostingAttempt)
        return;
    if (!IsMultiplayerAccessible())
    {
        PrintStatusLine("Multiplayer not accessible for hosting server, retrying...");
        m_NextHostingAttempt = now + MARRUN_HOSTING_RETRY_SECONDS;
        return;
    }
    HostGame(*m_PendingHostOptions);
    PostControlCommand(new CSetPreparationLobbyCommand(m_PendingHostOptions->m_Mode == 2), MARRUN_CONTROL_ATTRIBUTES);
    m_PendingHostOptions.reset();
}

bool CMarrunMultiplayerIngameIdlerLogic::HandleEvent(SMarrunIdlerEvent& event)
{
    if (event.m_Id != MARRUN_EVENT_QUEUE_SAVE_TRANSFER)
        return false;
    const auto* message = dynamic_cast<const SMarrunIdlerValueMessage*>(&event);
    if (!message)
        return false;
    m_SaveTransferHandler.QueuePendingTransfer(message->m_Value);
    return true;
}

void CMarrunMultiplayerIngameIdlerLogic::OnSessionNotification(EMarrunSessionEventNotification event,
                                                               uint32_t machineId)
{
    MARRUN_MP_INFO("Handling session notification: %s for machine ID: %u", GetSessionEventName(event), machineId);
    CMarrunSession& session = GetMarrunSession();
    const int32_t machine = static_cast<int32_t>(machineId);
    switch (event)
    {
    case EMarrunSessionEventNotification::ConnectionLost:
        MARRUN_MP_ERROR("Session error code: %d", 1);
        if (IsHostOrLocal(session))
        {
            PostControlCommand(new CRemovePlayerCommand(machine, false), MARRUN_CONTROL_ATTRIBUTES);
        }
        else if (machineId == session.GetMachineId())
        {
            // The host counts as gone.
            CRemovePlayerCommand remove(MARRUN_MACHINE_SERVER, false);
            remove.m_Attributes = MARRUN_CONTROL_ATTRIBUTES;
            remove.m_Sender = machine;
            remove.Execute();
        }
        break;
    case EMarrunSessionEventNotification::DoneReplayingCommands:
        PostControlCommand(new CSetDoneReplayingCommandsCommand(machine), MARRUN_CONTROL_ATTRIBUTES);
        break;
    case EMarrunSessionEventNotification::MachineIdChanged:
    {
        // Executed rather than posted: its check refuses it while connected.
        CUpdateLocalPlayerIdCommand update(machine);
        update.m_Attributes = MARRUN_CONTROL_ALWAYS_ATTRIBUTES;
        update.Execute();
        break;
    }
    case EMarrunSessionEventNotification::ConnectionDisconnected:
    case EMarrunSessionEventNotification::ConnectionConnected:
    case EMarrunSessionEventNotification::None: break;
    }
}
