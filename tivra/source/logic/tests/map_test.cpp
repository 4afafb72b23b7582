#include "map.h"

#include "files/qel_paths.h"
#include "game_null_objects.h"
#include "math/qel_fixed_point.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "provincetemplate.h"
#include "qel_file_watch_reloader.h"
#include "qel_testing.h"
#include "world_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
constexpr uint32_t kLogGame = 65536;
constexpr uint32_t kLogError = 65538;
constexpr uint32_t kLogSetup = 65539;

struct SColour
{
    uint8_t m_Red;
    uint8_t m_Green;
    uint8_t m_Blue;
};

// A 24-bit bitmap of the rows, row 0 stored first.
std::string MakeBitmap(int32_t width, int32_t height, const std::vector<std::vector<SColour>>& rows)
{
    std::vector<uint8_t> pixels;
    pixels.reserve(static_cast<size_t>(width) * height * 3);
    for (const std::vector<SColour>& row : rows)
    {
        for (const SColour& colour : row)
            pixels.insert(pixels.end(), {colour.m_Blue, colour.m_Green, colour.m_Red});
    }
    return MakeTestBitmap(width, height, 24, pixels);
}

class CMapTest : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        CMountedFolderTest::SetUp();
        const CQelArray<SGameNullObjectCreator> nullObjects = GetApplicationNullObjectGroup();
        AllocateNullObjects(nullObjects);
        ConstructNullObjects(nullObjects);
    }
    void TearDown() override
    {
        DestroyMap();
        CMountedFolderTest::TearDown();
    }

    // A map of provinces drawn as characters: '.' is id 0's colour, 'a' id 1, 'b' id 2 and so on. The definitions
    // give every id a colour of its own unless the colours table says otherwise.
    void WriteMap(const std::vector<std::string>& picture, int32_t provinceCount, const std::string& extraKeys,
                  const std::map<int32_t, SColour>& colours = {})
    {
        auto colourOf = [&colours](int32_t id) {
            auto found = colours.find(id);
            if (found != colours.end())
                return found->second;
            return SColour{static_cast<uint8_t>(10 * id), static_cast<uint8_t>(100 + id), 7};
        };
        std::vector<std::vector<SColour>> rows;
        for (const std::string& line : picture)
        {
            std::vector<SColour> row;
            for (char c : line)
                row.push_back(c == '.' ? SColour{1, 2, 3} : colourOf(c - 'a' + 1));
            rows.push_back(row);
        }
        const int32_t width = picture.empty() ? 0 : static_cast<int32_t>(picture[0].size());
        m_Dir.WriteFile("map/provinces.bmp", MakeBitmap(width, static_cast<int32_t>(picture.size()), rows));
        std::string definitions = "province;red;green;blue;name;x\n0;0;0;0;;x\n";
        for (int32_t id = 1; id < provinceCount; ++id)
        {
            const SColour colour = colourOf(id);
            definitions += std::to_string(id) + ";" + std::to_string(colour.m_Red) + ";" +
                           std::to_string(colour.m_Green) + ";" + std::to_string(colour.m_Blue) + ";P" +
                           std::to_string(id) + ";x\n";
        }
        m_Dir.WriteFile("map/definition.csv", definitions);
        m_Dir.WriteFile("paths.settings", "map_data = map\n");
        m_Dir.WriteFile("map/default.map",
                        "\xEF\xBB\xBF"
                        "definitions = \"definition.csv\"\nprovinces = \"provinces.bmp\"\n"
                        "adjacencies = \"adjacencies.csv\"\nareas = \"area.txt\"\n"
                        "regions = \"region.txt\"\nports = \"ports.csv\"\nclimate = \"climate.txt\"\n" +
                            extraKeys);
    }

    CMap& Load()
    {
        ReadPathsSettings();
        CMap* map = CreateMap();
        map->PostRead();
        return *map;
    }

    const CProvinceTemplate& Province(CMap& map, int32_t id) { return *map.GetProvinceTemplate(id); }
};

