#include "game_command.h"

#include "game_launch_flags.h"
#include "game_version.h"
#include "log/qel_log.h"
#include "marrun_date.h"
#include "marrun_gamestate.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "platform_time.h"
#include "qel_launch_flags.h"
#include "qel_random_log.h"

#include <atomic>
#include <memory>

namespace
{
std::atomic<CMarrunGameStateBase*> s_GameState{nullptr};

const SMarrunCommandRegistrar<CDailyTickCommand> s_DailyTickCommand;
}  // namespace

CMarrunGameStateBase* GetGameState()
{
    return s_GameState.load();
}

void SetGameState(CMarrunGameStateBase* gameState)
{
    s_GameState.store(gameState);
}

void RunGameCommand(CGameCommand& command, int32_t type, SGameCommandStatistics& statistics)
{
    CMarrunGameStateBase* gameState = GetGameState();
    if (!gameState)
        return;
    QEL_LOG_DEBUG("Command: %s", GetTokenText(type).c_str());
    if (GetGameLaunchState().m_LogGameCommands)
        RandomLogPrintf(__FILE__, __LINE__, "Command: %s", GetTokenText(type).c_str());
    const int64_t start = PlatformMonotonicNanoseconds();
    {
        std::unique_ptr<CGameStateLockGuard> guard;
        if (command.NeedsGameStateLock())
            guard = std::make_unique<CGameStateLockGuard>(GAME_STATE_ACCESS_COMMAND, 1, MARRUN_GAME_STATE_SITE);
        command.PreExecute(*gameState);
        command.Execute(*gameState);
        command.PostExecute(*gameState);
    }
    statistics.m_Count.fetch_add(1);
    statistics.m_Nanoseconds.fetch_add(static_cast<uint64_t>(PlatformMonotonicNanoseconds() - start));
}

// The game's synchronisation manager ----------------------------------------------------------------------------------

CGameSynchronizationManager::CGameSynchronizationManager()
{
    RegisterSharedChecksums();
    RegisterChecksum("VERSION", [](const CMarrunGameStateBase&) {
        uint32_t hash = 2166136261u;
        for (const char* at = kGameVersion; *at; ++at)
            hash = (hash ^ static_cast<uint8_t>(*at)) * 16777619u;
        return static_cast<int32_t>(hash);
    });
}

void CGameSynchronizationManager::WriteSaveGame(CWriter& writer)
{
    if (CMarrunGameStateBase* gameState = GetGameState())
        gameState->Write(writer);
}

int32_t CGameSynchronizationManager::RegisterCheckDayChecksum(const std::string& name, TMarrunChecksumFunction function)
{
    const int32_t index = RegisterChecksum(name, std::move(function));
    m_CheckDayChecksums.push_back(index);
    return index;
}

void CGameSynchronizationManager::SetCheckDayChecksumsEnabled(bool enabled)
{
    for (int32_t index : m_CheckDayChecksums)
        SetChecksumEnabled(index, enabled);
}

// The daily tick ----------------------------------------------------------------------------------------------------------

bool IsChecksumCheckDay(int32_t hourCount, bool hardCheck)
{
    const int32_t days = (hourCount - CMarrunDate::HOURS_AT_YEAR_ZERO) / 24;
    return hardCheck || days % 10 == 0;
}

void CDailyTickCommand::CaptureChecksums()
{
    m_Checksums.Clear();
    if (CMarrunSynchronizationManagerBase* manager = GetSynchronizationManager())
    {
        for (int32_t checksum : manager->GetCurrentChecksums())
            m_Checksums.Add(checksum);
    }
}

void CDailyTickCommand::Execute(CMarrunGameStateBase& gameState)
{
    CMarrunSynchronizationManagerBase* manager = GetSynchronizationManager();
    if (!manager)
        return;
    if (auto* gameManager = dynamic_cast<CGameSynchronizationManager*>(manager))
        gameManager->SetCheckDayChecksumsEnabled(
            IsChecksumCheckDay(gameState.GetDate().GetHourCount(), GetOOSCheckGlobals().m_HardCheck));
    const std::vector<int32_t> checksums(m_Checksums.begin(), m_Checksums.end());
    manager->OnDailyTick(checksums, gameState, true);
    manager->AfterDailyTick();
}

void CDailyTickCommand::WriteFields(CWriter& writer) const
{
    writer.WriteIntList(TIVRA_TOKEN_CHECKSUMS, m_Checksums);
}

bool CDailyTickCommand::ReadField(CReader& reader, int32_t key)
{
    if (key == TIVRA_TOKEN_CHECKSUMS)
        return reader.ReadIntList(m_Checksums);
    reader.ReportUnexpectedToken();
    return false;
}
