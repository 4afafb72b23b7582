#include "files/bitmap.h"

#include "files/file.h"
#include "log/qel_log.h"

#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t LOG_SYSTEM_DEBUG = 0x0101;

constexpr uint16_t BMP_MAGIC = 0x4D42;
constexpr int32_t FILE_HEADER_SIZE = 14;
constexpr int32_t INFO_HEADER_SIZE = 40;
constexpr uint32_t COMPRESSION_NONE = 0;
constexpr uint32_t COMPRESSION_RLE8 = 1;
constexpr int32_t RESOLUTION_PIXELS_PER_METRE = 2834;
// No picture the game uses comes near this; a header asking for more is taken as damaged, not allocated.
constexpr int64_t MAX_PIXEL_BYTES = int64_t(1) << 30;

struct SBitmapHeaders
{
    uint16_t m_Magic = 0;
    uint32_t m_FileSize = 0;
    uint32_t m_DataOffset = 0;
    uint32_t m_HeaderSize = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    uint16_t m_Planes = 0;
    uint16_t m_BitCount = 0;
    uint32_t m_Compression = 0;
    uint32_t m_ImageSize = 0;
    int32_t m_XResolution = 0;
    int32_t m_YResolution = 0;
    uint32_t m_ColoursUsed = 0;
    uint32_t m_ColoursImportant = 0;
};

uint16_t GetU16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t GetU32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

void PutU16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

bool ReadFileHeader(CFile& file, SBitmapHeaders& headers)
{
    uint8_t bytes[FILE_HEADER_SIZE];
    if (!file.Read(bytes, sizeof(bytes)))
        return false;
    headers.m_Magic = GetU16(bytes);
    headers.m_FileSize = GetU32(bytes + 2);
    headers.m_DataOffset = GetU32(bytes + 10);
    return true;
}

bool ReadInfoHeader(CFile& file, SBitmapHeaders& headers)
{
    uint8_t bytes[INFO_HEADER_SIZE];
    if (!file.Read(bytes, sizeof(bytes)))
        return false;
    headers.m_HeaderSize = GetU32(bytes);
    headers.m_Width = static_cast<int32_t>(GetU32(bytes + 4));
    headers.m_Height = static_cast<int32_t>(GetU32(bytes + 8));
    headers.m_Planes = GetU16(bytes + 12);
    headers.m_BitCount = GetU16(bytes + 14);
    headers.m_Compression = GetU32(bytes + 16);
    headers.m_ImageSize = GetU32(bytes + 20);
    headers.m_XResolution = static_cast<int32_t>(GetU32(bytes + 24));
    headers.m_YResolution = static_cast<int32_t>(GetU32(bytes + 28));
    headers.m_ColoursUsed = GetU32(bytes + 32);
    headers.m_ColoursImportant = GetU32(bytes + 36);
    return true;
}

// Bytes per pixel of a depth the reader takes, else 0.
int32_t BytesPerPixelOfDepth(uint32_t depth)
{
    switch (depth)
    {
    case 1:
    case 8: return 1;
    case 16: return 2;
    case 24: return 3;
    default: return 0;
    }
}

// The bytes one row holds in the pixel buffer and in the file.
int64_t StoredRowBytes(int32_t width, uint32_t depth)
{
    return depth == 1 ? (int64_t(width) + 7) / 8 : int64_t(width) * BytesPerPixelOfDepth(depth);
}

int64_t FileRowBytes(int32_t width, uint32_t depth)
{
    return depth == 1 ? ((int64_t(width) + 31) / 32) * 4 : (StoredRowBytes(width, depth) + 3) & ~int64_t(3);
}

