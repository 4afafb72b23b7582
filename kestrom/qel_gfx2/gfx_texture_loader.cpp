#include "gfx_texture_loader.h"

#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "text/qel_text.h"

#include <FreeImage.h>
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace
{
uint16_t ReadU16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

uint32_t ReadU32(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
           (static_cast<uint32_t>(at[3]) << 24);
}

constexpr uint32_t FourCharacterCode(const char (&text)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24);
}

std::string SizeText(const char* what, uint64_t width, uint64_t height)
{
    char text[128];
    std::snprintf(text, sizeof(text), "%s %llu x %llu is outside 1 to %u", what, static_cast<unsigned long long>(width),
                  static_cast<unsigned long long>(height), GFX_MAX_TEXTURE_SIDE);
    return text;
}

bool IsSideAllowed(uint64_t side)
{
    return side >= 1 && side <= GFX_MAX_TEXTURE_SIDE;
}

// DDS -----------------------------------------------------------------------------------------------------------------

constexpr size_t kDdsHeaderEnd = 128;
constexpr size_t kDdsExtendedHeaderEnd = 148;
constexpr uint32_t kDdsFourCharacterFlag = 0x4;
constexpr uint32_t kDdsRgbFlag = 0x40;
constexpr uint32_t kDdsRgbAlphaFlags = 0x41;
constexpr uint32_t kDdsSizedFlags = 0x40 | 0x200 | 0x20000;
constexpr uint32_t kDdsCubeMapCaps = 0x200;
constexpr uint32_t kDxgiR16G16B16A16Float = 10;
constexpr uint32_t kDxgiBc6hUf16 = 95;
constexpr uint32_t kDxgiBc6hSf16 = 96;

struct SDdsFormat
{
    EGfxFormat m_Format = EGfxFormat::Unknown;
    uint32_t m_BlockBytes = 0;  // 0: not block-compressed
    uint32_t m_BitsPerPixel = 0;
};

// False for the kinds the decoder leaves to others.
bool ChooseDdsFormat(const uint8_t* header, bool extended, uint32_t dxgiFormat, SDdsFormat& chosen)
{
    const uint32_t flags = ReadU32(header + 80);
    const uint32_t code = ReadU32(header + 84);
    const uint32_t bitCount = ReadU32(header + 88);
    uint32_t bits = 32;
    if (flags & kDdsSizedFlags)
        bits = (bitCount == 24 || bitCount == 64 || bitCount == 32 || bitCount == 16) ? bitCount : 8;
    chosen.m_BitsPerPixel = bits;
    if (code == FourCharacterCode("DXT2") || code == FourCharacterCode("DXT4"))
        return false;
    // code, format, block bytes
    const struct
    {
        uint32_t m_Code;
        EGfxFormat m_Format;
        uint32_t m_BlockBytes;
    } kCodes[] = {
        {FourCharacterCode("DXT1"), EGfxFormat::DXT1, 8},
        {FourCharacterCode("DXT3"), EGfxFormat::DXT3, 16},
        {FourCharacterCode("DXT5"), EGfxFormat::DXT5, 16},
    };
    for (const auto& row : kCodes)
    {
        if (row.m_Code == code)
        {
            chosen.m_Format = row.m_Format;
            chosen.m_BlockBytes = row.m_BlockBytes;
            return true;
        }
    }
    if (extended)
    {
        // DXGI format, format, block bytes
        const struct
        {
            uint32_t m_Dxgi;
            EGfxFormat m_Format;
            uint32_t m_BlockBytes;
        } kDxgiFormats[] = {
            {kDxgiR16G16B16A16Float, EGfxFormat::R16G16B16A16_FLOAT, 0},
            {kDxgiBc6hUf16, EGfxFormat::BC6H_UF16, 16},
            {kDxgiBc6hSf16, EGfxFormat::BC6H_SF16, 16},
        };
        for (const auto& row : kDxgiFormats)
        {
            if (row.m_Dxgi == dxgiFormat)
            {
                chosen.m_Format = row.m_Format;
                chosen.m_BlockBytes = row.m_BlockBytes;
                return true;
            }
        }
    }
    if (bits == 8)
    {
        chosen.m_Format = EGfxFormat::R8_UNORM;
    }
    else if (bits == 16)
    {
        const uint32_t red = ReadU32(header + 92);
        const uint32_t green = ReadU32(header + 96);
        const uint32_t blue = ReadU32(header + 100);
        const uint32_t alpha = ReadU32(header + 104);
        if (bitCount == 16 && (flags & kDdsRgbFlag))
        {
            if (red == 0xF800 && green == 0x07E0 && blue == 0x001F)
                chosen.m_Format = EGfxFormat::B5G6R5_UNORM;
            else if ((flags & kDdsRgbAlphaFlags) == kDdsRgbAlphaFlags && red == 0x7C00 && green == 0x03E0 &&
                     blue == 0x001F && alpha == 0x8000)
                chosen.m_Format = EGfxFormat::B5G5R5A1_UNORM;
            else if (red == 0x7C00 && green == 0x03E0 && blue == 0x001F)
                chosen.m_Format = EGfxFormat::B5G5R5X1_UNORM;
        }
    }
    else if (bits == 24)
    {
        chosen.m_Format = EGfxFormat::B8G8R8_UNORM;
    }
    else if (bits == 32)
    {
        chosen.m_Format = EGfxFormat::B8G8R8A8_UNORM;
    }
    return true;
}

