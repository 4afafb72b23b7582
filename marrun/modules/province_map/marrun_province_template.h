// The shared part of a province record: the kind flags, the pixel geometry and the adjacencies that the map
// computes. The game derives its own province template from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One horizontal run of pixels of a province; positions fit 16 bits because a map side is at most 65,535 pixels.
struct SPixelRun
{
    uint16_t m_X = 0;
    uint16_t m_Y = 0;
    uint16_t m_Length = 0;
};

// Covers x in [min x, min x + width) and y in [min y, min y + height); empty while width is 0.
struct SPixelBox
{
    int32_t m_MinX = 0;
    int32_t m_MinY = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
};

// Axis order x, height, y.
struct SBox3
{
    float m_Min[3];
    float m_Max[3];
};

// Kinds of adjacency entries.
enum class EAdjacencyKind : int32_t
{
    Border = 0,
    SeaCrossing = 1,
    LargeRiver = 3,
    Other = 4,
};

struct SProvinceAdjacency
{
    int32_t m_Kind = 0;
    int32_t m_Neighbour = 0;
    int32_t m_Through = 0;
    // Thousandths, filled in once the centres and terrain are known.
    int64_t m_Distance = 0;
    // -1 for an entry found from the pixels.
    int64_t m_Second = -1;
    int32_t m_X = 0;
    int32_t m_Y = 0;
};

class CMarrunProvinceTemplate
{
public:
    // The land flag starts as the shared map says: land unless the map answers that the id is water.
    explicit CMarrunProvinceTemplate(int32_t id);
    virtual ~CMarrunProvinceTemplate();

    CMarrunProvinceTemplate(const CMarrunProvinceTemplate&) = delete;
    CMarrunProvinceTemplate& operator=(const CMarrunProvinceTemplate&) = delete;

    // Computes the centre and pixel count from the runs; false when a coordinate sum overflowed or there are no
    // pixels (the centre is then what could be computed, 0 without pixels).
    virtual bool RecalculateCenter();
    // False only for the null province template.
    virtual bool IsValid() const { return true; }

    // Adds the entry unless one for its neighbour exists; true when added.
    bool AddAdjacency(const SProvinceAdjacency& adjacency);
    // Moves the last entry into the removed entry's place.
    void RemoveAdjacency(int32_t index);
    // Whether an entry of any kind names the id.
    bool IsProvinceAdjacentTo(int32_t id) const;

    int32_t m_Id;
    std::string m_Name;
    bool m_Coastal = false;
    bool m_Lake = false;
    bool m_Land = true;
    bool m_Impassable = false;
    bool m_Sea = false;
    bool m_RiverProvince = false;
    // The sea zone of the province's port; 0 when it has none.
    int32_t m_Port = 0;
    int32_t m_NavalIndex = -1;
    std::vector<SProvinceAdjacency> m_Adjacencies;
    std::vector<SPixelRun> m_Runs;
    SPixelBox m_PixelBox;
    SBox3 m_Box;
    int32_t m_CenterX = 0;
    int32_t m_CenterY = 0;
    // The second centre pair: where the map draws the province's name and units.
    int32_t m_DrawCenterX = 0;
    int32_t m_DrawCenterY = 0;
    int32_t m_PixelCount = 0;
    // Whether the last centre computation found negative (overflowed) sums.
    bool m_CenterOverflow = false;
};