TEST_F(CMapTest, GeometryMatchesPixelReference)
{
    struct SSize
    {
        int32_t m_Width;
        int32_t m_Height;
    };
    const SSize sizes[] = {{23, 17}, {1, 9}, {31, 1}, {40, 30}, {7, 7}, {64, 12}};
    for (int32_t seed = 1; seed <= 18; ++seed)
    {
        const SSize size = sizes[seed % std::size(sizes)];
        SCOPED_TRACE("seed " + std::to_string(seed));
        DestroyMap();
        fs::remove_all(m_Dir.GetPath() / "map");
        const std::string command = "python3 " DRAVIK_TEST_DATA_DIR "/map_oracle.py '" + m_Dir.GetPath().string() +
                                    "' " + std::to_string(seed) + " " + std::to_string(size.m_Width) + " " +
                                    std::to_string(size.m_Height);
        ASSERT_EQ(std::system(command.c_str()), 0);
        CMap& map = Load();
        std::ifstream expected(m_Dir.GetPath() / "expected.txt");
        std::string line;
        int32_t checked = 0;
        while (std::getline(expected, line))
        {
            std::istringstream fields(line);
            int32_t id, pixels, minX, minY, width, height, centreX, centreY, coastal, interior, runs;
            std::string colon;
            fields >> id >> pixels >> minX >> minY >> width >> height >> centreX >> centreY >> coastal >> interior >>
                runs >> colon;
            std::vector<int32_t> neighbours;
            for (int32_t neighbour; fields >> neighbour;)
                neighbours.push_back(neighbour);
            SCOPED_TRACE(line);
            const CProvinceTemplate& province = Province(map, id);
            ASSERT_TRUE(province.IsValid());
            EXPECT_EQ(province.m_PixelCount, pixels);
            EXPECT_EQ(static_cast<int32_t>(province.m_Runs.size()), runs);
            EXPECT_EQ(province.m_PixelBox.m_MinX, minX);
            EXPECT_EQ(province.m_PixelBox.m_MinY, minY);
            EXPECT_EQ(province.m_PixelBox.m_Width, width);
            EXPECT_EQ(province.m_PixelBox.m_Height, height);
            EXPECT_EQ(province.m_Box.m_Max[0] - province.m_Box.m_Min[0], static_cast<float>(width));
            EXPECT_EQ(province.m_CenterX, centreX);
            EXPECT_EQ(province.m_CenterY, centreY);
            EXPECT_EQ(province.m_DrawCenterX, centreX);
            EXPECT_EQ(province.m_Coastal, coastal != 0);
            EXPECT_EQ(province.m_Interior, interior != 0);
            std::vector<int32_t> found;
            for (const SProvinceAdjacency& adjacency : province.m_Adjacencies)
            {
                EXPECT_EQ(adjacency.m_Kind, 0);
                found.push_back(adjacency.m_Neighbour);
            }
            EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
            EXPECT_EQ(found, neighbours);
            ++checked;
        }
        EXPECT_EQ(checked, map.GetProvinceCount() - 1);
    }
}

