#include "gameapplication.h"

#include "achievements_manager.h"
#include "coat_of_arms_database.h"
#include "country.h"
#include "defines_registry.h"
#include "files/checksum.h"
#include "game_build_info.h"
#include "game_command.h"
#include "game_console_idlers.h"
#include "game_database_lists.h"
#include "game_databases.h"
#include "game_events.h"
#include "game_interface_lock.h"
#include "game_launch_flags.h"
#include "game_null_objects.h"
#include "game_version.h"
#include "kestrom_reload_manager.h"
#include "log/qel_log.h"
#include "marrun_gamestate.h"
#include "marrun_host_options.h"
#include "marrun_players.h"
#include "marrun_savegame_manager.h"
#include "marrun_session.h"
#include "modifier_documentation.h"
#include "named_color_database.h"
#include "on_action_database.h"
#include "qel_context_owner.h"
#include "qel_file_watch_reloader.h"
#include "qel_graphics_frame.h"
#include "qel_language_setting.h"
#include "qel_localize.h"
#include "qel_scoped_timer.h"
#include "savegame_metadata.h"
#include "script_system_setup.h"
#include "settings/qel_script_names.h"
#include "thread/qel_task_pool.h"

#include <cstdio>
#include <string_view>

namespace
{
constexpr uint32_t kLogGame = 65536;
constexpr uint32_t kLogDedicatedServer = 65544;
// The idler event that tells the current idler its defines changed.
constexpr int32_t kDefinesReloadedEvent = 11005;
// The game's work buffer: 150 MiB, three times the engine's.
constexpr size_t kGameWorkingBufferSize = 157286400;

// In the order they get their ids.
const char* const kBuiltInEventTargets[] = {
    "context",  "actor",    "recipient", "former_ruler", "target",          "newborn",         "owner",
    "attacker", "defender", "province",  "victory",      "former_overlord", "future_overlord", "old_country",
};

CGameApplication* s_GameApplication = nullptr;
// The post-load map step while it runs as a task.
CQelPtr<CTask> s_PostLoadTask;

CQelArray<uint16_t>& BuiltInEventTargetNames()
{
    static CQelArray<uint16_t> s_Names;
    return s_Names;
}

const SQelLocalizationHooks& GetGameLocalizationHooks()
{
    static const SQelLocalizationHooks s_Hooks = {
        [](std::vector<std::string>& languages) { languages = GetLocalizationLanguages(); },
        [](std::string& language) {
            language = GetCurrentLanguage();
            return !language.empty();
        },
        [](const std::string& language) { SwitchLocalizationLanguage(language); },
        [](const void* owner, std::function<void()> listener) { RegisterLocalizationListener(owner, listener); },
        [](const void* owner) { UnregisterLocalizationListener(owner); },
    };
    return s_Hooks;
}

bool ReloadGameLocalization()
{
    return ReloadLocalization();
}

// The changed path, or null when the whole folder is to be reloaded.
const char* GetReloadPath(const std::string& path, const char* folder)
{
    std::string_view trimmed(folder);
    while (!trimmed.empty() && trimmed.back() == '/')
        trimmed.remove_suffix(1);
    return path == trimmed ? nullptr : path.c_str();
}

// Reloads the database's file (or folder) and tells its listeners.
template <typename TDatabase>
std::function<void(const std::string&)> ReloadDatabase(const char* folder)
{
    return [folder](const std::string& path) {
        TDatabase* database = TGameDatabaseInstance<TDatabase>::Get();
        if (!database)
            return;
        database->Reload(GetReloadPath(path, folder));
        database->GetReloadCallbacks().InvokeAll();
    };
}

std::string FormatVersionNumber(const CChecksum& checksum)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.3f", static_cast<double>(checksum.GetVersionNumber().GetRaw()) / 1000.0);
    return text;
}

