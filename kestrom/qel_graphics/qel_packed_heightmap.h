// The terrain heights of the map: one byte per sample (0 to 255), read from an 8-bit bitmap.
#pragma once

#include "containers/qel_array.h"

#include <cstdint>
#include <string>

class CQelPackedHeightmap
{
public:
    // Empty: width and height 0.
    CQelPackedHeightmap() = default;

    // Replaces the heights with the 8-bit bitmap at the path of the virtual file system; false, with a log line
    // and the heightmap left empty, when it cannot be read or is not an 8-bit picture.
    bool Load(const std::string& path);
    void Clear();

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    // The sample at a column and row, each clamped to the heightmap; 0 for an empty heightmap.
    uint8_t Sample(int32_t column, int32_t row) const;
    // The four samples around the position, each index clamped, interpolated along both axes.
    float SampleBilinear(float column, float row) const;

private:
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    // Row after row, in the bitmap reader's row order.
    CQelArray<uint8_t> m_Samples;
};
