#include "gamestate.h"

#include "achievements_manager.h"
#include "character_role_types.h"
#include "character_types.h"
#include "characters.h"
#include "country.h"
#include "dlc_manager.h"
#include "files/file.h"
#include "files/qel_murmur_hash.h"
#include "game_build_info.h"
#include "game_command.h"
#include "game_console_variables.h"
#include "game_events.h"
#include "game_managers.h"
#include "game_tick_timer.h"
#include "log/qel_log.h"
#include "map.h"
#include "marrun_event.h"
#include "math/qel_fixed_point.h"
#include "math/qel_hash_random.h"
#include "on_action.h"
#include "on_action_database.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "provincetemplate.h"
#include "qel_build_revision.h"
#include "qel_deterministic_random.h"
#include "qel_localize.h"
#include "qel_random_log.h"
#include "replay.h"
#include "save_writing.h"
#include "world_data.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <ctime>
#include <thread>

namespace
{
constexpr uint32_t kErrorLogCategory = 65538;
constexpr int32_t kHoursPerDay = 24;
constexpr uint16_t kCharacterScopeType = 6;
constexpr int32_t kTimerEventsSort = 12;
constexpr int32_t kTimerEvents = 13;
// The largest id a player decision may have; the counter stops one above the last id handed out.
constexpr int32_t kLastPlayerEventId = INT32_MAX - 1;

namespace NKey
{
constexpr int32_t kId = 11;
constexpr int32_t kSpeed = 110;
constexpr int32_t kVersion = 238;
constexpr int32_t kState = 439;
constexpr int32_t kEvent = 440;
constexpr int32_t kCount = 1114;
constexpr int32_t kTutorialDisable = 1258;
constexpr int32_t kMultiplayer = 1314;
constexpr int32_t kScope = 1315;
constexpr int32_t kVariables = 1365;
constexpr int32_t kSaveGameVersion = 1423;
constexpr int32_t kIronman = 1473;
constexpr int32_t kDlcEnabled = 1479;
constexpr int32_t kRandomSeed = 10023;
constexpr int32_t kRandomCount = 10024;
constexpr int32_t kDate = 10025;
constexpr int32_t kProvinces = 10027;
constexpr int32_t kCharacter = 10060;
constexpr int32_t kTurn = 10122;
constexpr int32_t kPrimary = 10157;
constexpr int32_t kImmediate = 10182;
constexpr int32_t kPlayerEvent = 10195;
constexpr int32_t kPlayedCharacter = 10219;
constexpr int32_t kOnAction = 10266;
constexpr int32_t kTriggeredEvent = 10268;
constexpr int32_t kArmies = 10603;
constexpr int32_t kHorde = 10702;
constexpr int32_t kMetaPlayerName = 10726;
constexpr int32_t kNextPlayerEventId = 11020;
constexpr int32_t kCountry = 11535;
constexpr int32_t kDiplomacy = 11569;
constexpr int32_t kCombat = 11596;
constexpr int32_t kMercenary = 11761;
constexpr int32_t kPopulation = 11817;
constexpr int32_t kFamily = 11850;
constexpr int32_t kTrade = 11997;
constexpr int32_t kRevolt = 12281;
constexpr int32_t kJobs = 12290;
constexpr int32_t kObjectives = 12311;
constexpr int32_t kRoadNetwork = 12370;
constexpr int32_t kGameConfiguration = 12667;
constexpr int32_t kPlaythroughId = 12841;
constexpr int32_t kAIChecksum = 12895;
constexpr int32_t kPlayTime = 12907;
constexpr int32_t kStrikeTeam = 13002;
constexpr int32_t kReplay = 13026;
constexpr int32_t kCancellableModifiers = 13063;
constexpr int32_t kPlayedCountry = 13126;
constexpr int32_t kIronmanManager = 13128;
constexpr int32_t kEnabledDlcs = 13131;
constexpr int32_t kEnabledMods = 13345;
constexpr int32_t kIron = 13346;
constexpr int32_t kAICombat = 13429;
constexpr int32_t kTriggeredEventTemp = 13468;
constexpr int32_t kDynamicGameObjectManager = 13474;
constexpr int32_t kAICountCache = 13480;
constexpr int32_t kTriggeredEventToDelete = 13481;
constexpr int32_t kName = 27;
constexpr int32_t kInterval = 12565;
constexpr int32_t kAITasks = 12564;
constexpr int32_t kAITask = 12566;
constexpr int32_t kNext = 1206;
constexpr int32_t kDifficulty = 10004;
constexpr int32_t kGenderRules = 12977;
constexpr int32_t kIronmanCloud = 13129;
constexpr int32_t kIronmanSaveName = 13130;
}  // namespace NKey

// difficulty: keyword
const int32_t kDifficultyTokens[] = {12892, 12665, 119, 12666, 12893};
const char* const kDifficultyNames[] = {"very_easy", "easy", "normal", "hard", "very_hard"};

struct SAITaskInterval
{
    int32_t m_Task;
    int32_t m_Interval;
};

// task: interval, in the order in which they are set (the array grows to the highest index set so far)
const SAITaskInterval kAITaskIntervals[kAITaskCount] = {
    {0, 1},   {24, 10}, {1, 20},  {2, 20},  {3, 6},   {4, 13},  {5, 28},  {6, 18},  {7, 1},
    {8, 48},  {9, 17},  {10, 31}, {11, 62}, {12, 63}, {13, 64}, {14, 48}, {15, 9},  {16, 41},
    {17, 43}, {18, 6},  {19, 13}, {20, 1},  {21, 5},  {22, 1},  {25, 1},  {26, 60}, {23, 1},
    {27, 49}, {28, 10}, {29, 29}, {30, 33}, {31, 16}, {32, 14}, {33, 10}, {34, 7},  {35, 34},
};

SGameStateScriptHooks g_ScriptHooks;
int32_t g_ProvinceTemplateCount = 1;
uint32_t g_StableRandomTable[kStableRandomTableSize];
std::mutex g_DestructionMutex;
std::vector<std::string> g_EnabledMods;

CGameState* CurrentGameState()
{
    return dynamic_cast<CGameState*>(GetGameState());
}

void WriteKeyBlock(CWriter& writer, int32_t key, const CPersistent& object)
{
    writer.WriteKeyToken(key);
    object.Write(writer);
}

// Reads a block of names into a list; false when the value is no block.
bool ReadNames(CReader& reader, std::vector<std::string>& names)
{
    CQelArray<std::string> list;
    if (!reader.ReadStringList(list))
        return false;
    for (int32_t index = 0; index < list.GetSize(); ++index)
        names.push_back(list[index]);
    return true;
}

// The game's event manager and on-action database answer where no hook is installed.
CMarrunEvent* FindEventById(int32_t id)
{
    if (g_ScriptHooks.m_FindEventById)
        return g_ScriptHooks.m_FindEventById(id);
    const CEventManager* events = TGameDatabaseInstance<CEventManager>::Get();
    if (!events)
        return nullptr;
    CMarrunEvent* event = events->GetEvent(id);
    return event == events->GetNullEvent() ? nullptr : event;
}

CMarrunEvent* FindEventByName(const std::string& name)
{
    if (g_ScriptHooks.m_FindEventByName)
        return g_ScriptHooks.m_FindEventByName(name);
    const CEventManager* events = TGameDatabaseInstance<CEventManager>::Get();
    return events ? FindEventById(events->GetEventId(name.c_str())) : nullptr;
}

CMarrunOnActionList* FindOnAction(const std::string& name)
{
    if (g_ScriptHooks.m_FindOnAction)
        return g_ScriptHooks.m_FindOnAction(name);
    const CMarrunOnActionDatabase* database = GetOnActionDatabase();
    return database ? database->Find(name) : nullptr;
}

// The hook, else the event firing installed for on-actions (which decides itself whether the event may trigger).
void TriggerEvent(CMarrunEvent* event, CMarrunTopScope& scope, bool primary, bool skipImmediate)
{
    if (g_ScriptHooks.m_TriggerEvent)
    {
        if (!g_ScriptHooks.m_CanTrigger || g_ScriptHooks.m_CanTrigger(event, scope))
            g_ScriptHooks.m_TriggerEvent(event, scope, primary, skipImmediate);
        return;
    }
    if (const SOnActionGameHooks& hooks = GetOnActionGameHooks(); hooks.m_TriggerEvent)
        hooks.m_TriggerEvent(event, scope);
    else
        QEL_LOG(kErrorLogCategory, "No event firing: '%s' is not fired", event->GetName().c_str());
}

// Through the hook when one is installed, else through the on-action database (which checks its trigger) with the
// callbacks that fire now or queue again.
void FireDueOnAction(CMarrunOnActionList* onAction, CMarrunTopScope& scope, const CMarrunDate& date)
{
    if (g_ScriptHooks.m_FireOnAction)
    {
        g_ScriptHooks.m_FireOnAction(onAction, scope, date);
        return;
    }
    CMarrunOnActionDatabase* database = GetOnActionDatabase();
    if (!database)
        return;
    database->Fire(onAction, scope, const_cast<CMarrunDate*>(&date), &FireEventNowOrLater, &FireOnActionNowOrLater);
}

// "r" and the build's code revision.
std::string GetCodeRevisionText()
{
    std::vector<SBuildRevision> revisions;
    GetGameCodeRevisions(revisions);
    std::string text = "r";
    if (!revisions.empty())
        text += revisions.front().m_LongHash;
    return text;
}

// Sets the flag for the scope and puts the earlier state back on leaving, also on an exception.
class CForbiddenRandomScope
{
public:
    CForbiddenRandomScope() = default;

private:
    CForbiddenRandomArea m_Area;
};

// Every manager of the list with its save key, in the order in which the save writes them.
struct SManagerSection
{
    uint64_t m_Bit;
    int32_t m_Key;
};
}  // namespace

