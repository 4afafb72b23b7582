#include "game_database_lists.h"

#include "files/virtualfilesystem.h"
#include "game_databases.h"
#include "qel_testing.h"
#include "script_system_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr size_t kMaxEntries = 64;

// The real entries of the list being run and what their steps did, in order.
CQelArray<SDatabaseObjectFunctions> s_Real;
std::vector<std::string> s_Steps;

template <size_t TIndex>
void RecordCreate()
{
    s_Steps.push_back(std::string("load ") + s_Real[TIndex].m_Name);
    s_Real[TIndex].m_Create();
}

template <size_t TIndex>
void RecordLoad()
{
    s_Real[TIndex].m_Load();
}

template <size_t TIndex>
void RecordLink()
{
    s_Steps.push_back(std::string("link ") + s_Real[TIndex].m_Name);
    if (s_Real[TIndex].m_PostLoad)
        s_Real[TIndex].m_PostLoad();
}

template <size_t... TIndices>
void Wrap(CQelArray<SDatabaseObjectFunctions>& list, std::index_sequence<TIndices...>)
{
    using TStep = void (*)();
    static const TStep kCreates[] = {&RecordCreate<TIndices>...};
    static const TStep kLoads[] = {&RecordLoad<TIndices>...};
    static const TStep kLinks[] = {&RecordLink<TIndices>...};
    for (int32_t index = 0; index < list.GetSize(); ++index)
    {
        list[index].m_Create = kCreates[index];
        list[index].m_Load = kLoads[index];
        list[index].m_PostLoad = kLinks[index];
    }
}

// Runs the list with entries that record their steps and then run the real ones; the readiness tests stay real.
std::vector<std::string> RunRecorded(const CQelArray<SDatabaseObjectFunctions>& list)
{
    s_Real = list;
    s_Steps.clear();
    CQelArray<SDatabaseObjectFunctions> recorded = list;
    EXPECT_LE(static_cast<size_t>(list.GetSize()), kMaxEntries);
    Wrap(recorded, std::make_index_sequence<kMaxEntries>());
    InitializeDatabases(recorded);
    return s_Steps;
}

std::vector<std::string> Prefixed(const char* prefix, const std::vector<std::string>& names)
{
    std::vector<std::string> steps;
    for (const std::string& name : names)
        steps.push_back(prefix + name);
    return steps;
}

class GameDatabaseListsTest : public CMountedFolderTest
{
protected:
    void TearDown() override
    {
        DestroyGameDatabases();
        CMountedFolderTest::TearDown();
    }

    // List A and list B, as before the graphics.
    void LoadPreGraphicsLists()
    {
        CQelArray<SDatabaseObjectFunctions> listA;
        AddPreGraphicsDatabaseEntries(listA);
        InitializeDatabases(listA);
        CQelArray<SDatabaseObjectFunctions> listB;
        AddPartyDatabaseEntries(listB);
        InitializeDatabases(listB);
    }
};
}  // namespace

TEST_F(GameDatabaseListsTest, ListsAAndBLoadInTheirOrder)
{
    CQelArray<SDatabaseObjectFunctions> listA;
    AddPreGraphicsDatabaseEntries(listA);
    const std::vector<std::string> names = {"CNamedColorDatabase", "CCountryDefinitionDatabase", "CPopTypeDataBase",
                                            "CPriceDatabase",      "CSubUnitDefinitionDataBase", "CCountryFlagDatabase",
                                            "CTerrainTypeDatabase"};
    std::vector<std::string> expected = Prefixed("load ", names);
    const std::vector<std::string> links = Prefixed("link ", names);
    expected.insert(expected.end(), links.begin(), links.end());
    EXPECT_EQ(RunRecorded(listA), expected);

    CQelArray<SDatabaseObjectFunctions> listB;
    AddPartyDatabaseEntries(listB);
    EXPECT_EQ(RunRecorded(listB), (std::vector<std::string>{"load CPartyTypeDataBase", "link CPartyTypeDataBase"}));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed to initialize database"), 0) << m_Log.Dump();
}

