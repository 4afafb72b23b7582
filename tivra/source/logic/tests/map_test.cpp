#include "map.h"

#include "files/qel_paths.h"
#include "game_null_objects.h"
#include "math/qel_fixed_point.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "provincetemplate.h"
#include "qel_testing.h"
#include "world_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <cfloat>
#include <cstdlib>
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
    const int32_t stride = (width * 3 + 3) & ~3;
    std::string bytes(54 + static_cast<size_t>(stride) * height, '\0');
    auto put32 = [&bytes](size_t at, uint32_t value) {
        for (int32_t i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, static_cast<uint32_t>(bytes.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    bytes[26] = 1;
    bytes[28] = 24;
    put32(34, static_cast<uint32_t>(stride * height));
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            const SColour& colour = rows.empty() ? SColour{0, 0, 0} : rows[y][x];
            const size_t at = 54 + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3;
            bytes[at] = static_cast<char>(colour.m_Blue);
            bytes[at + 1] = static_cast<char>(colour.m_Green);
            bytes[at + 2] = static_cast<char>(colour.m_Red);
        }
    }
    return bytes;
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
    };
    for (const SCase& testCase : cases)
    {
        SCOPED_TRACE(testCase.m_Value);
        m_Dir.WriteFile("list.txt", std::string("sea_zones = ") + testCase.m_Value + "\nlakes = LIST { 9 }\n");
        CMap map;
        CReader reader(new CTextLexer("list.txt", LEXER_MODE_TEXT), true);
        map.Read(reader);
        const CQelArray<int32_t>& zones = map.m_ProvinceLists[static_cast<int32_t>(EMapProvinceList::SeaZones)];
        EXPECT_EQ(std::vector<int32_t>(zones.begin(), zones.end()), testCase.m_Ids);
        EXPECT_EQ(map.m_ProvinceLists[static_cast<int32_t>(EMapProvinceList::Lakes)].GetSize(), 1);
        const std::string logged = m_Log.GetText();
        if (testCase.m_Error)
            EXPECT_NE(logged.find(testCase.m_Error), std::string::npos) << logged;
        else
            EXPECT_FALSE(reader.HasErrorFlag()) << logged;
        m_Log.Clear();
    }
}
}  // namespace
