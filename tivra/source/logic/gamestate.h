// The running game: its managers in their fixed order, its provinces, the queues of delayed events and of decisions
// waiting for a player, the stable random table, and its saved form selected by a section mask.
#pragma once

#include "marrun_date.h"
#include "marrun_gamestate.h"
#include "marrun_top_scope.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CAICombatPredictor;
class CArmyManager;
class CCancellableModifiersManager;
class CCharacterManager;
class CCombatManager;
class CCountryManager;
class CDiplomacyManager;
class CDynamicGameObjectManager;
class CFamilyManager;
class CGameManagerInterface;
class CHordeManager;
class CIronmanManager;
class CJobManager;
class CMarrunEvent;
class CMarrunOnActionList;
class CMercenaryManager;
class CObjectivesManager;
class CPopManager;
class CProvince;
class CReplay;
class CReader;
class CRevoltManager;
class CRoadManager;
class CStateManager;
class CStrikeTeamManager;
class CTradeManager;
class CWriter;

constexpr int32_t kSaveGameVersion = 17975;
constexpr int32_t kStableRandomTableSize = 2048;
constexpr int32_t kGameManagerCount = 18;

// Section bits of the saved form.
namespace NGameStateSection
{
constexpr uint64_t kMeta = 1ull << 0;
constexpr uint64_t kSaveOnly = 1ull << 1;
constexpr uint64_t kVersion = 1ull << 2;
constexpr uint64_t kCountry = 1ull << 3;
constexpr uint64_t kCharacter = 1ull << 4;
constexpr uint64_t kPopulation = 1ull << 6;
constexpr uint64_t kProvinces = 1ull << 7;
constexpr uint64_t kEvents = 1ull << 8;
constexpr uint64_t kPlayedCountry = 1ull << 9;
constexpr uint64_t kFamily = 1ull << 10;
constexpr uint64_t kArmies = 1ull << 11;
constexpr uint64_t kHorde = 1ull << 12;
constexpr uint64_t kObjectives = 1ull << 13;
constexpr uint64_t kRoad = 1ull << 14;
constexpr uint64_t kTrade = 1ull << 15;
constexpr uint64_t kDiplomacy = 1ull << 16;
constexpr uint64_t kCombat = 1ull << 17;
constexpr uint64_t kJobs = 1ull << 18;
constexpr uint64_t kRevolt = 1ull << 19;
constexpr uint64_t kRandom = 1ull << 20;
constexpr uint64_t kSpeed = 1ull << 22;
constexpr uint64_t kDate = 1ull << 23;
constexpr uint64_t kConfiguration = 1ull << 24;
constexpr uint64_t kVariables = 1ull << 25;
constexpr uint64_t kMercenary = 1ull << 26;
constexpr uint64_t kCancellableModifiers = 1ull << 27;
constexpr uint64_t kAIChecksum = 1ull << 28;
constexpr uint64_t kIronman = 1ull << 29;
constexpr uint64_t kState = 1ull << 30;
constexpr uint64_t kDynamicObjects = 1ull << 31;
constexpr uint64_t kChecksumForm = 1ull << 32;

constexpr uint64_t kMetaMask = 0x800005ull;
constexpr uint64_t kSaveMask = 0xFFFFFFFEEF7FFFFAull;
constexpr uint64_t kSynchronizedMask = 0xFFFFFFFFFFFFFFFCull;
constexpr uint64_t kOutOfSyncMask = 0xFFFFFFFFEFFFFFFCull;
}  // namespace NGameStateSection

// A delayed event or on-action request, due on its date.
struct STriggeredEventData : public CPersistent
{
    CMarrunEvent* m_Event = nullptr;
    CMarrunOnActionList* m_OnAction = nullptr;
    CMarrunTopScope m_Scope;
    bool m_Primary = false;
    CMarrunDate m_Date;

    // Date, event id, on-action name hash, then the scope.
    static bool Less(const STriggeredEventData& left, const STriggeredEventData& right);
    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;
};

// An event waiting for a country's choice.
class CPlayerEventData : public CPersistent
{
public:
    CMarrunTopScope m_Scope;
    int32_t m_Country = -1;
    CMarrunEvent* m_Event = nullptr;
    int32_t m_Id = 0;
    bool m_Primary = false;
    std::string m_Immediate;

    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;
};

