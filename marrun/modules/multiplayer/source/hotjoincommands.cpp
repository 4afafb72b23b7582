#include "source/hotjoincommands.h"

#include "files/qel_md5.h"
#include "marrun_application.h"
#include "marrun_connections_handler.h"
#include "marrun_message_queue.h"
#include "marrun_players.h"
#include "marrun_session.h"
#include "marrun_session_log.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "platform_local_date.h"
#include "qel_localize.h"
#include "qel_program.h"
#include "qel_random_log.h"
#include "source/multiplayer.h"

namespace
{
constexpr int32_t kTokenId = 11;
constexpr int32_t kTokenData = 240;
constexpr int32_t kTokenOosSettings = 683;
constexpr int32_t kTokenTick = 901;
constexpr int32_t kTokenPauseGame = 1260;
constexpr int32_t kTokenHash = 1467;
constexpr int32_t kTokenTickCount = 1490;
constexpr int32_t kTokenCharacter = 10060;
constexpr int32_t kTokenFlags = 10117;
constexpr int32_t kTokenPlayers = 10829;
constexpr int32_t kTokenChecksums = 10946;
constexpr uint32_t kNoCharacter = 0xFFFFFFFFu;

const SMarrunCommandRegistrar<CAcceptHotJoinCommand> s_AcceptHotJoin;
const SMarrunCommandRegistrar<CSavegameTransferInitCommand> s_TransferInit;
const SMarrunCommandRegistrar<CSyncPlayersCommand> s_SyncPlayers;
const SMarrunCommandRegistrar<CHotJoinSyncCommand> s_HotJoinSync;
const SMarrunCommandRegistrar<CSyncOosSettingsCommand> s_SyncOosSettings;
const SMarrunCommandRegistrar<CClientOOSDetected> s_ClientOosDetected;

bool IsRandomLogInUse()
{
    const SOOSCheckGlobals& globals = GetOOSCheckGlobals();
    return globals.m_RandomLog || globals.m_HotJoinLogging;
}

bool HasGraphics()
{
    const CQelProgram* program = GetProgram();
    return program && program->HasGraphics();
}
}  // namespace

// CAcceptHotJoinCommand -----------------------------------------------------------------------------------------------

void CAcceptHotJoinCommand::Execute()
{
    MARRUN_MP_INFO("Accepting hotjoin");
    CMarrunSession& session = GetMarrunSession();
    session.SetExecuteCommands(false);
    session.SetRecordCommands(true);
}

bool CAcceptHotJoinCommand::ReadField(CReader& reader, int32_t key)
{
    reader.ReportUnexpectedToken();
    return false;
}

// CSavegameTransferInitCommand ----------------------------------------------------------------------------------------

void CSavegameTransferInitCommand::Execute()
{
    MARRUN_MP_INFO("Init save transfer to machine ID: %d", m_Receiver);
    if (CMarrunIdler* idler = GetCurrentMarrunIdler())
    {
        SMarrunFileTransferInitMessage message(m_Key);
        idler->HandleEvent(message);
    }
}

bool CSavegameTransferInitCommand::ReadField(CReader& reader, int32_t key)
{
    bool good = true;
    if (m_Key.ReadField(reader, key, good))
        return good;
    reader.ReportUnexpectedToken();
    return false;
}

// CSyncPlayersCommand -------------------------------------------------------------------------------------------------

CSyncPlayersCommand::CSyncPlayersCommand(const CMarrunPlayers& players)
{
    for (const CMarrunPlayer* player : players.GetPlayers())
    {
        m_MachineIds.Add(static_cast<uint32_t>(player->m_Id));
        m_Names.Add(player->m_Name);
        const CMarrunPlayable& playable = GetPlayable(*player);
        const bool controls = player->m_PlayableIndex != -1 && player->m_PlayableSource;
        m_Characters.Add(controls ? static_cast<uint32_t>(playable.GetPlayableId()) : kNoCharacter);
        m_Flags.Add(player->m_Flags);
    }
}