// Public helpers ------------------------------------------------------------------------------------------------

void SetGameStateScriptHooks(const SGameStateScriptHooks& hooks)
{
    g_ScriptHooks = hooks;
}

const SGameStateScriptHooks& GetGameStateScriptHooks()
{
    return g_ScriptHooks;
}

int32_t GetMapProvinceTemplateCount()
{
    if (const CMap* map = CMap::Get())
        return std::max(map->m_ProvinceTemplates.GetSize(), 1);
    return g_ProvinceTemplateCount;
}

void SetMapProvinceTemplateCount(int32_t count)
{
    if (count < 1)
    {
        QEL_LOG(kErrorLogCategory, "Province template count %d is not valid; the map has no provinces", count);
        count = 1;
    }
    g_ProvinceTemplateCount = count;
}

void FillStableRandomTable(uint32_t r)
{
    constexpr uint32_t k = 0x4AD685B3u;
    uint32_t s = HashRandomMix(0x5EA6BA9Fu - r * k) * k;
    for (uint32_t& entry : g_StableRandomTable)
    {
        entry = HashRandomMix(0u - s) & 0x7FFFFFFFu;
        s += k;
    }
}

const uint32_t* GetStableRandomTable()
{
    return g_StableRandomTable;
}

uint32_t GetStableRandomValue(int32_t id, int32_t offset)
{
    const int64_t index = (static_cast<int64_t>(id) + offset) % kStableRandomTableSize;
    return g_StableRandomTable[index < 0 ? index + kStableRandomTableSize : index];
}

CGameState* GetCurrentGameState()
{
    return CurrentGameState();
}

// Entries ----------------------------------------------------------------------------------------------------

bool STriggeredEventData::Less(const STriggeredEventData& left, const STriggeredEventData& right)
{
    if (left.m_Date.GetHourCount() != right.m_Date.GetHourCount())
        return left.m_Date.GetHourCount() < right.m_Date.GetHourCount();
    const int32_t leftEvent = left.m_Event ? left.m_Event->GetId() : 0;
    const int32_t rightEvent = right.m_Event ? right.m_Event->GetId() : 0;
    if (leftEvent != rightEvent)
        return leftEvent < rightEvent;
    const uint32_t leftAction = left.m_OnAction ? left.m_OnAction->GetNameHash() : 0;
    const uint32_t rightAction = right.m_OnAction ? right.m_OnAction->GetNameHash() : 0;
    if (leftAction != rightAction)
        return leftAction < rightAction;
    return CMarrunTopScope::Less(left.m_Scope, right.m_Scope);
}

void STriggeredEventData::WriteMembers(CWriter& writer) const
{
    if (m_Event)
        WriteKeyInt(writer, NKey::kEvent, m_Event->GetId());
    if (m_OnAction)
        writer.WriteKeyTokenString(NKey::kOnAction, m_OnAction->GetName());
    WriteKeyBlock(writer, NKey::kScope, m_Scope);
    if (m_Primary)
    {
        writer.WriteKeyToken(NKey::kPrimary);
        writer.WriteBool(true);
        writer.WriteLineEnd();
    }
    writer.WriteKeyToken(NKey::kDate);
    m_Date.Write(writer);
}

bool STriggeredEventData::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case NKey::kEvent:
    {
        int32_t id = 0;
        if (!reader.GetIntValue(id))
            return false;
        m_Event = FindEventById(id);
        if (!m_Event)
            return reader.ReportError("Unknown event");
        return true;
    }
    case NKey::kOnAction:
    {
        std::string name;
        if (!reader.GetStringValue(name))
            return false;
        m_OnAction = FindOnAction(name);
        if (!m_OnAction)
            return reader.ReportError("Unknown on_action");
        return true;
    }
    case NKey::kScope: return m_Scope.Read(reader);
    case NKey::kPrimary: return reader.GetBoolValue(m_Primary);
    case NKey::kDate: return m_Date.Read(reader);
    default: reader.ReportUnexpectedToken(); return false;
    }
}

void CPlayerEventData::WriteMembers(CWriter& writer) const
{
    WriteKeyBlock(writer, NKey::kScope, m_Scope);
    WriteKeyInt(writer, NKey::kCountry, m_Country);
    if (m_Event)
        writer.WriteKeyTokenString(NKey::kEvent, m_Event->GetName());
    WriteKeyInt(writer, NKey::kId, m_Id);
    writer.WriteKeyToken(NKey::kPrimary);
    writer.WriteBool(m_Primary);
    writer.WriteLineEnd();
    // The text depends on the machine's language; checksums see a fixed value.
    if (writer.AllowsMachineDependentText())
        writer.WriteKeyTokenString(NKey::kImmediate, m_Immediate);
    else
        WriteKeyInt(writer, NKey::kImmediate, 1337);
}

bool CPlayerEventData::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case NKey::kScope: return m_Scope.Read(reader);
    case NKey::kCountry: return reader.GetIntValue(m_Country);
    case NKey::kEvent:
    {
        std::string name;
        if (!reader.GetStringValue(name))
            return false;
        m_Event = FindEventByName(name);
        if (!m_Event)
            return reader.ReportError("Unknown event");
        return true;
    }
    case NKey::kId: return reader.GetIntValue(m_Id);
    case NKey::kPrimary: return reader.GetBoolValue(m_Primary);
    case NKey::kImmediate: return reader.GetStringValue(m_Immediate);
    default: reader.ReportUnexpectedToken(); return false;
    }
}

