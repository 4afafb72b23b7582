// The shared province map: reads the map description file "default.map", the province definitions and the
// province bitmap into a per-pixel province-id image, and loads the rivers, terrain and topology pictures.
#pragma once

#include "containers/qel_array.h"
#include "parser/persistent.h"
#include "qel_packed_heightmap.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CBitmap;
class CMarrunProvinceTemplate;

struct SProvinceDefinition
{
    int32_t m_Id = 0;
    uint8_t m_Red = 0;
    uint8_t m_Green = 0;
    uint8_t m_Blue = 0;
    std::string m_Name;
};

// One row of the adjacency file.
struct SMapCrossing
{
    int32_t m_From = 0;
    int32_t m_To = 0;
    int32_t m_Through = 0;
    int32_t m_StartX = 0;
    int32_t m_StartY = 0;
    int32_t m_StopX = 0;
    int32_t m_StopY = 0;
};

// Pixel runs store positions in 16 bits: a province bitmap is at most this many pixels a side.
constexpr int32_t kMaxProvinceBitmapSide = 65535;

namespace NMarrunMap
{
// The world height that tops the province boxes, in thousandths.
constexpr int64_t WORLD_EXTENTS_Y = 255000;
}  // namespace NMarrunMap

// The fields of the lines of a ";"- or ","-separated table file; false when the file cannot be read.
bool ReadMapTableFile(const std::string& path, std::vector<std::vector<std::string>>& rows);
// A field's leading decimal number ("-" allowed), 0 when it has none.
int32_t ParseMapTableInt(const std::string& field);

class CMarrunMap : public CPersistent
{
public:
    CMarrunMap();
    ~CMarrunMap() override;

    CMarrunMap(const CMarrunMap&) = delete;
    CMarrunMap& operator=(const CMarrunMap&) = delete;

    // The process-wide map: set by the constructor, cleared by the destructor.
    static CMarrunMap* GetShared();

    // Reads the map description file with this object's reader; false when it cannot be opened.
    bool ReadMapFile(const std::string& path);
    bool ReadMember(CReader& reader, int32_t key) override;
    // Loads the definitions and the province bitmap named by the file.
    void AfterRead() override;
    // Whether an id is water before the game's own lists are known.
    virtual bool IsWaterProvince(int32_t id) const;

    // A key of "default.map" whose value is a file of the map folder, and where its path goes.
    struct SFileNameKey
    {
        const char* m_Key;
        std::string* m_Path;
    };
    // When the reader's key is one of the keys: stores the map folder, "/" and the value; true when taken.
    bool ReadFileNameKey(CReader& reader, const SFileNameKey* keys, int32_t count);

    // Fills the definitions table from the table file (header line skipped; rows of id, red, green, blue, name).
    void ReadDefinitions(const std::string& path);
    // Builds the id image from a 24-bit bitmap; colours without a definition become id 0. A bitmap over
    // kMaxProvinceBitmapSide pixels a side is refused with a log line and leaves the map without pixels.
    bool BuildProvinceIds(const CBitmap& bitmap);
    // Sets the id image directly (width * height ids, row 0 first).
    void SetProvinceIds(int32_t width, int32_t height, const CQelArray<uint16_t>& ids);

    void LoadRiversAndTerrain();
    // Loads the topology into the packed height map; true when it was read.
    bool LoadTopology();
    // Pixel-to-world factors from the topology size.
    void ComputeWorldScales();

    // The id of a pixel; 0 outside the image.
    int32_t GetProvinceAt(int32_t x, int32_t y) const;

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetProvinceCount() const { return static_cast<int32_t>(m_Definitions.size()); }
    const std::vector<SProvinceDefinition>& GetDefinitions() const { return m_Definitions; }
    const CQelArray<uint16_t>& GetProvinceIds() const { return m_ProvinceIds; }
    const CQelPackedHeightmap& GetHeightmap() const { return m_Heightmap; }

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    bool m_WrapX = false;
    bool m_WrapY = false;
    // File names of the base keys, as written in the file joined to the map folder.
    std::string m_MapFolder;
    std::string m_DefinitionsFile;
    std::string m_ProvincesFile;
    std::string m_AdjacenciesFile;
    std::string m_RiversFile;
    std::string m_TerrainFile;
    std::string m_TopologyFile;
    std::vector<SProvinceDefinition> m_Definitions;
    // Row-major, width * height.
    CQelArray<uint16_t> m_ProvinceIds;
    // Index = province id; slot 0 and ids without a template hold the null province template once the game made it.
    CQelArray<CMarrunProvinceTemplate*> m_Provinces;
    CQelArray<SMapCrossing> m_SeaCrossings;
    int32_t m_NavalNodeCount = 0;
    std::unique_ptr<CBitmap> m_Rivers;
    std::unique_ptr<CBitmap> m_Terrain;
    CQelPackedHeightmap m_Heightmap;
    float m_PixelToWorldX = 1.0f;
    float m_PixelToWorldY = 1.0f;
};