// TGA -----------------------------------------------------------------------------------------------------------------

constexpr size_t kTgaHeaderSize = 18;
constexpr uint8_t kTgaTrueColour = 2;
constexpr uint8_t kTgaRunLengthTrueColour = 10;

// A 16-bit pixel as blue, green and red, each of 5 bits shifted up by 3; the top bit is dropped.
inline void Expand555(const uint8_t* in, uint8_t* out)
{
    const uint32_t value = ReadU16(in);
    out[0] = static_cast<uint8_t>((value & 0x1F) << 3);
    out[1] = static_cast<uint8_t>(((value >> 5) & 0x1F) << 3);
    out[2] = static_cast<uint8_t>(((value >> 10) & 0x1F) << 3);
}

// Copies count pixels of the file's form into the store's form.
inline void CopyTgaPixels(const uint8_t* in, uint8_t* out, size_t count, uint32_t inBytes)
{
    if (inBytes != 2)
    {
        std::memcpy(out, in, count * inBytes);
        return;
    }
    for (size_t index = 0; index < count; ++index, in += 2, out += 3)
        Expand555(in, out);
}

// Decodes the run-length packets into the store in the file's pixel order; returns the bytes written.
size_t DecodeTgaRunLength(const uint8_t* in, const uint8_t* end, uint8_t* out, size_t storeBytes, uint32_t inBytes,
                          uint32_t outBytes)
{
    uint8_t* const start = out;
    uint8_t* const outEnd = out + storeBytes;
    while (out < outEnd && in < end)
    {
        const uint8_t packet = *in++;
        size_t count = static_cast<size_t>(packet & 0x7F) + 1;
        // A packet that would overrun the store is cut at its end.
        count = std::min(count, static_cast<size_t>(outEnd - out) / outBytes);
        if (packet & 0x80)
        {
            if (static_cast<size_t>(end - in) < inBytes)
                break;
            uint8_t pixel[4];
            CopyTgaPixels(in, pixel, 1, inBytes);
            in += inBytes;
            if (outBytes == 4)
            {
                uint32_t word;
                std::memcpy(&word, pixel, 4);
                for (size_t index = 0; index < count; ++index, out += 4)
                    std::memcpy(out, &word, 4);
            }
            else
            {
                for (size_t index = 0; index < count; ++index, out += 3)
                {
                    out[0] = pixel[0];
                    out[1] = pixel[1];
                    out[2] = pixel[2];
                }
            }
            continue;
        }
        const size_t present = std::min(count, static_cast<size_t>(end - in) / inBytes);
        CopyTgaPixels(in, out, present, inBytes);
        in += present * inBytes;
        out += present * outBytes;
        if (present < count)
            break;
    }
    return static_cast<size_t>(out - start);
}

void ReverseRowPixels(uint8_t* row, uint32_t width, uint32_t pixelBytes)
{
    uint8_t* left = row;
    uint8_t* right = row + static_cast<size_t>(width - 1) * pixelBytes;
    uint8_t swap[4];
    while (left < right)
    {
        std::memcpy(swap, left, pixelBytes);
        std::memcpy(left, right, pixelBytes);
        std::memcpy(right, swap, pixelBytes);
        left += pixelBytes;
        right -= pixelBytes;
    }
}