void CAITask::WriteMembers(CWriter& writer) const
{
    WriteKeyInt(writer, NKey::kInterval, m_Interval);
    writer.WriteKeyToken(NKey::kCount);
    writer.WriteFixedPoint(CFixedPoint::FromRaw(m_Count));
    writer.WriteLineEnd();
    WriteKeyInt(writer, NKey::kNext, m_Next);
}

bool CAITask::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case NKey::kInterval: return reader.GetIntValue(m_Interval);
    case NKey::kCount:
    {
        CFixedPoint count;
        if (!reader.GetInt64Value(count))
            return false;
        m_Count = count.GetRaw();
        return true;
    }
    case NKey::kNext: return reader.GetIntValue(m_Next);
    default: reader.SkipIfBlock(); return true;
    }
}

void CGameConfiguration::WriteMembers(CWriter& writer) const
{
    const int32_t difficulty = std::clamp(m_Difficulty, 0, 4);
    writer.WriteTokenAssignment(NKey::kDifficulty, kDifficultyTokens[difficulty]);
    WriteKeyInt(writer, NKey::kGenderRules, m_GenderRules);
    if (m_Ironman)
    {
        writer.WriteKeyToken(NKey::kIronman);
        writer.WriteBool(true);
        writer.WriteLineEnd();
    }
    writer.WriteKeyToken(NKey::kIronmanCloud);
    writer.WriteBool(m_IronmanCloud);
    writer.WriteLineEnd();
    writer.WriteKeyTokenString(NKey::kIronmanSaveName, m_SaveName);
}

bool CGameConfiguration::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case NKey::kDifficulty:
    {
        const int32_t token = reader.GetValue().m_Type;
        for (int32_t index = 0; index < 5; ++index)
        {
            if (token == kDifficultyTokens[index])
            {
                m_Difficulty = index;
                return true;
            }
        }
        std::string name;
        if (!reader.GetStringValue(name))
            return false;
        for (int32_t index = 0; index < 5; ++index)
        {
            if (name == kDifficultyNames[index])
            {
                m_Difficulty = index;
                return true;
            }
        }
        return reader.ReportMalformedToken();
    }
    case NKey::kGenderRules:
    {
        int32_t rules = 0;
        if (!reader.GetIntValue(rules))
            return false;
        m_GenderRules = static_cast<uint8_t>(rules);
        return true;
    }
    case NKey::kIronman: return reader.GetBoolValue(m_Ironman);
    case NKey::kIronmanCloud: return reader.GetBoolValue(m_IronmanCloud);
    case NKey::kIronmanSaveName: return reader.GetStringValue(m_SaveName);
    default: reader.ReportUnexpectedToken(); return false;
    }
}

void CPlayedCountry::WriteMembers(CWriter& writer) const
{
    writer.WriteKeyTokenString(NKey::kName, m_Name);
    WriteKeyInt(writer, NKey::kCountry, m_Country);
}

bool CPlayedCountry::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case NKey::kName: return reader.GetStringValue(m_Name);
    case NKey::kCountry: return reader.GetIntValue(m_Country);
    default: reader.ReportUnexpectedToken(); return false;
    }
}

// Construction --------------------------------------------------------------------------------------------------

CGameState::CGameState()
{
    m_ArmyManager = std::make_unique<CArmyManager>();
    m_ObjectivesManager = std::make_unique<CObjectivesManager>();
    m_StrikeTeamManager = std::make_unique<CStrikeTeamManager>();
    m_CombatManager = std::make_unique<CCombatManager>();
    m_CharacterManager = std::make_unique<CCharacterManager>();
    m_HordeManager = std::make_unique<CHordeManager>();
    m_MercenaryManager = std::make_unique<CMercenaryManager>();
    m_TradeManager = std::make_unique<CTradeManager>();
    m_RoadManager = std::make_unique<CRoadManager>();
    m_RevoltManager = std::make_unique<CRevoltManager>();
    m_FamilyManager = std::make_unique<CFamilyManager>();
    m_PopManager = std::make_unique<CPopManager>();
    m_JobManager = std::make_unique<CJobManager>();
    m_DynamicObjectManager = std::make_unique<CDynamicGameObjectManager>();
    m_DiplomacyManager = std::make_unique<CDiplomacyManager>();
    m_StateManager = std::make_unique<CStateManager>();
    m_CountryManager = std::make_unique<CCountryManager>();
    m_CancellableModifiersManager = std::make_unique<CCancellableModifiersManager>();
    m_IronmanManager = std::make_unique<CIronmanManager>();
    m_AICombatPredictor = std::make_unique<CAICombatPredictor>();
    m_CreationTime = static_cast<int64_t>(std::time(nullptr));
    RecomputeDayNumber();
    CreateProvinces();
    CheckLanguage();
    SetDefaultAITaskIntervals();
    m_Managers = {m_DiplomacyManager.get(),
                  m_ObjectivesManager.get(),
                  m_CombatManager.get(),
                  m_CharacterManager.get(),
                  m_HordeManager.get(),
                  m_MercenaryManager.get(),
                  m_TradeManager.get(),
                  m_RoadManager.get(),
                  m_RevoltManager.get(),
                  m_FamilyManager.get(),
                  m_PopManager.get(),
                  m_JobManager.get(),
                  m_DynamicObjectManager.get(),
                  m_StateManager.get(),
                  m_CountryManager.get(),
                  m_ArmyManager.get(),
                  m_CancellableModifiersManager.get(),
                  m_StrikeTeamManager.get()};
}

CGameState::~CGameState()
{
    for (STriggeredEventData* entry : m_TriggeredEvents)
        delete entry;
    for (STriggeredEventData* entry : m_TriggeredEventsTemp)
        delete entry;
    // Entries marked for deletion are in one of the two lists and went with them.
    m_TriggeredEventsToDelete.clear();
    ResetPerGameConsoleVariables();
}

void CGameState::RecomputeDayNumber()
{
    m_DayNumber = (GetDate().GetHourCount() - CMarrunDate::HOURS_AT_YEAR_ZERO) / kHoursPerDay;
}

void CGameState::CreateProvinces()
{
    const int32_t count = GetMapProvinceTemplateCount();
    m_Provinces.clear();
    m_DenseProvinces.clear();
    m_Provinces.resize(static_cast<size_t>(count));
    for (int32_t id = 1; id < count; ++id)
    {
        m_Provinces[static_cast<size_t>(id)] = std::make_unique<CProvince>(id);
        m_DenseProvinces.push_back(m_Provinces[static_cast<size_t>(id)].get());
    }
}

CProvince* CGameState::GetProvince(int32_t id) const
{
    if (id < 1 || id >= GetProvinceSlotCount())
        return nullptr;
    return m_Provinces[static_cast<size_t>(id)].get();
}

// Cached data -----------------------------------------------------------------------------------------------

void CGameState::UpdateCachedData()
{
    if (IsRandomLogOn())
        QEL_RANDOM_LOG("Updating cached data");
    FillStableRandomTable(QEL_DETERMINISTIC_RANDOM());
    ClearDerivedModifiers();
    RefreshProvinceCaches();
    RecalculateCachedData();
    CalculateModifiers();
    if (IsRandomLogOn())
        QEL_RANDOM_LOG("Recalculating extra cached data");
    m_ArmyManager->AfterLoad();
    m_CountryManager->AfterLoad();
    m_FamilyManager->AfterLoad();
    if (IsRandomLogOn())
    {
        QEL_RANDOM_LOG("Done recalculating extra cached data");
        QEL_RANDOM_LOG("Done updating cached data");
    }
}

