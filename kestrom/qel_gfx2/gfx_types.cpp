#include "gfx_types.h"

#include <iterator>

namespace
{
// id, block bytes, sRGB, bits per pixel, name
const SGfxFormatInfo kFormatTable[] = {
    {0, 0, 0, 0, "Unknown"},
    {1, 8, 0, 4, "DXT1"},
    {2, 8, 1, 4, "DXT1_sRGB"},
    {3, 16, 0, 8, "DXT3"},
    {4, 16, 1, 8, "DXT3_sRGB"},
    {5, 16, 0, 8, "DXT5"},
    {6, 16, 1, 8, "DXT5_sRGB"},
    {7, 16, 0, 8, "BC6H_UF16"},
    {8, 16, 0, 8, "BC6H_SF16"},
    {9, 1, 0, 16, "B5G6R5_UNORM"},
    {10, 1, 0, 16, "B5G5R5A1_UNORM"},
    {11, 1, 0, 16, "B5G5R5X1_UNORM"},
    {12, 1, 0, 8, "A8_UNORM"},
    {13, 1, 0, 8, "R8_UNORM"},
    {14, 1, 0, 16, "R8G8_UNORM"},
    {15, 1, 0, 32, "R8G8B8A8_UNORM"},
    {16, 1, 1, 32, "R8G8B8A8_UNORM_sRGB"},
    {17, 1, 0, 8, "R8_SNORM"},
    {18, 1, 0, 16, "R8G8_SNORM"},
    {19, 1, 0, 32, "R8G8B8A8_SNORM"},
    {20, 1, 0, 8, "R8_UINT"},
    {21, 1, 0, 16, "R8G8_UINT"},
    {22, 1, 0, 32, "R8G8B8A8_UINT"},
    {23, 1, 0, 8, "R8_SINT"},
    {24, 1, 0, 16, "R8G8_SINT"},
    {25, 1, 0, 32, "R8G8B8A8_SINT"},
    {26, 1, 0, 24, "B8G8R8_UNORM"},
    {27, 1, 1, 24, "B8G8R8_UNORM_sRGB"},
    {28, 1, 0, 32, "B8G8R8A8_UNORM"},
    {29, 1, 1, 32, "B8G8R8A8_UNORM_sRGB"},
    {30, 1, 0, 32, "B8G8R8X8_UNORM"},
    {31, 1, 1, 32, "B8G8R8X8_UNORM_sRGB"},
    {32, 1, 0, 16, "R16_UNORM"},
    {33, 1, 0, 32, "R16G16_UNORM"},
    {34, 1, 0, 64, "R16G16B16A16_UNORM"},
    {35, 1, 0, 16, "R16_SNORM"},
    {36, 1, 0, 32, "R16G16_SNORM"},
    {37, 1, 0, 64, "R16G16B16A16_SNORM"},
    {38, 1, 0, 16, "R16_UINT"},
    {39, 1, 0, 32, "R16G16_UINT"},
    {40, 1, 0, 64, "R16G16B16A16_UINT"},
    {41, 1, 0, 16, "R16_SINT"},
    {42, 1, 0, 32, "R16G16_SINT"},
    {43, 1, 0, 64, "R16G16B16A16_SINT"},
    {44, 1, 0, 16, "R16_FLOAT"},
    {45, 1, 0, 32, "R16G16_FLOAT"},
    {46, 1, 0, 64, "R16G16B16A16_FLOAT"},
    {47, 1, 0, 32, "R32_UINT"},
    {48, 1, 0, 64, "R32G32_UINT"},
    {49, 1, 0, 96, "R32G32B32_UINT"},
    {50, 1, 0, 128, "R32G32B32A32_UINT"},
    {51, 1, 0, 32, "R32_SINT"},
    {52, 1, 0, 64, "R32G32_SINT"},
    {53, 1, 0, 96, "R32G32B32_SINT"},
    {54, 1, 0, 128, "R32G32B32A32_SINT"},
    {55, 1, 0, 32, "R32_FLOAT"},
    {56, 1, 0, 64, "R32G32_FLOAT"},
    {57, 1, 0, 96, "R32G32B32_FLOAT"},
    {58, 1, 0, 128, "R32G32B32A32_FLOAT"},
    {59, 1, 0, 16, "D16_UNORM"},
    {60, 1, 0, 32, "D24_UNORM_S8_UINT"},
    {61, 1, 0, 32, "D32_FLOAT"},
    {62, 1, 0, 64, "D32_FLOAT_S8_UINT"},
    {63, 1, 0, 32, "R24X8_UNORM"},
    {64, 1, 0, 32, "X24G8_UINT"},
    {65, 1, 0, 64, "R32X8X24_FLOAT"},
    {66, 1, 0, 64, "X32G8X24_UINT"},
};
static_assert(std::size(kFormatTable) == GFX_FORMAT_COUNT, "one row per format code");

// id, display name
const char* const kVendorNames[] = {"Unknown", "nVidia", "AMD", "Intel", "Microsoft"};

struct SVendorId
{
    uint32_t m_PciId;
    EGfxVendor m_Vendor;
};
const SVendorId kVendorIds[] = {
    {0x10DE, EGfxVendor::NVIDIA},
    {0x1002, EGfxVendor::AMD},
    {0x8086, EGfxVendor::Intel},
    {0x1414, EGfxVendor::Microsoft},
};
}  // namespace

const SGfxFormatInfo& GetFormatInfo(EGfxFormat format)
{
    const int32_t id = static_cast<int32_t>(format);
    return id >= 0 && id < GFX_FORMAT_COUNT ? kFormatTable[id] : kFormatTable[0];
}

const char* GetFormatName(EGfxFormat format)
{
    return GetFormatInfo(format).m_Name;
}

bool IsFormatSrgb(EGfxFormat format)
{
    return GetFormatInfo(format).m_Srgb != 0;
}

bool IsFormatCompressed(EGfxFormat format)
{
    return GetFormatInfo(format).m_BlockBytes >= 2;
}

uint32_t GetFormatBitsPerPixel(EGfxFormat format)
{
    return GetFormatInfo(format).m_BitsPerPixel;
}

bool IsDepthFormat(EGfxFormat format)
{
    return format >= EGfxFormat::D16_UNORM && format <= EGfxFormat::D32_FLOAT_S8_UINT;
}

const char* GetVendorName(int32_t vendor)
{
    return vendor >= 0 && vendor < static_cast<int32_t>(std::size(kVendorNames)) ? kVendorNames[vendor]
                                                                                 : kVendorNames[0];
}

EGfxVendor GetVendorFromPciId(uint32_t pciVendorId)
{
    for (const SVendorId& row : kVendorIds)
    {
        if (row.m_PciId == pciVendorId)
            return row.m_Vendor;
    }
    return EGfxVendor::Other;
}