// Checks a header of a supported depth against itself and against the file, so that nothing is allocated or
// read on the word of a damaged header. Logs the reason and returns false when the file cannot be read.
bool CheckHeaders(const SBitmapHeaders& headers, CFile& file)
{
    const char* problem = nullptr;
    const int64_t length = file.Length();
    const int64_t storedBytes = StoredRowBytes(headers.m_Width, headers.m_BitCount) * headers.m_Height;
    const int64_t paletteEnd = FILE_HEADER_SIZE + int64_t(headers.m_HeaderSize) + int64_t(headers.m_ColoursUsed) * 4;
    if (headers.m_HeaderSize < uint32_t(INFO_HEADER_SIZE))
        problem = "its information header is too short";
    else if (headers.m_Width <= 0 || headers.m_Height == 0)
        problem = "it has no pixels";
    else if (headers.m_Height < 0)
        problem = "top-down row order is not supported";
    else if (storedBytes > MAX_PIXEL_BYTES)
        problem = "it is too large";
    else if (headers.m_Compression == COMPRESSION_RLE8 && headers.m_BitCount != 8)
        problem = "run-length compression is only read for 8-bit images";
    else if (paletteEnd > int64_t(headers.m_DataOffset))
        problem = "its colour table overlaps the pixel data";
    else if (headers.m_DataOffset > uint32_t(INT32_MAX) || (length >= 0 && int64_t(headers.m_DataOffset) > length))
        problem = "its pixel data lies beyond the end of the file";
    else if (headers.m_Compression == COMPRESSION_NONE && length >= 0 &&
             int64_t(headers.m_DataOffset) + FileRowBytes(headers.m_Width, headers.m_BitCount) * headers.m_Height >
                 length)
        problem = "its pixel rows run past the end of the file";
    if (!problem)
        return true;
    QEL_LOG(LOG_SYSTEM_DEBUG, "Refusing bitmap %s (%d x %d, %u bits): %s", file.GetName().c_str(), headers.m_Width,
            headers.m_Height, headers.m_BitCount, problem);
    return false;
}

bool RunLengthEndsEarly(CFile& file)
{
    QEL_LOG(LOG_SYSTEM_DEBUG, "Bitmap %s: run-length data ends before the end-of-bitmap code", file.GetName().c_str());
    return false;
}

// Run-length 8-bit pixels. Output starts on the last stored row and moves one row up at each end of line, so the
// picture's top row ends in stored row 0. Runs that leave the picture are clipped (writers pad rows with runs past
// the edge); data that ends before the end-of-bitmap code fails the read.
bool DecodeRle8(CFile& file, uint8_t* destination, int32_t stride, int32_t width, int32_t height)
{
    int32_t row = height - 1;
    int32_t column = 0;
    uint8_t literal[256];
    auto put = [&](const uint8_t* bytes, uint8_t value, int32_t count) {
        const int32_t kept = count < width - column ? count : width - column;
        if (row >= 0 && row < height && kept > 0)
        {
            uint8_t* out = destination + int64_t(row) * stride + column;
            if (bytes)
                std::memcpy(out, bytes, static_cast<size_t>(kept));
            else
                std::memset(out, value, static_cast<size_t>(kept));
        }
        column += kept;
    };
    for (;;)
    {
        uint8_t pair[2];
        if (!file.Read(pair, sizeof(pair)))
            return RunLengthEndsEarly(file);
        if (pair[0] > 0)
        {
            put(nullptr, pair[1], pair[0]);
            continue;
        }
        if (pair[1] == 0)
        {
            --row;
            column = 0;
        }
        else if (pair[1] == 1)
        {
            return true;
        }
        else if (pair[1] == 2)
        {
            uint8_t delta[2];
            if (!file.Read(delta, sizeof(delta)))
                return RunLengthEndsEarly(file);
            column = delta[0] < width - column ? column + delta[0] : width;
            row -= delta[1];
        }
        else
        {
            // Literal bytes, padded to an even count.
            const int32_t count = pair[1];
            if (!file.Read(literal, static_cast<size_t>(count + (count & 1))))
                return RunLengthEndsEarly(file);
            put(literal, 0, count);
        }
    }
}
}

CBitmap::CBitmap(CFile& file)
    : m_Width(0), m_Height(0), m_BytesPerPixel(0), m_BitDepth(0), m_PaletteSize(0), m_RowStride(0), m_FileRowStride(0),
      m_Pixels(nullptr), m_WriteBottomRowFirst(true), m_StoredTopRowFirst(true)
{
    m_Palette.Clear();
    try
    {
        Load(file, true);
    }
    catch (...)
    {
        // File kinds that throw on a short read let the exception through; the buffer must not leak with it.
        delete[] m_Pixels;
        throw;
    }
}

CBitmap::~CBitmap()
{
    delete[] m_Pixels;
}

