// The game's own sample world: generated from the shipped setup files, it loads without an error line, generates
// the same game twice and survives a save and a load.
#include "characters.h"
#include "country.h"
#include "files/file.h"
#include "files/qel_paths.h"
#include "game_command.h"
#include "game_databases.h"
#include "game_managers.h"
#include "game_null_objects.h"
#include "gamestate.h"
#include "log/qel_log.h"
#include "map.h"
#include "marrun_savegame_manager.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "qel_deterministic_random.h"
#include "qel_testing.h"
#include "world_data.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The sample map's province ids run from 1 to 38.
constexpr int32_t kSampleProvinceSlots = 39;
constexpr uint32_t kErrorCategory = 65538;

template <typename TDatabase>
void CreateDatabase()
{
    TGameDatabaseInstance<TDatabase>::Create();
    TGameDatabaseInstance<TDatabase>::Load();
}

std::string WriteBody(const CGameState& gameState, const char* name, bool binary)
{
    CQelArray<uint8_t> bytes;
    {
        CMemoryFile file(&bytes, binary ? FILE_MODE_RAW : FILE_MODE_TEXT, 1, false);
        file.SetName(name);
        CWriter writer(&file);
        writer.SetDepth(-1);
        gameState.Write(writer);
    }
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize()));
}

void ReadBody(CGameState& gameState, const std::string& body, bool binary)
{
    CQelArray<uint8_t> bytes;
    bytes.Assign(static_cast<int32_t>(body.size()), reinterpret_cast<const uint8_t*>(body.data()));
    CMemoryFile file(&bytes, binary ? FILE_MODE_RAW : FILE_MODE_TEXT, 0, false);
    file.SetName("gamestate");
    std::unique_ptr<CLexer> lexer;
    if (binary)
        lexer = std::make_unique<CBinLexer>(&file);
    else
        lexer = std::make_unique<CTextLexer>(&file);
    CReader reader(lexer.get(), false);
    gameState.Read(reader);
}

// What the setup gives each country, in one line per country.
std::string CountryFields(CGameState& gameState)
{
    std::string fields;
    for (const std::unique_ptr<CCountry>& country : gameState.GetCountryManager().GetCountries())
    {
        fields += std::to_string(country->GetId()) + " " +
                  (country->m_Definition && country->m_Definition->IsValid() ? country->m_Definition->GetKey() : "-") +
                  " kind " + std::to_string(static_cast<int32_t>(country->m_Kind)) + " stance " +
                  (country->m_Stance && country->m_Stance->IsValid() ? country->m_Stance->GetKey() : "-") + " ruler " +
                  std::to_string(country->m_Ruler) + "\n";
    }
    return fields;
}

class SampleWorldTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MountTestContentFolder(DRAVIK_BINARY_DIR "/dist/game"));
        const CQelArray<SGameNullObjectCreator> nullObjects = GetApplicationNullObjectGroup();
        AllocateNullObjects(nullObjects);
        ConstructNullObjects(nullObjects);
        ReadPathsSettings();
        CreateMap()->PostRead();
        CreateDatabase<CCountryDefinitionDatabase>();
        CreateDatabase<CDiplomaticStanceDatabase>();
        CreateDatabase<CCultureDatabase>();
        CreateDatabase<CReligionDatabase>();
        CreateDatabase<CTradeGoodsDataBase>();
        CreateDatabase<CPopTypeDataBase>();
        ASSERT_EQ(GetMapProvinceTemplateCount(), kSampleProvinceSlots);
    }
    void TearDown() override
    {
        DestroyGameState();
        TGameDatabaseInstance<CPopTypeDataBase>::Destroy();
        TGameDatabaseInstance<CTradeGoodsDataBase>::Destroy();
        TGameDatabaseInstance<CReligionDatabase>::Destroy();
        TGameDatabaseInstance<CCultureDatabase>::Destroy();
        TGameDatabaseInstance<CDiplomaticStanceDatabase>::Destroy();
        TGameDatabaseInstance<CCountryDefinitionDatabase>::Destroy();
        DestroyMap();
        UnmountTestContent();
    }

    CGameState& Generate()
    {
        DestroyGameState();
        SetGameState(new CGameState());
        GenerateGameFromSetup();
        return *GetCurrentGameState();
    }

    std::string ErrorLines() const
    {
        std::string lines;
        for (const uint32_t category : {kErrorCategory, static_cast<uint32_t>(LOG_KESTROM_ERROR)})
            for (const std::string& text : m_Log.GetTexts(category))
                lines += text + "\n";
        return lines;
    }
};