TEST_F(CMapTest, ProvinceIdListForms)
{
    struct SCase
    {
        const char* m_Value;
        std::vector<int32_t> m_Ids;
        const char* m_Error;
    };
    const SCase cases[] = {
        {"{ 10 12 }", {10, 11, 12}, nullptr},
        {"LIST { 10 12 }", {10, 12}, nullptr},
        {"RANGE { 12 10 }", {}, nullptr},
        {"range { 3 4 }", {3, 4}, nullptr},
        {"{ 10 }", {}, "expected TWO numbers"},
        {"{ 1 2 3 }", {1, 2}, "expected TWO numbers"},
        {"other { 1 3 }", {1, 2, 3}, "Malformed token"},
        {"list { 4 x 5 }", {4, 0, 5}, "Malformed token"},
        {"list { 4 { 6 } 5 }", {4, 5}, "Unexpected token"},
    };
    for (const SCase& testCase : cases)
    {
        SCOPED_TRACE(testCase.m_Value);
        m_Dir.WriteFile("list.txt", std::string("sea_zones = ") + testCase.m_Value +
                                        "\nunknown = { lakes = LIST { 8 } }\nlakes = LIST { 9 }\n");
        CMap map;
        CReader reader(new CTextLexer("list.txt", LEXER_MODE_TEXT), true);
        map.Read(reader);
        const CQelArray<int32_t>& zones = map.m_ProvinceLists[static_cast<int32_t>(EMapProvinceList::SeaZones)];
        EXPECT_EQ(std::vector<int32_t>(zones.begin(), zones.end()), testCase.m_Ids);
        EXPECT_EQ(map.m_ProvinceLists[static_cast<int32_t>(EMapProvinceList::Lakes)].GetSize(), 1);
        const std::string logged = m_Log.GetText();
        if (testCase.m_Error)
        {
            EXPECT_NE(logged.find(testCase.m_Error), std::string::npos) << logged;
        }
        EXPECT_NE(logged.find("unknown"), std::string::npos) << logged;
        m_Log.Clear();
    }
}

// Four provinces in a row: a (land) b (land) c (sea) d (land), and e below a and b, touching c only at a corner.
const std::vector<std::string> kStrip = {
    "aabbccdd",
    "aabbccdd",
    "aabbccdd",
    "eeee....",
};

TEST_F(CMapTest, DefinitionsOutOfOrderAndColourKinds)
{
    WriteMap(kStrip, 6, "sea_zones = LIST { 3 }\n", {{1, {255, 255, 255}}, {2, {0, 0, 0}}});
    m_Dir.WriteFile("map/definition.csv", "province;red;green;blue;name;x\n0;0;0;0;;x\n1;255;255;255;White;x\n"
                                          "2;0;0;0;Black;x\n3;30;103;7;Sea;x\n9;40;104;7;Nine;x\n5;50;105;7;P5;x\n");
    CMap& map = Load();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR,
                          "[map/definition.csv] Ids are not in order. Expected id 4 but got [9;40;104;7;Nine;x]."),
              1)
        << m_Log.Dump();
    EXPECT_EQ(Province(map, 4).m_Name, "Nine");
    EXPECT_TRUE(Province(map, 1).m_Impassable);
    EXPECT_FALSE(Province(map, 1).m_Land);
    EXPECT_TRUE(Province(map, 2).m_Impassable);
    EXPECT_TRUE(Province(map, 2).m_Land);
    EXPECT_TRUE(Province(map, 3).m_Sea);
    EXPECT_FALSE(Province(map, 3).m_Land);
    EXPECT_FALSE(Province(map, 0).IsValid());
    EXPECT_EQ(map.GetProvinceTemplate(99), map.GetProvinceTemplate(0));
}

TEST_F(CMapTest, CornerContactIsNoAdjacencyAndListKindsAreRecorded)
{
    WriteMap(kStrip, 6, "sea_zones = LIST { 3 3 0 77 }\nuninhabitable = LIST { 3 }\n");
    CMap& map = Load();
    EXPECT_FALSE(Province(map, 5).IsProvinceAdjacentTo(3));
    EXPECT_TRUE(Province(map, 5).IsProvinceAdjacentTo(2));
    const CQelArray<int32_t>& kinds = Province(map, 3).m_ListKinds;
    EXPECT_EQ(std::vector<int32_t>(kinds.begin(), kinds.end()), (std::vector<int32_t>{0, 5}));
}

