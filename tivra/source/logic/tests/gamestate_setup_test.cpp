#include "character_role_types.h"
#include "character_types.h"
#include "characters.h"
#include "country.h"
#include "files/file.h"
#include "game_command.h"
#include "game_databases.h"
#include "game_managers.h"
#include "gamestate.h"
#include "marrun_save_format.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "politics_types.h"
#include "qel_deterministic_random.h"
#include "qel_testing.h"
#include "world_data.h"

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

TEST_F(GameStartFromSetupTest, ASaveGivenAsSetupFileIsReadAsASave)
{
    for (const int32_t kind : {0, 1})
    {
        CGameState& source = Generate();
        source.GetProvince(2)->m_Owner = 1;
        source.GetProvince(3)->m_Culture = "setup_culture";
        CQelArray<uint8_t> bytes;
        {
            CMemoryFile file(&bytes, FILE_MODE_RAW, 1, false);
            file.SetName("setup.txt");
            ASSERT_TRUE(NSaveGameHelper::WriteSave(file, kind, "", source, 8, 5)) << kind;
        }
        WriteRealFile(m_Dir.GetPath() / "common/setup.txt", std::string(reinterpret_cast<const char*>(bytes.GetData()),
                                                                        static_cast<size_t>(bytes.GetSize())));
        CGameState& generated = Generate();
        EXPECT_EQ(generated.GetProvince(2)->m_Owner, 1) << kind;
        EXPECT_EQ(generated.GetProvince(3)->m_Culture, "setup_culture") << kind;
        EXPECT_EQ(m_Log.Count(kSetupCategory, "could not be read as a save"), 0) << m_Log.Dump();
    }
    // A damaged save is logged, and the generation goes on.
    WriteRealFile(m_Dir.GetPath() / "common/setup.txt", "SAV0\nnot a save");
    Generate();
    EXPECT_EQ(m_Log.Count(kSetupCategory, "Setup file common/setup.txt could not be read as a save"), 1)
        << m_Log.Dump();
}

class CharacterSetupTest : public GameStartFromSetupTest
{
protected:
    void SetUp() override
    {
        m_Dir.WriteFile("common/countries.txt", "REB = \"countries/r.txt\"\nAAA = \"countries/a.txt\"\n");
        GameStartFromSetupTest::SetUp();
        CreateDatabase<CCountryDefinitionDatabase>();
    }
    void TearDown() override
    {
        DestroyGameState();
        TGameDatabaseInstance<CCountryDefinitionDatabase>::Destroy();
        GameStartFromSetupTest::TearDown();
    }
};