bool CSyncPlayersCommand::IsValidCommand(std::string* reason) const
{
    const int32_t count = m_MachineIds.GetSize();
    // Every list is read entry by entry alongside the machine ids: a shorter one would be read past its end.
    if (count == 0 || m_Names.GetSize() != count || m_Characters.GetSize() != count || m_Flags.GetSize() < count)
    {
        MARRUN_MP_ERROR("Refused sync_players_command from machine ID: %d: its lists hold %d, %d, %d and %d entries",
                        m_Sender, count, m_Names.GetSize(), m_Characters.GetSize(), m_Flags.GetSize());
        return false;
    }
    if (count > MARRUN_MAX_SYNCED_PLAYERS)
    {
        MARRUN_MP_ERROR("Refused sync_players_command from machine ID: %d: %d players, at most %d", m_Sender, count,
                        MARRUN_MAX_SYNCED_PLAYERS);
        return false;
    }
    for (uint32_t machineId : m_MachineIds)
    {
        if (machineId == 0 || machineId > static_cast<uint32_t>(MARRUN_MAX_MACHINE_ID))
        {
            MARRUN_MP_ERROR("Refused sync_players_command from machine ID: %d: machine ID %u is no machine", m_Sender,
                            machineId);
            return false;
        }
    }
    return true;
}

void CSyncPlayersCommand::Execute()
{
    CMarrunRosterLock roster(MARRUN_GAME_STATE_SITE);
    CMarrunPlayers* players = roster.GetPlayers();
    MARRUN_MP_INFO("CSyncPlayersCommand, sender: %d, # existing players: %d, # new players: %d", m_Sender,
                   players ? players->GetSize() : 0, m_MachineIds.GetSize());
    if (!players)
        return;
    players->DeleteAllPlayers();
    for (int32_t index = 0; index < m_MachineIds.GetSize(); ++index)
    {
        const int32_t machineId = static_cast<int32_t>(m_MachineIds[index]);
        CAddPlayer add(m_Names[index], machineId, false);
        add.m_Sender = m_Sender;
        add.Execute();
        if (CMarrunPlayer* player = players->FindById(machineId))
            player->m_Flags = static_cast<uint16_t>(m_Flags[index]);
        if (m_Characters[index] != kNoCharacter)
        {
            CSetPlayableCommand playable(static_cast<int32_t>(m_Characters[index]), machineId, false);
            playable.m_Sender = m_Sender;
            playable.Execute();
        }
    }
}

void CSyncPlayersCommand::WriteFields(CWriter& writer) const
{
    writer.WriteUnsignedList(MARRUN_TOKEN_MACHINE_ID, m_MachineIds);
    // Names are quoted in the text form too: a bare name with a blank would read back as two names.
    writer.WriteStringList(kTokenPlayers, m_Names);
    writer.WriteUnsignedList(kTokenCharacter, m_Characters);
    writer.WriteIntList(kTokenFlags, m_Flags);
}

bool CSyncPlayersCommand::ReadField(CReader& reader, int32_t key)
{
    switch (key)
    {
    case MARRUN_TOKEN_MACHINE_ID: return reader.ReadUnsignedList(m_MachineIds);
    case kTokenPlayers: return reader.ReadStringList(m_Names);
    case kTokenCharacter: return reader.ReadUnsignedList(m_Characters);
    case kTokenFlags: return reader.ReadIntList(m_Flags);
    default: reader.ReportUnexpectedToken(); return false;
    }
}

// CHotJoinSyncCommand -------------------------------------------------------------------------------------------------

void CHotjoinSyncData::WriteMembers(CWriter& writer) const
{
    writer.WriteIntList(kTokenId, m_Ids);
    WriteCommandUnsigned(writer, kTokenTick, m_Tick);
    WriteCommandBool(writer, kTokenPauseGame, m_PauseGame);
}

