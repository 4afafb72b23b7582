// The multiplayer control commands: the players of a session, their roles and their progress change only through
// these, so that every machine applies the same changes in the same order as the game commands around them. Each
// command is tied to its sender: some come only from the host, others may name only the sender's own machine.
#pragma once

#include "marrun_command.h"
#include "marrun_gamestate.h"
#include "marrun_idler.h"

#include <cstdint>
#include <functional>
#include <string>

class CMarrunApplication;
class CMarrunPlayable;
class CMarrunPlayableContainer;
class CMarrunPlayer;
class CMarrunPlayers;
struct SMarrunMessageData;

// Idler events of the family (keyword tokens).
constexpr int32_t MARRUN_EVENT_HUMAN_ADDED = 10100;
constexpr int32_t MARRUN_EVENT_QUEUE_SAVE_TRANSFER = 1454;
constexpr int32_t MARRUN_EVENT_SET_CHARACTER_CONTROLLER = 10092;
constexpr int32_t MARRUN_EVENT_SET_OBSERVED_PLAYABLE = 1472;
constexpr int32_t MARRUN_EVENT_GOTO_FRONTEND = 10801;
constexpr int32_t MARRUN_EVENT_START_GAME_FROM_LOBBY = 1426;
constexpr int32_t MARRUN_EVENT_DONE_REPLAYING_COMMANDS = 1387;

// Fields of the family's commands (keyword tokens).
constexpr int32_t MARRUN_TOKEN_MACHINE_ID = 22;
constexpr int32_t MARRUN_TOKEN_NAME = 27;
constexpr int32_t MARRUN_TOKEN_STATUS = 208;
constexpr int32_t MARRUN_TOKEN_FLAG = 900;
constexpr int32_t MARRUN_TOKEN_IS_HOST = 1295;
constexpr int32_t MARRUN_TOKEN_LEAVE_AI_ON = 1474;
constexpr int32_t MARRUN_TOKEN_FORCE_POPUP = 1478;
constexpr int32_t MARRUN_TOKEN_PLAYABLE = 11226;

// Attributes the family posts with.
constexpr uint8_t MARRUN_CONTROL_ATTRIBUTES = MARRUN_COMMAND_UNRESTRICTED;
constexpr uint8_t MARRUN_CONTROL_ALWAYS_ATTRIBUTES =
    MARRUN_COMMAND_ALWAYS_EXECUTE | MARRUN_COMMAND_RECORDABLE | MARRUN_COMMAND_UNRESTRICTED;

// Who may send a command of the family.
enum class EMarrunCommandSenders : int32_t
{
    Anyone = 0,
    // Machine 1.
    HostOnly = 1,
    // The machine the command names, or the host.
    OwnMachine = 2,
    // The machine the command names and no other.
    NamedMachine = 3,
};

// The sender check of a command, logged when it refuses: the sender is the one the host took from the connection.
bool IsSenderAllowed(const CMarrunCommandBase& command, EMarrunCommandSenders senders, int32_t namedMachine);

// Clone, type, counters and the sender check; a class supplies IsValidCommand when it has checks of its own and
// GetNamedMachine when its sender must be the machine it names.
template <typename TCommand, int32_t TType, EMarrunCommandSenders TSenders = EMarrunCommandSenders::Anyone>
class CMarrunMultiplayerCommandHelper : public CMarrunCommandHelper<TCommand, TType>
{
public:
    CMarrunMultiplayerCommandHelper() : CMarrunCommandHelper<TCommand, TType>(MARRUN_CONTROL_ATTRIBUTES) {}

    bool IsValid(std::string* reason) const final
    {
        const TCommand& command = static_cast<const TCommand&>(*this);
        return IsSenderAllowed(*this, TSenders, command.GetNamedMachine()) && command.IsValidCommand(reason);
    }
    int32_t GetNamedMachine() const { return MARRUN_MACHINE_BROADCAST; }
    bool IsValidCommand(std::string* reason) const { return true; }
};

// The message {event id, value} handed to the idler's event operation.
struct SMarrunIdlerValueMessage : public SMarrunIdlerEvent
{
    SMarrunIdlerValueMessage(int32_t id, int32_t value) : SMarrunIdlerEvent(id), m_Value(value) {}

    int32_t m_Value;
};

// What "set_character_controller" carries: the player, what it controls now and what it is to control.
struct SMarrunControllerChange
{
    CMarrunPlayer* m_Player = nullptr;
    const CMarrunPlayable* m_CurrentPlayable = nullptr;
    int32_t m_NewPlayableId = -1;
    bool m_LeaveAiOn = false;
};

// What "set_observed_playable" carries.
struct SMarrunObservedChange
{
    CMarrunPlayer* m_Player = nullptr;
    const CMarrunPlayableContainer* m_Source = nullptr;
    int32_t m_PlayableId = -1;
    bool m_Flag = false;
};

// The members ----------------------------------------------------------------------------------------------------------

