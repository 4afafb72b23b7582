// The control commands that carry a hot join (a player joining a running game) and the report of a desynchronised
// game. The host sends the hot-join ones; the joining machine records them and applies them after loading the save.
#pragma once

#include "containers/qel_array.h"
#include "marrun_file_transfer.h"
#include "marrun_synchronization_manager.h"
#include "qel_launch_flags.h"
#include "source/controlcommands.h"

#include <cstdint>
#include <string>

class CMarrunPlayers;

// Idler events and messages of these commands (keyword tokens).
constexpr int32_t MARRUN_EVENT_FILETRANSFER_INIT = 10657;
constexpr int32_t MARRUN_EVENT_HOTJOIN_SYNC = 11227;

// A sync of players names at most this many players: every one of them is a machine of the session.
constexpr int32_t MARRUN_MAX_SYNCED_PLAYERS = 4096;

// The message {"filetransfer_init", file name, size, checksum} that starts the download of a save.
struct SMarrunFileTransferInitMessage : public SMarrunIdlerEvent
{
    explicit SMarrunFileTransferInitMessage(const SMarrunFileTransferKey& key)
        : SMarrunIdlerEvent(MARRUN_EVENT_FILETRANSFER_INIT), m_Key(key)
    {
    }

    SMarrunFileTransferKey m_Key;
};

class CAcceptHotJoinCommand
    : public CMarrunMultiplayerCommandHelper<CAcceptHotJoinCommand, 10689, EMarrunCommandSenders::HostOnly>
{
public:
    // Execution off and recording on, until the joining machine replays what it recorded.
    void Execute() override;
    void WriteFields(CWriter& writer) const override {}
    bool ReadField(CReader& reader, int32_t key) override;
};

class CSavegameTransferInitCommand
    : public CMarrunMultiplayerCommandHelper<CSavegameTransferInitCommand, 10939, EMarrunCommandSenders::HostOnly>
{
public:
    CSavegameTransferInitCommand() = default;
    explicit CSavegameTransferInitCommand(const SMarrunFileTransferKey& key) : m_Key(key) {}

    void Execute() override;
    void WriteFields(CWriter& writer) const override { m_Key.Write(writer); }
    bool ReadField(CReader& reader, int32_t key) override;

    SMarrunFileTransferKey m_Key;
};

class CSyncPlayersCommand
    : public CMarrunMultiplayerCommandHelper<CSyncPlayersCommand, 10819, EMarrunCommandSenders::HostOnly>
{
public:
    CSyncPlayersCommand() = default;
    // The players in list order.
    explicit CSyncPlayersCommand(const CMarrunPlayers& players);

    // Parallel lists of one to MARRUN_MAX_SYNCED_PLAYERS entries that name real machines.
    bool IsValidCommand(std::string* reason) const;
    // Rebuilds the player list.
    void Execute() override;
    void WriteFields(CWriter& writer) const override;
    bool ReadField(CReader& reader, int32_t key) override;

    CQelArray<uint32_t> m_MachineIds;
    CQelArray<std::string> m_Names;
    // -1 (4294967295) for a player that controls nothing.
    CQelArray<uint32_t> m_Characters;
    CQelArray<int32_t> m_Flags;
};

// Which machines join, and the tick and pause state of the host's game when the hot join was started.
class CHotjoinSyncData : public CPersistent
{
public:
    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;

    CQelArray<int32_t> m_Ids;
    uint32_t m_Tick = 0;
    bool m_PauseGame = false;
};

class CHotJoinSyncCommand
    : public CMarrunMultiplayerCommandHelper<CHotJoinSyncCommand, 10659, EMarrunCommandSenders::HostOnly>
{
public:
    CHotJoinSyncCommand() = default;
    CHotJoinSyncCommand(const CQelArray<int32_t>& ids, uint32_t tick, bool pauseGame);

    void Execute() override;
    void WriteFields(CWriter& writer) const override;
    bool ReadField(CReader& reader, int32_t key) override;

    CHotjoinSyncData m_Data;
};

class CSyncOosSettingsCommand
    : public CMarrunMultiplayerCommandHelper<CSyncOosSettingsCommand, 684, EMarrunCommandSenders::HostOnly>
{
public:
    CSyncOosSettingsCommand() = default;
    explicit CSyncOosSettingsCommand(const COOSCheckSettings& settings) : m_Settings(settings) {}

    void Execute() override;
    void WriteFields(CWriter& writer) const override;
    bool ReadField(CReader& reader, int32_t key) override;

    COOSCheckSettings m_Settings;
};

class CClientOOSDetected
    : public CMarrunMultiplayerCommandHelper<CClientOOSDetected, 10127, EMarrunCommandSenders::NamedMachine>
{
public:
    CClientOOSDetected() = default;
    // Copies the checksums and makes the report's hash from the local time and their value texts.
    CClientOOSDetected(int32_t machineId, const SDesynchronizedChecksums& checksums, uint32_t tickCount);

    int32_t GetNamedMachine() const { return m_MachineId; }
    // The dump once per report, and a popup.
    void Execute() override;
    void WriteFields(CWriter& writer) const override;
    bool ReadField(CReader& reader, int32_t key) override;

    int32_t m_MachineId = 0;
    std::string m_Hash;
    SDesynchronizedChecksums m_Checksums;
    uint32_t m_TickCount = 0;
};

// The hash of an out-of-sync report: MD5 over the nine calendar fields (36 bytes) and the value texts.
std::string MakeOutOfSyncHash(const int32_t (&calendar)[9], const SDesynchronizedChecksums& checksums);

// The accept action of the out-of-sync popup on the machine that found the mismatch: it leaves the session and
// carries on alone.
void LeaveSessionAndContinue(int32_t machineId);
