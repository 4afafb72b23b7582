#include "marrun_synchronization_manager.h"

#include "dlc_manager.h"
#include "files/file.h"
#include "files/virtualfilesystem.h"
#include "marrun_application.h"
#include "marrun_gamestate.h"
#include "marrun_idler.h"
#include "marrun_players.h"
#include "marrun_session.h"
#include "marrun_session_log.h"
#include "marrun_telemetry.h"
#include "parser/keyword_table.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "parser/writer.h"
#include "qel_deterministic_random.h"
#include "qel_launch_flags.h"
#include "qel_random_log.h"
#include "qel_telemetry_batch.h"
#include "settings/qel_commandline.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace
{
std::atomic<CMarrunSynchronizationManagerBase*> s_Manager{nullptr};

constexpr size_t kFolderNamePrefix = 16;
constexpr size_t kFolderNameMax = 100;
constexpr size_t kCopyBlock = 65536;

std::string JoinNames(const CQelArray<std::string>& names)
{
    std::string joined;
    for (const std::string& name : names)
    {
        if (!joined.empty())
            joined += "_";
        joined += name;
    }
    return joined;
}

// Writes a text file of the user folder; a failure is logged and the dump goes on.
void WriteDumpText(const std::string& path, const std::string& text)
{
    try
    {
        CArchiveFile file(path, FILE_MODE_RAW, 1);
        file.Write(text.data(), text.size());
    }
    catch (const CFileException& exception)
    {
        QEL_LOG_ERROR("%s", exception.Describe().c_str());
    }
}

// Copies a file in blocks; false when the source cannot be opened.
bool CopyDumpFile(const std::string& from, const std::string& to)
{
    if (!VfsExists(from.c_str()))
        return false;
    try
    {
        CArchiveFile source(from, FILE_MODE_RAW, 0);
        CArchiveFile target(to, FILE_MODE_RAW, 1);
        std::vector<uint8_t> block(kCopyBlock);
        int64_t left = source.Length();
        while (left > 0)
        {
            const size_t count = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(block.size())));
            if (!source.Read(block.data(), count))
                break;
            target.Write(block.data(), count);
            left -= static_cast<int64_t>(count);
        }
        return true;
    }
    catch (const CFileException& exception)
    {
        QEL_LOG_ERROR("%s", exception.Describe().c_str());
        return false;
    }
}
}  // namespace

// Desynchronised checksums ----------------------------------------------------------------------------------------------

void SDesynchronizedChecksums::WriteMembers(CWriter& writer) const
{
    writer.WriteIntList(MARRUN_TOKEN_INDICES, m_Indices);
    writer.WriteStringList(MARRUN_TOKEN_VALUES, m_Values);
}

bool SDesynchronizedChecksums::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case MARRUN_TOKEN_INDICES: return reader.ReadIntList(m_Indices);
    case MARRUN_TOKEN_VALUES: return reader.ReadStringList(m_Values);
    default: reader.ReportUnexpectedToken(); return false;
    }
}

// The manager ---------------------------------------------------------------------------------------------------------

CMarrunSynchronizationManagerBase* GetSynchronizationManager()
{
    return s_Manager.load();
}

void SetSynchronizationManager(CMarrunSynchronizationManagerBase* manager)
{
    s_Manager.store(manager);
}

int32_t CMarrunSynchronizationManagerBase::RegisterChecksum(const std::string& name, TMarrunChecksumFunction function)
{
    m_Names.push_back(name);
    m_Functions.push_back(std::move(function));
    m_Enabled.push_back(1);
    return static_cast<int32_t>(m_Functions.size()) - 1;
}

void CMarrunSynchronizationManagerBase::RegisterSharedChecksums()
{
    RegisterChecksum("RANDOM_COUNT", [](const CMarrunGameStateBase&) {
        return static_cast<int32_t>(GetDeterministicRandomState().m_Count);
    });
    RegisterChecksum("RANDOM_SEED", [](const CMarrunGameStateBase&) {
        return static_cast<int32_t>(GetDeterministicRandomState().m_Seed);
    });
    RegisterChecksum("MODIFIERS", [](const CMarrunGameStateBase& gameState) {
        return static_cast<int32_t>(gameState.GetModifierChecksum());
    });
    const CQelCommandLine* commandLine = GetCommandLine();
    if (commandLine && commandLine->HasOption("randomlog_oos"))
    {
        RegisterChecksum("RANDOMLOG", [](const CMarrunGameStateBase&) {
            const uint32_t frame = CRandomLog::Get().GetCurrentFrame();
            return static_cast<int32_t>(CRandomLog::Get().FrameChecksum(frame > 0 ? frame - 1 : 0));
        });
    }
}

void CMarrunSynchronizationManagerBase::SetChecksumEnabled(int32_t index, bool enabled)
{
    if (index >= 0 && index < static_cast<int32_t>(m_Enabled.size()))
        m_Enabled[static_cast<size_t>(index)] = enabled ? 1 : 0;
}

