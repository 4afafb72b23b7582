#include "qel_cursor_file.h"

#include <cstring>
#include <limits>

namespace
{
// Reads little-endian values at checked offsets of a byte range.
class CByteReader
{
public:
    CByteReader(const uint8_t* bytes, size_t size) : m_Bytes(bytes), m_Size(size) {}

    bool Has(uint64_t offset, uint64_t count) const { return offset <= m_Size && count <= m_Size - offset; }
    uint16_t U16(size_t offset) const { return static_cast<uint16_t>(m_Bytes[offset] | (m_Bytes[offset + 1] << 8)); }
    uint32_t U32(size_t offset) const
    {
        return static_cast<uint32_t>(m_Bytes[offset]) | (static_cast<uint32_t>(m_Bytes[offset + 1]) << 8) |
               (static_cast<uint32_t>(m_Bytes[offset + 2]) << 16) | (static_cast<uint32_t>(m_Bytes[offset + 3]) << 24);
    }
    int32_t I32(size_t offset) const { return static_cast<int32_t>(U32(offset)); }
    bool TagIs(size_t offset, const char* tag) const { return std::memcmp(m_Bytes + offset, tag, 4) == 0; }
    const uint8_t* At(size_t offset) const { return m_Bytes + offset; }
    size_t GetSize() const { return m_Size; }

private:
    const uint8_t* m_Bytes;
    size_t m_Size;
};

constexpr uint32_t BITMAP_INFO_HEADER_SIZE = 40;
constexpr int32_t MAX_IMAGE_SIDE = 256;

bool Fail(std::string& error, const char* reason)
{
    error = reason;
    return false;
}

// The device-independent bitmap of one directory entry: header, colour table, colour rows and the 1-bit mask
// rows, both bottom row first.
bool DecodeDib(const CByteReader& dib, SCursorImage& image, std::string& error)
{
    if (!dib.Has(0, 8))
        return Fail(error, "image data too short");
    if (dib.TagIs(0, "\x89PNG"))
        return Fail(error, "PNG images in cursor files are not supported");
    if (!dib.Has(0, BITMAP_INFO_HEADER_SIZE))
        return Fail(error, "image header cut short");
    const uint32_t headerSize = dib.U32(0);
    if (headerSize < BITMAP_INFO_HEADER_SIZE || !dib.Has(0, headerSize))
        return Fail(error, "image header size does not fit the image data");
    const int32_t width = dib.I32(4);
    const int32_t doubleHeight = dib.I32(8);
    const uint16_t planes = dib.U16(12);
    const uint16_t bitCount = dib.U16(14);
    const uint32_t compression = dib.U32(16);
    const uint32_t coloursUsed = dib.U32(32);
    if (width <= 0 || width > MAX_IMAGE_SIDE)
        return Fail(error, "image width out of range");
    // The height counts the colour rows and the mask rows together.
    if (doubleHeight <= 0 || doubleHeight % 2 != 0 || doubleHeight / 2 > MAX_IMAGE_SIDE)
        return Fail(error, "image height out of range");
    if (planes != 1)
        return Fail(error, "image plane count is not 1");
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        return Fail(error, "unsupported bit depth");
    if (compression != 0)
        return Fail(error, "compressed images are not supported");
    const int32_t height = doubleHeight / 2;

    uint64_t paletteCount = 0;
    if (bitCount <= 8)
    {
        const uint64_t fullPalette = uint64_t{1} << bitCount;
        if (coloursUsed > fullPalette)
            return Fail(error, "colour table larger than the bit depth allows");
        paletteCount = coloursUsed != 0 ? coloursUsed : fullPalette;
    }
    const uint64_t paletteOffset = headerSize;
    const uint64_t colourStride = ((static_cast<uint64_t>(width) * bitCount + 31) / 32) * 4;
    const uint64_t maskStride = ((static_cast<uint64_t>(width) + 31) / 32) * 4;
    const uint64_t colourOffset = paletteOffset + paletteCount * 4;
    const uint64_t maskOffset = colourOffset + colourStride * height;
    if (!dib.Has(0, maskOffset))
        return Fail(error, "colour rows cut short");
    // Pictures with an alpha channel may leave the mask out.
    const bool hasMask = dib.Has(maskOffset, maskStride * height);
    if (!hasMask && bitCount != 32)
        return Fail(error, "mask rows cut short");

    image.m_Width = width;
    image.m_Height = height;
    image.m_Rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    bool anyAlpha = false;
    for (int32_t row = 0; row < height; ++row)
    {
        const uint8_t* colourRow = dib.At(colourOffset + colourStride * (height - 1 - row));
        uint8_t* out = image.m_Rgba.data() + static_cast<size_t>(row) * width * 4;
        for (int32_t x = 0; x < width; ++x, out += 4)
        {
            if (bitCount <= 8)
            {
                const int32_t bitOffset = x * bitCount;
                const uint8_t packed = colourRow[bitOffset / 8];
                const uint32_t index = (packed >> (8 - bitCount - bitOffset % 8)) & ((1u << bitCount) - 1);
                if (index >= paletteCount)
                    return Fail(error, "colour index beyond the colour table");
                const uint8_t* entry = dib.At(paletteOffset + index * 4);
                out[0] = entry[2];
                out[1] = entry[1];
                out[2] = entry[0];
            }
            else
            {
                const uint8_t* pixel = colourRow + static_cast<size_t>(x) * (bitCount / 8);
                out[0] = pixel[2];
                out[1] = pixel[1];
                out[2] = pixel[0];
                if (bitCount == 32)
                {
                    out[3] = pixel[3];
                    anyAlpha = anyAlpha || pixel[3] != 0;
                }
            }
        }
    }
    if (anyAlpha)
        return true;
    if (!hasMask)
        return Fail(error, "mask rows cut short");
    for (int32_t row = 0; row < height; ++row)
    {
        const uint8_t* maskRow = dib.At(maskOffset + maskStride * (height - 1 - row));
        uint8_t* out = image.m_Rgba.data() + static_cast<size_t>(row) * width * 4;
        for (int32_t x = 0; x < width; ++x, out += 4)
        {
            const bool transparent = (maskRow[x / 8] >> (7 - x % 8)) & 1;
            if (!transparent)
            {
                out[3] = 255;
            }
            else if (out[0] | out[1] | out[2])
            {
                // Mask and colour together invert the screen there, which a colour cursor cannot; black keeps
                // those pixels visible.
                out[0] = out[1] = out[2] = 0;
                out[3] = 255;
            }
            else
            {
                out[3] = 0;
            }
        }
    }
    return true;
}

int32_t AbsoluteDifference(int32_t a, int32_t b)
{
    return a > b ? a - b : b - a;
}

// Adds a chunk's size and its pad byte to the position; false when it does not fit before end.
bool ChunkEnd(uint64_t dataOffset, uint32_t chunkSize, uint64_t end, uint64_t& next)
{
    if (dataOffset > end || chunkSize > end - dataOffset)
        return false;
    next = dataOffset + chunkSize + (chunkSize & 1);
    // The pad byte of the last chunk may be missing.
    if (next > end)
        next = end;
    return true;
}

bool DecodeAnimatedCursor(const CByteReader& reader, SCursorFile& file, std::string& error)
{
    const uint32_t riffSize = reader.U32(4);
    if (riffSize < 4 || !reader.Has(8, riffSize))
        return Fail(error, "RIFF size does not fit the file");
    const uint64_t end = 8 + static_cast<uint64_t>(riffSize);

    bool haveHeader = false;
    uint32_t frameCount = 0;
    uint32_t stepCount = 0;
    uint32_t defaultRate = 0;
    std::vector<uint32_t> rates;
    std::vector<uint32_t> sequence;
    bool haveRates = false;
    bool haveSequence = false;

    uint64_t position = 12;
    while (position < end)
    {
        if (!reader.Has(position, 8) || position + 8 > end)
            return Fail(error, "chunk header cut short");
        const size_t tagOffset = static_cast<size_t>(position);
        const uint32_t chunkSize = reader.U32(tagOffset + 4);
        const uint64_t dataOffset = position + 8;
        uint64_t next = 0;
        if (!ChunkEnd(dataOffset, chunkSize, end, next))
            return Fail(error, "chunk size does not fit the file");
        const size_t data = static_cast<size_t>(dataOffset);

        if (reader.TagIs(tagOffset, "anih"))
        {
            if (haveHeader)
                return Fail(error, "second animation header");
            if (chunkSize < 36 || reader.U32(data) < 36)
                return Fail(error, "animation header too short");
            frameCount = reader.U32(data + 4);
            stepCount = reader.U32(data + 8);
            defaultRate = reader.U32(data + 28);
            const uint32_t attributes = reader.U32(data + 32);
            if ((attributes & 1) == 0)
                return Fail(error, "animated cursors with raw frames are not supported");
            if (frameCount == 0 || frameCount > CURSOR_MAX_FRAMES)
                return Fail(error, "frame count out of range");
            if (stepCount == 0 || stepCount > CURSOR_MAX_STEPS)
                return Fail(error, "step count out of range");
            haveHeader = true;
        }
        else if (reader.TagIs(tagOffset, "rate") || reader.TagIs(tagOffset, "seq "))
        {
            const bool isRate = reader.TagIs(tagOffset, "rate");
            if (isRate ? haveRates : haveSequence)
                return Fail(error, "repeated rate or sequence chunk");
            std::vector<uint32_t>& values = isRate ? rates : sequence;
            if (chunkSize / 4 > CURSOR_MAX_STEPS)
                return Fail(error, "rate or sequence chunk too long");
            for (uint32_t index = 0; index < chunkSize / 4; ++index)
                values.push_back(reader.U32(data + index * 4));
            (isRate ? haveRates : haveSequence) = true;
        }
        else if (reader.TagIs(tagOffset, "LIST"))
        {
            if (chunkSize < 4)
                return Fail(error, "list chunk too short");
            if (reader.TagIs(data, "fram"))
            {
                const uint64_t listEnd = dataOffset + chunkSize;
                uint64_t inner = dataOffset + 4;
                while (inner < listEnd)
                {
                    if (inner + 8 > listEnd)
                        return Fail(error, "frame chunk header cut short");
                    const size_t innerTag = static_cast<size_t>(inner);
                    const uint32_t innerSize = reader.U32(innerTag + 4);
                    uint64_t innerNext = 0;
                    if (!ChunkEnd(inner + 8, innerSize, listEnd, innerNext))
                        return Fail(error, "frame chunk size does not fit its list");
                    if (reader.TagIs(innerTag, "icon"))
                    {
                        if (file.m_Frames.size() >= CURSOR_MAX_FRAMES)
                            return Fail(error, "too many frames");
                        SCursorImage frame;
                        std::string frameError;
                        if (!DecodeCursorDirectory(reader.At(innerTag + 8), innerSize, true, frame, frameError))
                        {
                            error = "frame " + std::to_string(file.m_Frames.size()) + ": " + frameError;
                            return false;
                        }
                        file.m_Frames.push_back(std::move(frame));
                    }
                    inner = innerNext;
                }
            }
        }
        position = next;
    }

    if (!haveHeader)
        return Fail(error, "animation header missing");
    if (file.m_Frames.size() != frameCount)
        return Fail(error, "frame count differs from the frames present");
    if (haveSequence && sequence.size() < stepCount)
        return Fail(error, "sequence shorter than the step count");
    if (haveRates && rates.size() < stepCount)
        return Fail(error, "rates shorter than the step count");
    if (!haveSequence && stepCount > frameCount)
        return Fail(error, "more steps than frames without a sequence");

    for (uint32_t step = 0; step < stepCount; ++step)
    {
        const uint32_t frame = haveSequence ? sequence[step] : step;
        if (frame >= frameCount)
            return Fail(error, "sequence names a frame that does not exist");
        // Rates are in 1/60 s.
        const uint64_t jiffies = haveRates ? rates[step] : defaultRate;
        const uint64_t milliseconds = jiffies * 1000 / 60;
        file.m_StepFrames.push_back(static_cast<int32_t>(frame));
        constexpr uint64_t longest = std::numeric_limits<int32_t>::max();
        file.m_StepMilliseconds.push_back(static_cast<int32_t>(milliseconds > longest ? longest : milliseconds));
    }
    return true;
}
}  // namespace

