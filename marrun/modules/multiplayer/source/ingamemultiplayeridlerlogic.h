// The shared in-game logic that connects a running game to the session: it starts command execution and the replay
// of recorded commands when the game starts, registers the local player, reacts to the session's notifications,
// hosts a server that was asked for before the game started, and runs the hot-join save transfers of the host.
#pragma once

#include "marrun_ingame_idler_logic.h"
#include "marrun_session_types.h"
#include "source/ingamesavetransferhandler.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

struct SMarrunHostOptions;

// Seconds between attempts to host while multiplayer cannot be reached.
constexpr double MARRUN_HOSTING_RETRY_SECONDS = 5.0;

class CMarrunMultiplayerIngameIdlerLogic : public CMarrunIngameIdlerLogic
{
public:
    // Copies the host options when given; listens to the session from now on.
    explicit CMarrunMultiplayerIngameIdlerLogic(const SMarrunHostOptions* hostOptions);
    ~CMarrunMultiplayerIngameIdlerLogic() override;

    // The message "queue_save_transfer" queues a hot join; others are the game's.
    bool HandleEvent(SMarrunIdlerEvent& event) override;
    // The save transfers, then hosting when it was asked for.
    void Update() override;
    // The game starts: execution on, the recorded commands replayed, the local player added and here.
    void OnActivate() override;
    // On the thread that notifies.
    virtual void OnSessionNotification(EMarrunSessionEventNotification event, uint32_t machineId);

    void EnableRecordedCommandReplaying();
    bool IsStartedFromLobby() const { return m_StartedFromLobby.load(); }
    void SetStartedFromLobby(bool started) { m_StartedFromLobby.store(started); }
    CMarrunIngameSaveTransferHandler& GetSaveTransferHandler() { return m_SaveTransferHandler; }
    bool HasPendingHostOptions() const { return m_PendingHostOptions != nullptr; }
    // The clock of the hosting attempts; the high-performance clock unless set.
    void SetClock(std::function<double()> clock) { m_Clock = std::move(clock); }

private:
    CMarrunIngameSaveTransferHandler m_SaveTransferHandler;
    std::unique_ptr<SMarrunHostOptions> m_PendingHostOptions;
    double m_NextHostingAttempt = 0.0;
    std::atomic<bool> m_StartedFromLobby{false};
    std::function<double()> m_Clock;
};