bool CHotjoinSyncData::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case kTokenId: return reader.ReadIntList(m_Ids);
    case kTokenTick: return reader.GetUnsignedValue(m_Tick);
    case kTokenPauseGame: return reader.GetBoolValue(m_PauseGame);
    default: reader.ReportUnexpectedToken(); return false;
    }
}

CHotJoinSyncCommand::CHotJoinSyncCommand(const CQelArray<int32_t>& ids, uint32_t tick, bool pauseGame)
{
    m_Data.m_Ids = ids;
    m_Data.m_Tick = tick;
    m_Data.m_PauseGame = pauseGame;
}

void CHotJoinSyncCommand::Execute()
{
    MARRUN_MP_INFO("Syncing hotjoin data");
    SendIdlerEvent(MARRUN_EVENT_HOTJOIN_SYNC, 0, &m_Data);
    if (CMarrunSynchronizationManagerBase* manager = GetSynchronizationManager())
        manager->ResetForHotJoin();
}

void CHotJoinSyncCommand::WriteFields(CWriter& writer) const
{
    WriteCommandRecord(writer, kTokenData, m_Data);
}

bool CHotJoinSyncCommand::ReadField(CReader& reader, int32_t key)
{
    if (key == kTokenData)
        return ReadCommandRecord(reader, m_Data);
    reader.ReportUnexpectedToken();
    return false;
}

// CSyncOosSettingsCommand ---------------------------------------------------------------------------------------------

void CSyncOosSettingsCommand::Execute()
{
    MARRUN_MP_INFO("Syncing OOS settings");
    GetOOSCheckSettings() = m_Settings;
    m_Settings.ApplyToGlobals();
    CRandomLog& randomLog = CRandomLog::Get();
    randomLog.Reset();
    const bool inUse = IsRandomLogInUse();
    if (inUse)
    {
        randomLog.SetStackDepth(m_Settings.m_RandomLogStack);
        const CMarrunSynchronizationManagerBase* manager = GetSynchronizationManager();
        const uint32_t tick = manager ? static_cast<uint32_t>(manager->GetTickCount()) : 0;
        randomLog.BeginFrame(tick);
        MARRUN_MP_INFO("Setting randomlog frame to: %u", tick);
        randomLog.SetFlags(randomLog.GetFlags() | RANDOM_LOG_FLAG_ON);
    }
    PrintStatusLine(std::string("Using Random Log: ") + (inUse ? "True" : "False"));
    PrintStatusLine(std::string("Using Deep Scans: ") + (m_Settings.m_DeepSyncScan ? "True" : "False"));
}

void CSyncOosSettingsCommand::WriteFields(CWriter& writer) const
{
    WriteCommandRecord(writer, kTokenOosSettings, m_Settings);
}

bool CSyncOosSettingsCommand::ReadField(CReader& reader, int32_t key)
{
    if (key == kTokenOosSettings)
        return ReadCommandRecord(reader, m_Settings);
    reader.ReportUnexpectedToken();
    return false;
}

// CClientOOSDetected --------------------------------------------------------------------------------------------------

std::string MakeOutOfSyncHash(const int32_t (&calendar)[9], const SDesynchronizedChecksums& checksums)
{
    MD5 digest;
    uint8_t bytes[sizeof(calendar)];
    // Little-endian, as the fields lie in memory on every machine this runs on.
    for (size_t index = 0; index < 9; ++index)
    {
        const uint32_t value = static_cast<uint32_t>(calendar[index]);
        for (size_t byte = 0; byte < 4; ++byte)
            bytes[index * 4 + byte] = static_cast<uint8_t>(value >> (8 * byte));
    }
    digest.update(bytes, sizeof(bytes));
    for (const std::string& value : checksums.m_Values)
        digest.update(value.data(), static_cast<uint32_t>(value.size()));
    digest.finalize();
    char hex[33];
    return digest.hex_digest(hex);
}