void ReverseRows(uint8_t* store, uint32_t width, uint32_t height, uint32_t pixelBytes)
{
    const size_t rowBytes = static_cast<size_t>(width) * pixelBytes;
    CQelArray<uint8_t> swap;
    swap.ResizeUninitialized(static_cast<int32_t>(rowBytes));
    for (uint32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
    {
        uint8_t* upper = store + rowBytes * top;
        uint8_t* lower = store + rowBytes * bottom;
        std::memcpy(swap.GetData(), upper, rowBytes);
        std::memcpy(upper, lower, rowBytes);
        std::memcpy(lower, swap.GetData(), rowBytes);
    }
}

// FreeImage -----------------------------------------------------------------------------------------------------------

// Closes the memory stream on every way out.
struct SFreeImageMemory
{
    SFreeImageMemory(const uint8_t* bytes, size_t size)
        : m_Memory(FreeImage_OpenMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(size)))
    {
    }
    ~SFreeImageMemory()
    {
        if (m_Memory)
            FreeImage_CloseMemory(m_Memory);
    }
    SFreeImageMemory(const SFreeImageMemory&) = delete;
    SFreeImageMemory& operator=(const SFreeImageMemory&) = delete;

    FIMEMORY* m_Memory;
};

struct SFreeImageBitmap
{
    explicit SFreeImageBitmap(FIBITMAP* bitmap) : m_Bitmap(bitmap) {}
    ~SFreeImageBitmap() { Reset(nullptr); }
    SFreeImageBitmap(const SFreeImageBitmap&) = delete;
    SFreeImageBitmap& operator=(const SFreeImageBitmap&) = delete;

    void Reset(FIBITMAP* bitmap)
    {
        if (m_Bitmap)
            FreeImage_Unload(m_Bitmap);
        m_Bitmap = bitmap;
    }

    FIBITMAP* m_Bitmap;
};

// Copies every sub-image into one new store with each pixel rewritten, and repoints the sub-images. False, with
// nothing changed, when the new store would not fit one array.
template <typename TConvert>
bool RewriteSubImages(SGfxTextureLoadData& image, uint32_t inBytes, uint32_t outBytes, TConvert convert)
{
    uint64_t total = 0;
    for (const SGfxPixelBufferData& subImage : image.m_SubImages)
        total += static_cast<uint64_t>(subImage.m_Size) / inBytes * outBytes;
    if (total > static_cast<uint64_t>(INT32_MAX))
        return false;
    CQelArray<uint8_t> store;
    store.ResizeUninitialized(static_cast<int32_t>(total));
    uint8_t* out = store.GetData();
    for (SGfxPixelBufferData& subImage : image.m_SubImages)
    {
        const uint32_t pixels = subImage.m_Size / inBytes;
        const uint8_t* in = static_cast<const uint8_t*>(subImage.m_Data);
        uint8_t* const first = out;
        for (uint32_t index = 0; index < pixels; ++index, in += inBytes, out += outBytes)
            convert(in, out);
        subImage.m_Data = first;
        subImage.m_Size = pixels * outBytes;
    }
    image.m_Storage.Swap(store);
    return true;
}
}  // namespace

SGfxTextureLoadData::SGfxTextureLoadData()
{
    m_Properties.m_Width = 0;
    m_Properties.m_Height = 0;
    m_Properties.m_Depth = 1;
    m_Properties.m_MipLevels = 1;
    m_Properties.m_ArraySize = 1;
    m_Properties.m_SampleCount = 1;
    m_Properties.m_Format = EGfxFormat::Unknown;
    m_Properties.m_Type = EGfxTextureType::Texture2D;
    m_Properties.m_BindFlags = 0;
    m_Properties.m_Usage = 0;
    m_Properties.m_CpuAccess = 0;
}

