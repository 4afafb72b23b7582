#include "character_role_types.h"
#include "character_types.h"
#include "characters.h"
#include "country.h"
#include "files/file.h"
#include "files/qel_murmur_hash.h"
#include "files/virtualfilesystem.h"
#include "game_databases.h"
#include "game_defines.h"
#include "game_launch_flags.h"
#include "game_managers.h"
#include "gamestate.h"
#include "log/qel_log.h"
#include "map.h"
#include "marrun_save_format.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "politics_types.h"
#include "provincetemplate.h"
#include "qel_deterministic_random.h"
#include "text/qel_byte_text.h"
#include "text/qel_delimited_text.h"
#include "war_types.h"
#include "world_data.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kSetupLogCategory = 65538;
constexpr const char* kProvinceSetup = "common/province_setup.csv";
constexpr const char* kSetupFile = "common/setup.txt";
constexpr const char* kCharacterSetup = "common/character_setup.csv";
constexpr const char* kPostCharacterSetupFile = "common/post_character_setup.txt";
// Every build hashes the same text into the start seed.
constexpr const char* kStartSeedText = "5d1f0c9a7b3e4f6082a4c1d9e7f30b68";
constexpr uint32_t kBenchmarkSeed = 42;

template <typename TDatabase>
TDatabase* Database()
{
    return TGameDatabaseInstance<TDatabase>::Get();
}

// Whether the database holds the key; without the database nothing is known.
template <typename TDatabase>
bool Knows(const std::string& key)
{
    const TDatabase* database = Database<TDatabase>();
    return database && !key.empty() && database->GetByKey(key.c_str())->IsValid();
}

ECountryKind KindOfTag(const std::string& tag)
{
    if (tag == "REB")
        return ECountryKind::Rebels;
    if (tag == "PIR")
        return ECountryKind::Pirates;
    if (tag == "BAR")
        return ECountryKind::Barbarians;
    if (tag == "MER")
        return ECountryKind::Mercenaries;
    return ECountryKind::Regular;
}

bool IsLandProvince(int32_t id)
{
    const CMap* map = CMap::Get();
    return !map || map->GetProvinceTemplate(id)->m_Land;
}

bool HasArea(int32_t id)
{
    const CMap* map = CMap::Get();
    if (!map)
        return true;
    const CProvinceTemplate* province = map->GetProvinceTemplate(id);
    if (province->m_Area && province->m_Area->IsValid())
        return true;
    // Provinces of the special lists need no area.
    return !province->m_ListKinds.IsEmpty();
}

// The lines of a setup file, each with its line feed (so that the last field of a row ends there); false when the
// file is missing or unreadable.
bool ReadSetupLines(const char* path, std::vector<std::string>& lines)
{
    if (!VfsExists(path))
        return false;
    CArchiveFile file(path, FILE_MODE_TEXT, 0);
    CQelArray<uint8_t> bytes;
    if (!file.ReadAll(bytes))
    {
        QEL_LOG(kSetupLogCategory, "Setup file %s could not be read", path);
        return false;
    }
    std::string line;
    for (int32_t index = 0; index < bytes.GetSize(); ++index)
    {
        line.push_back(static_cast<char>(bytes[index]));
        if (bytes[index] == '\n')
        {
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty())
        lines.push_back(line + "\n");
    return true;
}

int32_t Clamp100(int32_t value)
{
    return std::clamp(value, 0, 100);
}

std::string ToLowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The decimal value of a field, as the CSV reader reads integers.
int32_t FieldInt(const std::string& field)
{
    return ParseRangeInt(STextRange{0, static_cast<int32_t>(field.size()) - 1}, field.c_str());
}

// The country of the tag; null when none has it.
CCountry* FindCountryByTag(CGameState& gameState, const std::string& tag)
{
    for (const std::unique_ptr<CCountry>& country : gameState.GetCountryManager().GetCountries())
        if (country->m_Definition && country->m_Definition->GetKey() == tag)
            return country.get();
    return nullptr;
}

std::string DisplayName(const CCharacter& character)
{
    if (character.m_Nickname.empty())
        return character.m_FirstName;
    return character.m_FirstName + " " + character.m_Nickname;
}

// The words of the names column: first name, and the last of up to three words as nickname.
void SetNames(CCharacter& character, const std::string& names)
{
    std::vector<std::string> words;
    std::string word;
    for (const char c : names + " ")
    {
        if (c != ' ')
            word.push_back(c);
        else if (!word.empty())
        {
            words.push_back(word);
            word.clear();
        }
    }
    if (words.empty())
        return;
    character.m_FirstName = words[0];
    if (words.size() == 2)
        character.m_Nickname = words[1];
    else if (words.size() >= 3)
        character.m_Nickname = words[2];
    if (words.size() > 3)
        QEL_LOG(kSetupLogCategory, "more than 3 names defined %s", names.c_str());
}

// A parent or spouse column: empty is none; an id that names no character is logged.
CCharacter* ReadRelative(CCharacterManager& characters, const CCharacter& character, const std::string& field,
                         const char* what)
{
    if (field.empty())
        return nullptr;
    CCharacter* relative = characters.GetCharacter(FieldInt(field));
    if (!relative)
        QEL_LOG(kSetupLogCategory, "%s references a %s '%s' which does not exist.", DisplayName(character).c_str(),
                what, field.c_str());
    return relative;
}

// Reads one named column of a province row: looked up, logged for seas and unknown names, stored in any case
// when known.
bool ReadNamedColumn(bool known, bool land, int32_t id, const char* what, const char* seaMessage,
                     const std::string& name, std::string& out)
{
    if (known)
    {
        if (!land)
            QEL_LOG(kSetupLogCategory, "%s%d", seaMessage, id);
        out = name;
        return true;
    }
    if (land && !name.empty())
        QEL_LOG(kSetupLogCategory, "Unknown %s '%s' specified! id: %d", what, name.c_str(), id);
    return false;
}
}  // namespace

