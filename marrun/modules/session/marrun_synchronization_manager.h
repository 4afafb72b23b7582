// Out-of-sync detection: named checksums over the game state, recomputed each daily tick and compared with the
// host's, and the dump that collects what is needed to find the cause of a difference.
#pragma once

#include "containers/qel_array.h"
#include "parser/persistent.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CMarrunGameStateBase;
class CWriter;

// The idler event that hands the differing checksums to the game.
constexpr int32_t MARRUN_EVENT_CLIENT_DESYNCHRONIZED = 10130;

constexpr int32_t MARRUN_TOKEN_INDICES = 254;
constexpr int32_t MARRUN_TOKEN_VALUES = 10131;

// The logs a dump copies, in order.
constexpr const char* MARRUN_OOS_DUMP_LOGS[] = {"debug",  "error",  "game",        "memory", "message",
                                                "random", "system", "multiplayer", "qelmp",  "dedicated_server"};

struct SDesynchronizedChecksums : public CPersistent
{
    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;

    CQelArray<int32_t> m_Indices;
    CQelArray<std::string> m_Values;
};

using TMarrunChecksumFunction = std::function<int32_t(const CMarrunGameStateBase& gameState)>;

class CMarrunSynchronizationManagerBase
{
public:
    CMarrunSynchronizationManagerBase() = default;
    CMarrunSynchronizationManagerBase(const CMarrunSynchronizationManagerBase&) = delete;
    CMarrunSynchronizationManagerBase& operator=(const CMarrunSynchronizationManagerBase&) = delete;
    virtual ~CMarrunSynchronizationManagerBase() = default;

    // Returns the new function's index; it starts enabled.
    int32_t RegisterChecksum(const std::string& name, TMarrunChecksumFunction function);
    // The shared checksums every game has first: the synchronised random generator's count and seed, the modifiers
    // and, with the option "randomlog_oos", the random log's last finished frame.
    void RegisterSharedChecksums();
    void SetChecksumEnabled(int32_t index, bool enabled);

    // With more than one player: compares the host's values with this machine's (on compared ticks of a started
    // game) and recomputes this machine's; the tick count always grows.
    virtual void OnDailyTick(const std::vector<int32_t>& hostChecksums, const CMarrunGameStateBase& gameState,
                             bool compare);
    // Starts the random log's next frame and lets it forget what no machine will ask for.
    virtual void AfterDailyTick();
    // The game's own files of a dump.
    virtual void WriteExtraDump(uint32_t oosMachineId, uint32_t localMachineId, const std::string& folder) {}
    // The game state as the dump's save.
    virtual void WriteSaveGame(CWriter& writer) = 0;

    void CompareChecksums(const std::vector<int32_t>& hostChecksums, const CMarrunGameStateBase& gameState);
    void RecomputeChecksums(const CMarrunGameStateBase& gameState);
    // What the hot-join synchronisation resets: in sync, no dump, no checksums, the next comparison skipped.
    void ResetForHotJoin();

    const std::vector<int32_t>& GetCurrentChecksums() const { return m_CurrentChecksums; }
    const std::vector<std::string>& GetNames() const { return m_Names; }
    int32_t GetTickCount() const { return m_TickCount; }
    bool IsOutOfSync() const { return m_OutOfSync; }
    bool IsDumpWritten() const { return m_DumpWritten; }
    void SetDumpWritten(bool written) { m_DumpWritten = written; }
    bool IsSkippingNextComparison() const { return m_SkipNextComparison; }

protected:
    // The number of players, and of observers, under the player list's lock.
    virtual int32_t CountPlayers(int32_t* observers) const;

private:
    std::vector<int32_t> m_CurrentChecksums;
    std::vector<std::string> m_Names;
    std::vector<TMarrunChecksumFunction> m_Functions;
    std::vector<uint8_t> m_Enabled;
    int32_t m_TickCount = 0;
    bool m_OutOfSync = false;
    bool m_DumpWritten = false;
    bool m_SkipNextComparison = false;
};

// The game's manager while a game state exists.
CMarrunSynchronizationManagerBase* GetSynchronizationManager();
void SetSynchronizationManager(CMarrunSynchronizationManagerBase* manager);

// The dump folder's name below "oos/": the name's first 16 characters and "_" with each differing index, cut to 100
// characters, without a final "_"; only letters, digits, '_' and '-' are kept, so a name from another machine cannot
// lead anywhere else.
std::string MakeOutOfSyncFolderName(const std::string& name, const CQelArray<int32_t>& indices);

// Writes the dump under "oos/" in the user folder under the game-state lock: the game state, the random log from the
// frames before the reported one, the keyword table, the metadata, copies of the logs and the game's own files.
// Returns the dump folder.
std::string DumpOutOfSync(CMarrunSynchronizationManagerBase& manager, uint32_t oosMachineId, uint32_t localMachineId,
                          const SDesynchronizedChecksums& checksums, const std::string& name, int32_t oosFrame);