EGfxDecodeResult DecodeDdsChecked(SGfxTextureLoadData& image, const uint8_t* bytes, size_t size, uint32_t mipsToSkip,
                                  std::string& message)
{
    if (!bytes || size < 4 || std::memcmp(bytes, "DDS ", 4) != 0)
        return EGfxDecodeResult::NotDecoded;
    if (size < kDdsHeaderEnd)
    {
        message = "the DDS header is cut short";
        return EGfxDecodeResult::Refused;
    }
    const uint32_t flags = ReadU32(bytes + 80);
    const bool extended = (flags & kDdsFourCharacterFlag) && ReadU32(bytes + 84) == FourCharacterCode("DX10");
    size_t dataStart = kDdsHeaderEnd;
    uint32_t dxgiFormat = 0;
    if (extended)
    {
        if (size < kDdsExtendedHeaderEnd)
        {
            message = "the extended DDS header is cut short";
            return EGfxDecodeResult::Refused;
        }
        dxgiFormat = ReadU32(bytes + kDdsHeaderEnd);
        dataStart = kDdsExtendedHeaderEnd;
    }
    uint64_t width = ReadU32(bytes + 16);
    uint64_t height = ReadU32(bytes + 12);
    if (!IsSideAllowed(width) || !IsSideAllowed(height))
    {
        message = SizeText("the size", width, height);
        return EGfxDecodeResult::Refused;
    }
    SDdsFormat format;
    if (!ChooseDdsFormat(bytes, extended, dxgiFormat, format))
        return EGfxDecodeResult::NotDecoded;
    if (format.m_BlockBytes)
    {
        width = (width + 3) & ~uint64_t{3};
        height = (height + 3) & ~uint64_t{3};
    }
    // Levels are sized by the format chosen where it has a size, so that a level always holds what the format
    // needs; only formats left "Unknown" fall back to the header's bit count.
    const uint64_t formatBits = GetFormatBitsPerPixel(format.m_Format);
    const uint64_t pixelBytes = (formatBits ? formatBits : format.m_BitsPerPixel) / 8;
    const uint32_t mipCount = ReadU32(bytes + 28);
    const uint32_t levels = mipCount == 0 ? 1 : mipCount;
    const uint32_t skipped = mipCount == 0 ? 0 : std::min(mipsToSkip, mipCount - 1);
    const bool cube = (ReadU32(bytes + 112) & kDdsCubeMapCaps) != 0;
    const int32_t faces = cube ? 6 : 1;

    uint64_t offset = dataStart;
    int32_t firstFaceLevels = -1;
    int32_t appended = 0;
    for (int32_t face = 0; face < faces; ++face)
    {
        uint64_t levelWidth = width;
        uint64_t levelHeight = height;
        appended = 0;
        for (uint32_t level = 0; level < levels; ++level)
        {
            const uint64_t levelSize = format.m_BlockBytes
                                           ? ((levelWidth + 3) / 4) * ((levelHeight + 3) / 4) * format.m_BlockBytes
                                           : pixelBytes * levelWidth * levelHeight;
            if (offset > size || levelSize > size - offset)
                break;
            if (level >= skipped)
            {
                SGfxPixelBufferData& subImage = image.m_SubImages.Emplace();
                subImage.m_Mip = appended;
                subImage.m_Slice = cube ? face : 0;
                subImage.m_Width = static_cast<uint32_t>(levelWidth);
                subImage.m_Height = static_cast<uint32_t>(levelHeight);
                subImage.m_Depth = 1;
                subImage.m_Size = static_cast<uint32_t>(levelSize);
                subImage.m_Data = bytes + offset;
                ++appended;
            }
            offset += levelSize;
            if (levelWidth == 1 || levelHeight == 1)
                break;
            levelWidth /= 2;
            levelHeight /= 2;
        }
        // Every face needs the same levels: a face cut short by the end of the file is no face.
        if (firstFaceLevels < 0)
            firstFaceLevels = appended;
        if (appended == 0 || appended != firstFaceLevels)
        {
            image.m_SubImages.Clear();
            message = "the DDS data is cut short";
            return EGfxDecodeResult::Refused;
        }
    }
    image.m_Properties.m_Width = image.m_SubImages[0].m_Width;
    image.m_Properties.m_Height = image.m_SubImages[0].m_Height;
    image.m_Properties.m_MipLevels = static_cast<uint32_t>(appended);
    image.m_Properties.m_Format = format.m_Format;
    image.m_Properties.m_Type = cube ? EGfxTextureType::TextureCube : EGfxTextureType::Texture2D;
    return EGfxDecodeResult::Decoded;
}