// One scheduled AI task: its interval in calls, its progress in thousandths and the next item of a spread task.
class CAITask : public CPersistent
{
public:
    int32_t m_Interval = 1;
    int64_t m_Count = 0;
    int32_t m_Next = 0;

    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;
};
constexpr int32_t kAITaskCount = 36;

// How the game is played: difficulty (0 very easy to 4 very hard), gender rules and the ironman settings.
class CGameConfiguration : public CPersistent
{
public:
    int32_t m_Difficulty = 2;
    uint8_t m_GenderRules = 0;
    bool m_Ironman = false;
    bool m_IronmanCloud = false;
    std::string m_SaveName;

    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;
};

// A player name with the country played.
class CPlayedCountry : public CPersistent
{
public:
    int32_t m_Country = -1;
    std::string m_Name;

    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;
};

// How the game state finds and fires the script objects that its queues name; the game's event and on-action
// databases install it. Without it, saved references are reported and dropped, and due entries fire nothing.
struct SGameStateScriptHooks
{
    CMarrunEvent* (*m_FindEventById)(int32_t id) = nullptr;
    CMarrunEvent* (*m_FindEventByName)(const std::string& name) = nullptr;
    CMarrunOnActionList* (*m_FindOnAction)(const std::string& name) = nullptr;
    // Whether the event may trigger in the scope, and its triggering.
    bool (*m_CanTrigger)(CMarrunEvent* event, const CMarrunTopScope& scope) = nullptr;
    void (*m_TriggerEvent)(CMarrunEvent* event, CMarrunTopScope& scope, bool primary, bool skipImmediate) = nullptr;
    // Whether the on-action's trigger holds, and its firing with the date of the tick.
    void (*m_FireOnAction)(CMarrunOnActionList* onAction, CMarrunTopScope& scope, const CMarrunDate& date) = nullptr;
    // Whether a player plays the country.
    bool (*m_IsCountryPlayed)(int32_t country) = nullptr;
};
void SetGameStateScriptHooks(const SGameStateScriptHooks& hooks);
const SGameStateScriptHooks& GetGameStateScriptHooks();

// The number of province templates of the map, slot 0 included; without a map (tools and tests) the count set here.
int32_t GetMapProvinceTemplateCount();
void SetMapProvinceTemplateCount(int32_t count);

// The stable random table: 2,048 31-bit values drawn by object id plus an offset.
const uint32_t* GetStableRandomTable();
uint32_t GetStableRandomValue(int32_t id, int32_t offset);
// Refills the table from one draw r of the synchronised generator.
void FillStableRandomTable(uint32_t r);

class CGameState final : public CMarrunGameStateBase
{
public:
    CGameState();
    ~CGameState() override;
    CGameState(const CGameState&) = delete;
    CGameState& operator=(const CGameState&) = delete;

    // Persistence: a target file named "meta" gets the meta data, any other the save body.
    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;
    void AfterRead() override;
    void WriteSynchronizedState(CWriter& writer) const;
    void WriteSections(CWriter& writer, uint64_t mask) const;
    // (first sum << 16) | second sum of the sections written in their checksum form.
    uint32_t ComputeChecksum(uint64_t mask) const;
    uint32_t GetModifierChecksum() const override;

    // Every derived value: the stable table from one draw, then the four rebuild steps in their order.
    void UpdateCachedData();
    // Every area's province pointers again from its province ids.
    void RelinkRegionAndAreaProvinces();
    void ClearDerivedModifiers();
    void RefreshProvinceCaches();
    void RecalculateCachedData();
    void CalculateModifiers();
    // The language class (0 simplified Chinese, 2 English, 1 any other) and, on a change of language, the
    // provinces' cached names emptied.
    void CheckLanguage();
    int32_t GetLanguageClass() const { return m_LanguageClass; }
    void UpdateMonthYearFlags();
    bool IsNewMonth() const { return m_NewMonth; }
    bool IsNewYear() const { return m_NewYear; }
    int32_t GetDayNumber() const { return m_DayNumber; }
    void RecomputeDayNumber();