void CGameState::ClearDerivedModifiers()
{
    for (CGameManagerInterface* manager : m_Managers)
        manager->ClearDerivedModifiers();
    for (CProvince* province : m_DenseProvinces)
        province->ClearModifier();
}

void CGameState::RefreshProvinceCaches()
{
    for (CProvince* province : m_DenseProvinces)
        province->ResetCachedData();
    for (CGameManagerInterface* manager : m_Managers)
        manager->RefreshObjects();
}

void CGameState::RecalculateCachedData()
{
    if (IsRandomLogOn())
        QEL_RANDOM_LOG("Recalculating cached data");
    CheckLanguage();
    for (CGameManagerInterface* manager : m_Managers)
        manager->AfterLoad();
    if (IsRandomLogOn())
        QEL_RANDOM_LOG("Done recalculating cached data");
}

void CGameState::CalculateModifiers()
{
    if (IsRandomLogOn())
        QEL_RANDOM_LOG("Calculating modifiers");
    // Provinces last: a province's modifier includes its state's.
    for (CGameManagerInterface* manager : {static_cast<CGameManagerInterface*>(m_CharacterManager.get()),
                                           static_cast<CGameManagerInterface*>(m_CountryManager.get()),
                                           static_cast<CGameManagerInterface*>(m_ArmyManager.get()),
                                           static_cast<CGameManagerInterface*>(m_StateManager.get())})
        manager->RecalculateModifiers();
    for (CProvince* province : m_DenseProvinces)
        province->RecalculateModifier();
    if (IsRandomLogOn())
        QEL_RANDOM_LOG("Done calculating modifiers");
}

void CGameState::CheckLanguage()
{
    const std::string language = GetCurrentLanguage();
    m_LanguageClass = language == "l_simp_chinese" ? 0 : language == "l_english" ? 2 : 1;
    if (language == m_ProvinceNameLanguage)
        return;
    for (CProvince* province : m_DenseProvinces)
        province->m_CachedName.clear();
    m_ProvinceNameLanguage = language;
}

void CGameState::UpdateMonthYearFlags()
{
    CMarrunDate tomorrow = GetDate();
    tomorrow.SetHourCount(GetDate().GetHourCount() + kHoursPerDay);
    m_NewMonth = tomorrow.GetMonth() != GetDate().GetMonth();
    m_NewYear = tomorrow.GetYear() != GetDate().GetYear();
}

uint32_t CGameState::GetModifierChecksum() const
{
    std::vector<uint32_t> values;
    values.reserve(m_Managers.size() + m_DenseProvinces.size());
    for (const CGameManagerInterface* manager : m_Managers)
        values.push_back(manager->GetModifierChecksum());
    for (const CProvince* province : m_DenseProvinces)
        values.push_back(province->GetModifierChecksum());
    return MurmurHash32(values.data(), values.size() * sizeof(uint32_t));
}

void CGameState::DumpProvinces(std::string& out) const
{
    for (const CGameManagerInterface* manager : m_Managers)
        manager->WriteDebugDump(out);
    const CMap* map = CMap::Get();
    for (const CProvince* province : m_DenseProvinces)
    {
        const std::string name = map ? map->GetProvinceTemplate(province->GetId())->m_Name : std::string();
        char line[256];
        std::snprintf(line, sizeof(line), "======== Province: %d; %s", province->GetId(), name.c_str());
        out += line;
        out += "\n";
    }
}

// Triggered events ----------------------------------------------------------------------------------------------

void CGameState::LockTriggeredEvents() const
{
    while (m_TriggeredEventLock.fetch_or(1u, std::memory_order_acquire) & 1u)
        std::this_thread::yield();
}

void CGameState::UnlockTriggeredEvents() const
{
    m_TriggeredEventLock.store(0u, std::memory_order_release);
}

void CGameState::QueueTriggeredEvent(CMarrunEvent* event, CMarrunOnActionList* onAction, const CMarrunTopScope& scope,
                                     const CMarrunDate& date)
{
    auto entry = std::make_unique<STriggeredEventData>();
    entry->m_Event = event;
    entry->m_OnAction = onAction;
    entry->m_Scope = scope;
    entry->m_Primary = true;
    entry->m_Date = date;
    LockTriggeredEvents();
    m_TriggeredEventsTemp.push_back(entry.release());
    UnlockTriggeredEvents();
}

void CGameState::CancelCharacterTriggeredEvents(int32_t character)
{
    LockTriggeredEvents();
    for (const std::vector<STriggeredEventData*>* list : {&m_TriggeredEventsTemp, &m_TriggeredEvents})
    {
        for (STriggeredEventData* entry : *list)
        {
            const CScopeObjectReference& root = entry->m_Scope.GetRoot().m_Scope;
            if (root.m_Type != kCharacterScopeType || root.m_Identity != static_cast<uint32_t>(character))
                continue;
            if (std::find(m_TriggeredEventsToDelete.begin(), m_TriggeredEventsToDelete.end(), entry) ==
                m_TriggeredEventsToDelete.end())
                m_TriggeredEventsToDelete.push_back(entry);
        }
    }
    UnlockTriggeredEvents();
}

void CGameState::MergeTriggeredEventTemp()
{
    LockTriggeredEvents();
    if (!m_TriggeredEventsTemp.empty())
    {
        auto less = [](const STriggeredEventData* a, const STriggeredEventData* b) {
            return STriggeredEventData::Less(*a, *b);
        };
        std::sort(m_TriggeredEventsTemp.begin(), m_TriggeredEventsTemp.end(), less);
        std::vector<STriggeredEventData*> merged;
        merged.reserve(m_TriggeredEvents.size() + m_TriggeredEventsTemp.size());
        size_t old = 0;
        size_t fresh = 0;
        // On ties the new entry goes first.
        while (old < m_TriggeredEvents.size() && fresh < m_TriggeredEventsTemp.size())
        {
            if (less(m_TriggeredEvents[old], m_TriggeredEventsTemp[fresh]))
                merged.push_back(m_TriggeredEvents[old++]);
            else
                merged.push_back(m_TriggeredEventsTemp[fresh++]);
        }
        merged.insert(merged.end(), m_TriggeredEvents.begin() + static_cast<std::ptrdiff_t>(old),
                      m_TriggeredEvents.end());
        merged.insert(merged.end(), m_TriggeredEventsTemp.begin() + static_cast<std::ptrdiff_t>(fresh),
                      m_TriggeredEventsTemp.end());
        m_TriggeredEventsTemp.clear();
        m_TriggeredEvents.swap(merged);
    }
    UnlockTriggeredEvents();
}

void CGameState::PurgeTriggeredEvents()
{
    LockTriggeredEvents();
    auto less = [](const STriggeredEventData* a, const STriggeredEventData* b) {
        return STriggeredEventData::Less(*a, *b);
    };
    for (STriggeredEventData* doomed : m_TriggeredEventsToDelete)
    {
        for (std::vector<STriggeredEventData*>* list : {&m_TriggeredEvents, &m_TriggeredEventsTemp})
            list->erase(std::remove(list->begin(), list->end(), doomed), list->end());
    }
    std::stable_sort(m_TriggeredEvents.begin(), m_TriggeredEvents.end(), less);
    std::stable_sort(m_TriggeredEventsTemp.begin(), m_TriggeredEventsTemp.end(), less);
    for (STriggeredEventData* doomed : m_TriggeredEventsToDelete)
        delete doomed;
    m_TriggeredEventsToDelete.clear();
    UnlockTriggeredEvents();
}