EGfxDecodeResult DecodeKtxChecked(SGfxTextureLoadData& image, const uint8_t* bytes, size_t size, uint32_t mipsToSkip,
                                  std::string& message)
{
    constexpr size_t kHeaderSize = 64;
    if (!bytes || size < kHeaderSize)
        return EGfxDecodeResult::NotDecoded;
    const uint32_t endianness = ReadU32(bytes + 12);
    const uint32_t type = ReadU32(bytes + 16);
    const uint32_t typeSize = ReadU32(bytes + 20);
    const uint32_t format = ReadU32(bytes + 24);
    const uint32_t internalFormat = ReadU32(bytes + 28);
    const uint64_t width = ReadU32(bytes + 36);
    const uint64_t height = ReadU32(bytes + 40);
    const uint32_t depth = ReadU32(bytes + 44);
    const uint32_t arrayElements = ReadU32(bytes + 48);
    const uint32_t faces = ReadU32(bytes + 52);
    const uint32_t mipLevels = std::max<uint32_t>(ReadU32(bytes + 56), 1);
    const uint32_t keyValueBytes = ReadU32(bytes + 60);
    if (endianness != 0x04030201 || arrayElements != 0 || depth != 0 || height == 0 || (faces != 1 && faces != 6) ||
        type != 0 || typeSize != 1 || format != 0 || (internalFormat != 0x9278 && internalFormat != 0x9279) ||
        keyValueBytes != 0)
        return EGfxDecodeResult::NotDecoded;
    if (!IsSideAllowed(width) || !IsSideAllowed(height))
    {
        message = SizeText("the size", width, height);
        return EGfxDecodeResult::Refused;
    }
    // No side halves more than 14 times within the largest side.
    const uint32_t largestSide = static_cast<uint32_t>(std::max(width, height));
    const uint32_t mostLevels = 32 - static_cast<uint32_t>(__builtin_clz(largestSide));
    if (mipLevels > mostLevels)
    {
        char text[96];
        std::snprintf(text, sizeof(text), "%u mip levels for a largest side of %u", mipLevels, largestSide);
        message = text;
        return EGfxDecodeResult::Refused;
    }
    const uint32_t skipped = std::min(mipsToSkip, mipLevels - 1);
    uint64_t levelWidth = width;
    uint64_t levelHeight = height;
    uint64_t offset = kHeaderSize;
    for (uint32_t level = 0; level < mipLevels; ++level)
    {
        if (size - offset < 4)
        {
            image.m_SubImages.Clear();
            message = "the KTX data is cut short";
            return EGfxDecodeResult::Refused;
        }
        const uint64_t imageSize = ReadU32(bytes + offset);
        offset += 4;
        const uint64_t paddedSize = (imageSize + 3) & ~uint64_t{3};
        for (uint32_t face = 0; face < faces; ++face)
        {
            if (paddedSize > size - offset)
            {
                image.m_SubImages.Clear();
                message = "the KTX data is cut short";
                return EGfxDecodeResult::Refused;
            }
            if (level >= skipped)
            {
                SGfxPixelBufferData& subImage = image.m_SubImages.Emplace();
                subImage.m_Mip = static_cast<int32_t>(level - skipped);
                subImage.m_Slice = static_cast<int32_t>(face);
                subImage.m_Width = static_cast<uint32_t>(std::max<uint64_t>(1, levelWidth));
                subImage.m_Height = static_cast<uint32_t>(std::max<uint64_t>(1, levelHeight));
                subImage.m_Depth = 1;
                subImage.m_Size = static_cast<uint32_t>(imageSize);
                subImage.m_Data = bytes + offset;
            }
            offset += paddedSize;
        }
        if (level == skipped)
        {
            image.m_Properties.m_Width = static_cast<uint32_t>(std::max<uint64_t>(1, levelWidth));
            image.m_Properties.m_Height = static_cast<uint32_t>(std::max<uint64_t>(1, levelHeight));
        }
        levelWidth /= 2;
        levelHeight /= 2;
    }
    if (offset != size)
    {
        image.m_SubImages.Clear();
        message = "the KTX data does not end where its levels end";
        return EGfxDecodeResult::Refused;
    }
    image.m_Properties.m_MipLevels = mipLevels - skipped;
    image.m_Properties.m_Type = faces == 6 ? EGfxTextureType::TextureCube : EGfxTextureType::Texture2D;
    return EGfxDecodeResult::Decoded;
}