TEST_F(CMapTest, AdjacencyFileChangesExistingPairsAndAddsNewOnes)
{
    WriteMap(kStrip, 6, "sea_zones = LIST { 3 }\n");
    m_Dir.WriteFile("map/adjacencies.csv", "From;To;Type;Through;start_x;start_y;stop_x;stop_y;Comment\n"
                                           "1;2;river_large;0;1;2;3;4;existing border\n"
                                           "0;9;sea;9;9;9;9;9;passed over\n"
                                           "2;4;sea;3;5;6;7;8;new crossing\n"
                                           "4;99;sea;3;1;1;1;1;out of range\n"
                                           "1;4;canal;3;1;1;1;1;unknown kind\n"
                                           "-1;-1;;;;;;;\n"
                                           "1;3;sea;3;1;1;1;1;after the end\n");
    CMap& map = Load();
    auto entry = [&map](int32_t from, int32_t to) {
        for (const SProvinceAdjacency& adjacency : map.GetProvinceTemplate(from)->m_Adjacencies)
        {
            if (adjacency.m_Neighbour == to)
                return adjacency;
        }
        return SProvinceAdjacency{-9, -9, -9, 0, 0, -9, -9};
    };
    // An existing pair is changed in place: the stop point on the from side, the start point on the to side.
    EXPECT_EQ(entry(1, 2).m_Kind, 3);
    EXPECT_EQ(entry(1, 2).m_X, 3);
    EXPECT_EQ(entry(2, 1).m_X, 1);
    EXPECT_EQ(Province(map, 1).m_Adjacencies.size(), 2u);
    // A new pair: the start point on the from side.
    EXPECT_EQ(entry(2, 4).m_Kind, 1);
    EXPECT_EQ(entry(2, 4).m_Through, 3);
    EXPECT_EQ(entry(2, 4).m_X, 5);
    EXPECT_EQ(entry(4, 2).m_X, 7);
    EXPECT_EQ(entry(1, 4).m_Kind, -9);
    EXPECT_EQ(entry(1, 3).m_Kind, -9);
    EXPECT_EQ(map.m_SeaCrossings.GetSize(), 2);
    EXPECT_EQ(map.m_LargeRiverCrossings.GetSize(), 1);
    // A sea crossing alone does not make a province coastal; 2 touches the sea by pixels.
    EXPECT_FALSE(Province(map, 1).m_Coastal);
    EXPECT_TRUE(Province(map, 2).m_Coastal);
    EXPECT_TRUE(Province(map, 3).m_Coastal);

    // A reload drops the crossings and reads the file again.
    m_Dir.WriteFile("map/adjacencies.csv", "header\n-1\n");
    map.OnAdjacenciesChanged();
    EXPECT_EQ(entry(2, 4).m_Kind, -9);
    EXPECT_EQ(map.m_SeaCrossings.GetSize(), 0);
}

