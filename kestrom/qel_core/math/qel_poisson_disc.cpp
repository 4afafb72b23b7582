#include "math/qel_poisson_disc.h"

#include "log/qel_log.h"
#include "platform_time.h"

#include <algorithm>
#include <cmath>

namespace
{

// Grids beyond this many cells are refused rather than allocated (a radius tiny against the rectangle).
constexpr int64_t kMaxGridCells = int64_t{1} << 26;

int32_t CellOf(float coordinate, float cellSize)
{
    return static_cast<int32_t>(std::floor(coordinate / cellSize));
}

}  // namespace

CPoissonDiscSampler::CPoissonDiscSampler(CQelArray<CVector2f>& points, const SPoissonDiscParams& params,
                                         const CVector2f& size)
    : m_Width(size.x), m_Height(size.y), m_Points(&points), m_Params(params)
{
    m_Random.m_Position = kHashRandomStartPosition;
    m_Random.m_Seed = 0;
    if (params.m_Seed < 0)
    {
        m_Random.m_Position = static_cast<int32_t>(static_cast<uint32_t>(PlatformMonotonicNanoseconds()));
    }
    else
    {
        const uint32_t seed = static_cast<uint32_t>(params.m_Seed);
        m_Random.m_Position = static_cast<int32_t>(HashRandomMix(0x5EA6BA9Fu - seed * 0x4AD685B3u));
    }
}

void CPoissonDiscSampler::Generate(float r)
{
    // Refuse what would loop without end or allocate without bound.
    if (!(m_Width > 0.0f) || !(m_Height > 0.0f) || !std::isfinite(m_Width) || !std::isfinite(m_Height))
    {
        QEL_LOG_ERROR("Poisson disc sampler: invalid size %f x %f", m_Width, m_Height);
        return;
    }
    if (!(r > 0.0f) || !std::isfinite(r))
    {
        QEL_LOG_ERROR("Poisson disc sampler: invalid radius %f", r);
        return;
    }
    if (!(m_Params.m_AnnulusFactor > 1.0f))
    {
        QEL_LOG_ERROR("Poisson disc sampler: annulus factor %f must be above 1", m_Params.m_AnnulusFactor);
        return;
    }
    if (m_Params.m_Progressive && !(m_Params.m_ShrinkFactor > 0.0f && m_Params.m_ShrinkFactor < 1.0f))
    {
        QEL_LOG_ERROR("Poisson disc sampler: shrink factor %f must be between 0 and 1", m_Params.m_ShrinkFactor);
        return;
    }

    CQelArray<CVector2f>& points = *m_Points;
    if (points.IsEmpty())
    {
        const float x = m_Random.NextUnitFloat() * m_Width;
        const float y = m_Random.NextUnitFloat() * m_Height;
        points.Add(CVector2f{x, y});
    }

    if (!m_Params.m_Progressive)
    {
        FillPoissonDisc(r);
        return;
    }
    float radius = std::sqrt((m_Width / 2.0f) * (m_Width / 2.0f) + (m_Height / 2.0f) * (m_Height / 2.0f));
    while (radius >= r)
    {
        FillPoissonDisc(radius);
        radius *= m_Params.m_ShrinkFactor;
    }
}

int32_t CPoissonDiscSampler::GridIndex(const CVector2f& point) const
{
    // Clamped: a point on the far edge (x = width) or a caller's point outside the rectangle still gets a cell.
    const int32_t column =
        std::clamp(static_cast<int32_t>(std::clamp(point.x / m_CellSize, -1.0f, float(m_Columns))), 0, m_Columns - 1);
    const int32_t row =
        std::clamp(static_cast<int32_t>(std::clamp(point.y / m_CellSize, -1.0f, float(m_Rows))), 0, m_Rows - 1);
    return column + m_Columns * row;
}

