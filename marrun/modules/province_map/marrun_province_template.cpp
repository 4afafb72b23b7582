#include "marrun_province_template.h"

#include "marrun_map.h"

#include <cfloat>

CMarrunProvinceTemplate::CMarrunProvinceTemplate(int32_t id) : m_Id(id)
{
    const CMarrunMap* map = CMarrunMap::GetShared();
    m_Land = !(map && map->IsWaterProvince(id));
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        m_Box.m_Min[axis] = FLT_MAX;
        m_Box.m_Max[axis] = -FLT_MAX;
    }
}

CMarrunProvinceTemplate::~CMarrunProvinceTemplate() = default;

bool CMarrunProvinceTemplate::RecalculateCenter()
{
    m_CenterX = m_CenterY = m_DrawCenterX = m_DrawCenterY = 0;
    m_CenterOverflow = false;
    int64_t sumX = 0;
    int64_t sumY = 0;
    int64_t count = 0;
    for (const SPixelRun& run : m_Runs)
    {
        // One pixel at a time, as unsigned so that an overflow wraps and shows as a negative sum instead of being
        // undefined.
        for (int32_t pixel = 0; pixel < run.m_Length; ++pixel)
        {
            sumX = static_cast<int64_t>(static_cast<uint64_t>(sumX) + static_cast<uint64_t>(run.m_X + pixel));
            sumY = static_cast<int64_t>(static_cast<uint64_t>(sumY) + run.m_Y);
        }
        count += run.m_Length;
    }
    if (sumX < 0 || sumY < 0)
    {
        m_CenterOverflow = true;
        sumX = sumX < 0 ? 0 : sumX;
        sumY = sumY < 0 ? 0 : sumY;
    }
    m_PixelCount = static_cast<int32_t>(count);
    if (count == 0)
        return false;
    m_CenterX = m_DrawCenterX = static_cast<int32_t>(sumX / count);
    m_CenterY = m_DrawCenterY = static_cast<int32_t>(sumY / count);
    return !m_CenterOverflow;
}

bool CMarrunProvinceTemplate::AddAdjacency(const SProvinceAdjacency& adjacency)
{
    if (IsProvinceAdjacentTo(adjacency.m_Neighbour))
        return false;
    m_Adjacencies.push_back(adjacency);
    return true;
}

void CMarrunProvinceTemplate::RemoveAdjacency(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(m_Adjacencies.size()))
        return;
    m_Adjacencies[index] = m_Adjacencies.back();
    m_Adjacencies.pop_back();
}

bool CMarrunProvinceTemplate::IsProvinceAdjacentTo(int32_t id) const
{
    for (const SProvinceAdjacency& adjacency : m_Adjacencies)
    {
        if (adjacency.m_Neighbour == id)
            return true;
    }
    return false;
}