class CAddPlayer : public CMarrunMultiplayerCommandHelper<CAddPlayer, 10090, EMarrunCommandSenders::OwnMachine>
{
public:
    CAddPlayer() = default;
    CAddPlayer(const std::string& name, int32_t machineId, bool isHost);

    int32_t GetNamedMachine() const { return m_MachineId; }
    // A name, a machine, and the host flag only from the host.
    bool IsValidCommand(std::string* reason) const;
    void Execute() override;
    void WriteFields(CWriter& writer) const override;
    bool ReadField(CReader& reader, int32_t key) override;

    std::string m_Name;
    int32_t m_MachineId = 0;
    bool m_IsHost = false;
};

class CRemovePlayerCommand
    : public CMarrunMultiplayerCommandHelper<CRemovePlayerCommand, 1458, EMarrunCommandSenders::OwnMachine>
{
public:
    CRemovePlayerCommand() = default;
    CRemovePlayerCommand(int32_t machineId, bool forcePopup) : m_MachineId(machineId), m_ForcePopup(forcePopup) {}

    int32_t GetNamedMachine() const { return m_MachineId; }
    bool IsValidCommand(std::string* reason) const { return m_MachineId != 0; }
    void Execute() override;
    void WriteFields(CWriter& writer) const override;
    bool ReadField(CReader& reader, int32_t key) override;

    int32_t m_MachineId = 0;
    bool m_ForcePopup = false;
};

class CKickPlayerCommand
    : public CMarrunMultiplayerCommandHelper<CKickPlayerCommand, 1468, EMarrunCommandSenders::HostOnly>
{
public:
    CKickPlayerCommand() = default;
    explicit CKickPlayerCommand(int32_t machineId) : m_MachineId(machineId) {}

    // The host cannot be kicked.
    bool IsValidCommand(std::string* reason) const { return m_MachineId > MARRUN_MACHINE_SERVER; }
    // Only on the kicked machine.
    void Execute() override;
    void WriteFields(CWriter& writer) const override;
    bool ReadField(CReader& reader, int32_t key) override;

    int32_t m_MachineId = 0;
};

class CPlayerKickedCommand
    : public CMarrunMultiplayerCommandHelper<CPlayerKickedCommand, 1500, EMarrunCommandSenders::HostOnly>
{
public:
    CPlayerKickedCommand() = default;
    explicit CPlayerKickedCommand(int32_t machineId) : m_MachineId(machineId) {}

    bool IsValidCommand(std::string* reason) const { return m_MachineId > MARRUN_MACHINE_SERVER; }
    // On every machine but the kicked one.
    void Execute() override;
    void WriteFields(CWriter& writer) const override;
    bool ReadField(CReader& reader, int32_t key) override;

    int32_t m_MachineId = 0;
};

class CSetPlayableCommand
    : public CMarrunMultiplayerCommandHelper<CSetPlayableCommand, 10092, EMarrunCommandSenders::OwnMachine>
{
public:
    CSetPlayableCommand() = default;
    CSetPlayableCommand(int32_t playableId, int32_t machineId, bool leaveAiOn);

    int32_t GetNamedMachine() const { return m_MachineId; }
    // A real machine, and a playable no other machine holds unless the requester observes.
    bool IsValidCommand(std::string* reason) const;
    void Execute() override;
    void WriteFields(CWriter& writer) const override;
    bool ReadField(CReader& reader, int32_t key) override;
    int32_t GetPlayableId() const { return static_cast<int32_t>(m_Playable); }

    int32_t m_MachineId = 0;
    uint32_t m_Playable = 0;
    bool m_LeaveAiOn = false;
};

class CSetObserverCommand
    : public CMarrunMultiplayerCommandHelper<CSetObserverCommand, 1471, EMarrunCommandSenders::OwnMachine>
{
public:
    CSetObserverCommand() = default;
    CSetObserverCommand(int32_t machineId, bool flag) : m_MachineId(machineId), m_Flag(flag) {}

    int32_t GetNamedMachine() const { return m_MachineId; }
    bool IsValidCommand(std::string* reason) const { return m_MachineId >= 0; }
    void Execute() override;
    void WriteFields(CWriter& writer) const override;
    bool ReadField(CReader& reader, int32_t key) override;

    int32_t m_MachineId = -1;
    bool m_Flag = false;
};

class CSetReadyStatusCommand
    : public CMarrunMultiplayerCommandHelper<CSetReadyStatusCommand, 12248, EMarrunCommandSenders::OwnMachine>
{
public:
    CSetReadyStatusCommand() = default;
    CSetReadyStatusCommand(int32_t machineId, bool status) : m_MachineId(machineId), m_Status(status) {}

    int32_t GetNamedMachine() const { return m_MachineId; }
    // The player exists.
    bool IsValidCommand(std::string* reason) const;
    void Execute() override;
    void WriteFields(CWriter& writer) const override;
    bool ReadField(CReader& reader, int32_t key) override;

    int32_t m_MachineId = -1;
    bool m_Status = false;
};