void CGameState::TickEvents()
{
    CGameTickTimer* timer = GetGameTickTimer();
    char dateText[48];
    std::snprintf(dateText, sizeof(dateText), "%i.%i.%i", GetDate().GetYear(), GetDate().GetMonth() + 1,
                  GetDate().GetDayOfMonth() + 1);
    if (IsRandomLogOn())
        QEL_RANDOM_LOG("Start of event tick: %s", dateText);
    STimedSection sort = timer ? timer->BeginSection(kTimerEventsSort) : STimedSection{kTimerEventsSort, 0.0};
    MergeTriggeredEventTemp();
    PurgeTriggeredEvents();
    const int32_t now = GetDate().GetHourCount();
    // The tick does not hold the lock while entries fire: firing queues new entries through it. Only this thread
    // changes the sorted list, so its due entries stay where they are.
    size_t due = 0;
    while (due < m_TriggeredEvents.size() && m_TriggeredEvents[due]->m_Date.GetHourCount() <= now)
        ++due;
    if (timer)
        timer->EndSection(sort);
    const STimedSection events = timer ? timer->BeginSection(kTimerEvents) : STimedSection{kTimerEvents, 0.0};
    for (size_t index = 0; index < due; ++index)
    {
        STriggeredEventData* entry = m_TriggeredEvents[index];
        if (entry->m_Event)
            TriggerEvent(entry->m_Event, entry->m_Scope, entry->m_Primary, false);
        if (entry->m_OnAction)
            FireDueOnAction(entry->m_OnAction, entry->m_Scope, GetDate());
        LockTriggeredEvents();
        if (std::find(m_TriggeredEventsToDelete.begin(), m_TriggeredEventsToDelete.end(), entry) ==
            m_TriggeredEventsToDelete.end())
            m_TriggeredEventsToDelete.push_back(entry);
        UnlockTriggeredEvents();
    }
    if (timer)
    {
        timer->EndSection(events);
        sort = timer->BeginSection(kTimerEventsSort);
    }
    PurgeTriggeredEvents();
    if (timer)
        timer->EndSection(sort);
    if (m_LastEventTickDate.GetHourCount() != GetDate().GetHourCount() && timer)
    {
        m_LastEventTickEnd = timer->Now();
        timer->AddDayRow(GetDate(), m_LastEventTickEnd - m_DailyTickStart);
    }
    m_LastEventTickDate = GetDate();
    if (IsRandomLogOn())
        QEL_RANDOM_LOG("End of event tick: %s", dateText);
}

std::string CGameState::DescribeEventQueue() const
{
    LockTriggeredEvents();
    std::vector<std::pair<const CMarrunEvent*, int32_t>> events;
    std::vector<std::pair<const CMarrunOnActionList*, int32_t>> onActions;
    int32_t eventCount = 0;
    int32_t onActionCount = 0;
    auto count = [](auto& table, auto* key) {
        for (auto& row : table)
            if (row.first == key)
            {
                ++row.second;
                return;
            }
        table.emplace_back(key, 1);
    };
    for (const STriggeredEventData* entry : m_TriggeredEvents)
    {
        if (entry->m_Event)
        {
            ++eventCount;
            count(events, entry->m_Event);
        }
        if (entry->m_OnAction)
        {
            ++onActionCount;
            count(onActions, entry->m_OnAction);
        }
    }
    // Every line is cut to the buffer.
    char line[256];
    std::snprintf(line, sizeof(line), "Total items in queue: %d\n", static_cast<int32_t>(m_TriggeredEvents.size()));
    UnlockTriggeredEvents();
    std::string text = line;
    std::snprintf(line, sizeof(line), "- Events: %d\n", eventCount);
    text += line;
    std::snprintf(line, sizeof(line), "- OnActions: %d\n", onActionCount);
    text += line;
    text += "\n-- EVENTS --\n";
    for (const auto& row : events)
    {
        std::snprintf(line, sizeof(line), "\t%s\t%d\n", row.first->GetName().c_str(), row.second);
        text += line;
    }
    text += "\n-- ON_ACTIONS --\n";
    for (const auto& row : onActions)
    {
        std::snprintf(line, sizeof(line), "\t%s\t%d\n", row.first->GetName().c_str(), row.second);
        text += line;
    }
    return text;
}

int32_t CGameState::GetTriggeredEventCount() const
{
    LockTriggeredEvents();
    const int32_t count = static_cast<int32_t>(m_TriggeredEvents.size());
    UnlockTriggeredEvents();
    return count;
}

int32_t CGameState::GetTriggeredEventTempCount() const
{
    LockTriggeredEvents();
    const int32_t count = static_cast<int32_t>(m_TriggeredEventsTemp.size());
    UnlockTriggeredEvents();
    return count;
}

// Player events -------------------------------------------------------------------------------------------------

CPlayerEventData* CGameState::AddPlayerEvent(CMarrunEvent* event, const CMarrunTopScope& scope, int32_t country,
                                             bool primary, const std::string& immediate)
{
    std::lock_guard<std::recursive_mutex> lock(m_PlayerEventMutex);
    if (m_NextPlayerEventId > kLastPlayerEventId)
    {
        QEL_LOG(kErrorLogCategory, "No player event id is left; the decision for country %d is dropped", country);
        return nullptr;
    }
    auto decision = std::make_unique<CPlayerEventData>();
    decision->m_Id = m_NextPlayerEventId++;
    decision->m_Scope = scope;
    decision->m_Event = event;
    decision->m_Country = country;
    decision->m_Primary = primary;
    decision->m_Immediate = immediate;
    m_PlayerEvents.push_back(std::move(decision));
    return m_PlayerEvents.back().get();
}

CPlayerEventData* CGameState::FindPlayerEvent(int32_t id) const
{
    std::lock_guard<std::recursive_mutex> lock(m_PlayerEventMutex);
    for (const std::unique_ptr<CPlayerEventData>& decision : m_PlayerEvents)
        if (decision->m_Id == id)
            return decision.get();
    return nullptr;
}

void CGameState::RemovePlayerEvent(int32_t id)
{
    std::lock_guard<std::recursive_mutex> lock(m_PlayerEventMutex);
    m_PlayerEvents.erase(std::remove_if(m_PlayerEvents.begin(), m_PlayerEvents.end(),
                                        [id](const std::unique_ptr<CPlayerEventData>& d) { return d->m_Id == id; }),
                         m_PlayerEvents.end());
}

bool CGameState::LocalCountryHasPlayerEvent() const
{
    std::lock_guard<std::recursive_mutex> lock(m_PlayerEventMutex);
    for (const std::unique_ptr<CPlayerEventData>& decision : m_PlayerEvents)
        if (decision->m_Country == m_LocalPlayerCountry)
            return true;
    return false;
}

void CGameState::ResolveUnplayedPlayerEvents()
{
    std::vector<int32_t> ids;
    {
        std::lock_guard<std::recursive_mutex> lock(m_PlayerEventMutex);
        for (const std::unique_ptr<CPlayerEventData>& decision : m_PlayerEvents)
            if (!g_ScriptHooks.m_IsCountryPlayed || !g_ScriptHooks.m_IsCountryPlayed(decision->m_Country))
                ids.push_back(decision->m_Id);
    }
    for (const int32_t id : ids)
    {
        CPlayerEventData* decision = FindPlayerEvent(id);
        if (decision && decision->m_Event)
        {
            // The trigger may add decisions, so it runs on a copy and without the mutex.
            CMarrunTopScope scope = decision->m_Scope;
            TriggerEvent(decision->m_Event, scope, decision->m_Primary, true);
        }
        RemovePlayerEvent(id);
    }
}

