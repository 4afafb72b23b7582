// The game's map definition: the shared province map with the game's keys of "default.map", its side files
// (adjacencies, areas, regions, ports, climate), one province template per defined province, the province geometry,
// the naval distances and the path graph. One per process, created before any game state.
#pragma once

#include "containers/qel_array.h"
#include "marrun_map.h"
#include "province_quadtree.h"

#include <cstdint>
#include <memory>
#include <string>

class CAreaDefinition;
class CFileWatchReloader;
class CFixedPoint;
class CProvinceTemplate;
class CReader;
class CRegion;

// One node of the path graph, followed in memory by its edges.
struct SPathNode
{
    int32_t m_Province;
    int32_t m_EdgeCount;
};

struct SPathEdge
{
    // Null where the step is not walkable (land to water, or an impassable side).
    SPathNode* m_Neighbour;
    int64_t m_Distance;
};

// The province lists of "default.map", in the order of their list kinds.
enum class EMapProvinceList : int32_t
{
    SeaZones = 0,
    RiverProvinces = 1,
    ImpassableTerrain = 2,
    Wasteland = 3,
    Lakes = 4,
    Uninhabitable = 5,
    Count = 6,
};

class CMap : public CMarrunMap
{
public:
    CMap();
    ~CMap() override;

    // The process-wide map, or null.
    static CMap* Get();

    bool ReadMember(CReader& reader, int32_t key) override;
    // Builds everything after "default.map" was read: bitmaps, templates, geometry and the side files.
    void PostRead();

    // Sets every adjacency's distance to the distance between the two centres, in thousandths of a pixel.
    void ComputeAdjacencyDistances();
    // Sets the naval index of every template that has a port or is a sea that is no lake.
    void AssignNavalIndexes();
    void BuildNavalDistances();
    void BuildPathGraph();
    // In thousandths; 0 when either province has no naval connection.
    CFixedPoint GetNavalDistance(int32_t provinceA, int32_t provinceB) const;
    // The raw matrix entry of two naval indexes, in whole units.
    uint16_t GetNavalDistanceEntry(int32_t indexA, int32_t indexB) const;
    void CollectProvincesInFrustum(const float (&planes)[6][4], CQelArray<int32_t>& provinces) const;

    CAreaDefinition* FindArea(const std::string& name) const;
    const CQelArray<CAreaDefinition*>& GetAreas() const { return m_Areas; }
    CRegion* FindRegion(const std::string& name) const;

    // The template of an id; the null province template for id 0, ids out of range and ids without a template.
    const CProvinceTemplate* GetProvinceTemplate(int32_t id) const;
    CProvinceTemplate* GetProvinceTemplate(int32_t id);

    // Steps of PostRead, public for the tests and the reload path.
    void CreateProvinceTemplates();
    void BuildPixelRuns();
    void CalculatePixelAdjacencies();
    void ReadAdjacencies();
    void MarkCoastalProvinces();
    void ReadAreas();
    void ReadRegions();
    void ReadPorts();
    void ReadClimate();
    void CalculateCenters();
    void MarkInteriorProvinces();

    // Reload callbacks of the side files.
    void OnAdjacenciesChanged();
    void OnAreasOrRegionsChanged();
    void OnPortsChanged();
    void OnClimateChanged();

    // Lets the running game point the state of a province at the area the map assigned it; called under the
    // game-state lock while areas are assigned.
    using TStateAreaHook = void (*)(int32_t province, const CAreaDefinition* area);
    static void SetStateAreaHook(TStateAreaHook hook);
    // Redoes the naval indexes, distances and path graph after the adjacency file changed; set by the application.
    using TNavalRebuildHook = void (*)(CMap& map);
    static void SetNavalRebuildHook(TNavalRebuildHook hook);

    std::string m_AmbientObjectFile;
    std::string m_SeasonsFile;
    std::string m_AreasFile;
    std::string m_RegionsFile;
    std::string m_PortsFile;
    std::string m_ClimateFile;
    // Upper triangle of m_NavalNodeCount rows, diagonal included.
    std::unique_ptr<uint16_t[]> m_NavalDistances;
    CQelArray<int32_t> m_ProvinceLists[static_cast<int32_t>(EMapProvinceList::Count)];
    std::unique_ptr<uint64_t[]> m_PathGraph;
    std::unique_ptr<CFileWatchReloader> m_AdjacenciesWatcher;
    std::unique_ptr<CFileWatchReloader> m_AreasWatcher;
    std::unique_ptr<CFileWatchReloader> m_RegionsWatcher;
    std::unique_ptr<CFileWatchReloader> m_PortsWatcher;
    std::unique_ptr<CFileWatchReloader> m_ClimateWatcher;
    CQelArray<SMapCrossing> m_LargeRiverCrossings;
    CQelArray<CAreaDefinition*> m_Areas;
    CQelArray<CRegion*> m_Regions;
    CProvinceQuadTree m_QuadTree;
    // Index = province id; null in slot 0.
    CQelArray<CProvinceTemplate*> m_ProvinceTemplates;

private:
    void ClearAreas();
    void ClearRegions();
};

// Reads the value of the reader's current statement as a province-id list: a block of two numbers (a range), or
// "list" or "range" and a block; appends the ids.
void ReadProvinceIdList(CReader& reader, CQelArray<int32_t>& ids);

// Constructs the map, reads "default.map" from the "map_data" folder and makes the null province template;
// PostRead is left to the caller.
CMap* CreateMap();
// Destroys the process-wide map.
void DestroyMap();