    // The managers' debug dumps, then a header line per province (the out-of-sync dump).
    void DumpProvinces(std::string& out) const;
    const std::vector<CGameManagerInterface*>& GetManagers() const { return m_Managers; }
    CCountryManager& GetCountryManager() { return *m_CountryManager; }
    CCharacterManager& GetCharacterManager() { return *m_CharacterManager; }
    CFamilyManager& GetFamilyManager() { return *m_FamilyManager; }
    CDiplomacyManager& GetDiplomacyManager() { return *m_DiplomacyManager; }
    CStrikeTeamManager& GetStrikeTeamManager() { return *m_StrikeTeamManager; }

    // Provinces: index = id, slot 0 empty.
    void CreateProvinces();
    int32_t GetProvinceSlotCount() const { return static_cast<int32_t>(m_Provinces.size()); }
    CProvince* GetProvince(int32_t id) const;

    // Triggered-event queue; queueing and cancelling are safe from any thread.
    void QueueTriggeredEvent(CMarrunEvent* event, CMarrunOnActionList* onAction, const CMarrunTopScope& scope,
                             const CMarrunDate& date);
    void CancelCharacterTriggeredEvents(int32_t character);
    void TickEvents();
    std::string DescribeEventQueue() const;
    void MergeTriggeredEventTemp();
    void PurgeTriggeredEvents();
    int32_t GetTriggeredEventCount() const;
    int32_t GetTriggeredEventTempCount() const;

    // Player events; ids run from 1 to INT32_MAX - 1 and are never reused.
    CPlayerEventData* AddPlayerEvent(CMarrunEvent* event, const CMarrunTopScope& scope, int32_t country, bool primary,
                                     const std::string& immediate);
    CPlayerEventData* FindPlayerEvent(int32_t id) const;
    void RemovePlayerEvent(int32_t id);
    bool LocalCountryHasPlayerEvent() const;
    void ResolveUnplayedPlayerEvents();
    int32_t GetNextPlayerEventId() const;
    int32_t GetPlayerEventCount() const;

    // Local and played countries.
    void SetLocalPlayerCountry(int32_t country, bool observer);
    int32_t GetLocalPlayerCountry() const { return m_LocalPlayerCountry; }
    void SetPlayedCountry(const std::string& name, int32_t country);
    int32_t FindPlayedCountry(const std::string& name, bool fallBack) const;
    bool IsPlayedCountry(int32_t country) const;

    // Replay: created at game start or read from a save; the day's changes are recorded from the request bits
    // (bit 0 owners, bit 1 controllers) that province changes set.
    void CreateReplay();
    CReplay* GetReplay() const { return m_Replay.get(); }
    void RequestReplayState(uint32_t bits) { m_ReplayRequest |= bits; }
    void RecordReplayDay();

    // The clock reading of the game-tick timer when the current daily tick began (set by the daily update).
    void SetDailyTickStart(double seconds) { m_DailyTickStart = seconds; }

    // Copies the configuration and hands its ironman flag to the achievements manager.
    void SetGameConfiguration(const CGameConfiguration& configuration);
    const CGameConfiguration& GetGameConfiguration() const { return m_Configuration; }
    CMarrunSavedVariables& GetVariables() { return m_Variables; }

    // AI tasks: the slot grows to the index; an existing task keeps its count and next item.
    void SetAITaskInterval(int32_t index, int32_t interval);
    void SetDefaultAITaskIntervals();
    const std::vector<std::unique_ptr<CAITask>>& GetAITasks() const { return m_AITasks; }

    int32_t GetLoadedSaveVersion() const { return m_LoadedSaveVersion; }
    bool IsIron() const { return m_Iron; }
    void SetInSetup(bool inSetup) { m_InSetup = inSetup; }
    bool IsInSetup() const { return m_InSetup; }
    int32_t GetAITurn() const { return m_AITurn; }
    // The mods enabled in this installation, compared with an ironman save's list.
    static void SetEnabledMods(const std::vector<std::string>& mods);

private:
    struct STriggeredEventLock;
    void LockTriggeredEvents() const;
    void UnlockTriggeredEvents() const;
    void WriteEventSection(CWriter& writer) const;
    void WriteMetaData(CWriter& writer) const;
    bool ReadProvinces(CReader& reader);
    bool ReadEventList(CReader& reader, std::vector<std::unique_ptr<STriggeredEventData>>& list);
    bool ReadPlayerEvent(CReader& reader);
    bool ReadAITasks(CReader& reader);
    CGameManagerInterface* FindManagerByKey(int32_t key) const;