int32_t CGameState::GetNextPlayerEventId() const
{
    std::lock_guard<std::recursive_mutex> lock(m_PlayerEventMutex);
    return m_NextPlayerEventId;
}

int32_t CGameState::GetPlayerEventCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_PlayerEventMutex);
    return static_cast<int32_t>(m_PlayerEvents.size());
}

void CGameState::SetGameConfiguration(const CGameConfiguration& configuration)
{
    m_Configuration.m_Difficulty = configuration.m_Difficulty;
    m_Configuration.m_GenderRules = configuration.m_GenderRules;
    m_Configuration.m_Ironman = configuration.m_Ironman;
    m_Configuration.m_IronmanCloud = configuration.m_IronmanCloud;
    m_Configuration.m_SaveName = configuration.m_SaveName;
    CAchievementsManager::Get().SetIronman(configuration.m_Ironman);
}

// AI tasks ------------------------------------------------------------------------------------------------------

void CGameState::SetAITaskInterval(int32_t index, int32_t interval)
{
    if (index < 0)
        return;
    if (static_cast<size_t>(index) >= m_AITasks.size())
        m_AITasks.resize(static_cast<size_t>(index) + 1);
    std::unique_ptr<CAITask>& task = m_AITasks[static_cast<size_t>(index)];
    if (!task)
        task = std::make_unique<CAITask>();
    task->m_Interval = interval;
}

void CGameState::SetDefaultAITaskIntervals()
{
    for (const SAITaskInterval& row : kAITaskIntervals)
        SetAITaskInterval(row.m_Task, row.m_Interval);
}

namespace
{
// The "ai_task" blocks of "ai_tasks", each the task of the next index.
class CAITaskListReader : public CPersistent
{
public:
    explicit CAITaskListReader(std::vector<std::unique_ptr<CAITask>>& tasks) : m_Tasks(tasks) {}
    bool ReadMember(CReader& reader, int32_t key) override
    {
        if (key != NKey::kAITask)
        {
            reader.ReportUnexpectedToken();
            return false;
        }
        m_Tasks.push_back(std::make_unique<CAITask>());
        return m_Tasks.back()->Read(reader);
    }

private:
    std::vector<std::unique_ptr<CAITask>>& m_Tasks;
};
}  // namespace

bool CGameState::ReadAITasks(CReader& reader)
{
    m_AITasks.clear();
    CAITaskListReader tasks(m_AITasks);
    const bool read = tasks.Read(reader);
    // The intervals always come from the table; counts and next items read from the save stay.
    SetDefaultAITaskIntervals();
    return read;
}

// Replay --------------------------------------------------------------------------------------------------------

void CGameState::CreateReplay()
{
    m_Replay = std::make_unique<CReplay>(*this);
}

void CGameState::RecordReplayDay()
{
    if (m_Replay && m_ReplayRequest != 0)
        m_Replay->Record(*this, m_ReplayRequest);
    m_ReplayRequest = 0;
}

// Played countries ----------------------------------------------------------------------------------------------

void CGameState::SetLocalPlayerCountry(int32_t country, bool observer)
{
    m_LocalPlayerCountry = country;
    m_Observer = observer;
}

void CGameState::SetPlayedCountry(const std::string& name, int32_t country)
{
    for (CPlayedCountry& entry : m_PlayedCountries)
        if (entry.m_Name == name)
        {
            entry.m_Country = country;
            return;
        }
    CPlayedCountry entry;
    entry.m_Name = name;
    entry.m_Country = country;
    m_PlayedCountries.push_back(entry);
}

int32_t CGameState::FindPlayedCountry(const std::string& name, bool fallBack) const
{
    for (const CPlayedCountry& entry : m_PlayedCountries)
        if (entry.m_Name == name)
            return entry.m_Country;
    if (fallBack && !m_PlayedCountries.empty())
        return m_PlayedCountries.front().m_Country;
    return -1;
}

bool CGameState::IsPlayedCountry(int32_t country) const
{
    for (const CPlayedCountry& entry : m_PlayedCountries)
        if (entry.m_Country == country)
            return true;
    return false;
}

void CGameState::SetEnabledMods(const std::vector<std::string>& mods)
{
    g_EnabledMods = mods;
}

// Writing -------------------------------------------------------------------------------------------------------

void CGameState::WriteMembers(CWriter& writer) const
{
    const CFile* file = writer.GetFile();
    const bool meta = file && file->GetName() == "meta";
    WriteSections(writer, meta ? NGameStateSection::kMetaMask : NGameStateSection::kSaveMask);
}

void CGameState::WriteSynchronizedState(CWriter& writer) const
{
    WriteSections(writer, NGameStateSection::kSynchronizedMask);
}

void CGameState::WriteMetaData(CWriter& writer) const
{
    if (CAchievementsManager::Get().CanUnlock())
    {
        writer.WriteKeyToken(NKey::kIronman);
        writer.WriteBool(true);
        writer.WriteLineEnd();
    }
    writer.WriteStringList(NKey::kEnabledDlcs, GetDLCManager().GetActiveDLCNames());
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    writer.WriteKeyToken(NKey::kPlayTime);
    writer.WriteUInt64(m_EarlierPlayTime + static_cast<uint64_t>(std::max<int64_t>(0, now - m_CreationTime)));
    writer.WriteLineEnd();
    if (m_Iron)
    {
        writer.WriteKeyToken(NKey::kIron);
        writer.WriteBool(true);
        writer.WriteLineEnd();
    }
    CQelArray<std::string> mods;
    for (const std::string& mod : g_EnabledMods)
        mods.Add(mod);
    writer.WriteStringList(NKey::kEnabledMods, mods);
}

void CGameState::WriteEventSection(CWriter& writer) const
{
    auto less = [](const STriggeredEventData* a, const STriggeredEventData* b) {
        return STriggeredEventData::Less(*a, *b);
    };
    for (const STriggeredEventData* entry : m_TriggeredEvents)
        WriteKeyBlock(writer, NKey::kTriggeredEvent, *entry);
    std::vector<STriggeredEventData*> sorted = m_TriggeredEventsTemp;
    std::stable_sort(sorted.begin(), sorted.end(), less);
    for (const STriggeredEventData* entry : sorted)
        WriteKeyBlock(writer, NKey::kTriggeredEventTemp, *entry);
    sorted = m_TriggeredEventsToDelete;
    std::stable_sort(sorted.begin(), sorted.end(), less);
    for (const STriggeredEventData* entry : sorted)
        WriteKeyBlock(writer, NKey::kTriggeredEventToDelete, *entry);
    std::lock_guard<std::recursive_mutex> lock(m_PlayerEventMutex);
    if (m_NextPlayerEventId > 1)
        WriteKeyInt(writer, NKey::kNextPlayerEventId, m_NextPlayerEventId);
    for (const std::unique_ptr<CPlayerEventData>& decision : m_PlayerEvents)
        if (decision->m_Country >= 0)
            WriteKeyBlock(writer, NKey::kPlayerEvent, *decision);
}