uint32_t GetSetupStartSeed()
{
    if (GetGameLaunchState().m_Benchmark)
        return kBenchmarkSeed;
    return MurmurHash32(kStartSeedText, std::strlen(kStartSeedText));
}

void SetupProvincesFromCsv(CGameState& gameState)
{
    std::vector<std::string> lines;
    if (!ReadSetupLines(kProvinceSetup, lines))
        return;
    const CPopTypeDataBase* popTypes = Database<CPopTypeDataBase>();
    // The header is line 1; each row is read from its own line, so a short or long row never shifts the next one.
    for (size_t row = 1; row < lines.size(); ++row)
    {
        const int32_t line = static_cast<int32_t>(row) + 1;
        CExcelParse csv(
            new CMemoryFile(reinterpret_cast<uint8_t*>(lines[row].data()), static_cast<int32_t>(lines[row].size())));
        int32_t id = 0;
        if (!csv.ReadInt(id))
            break;
        CProvince* province = gameState.GetProvince(id);
        if (!province)
            break;
        const bool land = IsLandProvince(id);
        std::string culture;
        std::string religion;
        std::string goods;
        csv.ReadField(culture);
        csv.ReadField(religion);
        csv.ReadField(goods);
        const bool hasCulture = ReadNamedColumn(Knows<CCultureDatabase>(culture), land, id, "culture",
                                                "Seazone has culture specified! id: ", culture, province->m_Culture);
        const bool hasReligion =
            ReadNamedColumn(Knows<CReligionDatabase>(religion), land, id, "religion",
                            "Seazone has religion specified! id: ", religion, province->m_Religion);
        ReadNamedColumn(Knows<CTradeGoodsDataBase>(goods), land, id, "tradegoods",
                        "Seazone has tradegoods specified! id: ", goods, province->m_TradeGoods);
        const int32_t typeCount = popTypes ? popTypes->GetCount() : 0;
        bool popsRefused = false;
        for (int32_t type = 0; type < typeCount; ++type)
        {
            int32_t count = 0;
            if (!csv.ReadInt(count) || count == 0 || popsRefused)
                continue;
            if (count < 0 || count > kMaxSetupPopCount)
            {
                QEL_LOG(kSetupLogCategory, "Pop count %d outside 0 to %d skipped in %s line %d (province %d)", count,
                        kMaxSetupPopCount, kProvinceSetup, line, id);
                continue;
            }
            if (!land)
            {
                QEL_LOG(kSetupLogCategory, "Seazone has pops specified! id: %d", id);
                popsRefused = true;
            }
            else if (!hasCulture)
            {
                QEL_LOG(kSetupLogCategory, "Pops being added to province without culture! id: %d", id);
                popsRefused = true;
            }
            else if (!hasReligion)
            {
                QEL_LOG(kSetupLogCategory, "Pops being added to province without religion! id: %d", id);
                popsRefused = true;
            }
            else
                province->m_Pops.emplace_back(popTypes->GetByIndex(type)->GetKey(), count);
        }
        int32_t civilization = 0;
        if (csv.ReadInt(civilization) && civilization != 0)
        {
            if (!land)
                QEL_LOG(kSetupLogCategory, "Seazone has civilization specified! id: %d", id);
            province->m_Civilization = Clamp100(civilization);
        }
        int32_t barbarian = 0;
        if (csv.ReadInt(barbarian) && barbarian != 0)
        {
            if (!land)
                QEL_LOG(kSetupLogCategory, "Seazone has barbarians specified! id: %d", id);
            province->m_Barbarian = Clamp100(barbarian);
        }
        if (!HasArea(id))
            QEL_LOG(kSetupLogCategory, "Normal Province lacks area! id: %d", id);
    }
}