SMarrunSaveGameCallbacks MakeSaveGameCallbacks(CGameApplication* application)
{
    SMarrunSaveGameCallbacks callbacks;
    // The game state's creation and destruction come with the game state.
    callbacks.m_GetGameState = [] { return static_cast<CPersistent*>(GetGameState()); };
    callbacks.m_GetSaveObject = [] { return static_cast<const CPersistent*>(GetGameState()); };
    callbacks.m_MakeDescriptor = [](const std::string& path, int64_t time, bool fromCloud) {
        return std::unique_ptr<CMarrunSaveGameDescriptorBase>(
            new CSaveGameMetaData(path, static_cast<uint64_t>(time), fromCloud));
    };
    callbacks.m_AfterLoad = [](bool valid) { CAchievementsManager::Get().SetSaveValid(valid); };
    callbacks.m_GetIntegrityText = [] { return CAchievementsManager::Get().GetIdentity(); };
    callbacks.m_GetSaveDescription = [application] { return application->GetLauncherSaveDescription(); };
    return callbacks;
}
}  // namespace

// Defines -------------------------------------------------------------------------------------------------------------

bool CDefinesReloader::Reload()
{
    if (!LoadDefines())
        return false;
    QEL_LOG(kLogGame, "%d defines loaded", GetDefinesRegistry().GetSize());
    return true;
}

// Application ---------------------------------------------------------------------------------------------------------

CGameApplication* GetGameApplication()
{
    return s_GameApplication;
}

void PrintGameProgress(const char* text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    QEL_LOG(kLogDedicatedServer, "%s", text);
}

const CQelArray<uint16_t>& GetBuiltInEventTargetNames()
{
    return BuiltInEventTargetNames();
}

CGameApplication::CGameApplication(const SApplicationModeFlags& modeFlags, bool fullInitialization)
    : CMarrunApplication("Tivra", modeFlags, kGameVersion), m_FullInitialization(fullInitialization)
{
    s_GameApplication = this;
    SetInterfaceMutexOwner(&GetGameInterfaceMutex());

    m_DefinesReloader = std::make_unique<CDefinesReloader>();
    if (CReloadManager* manager = GetReloadManager())
        manager->AddListener("defines", m_DefinesReloader.get());
    m_DefinesReloader->Reload();

    // The ids are the same for every application of the process: the list is filled once.
    if (BuiltInEventTargetNames().IsEmpty())
    {
        for (const char* name : kBuiltInEventTargets)
            BuiltInEventTargetNames().Add(GetOrAssignScriptNameId(name));
    }

    SetSaveGameManager(
        std::make_unique<CMarrunSaveGameManagerBase>("save games", ".zarn", MakeSaveGameCallbacks(this)));
    m_SynchronizationManager = std::make_unique<CGameSynchronizationManager>();
    SetSynchronizationManager(m_SynchronizationManager.get());
}

CGameApplication::~CGameApplication()
{
    WaitForLoadTask();
    m_Reloaders.Clear();
    if (CReloadManager* manager = GetReloadManager())
        manager->RemoveListener("defines", m_DefinesReloader.get());
    m_DefinesReloader.reset();
    GetMarrunSession().Shutdown();
    if (GetSynchronizationManager() == m_SynchronizationManager.get())
        SetSynchronizationManager(nullptr);
    m_SynchronizationManager.reset();
    {
        CMarrunPlayers& players = LockPlayerListForWrite();
        players.DeleteAllPlayers();
        UnlockPlayerList();
    }
    DestroyGameDatabases();
    if (&GetInterfaceMutex() == &GetGameInterfaceMutex())
        SetInterfaceMutexOwner(nullptr);
    if (s_GameApplication == this)
        s_GameApplication = nullptr;
}