void CGameState::WriteSections(CWriter& writer, uint64_t mask) const
{
    using namespace NGameStateSection;
    CForbiddenRandomScope forbidden;
    if (mask & kVersion)
    {
        WriteKeyInt(writer, NKey::kSaveGameVersion, kSaveGameVersion);
        writer.WriteKeyTokenString(NKey::kVersion, GetCodeRevisionText());
    }
    if (mask & kDate)
    {
        writer.WriteKeyToken(NKey::kDate);
        GetDate().Write(writer);
    }
    if (mask & kMeta)
        WriteMetaData(writer);
    if (mask & kSpeed)
        WriteKeyInt(writer, NKey::kSpeed, GetGameSpeed());
    if (mask & kRandom)
    {
        writer.WriteKeyToken(NKey::kRandomSeed);
        writer.WriteUnsigned(GetGameRandomSeed());
        writer.WriteLineEnd();
        WriteKeyInt(writer, NKey::kRandomCount, static_cast<int32_t>(GetGameRandomCount()));
    }
    if (mask & kConfiguration)
        WriteKeyBlock(writer, NKey::kGameConfiguration, m_Configuration);
    if (mask & kVariables)
        WriteKeyBlock(writer, NKey::kVariables, m_Variables);
    const SManagerSection managers[] = {
        {kFamily, NKey::kFamily},         {kCharacter, NKey::kCharacter}, {kObjectives, NKey::kObjectives},
        {kObjectives, NKey::kStrikeTeam}, {kArmies, NKey::kArmies},       {kCountry, NKey::kCountry},
        {kState, NKey::kState},           {kHorde, NKey::kHorde},         {kMercenary, NKey::kMercenary},
        {kPopulation, NKey::kPopulation},
    };
    for (const SManagerSection& section : managers)
        if (mask & section.m_Bit)
            WriteKeyBlock(writer, section.m_Key, *FindManagerByKey(section.m_Key));
    if (mask & kProvinces)
    {
        writer.WriteKeyToken(NKey::kProvinces);
        writer.OpenBlock();
        for (const CProvince* province : m_DenseProvinces)
        {
            writer.WriteKeyString(std::to_string(province->GetId()));
            province->Write(writer);
        }
        writer.CloseBlock();
    }
    const SManagerSection laterManagers[] = {
        {kRoad, NKey::kRoadNetwork},
        {kRevolt, NKey::kRevolt},
        {kCombat, NKey::kCombat},
        {kTrade, NKey::kTrade},
        {kDiplomacy, NKey::kDiplomacy},
        {kJobs, NKey::kJobs},
        {kDynamicObjects, NKey::kDynamicGameObjectManager},
        {kCancellableModifiers, NKey::kCancellableModifiers},
        {kIronman, NKey::kIronmanManager},
    };
    for (const SManagerSection& section : laterManagers)
        if (mask & section.m_Bit)
            WriteKeyBlock(writer, section.m_Key, *FindManagerByKey(section.m_Key));
    if (mask & kAIChecksum)
    {
        writer.OpenKeyBlock(NKey::kAIChecksum);
        for (const CGameManagerInterface* manager : m_Managers)
            manager->WriteAIChecksum(writer);
        writer.CloseBlock();
    }
    if (mask & kSaveOnly)
    {
        writer.WriteKeyTokenString(NKey::kPlaythroughId, GetPlaythroughId());
        writer.WriteKeyToken(NKey::kTutorialDisable);
        writer.WriteBool(g_AITutorial);
        writer.WriteLineEnd();
        WriteKeyInt(writer, NKey::kTurn, m_AITurn);
        writer.WriteKeyToken(NKey::kAITasks);
        writer.OpenBlock();
        for (const std::unique_ptr<CAITask>& task : m_AITasks)
        {
            writer.WriteKeyToken(NKey::kAITask);
            // A slot the table never filled is written as a fresh task, so that indexes stay in place.
            (task ? *task : CAITask()).Write(writer);
        }
        writer.CloseBlock();
        if (m_Replay)
            WriteKeyBlock(writer, NKey::kReplay, *m_Replay);
        WriteKeyBlock(writer, NKey::kAICombat, *m_AICombatPredictor);
    }
    if (mask & kEvents)
        WriteEventSection(writer);
    if (mask & kPlayedCountry)
        for (const CPlayedCountry& entry : m_PlayedCountries)
            WriteKeyBlock(writer, NKey::kPlayedCountry, entry);
}

uint32_t CGameState::ComputeChecksum(uint64_t mask) const
{
    CChecksumFile file;
    {
        CWriter writer(&file);
        writer.SetMachineDependentTextAllowed(false);
        WriteSections(writer, mask | NGameStateSection::kChecksumForm);
    }
    return file.Checksum(0);
}

// Reading -------------------------------------------------------------------------------------------------------

CGameManagerInterface* CGameState::FindManagerByKey(int32_t key) const
{
    switch (key)
    {
    case NKey::kFamily: return m_FamilyManager.get();
    case NKey::kCharacter: return m_CharacterManager.get();
    case NKey::kObjectives: return m_ObjectivesManager.get();
    case NKey::kStrikeTeam: return m_StrikeTeamManager.get();
    case NKey::kArmies: return m_ArmyManager.get();
    case NKey::kCountry: return m_CountryManager.get();
    case NKey::kState: return m_StateManager.get();
    case NKey::kHorde: return m_HordeManager.get();
    case NKey::kMercenary: return m_MercenaryManager.get();
    case NKey::kPopulation: return m_PopManager.get();
    case NKey::kRoadNetwork: return m_RoadManager.get();
    case NKey::kRevolt: return m_RevoltManager.get();
    case NKey::kCombat: return m_CombatManager.get();
    case NKey::kTrade: return m_TradeManager.get();
    case NKey::kDiplomacy: return m_DiplomacyManager.get();
    case NKey::kJobs: return m_JobManager.get();
    case NKey::kDynamicGameObjectManager: return m_DynamicObjectManager.get();
    case NKey::kCancellableModifiers: return m_CancellableModifiersManager.get();
    case NKey::kIronmanManager: return m_IronmanManager.get();
    case NKey::kAICombat: return m_AICombatPredictor.get();
    default: return nullptr;
    }
}

namespace
{
// The entries of "provinces": an integer id per province block.
class CProvincesReader : public CPersistent
{
public:
    explicit CProvincesReader(CGameState& gameState) : m_GameState(gameState) {}

    bool ReadMember(CReader& reader, int32_t key) override
    {
        const char* text = reader.GetKey().GetText();
        const char* end = text + std::char_traits<char>::length(text);
        int32_t id = 0;
        const std::from_chars_result result = std::from_chars(text, end, id);
        CProvince* province = result.ec == std::errc() && result.ptr == end ? m_GameState.GetProvince(id) : nullptr;
        if (!province)
        {
            QEL_LOG(kErrorLogCategory, "Invalid province found in savegame with id: %s", text);
            reader.SkipIfBlock();
            return true;
        }
        return province->Read(reader);
    }

private:
    CGameState& m_GameState;
};
}  // namespace

bool CGameState::ReadPlayerEvent(CReader& reader)
{
    auto decision = std::make_unique<CPlayerEventData>();
    const bool read = decision->Read(reader);
    if (!decision->m_Event)
    {
        QEL_LOG(kErrorLogCategory, "Player event %d of the save names no known event; dropped", decision->m_Id);
        return false;
    }
    if (decision->m_Id < 1 || decision->m_Id > kLastPlayerEventId)
    {
        reader.ReportError("Malformed token");
        QEL_LOG(kErrorLogCategory, "Player event with id %d dropped: ids run from 1 to %d", decision->m_Id,
                kLastPlayerEventId);
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_PlayerEventMutex);
    m_NextPlayerEventId = std::max(m_NextPlayerEventId, decision->m_Id + 1);
    m_PlayerEvents.push_back(std::move(decision));
    return read;
}

bool CGameState::ReadEventList(CReader& reader, std::vector<std::unique_ptr<STriggeredEventData>>& list)
{
    list.push_back(std::make_unique<STriggeredEventData>());
    return list.back()->Read(reader);
}