void SetupCharactersFromCsv(CGameState& gameState)
{
    std::vector<std::string> lines;
    if (!ReadSetupLines(kCharacterSetup, lines))
        return;
    CCharacterManager& characters = gameState.GetCharacterManager();
    CFamilyManager& families = gameState.GetFamilyManager();
    for (size_t row = 1; row < lines.size(); ++row)
    {
        const int32_t line = static_cast<int32_t>(row) + 1;
        CExcelParse csv(
            new CMemoryFile(reinterpret_cast<uint8_t*>(lines[row].data()), static_cast<int32_t>(lines[row].size())));
        std::string fields[24];
        for (std::string& field : fields)
            if (!csv.ReadField(field))
                break;
        for (std::string& field : fields)
            if (!field.empty() && field.back() == '\r')
                field.pop_back();
        CCountry* country = FindCountryByTag(gameState, fields[0]);
        if (!country)
        {
            // The rows end at the first that names no country; a blank line ends them quietly.
            if (!fields[0].empty())
                QEL_LOG(kSetupLogCategory, "Unknown country '%s' in %s line %d ends the character setup",
                        fields[0].c_str(), kCharacterSetup, line);
            break;
        }
        CCharacter& character = characters.CreateCharacter();
        SetNames(character, fields[2]);
        if (FieldInt(fields[1]) != character.GetId())
            QEL_LOG(kSetupLogCategory, "%s has wrong ID, it should be %d", DisplayName(character).c_str(),
                    character.GetId());
        CFamily* family = families.FindFamily(country->GetId(), fields[3]);
        if (!family)
            family = &families.CreateFamily(fields[3], country->GetId());
        character.m_Family = family->GetId();
        const std::string gender = ToLowerAscii(fields[4]);
        if (gender == "m")
            character.m_Female = false;
        else if (gender == "f")
            character.m_Female = true;
        if (Knows<CCultureDatabase>(fields[5]))
            character.m_Culture = fields[5];
        else
            QEL_LOG(kSetupLogCategory, "unknown culture '%s' set for %s", fields[5].c_str(),
                    DisplayName(character).c_str());
        if (Knows<CReligionDatabase>(fields[6]))
            character.m_Religion = fields[6];
        else
            QEL_LOG(kSetupLogCategory, "unknown religion '%s' set for %s", fields[6].c_str(),
                    DisplayName(character).c_str());
        character.m_Martial = FieldInt(fields[7]);
        character.m_Charisma = FieldInt(fields[8]);
        character.m_Finesse = FieldInt(fields[9]);
        character.m_Zeal = FieldInt(fields[10]);
        character.m_Wealth = CFixedPoint::FromInt(FieldInt(fields[11]));
        character.m_Loyalty = CFixedPoint::FromInt(Clamp100(FieldInt(fields[12])));
        character.m_Popularity = CFixedPoint::FromInt(Clamp100(FieldInt(fields[13])));
        character.m_BirthYear = FieldInt(fields[14]);
        if (CCharacter* father = ReadRelative(characters, character, fields[15], "father"))
        {
            character.m_Father = father->GetId();
            father->m_Children.Add(character.GetId());
        }
        if (CCharacter* mother = ReadRelative(characters, character, fields[16], "Mother"))
        {
            character.m_Mother = mother->GetId();
            mother->m_Children.Add(character.GetId());
        }
        if (CCharacter* spouse = ReadRelative(characters, character, fields[17], "Spouse"))
        {
            character.m_Spouse = spouse->GetId();
            spouse->m_Spouse = character.GetId();
        }
        if (fields[18] == "yes")
            family->m_Vanity = true;
        if (!fields[19].empty())
        {
            CQelArray<STextRange> ranges;
            SplitRanges(fields[19].c_str(), static_cast<int32_t>(fields[19].size()), ranges, '|');
            for (const STextRange& range : ranges)
            {
                const std::string trait =
                    fields[19].substr(static_cast<size_t>(range.m_First),
                                      static_cast<size_t>(std::max(0, range.m_Last - range.m_First + 1)));
                if (Knows<CTraitDatabase>(trait))
                    character.m_Traits.Add(trait);
            }
        }
        if (Knows<CPartyTypeDataBase>(fields[20]))
            character.m_Party = Database<CPartyTypeDataBase>()->GetByKey(fields[20].c_str());
        character.m_Country = country->GetId();
        character.m_Employer = country->GetId();
        if (ToLowerAscii(fields[22]) == "ruler")
        {
            if (const CCharacter* old = characters.GetCharacter(country->m_Ruler))
                QEL_LOG(kSetupLogCategory, "Country %s already has a ruler (new ruler %s, old ruler %s)",
                        fields[0].c_str(), DisplayName(character).c_str(), DisplayName(*old).c_str());
            country->m_Ruler = character.GetId();
        }
        character.m_Dna = fields[23];
    }
}