int32_t CMarrunSynchronizationManagerBase::CountPlayers(int32_t* observers) const
{
    CMarrunPlayerListReadLock lock(GetMarrunApplication());
    const CMarrunPlayers* players = lock.GetPlayers();
    if (observers)
    {
        *observers = 0;
        for (int32_t index = 0; players && index < players->GetSize(); ++index)
        {
            if (players->GetAt(index)->m_Flags & MARRUN_PLAYER_FLAG_OBSERVER)
                ++*observers;
        }
    }
    return players ? players->GetSize() : 0;
}

void CMarrunSynchronizationManagerBase::OnDailyTick(const std::vector<int32_t>& hostChecksums,
                                                    const CMarrunGameStateBase& gameState, bool compare)
{
    if (CountPlayers(nullptr) > 1)
    {
        if (IsGameStarted() && compare)
        {
            m_DumpWritten = false;
            if (!m_SkipNextComparison && !hostChecksums.empty())
                CompareChecksums(hostChecksums, gameState);
            m_SkipNextComparison = false;
        }
        RecomputeChecksums(gameState);
    }
    ++m_TickCount;
}

void CMarrunSynchronizationManagerBase::RecomputeChecksums(const CMarrunGameStateBase& gameState)
{
    m_CurrentChecksums.assign(m_Functions.size(), 0);
    for (size_t index = 0; index < m_Functions.size(); ++index)
    {
        if (m_Enabled[index])
            m_CurrentChecksums[index] = m_Functions[index](gameState);
    }
}

void CMarrunSynchronizationManagerBase::CompareChecksums(const std::vector<int32_t>& hostChecksums,
                                                         const CMarrunGameStateBase& gameState)
{
    if (m_OutOfSync || hostChecksums == m_CurrentChecksums)
        return;
    QEL_LOG_ERROR("Out of sync! Dumping checksums");
    size_t width = 0;
    for (const std::string& name : m_Names)
        width = std::max(width, name.size());
    SDesynchronizedChecksums desynchronized;
    const size_t common = std::min(hostChecksums.size(), m_CurrentChecksums.size());
    for (size_t index = 0; index < common; ++index)
    {
        const std::string& name = index < m_Names.size() ? m_Names[index] : std::string();
        const uint32_t host = static_cast<uint32_t>(hostChecksums[index]);
        const uint32_t local = static_cast<uint32_t>(m_CurrentChecksums[index]);
        const bool mismatch = host != local;
        QEL_LOG_ERROR("%s%s: [%u - %u]%s", std::string(width - std::min(width, name.size()), ' ').c_str(), name.c_str(),
                      host, local, mismatch ? " <<< Mismatch!" : "");
        if (mismatch)
        {
            desynchronized.m_Indices.Add(static_cast<int32_t>(index));
            desynchronized.m_Values.Add(name);
        }
    }
    m_OutOfSync = true;
    if (CMarrunIdler* idler = GetCurrentMarrunIdler())
        idler->PostIdlerEvent(MARRUN_EVENT_CLIENT_DESYNCHRONIZED, 0, &desynchronized);

    int32_t observers = 0;
    const int32_t players = CountPlayers(&observers);
    STelemetryBatch batch(GetSessionTelemetryHandle());
    AddTelemetryEvent(batch, "oos");
    AddTelemetryEventField(batch, "variant", "");
    AddTelemetryEventField(batch, "playthrough_id", gameState.GetPlaythroughId().c_str());
    AddTelemetryEventField(batch, "players", std::to_string(players).c_str());
    AddTelemetryEventField(batch, "error_code", JoinNames(desynchronized.m_Values).c_str());
    AddTelemetryEventField(batch, "mods", GetDLCManager().GetEnabledMods().IsEmpty() ? "0" : "1");
    AddTelemetryEventField(batch, "game_date", gameState.GetDate().ToNumericString().c_str());
    AddTelemetryEventField(batch, "state", gameState.IsLoadedFromSave() ? "load" : "new");
    AddTelemetryEventField(batch, "observers", std::to_string(observers).c_str());
    AddTelemetryEventField(batch, "mp_id", GetMarrunSession().GetServerIdText().c_str());
    FlushAndFreeTelemetryBatch(batch);
}

void CMarrunSynchronizationManagerBase::AfterDailyTick()
{
    CRandomLog& randomLog = CRandomLog::Get();
    randomLog.BeginFrame(static_cast<uint32_t>(m_TickCount));
    if (m_OutOfSync)
        return;
    const int32_t frames = static_cast<int32_t>(GetOOSCheckGlobals().m_RandomLogFrames);
    int32_t keep = std::max(0, m_TickCount - frames);
    {
        CMarrunPlayerListReadLock lock(GetMarrunApplication());
        if (const CMarrunPlayers* players = lock.GetPlayers())
        {
            for (int32_t index = 0; index < players->GetSize(); ++index)
            {
                const CMarrunPlayer* player = players->GetAt(index);
                if (player->m_Id != players->GetLocalPlayerId())
                    keep = std::min(keep, std::max(0, player->m_Tick - frames));
            }
        }
    }
    randomLog.DropFramesBefore(static_cast<uint32_t>(keep));
}

