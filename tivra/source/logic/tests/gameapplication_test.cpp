#include "gameapplication.h"

#include "achievements_manager.h"
#include "coat_of_arms_database.h"
#include "country.h"
#include "defines_registry.h"
#include "files/virtualfilesystem.h"
#include "frontend_view.h"
#include "game_console_idlers.h"
#include "game_database_lists.h"
#include "game_databases.h"
#include "game_interface_lock.h"
#include "game_launch_flags.h"
#include "kestrom_reload_manager.h"
#include "marrun_gamestate.h"
#include "marrun_players.h"
#include "named_color_database.h"
#include "qel_file_watch_reloader.h"
#include "qel_localize.h"
#include "qel_testing.h"
#include "settings/qel_console_command.h"
#include "world_data.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Whether another thread could not take the mutex now, that is whether some thread (this one) holds it.
bool HeldByAnotherThread(std::recursive_mutex& mutex)
{
    bool taken = false;
    std::thread([&mutex, &taken] {
        taken = mutex.try_lock();
        if (taken)
            mutex.unlock();
    }).join();
    return !taken;
}

SApplicationModeFlags DebugMode(bool on)
{
    SApplicationModeFlags flags;
    flags.m_DebugMode = on;
    return flags;
}

// A game application over a mounted content folder with the reload manager installed; its databases are made by
// the test that needs them.
class GameApplicationTest : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        CMountedFolderTest::SetUp();
        CreateKestromReloadManager();
    }

    void TearDown() override
    {
        m_Application.reset();
        DestroyGameDatabases();
        InstallReloadManager(nullptr);
        CMountedFolderTest::TearDown();
    }

    // The application with the database made and loaded and the content folders watched.
    template <typename TDatabase>
    CGameApplication& MakeWatching(bool debugMode)
    {
        CGameApplication& application = Make(debugMode);
        TGameDatabaseInstance<TDatabase>::Create();
        TGameDatabaseInstance<TDatabase>::Load();
        application.RegisterReloadWatchers();
        return application;
    }

    CGameApplication& Make(bool debugMode)
    {
        m_Application = std::make_unique<CGameApplication>(DebugMode(debugMode), false);
        return *m_Application;
    }

    bool Reload(const std::vector<std::string>& arguments)
    {
        std::string message;
        return GetReloadManager()->Reload(arguments, message);
    }

    std::unique_ptr<CGameApplication> m_Application;
};

// Plays the countries of a test by id.
class CCountryPlayable : public CMarrunPlayable
{
public:
    explicit CCountryPlayable(int32_t id) : m_Id(id) {}
    int32_t GetPlayableId() const override { return m_Id; }

private:
    int32_t m_Id;
};

class CCountryPlayables : public CMarrunPlayableContainer
{
public:
    const CMarrunPlayable* GetPlayableAt(int32_t index) const override
    {
        return index >= 0 && index < 2 ? &m_Playables[index] : nullptr;
    }

private:
    CCountryPlayable m_Playables[2] = {CCountryPlayable(0), CCountryPlayable(1)};
};
}  // namespace

TEST_F(GameApplicationTest, FourteenContentFoldersAreWatchedInTheirOrder)
{
    CGameApplication& application = Make(false);
    application.RegisterReloadWatchers();
    struct SCase
    {
        const char* m_Folder;
        const char* m_Name;
    };
    const SCase cases[] = {
        {"localization/", ""},
        {"events/", "events"},
        {"common/province_terrain/", "province_terrain"},
        {"common/on_action/", "on_action"},
        {"common/genes/", "genes"},
        {"common/ethnicities/", "ethnicities"},
        {"common/deathreasons/", "death_reasons"},
        {"common/defines/", "defines"},
        {"common/effect_localization/", "effectlocalization"},
        {"common/achievements/", "achievements"},
        {"common/named_colors", "named_colors"},
        {"common/coat_of_arms/coat_of_arms", "coat_of_arms"},
        {"common/coat_of_arms/options", "coat_of_arms_options"},
        {"common/coat_of_arms/template_lists", "coat_of_arms_template_lists"},
    };
    ASSERT_EQ(application.GetReloaders().GetSize(), 14);
    for (int32_t index = 0; index < 14; ++index)
    {
        EXPECT_EQ(application.GetReloaders()[index]->GetFolder(), cases[index].m_Folder);
        EXPECT_EQ(application.GetReloaders()[index]->GetName(), cases[index].m_Name);
        EXPECT_TRUE(application.GetReloaders()[index]->IsRegistered());
    }
    // Made again, not added twice.
    application.RegisterReloadWatchers();
    EXPECT_EQ(application.GetReloaders().GetSize(), 14);
}

