// Windows BMP images in a plain pixel buffer: uncompressed 1-, 8-, 16- and 24-bit pictures and run-length 8-bit
// ones are read; uncompressed ones are written.
#pragma once

#include "containers/qel_array.h"

#include <cstdint>

class CFile;

class CBitmap
{
public:
    // Loads the file keeping the file's row order; the result is not reported: a failed load leaves width and
    // height 0 or the pixels partly read.
    explicit CBitmap(CFile& file);
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;
    virtual ~CBitmap();

    // Reads the headers, allocates the pixel buffer and reads the pixels into it. With keepFileRowOrder stored
    // row 0 is the first row of the file (the picture's bottom row); otherwise it is the picture's top row.
    virtual bool Load(CFile& file, bool keepFileRowOrder);
    // Writes an uncompressed BMP; 1- and 8-bit images with their colour table.
    virtual void Write(CFile& file);
    // Reads the pixels of the file at its current position into destination, rowStride bytes apart (-1: the
    // object's row stride). A run-length picture is stored top row first whatever keepFileRowOrder says.
    virtual bool ReadPixels(CFile& file, uint8_t* destination, int32_t rowStride, bool keepFileRowOrder);
    // Frees the pixels and loads the file with the picture's top row first.
    virtual bool Reload(CFile& file);

    int32_t m_Width;
    int32_t m_Height;
    int32_t m_BytesPerPixel;
    int32_t m_BitDepth;
    int32_t m_PaletteSize;
    int32_t m_RowStride;
    int32_t m_FileRowStride;
    // Row r, column x at m_Pixels + r * m_RowStride + x * m_BytesPerPixel (1-bit rows: 8 pixels a byte, first
    // pixel in the high bit).
    uint8_t* m_Pixels;
    bool m_WriteBottomRowFirst;
    // 0xRRGGBBAA per colour-table entry.
    CQelArray<uint32_t> m_Palette;
    // Whether stored row 0 is the picture's top row, so that writing puts the picture's bottom row first in the
    // file whichever way the pixels were loaded.
    bool m_StoredTopRowFirst;
};
