// The game's province template: the shared province record with what the game's map files add (climate, port,
// area, path node and the province lists that name it).
#pragma once

#include "containers/qel_array.h"
#include "game_object.h"
#include "marrun_province_template.h"

#include <cstdint>
#include <tuple>

class CAreaDefinition;
struct SPathNode;

// Winters of the climate file.
enum class EClimate : int32_t
{
    None = 0,
    MildWinter = 1,
    NormalWinter = 2,
    SevereWinter = 3,
};

class CProvinceTemplate : public CMarrunProvinceTemplate
{
public:
    // Every own field zero, the area the null area.
    explicit CProvinceTemplate(int32_t id);
    // The null province template is built with id 0.
    static std::tuple<int32_t> GetNullObjectArguments() { return {0}; }

    bool IsValid() const override;

    int32_t m_Climate = 0;
    int32_t m_PortX = 0;
    int32_t m_PortY = 0;
    // The template's own copy of the port's sea zone; the base's port field keeps it too.
    int32_t m_PortSeaZone = 0;
    int32_t m_PortProvince = 0;
    const CAreaDefinition* m_Area;
    bool m_Interior = false;
    SPathNode* m_PathNode = nullptr;
    // The kinds (0 sea zones to 5 uninhabitable) of the map's province lists that name the id.
    CQelArray<int32_t> m_ListKinds;
};