TEST_F(SampleWorldTest, GeneratesWithoutErrorsAndTheSameGameTwice)
{
    uint32_t first[33] = {};
    for (int32_t run = 0; run < 2; ++run)
    {
        CGameState& gameState = Generate();
        EXPECT_EQ(ErrorLines(), "");
        ASSERT_EQ(gameState.GetCountryManager().GetCountries().size(), 6u);
        EXPECT_EQ(gameState.GetCountryManager().GetCountries()[0]->m_Kind, ECountryKind::Rebels);
        EXPECT_EQ(gameState.GetCountryManager().GetCountries()[1]->m_Kind, ECountryKind::Regular);
        // Every country takes the first stance as its default.
        for (const std::unique_ptr<CCountry>& country : gameState.GetCountryManager().GetCountries())
            EXPECT_EQ(country->m_Stance->GetKey(), std::string("guarded_neighbour")) << country->GetId();
        EXPECT_EQ(gameState.GetProvince(1)->m_Owner, 1);
        EXPECT_EQ(gameState.GetProvince(1)->m_Culture, "aurelic");
        EXPECT_FALSE(gameState.GetProvince(1)->m_Pops.empty());
        EXPECT_EQ(gameState.GetProvince(31)->m_Owner, -1);
        // One ruler per regular country from the character rows.
        ASSERT_EQ(gameState.GetCharacterManager().GetCharacterCount(), 5);
        for (int32_t country = 1; country <= 5; ++country)
        {
            const int32_t ruler = gameState.GetCountryManager().GetCountries()[country]->m_Ruler;
            ASSERT_NE(gameState.GetCharacterManager().GetCharacter(ruler), nullptr) << country;
            EXPECT_EQ(gameState.GetCharacterManager().GetCharacter(ruler)->m_Country, country);
        }
        EXPECT_EQ(gameState.GetCharacterManager().GetCharacter(3)->m_Nickname, "Stern");
        EXPECT_EQ(gameState.GetFamilyManager().GetFamilies().size(), 5u);
        std::string dump;
        gameState.DumpProvinces(dump);
        EXPECT_NE(dump.find("======== Province: 2; Essemar\n"), std::string::npos) << dump;
        for (int32_t bit = 2; bit < 33; ++bit)
        {
            const uint32_t checksum = gameState.ComputeChecksum(1ull << bit);
            if (run == 0)
                first[bit] = checksum;
            else
                EXPECT_EQ(checksum, first[bit]) << "section " << bit;
        }
    }
}

TEST_F(SampleWorldTest, AreasPointAtTheRunningProvincesUntilTheGameStateGoes)
{
    CGameState& gameState = Generate();
    int32_t linked = 0;
    for (const CAreaDefinition* area : CMap::Get()->GetAreas())
    {
        ASSERT_EQ(area->m_ProvinceObjects.GetSize(), area->m_Provinces.GetSize()) << area->GetKey();
        for (int32_t index = 0; index < area->m_Provinces.GetSize(); ++index, ++linked)
            EXPECT_EQ(area->m_ProvinceObjects[index], gameState.GetProvince(area->m_Provinces[index]));
    }
    EXPECT_GT(linked, 0);
    DestroyGameState();
    for (const CAreaDefinition* area : CMap::Get()->GetAreas())
        EXPECT_TRUE(area->m_ProvinceObjects.IsEmpty()) << area->GetKey();
}

TEST_F(SampleWorldTest, EverySaveKindReadAndWrittenAgainKeepsItsGameStateBody)
{
    Generate();
    const std::string countries = CountryFields(*GetCurrentGameState());
    const std::string meta = WriteBody(*GetCurrentGameState(), "meta", false);
    EXPECT_EQ(meta.find("save_game_version=17975"), 0u) << meta;
    for (const bool binary : {false, true})
    {
        const char* kind = binary ? "binary" : "text";
        const std::string body = WriteBody(*GetCurrentGameState(), "gamestate", binary);
        const uint32_t drawCount = GetGameRandomCount();
        // Read into a new game state as a load does; the after-read refresh draws one synchronised value, which is
        // set back so that the comparison covers what was saved.
        auto* loaded = new CGameState();
        ReadBody(*loaded, body, binary);
        EXPECT_EQ(GetGameRandomCount(), drawCount + 1) << kind;
        SetGameRandomCount(drawCount);
        DestroyGameState();
        SetGameState(loaded);
        EXPECT_EQ(WriteBody(*loaded, "gamestate", binary), body) << kind;
        EXPECT_EQ(ErrorLines(), "") << kind;
        EXPECT_GT(body.size(), 1000u) << kind;
        EXPECT_EQ(loaded->GetCharacterManager().GetCharacterCount(), 5) << kind;
        EXPECT_EQ(loaded->GetFamilyManager().GetFamilies().size(), 5u) << kind;
        EXPECT_EQ(CountryFields(*loaded), countries) << kind;
    }
}
TEST_F(SampleWorldTest, EverySaveKindOfTheSaveManagerLoadsBackToTheSameBody)
{
    Generate();
    SMarrunSaveGameCallbacks callbacks;
    callbacks.m_CreateGameState = [] {
        DestroyGameState();
        SetGameState(new CGameState());
    };
    callbacks.m_DestroyGameState = [] { DestroyGameState(); };
    callbacks.m_GetGameState = [] { return static_cast<CPersistent*>(GetCurrentGameState()); };
    callbacks.m_GetSaveObject = [] { return static_cast<const CPersistent*>(GetCurrentGameState()); };
    CMarrunSaveGameManagerBase manager("save games", ".dsav", callbacks);
    const std::string countries = CountryFields(*GetCurrentGameState());
    for (int32_t kind = 0; kind <= SAVE_TYPE_MAX; ++kind)
    {
        const std::string text = WriteBody(*GetCurrentGameState(), "gamestate", false);
        const std::string binary = WriteBody(*GetCurrentGameState(), "gamestate", true);
        const uint32_t drawCount = GetGameRandomCount();
        CQelArray<uint8_t> bytes;
        CMemoryFile file(&bytes, FILE_MODE_RAW, 1, false);
        file.SetName("sample.dsav");
        ASSERT_TRUE(manager.WriteSave(file, kind)) << kind;
        file.Rewind();
        ASSERT_TRUE(manager.LoadFromMemory(file)) << kind;
        // The after-read refresh's one draw is set back; then the loaded game writes the same bodies.
        SetGameRandomCount(drawCount);
        EXPECT_EQ(WriteBody(*GetCurrentGameState(), "gamestate", false), text) << kind;
        EXPECT_EQ(WriteBody(*GetCurrentGameState(), "gamestate", true), binary) << kind;
        EXPECT_EQ(CountryFields(*GetCurrentGameState()), countries) << kind;
        EXPECT_EQ(ErrorLines(), "") << kind;
    }
}