bool CGameState::ReadMember(CReader& reader, int32_t key)
{
    CForbiddenRandomScope forbidden;
    if (CGameManagerInterface* manager = FindManagerByKey(key))
        return manager->Read(reader);
    switch (key)
    {
    case NKey::kSpeed:
    {
        int32_t speed = 2;
        const bool read = reader.GetIntValue(speed);
        SetGameSpeed(*this, read ? speed : 2);
        return read;
    }
    case NKey::kVersion:
    case NKey::kMultiplayer:
    case NKey::kDlcEnabled:
    case NKey::kMetaPlayerName:
    case NKey::kAICountCache: reader.SkipIfBlock(); return true;
    case NKey::kTutorialDisable: return reader.GetBoolValue(g_AITutorial);
    case NKey::kIronman:
    {
        // Malformed counts as no.
        bool ironman = false;
        const bool read = reader.GetBoolValue(ironman);
        CAchievementsManager::Get().SetIronman(read && ironman);
        return read;
    }
    case NKey::kSaveGameVersion: return reader.GetIntValue(m_LoadedSaveVersion);
    case NKey::kRandomSeed:
    {
        uint32_t seed = 0;
        const bool read = reader.GetUnsignedValue(seed);
        SetGameRandomSeed(read ? seed : 0);
        SetGameRandomCount(0);
        return read;
    }
    case NKey::kRandomCount:
    {
        uint32_t count = 0;
        const bool read = reader.GetUnsignedValue(count);
        SetGameRandomCount(read ? count : 0);
        return read;
    }
    case NKey::kDate:
    {
        const bool read = GetDate().Read(reader);
        RecomputeDayNumber();
        return read;
    }
    case NKey::kProvinces:
    {
        CProvincesReader provinces(*this);
        return provinces.Read(reader);
    }
    case NKey::kGameConfiguration: return m_Configuration.Read(reader);
    case NKey::kVariables: return m_Variables.Read(reader);
    case NKey::kTurn: return reader.GetIntValue(m_AITurn);
    case NKey::kAITasks: return ReadAITasks(reader);
    case NKey::kPlayerEvent: return ReadPlayerEvent(reader);
    case NKey::kPlayedCountry:
    case NKey::kPlayedCharacter: m_PlayedCountries.emplace_back(); return m_PlayedCountries.back().Read(reader);
    case NKey::kTriggeredEvent:
    case NKey::kTriggeredEventTemp:
    case NKey::kTriggeredEventToDelete:
    {
        auto entry = std::make_unique<STriggeredEventData>();
        const bool read = entry->Read(reader);
        if (!entry->m_Event && !entry->m_OnAction)
        {
            QEL_LOG(kErrorLogCategory, "A queued event of the save names no known event or on_action; dropped");
            return false;
        }
        STriggeredEventData* raw = entry.release();
        LockTriggeredEvents();
        if (key == NKey::kTriggeredEvent)
            m_TriggeredEvents.push_back(raw);
        else if (key == NKey::kTriggeredEventTemp)
            m_TriggeredEventsTemp.push_back(raw);
        else
        {
            // An entry marked for deletion is owned through the list it is in; a saved one joins the new entries.
            m_TriggeredEventsTemp.push_back(raw);
            m_TriggeredEventsToDelete.push_back(raw);
        }
        UnlockTriggeredEvents();
        return read;
    }
    case NKey::kNextPlayerEventId:
    {
        int32_t next = 1;
        if (!reader.GetIntValue(next))
            return false;
        if (next < 1 || next > kLastPlayerEventId)
        {
            QEL_LOG(kErrorLogCategory, "next_player_event_id %d dropped: it runs from 1 to %d", next,
                    kLastPlayerEventId);
            return reader.ReportMalformedToken();
        }
        std::lock_guard<std::recursive_mutex> lock(m_PlayerEventMutex);
        m_NextPlayerEventId = next;
        return true;
    }
    case NKey::kPlaythroughId: return reader.GetStringValue(m_PlaythroughId);
    case NKey::kPlayTime:
    {
        std::string text;
        if (!reader.GetStringValue(text))
            return false;
        const std::from_chars_result result =
            std::from_chars(text.data(), text.data() + text.size(), m_EarlierPlayTime);
        return result.ec == std::errc() || reader.ReportMalformedToken();
    }
    case NKey::kReplay: m_Replay = std::make_unique<CReplay>(); return m_Replay->Read(reader);
    case NKey::kIron: return reader.GetBoolValue(m_Iron);
    case NKey::kEnabledMods:
    {
        std::vector<std::string> mods;
        if (!ReadNames(reader, mods))
            return false;
        if (m_Iron)
            CheckSavedMods(mods, g_EnabledMods, reader);
        return true;
    }
    case NKey::kEnabledDlcs:
    {
        std::vector<std::string> dlcs;
        if (!ReadNames(reader, dlcs))
            return false;
        const CQelArray<std::string> active = GetDLCManager().GetActiveDLCNames();
        for (const std::string& dlc : dlcs)
            if (std::find(active.begin(), active.end(), dlc) == active.end())
                reader.ReportError(("Missing DLC: " + dlc).c_str());
        return true;
    }
    default: reader.ReportUnexpectedToken(); return false;
    }
}

void CGameState::AfterRead()
{
    m_CountryManager->DropUnknownRulers(*m_CharacterManager);
    if (m_InSetup)
        return;
    RelinkRegionAndAreaProvinces();
    SRandomState state;
    state.m_Seed = MixDeterministicRandomSeed(GetGameRandomSeed());
    state.m_Count = GetGameRandomCount();
    SetDeterministicRandomState(state);
    UpdateCachedData();
}

void CheckSavedMods(const std::vector<std::string>& saved, const std::vector<std::string>& current, CReader& reader)
{
    std::vector<std::string> savedSorted = saved;
    std::vector<std::string> currentSorted = current;
    std::stable_sort(savedSorted.begin(), savedSorted.end());
    std::stable_sort(currentSorted.begin(), currentSorted.end());
    const size_t longer = std::max(savedSorted.size(), currentSorted.size());
    for (size_t index = 0; index < longer; ++index)
    {
        const std::string savedName = index < savedSorted.size() ? savedSorted[index] : "Present but shouldn't be";
        const std::string currentName = index < currentSorted.size() ? currentSorted[index] : "Not present";
        if (savedName == currentName)
            continue;
        if (index < savedSorted.size())
            reader.ReportError(("Missing Mod: " + savedName).c_str());
        else
            reader.ReportError(("Mod Added (disable it): " + currentName).c_str());
        return;
    }
}

// Destruction ---------------------------------------------------------------------------------------------------

void CGameState::RelinkRegionAndAreaProvinces()
{
    const CMap* map = CMap::Get();
    if (!map)
        return;
    for (CAreaDefinition* area : map->GetAreas())
    {
        area->m_ProvinceObjects.Clear();
        for (const int32_t id : area->m_Provinces)
            area->m_ProvinceObjects.Add(GetProvince(id));
    }
}

namespace
{
// The areas' province pointers point into the game state about to go.
void ClearAreaProvinces()
{
    if (const CMap* map = CMap::Get())
        for (CAreaDefinition* area : map->GetAreas())
            area->m_ProvinceObjects.Clear();
}
}  // namespace

void DestroyGameState()
{
    // The callers hold the game-state lock already; taking it first keeps one lock order with them.
    CGameStateLockGuard lock(GAME_STATE_ACCESS_COMMAND, 1, MARRUN_GAME_STATE_SITE);
    std::lock_guard<std::mutex> destruction(g_DestructionMutex);
    ClearAreaProvinces();
    CGameState* gameState = CurrentGameState();
    if (!gameState)
        return;
    SetGameState(nullptr);
    delete gameState;
}