EGfxDecodeResult DecodeTgaChecked(SGfxTextureLoadData& image, const uint8_t* bytes, size_t size, std::string& message)
{
    if (!bytes || size < kTgaHeaderSize)
    {
        message = "Failed to read TGA header for image.";
        return EGfxDecodeResult::NotDecoded;
    }
    const uint8_t idLength = bytes[0];
    const uint8_t imageType = bytes[2];
    const uint32_t width = ReadU16(bytes + 12);
    const uint32_t height = ReadU16(bytes + 14);
    const uint8_t bitsPerPixel = bytes[16];
    const uint8_t descriptor = bytes[17];
    if (bytes[1] != 0)
    {
        message = "Color Maps are not currently supported in TGA images.";
        return EGfxDecodeResult::NotDecoded;
    }
    if (imageType != kTgaTrueColour && imageType != kTgaRunLengthTrueColour)
    {
        message = "TGA Loader currently only supports true-color images.";
        return EGfxDecodeResult::NotDecoded;
    }
    if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32)
    {
        message = "TGA Loader currently only supports 16, 24 or 32 bpp images.";
        return EGfxDecodeResult::NotDecoded;
    }
    if (!IsSideAllowed(width) || !IsSideAllowed(height))
    {
        message = SizeText("The TGA size", width, height);
        return EGfxDecodeResult::Refused;
    }
    const size_t dataStart = kTgaHeaderSize + idLength;
    if (dataStart > size)
    {
        message = "The TGA image id runs past the end of the file.";
        return EGfxDecodeResult::Refused;
    }
    const uint32_t inBytes = bitsPerPixel / 8u;
    const uint32_t outBytes = bitsPerPixel == 32 ? 4 : 3;
    const size_t rowBytes = static_cast<size_t>(width) * outBytes;
    const size_t storeBytes = rowBytes * height;
    image.m_Storage.ResizeUninitialized(static_cast<int32_t>(storeBytes));
    uint8_t* const store = image.m_Storage.GetData();
    const uint8_t* const data = bytes + dataStart;
    const uint8_t* const end = bytes + size;
    const uint32_t origin = (descriptor >> 4) & 3;
    const bool bottomUp = origin == 0 || origin == 1;
    const bool mirrored = origin == 1 || origin == 3;

    if (imageType == kTgaTrueColour)
    {
        // Rows go straight to their place; pixels the file does not hold stay zero.
        const size_t inRowBytes = static_cast<size_t>(width) * inBytes;
        for (uint32_t row = 0; row < height; ++row)
        {
            uint8_t* out = store + rowBytes * (bottomUp ? height - 1 - row : row);
            const size_t rowStart = inRowBytes * row;
            const size_t available = static_cast<size_t>(end - data) > rowStart ? (end - data) - rowStart : 0;
            const size_t pixels = std::min<size_t>(width, available / inBytes);
            CopyTgaPixels(data + rowStart, out, pixels, inBytes);
            std::memset(out + pixels * outBytes, 0, rowBytes - pixels * outBytes);
            if (mirrored)
                ReverseRowPixels(out, width, outBytes);
        }
    }
    else
    {
        const size_t written = DecodeTgaRunLength(data, end, store, storeBytes, inBytes, outBytes);
        std::memset(store + written, 0, storeBytes - written);
        if (mirrored)
        {
            for (uint32_t row = 0; row < height; ++row)
                ReverseRowPixels(store + rowBytes * row, width, outBytes);
        }
        if (bottomUp)
            ReverseRows(store, width, height, outBytes);
    }

    image.m_Properties.m_Width = width;
    image.m_Properties.m_Height = height;
    image.m_Properties.m_MipLevels = 1;
    image.m_Properties.m_Type = EGfxTextureType::Texture2D;
    image.m_Properties.m_Format = bitsPerPixel == 32 ? EGfxFormat::B8G8R8A8_UNORM : EGfxFormat::B8G8R8_UNORM;
    SGfxPixelBufferData& subImage = image.m_SubImages.Emplace();
    subImage.m_Width = width;
    subImage.m_Height = height;
    subImage.m_Depth = 1;
    subImage.m_Size = static_cast<uint32_t>(storeBytes);
    subImage.m_Data = store;
    return EGfxDecodeResult::Decoded;
}