CClientOOSDetected::CClientOOSDetected(int32_t machineId, const SDesynchronizedChecksums& checksums, uint32_t tickCount)
    : m_MachineId(machineId), m_Checksums(checksums), m_TickCount(tickCount)
{
    const SPlatformCalendarTime now = PlatformGetLocalCalendarTime();
    m_Hash = MakeOutOfSyncHash(now.m_Fields, m_Checksums);
}

void CClientOOSDetected::Execute()
{
    const uint32_t localMachine = GetMarrunSession().GetMachineId();
    if (CMarrunSynchronizationManagerBase* manager = GetSynchronizationManager())
    {
        if (!manager->IsDumpWritten())
        {
            manager->SetDumpWritten(true);
            DumpOutOfSync(*manager, static_cast<uint32_t>(m_MachineId), localMachine, m_Checksums, m_Hash,
                          static_cast<int32_t>(m_TickCount));
        }
    }
    SMarrunMessageData popup;
    {
        CMarrunPlayerListReadLock lock(GetMarrunApplication());
        const CMarrunPlayer* player = lock.GetPlayers() ? lock.GetPlayers()->FindById(m_MachineId) : nullptr;
        popup.m_Title = player ? player->m_Name : "Unknown";
    }
    popup.m_Text = LocalizeKey("MARRUN_MULTIPLAYER_GUI_OOS_DETECTED");
    for (const std::string& value : m_Checksums.m_Values)
        popup.m_Text += "\n" + value;
    popup.m_AcceptText = LocalizeKey("MARRUN_MULTIPLAYER_GUI_POPUP_ACCEPT");
    popup.m_DeclineText = LocalizeKey("MARRUN_MULTIPLAYER_GUI_POPUP_DECLINE");
    if (m_MachineId == static_cast<int32_t>(localMachine))
    {
        popup.m_AcceptText = LocalizeKey("MARRUN_MULTIPLAYER_GUI_HOST_LEFT_ACCEPT");
        popup.m_DeclineText = LocalizeKey("MARRUN_MULTIPLAYER_GUI_HOST_LEFT_DECLINE");
        if (HasGraphics())
        {
            const int32_t machineId = m_MachineId;
            popup.m_OnAccept = [machineId]() { LeaveSessionAndContinue(machineId); };
            popup.m_OnDecline = &SendGotoFrontend;
        }
    }
    popup.m_KeepOpen = &IsInGameIdlerActive;
    QueueMultiplayerPopup(popup);
}

void CClientOOSDetected::WriteFields(CWriter& writer) const
{
    WriteCommandInt(writer, MARRUN_TOKEN_MACHINE_ID, m_MachineId);
    WriteCommandString(writer, kTokenHash, m_Hash);
    WriteCommandRecord(writer, kTokenChecksums, m_Checksums);
    WriteCommandUnsigned(writer, kTokenTickCount, m_TickCount);
}

bool CClientOOSDetected::ReadField(CReader& reader, int32_t key)
{
    switch (key)
    {
    case MARRUN_TOKEN_MACHINE_ID: return reader.GetIntValue(m_MachineId);
    case kTokenHash: return reader.GetStringValue(m_Hash);
    case kTokenChecksums: return ReadCommandRecord(reader, m_Checksums);
    case kTokenTickCount: return reader.GetUnsignedValue(m_TickCount);
    default: reader.ReportUnexpectedToken(); return false;
    }
}

void LeaveSessionAndContinue(int32_t machineId)
{
    PostControlCommand(new CRemovePlayerCommand(machineId, false), MARRUN_CONTROL_ATTRIBUTES);
    {
        CGameStateLockGuard guard(GAME_STATE_ACCESS_COMMAND, 1, MARRUN_GAME_STATE_SITE);
        if (CMarrunApplication* application = GetMarrunApplication())
        {
            application->LockPlayerListForWrite().DeleteAllPlayersExceptLocal();
            application->UnlockPlayerList();
        }
    }
    GetMarrunSession().Disconnect(10000, false, [](int32_t) { ReturnToLocalSession(); });
}