TEST_F(GameDatabaseListsTest, TheMainListLoadsEachDatabaseOnceWhatItNeedsIsLoaded)
{
    m_Dir.WriteFile("common/ideas/ideas.txt", "idea_of_test = { }\n");
    LoadPreGraphicsLists();

    CQelArray<SDatabaseObjectFunctions> main;
    AddGameDatabaseEntries(main);
    std::vector<std::string> names;
    for (const SDatabaseObjectFunctions& entry : GetScriptDatabaseList())
        names.push_back(entry.m_Name);
    // The laws wait for the offices; the military traditions for the abilities and tactics; the stances for the
    // opinion types.
    const std::vector<std::string> gameOrder = {
        "CTechnologyTableDataBase",
        "CIdeaDataBase",
        "CBuildingDataBase",
        "CAIObjectiveDatabase",
        "CDeathReasonDatabase",
        "CTutorialObjectiveDatabase",
        "CEffectLocalizationDatabase",
        "CStaticModifierDatabase",
        "CGeneDatabase",
        "CEthnicityDatabase",
        "CTraitDatabase",
        "CGovernmentDataBase",
        "CEventManager",
        "COnActionDataBase",
        "CProvinceTerrainDatabase",
        "CTradeGoodsDataBase",
        "COmenDataBase",
        "CPartyImpactDataBase",
        "CDiploChanceDatabase",
        "CCultureDatabase",
        "CReligionDatabase",
        "CUnitAbilityDatabase",
        "CEconomicPolicyDatabase",
        "CWarGoalTypeDatabase",
        "CCombatTacticDataBase",
        "CMilitaryTraditionDatabase",
        "COpinionTypeDatabase",
        "CDiplomaticStanceDatabase",
        "COfficeDatabase",
        "CLawDatabase",
        "CTitleDatabase",
        "CGovernorPolicyDataBase",
        "CInventionDataBase",
        "CAmbitionDataBase",
        "CCharacterInteractionDatabase",
        "CCountryFlagColorDatabase",
        "CCoatOfArmsTemplateListsDatabase",
        "CCoatOfArmsDatabase",
        "CSubjectTypeDatabase",
        "CScriptedTestDatabase",
        "CAIActionPlanGoalDatabase",
    };
    ASSERT_EQ(gameOrder.size(), 41u);
    names.insert(names.end(), gameOrder.begin(), gameOrder.end());
    std::vector<std::string> expected = Prefixed("load ", names);
    const std::vector<std::string> links = Prefixed("link ", names);
    expected.insert(expected.end(), links.begin(), links.end());
    EXPECT_EQ(RunRecorded(main), expected);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed to initialize database"), 0) << m_Log.Dump();
    EXPECT_EQ(TGameDatabaseInstance<CIdeaDataBase>::Get()->GetCount(), 1);
}

TEST_F(GameDatabaseListsTest, WithoutIdeasOnlyTheGovernmentsAreReportedAndTheRestLoads)
{
    LoadPreGraphicsLists();
    CQelArray<SDatabaseObjectFunctions> main;
    AddGameDatabaseEntries(main);
    const std::vector<std::string> steps = RunRecorded(main);

    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed to initialize database"), 1) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed to initialize database: CGovernmentDataBase\n"), 1)
        << m_Log.Dump();
    EXPECT_FALSE(TGameDatabaseInstance<CGovernmentDataBase>::Exists());
    EXPECT_EQ(steps.size(), 2 * (static_cast<size_t>(main.GetSize()) - 1));
    EXPECT_TRUE(TGameDatabaseInstance<CAIActionPlanGoalDatabase>::Exists());
}

TEST_F(GameDatabaseListsTest, EntriesAreKeptByKeyAndAnEntryThatIsNoBlockIsReported)
{
    m_Dir.WriteFile("common/religions/gods.txt", "sky_faith = { colour = red }\nsea_faith = { }\nstray = 5\n");
    m_Dir.WriteFile("common/countries.txt", "AAA = \"countries/first.txt\"\nBBB = \"countries/second.txt\"\n");
    LoadPreGraphicsLists();
    TGameDatabaseInstance<CReligionDatabase>::Create();
    TGameDatabaseInstance<CReligionDatabase>::Load();
    const CReligionDatabase* religions = TGameDatabaseInstance<CReligionDatabase>::Get();
    EXPECT_EQ(religions->GetByKey("sky_faith")->GetKey(), "sky_faith");
    EXPECT_EQ(religions->GetByKey("sea_faith")->GetIndex(), 1);
    EXPECT_FALSE(religions->GetByKey("unknown_faith")->IsValid());
    EXPECT_EQ(religions->GetByKey("unknown_faith"), GetNullObject<CReligion>());
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Malformed token"), 1) << m_Log.Dump();

    const CCountryDefinitionDatabase* countries = TGameDatabaseInstance<CCountryDefinitionDatabase>::Get();
    ASSERT_EQ(countries->GetCount(), 2);
    EXPECT_EQ(countries->GetByKey("BBB")->m_File, "countries/second.txt");
}