void CGameApplication::Init()
{
    PrintGameProgress("Init Game Application...");
    SetResizeEnabled(true);

    {
        CQelScopedTimer timer("Localization Setup");
        const std::string language = g_LanguageSetting->GetSelectedLanguage();
        if (!InitLocalization(language, "localization", "localization/languages.yml"))
            QEL_LOG_ERROR("No language is listed in \"localization/languages.yml\": the game shows its text keys");
        SetLocalizationHooks(&GetGameLocalizationHooks());
        SetReloadLocalizationHook(&ReloadGameLocalization);
        g_LanguageSetting->AttachToLocalization();
    }
    {
        CQelScopedTimer timer("Marrun - Script System");
        SScriptSystemSetup setup;
        // The count field of the game's table; its scope and name answers come with the game's scopes.
        setup.m_ScopeTypeCount = 22;
        setup.m_GetModifierDocumentation = &GameModifierDocumentation;
        InitScriptSystem(setup);
    }
    {
        CQelScopedTimer timer("Session - Init");
        GetMarrunSession().Init();
    }
    {
        CQelScopedTimer timer("pre gfx - databases");
        LoadPreGraphicsDatabases();
    }
    if (m_FullInitialization)
    {
        SetWorkingBufferSize(kGameWorkingBufferSize);
        CMarrunApplication::Init();
        InitGame();
        GoToFrontEnd();
        WaitForLoadTask();
    }
    PrintGameProgress("Init Game Application Done");
}

void CGameApplication::Shutdown()
{
    CMarrunApplication::Shutdown();
    GetMarrunSession().Shutdown();
}

void CGameApplication::UpdateApplication()
{
    CMarrunApplication::UpdateApplication();
    // No cameras yet: the contexts run with the listener at its default place, and the frame is shown empty.
    if (CContextOwner* owner = GetContextOwner())
    {
        const float delta = static_cast<float>(GetFrameDelta());
        UpdateContexts(*owner, delta, delta, nullptr, 0, -1);
    }
    EndGraphicsFrame();
    PerFrameGameUpdate();
}

void CGameApplication::LoadPreGraphicsDatabases()
{
    const CQelArray<SGameNullObjectCreator> nullObjects = GetApplicationNullObjectGroup();
    AllocateNullObjects(nullObjects);
    ConstructNullObjects(nullObjects);

    CQelArray<SDatabaseObjectFunctions> listA;
    AddPreGraphicsDatabases(listA);
    InitializeDatabases(listA);
    CQelArray<SDatabaseObjectFunctions> listB;
    AddPartyDatabases(listB);
    InitializeDatabases(listB);
}

void CGameApplication::AddPreGraphicsDatabases(CQelArray<SDatabaseObjectFunctions>& list)
{
    AddPreGraphicsDatabaseEntries(list);
}

void CGameApplication::AddPartyDatabases(CQelArray<SDatabaseObjectFunctions>& list)
{
    AddPartyDatabaseEntries(list);
}

void CGameApplication::AddGameDatabases(CQelArray<SDatabaseObjectFunctions>& list)
{
    AddGameDatabaseEntries(list);
}

void CGameApplication::InitGame()
{
    PrintGameProgress("Init Game...");
    // The late objects have addresses before any of the game group is built, and are built once the databases
    // exist.
    const CQelArray<SGameNullObjectCreator> lateNullObjects = GetLateNullObjectGroup();
    const CQelArray<SGameNullObjectCreator> gameNullObjects = GetGameNullObjectGroup();
    AllocateNullObjects(lateNullObjects);
    AllocateNullObjects(gameNullObjects);
    ConstructNullObjects(gameNullObjects);

    CQelArray<SDatabaseObjectFunctions> databases;
    AddGameDatabases(databases);
    InitializeDatabases(databases);
    ConstructNullObjects(lateNullObjects);

    OnGameDatabasesLoaded();
    RegisterReloadWatchers();

    ComputeChecksums(GetGameLaunchState().m_SkipChecksum);
    VerifyContent();
    PrintGameProgress("Init Game Done");
}

