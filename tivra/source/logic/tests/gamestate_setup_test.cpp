#include "character_types.h"
#include "game_command.h"
#include "game_databases.h"
#include "game_managers.h"
#include "gamestate.h"
#include "politics_types.h"
#include "qel_deterministic_random.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr uint32_t kSetupCategory = 65538;

template <typename TDatabase>
void CreateDatabase()
{
    TGameDatabaseInstance<TDatabase>::Create();
    TGameDatabaseInstance<TDatabase>::Load();
}

class GameStartFromSetupTest : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        m_Dir.WriteFile("common/cultures/c.txt", "setup_culture = { }\n");
        m_Dir.WriteFile("common/religions/r.txt", "setup_religion = { }\n");
        m_Dir.WriteFile("common/trade_goods/t.txt", "setup_goods = { }\n");
        m_Dir.WriteFile("common/pop_types/p.txt", "setup_free = { }\nsetup_slaves = { }\n");
        CMountedFolderTest::SetUp();
        CreateDatabase<CCultureDatabase>();
        CreateDatabase<CReligionDatabase>();
        CreateDatabase<CTradeGoodsDataBase>();
        CreateDatabase<CPopTypeDataBase>();
        SetMapProvinceTemplateCount(8);
    }
    void TearDown() override
    {
        DestroyGameState();
        TGameDatabaseInstance<CPopTypeDataBase>::Destroy();
        TGameDatabaseInstance<CTradeGoodsDataBase>::Destroy();
        TGameDatabaseInstance<CReligionDatabase>::Destroy();
        TGameDatabaseInstance<CCultureDatabase>::Destroy();
        SetMapProvinceTemplateCount(1);
        CMountedFolderTest::TearDown();
    }

    CGameState& Generate()
    {
        DestroyGameState();
        SetGameState(new CGameState());
        GenerateGameFromSetup();
        return *GetCurrentGameState();
    }
};

TEST_F(GameStartFromSetupTest, ProvinceRowsFillProvincesAndBadRowsAreLogged)
{
    WriteRealFile(m_Dir.GetPath() / "common/province_setup.csv",
                  "id;culture;religion;goods;free;slaves;civ;barb\n"
                  "1;setup_culture;setup_religion;setup_goods;10;5;150;-5\n"
                  "2;setup_culture;no_religion;setup_goods;3;4;0;0\n"
                  "3;odd_culture;setup_religion;;0;0;0;0\n"
                  "4;setup_culture;setup_religion;setup_goods;-3;2000000;20;0\n"
                  "0;setup_culture;setup_religion;setup_goods;1;1;1;1\n"
                  "5;setup_culture;setup_religion;setup_goods;1;1;1;1\n");
    CGameState& gameState = Generate();
    const CProvince* first = gameState.GetProvince(1);
    EXPECT_EQ(first->m_Culture, "setup_culture");
    EXPECT_EQ(first->m_Religion, "setup_religion");
    EXPECT_EQ(first->m_TradeGoods, "setup_goods");
    ASSERT_EQ(first->m_Pops.size(), 2u);
    EXPECT_EQ(first->m_Pops[0], std::make_pair(std::string("setup_free"), 10));
    EXPECT_EQ(first->m_Pops[1], std::make_pair(std::string("setup_slaves"), 5));
    EXPECT_EQ(first->m_Civilization, 100);
    EXPECT_EQ(first->m_Barbarian, 0);
    // Two pop columns, no valid religion: one line, no pops.
    EXPECT_TRUE(gameState.GetProvince(2)->m_Pops.empty());
    EXPECT_EQ(m_Log.Count(kSetupCategory, "Pops being added to province without religion! id: 2"), 1);
    EXPECT_EQ(m_Log.Count(kSetupCategory, "Unknown religion 'no_religion' specified! id: 2"), 1);
    EXPECT_EQ(m_Log.Count(kSetupCategory, "Unknown culture 'odd_culture' specified! id: 3"), 1);
    // Counts below 0 or above the cap are logged with file and line and skipped.
    EXPECT_TRUE(gameState.GetProvince(4)->m_Pops.empty());
    EXPECT_EQ(m_Log.Count(kSetupCategory, "Pop count -3 outside"), 1) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(kSetupCategory, "common/province_setup.csv line 5"), 2);
    EXPECT_EQ(gameState.GetProvince(4)->m_Civilization, 20);
    // Id 0 ends the setup.
    EXPECT_TRUE(gameState.GetProvince(5)->m_Culture.empty());
    ASSERT_NE(gameState.GetReplay(), nullptr);
}

TEST_F(GameStartFromSetupTest, SetupScriptsApplyAndTwoGenerationsAreTheSame)
{
    WriteRealFile(m_Dir.GetPath() / "common/province_setup.csv",
                  "id;culture;religion;goods;free;slaves;civ;barb\n"
                  "1;setup_culture;setup_religion;setup_goods;10;5;15;0\n");
    WriteRealFile(m_Dir.GetPath() / "common/setup.txt",
                  "provinces = { 2 = { owner = 1 controller = 1 } 99 = { owner = 1 } }\n");
    WriteRealFile(m_Dir.GetPath() / "common/post_character_setup.txt", "provinces = { 3 = { owner = 2 } }\n");
    uint32_t first[33] = {};
    for (int32_t run = 0; run < 2; ++run)
    {
        CGameState& gameState = Generate();
        EXPECT_EQ(gameState.GetProvince(2)->m_Owner, 1);
        EXPECT_EQ(gameState.GetProvince(3)->m_Owner, 2);
        for (int32_t bit = 2; bit < 33; ++bit)
        {
            const uint32_t checksum = gameState.ComputeChecksum(1ull << bit);
            if (run == 0)
                first[bit] = checksum;
            else
                EXPECT_EQ(checksum, first[bit]) << bit;
        }
    }
    EXPECT_TRUE(m_Log.Contains("Invalid province found in savegame with id: 99"));
    EXPECT_EQ(GetGameRandomSeed(), GetSetupStartSeed());
}
}  // namespace