void CMarrunSynchronizationManagerBase::ResetForHotJoin()
{
    m_OutOfSync = false;
    m_DumpWritten = false;
    m_CurrentChecksums.clear();
    m_SkipNextComparison = true;
}

// The dump ------------------------------------------------------------------------------------------------------------

std::string MakeOutOfSyncFolderName(const std::string& name, const CQelArray<int32_t>& indices)
{
    std::string folder = name.substr(0, std::min(name.size(), kFolderNamePrefix));
    for (int32_t index : indices)
    {
        folder += '_';
        folder += std::to_string(index);
    }
    if (folder.size() > kFolderNameMax)
        folder.resize(kFolderNameMax);
    std::string kept;
    for (const char character : folder)
    {
        const bool allowed = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
                             (character >= '0' && character <= '9') || character == '_' || character == '-';
        if (allowed)
            kept += character;
    }
    while (!kept.empty() && kept.back() == '_')
        kept.pop_back();
    return kept.empty() ? std::string("unnamed") : kept;
}

std::string DumpOutOfSync(CMarrunSynchronizationManagerBase& manager, uint32_t oosMachineId, uint32_t localMachineId,
                          const SDesynchronizedChecksums& checksums, const std::string& name, int32_t oosFrame)
{
    CGameStateLockGuard guard(GAME_STATE_ACCESS_COMMAND, 1, MARRUN_GAME_STATE_SITE);
    GetGlobalLogger()->Flush();

    const std::string folderName = MakeOutOfSyncFolderName(name, checksums.m_Indices);
    const std::string folder = "oos/" + folderName;
    VfsCreateFolderChain((folder + "/").c_str());
    const std::string local = std::to_string(localMachineId);

    try
    {
        CArchiveFile file(folder + "/savegame_oos_machineid_" + local + ".oos", FILE_MODE_TEXT, 1);
        CWriter writer(&file);
        manager.WriteSaveGame(writer);
    }
    catch (const CFileException& exception)
    {
        QEL_LOG_ERROR("%s", exception.Describe().c_str());
    }

    const int32_t frames = static_cast<int32_t>(GetOOSCheckGlobals().m_RandomLogFrames);
    const int32_t startFrame = oosFrame < frames ? 0 : oosFrame - frames;
    QEL_LOG_DEBUG("OOSFrame: %d", oosFrame);
    QEL_LOG_DEBUG("StartFrame: %d", startFrame);
    char randomLogPath[512];
    char callStackPath[512];
    std::snprintf(randomLogPath, sizeof(randomLogPath), "%s/randomlog_%u.log", folder.c_str(), localMachineId);
    std::snprintf(callStackPath, sizeof(callStackPath), "%s/callstacks_%u.log", folder.c_str(), localMachineId);
    CRandomLog::Get().Dump(static_cast<uint32_t>(startFrame), randomLogPath, callStackPath);

    std::string tokens;
    const SScriptToken* table = GetKeywordTokenTable();
    for (int32_t index = 0; index < KEYWORD_TOKEN_COUNT; ++index)
        tokens += std::string(table[index].GetText()) + " " + std::to_string(table[index].m_Type) + "\n";
    CTokenTreeContainer& tree = GetTokenTree();
    for (int32_t id = tree.GetHighestStaticId() + 1; id < tree.GetTableSize(); ++id)
    {
        const std::string& text = tree.GetTokenText(id);
        if (!text.empty())
            tokens += text + " " + std::to_string(id) + "\n";
    }
    WriteDumpText(folder + "/tokens_" + local + ".tok", tokens);

    std::string metadata = "oos_folder_name:" + folderName + "\n";
    metadata += "oos_machine_id:" + std::to_string(oosMachineId) + "\n";
    metadata += "local_machine_id:" + local + "\n";
    metadata += "all_checksums:" + JoinNames(checksums.m_Values) + "\n";
    metadata += "oos_checksums:\n";
    for (int32_t index = 0; index < checksums.m_Indices.GetSize(); ++index)
    {
        const std::string value = index < checksums.m_Values.GetSize() ? checksums.m_Values[index] : std::string();
        metadata += std::to_string(checksums.m_Indices[index]) + ":" + value + "\n";
    }
    WriteDumpText(folder + "/oos_metadata_" + local + ".txt", metadata);

    std::string prefix;
    std::string postfix;
    if (const CQelCommandLine* commandLine = GetCommandLine())
    {
        commandLine->FindOptionValue("logprefix", prefix);
        commandLine->FindOptionValue("logpostfix", postfix);
    }
    // A log that does not exist (there is no "qelmp" log on this platform) is passed over; the others and the
    // game's own files are still written.
    for (const char* logName : MARRUN_OOS_DUMP_LOGS)
    {
        const std::string source = "logs/" + prefix + logName + postfix + ".log";
        if (!CopyDumpFile(source, folder + "/" + logName + "_" + local + ".log"))
            QEL_LOG_DEBUG("Out-of-sync dump: no log \"%s\" to copy", source.c_str());
    }
    manager.WriteExtraDump(oosMachineId, localMachineId, folder);
    return folder;
}
