#include "map.h"

#include "files/qel_paths.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "marrun_gamestate.h"
#include "math/qel_fixed_point.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "provincetemplate.h"
#include "qel_file_watch_reloader.h"
#include "qel_localize.h"
#include "thread/qel_task_pool.h"
#include "world_data.h"

#include <strings.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <vector>

namespace
{
constexpr uint32_t LOG_GAME = 65536;
constexpr uint32_t LOG_GAME_ERROR = 65538;
constexpr uint32_t LOG_SETUP = 65539;

CMap* s_Map = nullptr;
CMap::TStateAreaHook s_StateAreaHook = nullptr;
CMap::TNavalRebuildHook s_NavalRebuildHook = nullptr;

// Reads one key = value script file into the object; false when the file does not exist.
bool ReadScriptFile(const std::string& path, CPersistent& object)
{
    if (path.empty() || !VfsExists(path.c_str()))
    {
        QEL_LOG_ERROR("Map file \"%s\" does not exist", path.c_str());
        return false;
    }
    CReader reader(new CTextLexer(path.c_str(), LEXER_MODE_TEXT), true);
    object.Read(reader);
    return true;
}

// A number of a province-id list; "Malformed token" and 0 for anything else.
int32_t ReadListNumber(CReader& reader, const char* text)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
    {
        reader.ReportMalformedToken();
        return 0;
    }
    return static_cast<int32_t>(value);
}

class CAreaReader : public CPersistent
{
public:
    explicit CAreaReader(CAreaDefinition& area) : m_Area(area) {}
    bool ReadMember(CReader& reader, int32_t key) override
    {
        if (std::strcmp(reader.GetKey().GetText(), "provinces") == 0)
            return reader.ReadIntList(m_Area.m_Provinces);
        reader.ReportUnexpectedToken();
        return false;
    }

private:
    CAreaDefinition& m_Area;
};

class CAreasFileReader : public CPersistent
{
public:
    explicit CAreasFileReader(CQelArray<CAreaDefinition*>& areas) : m_Areas(areas) {}
    bool ReadMember(CReader& reader, int32_t key) override
    {
        auto* area = new CAreaDefinition(m_Areas.GetSize(), reader.GetKey().GetText());
        if (reader.GetValue().m_Type == SCRIPT_TOKEN_OPEN_BRACE)
        {
            CAreaReader areaReader(*area);
            reader.ReadBlock(&areaReader);
        }
        else
        {
            reader.ReportUnexpectedToken();
        }
        QEL_LOG(LOG_SETUP, "Area #%d name = %s with %dprovince assigned.", area->GetIndex(),
                LocalizeKey(area->GetKey()).c_str(), area->m_Provinces.GetSize());
        m_Areas.Add(area);
        return true;
    }

private:
    CQelArray<CAreaDefinition*>& m_Areas;
};

class CRegionReader : public CPersistent
{
public:
    CRegionReader(const CMap& map, CRegion& region) : m_Map(map), m_Region(region) {}
    bool ReadMember(CReader& reader, int32_t key) override
    {
        if (std::strcmp(reader.GetKey().GetText(), "areas") != 0)
        {
            reader.ReportUnexpectedToken();
            return false;
        }
        CQelArray<std::string> names;
        const bool read = reader.ReadStringList(names);
        for (const std::string& name : names)
        {
            const CAreaDefinition* area = m_Map.FindArea(name);
            if (!area->IsValid())
            {
                QEL_LOG_ERROR("Unknown area %s referred to for a region!", name.c_str());
                continue;
            }
            for (const CRegion* other : m_Map.m_Regions)
            {
                for (int32_t index : other->m_Areas)
                {
                    if (index == area->GetIndex())
                        QEL_LOG_ERROR("%s is already in a region : %s", name.c_str(), other->GetKey().c_str());
                }
            }
            m_Region.m_Areas.Add(area->GetIndex());
        }
        return read;
    }

private:
    const CMap& m_Map;
    CRegion& m_Region;
};

class CRegionsFileReader : public CPersistent
{
public:
    explicit CRegionsFileReader(CMap& map) : m_Map(map) {}
    bool ReadMember(CReader& reader, int32_t key) override
    {
        auto* region = new CRegion(m_Map.m_Regions.GetSize(), reader.GetKey().GetText());
        if (reader.GetValue().m_Type == SCRIPT_TOKEN_OPEN_BRACE)
        {
            CRegionReader regionReader(m_Map, *region);
            reader.ReadBlock(&regionReader);
        }
        else
        {
            reader.ReportUnexpectedToken();
        }
        QEL_LOG(LOG_SETUP, "Region #%d name = %s with %dareas assigned.", region->GetIndex(),
                LocalizeKey(region->GetKey()).c_str(), region->m_Areas.GetSize());
        m_Map.m_Regions.Add(region);
        return true;
    }

private:
    CMap& m_Map;
};