bool DecodeCursorDirectory(const uint8_t* bytes, size_t size, bool allowIcons, SCursorImage& image, std::string& error)
{
    const CByteReader reader(bytes, size);
    if (!reader.Has(0, 6))
        return Fail(error, "directory header cut short");
    const uint16_t reserved = reader.U16(0);
    const uint16_t type = reader.U16(2);
    const uint16_t count = reader.U16(4);
    if (reserved != 0 || (type != 2 && !(allowIcons && type == 1)))
        return Fail(error, "not a cursor file");
    if (count == 0 || count > CURSOR_MAX_IMAGES_IN_DIRECTORY)
        return Fail(error, "image count out of range");
    if (!reader.Has(6, uint64_t{16} * count))
        return Fail(error, "directory entries cut short");

    // The entry whose width is nearest the wanted size; the first of equals.
    int32_t best = 0;
    int32_t bestDistance = std::numeric_limits<int32_t>::max();
    for (int32_t index = 0; index < count; ++index)
    {
        const size_t entry = 6 + static_cast<size_t>(index) * 16;
        const int32_t width = reader.At(entry)[0] == 0 ? 256 : reader.At(entry)[0];
        const int32_t distance = AbsoluteDifference(width, CURSOR_PREFERRED_SIZE);
        if (distance < bestDistance)
        {
            best = index;
            bestDistance = distance;
        }
    }
    const size_t entry = 6 + static_cast<size_t>(best) * 16;
    const uint32_t dataSize = reader.U32(entry + 8);
    const uint32_t dataOffset = reader.U32(entry + 12);
    if (dataOffset < 6 + uint64_t{16} * count || !reader.Has(dataOffset, dataSize))
        return Fail(error, "image data outside the file");
    if (!DecodeDib(CByteReader(reader.At(dataOffset), dataSize), image, error))
        return false;
    if (type == 2)
    {
        image.m_HotspotX = reader.U16(entry + 4);
        image.m_HotspotY = reader.U16(entry + 6);
        if (image.m_HotspotX >= image.m_Width || image.m_HotspotY >= image.m_Height)
            return Fail(error, "hot spot outside the image");
    }
    return true;
}

bool DecodeCursorFile(const uint8_t* bytes, size_t size, SCursorFile& file, std::string& error)
{
    file = SCursorFile{};
    if (!bytes)
        return Fail(error, "no data");
    const CByteReader reader(bytes, size);
    bool decoded = false;
    if (reader.Has(0, 12) && reader.TagIs(0, "RIFF"))
    {
        if (!reader.TagIs(8, "ACON"))
            return Fail(error, "RIFF file is not an animated cursor");
        decoded = DecodeAnimatedCursor(reader, file, error);
    }
    else
    {
        SCursorImage image;
        decoded = DecodeCursorDirectory(bytes, size, false, image, error);
        if (decoded)
        {
            file.m_Frames.push_back(std::move(image));
            file.m_StepFrames.push_back(0);
            file.m_StepMilliseconds.push_back(0);
        }
    }
    if (!decoded)
        file = SCursorFile{};
    return decoded;
}