TEST_F(CMapTest, AreasAndRegionsWithTheirChecks)
{
    WriteMap(kStrip, 6, "sea_zones = LIST { 3 }\n");
    m_Dir.WriteFile("map/area.txt", "first = { provinces = { 1 2 0 77 } }\nsecond = { provinces = { 2 } }\n"
                                    "lonely = { provinces = { } }\n");
    m_Dir.WriteFile("map/region.txt", "west = { areas = { first second nowhere } }\neast = { areas = { second } }\n");
    // The running game's states follow the assignment, the last area winning.
    static std::map<int32_t, const CAreaDefinition*> s_StateAreas;
    s_StateAreas.clear();
    CMap::SetStateAreaHook([](int32_t province, const CAreaDefinition* area) { s_StateAreas[province] = area; });
    CMap& map = Load();
    CMap::SetStateAreaHook(nullptr);
    EXPECT_EQ(s_StateAreas[2], map.FindArea("second"));
    EXPECT_EQ(s_StateAreas.count(0), 0u);
    EXPECT_EQ(m_Log.Count(kLogSetup, "Area #0 name = first with 4province assigned."), 1) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(kLogSetup, "Region #1 name = east with 1areas assigned."), 1) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Province 2 assigned to area multiple times."), 1);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Province 0 assigned"), 0);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Province 77"), 0);
    EXPECT_EQ(Province(map, 2).m_Area, map.FindArea("second"));
    EXPECT_EQ(Province(map, 1).m_Area, map.FindArea("first"));
    EXPECT_EQ(m_Log.Count(kLogGame, "P4 (4) has no area assigned to it"), 1);
    EXPECT_EQ(m_Log.Count(kLogGame, "(3) has no area"), 0);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Unknown area nowhere referred to for a region!"), 1);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Area second assigned to Region multiple times."), 1);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Area 'lonely' is not assigned to a region."), 1);
    EXPECT_EQ(map.FindArea("second")->m_Region, map.FindRegion("east"));
    EXPECT_FALSE(map.FindArea("firs")->IsValid());
    EXPECT_FALSE(map.FindRegion("")->IsValid());

    // A change to either file reads both again: new objects, indexes from 0 again.
    const CAreaDefinition* before = map.FindArea("first");
    m_Log.Clear();
    m_Dir.WriteFile("map/region.txt", "all = { areas = { first second lonely } }\n");
    map.OnAreasOrRegionsChanged();
    EXPECT_EQ(m_Log.Count(kLogSetup, "Area #0 name = first"), 1);
    EXPECT_NE(map.FindArea("first"), before);
    EXPECT_EQ(Province(map, 1).m_Area, map.FindArea("first"));
    EXPECT_EQ(map.FindArea("lonely")->m_Region, map.FindRegion("all"));
}

TEST_F(CMapTest, PortsWithTheirChecks)
{
    WriteMap(kStrip, 6, "sea_zones = LIST { 3 }\n");
    m_Dir.WriteFile("map/ports.csv", "province;sea;x;y\n"
                                     "2;3;4;1;good\n"
                                     "1;3;1;1;not coastal nor adjacent\n"
                                     "4;0;1;1;zero sea zone\n"
                                     "5;-7;1;1;negative sea zone\n"
                                     "6;3;1;1;beyond the provinces ends the file\n"
                                     "5;3;1;1;never read\n");
    CMap& map = Load();
    EXPECT_EQ(Province(map, 2).m_PortSeaZone, 3);
    EXPECT_EQ(Province(map, 2).m_Port, 3);
    EXPECT_EQ(Province(map, 2).m_PortX, 4);
    EXPECT_EQ(Province(map, 2).m_PortProvince, 2);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Port for [2]"), 0) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Port for [1] is set to non-adjacent 3."), 1);
    EXPECT_EQ(m_Log.Count(kLogError, "Province 1 has a port but is not coastal"), 1);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Port for [4] is set to non-adjacent 0."), 1);
    EXPECT_EQ(m_Log.Count(kLogError, "Province 4 has a port to 0 but target is not sea"), 1);
    EXPECT_EQ(Province(map, 4).m_PortProvince, 4);
    // A negative sea zone is refused with a line, and the row is skipped.
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Port for [5] names sea zone -7"), 1);
    EXPECT_EQ(Province(map, 5).m_Port, 0);

    m_Dir.WriteFile("map/ports.csv", "province;sea;x;y\n-1\n");
    // The watchers share the folder: only the ports watcher answers a change of the ports file.
    map.m_ClimateWatcher->ReloadWithArguments({"ports.csv"});
    EXPECT_EQ(Province(map, 2).m_PortSeaZone, 3);
    map.m_PortsWatcher->ReloadWithArguments({"ports.csv"});
    EXPECT_EQ(Province(map, 2).m_PortSeaZone, 0);
    EXPECT_EQ(Province(map, 2).m_Port, 3);
}