class CClimateFileReader : public CPersistent
{
public:
    explicit CClimateFileReader(CMap& map) : m_Map(map) {}
    bool ReadMember(CReader& reader, int32_t key) override
    {
        static const char* const kWinters[] = {"mild_winter", "normal_winter", "severe_winter"};
        for (int32_t winter = 0; winter < 3; ++winter)
        {
            if (std::strcmp(reader.GetKey().GetText(), kWinters[winter]) != 0)
                continue;
            CQelArray<int32_t> ids;
            ReadProvinceIdList(reader, ids);
            for (int32_t id : ids)
            {
                if (id > 0 && id < m_Map.GetProvinceCount() && m_Map.m_ProvinceTemplates[id])
                    m_Map.m_ProvinceTemplates[id]->m_Climate = winter + 1;
            }
            return true;
        }
        reader.ReportUnexpectedToken();
        return false;
    }

private:
    CMap& m_Map;
};

int64_t TrianglePosition(int64_t a, int64_t b, int64_t n)
{
    if (a > b)
        std::swap(a, b);
    return a * n - a * (a - 1) / 2 + (b - a);
}
}  // namespace

void ReadProvinceIdList(CReader& reader, CQelArray<int32_t>& ids)
{
    bool isList = false;
    CLexer* lexer = reader.GetLexer();
    if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
    {
        const char* word = reader.GetValue().GetText();
        if (strcasecmp(word, "list") == 0)
            isList = true;
        else if (strcasecmp(word, "range") != 0)
            reader.ReportMalformedToken();
        if (lexer->Advance() == 0 || lexer->GetCurrentToken().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
        {
            reader.ReportError("Unexpected token");
            return;
        }
    }
    CQelInlineBufArray<int32_t, 256> numbers;
    while (lexer->Advance() != 0)
    {
        const SScriptToken& token = lexer->GetCurrentToken();
        if (token.m_Type == SCRIPT_TOKEN_CLOSE_BRACE)
            break;
        if (token.m_Type == SCRIPT_TOKEN_OPEN_BRACE)
        {
            reader.ReportError("Unexpected token");
            reader.SkipBlock();
            continue;
        }
        numbers.Add(ReadListNumber(reader, token.GetText()));
    }
    if (isList)
    {
        for (int32_t number : numbers)
            ids.Add(number);
        return;
    }
    if (numbers.GetSize() != 2)
    {
        reader.ReportError("expected TWO numbers");
        if (numbers.GetSize() < 2)
            return;
    }
    for (int64_t id = numbers[0]; id <= numbers[1]; ++id)
        ids.Add(static_cast<int32_t>(id));
}

CMap::CMap()
{
    s_Map = this;
    const std::string folder = m_MapFolder + "/";
    // All five listen to the map folder; each answers only its own file, or the folder as a whole.
    auto watch = [this, &folder](const char* name, std::string CMap::*file, void (CMap::*callback)()) {
        return std::make_unique<CFileWatchReloader>(folder, name, [this, file, callback](const std::string& path) {
            const std::string& own = this->*file;
            const bool whole = path.empty() || path == m_MapFolder || path == m_MapFolder + "/";
            const bool same = !own.empty() && path.size() >= own.size() &&
                              path.compare(path.size() - own.size(), own.size(), own) == 0;
            if (whole || same)
                (this->*callback)();
        });
    };
    m_AdjacenciesWatcher = watch("adjacencies", &CMap::m_AdjacenciesFile, &CMap::OnAdjacenciesChanged);
    m_AreasWatcher = watch("areas", &CMap::m_AreasFile, &CMap::OnAreasOrRegionsChanged);
    m_PortsWatcher = watch("ports", &CMap::m_PortsFile, &CMap::OnPortsChanged);
    m_ClimateWatcher = watch("climate", &CMap::m_ClimateFile, &CMap::OnClimateChanged);
    m_RegionsWatcher = watch("regions", &CMap::m_RegionsFile, &CMap::OnAreasOrRegionsChanged);
}

CMap::~CMap()
{
    m_AdjacenciesWatcher.reset();
    m_AreasWatcher.reset();
    m_RegionsWatcher.reset();
    m_PortsWatcher.reset();
    m_ClimateWatcher.reset();
    m_NavalDistances.reset();
    const CProvinceTemplate* none = GetNullObject<CProvinceTemplate>();
    for (CProvinceTemplate* province : m_ProvinceTemplates)
    {
        if (province != none)
            delete province;
    }
    m_ProvinceTemplates.Clear();
    m_Provinces.Clear();
    if (s_Map == this)
        s_Map = nullptr;
    ClearRegions();
    ClearAreas();
}

CMap* CMap::Get()
{
    return s_Map;
}

void CMap::SetStateAreaHook(TStateAreaHook hook)
{
    s_StateAreaHook = hook;
}

void CMap::SetNavalRebuildHook(TNavalRebuildHook hook)
{
    s_NavalRebuildHook = hook;
}

bool CMap::ReadMember(CReader& reader, int32_t key)
{
    const SFileNameKey keys[] = {
        {"climate", &m_ClimateFile}, {"areas", &m_AreasFile}, {"ambient_object", &m_AmbientObjectFile},
        {"seasons", &m_SeasonsFile}, {"ports", &m_PortsFile}, {"regions", &m_RegionsFile},
    };
    if (ReadFileNameKey(reader, keys, static_cast<int32_t>(std::size(keys))))
        return true;
    static const char* const kListKeys[] = {"sea_zones", "river_provinces", "impassable_terrain",
                                            "wasteland", "lakes",           "uninhabitable"};
    const char* name = reader.GetKey().GetText();
    for (int32_t kind = 0; kind < static_cast<int32_t>(EMapProvinceList::Count); ++kind)
    {
        if (std::strcmp(name, kListKeys[kind]) != 0)
            continue;
        ReadProvinceIdList(reader, m_ProvinceLists[kind]);
        return true;
    }
    return CMarrunMap::ReadMember(reader, key);
}

const CProvinceTemplate* CMap::GetProvinceTemplate(int32_t id) const
{
    if (id <= 0 || id >= m_ProvinceTemplates.GetSize() || !m_ProvinceTemplates[id])
        return GetNullObject<CProvinceTemplate>();
    return m_ProvinceTemplates[id];
}

CProvinceTemplate* CMap::GetProvinceTemplate(int32_t id)
{
    return const_cast<CProvinceTemplate*>(static_cast<const CMap*>(this)->GetProvinceTemplate(id));
}

void CMap::PostRead()
{
    LoadRiversAndTerrain();
    if (LoadTopology())
        ComputeWorldScales();
    CreateProvinceTemplates();
    BuildPixelRuns();
    CalculatePixelAdjacencies();
    ReadAdjacencies();
    MarkCoastalProvinces();
    ReadAreas();
    ReadRegions();
    ReadPorts();
    ReadClimate();
    CalculateCenters();
    MarkInteriorProvinces();
}

void CMap::CreateProvinceTemplates()
{
    const int32_t count = GetProvinceCount();
    CProvinceTemplate* none = TQelNullObject<CProvinceTemplate>::Get();
    const CProvinceTemplate* noneConst = none;
    for (int32_t id = count; id < m_ProvinceTemplates.GetSize(); ++id)
    {
        if (m_ProvinceTemplates[id] != noneConst)
            delete m_ProvinceTemplates[id];
    }
    const int32_t oldSize = m_ProvinceTemplates.GetSize();
    m_ProvinceTemplates.Resize(count);
    m_Provinces.Resize(count);
    for (int32_t id = oldSize; id < count; ++id)
    {
        m_ProvinceTemplates[id] = nullptr;
        m_Provinces[id] = none;
    }
    auto inList = [this](EMapProvinceList list, int32_t id) {
        for (int32_t listed : m_ProvinceLists[static_cast<int32_t>(list)])
        {
            if (listed == id)
                return true;
        }
        return false;
    };
    for (int32_t row = 0; row < count; ++row)
    {
        const SProvinceDefinition& definition = m_Definitions[row];
        if (definition.m_Id != row)
        {
            char formatted[512];
            std::snprintf(formatted, sizeof(formatted), "%i;%i;%i;%i;%s;x", definition.m_Id, definition.m_Red,
                          definition.m_Green, definition.m_Blue, definition.m_Name.c_str());
            QEL_LOG_ERROR("[%s] Ids are not in order. Expected id %i but got [%s].", m_DefinitionsFile.c_str(), row,
                          formatted);
        }
        if (row == 0)
            continue;
        delete m_ProvinceTemplates[row];
        auto* province = new CProvinceTemplate(row);
        province->m_Name = definition.m_Name;
        const bool white = definition.m_Red == 255 && definition.m_Green == 255 && definition.m_Blue == 255;
        const bool black = definition.m_Red == 0 && definition.m_Green == 0 && definition.m_Blue == 0;
        province->m_Lake = inList(EMapProvinceList::Lakes, row);
        province->m_RiverProvince = inList(EMapProvinceList::RiverProvinces, row);
        province->m_Sea = inList(EMapProvinceList::SeaZones, row);
        province->m_Impassable = black || white || inList(EMapProvinceList::ImpassableTerrain, row) ||
                                 inList(EMapProvinceList::Wasteland, row);
        province->m_Land = !white && !province->m_Lake && !province->m_RiverProvince && !province->m_Sea;
        m_ProvinceTemplates[row] = province;
        m_Provinces[row] = province;
    }
    for (int32_t kind = 0; kind < static_cast<int32_t>(EMapProvinceList::Count); ++kind)
    {
        for (int32_t id : m_ProvinceLists[kind])
        {
            if (id < 0 || id >= count || !m_ProvinceTemplates[id])
                continue;
            CQelArray<int32_t>& kinds = m_ProvinceTemplates[id]->m_ListKinds;
            bool known = false;
            for (int32_t listed : kinds)
                known = known || listed == kind;
            if (!known)
                kinds.Add(kind);
        }
    }
}

void CMap::BuildPixelRuns()
{
    const int32_t count = GetProvinceCount();
    for (CProvinceTemplate* province : m_ProvinceTemplates)
    {
        if (province)
        {
            province->m_Runs.clear();
            province->m_PixelBox = SPixelBox();
        }
    }
    auto closeRun = [this, count](int32_t id, int32_t start, int32_t end, int32_t y) {
        if (id <= 0 || id >= count || !m_ProvinceTemplates[id] || end <= start)
            return;
        CProvinceTemplate* province = m_ProvinceTemplates[id];
        SPixelBox& box = province->m_PixelBox;
        if (province->m_Runs.empty())
        {
            box = SPixelBox{start, y, end - start, 1};
        }
        else
        {
            if (start < box.m_MinX)
            {
                box.m_Width += box.m_MinX - start;
                box.m_MinX = start;
            }
            if (end > box.m_MinX + box.m_Width)
                box.m_Width = end - box.m_MinX;
            if (y < box.m_MinY)
            {
                box.m_Height += box.m_MinY - y;
                box.m_MinY = y;
            }
            if (y + 1 > box.m_MinY + box.m_Height)
                box.m_Height = y + 1 - box.m_MinY;
        }
        province->m_Runs.push_back(
            SPixelRun{static_cast<uint16_t>(start), static_cast<uint16_t>(y), static_cast<uint16_t>(end - start)});
    };
    for (int32_t y = 0; y < m_Height; ++y)
    {
        const uint16_t* row = m_ProvinceIds.GetData() + static_cast<int64_t>(y) * m_Width;
        int32_t current = row[0];
        int32_t start = 0;
        for (int32_t x = 1; x < m_Width; ++x)
        {
            if (row[x] == current)
                continue;
            closeRun(current, start, x, y);
            current = row[x];
            start = x;
        }
        closeRun(current, start, m_Width, y);
    }
    const float top = static_cast<float>(NMarrunMap::WORLD_EXTENTS_Y) / 1000.0f;
    for (int32_t id = 1; id < count; ++id)
    {
        CProvinceTemplate* province = m_ProvinceTemplates[id];
        if (!province)
            continue;
        const SPixelBox& box = province->m_PixelBox;
        province->m_Box =
            SBox3{{static_cast<float>(box.m_MinX), 0.0f, static_cast<float>(box.m_MinY)},
                  {static_cast<float>(box.m_MinX + box.m_Width), top, static_cast<float>(box.m_MinY + box.m_Height)}};
    }
    const int32_t halfWidth = m_Width / 2;
    const int32_t halfHeight = m_Height / 2;
    m_QuadTree.Build(static_cast<float>(halfWidth), static_cast<float>(halfHeight),
                     static_cast<float>(halfWidth > halfHeight ? halfWidth : halfHeight));
    for (int32_t id = 1; id < count; ++id)
    {
        if (m_ProvinceTemplates[id])
            m_QuadTree.Insert(id, m_ProvinceTemplates[id]->m_Box);
    }
}

void CMap::CalculatePixelAdjacencies()
{
    const int32_t count = GetProvinceCount();
    SParallelForRange range;
    MakeParallelForRange(range, 0, count, PARALLEL_FOR_BIG_DIFFERENT_SIZED);
    ParallelFor(range, [this, count](int32_t first, int32_t last) {
        std::vector<uint8_t> marks(static_cast<size_t>(count));
        for (int32_t id = first; id < last; ++id)
        {
            CProvinceTemplate* province = m_ProvinceTemplates[id];
            if (!province)
                continue;
            std::fill(marks.begin(), marks.end(), 0);
            auto mark = [this, &marks](int32_t x, int32_t y) {
                const int32_t neighbour = GetProvinceAt(x, y);
                if (neighbour > 0 && neighbour < static_cast<int32_t>(marks.size()))
                    marks[neighbour] = 1;
            };
            for (const SPixelRun& run : province->m_Runs)
            {
                const int32_t end = run.m_X + run.m_Length;
                for (int32_t x = run.m_X; x < end; ++x)
                {
                    mark(x, run.m_Y - 1);
                    mark(x, run.m_Y + 1);
                }
                mark(run.m_X - 1, run.m_Y);
                mark(end, run.m_Y);
            }
            for (int32_t neighbour = 1; neighbour < count; ++neighbour)
            {
                if (marks[neighbour] && neighbour != id)
                    province->AddAdjacency(SProvinceAdjacency{0, neighbour, 0, 0, -1, 0, 0});
            }
        }
    });
}

void CMap::ReadAdjacencies()
{
    m_SeaCrossings.Clear();
    m_LargeRiverCrossings.Clear();
    std::vector<std::vector<std::string>> rows;
    if (!ReadMapTableFile(m_AdjacenciesFile, rows))
    {
        QEL_LOG_ERROR("Adjacency file \"%s\" could not be read", m_AdjacenciesFile.c_str());
        return;
    }
    const int32_t count = GetProvinceCount();
    for (size_t line = 1; line < rows.size(); ++line)
    {
        std::vector<std::string> row = rows[line];
        row.resize(row.size() < 8 ? 8 : row.size());
        SMapCrossing crossing;
        crossing.m_From = ParseMapTableInt(row[0]);
        if (crossing.m_From < 0)
            break;
        if (crossing.m_From == 0)
            continue;
        crossing.m_To = ParseMapTableInt(row[1]);
        crossing.m_Through = ParseMapTableInt(row[3]);
        crossing.m_StartX = ParseMapTableInt(row[4]);
        crossing.m_StartY = ParseMapTableInt(row[5]);
        crossing.m_StopX = ParseMapTableInt(row[6]);
        crossing.m_StopY = ParseMapTableInt(row[7]);
        int32_t kind = 0;
        if (row[2] == "sea")
        {
            kind = static_cast<int32_t>(EAdjacencyKind::SeaCrossing);
            m_SeaCrossings.Add(crossing);
        }
        else if (row[2] == "river_large")
        {
            kind = static_cast<int32_t>(EAdjacencyKind::LargeRiver);
            m_LargeRiverCrossings.Add(crossing);
        }
        else
        {
            QEL_LOG_ERROR("Adjacency %d-%d in \"%s\" has unknown type \"%s\"", crossing.m_From, crossing.m_To,
                          m_AdjacenciesFile.c_str(), row[2].c_str());
            continue;
        }
        if (crossing.m_From >= count || crossing.m_To <= 0 || crossing.m_To >= count ||
            !m_ProvinceTemplates[crossing.m_From] || !m_ProvinceTemplates[crossing.m_To])
            continue;
        CProvinceTemplate* from = m_ProvinceTemplates[crossing.m_From];
        CProvinceTemplate* to = m_ProvinceTemplates[crossing.m_To];
        if (from->IsProvinceAdjacentTo(crossing.m_To))
        {
            for (SProvinceAdjacency& adjacency : from->m_Adjacencies)
            {
                if (adjacency.m_Neighbour != crossing.m_To)
                    continue;
                adjacency.m_Kind = kind;
                adjacency.m_Through = crossing.m_Through;
                adjacency.m_X = crossing.m_StopX;
                adjacency.m_Y = crossing.m_StopY;
            }
            for (SProvinceAdjacency& adjacency : to->m_Adjacencies)
            {
                if (adjacency.m_Neighbour != crossing.m_From)
                    continue;
                adjacency.m_Kind = kind;
                adjacency.m_Through = crossing.m_Through;
                adjacency.m_X = crossing.m_StartX;
                adjacency.m_Y = crossing.m_StartY;
            }
            continue;
        }
        from->AddAdjacency(
            SProvinceAdjacency{kind, crossing.m_To, crossing.m_Through, 0, 0, crossing.m_StartX, crossing.m_StartY});
        to->AddAdjacency(
            SProvinceAdjacency{kind, crossing.m_From, crossing.m_Through, 0, 0, crossing.m_StopX, crossing.m_StopY});
    }
}

void CMap::MarkCoastalProvinces()
{
    for (int32_t id = m_ProvinceTemplates.GetSize() - 1; id >= 1; --id)
    {
        CProvinceTemplate* province = m_ProvinceTemplates[id];
        if (!province)
            continue;
        for (auto adjacency = province->m_Adjacencies.rbegin(); adjacency != province->m_Adjacencies.rend();
             ++adjacency)
        {
            if (adjacency->m_Kind == static_cast<int32_t>(EAdjacencyKind::SeaCrossing) ||
                adjacency->m_Kind == static_cast<int32_t>(EAdjacencyKind::Other))
                continue;
            const CProvinceTemplate* neighbour = GetProvinceTemplate(adjacency->m_Neighbour);
            if ((province->m_Land && neighbour->m_Sea) ||
                (province->m_Sea && neighbour->m_Land && neighbour->IsValid()))
            {
                province->m_Coastal = true;
                break;
            }
        }
    }
}

void CMap::ClearAreas()
{
    for (CAreaDefinition* area : m_Areas)
        delete area;
    m_Areas.Clear();
}

void CMap::ClearRegions()
{
    for (CRegion* region : m_Regions)
        delete region;
    m_Regions.Clear();
}

void CMap::ReadAreas()
{
    const CAreaDefinition* none = GetNullObject<CAreaDefinition>();
    for (CProvinceTemplate* province : m_ProvinceTemplates)
    {
        if (province)
            province->m_Area = none;
    }
    ClearAreas();
    CAreasFileReader reader(m_Areas);
    ReadScriptFile(m_AreasFile, reader);
    const int32_t count = GetProvinceCount();
    {
        CGameStateLockGuard guard(GAME_STATE_ACCESS_COMMAND, 1, MARRUN_GAME_STATE_SITE);
        for (CAreaDefinition* area : m_Areas)
        {
            for (int32_t id : area->m_Provinces)
            {
                if (id <= 0 || id >= count || !m_ProvinceTemplates[id])
                    continue;
                CProvinceTemplate* province = m_ProvinceTemplates[id];
                if (province->m_Area->IsValid())
                    QEL_LOG_ERROR("Province %d assigned to area multiple times.", id);
                province->m_Area = area;
                if (s_StateAreaHook)
                    s_StateAreaHook(id, area);
            }
        }
    }
    auto inUninhabitable = [this](int32_t id) {
        for (int32_t listed : m_ProvinceLists[static_cast<int32_t>(EMapProvinceList::Uninhabitable)])
        {
            if (listed == id)
                return true;
        }
        return false;
    };
    for (int32_t id = 1; id < count; ++id)
    {
        const CProvinceTemplate* province = m_ProvinceTemplates[id];
        if (!province || province->m_Impassable || province->m_Sea || province->m_Lake || inUninhabitable(id))
            continue;
        if (!province->m_Area->IsValid())
            QEL_LOG(LOG_GAME, "%s (%d) has no area assigned to it", province->m_Name.c_str(), id);
    }
}

void CMap::ReadRegions()
{
    const CRegion* none = GetNullObject<CRegion>();
    for (CAreaDefinition* area : m_Areas)
        area->m_Region = none;
    ClearRegions();
    CRegionsFileReader reader(*this);
    ReadScriptFile(m_RegionsFile, reader);
    {
        CGameStateLockGuard guard(GAME_STATE_ACCESS_COMMAND, 1, MARRUN_GAME_STATE_SITE);
        for (CRegion* region : m_Regions)
        {
            for (int32_t index : region->m_Areas)
            {
                if (index < 0 || index >= m_Areas.GetSize())
                    continue;
                CAreaDefinition* area = m_Areas[index];
                if (area->m_Region->IsValid())
                    QEL_LOG_ERROR("Area %s assigned to Region multiple times.", area->GetKey().c_str());
                area->m_Region = region;
            }
        }
    }
    for (const CAreaDefinition* area : m_Areas)
    {
        if (!area->m_Region->IsValid())
            QEL_LOG_ERROR("Area '%s' is not assigned to a region.", LocalizeKey(area->GetKey()).c_str());
    }
}

void CMap::ReadPorts()
{
    std::vector<std::vector<std::string>> rows;
    if (!ReadMapTableFile(m_PortsFile, rows))
    {
        QEL_LOG_ERROR("Ports file \"%s\" could not be read", m_PortsFile.c_str());
        return;
    }
    const int32_t count = GetProvinceCount();
    for (size_t line = 1; line < rows.size(); ++line)
    {
        std::vector<std::string> row = rows[line];
        row.resize(row.size() < 4 ? 4 : row.size());
        const int32_t id = ParseMapTableInt(row[0]);
        if (id < 0 || id >= count)
            break;
        if (id == 0)
            continue;
        const int32_t seaZone = ParseMapTableInt(row[1]);
        if (seaZone >= count)
            break;
        if (seaZone < 0)
        {
            // The sea zone is read as an index later; a negative one would read before the templates.
            QEL_LOG_ERROR("Port for [%d] names sea zone %d in \"%s\"; the row is skipped", id, seaZone,
                          m_PortsFile.c_str());
            continue;
        }
        CProvinceTemplate* province = m_ProvinceTemplates[id];
        if (!province)
            continue;
        if (!province->IsProvinceAdjacentTo(seaZone))
            QEL_LOG_ERROR("Port for [%d] is set to non-adjacent %d.", id, seaZone);
        if (!province->m_Coastal)
            QEL_LOG(LOG_GAME_ERROR, "Province %d has a port but is not coastal", id);
        if (!GetProvinceTemplate(seaZone)->m_Sea)
            QEL_LOG(LOG_GAME_ERROR, "Province %d has a port to %d but target is not sea", id, seaZone);
        province->m_PortX = ParseMapTableInt(row[2]);
        province->m_PortY = ParseMapTableInt(row[3]);
        province->m_PortSeaZone = seaZone;
        province->m_PortProvince = id;
        province->m_Port = seaZone;
    }
}

void CMap::ReadClimate()
{
    CClimateFileReader reader(*this);
    ReadScriptFile(m_ClimateFile, reader);
}

void CMap::CalculateCenters()
{
    SParallelForRange range;
    range.m_Begin = 0;
    range.m_End = GetProvinceCount();
    range.m_Chunk = 1;
    ParallelFor(range, [this](int32_t first, int32_t last) {
        for (int32_t id = first; id < last; ++id)
        {
            CProvinceTemplate* province = m_ProvinceTemplates[id];
            if (!province)
                continue;
            province->RecalculateCenter();
            if (province->m_CenterOverflow)
                QEL_LOG_ERROR("Province %d has negative center point, too large?", id);
            if (province->m_PixelCount == 0)
                QEL_LOG(LOG_GAME, "Province %d has no pixels!", id);
        }
    });
}

void CMap::MarkInteriorProvinces()
{
    for (int32_t id = m_ProvinceTemplates.GetSize() - 1; id >= 1; --id)
    {
        CProvinceTemplate* province = m_ProvinceTemplates[id];
        if (!province || province->m_Impassable || !(province->m_Land || province->m_Sea))
            continue;
        bool interior = true;
        for (const SProvinceAdjacency& adjacency : province->m_Adjacencies)
        {
            const CProvinceTemplate* neighbour = GetProvinceTemplate(adjacency.m_Neighbour);
            if (neighbour->m_Impassable || neighbour->m_Land != province->m_Land)
            {
                interior = false;
                break;
            }
        }
        province->m_Interior = interior;
    }
}

void CMap::ComputeAdjacencyDistances()
{
    SParallelForRange range;
    MakeParallelForRange(range, 0, GetProvinceCount(), PARALLEL_FOR_BIG_DIFFERENT_SIZED);
    ParallelFor(range, [this](int32_t first, int32_t last) {
        for (int32_t id = first; id < last; ++id)
        {
            CProvinceTemplate* province = m_ProvinceTemplates[id];
            if (!province)
                continue;
            for (SProvinceAdjacency& adjacency : province->m_Adjacencies)
            {
                const CProvinceTemplate* neighbour = GetProvinceTemplate(adjacency.m_Neighbour);
                const double dx = static_cast<double>(neighbour->m_CenterX) - province->m_CenterX;
                const double dy = static_cast<double>(neighbour->m_CenterY) - province->m_CenterY;
                adjacency.m_Distance = std::llround(std::sqrt(dx * dx + dy * dy) * 1000.0);
            }
        }
    });
}

void CMap::AssignNavalIndexes()
{
    m_NavalNodeCount = 0;
    for (CProvinceTemplate* province : m_ProvinceTemplates)
    {
        if (province && (province->m_Port != 0 || (province->m_Sea && !province->m_Lake)))
            province->m_NavalIndex = m_NavalNodeCount++;
    }
}

void CMap::BuildNavalDistances()
{
    const int64_t n = m_NavalNodeCount;
    const int64_t size = n * (n + 1) / 2;
    m_NavalDistances = std::make_unique<uint16_t[]>(static_cast<size_t>(size > 0 ? size : 1));
    std::vector<int64_t> distances(static_cast<size_t>(n));
    std::deque<const CProvinceTemplate*> queue;
    for (const CProvinceTemplate* source : m_ProvinceTemplates)
    {
        if (!source || source->m_NavalIndex < 0 || source->m_NavalIndex >= n)
            continue;
        const int32_t c = source->m_NavalIndex;
        std::fill(distances.begin(), distances.end(), -1);
        distances[c] = 0;
        queue.clear();
        queue.push_back(source);
        while (!queue.empty())
        {
            const CProvinceTemplate* r = queue.front();
            queue.pop_front();
            const int64_t d = distances[r->m_NavalIndex];
            for (const SProvinceAdjacency& adjacency : r->m_Adjacencies)
            {
                const CProvinceTemplate* s = GetProvinceTemplate(adjacency.m_Neighbour);
                const int32_t l = s->m_NavalIndex;
                if (!s->IsValid() || l < 0 || l >= n)
                    continue;
                const bool allowed = (!r->m_Land || s->m_Id == r->m_Port) && (!s->m_Land || r->m_Id == s->m_Port);
                const int64_t next = d + adjacency.m_Distance;
                if (!allowed || (distances[l] >= 0 && next >= distances[l]))
                    continue;
                distances[l] = next;
                // Longer routes saturate rather than wrap to short ones.
                const int64_t units = next / 1000;
                m_NavalDistances[TrianglePosition(c, l, n)] =
                    static_cast<uint16_t>(units > UINT16_MAX ? UINT16_MAX : (units < 0 ? 0 : units));
                queue.push_back(s);
            }
        }
    }
}

uint16_t CMap::GetNavalDistanceEntry(int32_t indexA, int32_t indexB) const
{
    if (!m_NavalDistances || indexA < 0 || indexB < 0 || indexA >= m_NavalNodeCount || indexB >= m_NavalNodeCount)
        return 0;
    return m_NavalDistances[TrianglePosition(indexA, indexB, m_NavalNodeCount)];
}

CFixedPoint CMap::GetNavalDistance(int32_t provinceA, int32_t provinceB) const
{
    const CProvinceTemplate* a = GetProvinceTemplate(provinceA);
    const CProvinceTemplate* b = GetProvinceTemplate(provinceB);
    if (a->m_NavalIndex < 0)
        a = GetProvinceTemplate(a->m_Port);
    if (b->m_NavalIndex < 0)
        b = GetProvinceTemplate(b->m_Port);
    if (a->m_NavalIndex < 0 || b->m_NavalIndex < 0)
        return CFixedPoint::FromRaw(0);
    return CFixedPoint::FromRaw(static_cast<int64_t>(GetNavalDistanceEntry(a->m_NavalIndex, b->m_NavalIndex)) * 1000);
}

void CMap::BuildPathGraph()
{
    const int32_t count = GetProvinceCount();
    int64_t adjacencyCount = 0;
    for (const CProvinceTemplate* province : m_ProvinceTemplates)
    {
        if (province)
            adjacencyCount += static_cast<int64_t>(province->m_Adjacencies.size());
    }
    static_assert(sizeof(SPathNode) == sizeof(uint64_t) && sizeof(SPathEdge) == 2 * sizeof(uint64_t));
    const int64_t words = count + 2 * adjacencyCount;
    m_PathGraph = std::make_unique<uint64_t[]>(static_cast<size_t>(words > 0 ? words : 1));
    // Node positions first, so that edges can point at nodes further on.
    std::vector<int64_t> offsets(static_cast<size_t>(count));
    int64_t offset = 0;
    for (int32_t id = 0; id < count; ++id)
    {
        offsets[id] = offset;
        const CProvinceTemplate* province = m_ProvinceTemplates[id];
        offset += 1 + (province ? 2 * static_cast<int64_t>(province->m_Adjacencies.size()) : 0);
    }
    auto nodeAt = [this, &offsets](int32_t id) { return reinterpret_cast<SPathNode*>(&m_PathGraph[offsets[id]]); };
    for (int32_t id = 0; id < count; ++id)
    {
        SPathNode* node = nodeAt(id);
        node->m_Province = id;
        CProvinceTemplate* province = m_ProvinceTemplates[id];
        node->m_EdgeCount = province ? static_cast<int32_t>(province->m_Adjacencies.size()) : 0;
        if (!province)
            continue;
        province->m_PathNode = node;
        auto* edges = reinterpret_cast<SPathEdge*>(node + 1);
        for (int32_t edge = 0; edge < node->m_EdgeCount; ++edge)
        {
            const SProvinceAdjacency& adjacency = province->m_Adjacencies[edge];
            const int32_t m = adjacency.m_Neighbour;
            const CProvinceTemplate* neighbour = GetProvinceTemplate(m);
            const bool walkable = m > 0 && m < count && neighbour->m_Land == province->m_Land &&
                                  !neighbour->m_Impassable && !province->m_Impassable;
            edges[edge].m_Neighbour = walkable ? nodeAt(m) : nullptr;
            edges[edge].m_Distance = adjacency.m_Distance;
        }
    }
}

void CMap::CollectProvincesInFrustum(const float (&planes)[6][4], CQelArray<int32_t>& provinces) const
{
    m_QuadTree.Collect(planes, provinces);
}

CAreaDefinition* CMap::FindArea(const std::string& name) const
{
    for (CAreaDefinition* area : m_Areas)
    {
        if (area->GetKey() == name)
            return area;
    }
    return TQelNullObject<CAreaDefinition>::Get();
}

CRegion* CMap::FindRegion(const std::string& name) const
{
    for (CRegion* region : m_Regions)
    {
        if (region->GetKey() == name)
            return region;
    }
    return TQelNullObject<CRegion>::Get();
}

void CMap::OnAdjacenciesChanged()
{
    for (int32_t id = 1; id < m_ProvinceTemplates.GetSize(); ++id)
    {
        CProvinceTemplate* province = m_ProvinceTemplates[id];
        if (!province)
            continue;
        for (int32_t index = static_cast<int32_t>(province->m_Adjacencies.size()) - 1; index >= 0; --index)
        {
            const int32_t kind = province->m_Adjacencies[index].m_Kind;
            if (kind == static_cast<int32_t>(EAdjacencyKind::SeaCrossing) ||
                kind == static_cast<int32_t>(EAdjacencyKind::LargeRiver))
                province->RemoveAdjacency(index);
        }
    }
    ReadAdjacencies();
    if (s_NavalRebuildHook)
        s_NavalRebuildHook(*this);
}

void CMap::OnAreasOrRegionsChanged()
{
    ReadAreas();
    ReadRegions();
}

void CMap::OnPortsChanged()
{
    for (int32_t id = 1; id < m_ProvinceTemplates.GetSize(); ++id)
    {
        if (m_ProvinceTemplates[id])
            m_ProvinceTemplates[id]->m_PortSeaZone = 0;
    }
    ReadPorts();
}

void CMap::OnClimateChanged()
{
    for (int32_t id = 1; id < m_ProvinceTemplates.GetSize(); ++id)
    {
        if (m_ProvinceTemplates[id])
            m_ProvinceTemplates[id]->m_Climate = 0;
    }
    ReadClimate();
}

CMap* CreateMap()
{
    auto* map = new CMap();
    map->ReadMapFile(map->m_MapFolder + "/default.map");
    TQelNullObject<CProvinceTemplate>::RunAllocationStep();
    TQelNullObject<CProvinceTemplate>::RunConstructionStep();
    return map;
}

void DestroyMap()
{
    delete CMap::Get();
}