bool CBitmap::Load(CFile& file, bool keepFileRowOrder)
{
    m_Width = 0;
    m_Height = 0;
    m_RowStride = 0;

    SBitmapHeaders headers;
    if (!ReadFileHeader(file, headers))
        return false;
    if (headers.m_Magic != BMP_MAGIC)
    {
        file.SetPosition(0);
        return false;
    }
    if (!ReadInfoHeader(file, headers))
        return false;
    file.SetPosition(0);

    const int32_t bytesPerPixel = BytesPerPixelOfDepth(headers.m_BitCount);
    if (bytesPerPixel == 0)
    {
        QEL_LOG(LOG_SYSTEM_DEBUG, "We do not support bitdepth at %u", headers.m_BitCount);
        return false;
    }
    // Other compressions are not read: refused here, before a buffer is allocated for them.
    if (headers.m_Compression != COMPRESSION_NONE && headers.m_Compression != COMPRESSION_RLE8)
        return false;
    if (!CheckHeaders(headers, file))
        return false;

    m_BytesPerPixel = bytesPerPixel;
    m_BitDepth = headers.m_BitCount;
    m_Width = headers.m_Width;
    m_Height = headers.m_Height;
    m_RowStride = static_cast<int32_t>(StoredRowBytes(m_Width, headers.m_BitCount));

    // Loading again replaces the pixels; rows a run-length picture skips stay 0.
    delete[] m_Pixels;
    m_Pixels = new uint8_t[static_cast<size_t>(int64_t(m_RowStride) * m_Height)]();
    if (!ReadPixels(file, m_Pixels, -1, keepFileRowOrder))
        return false;
    m_StoredTopRowFirst = headers.m_Compression == COMPRESSION_RLE8 || !keepFileRowOrder;
    return true;
}

bool CBitmap::ReadPixels(CFile& file, uint8_t* destination, int32_t rowStride, bool keepFileRowOrder)
{
    SBitmapHeaders headers;
    if (!ReadFileHeader(file, headers))
        return false;
    if (headers.m_Magic != BMP_MAGIC)
    {
        QEL_LOG(LOG_SYSTEM_DEBUG, "Attempting to load an illegal bitmap-type with a corrupt header.");
        return false;
    }
    if (!ReadInfoHeader(file, headers))
        return false;
    const bool runLength = headers.m_Compression == COMPRESSION_RLE8;
    if (!runLength && headers.m_Compression != COMPRESSION_NONE)
        return false;
    const int32_t bytesPerPixel = BytesPerPixelOfDepth(headers.m_BitCount);
    if (bytesPerPixel == 0)
    {
        QEL_LOG(LOG_SYSTEM_DEBUG, "Attempting to load an unsupported bitmap-type");
        return false;
    }
    if (!CheckHeaders(headers, file))
        return false;

    m_BytesPerPixel = bytesPerPixel;
    m_BitDepth = headers.m_BitCount;
    m_Width = headers.m_Width;
    m_Height = headers.m_Height;
    m_FileRowStride = static_cast<int32_t>(FileRowBytes(m_Width, headers.m_BitCount));
    const int32_t storedRowBytes = static_cast<int32_t>(StoredRowBytes(m_Width, headers.m_BitCount));

    if (rowStride == -1)
    {
        if (m_RowStride <= 0)
            m_RowStride = m_FileRowStride;
        rowStride = m_RowStride;
    }
    else
    {
        m_RowStride = rowStride;
    }
    // Rows closer together than a row's bytes would write past the last row of the destination.
    if (!destination || rowStride < storedRowBytes)
    {
        QEL_LOG(LOG_SYSTEM_DEBUG, "Bitmap %s: row stride %d cannot hold rows of %d bytes", file.GetName().c_str(),
                rowStride, storedRowBytes);
        return false;
    }

    m_PaletteSize = static_cast<int32_t>(headers.m_ColoursUsed);
    m_Palette.Clear();
    if (m_PaletteSize != 0)
    {
        // The colour table follows the information header, whatever size the header gives itself.
        std::vector<uint8_t> entries(static_cast<size_t>(m_PaletteSize) * 4);
        if (!file.SetPosition(static_cast<int32_t>(FILE_HEADER_SIZE + headers.m_HeaderSize)) ||
            !file.Read(entries.data(), entries.size()))
            return false;
        m_Palette.Resize(m_PaletteSize);
        for (int32_t index = 0; index < m_PaletteSize; ++index)
        {
            const uint8_t* entry = &entries[static_cast<size_t>(index) * 4];
            m_Palette[index] =
                (uint32_t(entry[2]) << 24) | (uint32_t(entry[1]) << 16) | (uint32_t(entry[0]) << 8) | entry[3];
        }
    }

    if (!file.SetPosition(static_cast<int32_t>(headers.m_DataOffset)))
        return false;
    if (runLength)
        return DecodeRle8(file, destination, rowStride, m_Width, m_Height);

    std::vector<uint8_t> fileRow(static_cast<size_t>(m_FileRowStride));
    for (int32_t fileRowIndex = 0; fileRowIndex < m_Height; ++fileRowIndex)
    {
        if (!file.Read(fileRow.data(), fileRow.size()))
            return false;
        const int32_t storedRow = keepFileRowOrder ? fileRowIndex : m_Height - 1 - fileRowIndex;
        std::memcpy(destination + int64_t(storedRow) * rowStride, fileRow.data(), static_cast<size_t>(storedRowBytes));
    }
    return true;
}