TEST_F(CMapTest, ClimateListsOverwriteAndIgnoreOutsideIds)
{
    WriteMap(kStrip, 6, "");
    m_Dir.WriteFile("map/climate.txt",
                    "mild_winter = LIST { 0 1 2 6 }\nsevere_winter = { 2 3 }\nnormal_winter = LIST { 3 }\n");
    CMap& map = Load();
    EXPECT_EQ(Province(map, 1).m_Climate, 1);
    EXPECT_EQ(Province(map, 2).m_Climate, 3);
    EXPECT_EQ(Province(map, 3).m_Climate, 2);
    EXPECT_EQ(Province(map, 4).m_Climate, 0);
    m_Dir.WriteFile("map/climate.txt", "");
    map.OnClimateChanged();
    EXPECT_EQ(Province(map, 2).m_Climate, 0);
}

TEST_F(CMapTest, ProvinceWithoutPixels)
{
    WriteMap(kStrip, 7, "");
    CMap& map = Load();
    EXPECT_EQ(m_Log.Count(kLogGame, "Province 6 has no pixels!"), 1);
    EXPECT_EQ(Province(map, 6).m_CenterX, 0);
    EXPECT_EQ(Province(map, 6).m_PixelBox.m_Width, 0);
    EXPECT_EQ(Province(map, 6).m_Box.m_Max[0] - Province(map, 6).m_Box.m_Min[0], 0.0f);
}

TEST_F(CMapTest, ProvinceBitmapWiderThanRunsCanHoldIsRefused)
{
    WriteMap({"a"}, 2, "");
    std::vector<std::vector<SColour>> rows(1, std::vector<SColour>(65536, SColour{10, 101, 7}));
    m_Dir.WriteFile("map/provinces.bmp", MakeBitmap(65536, 1, rows));
    CMap& map = Load();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "is 65536x1 pixels; a side may be at most 65535"), 1) << m_Log.Dump();
    EXPECT_EQ(map.GetWidth(), 0);
    EXPECT_TRUE(Province(map, 1).m_Runs.empty());
}

// Naval distances of random sea graphs with ports, against Dijkstra over the same allowed steps.
TEST_F(CMapTest, NavalDistancesMatchDijkstra)
{
    WriteMap({"a"}, 2, "");
    CMap& map = Load();
    std::mt19937 random(5);
    for (int32_t round = 0; round < 30; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        const int32_t count = 2 + static_cast<int32_t>(random() % 24);
        for (int32_t id = 1; id < map.m_ProvinceTemplates.GetSize(); ++id)
            delete map.m_ProvinceTemplates[id];
        map.m_ProvinceTemplates.Resize(count);
        for (int32_t id = 1; id < count; ++id)
        {
            auto* province = new CProvinceTemplate(id);
            province->m_Sea = random() % 3 != 0;
            province->m_Land = !province->m_Sea;
            province->m_Lake = province->m_Sea && random() % 6 == 0;
            map.m_ProvinceTemplates[id] = province;
        }
        // Distances may be large enough to saturate the 16-bit entries.
        const int64_t scale = round % 3 == 0 ? 40000000 : 9000;
        for (int32_t edge = 0; edge < count * 2; ++edge)
        {
            const int32_t a = 1 + static_cast<int32_t>(random() % (count - 1));
            const int32_t b = 1 + static_cast<int32_t>(random() % (count - 1));
            if (a == b || map.m_ProvinceTemplates[a]->IsProvinceAdjacentTo(b))
                continue;
            const int64_t distance = 1 + static_cast<int64_t>(random() % scale);
            map.m_ProvinceTemplates[a]->AddAdjacency(SProvinceAdjacency{0, b, 0, distance, -1, 0, 0});
            map.m_ProvinceTemplates[b]->AddAdjacency(SProvinceAdjacency{0, a, 0, distance, -1, 0, 0});
            CProvinceTemplate* land = map.m_ProvinceTemplates[a];
            CProvinceTemplate* sea = map.m_ProvinceTemplates[b];
            if (land->m_Land && sea->m_Sea && random() % 2 == 0)
                land->m_Port = b;
        }
        map.AssignNavalIndexes();
        map.BuildNavalDistances();

        using TGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                             boost::property<boost::edge_weight_t, int64_t>>;
        TGraph graph(count);
        for (int32_t id = 1; id < count; ++id)
        {
            const CProvinceTemplate* r = map.m_ProvinceTemplates[id];
            for (const SProvinceAdjacency& adjacency : r->m_Adjacencies)
            {
                const CProvinceTemplate* s = map.m_ProvinceTemplates[adjacency.m_Neighbour];
                if (r->m_NavalIndex < 0 || s->m_NavalIndex < 0)
                    continue;
                if ((!r->m_Land || s->m_Id == r->m_Port) && (!s->m_Land || r->m_Id == s->m_Port))
                    boost::add_edge(id, s->m_Id, adjacency.m_Distance, graph);
            }
        }
        for (int32_t from = 1; from < count; ++from)
        {
            if (map.m_ProvinceTemplates[from]->m_NavalIndex < 0)
                continue;
            std::vector<int64_t> distances(count);
            boost::dijkstra_shortest_paths(
                graph, from, boost::distance_map(&distances[0]).distance_inf(INT64_MAX).distance_zero(int64_t{0}));
            for (int32_t to = 1; to < count; ++to)
            {
                const int32_t indexTo = map.m_ProvinceTemplates[to]->m_NavalIndex;
                if (indexTo < 0)
                    continue;
                const int64_t units = distances[to] == INT64_MAX ? 0 : std::min<int64_t>(distances[to] / 1000, 65535);
                EXPECT_EQ(map.GetNavalDistanceEntry(map.m_ProvinceTemplates[from]->m_NavalIndex, indexTo), units)
                    << from << " to " << to;
            }
        }
    }
}