void ApplySetupFile(CGameState& gameState, const char* path)
{
    if (!VfsExists(path))
        return;
    CArchiveFile file(path, FILE_MODE_TEXT, 0);
    CQelArray<uint8_t> bytes;
    if (!file.ReadAll(bytes))
    {
        QEL_LOG(kSetupLogCategory, "Setup file %s could not be read", path);
        return;
    }
    if (bytes.GetSize() >= 3 && std::memcmp(bytes.GetData(), "SAV", 3) == 0)
    {
        // A save as a setup file: its game state is read over the one being set up.
        CMemoryFile save(&bytes, FILE_MODE_RAW, 0, false);
        save.SetName(path);
        try
        {
            SSaveFileHeader header;
            NSaveGameHelper::ReadHeader(save, header);
            if (header.m_Kind == ESaveFileKind::Sav && NSaveGameHelper::ReadGameState(save, header, gameState))
                return;
        }
        catch (const CFileException& exception)
        {
            QEL_LOG(kSetupLogCategory, "Setup file %s: %s", path, exception.Describe().c_str());
        }
        QEL_LOG(kSetupLogCategory, "Setup file %s could not be read as a save", path);
        return;
    }
    if (bytes.GetSize() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        bytes = CopyBytesAfterBom(bytes, static_cast<uint32_t>(bytes.GetSize()));
    CMemoryFile memory(&bytes, FILE_MODE_TEXT, 0, false);
    memory.SetName(path);
    CTextLexer lexer(&memory);
    CReader reader(&lexer, false);
    gameState.Read(reader);
}

namespace
{
// The provinces' garrisons and the countries' start values, in the order every machine runs them.
void StartProvincesAndCountries(CGameState& gameState)
{
    const CFixedPoint garrisonPerFort = CFixedPoint::FromRaw(NDefines::NCombat::GARRISON_SIZE.GetRaw() *
                                                             static_cast<int64_t>(NDefines::NUnit::COHORT_SIZE));
    for (int32_t id = 1; id < gameState.GetProvinceSlotCount(); ++id)
    {
        CProvince* province = gameState.GetProvince(id);
        if (!province)
            continue;
        province->m_Garrison =
            CFixedPoint::FromRaw(garrisonPerFort.GetRaw() * static_cast<int64_t>(province->GetFortLevel()));
        province->RecalculateModifier();
    }
    const CDiplomaticStanceDatabase* stances = Database<CDiplomaticStanceDatabase>();
    const CDiplomaticStance* defaultStance =
        stances && stances->GetCount() > 0 ? stances->GetByIndex(0) : GetNullObject<CDiplomaticStance>();
    const std::vector<std::unique_ptr<CCountry>>& countries = gameState.GetCountryManager().GetCountries();
    for (const std::unique_ptr<CCountry>& country : countries)
    {
        country->m_Kind = KindOfTag(country->m_Definition ? country->m_Definition->GetKey() : std::string());
        if (!country->m_Stance || !country->m_Stance->IsValid())
            country->m_Stance = defaultStance;
        country->RecalculateModifier();
    }
    for (size_t index = 1; index < countries.size(); ++index)
        countries[index]->RecalculateModifier();
}
}  // namespace

void GenerateGameFromSetup()
{
    CGameStateLockGuard lock(GAME_STATE_ACCESS_COMMAND, 1, MARRUN_GAME_STATE_SITE);
    CGameState* gameState = GetCurrentGameState();
    if (!gameState)
        return;
    if (const CCountryDefinitionDatabase* definitions = Database<CCountryDefinitionDatabase>())
    {
        for (CCountryDefinition* definition : definitions->GetObjects())
        {
            gameState->GetCountryManager().AddCountry(std::make_unique<CCountry>(definition));
        }
    }
    SetupProvincesFromCsv(*gameState);
    gameState->SetInSetup(true);
    ApplySetupFile(*gameState, kSetupFile);
    SetupCharactersFromCsv(*gameState);
    ApplySetupFile(*gameState, kPostCharacterSetupFile);
    gameState->SetInSetup(false);
    gameState->RelinkRegionAndAreaProvinces();
    gameState->UpdateCachedData();

    const uint32_t seed = GetSetupStartSeed();
    SetGameRandomSeed(seed);
    SetGameRandomCount(0);
    FillStableRandomTable(seed);
    StartProvincesAndCountries(*gameState);
    SRandomState state;
    state.m_Seed = MixDeterministicRandomSeed(seed);
    state.m_Count = 0;
    SetDeterministicRandomState(state);
    gameState->CreateReplay();
}