TEST_F(GameApplicationTest, WithoutDebugModeANamedColourChangeReloadsNothingAndAchievementsStayPossible)
{
    m_Dir.WriteFile("common/named_colors/colors.txt", "colors = { sand = rgb { 200 180 120 } }\n");
    CGameApplication& application = Make(false);
    GetNamedColorDatabaseEntry().m_Create();
    GetNamedColorDatabaseEntry().m_Load();
    application.RegisterReloadWatchers();
    CAchievementsManager::Get().SetCleanData(true);

    m_Dir.WriteFile("common/named_colors/colors.txt", "colors = { sand = rgb { 1 2 3 } dust = rgb { 9 9 9 } }\n");
    VfsClearListCache();
    EXPECT_TRUE(Reload({"common/named_colors", "colors.txt"}));
    EXPECT_EQ(GetNamedColorDatabase()->GetCount(), 1);
    EXPECT_TRUE(CAchievementsManager::Get().HasCleanData());
}

TEST_F(GameApplicationTest, InDebugModeACoatOfArmsChangeReloadsOnceUnderBothLocksAndEndsAchievements)
{
    m_Dir.WriteFile("common/coat_of_arms/coat_of_arms/arms.txt", "AAA = { }\n");
    MakeWatching<CCoatOfArmsDatabase>(true);
    CAchievementsManager::Get().SetCleanData(true);

    int32_t reloads = 0;
    bool locked = true;
    GetCoatOfArmsDatabase()->GetReloadCallbacks().Add(this, [&reloads, &locked] {
        ++reloads;
        locked = locked && HeldByAnotherThread(GetInterfaceMutex()) && HeldByAnotherThread(GetGameStateMutex());
    });
    m_Dir.WriteFile("common/coat_of_arms/coat_of_arms/arms.txt", "AAA = { }\nBBB = { }\n");
    VfsClearListCache();
    EXPECT_TRUE(Reload({"common/coat_of_arms/coat_of_arms", "arms.txt"}));
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(locked);
    EXPECT_EQ(GetCoatOfArmsDatabase()->GetCoatOfArmsCount(), 2);
    EXPECT_FALSE(CAchievementsManager::Get().HasCleanData());
    // The options reload the same database.
    EXPECT_TRUE(Reload({"common/coat_of_arms/options", "colours.txt"}));
    EXPECT_EQ(reloads, 2);
}

TEST_F(GameApplicationTest, GenesAndEthnicitiesReloadAlsoWithoutDebugMode)
{
    m_Dir.WriteFile("common/genes/genes.txt", "gene_height = { }\n");
    MakeWatching<CGeneDatabase>(false);
    CAchievementsManager::Get().SetCleanData(true);
    m_Dir.WriteFile("common/genes/genes.txt", "gene_height = { }\ngene_width = { }\n");
    VfsClearListCache();
    EXPECT_TRUE(Reload({"common/genes/", "genes.txt"}));
    EXPECT_EQ(TGameDatabaseInstance<CGeneDatabase>::Get()->GetCount(), 2);
    EXPECT_TRUE(CAchievementsManager::Get().HasCleanData());
}

TEST_F(GameApplicationTest, ContentIsNotReloadedWhileAMultiplayerGameRuns)
{
    m_Dir.WriteFile("common/genes/genes.txt", "gene_height = { }\n");
    MakeWatching<CGeneDatabase>(true);
    CConsoleCommandRegistry& console = CConsoleCommandRegistry::CreateGlobal();
    console.SetMultiplayerOrIronmanLock(true);
    m_Dir.WriteFile("common/genes/genes.txt", "gene_height = { }\ngene_width = { }\n");
    VfsClearListCache();
    Reload({"common/genes/", "genes.txt"});
    console.SetMultiplayerOrIronmanLock(false);
    EXPECT_EQ(TGameDatabaseInstance<CGeneDatabase>::Get()->GetCount(), 1);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "is not reloaded while a multiplayer or ironman game runs"), 1)
        << m_Log.Dump();
}