// The commands that name one machine and nothing else.
template <typename TCommand, int32_t TType, EMarrunCommandSenders TSenders>
class CMarrunMachineCommand : public CMarrunMultiplayerCommandHelper<TCommand, TType, TSenders>
{
public:
    int32_t GetNamedMachine() const { return m_MachineId; }
    void WriteFields(CWriter& writer) const override { WriteCommandInt(writer, MARRUN_TOKEN_MACHINE_ID, m_MachineId); }
    bool ReadField(CReader& reader, int32_t key) override;

    int32_t m_MachineId = -1;
};

class CSetPlayerHereCommand
    : public CMarrunMachineCommand<CSetPlayerHereCommand, 681, EMarrunCommandSenders::OwnMachine>
{
public:
    CSetPlayerHereCommand() = default;
    explicit CSetPlayerHereCommand(int32_t machineId) { m_MachineId = machineId; }
    void Execute() override;
};

class CSetDoneReplayingCommandsCommand
    : public CMarrunMachineCommand<CSetDoneReplayingCommandsCommand, 682, EMarrunCommandSenders::OwnMachine>
{
public:
    CSetDoneReplayingCommandsCommand() = default;
    explicit CSetDoneReplayingCommandsCommand(int32_t machineId) { m_MachineId = machineId; }
    void Execute() override;
};

class CUpdateLocalPlayerIdCommand
    : public CMarrunMachineCommand<CUpdateLocalPlayerIdCommand, 1466, EMarrunCommandSenders::Anyone>
{
public:
    CUpdateLocalPlayerIdCommand() { m_MachineId = 0; }
    explicit CUpdateLocalPlayerIdCommand(int32_t machineId) { m_MachineId = machineId; }
    // Only while the session is disconnected; the in-game logic executes it directly otherwise.
    bool IsValidCommand(std::string* reason) const;
    int32_t GetNamedMachine() const { return MARRUN_MACHINE_BROADCAST; }
    void Execute() override;
};

class CSetPreparationLobbyCommand
    : public CMarrunMultiplayerCommandHelper<CSetPreparationLobbyCommand, 12249, EMarrunCommandSenders::HostOnly>
{
public:
    CSetPreparationLobbyCommand() = default;
    explicit CSetPreparationLobbyCommand(bool status) : m_Status(status) {}

    void Execute() override;
    void WriteFields(CWriter& writer) const override;
    bool ReadField(CReader& reader, int32_t key) override;

    bool m_Status = false;
};

class CStartGameCommand
    : public CMarrunMultiplayerCommandHelper<CStartGameCommand, 1426, EMarrunCommandSenders::HostOnly>
{
public:
    void Execute() override;
    void WriteFields(CWriter& writer) const override {}
    bool ReadField(CReader& reader, int32_t key) override;
};

// Actions and helpers of the family -----------------------------------------------------------------------------------

// Lets a machine that lost its session carry on alone as machine 1. While the session is still connected or
// disconnecting the machine id stays (logged), and the rest is done once the session has disconnected.
void ReturnToLocalSession();
// Sends the current idler "goto_frontend".
void SendGotoFrontend();
// True while the application's current idler is the in-game one.
bool IsInGameIdlerActive();

// Sends the current idler an event, or a {event, value} message; nothing without an idler.
void SendIdlerEvent(int32_t id, int32_t argument, void* data);
bool SendIdlerMessage(int32_t id, int32_t value);
// Posts the command with the attributes and receiver through the session's post rule.
bool PostControlCommand(CMarrunCommandBase* command, uint8_t attributes, int32_t receiver = MARRUN_MACHINE_BROADCAST);
// A popup of the family: localised title and text (with NAME when given), the default or given button texts,
// keep open while the in-game idler runs.
SMarrunMessageData MakeMultiplayerPopup(const char* titleKey, const char* textKey, const std::string& name = {});
// The popup of a machine that lost its session: play on alone (ReturnToLocalSession) or go to the front end.
SMarrunMessageData MakeSessionLostPopup(const char* titleKey, const char* textKey, const std::string& name = {});
// Appends the description to the application's message queue.
void QueueMultiplayerPopup(const SMarrunMessageData& data);
// "yes" or "no".
const char* YesNo(bool value);

// The roster lock of the family: the game-state lock for the command side, then the player list. Null players
// without an application.
class CMarrunRosterLock
{
public:
    explicit CMarrunRosterLock(const char* site);
    ~CMarrunRosterLock();
    CMarrunRosterLock(const CMarrunRosterLock&) = delete;
    CMarrunRosterLock& operator=(const CMarrunRosterLock&) = delete;

    CMarrunPlayers* GetPlayers() const { return m_Players; }

private:
    CGameStateLockGuard m_Guard;
    CMarrunApplication* m_Application;
    CMarrunPlayers* m_Players;
};
