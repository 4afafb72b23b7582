// The game's commands: every change to the game state is one, executed on the session thread under the game-state
// lock; and the daily tick, which carries the host's checksums for the out-of-sync check.
#pragma once

#include "marrun_command.h"
#include "marrun_synchronization_manager.h"
#include "parser/token_tree.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CMarrunGameStateBase;

// The running game's state; null while no game runs.
CMarrunGameStateBase* GetGameState();
void SetGameState(CMarrunGameStateBase* gameState);

class CGameCommand
{
public:
    virtual ~CGameCommand() = default;
    virtual void PreExecute(CMarrunGameStateBase& gameState) {}
    virtual void Execute(CMarrunGameStateBase& gameState) = 0;
    virtual void PostExecute(CMarrunGameStateBase& gameState) {}
    virtual bool NeedsGameStateLock() const { return true; }
};

// Statistics of one command type: how often it ran and how long it took in all.
struct SGameCommandStatistics
{
    std::atomic<uint32_t> m_Count{0};
    std::atomic<uint64_t> m_Nanoseconds{0};
};

// Runs the three steps under the game-state lock (when the command needs it), timed into the type's statistics.
void RunGameCommand(CGameCommand& command, int32_t type, SGameCommandStatistics& statistics);

template <typename TCommand, int32_t TType>
class CGameCommandHelper : public CMarrunCommandHelper<TCommand, TType>, public CGameCommand
{
public:
    CGameCommandHelper() : CMarrunCommandHelper<TCommand, TType>(MARRUN_COMMAND_UNRESTRICTED) {}

    bool IsValid(std::string* reason) const override { return GetGameState() != nullptr; }
    void Execute() override { RunGameCommand(*this, TType, s_Statistics); }
    using CGameCommand::Execute;

    static const SGameCommandStatistics& GetStatistics() { return s_Statistics; }

private:
    static inline SGameCommandStatistics s_Statistics;
};

// The game's synchronisation manager: the shared checksums, then the game's own from "VERSION" on; some are
// computed only on check days.
class CGameSynchronizationManager : public CMarrunSynchronizationManagerBase
{
public:
    CGameSynchronizationManager();
    void WriteSaveGame(CWriter& writer) override;
    // Registers a checksum computed only on check days.
    int32_t RegisterCheckDayChecksum(const std::string& name, TMarrunChecksumFunction function);
    void SetCheckDayChecksumsEnabled(bool enabled);

private:
    std::vector<int32_t> m_CheckDayChecksums;
};

constexpr int32_t TIVRA_TOKEN_DAILY_TICK = 10057;
constexpr int32_t TIVRA_TOKEN_CHECKSUMS = 10946;

// One day of the game, posted by the host's clock with the host's current checksums.
class CDailyTickCommand : public CGameCommandHelper<CDailyTickCommand, TIVRA_TOKEN_DAILY_TICK>
{
public:
    // The posting machine's current checksums go with the tick.
    void CaptureChecksums();

    void Execute(CMarrunGameStateBase& gameState) override;
    void WriteFields(CWriter& writer) const override;
    bool ReadField(CReader& reader, int32_t key) override;

    CQelArray<int32_t> m_Checksums;
};

// A check day: every 10th day since 1 January of year 0, or every day with "hard_check".
bool IsChecksumCheckDay(int32_t hourCount, bool hardCheck);