void CGameApplication::VerifyContent()
{
    const SApplicationModeFlags& flags = GetModeFlags();
    // Debug and develop starts hash a marker first; they are compared with the shipped data's checksum of such a start.
    const bool markedStart = flags.m_DebugMode || flags.m_Develop || flags.m_DebugOrDevelop;
    const CChecksum& checksum = GetChecksum();
    const std::string expected = GetExpectedDataChecksum(markedStart);
    m_DataVerified = checksum.GetDataDigestText() == expected;
    CAchievementsManager::Get().SetCleanData(m_DataVerified);
    if (!IsDebugMode())
        return;
    QEL_LOG_DEBUG("GameVersion: %s (%s)", checksum.GetName().c_str(), FormatVersionNumber(checksum).c_str());
    QEL_LOG_DEBUG("exe :     %s", checksum.GetProgramDigestText().c_str());
    QEL_LOG_DEBUG("data:     %s", checksum.GetDataDigestText().c_str());
    QEL_LOG_DEBUG("version:  %s", FormatVersionNumber(checksum).c_str());
    QEL_LOG_DEBUG("%s", "");
    QEL_LOG_DEBUG("VERSION:  %s", kGameVersion);
    QEL_LOG_DEBUG("CHECKSUM: %s", expected.c_str());
    QEL_LOG_DEBUG("verify:   %d", m_DataVerified ? 1 : 0);
}

void CGameApplication::WaitForLoadTask()
{
    if (!s_PostLoadTask)
        return;
    s_PostLoadTask->Wait();
    s_PostLoadTask = nullptr;
}

void CGameApplication::AddReloader(const char* folder, const char* name, bool debugOnly,
                                   std::function<void(const std::string&)> reload)
{
    auto handler = [this, debugOnly, folder, reload](const std::string& path) {
        if (debugOnly && !IsDebugMode())
            return;
        if (IsMultiplayerOrIronmanGameRunning())
        {
            QEL_LOG_ERROR("\"%s\" is not reloaded while a multiplayer or ironman game runs", path.c_str());
            return;
        }
        // A session whose data changed while it ran can no longer earn achievements.
        if (debugOnly)
            CAchievementsManager::Get().SetCleanData(false);
        // The session thread reads these databases during a day: they change only while it cannot.
        CInterfaceAndGameStateLock lock(GAME_STATE_ACCESS_COMMAND, MARRUN_GAME_STATE_SITE);
        reload(path);
    };
    m_Reloaders.Add(std::make_unique<CFileWatchReloader>(folder, name, handler));
}

void CGameApplication::RegisterReloadWatchers()
{
    m_Reloaders.Clear();
    AddReloader("localization/", "", true, [](const std::string&) { ReloadLocalization(); });
    AddReloader("events/", "events", true, ReloadDatabase<CEventManager>("events/"));
    AddReloader("common/province_terrain/", "province_terrain", true,
                ReloadDatabase<CProvinceTerrainDatabase>("common/province_terrain/"));
    AddReloader("common/on_action/", "on_action", true, ReloadDatabase<COnActionDataBase>("common/on_action/"));
    AddReloader("common/genes/", "genes", false, ReloadDatabase<CGeneDatabase>("common/genes/"));
    AddReloader("common/ethnicities/", "ethnicities", false, ReloadDatabase<CEthnicityDatabase>("common/ethnicities/"));
    AddReloader("common/deathreasons/", "death_reasons", true,
                ReloadDatabase<CDeathReasonDatabase>("common/deathreasons/"));
    AddReloader("common/defines/", "defines", true, [](const std::string&) {
        if (!LoadDefines())
            return;
        if (CMarrunIdler* idler = GetCurrentMarrunIdler())
            idler->PostIdlerEvent(kDefinesReloadedEvent, 0, nullptr);
        QEL_LOG(kLogGame, "%d defines loaded", GetDefinesRegistry().GetSize());
    });
    AddReloader("common/effect_localization/", "effectlocalization", true,
                ReloadDatabase<CEffectLocalizationDatabase>("common/effect_localization/"));
    // The achievements database belongs to the interface's application; here only the achievements learn of it.
    AddReloader("common/achievements/", "achievements", true, [](const std::string&) {});
    AddReloader("common/named_colors", "named_colors", true, [](const std::string& path) {
        // Its reload reads every file again and tells its listeners.
        if (CNamedColorDatabase* colors = GetNamedColorDatabase())
            colors->Reload(path.c_str());
    });
    AddReloader("common/coat_of_arms/coat_of_arms", "coat_of_arms", true,
                ReloadDatabase<CCoatOfArmsDatabase>(CCoatOfArmsDatabase::kFolder));
    AddReloader("common/coat_of_arms/options", "coat_of_arms_options", true,
                ReloadDatabase<CCoatOfArmsDatabase>("common/coat_of_arms/options"));
    AddReloader("common/coat_of_arms/template_lists", "coat_of_arms_template_lists", true,
                ReloadDatabase<CCoatOfArmsTemplateListsDatabase>(CCoatOfArmsTemplateListsDatabase::kFolder));
}