TEST_F(CMapTest, NavalDistanceLookupUsesThePortsSeaZone)
{
    // Two land provinces with ports on one sea: a (port on b), b sea, c (port on b), d land without port.
    WriteMap({"abcd"}, 5, "sea_zones = LIST { 2 }\n");
    m_Dir.WriteFile("map/ports.csv", "h\n1;2;0;0\n3;2;2;0\n");
    CMap& map = Load();
    map.ComputeAdjacencyDistances();
    map.AssignNavalIndexes();
    map.BuildNavalDistances();
    map.BuildPathGraph();
    EXPECT_EQ(Province(map, 1).m_NavalIndex, 0);
    EXPECT_EQ(Province(map, 4).m_NavalIndex, -1);
    // Centres one pixel apart: one unit a step; port to port is the sum of the two port steps.
    EXPECT_EQ(map.GetNavalDistance(2, 1).GetRaw(), 1000);
    EXPECT_EQ(map.GetNavalDistance(1, 3).GetRaw(), 2000);
    EXPECT_EQ(map.GetNavalDistance(1, 4).GetRaw(), 0);
    EXPECT_EQ(map.GetNavalDistance(-5, 1).GetRaw(), 0);
    // The path graph: one node per id, edges null between land and water.
    const SPathNode* node = Province(map, 1).m_PathNode;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->m_Province, 1);
    ASSERT_EQ(node->m_EdgeCount, 1);
    EXPECT_EQ(reinterpret_cast<const SPathEdge*>(node + 1)->m_Neighbour, nullptr);
    const SPathNode* last = Province(map, 4).m_PathNode;
    ASSERT_EQ(last->m_EdgeCount, 1);
    EXPECT_EQ(reinterpret_cast<const SPathEdge*>(last + 1)->m_Neighbour, Province(map, 3).m_PathNode);
    EXPECT_EQ(reinterpret_cast<const SPathEdge*>(last + 1)->m_Distance, 1000);
}