TEST_F(GameApplicationTest, DefinesReloadOnRequestAndTheirFolderTellsTheIdlerInDebugMode)
{
    m_Dir.WriteFile("common/defines/game.txt", "NGame = { COMBAT_TICK_LIMIT = 3 }\n");
    CGameApplication& application = Make(true);
    const std::string loaded = std::to_string(GetDefinesRegistry().GetSize()) + " defines loaded";
    EXPECT_EQ(m_Log.Count(65536, loaded), 1) << m_Log.Dump();
    EXPECT_TRUE(Reload({"defines"}));
    EXPECT_EQ(m_Log.Count(65536, loaded), 2);

    application.RegisterReloadWatchers();
    std::vector<int32_t> events;
    auto* idler = new CFrontendConsoleIdler(&application);
    idler->AddIdlerEventListener(11005, this, [&events](int32_t id, int32_t, void*) { events.push_back(id); });
    application.SetPendingIdler(idler);
    application.Update();
    ASSERT_EQ(application.GetCurrentIdler(), idler);
    EXPECT_TRUE(Reload({"common/defines/", "game.txt"}));
    EXPECT_EQ(events, std::vector<int32_t>{11005});
    EXPECT_EQ(m_Log.Count(65536, loaded), 3);
}

TEST_F(GameApplicationTest, EachStateSwitchMakesItsConsoleIdler)
{
    CGameApplication& application = Make(false);
    struct SCase
    {
        const char* m_What;
        std::function<void()> m_Switch;
        int32_t m_Kind;
        std::function<bool(CIdler*)> m_IsIdler;
    };
    const SCase cases[] = {
        {"front end", [&] { application.GoToFrontEnd(); }, MARRUN_IDLER_FRONTEND,
         [](CIdler* idler) {
             auto* frontEnd = dynamic_cast<CFrontendConsoleIdler*>(idler);
             return frontEnd && dynamic_cast<CFrontendConsoleIdlerLogic*>(frontEnd->GetLogic()) &&
                    dynamic_cast<CFrontendGuiIdlerGfx*>(frontEnd->GetGraphics()) && frontEnd->IsPaused();
         }},
        {"new game", [&] { application.StartNewGame(nullptr); }, MARRUN_IDLER_NEW_GAME,
         [](CIdler* idler) { return dynamic_cast<CGenerateFromBookmarkConsoleIdler*>(idler) != nullptr; }},
        {"load", [&] { application.LoadSavegame(nullptr, nullptr); }, MARRUN_IDLER_LOAD_SAVEGAME,
         [](CIdler* idler) { return dynamic_cast<CLoadSavegameConsoleIdler*>(idler) != nullptr; }},
        {"join by address", [&] { application.JoinServer("127.0.0.1:1633", "secret"); }, MARRUN_IDLER_JOIN_SERVER,
         [](CIdler* idler) {
             auto* join = dynamic_cast<CJoinServerConsoleIdler*>(idler);
             return join && join->m_Address == "127.0.0.1:1633";
         }},
        {"join by entry",
         [&] {
             SMarrunServerEntry entry;
             entry.m_Name = "lan";
             application.JoinServerEntry(entry, "");
         },
         MARRUN_IDLER_JOIN_SERVER,
         [](CIdler* idler) {
             auto* join = dynamic_cast<CJoinServerConsoleIdler*>(idler);
             return join && join->m_Server.m_Name == "lan";
         }},
        {"in game", [&] { application.StartGame(nullptr); }, MARRUN_IDLER_INGAME,
         [](CIdler* idler) { return dynamic_cast<CIngameConsoleIdler*>(idler) != nullptr; }},
    };
    for (const SCase& test : cases)
    {
        test.m_Switch();
        EXPECT_EQ(application.GetIdlerKind(), test.m_Kind) << test.m_What;
        EXPECT_TRUE(application.IsSwitchPending()) << test.m_What;
        EXPECT_TRUE(test.m_IsIdler(application.GetPendingIdler())) << test.m_What;
    }
    // The password never reaches the log.
    application.Update();
    EXPECT_EQ(m_Log.GetText().find("secret"), std::string::npos);
}