void CPoissonDiscSampler::FillPoissonDisc(float r)
{
    m_Grid.Clear();
    m_Active.Clear();
    m_CellSize = r * 0.999f / std::sqrt(2.0f);
    const double columns = std::ceil(static_cast<double>(m_Width) / m_CellSize);
    const double rows = std::ceil(static_cast<double>(m_Height) / m_CellSize);
    if (!(columns >= 1.0 && rows >= 1.0 && columns * rows <= static_cast<double>(kMaxGridCells)))
    {
        QEL_LOG_ERROR("Poisson disc sampler: radius %f is too small for %f x %f", r, m_Width, m_Height);
        m_Columns = 0;
        m_Rows = 0;
        return;
    }
    m_Columns = static_cast<int32_t>(columns);
    m_Rows = static_cast<int32_t>(rows);
    m_Grid.Resize(m_Columns * m_Rows);
    for (int32_t& cell : m_Grid)
    {
        cell = -1;
    }

    CQelArray<CVector2f>& points = *m_Points;
    for (int32_t index = 0; index < points.GetSize(); ++index)
    {
        m_Active.Add(index);
        m_Grid[GridIndex(points[index])] = index;
    }

    const float annulusSquared = m_Params.m_AnnulusFactor * m_Params.m_AnnulusFactor;
    while (!m_Active.IsEmpty())
    {
        const int32_t activeIndex =
            static_cast<int32_t>(m_Random.NextInt() % static_cast<uint32_t>(m_Active.GetSize()));
        // A copy: appending candidates may move the points.
        const CVector2f around = points[m_Active[activeIndex]];

        bool placed = false;
        for (int32_t attempt = 0; attempt < m_Params.m_Attempts && !placed; ++attempt)
        {
            float a = 0.0f;
            float b = 0.0f;
            float lengthSquared = 0.0f;
            do
            {
                a = m_Random.NextSignedFloat();
                b = m_Random.NextSignedFloat();
                lengthSquared = a * a + b * b;
            } while (!(lengthSquared >= 1.0f && lengthSquared < annulusSquared));

            CVector2f candidate{around.x + a * r, around.y + b * r};
            if (m_Params.m_Wrap)
            {
                while (candidate.x < 0.0f)
                    candidate.x += m_Width;
                while (candidate.x >= m_Width)
                    candidate.x -= m_Width;
                while (candidate.y < 0.0f)
                    candidate.y += m_Height;
                while (candidate.y >= m_Height)
                    candidate.y -= m_Height;
            }
            else
            {
                candidate.x = std::clamp(candidate.x, 0.0f, m_Width);
                candidate.y = std::clamp(candidate.y, 0.0f, m_Height);
            }

            if (!PoissonDiscTooClose(candidate, r))
            {
                const int32_t newIndex = points.GetSize();
                points.Add(candidate);
                m_Active.Add(newIndex);
                m_Grid[GridIndex(candidate)] = newIndex;
                placed = true;
            }
        }

        if (!placed)
        {
            m_Active[activeIndex] = m_Active[m_Active.GetSize() - 1];
            m_Active.Erase(m_Active.GetSize() - 1, m_Active.GetSize());
        }
    }
}

bool CPoissonDiscSampler::CheckCells(const CVector2f& q, float r, int32_t firstColumn, int32_t lastColumn,
                                     int32_t firstRow, int32_t lastRow) const
{
    const CQelArray<CVector2f>& points = *m_Points;
    const float radiusSquared = r * r;
    for (int32_t row = std::max(firstRow, 0); row <= std::min(lastRow, m_Rows - 1); ++row)
    {
        for (int32_t column = std::max(firstColumn, 0); column <= std::min(lastColumn, m_Columns - 1); ++column)
        {
            const int32_t index = m_Grid[column + m_Columns * row];
            if (index < 0)
            {
                continue;
            }
            const float dx = points[index].x - q.x;
            const float dy = points[index].y - q.y;
            if (radiusSquared > dx * dx + dy * dy)
            {
                return true;
            }
        }
    }
    return false;
}

bool CPoissonDiscSampler::PoissonDiscTooClose(const CVector2f& q, float r) const
{
    if (m_Columns <= 0 || m_Rows <= 0)
    {
        return true;
    }
    if (!m_Params.m_Wrap)
    {
        return CheckCells(q, r, CellOf(q.x - r, m_CellSize), CellOf(q.x + r, m_CellSize), CellOf(q.y - r, m_CellSize),
                          CellOf(q.y + r, m_CellSize));
    }
    // On the torus every image of q that reaches into the rectangle is checked against the cells it covers; this
    // stays exact when the last column or row is partial and when r exceeds the rectangle.
    const int32_t firstShiftX = static_cast<int32_t>(std::floor((q.x - r) / m_Width));
    const int32_t lastShiftX = static_cast<int32_t>(std::floor((q.x + r) / m_Width));
    const int32_t firstShiftY = static_cast<int32_t>(std::floor((q.y - r) / m_Height));
    const int32_t lastShiftY = static_cast<int32_t>(std::floor((q.y + r) / m_Height));
    for (int32_t shiftY = firstShiftY; shiftY <= lastShiftY; ++shiftY)
    {
        for (int32_t shiftX = firstShiftX; shiftX <= lastShiftX; ++shiftX)
        {
            const CVector2f image{q.x - static_cast<float>(shiftX) * m_Width,
                                  q.y - static_cast<float>(shiftY) * m_Height};
            if (CheckCells(image, r, CellOf(image.x - r, m_CellSize), CellOf(image.x + r, m_CellSize),
                           CellOf(image.y - r, m_CellSize), CellOf(image.y + r, m_CellSize)))
            {
                return true;
            }
        }
    }
    return false;
}
