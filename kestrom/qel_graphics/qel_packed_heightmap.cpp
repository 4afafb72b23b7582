#include "qel_packed_heightmap.h"

#include "files/bitmap.h"
#include "files/file.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"

#include <cmath>
#include <memory>

namespace
{
int32_t ClampIndex(int32_t value, int32_t size)
{
    return value < 0 ? 0 : (value >= size ? size - 1 : value);
}
}  // namespace

bool CQelPackedHeightmap::Load(const std::string& path)
{
    Clear();
    if (path.empty() || !VfsExists(path.c_str()))
    {
        QEL_LOG_ERROR("Heightmap \"%s\" does not exist", path.c_str());
        return false;
    }
    std::unique_ptr<CBitmap> bitmap;
    try
    {
        CArchiveFile file(path, FILE_MODE_RAW, VFS_MODE_READ);
        bitmap = std::make_unique<CBitmap>(file);
    }
    catch (const CFileException& exception)
    {
        QEL_LOG_ERROR("Heightmap \"%s\" could not be read: %s", path.c_str(), exception.Describe().c_str());
        return false;
    }
    if (bitmap->m_Width <= 0 || bitmap->m_Height <= 0 || !bitmap->m_Pixels || bitmap->m_BytesPerPixel != 1 ||
        bitmap->m_BitDepth != 8)
    {
        QEL_LOG_ERROR("Heightmap \"%s\" is not an 8-bit picture", path.c_str());
        return false;
    }
    m_Samples.ResizeUninitialized(bitmap->m_Width * bitmap->m_Height);
    for (int32_t row = 0; row < bitmap->m_Height; ++row)
    {
        const uint8_t* source = bitmap->m_Pixels + static_cast<size_t>(row) * bitmap->m_RowStride;
        for (int32_t column = 0; column < bitmap->m_Width; ++column)
            m_Samples[row * bitmap->m_Width + column] = source[column];
    }
    m_Width = bitmap->m_Width;
    m_Height = bitmap->m_Height;
    return true;
}

void CQelPackedHeightmap::Clear()
{
    m_Width = 0;
    m_Height = 0;
    m_Samples.Clear();
}

uint8_t CQelPackedHeightmap::Sample(int32_t column, int32_t row) const
{
    if (m_Width <= 0 || m_Height <= 0)
        return 0;
    return m_Samples[ClampIndex(row, m_Height) * m_Width + ClampIndex(column, m_Width)];
}

float CQelPackedHeightmap::SampleBilinear(float column, float row) const
{
    if (m_Width <= 0 || m_Height <= 0 || !std::isfinite(column) || !std::isfinite(row))
        return 0.0f;
    const float baseColumn = std::floor(column);
    const float baseRow = std::floor(row);
    const float fractionX = column - baseColumn;
    const float fractionY = row - baseRow;
    // Far outside the map the floor does not fit an int; any index beyond the edge samples the edge.
    const float limit = 1.0e9f;
    const int32_t x = static_cast<int32_t>(baseColumn < -limit ? -limit : (baseColumn > limit ? limit : baseColumn));
    const int32_t y = static_cast<int32_t>(baseRow < -limit ? -limit : (baseRow > limit ? limit : baseRow));
    const float top = Sample(x, y) * (1.0f - fractionX) + Sample(x + 1, y) * fractionX;
    const float bottom = Sample(x, y + 1) * (1.0f - fractionX) + Sample(x + 1, y + 1) * fractionX;
    return top * (1.0f - fractionY) + bottom * fractionY;
}