TEST_F(GameApplicationTest, TheFrameRefreshesFlaggedCountriesHoldingTheInterfaceMutexBeforeTheGameState)
{
    CGameApplication& application = Make(false);
    CCountryManager manager;
    const ECountryKind kinds[] = {ECountryKind::Regular, ECountryKind::Unclassified, ECountryKind::Rebels,
                                  ECountryKind::Regular};
    for (ECountryKind kind : kinds)
    {
        CCountry& country = manager.AddCountry(std::make_unique<CCountry>(GetNullObject<CCountryDefinition>()));
        country.m_Kind = kind;
        country.m_RefreshPending = true;
    }
    int32_t pendingCache = 0;
    manager.GetCountries()[3]->m_PendingCache = &pendingCache;
    SetCountryManager(&manager);

    // The game-state lock is held elsewhere: the frame takes the interface mutex and then waits for it.
    std::unique_lock<std::recursive_mutex> gameState(GetGameStateMutex());
    std::thread frame([&application] { application.PerFrameGameUpdate(); });
    EXPECT_TRUE(WaitFor([] {
        std::recursive_mutex& interfaceMutex = GetInterfaceMutex();
        if (!interfaceMutex.try_lock())
            return true;
        interfaceMutex.unlock();
        return false;
    }));
    EXPECT_TRUE(manager.GetCountries()[0]->m_RefreshPending);
    gameState.unlock();
    frame.join();
    SetCountryManager(nullptr);

    EXPECT_FALSE(manager.GetCountries()[0]->m_RefreshPending);
    EXPECT_FALSE(manager.GetCountries()[1]->m_RefreshPending);
    EXPECT_TRUE(manager.GetCountries()[2]->m_RefreshPending);
    EXPECT_TRUE(manager.GetCountries()[3]->m_RefreshPending);
    EXPECT_EQ(&GetInterfaceMutex(), &GetGameInterfaceMutex());
}

TEST_F(GameApplicationTest, TheLauncherDescriptionNamesTheLocalPlayersCountry)
{
    const std::string texts = "\xEF\xBB\xBFl_english:\n LAUNCHER_SAVE_DESCRIPTION:0 \"Leading $COUNTRY$\"\n"
                              " LAUNCHER_SAVE_DESCRIPTION_OBSERVER:0 \"Watching $COUNTRY$\"\n AAA:0 \"Alderland\"\n";
    ParseLocalizationBuffer(texts.data(), texts.size(), "game_l_english.yml", false);
    SetCurrentLanguage("l_english");
    CGameApplication& application = Make(false);
    CCountryDefinition definition;
    definition.SetDatabaseIdentity(0, 0, "AAA");
    CCountryManager manager;
    manager.AddCountry(std::make_unique<CCountry>(&definition));
    SetCountryManager(&manager);
    CCountryPlayables playables;

    EXPECT_EQ(application.GetLauncherSaveDescription(), "Leading ");
    auto* player = new CMarrunPlayer("host", 1);
    player->m_PlayableSource = &playables;
    player->m_PlayableIndex = 0;
    application.AddPlayer(player, true);
    EXPECT_EQ(application.GetLauncherSaveDescription(), "Leading Alderland");
    player->m_Flags |= MARRUN_PLAYER_FLAG_OBSERVER;
    EXPECT_EQ(application.GetLauncherSaveDescription(), "Watching Alderland");

    SetCountryManager(nullptr);
    ShutdownLocalization();
}

TEST_F(GameApplicationTest, SkippedChecksumsClearTheAchievementEligibility)
{
    GetGameLaunchState().m_SkipChecksum = true;
    CGameApplication& application = Make(true);
    CAchievementsManager::Get().SetCleanData(true);
    application.InitGame();
    GetGameLaunchState().m_SkipChecksum = false;
    EXPECT_FALSE(application.HasVerifiedData());
    EXPECT_FALSE(CAchievementsManager::Get().HasCleanData());
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, "verify:   0"), 1) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, "VERSION:  1.0.3"), 1);
}