EGfxDecodeResult DecodeWithFreeImageChecked(SGfxTextureLoadData& image, const uint8_t* bytes, size_t size,
                                            std::string& message)
{
    if (!bytes || size == 0 || size > 0xFFFFFFFFu)
        return EGfxDecodeResult::NotDecoded;
    SFreeImageMemory memory(bytes, size);
    if (!memory.m_Memory)
        return EGfxDecodeResult::NotDecoded;
    const FREE_IMAGE_FORMAT fileType = FreeImage_GetFileTypeFromMemory(memory.m_Memory, 0);
    if (fileType == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(fileType))
        return EGfxDecodeResult::NotDecoded;
    // The size comes from the header before any pixel store is made; a kind whose header cannot be read alone is
    // not read at all.
    if (!FreeImage_FIFSupportsNoPixels(fileType))
    {
        message = std::string("the size of a ") + FreeImage_GetFormatFromFIF(fileType) +
                  " picture cannot be read before its pixels";
        return EGfxDecodeResult::Refused;
    }
    uint64_t width = 0;
    uint64_t height = 0;
    {
        SFreeImageBitmap header(FreeImage_LoadFromMemory(fileType, memory.m_Memory, FIF_LOAD_NOPIXELS));
        if (!header.m_Bitmap)
            return EGfxDecodeResult::NotDecoded;
        width = FreeImage_GetWidth(header.m_Bitmap);
        height = FreeImage_GetHeight(header.m_Bitmap);
    }
    if (!IsSideAllowed(width) || !IsSideAllowed(height))
    {
        message = SizeText("the size", width, height);
        return EGfxDecodeResult::Refused;
    }
    FreeImage_SeekMemory(memory.m_Memory, 0, SEEK_SET);
    SFreeImageBitmap bitmap(FreeImage_LoadFromMemory(fileType, memory.m_Memory, 0));
    if (!bitmap.m_Bitmap || !FreeImage_GetBits(bitmap.m_Bitmap) || FreeImage_GetWidth(bitmap.m_Bitmap) != width ||
        FreeImage_GetHeight(bitmap.m_Bitmap) != height)
        return EGfxDecodeResult::NotDecoded;

    EGfxFormat format = EGfxFormat::B8G8R8A8_UNORM;
    unsigned wantedBits = 32;
    const unsigned bits = FreeImage_GetBPP(bitmap.m_Bitmap);
    switch (FreeImage_GetColorType(bitmap.m_Bitmap))
    {
    case FIC_RGB:
        // A PNG without alpha still gets an alpha byte, as the devices take no three-byte pixels.
        if (bits == 24 && fileType == FIF_PNG)
            break;
        format = EGfxFormat::B8G8R8_UNORM;
        wantedBits = 24;
        break;
    case FIC_RGBALPHA:
    default: break;
    }
    if (bits != wantedBits || FreeImage_GetImageType(bitmap.m_Bitmap) != FIT_BITMAP)
    {
        FIBITMAP* converted =
            wantedBits == 24 ? FreeImage_ConvertTo24Bits(bitmap.m_Bitmap) : FreeImage_ConvertTo32Bits(bitmap.m_Bitmap);
        if (!converted)
            return EGfxDecodeResult::NotDecoded;
        bitmap.Reset(converted);
    }
    const size_t rowBytes = static_cast<size_t>(width) * wantedBits / 8;
    const size_t storeBytes = rowBytes * height;
    image.m_Storage.ResizeUninitialized(static_cast<int32_t>(storeBytes));
    uint8_t* store = image.m_Storage.GetData();
    // FreeImage keeps the bottom row first; the image is stored top row first, without the row padding.
    for (uint64_t row = 0; row < height; ++row)
    {
        const BYTE* line = FreeImage_GetScanLine(bitmap.m_Bitmap, static_cast<int>(height - 1 - row));
        std::memcpy(store + rowBytes * row, line, rowBytes);
    }
    image.m_Properties.m_Width = static_cast<uint32_t>(width);
    image.m_Properties.m_Height = static_cast<uint32_t>(height);
    image.m_Properties.m_Depth = 1;
    image.m_Properties.m_MipLevels = 1;
    image.m_Properties.m_Type = EGfxTextureType::Texture2D;
    image.m_Properties.m_Format = format;
    SGfxPixelBufferData& subImage = image.m_SubImages.Emplace();
    subImage.m_Width = static_cast<uint32_t>(width);
    subImage.m_Height = static_cast<uint32_t>(height);
    subImage.m_Depth = 1;
    subImage.m_Size = static_cast<uint32_t>(storeBytes);
    subImage.m_Data = store;
    return EGfxDecodeResult::Decoded;
}

bool DecodeDds(SGfxTextureLoadData& image, const uint8_t* bytes, size_t size, uint32_t mipsToSkip)
{
    std::string message;
    return DecodeDdsChecked(image, bytes, size, mipsToSkip, message) == EGfxDecodeResult::Decoded;
}

bool DecodeKtx(SGfxTextureLoadData& image, const uint8_t* bytes, size_t size, uint32_t mipsToSkip)
{
    std::string message;
    return DecodeKtxChecked(image, bytes, size, mipsToSkip, message) == EGfxDecodeResult::Decoded;
}