TEST_F(CharacterSetupTest, RowsMakeCharactersFamiliesAndRulersAndBadReferencesAreLogged)
{
    const char* header = "tag;id;names;family;gender;culture;religion;mar;cha;fin;zeal;wealth;loy;pop;birth;father;"
                         "mother;spouse;vanity;traits;party;office;ruler;dna\n";
    WriteRealFile(m_Dir.GetPath() / "common/character_setup.csv",
                  std::string(header) +
                      "AAA;1;Arn Hollow The Bold;Hollow;M;setup_culture;setup_religion;1;2;3;4;-50;150;-5;410;;;;"
                      "yes;;;;ruler;\n"
                      "AAA;7;Bera;Hollow;F;odd_culture;odd_religion;0;0;0;0;0;0;0;430;1;9;1;no;;;;RULER;\n"
                      "REB;3;Cal Fen;Fen;x;setup_culture;setup_religion;0;0;0;0;0;0;0;400;;;;no;;;;;\n"
                      "ZZZ;4;Dov;Dov;m;setup_culture;setup_religion;0;0;0;0;0;0;0;400;;;;no;;;;;\n"
                      "AAA;5;Eda;Hollow;f;setup_culture;setup_religion;0;0;0;0;0;0;0;400;;;;no;;;;;\n");
    CGameState& gameState = Generate();
    const CCharacterManager& characters = gameState.GetCharacterManager();
    // The unknown tag ends the rows: the row after it is not read.
    ASSERT_EQ(characters.GetCharacterCount(), 3);
    EXPECT_EQ(m_Log.Count(kSetupCategory, "Unknown country 'ZZZ' in common/character_setup.csv line 5"), 1);

    const CCharacter* first = characters.GetCharacter(1);
    // Four words: the first and the third are kept.
    EXPECT_EQ(first->m_FirstName, "Arn");
    EXPECT_EQ(first->m_Nickname, "The");
    EXPECT_EQ(m_Log.Count(kSetupCategory, "more than 3 names defined Arn Hollow The Bold"), 1);
    EXPECT_FALSE(first->m_Female);
    EXPECT_EQ(first->m_Culture, "setup_culture");
    EXPECT_EQ(first->m_Martial, 1);
    EXPECT_EQ(first->m_Charisma, 2);
    EXPECT_EQ(first->m_Finesse, 3);
    EXPECT_EQ(first->m_Zeal, 4);
    EXPECT_EQ(first->m_Wealth, CFixedPoint::FromInt(-50));
    EXPECT_EQ(first->m_Loyalty, CFixedPoint::FromInt(100));
    EXPECT_EQ(first->m_Popularity, CFixedPoint::FromInt(0));
    EXPECT_EQ(first->m_BirthYear, 410);
    EXPECT_EQ(first->m_Spouse, 2);
    ASSERT_EQ(first->m_Children.GetSize(), 1);
    EXPECT_EQ(first->m_Children[0], 2);

    const CCharacter* second = characters.GetCharacter(2);
    EXPECT_TRUE(second->m_Female);
    EXPECT_EQ(second->m_Father, 1);
    EXPECT_EQ(second->m_Mother, -1);
    EXPECT_EQ(second->m_Spouse, 1);
    EXPECT_EQ(second->m_Family, first->m_Family);
    EXPECT_EQ(m_Log.Count(kSetupCategory, "Bera has wrong ID, it should be 2"), 1);
    EXPECT_EQ(m_Log.Count(kSetupCategory, "Bera references a Mother '9' which does not exist."), 1);
    EXPECT_EQ(m_Log.Count(kSetupCategory, "unknown culture 'odd_culture' set for Bera"), 1);
    EXPECT_EQ(m_Log.Count(kSetupCategory, "unknown religion 'odd_religion' set for Bera"), 1);
    EXPECT_EQ(m_Log.Count(kSetupCategory, "Country AAA already has a ruler (new ruler Bera, old ruler Arn The)"), 1);

    const CCountry& country = *gameState.GetCountryManager().GetCountries()[1];
    EXPECT_EQ(country.m_Ruler, 2);
    EXPECT_EQ(characters.GetCharacter(3)->m_Country, 0);
    // Another gender than "m" or "f" leaves the default.
    EXPECT_FALSE(characters.GetCharacter(3)->m_Female);

    const CFamilyManager& families = gameState.GetFamilyManager();
    ASSERT_EQ(families.GetFamilies().size(), 2u);
    EXPECT_TRUE(families.GetFamily(first->m_Family)->m_Vanity);
    EXPECT_EQ(families.GetFamily(first->m_Family)->m_Owner, 1);
    EXPECT_EQ(families.FindFamily(0, "Fen")->GetId(), characters.GetCharacter(3)->m_Family);
}

TEST_F(CharacterSetupTest, SavedCharactersWithIdsOutOfOrderAreDropped)
{
    CCharacterManager manager;
    CQelArray<uint8_t> bytes;
    const std::string text = "character = { id = 1 first_name = \"A\" } character = { id = 5 } "
                             "character = { id = 2 martial = 3 }";
    bytes.Assign(static_cast<int32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
    CMemoryFile file(&bytes, FILE_MODE_TEXT, 0, false);
    file.SetName("characters");
    CTextLexer lexer(&file);
    CReader reader(&lexer, false);
    manager.Read(reader);
    ASSERT_EQ(manager.GetCharacterCount(), 2);
    EXPECT_EQ(manager.GetCharacter(2)->m_Martial, 3);
    EXPECT_EQ(m_Log.Count(kSetupCategory, "Saved character with id 5 dropped: the next id is 2"), 1);
}
}  // namespace