// Saved countries come from outside: each bad value is logged and dropped, the rest of the country stays.
TEST_F(SampleWorldTest, BadSavedCountryValuesAreReportedAndDropped)
{
    Generate();
    std::string body = WriteBody(*GetCurrentGameState(), "gamestate", false);
    const size_t countries = body.find("tag=\"AUR\"");
    ASSERT_NE(countries, std::string::npos) << body;
    // The first match after the first regular country's tag.
    const auto replace = [&body, countries](const std::string& from, const std::string& to) {
        const size_t at = body.find(from, countries);
        ASSERT_NE(at, std::string::npos) << from;
        body.replace(at, from.size(), to);
    };
    // Country 1: unknown tag, kind and stance; country 2: a ruler who is no character; country 3: a negative ruler.
    replace("tag=\"AUR\"", "tag=\"ZZZ\"");
    replace("country_type=4", "country_type=77");
    replace("diplomatic_stance=\"guarded_neighbour\"", "diplomatic_stance=\"no_such_stance\"");
    replace("ruler=2\n", "ruler=99\n");
    replace("ruler=3\n", "ruler=-7\n");
    const uint32_t drawCount = GetGameRandomCount();
    auto* loaded = new CGameState();
    ReadBody(*loaded, body, false);
    SetGameRandomCount(drawCount);
    DestroyGameState();
    SetGameState(loaded);
    const std::string errors = ErrorLines();
    EXPECT_NE(errors.find("unknown tag 'ZZZ'"), std::string::npos) << errors;
    EXPECT_NE(errors.find("unknown kind 77"), std::string::npos) << errors;
    EXPECT_NE(errors.find("unknown stance 'no_such_stance'"), std::string::npos) << errors;
    EXPECT_NE(errors.find("ruler 99, who is no character"), std::string::npos) << errors;
    EXPECT_NE(errors.find("ruler -7, who is no character"), std::string::npos) << errors;
    const std::vector<std::unique_ptr<CCountry>>& read = loaded->GetCountryManager().GetCountries();
    ASSERT_EQ(read.size(), 6u);
    EXPECT_FALSE(read[1]->m_Definition->IsValid());
    EXPECT_EQ(read[1]->m_Kind, ECountryKind::Unclassified);
    EXPECT_FALSE(read[1]->m_Stance->IsValid());
    EXPECT_EQ(read[1]->m_Ruler, 1);
    EXPECT_EQ(read[2]->m_Ruler, GetNullObjectId<CCharacter>());
    EXPECT_EQ(read[3]->m_Ruler, GetNullObjectId<CCharacter>());
    EXPECT_NE(loaded->GetCharacterManager().GetCharacter(read[4]->m_Ruler), nullptr);
}

// A country whose id is not the next place is dropped with its report, so that ids stay places.
TEST_F(SampleWorldTest, SavedCountryOutOfPlaceIsDropped)
{
    auto* loaded = new CGameState();
    ReadBody(*loaded,
             "country={\n\tcountry={\n\t\tid=0\n\t}\n\tcountry={\n\t\tid=5\n\t}\n"
             "\tcountry={\n\t\tid=-2147483648\n\t}\n\tcountry={\n\t\tid=1\n\t}\n}\n",
             false);
    DestroyGameState();
    SetGameState(loaded);
    const std::string errors = ErrorLines();
    EXPECT_NE(errors.find("Saved country with id 5 dropped: the next id is 1"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Saved country with id -2147483648 dropped"), std::string::npos) << errors;
    ASSERT_EQ(loaded->GetCountryManager().GetCountries().size(), 2u);
    EXPECT_EQ(loaded->GetCountryManager().GetCountry(1)->GetId(), 1);
    EXPECT_EQ(loaded->GetCountryManager().GetCountry(2), nullptr);
    EXPECT_EQ(loaded->GetCountryManager().GetCountry(-1), nullptr);
}
}  // namespace
