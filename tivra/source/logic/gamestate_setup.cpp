#include "country.h"
#include "files/file.h"
#include "files/qel_murmur_hash.h"
#include "files/virtualfilesystem.h"
#include "game_databases.h"
#include "game_launch_flags.h"
#include "game_managers.h"
#include "gamestate.h"
#include "log/qel_log.h"
#include "map.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "politics_types.h"
#include "provincetemplate.h"
#include "qel_deterministic_random.h"
#include "text/qel_byte_text.h"
#include "text/qel_delimited_text.h"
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
        QEL_LOG(kSetupLogCategory, "Setup file %s is a save; setup files are script text", path);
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
            CCountry& country = gameState->GetCountryManager().AddCountry(std::make_unique<CCountry>(definition));
            country.m_Kind = KindOfTag(definition->GetKey());
        }
    }
    SetupProvincesFromCsv(*gameState);
    gameState->SetInSetup(true);
    ApplySetupFile(*gameState, kSetupFile);
    ApplySetupFile(*gameState, kPostCharacterSetupFile);
    gameState->SetInSetup(false);
    gameState->UpdateCachedData();

    const uint32_t seed = GetSetupStartSeed();
    SetGameRandomSeed(seed);
    SetGameRandomCount(0);
    FillStableRandomTable(seed);
    SRandomState state;
    state.m_Seed = MixDeterministicRandomSeed(seed);
    state.m_Count = 0;
    SetDeterministicRandomState(state);
    gameState->CreateReplay();
}