bool CBitmap::Reload(CFile& file)
{
    delete[] m_Pixels;
    m_Pixels = nullptr;
    return Load(file, false);
}

void CBitmap::Write(CFile& file)
{
    const uint32_t depth = static_cast<uint32_t>(m_BitDepth);
    const int64_t storedRowBytes = BytesPerPixelOfDepth(depth) ? StoredRowBytes(m_Width, depth) : 0;
    if (!m_Pixels || m_Width <= 0 || m_Height <= 0 || storedRowBytes == 0 || m_RowStride < storedRowBytes ||
        m_BytesPerPixel != BytesPerPixelOfDepth(depth))
    {
        QEL_LOG(LOG_SYSTEM_DEBUG, "Cannot write bitmap %s: no pixels of a depth that can be written (%d x %d, %d bits)",
                file.GetName().c_str(), m_Width, m_Height, m_BitDepth);
        return;
    }
    const int64_t fileRowBytes = FileRowBytes(m_Width, depth);
    const int32_t paletteEntries = depth <= 8 ? m_Palette.GetSize() : 0;
    const uint32_t dataOffset = FILE_HEADER_SIZE + INFO_HEADER_SIZE + uint32_t(paletteEntries) * 4;

    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(dataOffset + fileRowBytes * m_Height));
    PutU16(out, BMP_MAGIC);
    PutU32(out, static_cast<uint32_t>(dataOffset + fileRowBytes * m_Height));
    PutU16(out, 0);
    PutU16(out, 0);
    PutU32(out, dataOffset);
    PutU32(out, INFO_HEADER_SIZE);
    PutU32(out, static_cast<uint32_t>(m_Width));
    PutU32(out, static_cast<uint32_t>(m_Height));
    PutU16(out, 1);
    PutU16(out, depth);
    PutU32(out, COMPRESSION_NONE);
    PutU32(out, 0);
    PutU32(out, RESOLUTION_PIXELS_PER_METRE);
    PutU32(out, RESOLUTION_PIXELS_PER_METRE);
    PutU32(out, static_cast<uint32_t>(paletteEntries));
    PutU32(out, 0);
    for (int32_t index = 0; index < paletteEntries; ++index)
    {
        const uint32_t colour = m_Palette[index];
        out.push_back(static_cast<uint8_t>(colour >> 8));
        out.push_back(static_cast<uint8_t>(colour >> 16));
        out.push_back(static_cast<uint8_t>(colour >> 24));
        out.push_back(static_cast<uint8_t>(colour));
    }

    // BMP rows run bottom row first; which stored row is the bottom depends on how the pixels were loaded.
    const bool lastStoredRowFirst = m_WriteBottomRowFirst == m_StoredTopRowFirst;
    for (int32_t written = 0; written < m_Height; ++written)
    {
        const int32_t storedRow = lastStoredRowFirst ? m_Height - 1 - written : written;
        const uint8_t* row = m_Pixels + int64_t(storedRow) * m_RowStride;
        out.insert(out.end(), row, row + storedRowBytes);
        out.insert(out.end(), static_cast<size_t>(fileRowBytes - storedRowBytes), uint8_t(0));
    }
    file.Write(out.data(), out.size());
}