    int32_t m_DayNumber = 0;
    int32_t m_LocalPlayerCountry = -1;
    bool m_Observer = false;
    int32_t m_LoadedSaveVersion = -1;
    int32_t m_LanguageClass = 0;
    std::string m_ProvinceNameLanguage;
    std::vector<CGameManagerInterface*> m_Managers;
    std::unique_ptr<CArmyManager> m_ArmyManager;
    std::unique_ptr<CObjectivesManager> m_ObjectivesManager;
    std::unique_ptr<CStrikeTeamManager> m_StrikeTeamManager;
    std::unique_ptr<CCombatManager> m_CombatManager;
    std::unique_ptr<CCharacterManager> m_CharacterManager;
    std::unique_ptr<CHordeManager> m_HordeManager;
    std::unique_ptr<CMercenaryManager> m_MercenaryManager;
    std::unique_ptr<CTradeManager> m_TradeManager;
    std::unique_ptr<CRoadManager> m_RoadManager;
    std::unique_ptr<CRevoltManager> m_RevoltManager;
    std::unique_ptr<CFamilyManager> m_FamilyManager;
    std::unique_ptr<CPopManager> m_PopManager;
    std::unique_ptr<CJobManager> m_JobManager;
    std::unique_ptr<CDynamicGameObjectManager> m_DynamicObjectManager;
    std::unique_ptr<CDiplomacyManager> m_DiplomacyManager;
    std::unique_ptr<CStateManager> m_StateManager;
    std::unique_ptr<CCountryManager> m_CountryManager;
    std::unique_ptr<CCancellableModifiersManager> m_CancellableModifiersManager;
    std::unique_ptr<CIronmanManager> m_IronmanManager;
    std::unique_ptr<CAICombatPredictor> m_AICombatPredictor;
    std::vector<std::unique_ptr<CProvince>> m_Provinces;
    std::vector<CProvince*> m_DenseProvinces;
    mutable std::recursive_mutex m_PlayerEventMutex;
    std::vector<std::unique_ptr<CPlayerEventData>> m_PlayerEvents;
    int32_t m_NextPlayerEventId = 1;
    // Owning: every entry is in one of the first two lists; the third marks entries to destroy.
    std::vector<STriggeredEventData*> m_TriggeredEvents;
    std::vector<STriggeredEventData*> m_TriggeredEventsTemp;
    std::vector<STriggeredEventData*> m_TriggeredEventsToDelete;
    mutable std::atomic<uint32_t> m_TriggeredEventLock{0};
    std::vector<CPlayedCountry> m_PlayedCountries;
    std::unique_ptr<CReplay> m_Replay;
    uint32_t m_ReplayRequest = 0;
    bool m_NewMonth = false;
    bool m_NewYear = false;
    bool m_InSetup = false;
    int32_t m_AITurn = 0;
    std::vector<std::unique_ptr<CAITask>> m_AITasks;
    CGameConfiguration m_Configuration;
    // The game's script variables and flags.
    CMarrunSavedVariables m_Variables;
    CMarrunDate m_LastEventTickDate;
    double m_DailyTickStart = 0.0;
    double m_LastEventTickEnd = 0.0;
    int64_t m_CreationTime = 0;
    uint64_t m_EarlierPlayTime = 0;
    bool m_Iron = false;
};

// The running game state (the shared pointer of the commands), null while none runs.
CGameState* GetCurrentGameState();
// Destroys the running game state, if any, and clears the pointer.
void DestroyGameState();

// A new game from the setup files into the current game state: countries, "common/province_setup.csv",
// "common/setup.txt", "common/character_setup.csv", "common/post_character_setup.txt", then the derived data, the start seed and the replay.
void GenerateGameFromSetup();
void SetupProvincesFromCsv(CGameState& gameState);
// One character per row up to the first that names no country; families made as rows name them.
void SetupCharactersFromCsv(CGameState& gameState);
// A save or plain script read into the game state.
void ApplySetupFile(CGameState& gameState, const char* path);
// The seed every generated game starts from (42 in benchmark runs).
uint32_t GetSetupStartSeed();
// Pop counts above this in the province setup are refused.
constexpr int32_t kMaxSetupPopCount = 1000000;

// Compares an ironman save's mods with the enabled ones; at most one report through the reader.
void CheckSavedMods(const std::vector<std::string>& saved, const std::vector<std::string>& current, CReader& reader);