// Every province whose box the frustum does not exclude is among the collected ones.
TEST_F(CMapTest, FrustumQueryHoldsEveryVisibleProvince)
{
    ASSERT_EQ(
        std::system(
            ("python3 " DRAVIK_TEST_DATA_DIR "/map_oracle.py '" + m_Dir.GetPath().string() + "' 44 120 90").c_str()),
        0);
    CMap& map = Load();
    std::mt19937 random(9);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int32_t nonEmpty = 0;
    for (int32_t round = 0; round < 200; ++round)
    {
        float planes[6][4];
        // An axis-aligned box of random place and size, sometimes tilted.
        const float x0 = 60.0f + 80.0f * unit(random), y0 = 45.0f + 60.0f * unit(random);
        const float size = 5.0f + 40.0f * std::abs(unit(random));
        const float tilt = round % 2 ? 0.3f * unit(random) : 0.0f;
        const float rows[6][4] = {{-1, 0, tilt, x0 - size}, {1, 0, -tilt, -(x0 + size)}, {0, 0, -1, y0 - size},
                                  {0, 0, 1, -(y0 + size)},  {0, -1, 0, -10.0f},          {0, 1, 0, -1000.0f}};
        std::memcpy(planes, rows, sizeof(planes));
        CQelArray<int32_t> found;
        map.CollectProvincesInFrustum(planes, found);
        std::set<int32_t> collected(found.begin(), found.end());
        EXPECT_EQ(collected.size(), static_cast<size_t>(found.GetSize()));
        for (int32_t id = 1; id < map.GetProvinceCount(); ++id)
        {
            const SBox3& box = Province(map, id).m_Box;
            bool outside = false;
            for (const auto& plane : planes)
            {
                float nearest = plane[3];
                for (int32_t axis = 0; axis < 3; ++axis)
                    nearest += plane[axis] * (plane[axis] >= 0 ? box.m_Min[axis] : box.m_Max[axis]);
                outside = outside || nearest > 0.0f;
            }
            if (!outside && Province(map, id).m_PixelCount > 0)
            {
                ++nonEmpty;
                EXPECT_TRUE(collected.count(id)) << "province " << id << " round " << round;
            }
        }
    }
    EXPECT_GT(nonEmpty, 0);
}

TEST_F(CMapTest, SampleWorldLoadsWithoutErrors)
{
    UnmountTestContent();
    ASSERT_TRUE(MountTestContentFolder(fs::path(DRAVIK_TEST_DATA_DIR) / "../../../../../game"));
    CMap& map = Load();
    map.ComputeAdjacencyDistances();
    map.AssignNavalIndexes();
    map.BuildNavalDistances();
    map.BuildPathGraph();
    EXPECT_EQ(m_Log.GetTexts(LOG_KESTROM_ERROR).size(), 0u) << m_Log.Dump();
    EXPECT_EQ(m_Log.GetTexts(kLogError).size(), 0u) << m_Log.Dump();
    EXPECT_EQ(m_Log.GetTexts(kLogGame).size(), 0u) << m_Log.Dump();
    EXPECT_GE(map.GetProvinceCount(), 36);
    int32_t seas = 0, lakes = 0, impassable = 0, ports = 0;
    for (int32_t id = 1; id < map.GetProvinceCount(); ++id)
    {
        const CProvinceTemplate& province = Province(map, id);
        EXPECT_GT(province.m_PixelCount, 0) << id;
        seas += province.m_Sea;
        lakes += province.m_Lake;
        impassable += province.m_Impassable;
        ports += province.m_Port != 0;
    }
    EXPECT_GE(seas, 4);
    EXPECT_EQ(lakes, 1);
    EXPECT_GE(impassable, 2);
    EXPECT_GE(ports, 4);
    EXPECT_EQ(map.m_SeaCrossings.GetSize(), 1);
    EXPECT_EQ(map.m_LargeRiverCrossings.GetSize(), 1);
    EXPECT_GT(map.GetHeightmap().GetWidth(), 0);
    EXPECT_EQ(map.m_Regions.GetSize(), 3);
    UnmountTestContent();
    ASSERT_TRUE(MountTestContentFolder(m_Dir.GetPath()));
}
}  // namespace