void CGameApplication::PerFrameGameUpdate()
{
    CCountryManager* countries = GetCountryManager();
    if (!countries)
        return;
    // Countries change here on the main thread while the session thread may read them: interface mutex first.
    CInterfaceAndGameStateLock lock(GAME_STATE_ACCESS_COMMAND, MARRUN_GAME_STATE_SITE);
    for (const std::unique_ptr<CCountry>& country : countries->GetCountries())
    {
        const bool listed = country->m_Kind == ECountryKind::Regular || country->m_Kind == ECountryKind::Unclassified;
        if (!listed || !country->m_RefreshPending || country->m_PendingCache)
            continue;
        country->m_RefreshPending = false;
        country->RecalculateModifier();
        country->Refresh(false);
    }
}

std::string CGameApplication::GetLauncherSaveDescription()
{
    bool observer = false;
    int32_t countryId = -1;
    {
        CMarrunPlayerListReadLock lock(this);
        CMarrunPlayers* players = lock.GetPlayers();
        const CMarrunPlayer* local = players ? players->FindById(players->GetLocalPlayerId()) : nullptr;
        if (local)
        {
            observer = (local->m_Flags & MARRUN_PLAYER_FLAG_OBSERVER) != 0;
            countryId = GetPlayable(*local).GetPlayableId();
        }
    }
    const CCountryDefinition* definition = GetNullObject<CCountryDefinition>();
    if (CCountryManager* countries = GetCountryManager();
        countries && countryId >= 0 && countryId < static_cast<int32_t>(countries->GetCountries().size()))
        definition = countries->GetCountries()[static_cast<size_t>(countryId)]->m_Definition;
    const std::string name = definition && !definition->GetKey().empty() ? LocalizeKey(definition->GetKey()) : "";
    return LocalizeWithText(observer ? "LAUNCHER_SAVE_DESCRIPTION_OBSERVER" : "LAUNCHER_SAVE_DESCRIPTION", "COUNTRY",
                            name);
}

// Idlers ----------------------------------------------------------------------------------------------------------------

void CGameApplication::GoToFrontEnd()
{
    SetIdlerKind(MARRUN_IDLER_FRONTEND);
    SetPendingIdler(new CFrontendConsoleIdler(this));
}

void CGameApplication::StartNewGame(std::unique_ptr<SMarrunHostOptions> options)
{
    SetIdlerKind(MARRUN_IDLER_NEW_GAME);
    SetPendingIdler(new CGenerateFromBookmarkConsoleIdler(this, std::move(options)));
}

void CGameApplication::LoadSavegame(std::unique_ptr<CFile> file, std::unique_ptr<SMarrunHostOptions> options)
{
    SetIdlerKind(MARRUN_IDLER_LOAD_SAVEGAME);
    SetPendingIdler(new CLoadSavegameConsoleIdler(this, std::move(file), std::move(options)));
}

void CGameApplication::JoinServer(const std::string& address, const std::string& password)
{
    SetIdlerKind(MARRUN_IDLER_JOIN_SERVER);
    SetPendingIdler(new CJoinServerConsoleIdler(this, address, password));
}

void CGameApplication::JoinServerEntry(const SMarrunServerEntry& entry, const std::string& password)
{
    SetIdlerKind(MARRUN_IDLER_JOIN_SERVER);
    SetPendingIdler(new CJoinServerConsoleIdler(this, entry, password));
}

void CGameApplication::StartGame(CQelGameSetup* setup)
{
    SetIdlerKind(MARRUN_IDLER_INGAME);
    SetPendingIdler(new CIngameConsoleIdler(this, setup));
}