bool DecodeTga(SGfxTextureLoadData& image, const uint8_t* bytes, size_t size, std::string& message)
{
    return DecodeTgaChecked(image, bytes, size, message) == EGfxDecodeResult::Decoded;
}

bool DecodeWithFreeImage(SGfxTextureLoadData& image, const uint8_t* bytes, size_t size)
{
    std::string message;
    return DecodeWithFreeImageChecked(image, bytes, size, message) == EGfxDecodeResult::Decoded;
}

bool DecodeTextureImage(const char* name, const uint8_t* bytes, size_t size, SGfxTextureLoadData& image)
{
    static const uint8_t kKtxIdentifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
    const char* fileName = name ? name : "";
    image = SGfxTextureLoadData();
    std::string message;
    EGfxDecodeResult result = EGfxDecodeResult::NotDecoded;
    if (bytes && size >= 64 && std::memcmp(bytes, kKtxIdentifier, sizeof(kKtxIdentifier)) == 0)
        result = DecodeKtxChecked(image, bytes, size, 0, message);
    if (result == EGfxDecodeResult::NotDecoded && bytes && size >= 4 && std::memcmp(bytes, "DDS ", 4) == 0)
    {
        image = SGfxTextureLoadData();
        result = DecodeDdsChecked(image, bytes, size, 0, message);
    }
    if (result == EGfxDecodeResult::NotDecoded && EndsWithIgnoringCase(fileName, ".tga"))
    {
        image = SGfxTextureLoadData();
        result = DecodeTgaChecked(image, bytes, size, message);
        if (result == EGfxDecodeResult::NotDecoded)
            QEL_LOG_ERROR("Failed to load image '%s': %s", fileName, message.c_str());
    }
    if (result == EGfxDecodeResult::NotDecoded)
    {
        image = SGfxTextureLoadData();
        result = DecodeWithFreeImageChecked(image, bytes, size, message);
        if (result == EGfxDecodeResult::NotDecoded)
        {
            QEL_LOG_ERROR("Could not decode the picture '%s'", fileName);
            return false;
        }
    }
    if (result == EGfxDecodeResult::Refused)
    {
        QEL_LOG_ERROR("Failed to load image '%s': %s", fileName, message.c_str());
        image = SGfxTextureLoadData();
        return false;
    }
    bool fixed = true;
    switch (image.m_Properties.m_Format)
    {
    case EGfxFormat::B5G5R5X1_UNORM: fixed = SetAlphaBitOf5551(image); break;
    case EGfxFormat::B8G8R8_UNORM:
    case EGfxFormat::B8G8R8_UNORM_sRGB: fixed = ExpandBgrToBgrx(image); break;
    default: break;
    }
    if (!fixed)
    {
        QEL_LOG_ERROR("Failed to load image '%s': its pixels would not fit one store once widened", fileName);
        image = SGfxTextureLoadData();
        return false;
    }
    return true;
}

bool LoadTextureFile(const char* path, CQelArray<uint8_t>& bytes, SGfxTextureLoadData& image)
{
    if (!path || path[0] == '\0' || !VfsExists(path))
    {
        QEL_LOG_ERROR("Could not find texture '%s'", path ? path : "");
        return false;
    }
    {
        ScopedVfsFile file(path, VFS_MODE_READ);
        if (!file.IsOpen() || !file.ReadAll(bytes))
        {
            QEL_LOG_ERROR("Could not read the picture '%s'", path);
            return false;
        }
    }
    return DecodeTextureImage(path, bytes.GetData(), static_cast<size_t>(bytes.GetSize()), image);
}

bool SetAlphaBitOf5551(SGfxTextureLoadData& image)
{
    if (!RewriteSubImages(image, 2, 2, [](const uint8_t* in, uint8_t* out) {
            out[0] = in[0];
            out[1] = static_cast<uint8_t>(in[1] | 0x80);
        }))
        return false;
    image.m_Properties.m_Format = EGfxFormat::B5G5R5A1_UNORM;
    return true;
}

bool ExpandBgrToBgrx(SGfxTextureLoadData& image)
{
    if (!RewriteSubImages(image, 3, 4, [](const uint8_t* in, uint8_t* out) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 0xFF;
        }))
        return false;
    image.m_Properties.m_Format = image.m_Properties.m_Format == EGfxFormat::B8G8R8_UNORM_sRGB
                                      ? EGfxFormat::B8G8R8X8_UNORM_sRGB
                                      : EGfxFormat::B8G8R8X8_UNORM;
    return true;
}
