#include "gfx_types.h"

#include "log/qel_log.h"

#include <strings.h>

#include <array>
#include <cctype>
#include <initializer_list>
#include <iterator>
#include <string>

namespace
{
// id, block bytes, sRGB, name
const SGfxFormatInfo kFormatTable[] = {
    {0, 0, 0, "Unknown"},
    {1, 8, 0, "DXT1"},
    {2, 8, 1, "DXT1_sRGB"},
    {3, 16, 0, "DXT3"},
    {4, 16, 1, "DXT3_sRGB"},
    {5, 16, 0, "DXT5"},
    {6, 16, 1, "DXT5_sRGB"},
    {7, 16, 0, "BC6H_UF16"},
    {8, 16, 0, "BC6H_SF16"},
    {9, 1, 0, "B5G6R5_UNORM"},
    {10, 1, 0, "B5G5R5A1_UNORM"},
    {11, 1, 0, "B5G5R5X1_UNORM"},
    {12, 1, 0, "A8_UNORM"},
    {13, 1, 0, "R8_UNORM"},
    {14, 1, 0, "R8G8_UNORM"},
    {15, 1, 0, "R8G8B8A8_UNORM"},
    {16, 1, 1, "R8G8B8A8_UNORM_sRGB"},
    {17, 1, 0, "R8_SNORM"},
    {18, 1, 0, "R8G8_SNORM"},
    {19, 1, 0, "R8G8B8A8_SNORM"},
    {20, 1, 0, "R8_UINT"},
    {21, 1, 0, "R8G8_UINT"},
    {22, 1, 0, "R8G8B8A8_UINT"},
    {23, 1, 0, "R8_SINT"},
    {24, 1, 0, "R8G8_SINT"},
    {25, 1, 0, "R8G8B8A8_SINT"},
    {26, 1, 0, "B8G8R8_UNORM"},
    {27, 1, 1, "B8G8R8_UNORM_sRGB"},
    {28, 1, 0, "B8G8R8A8_UNORM"},
    {29, 1, 1, "B8G8R8A8_UNORM_sRGB"},
    {30, 1, 0, "B8G8R8X8_UNORM"},
    {31, 1, 1, "B8G8R8X8_UNORM_sRGB"},
    {32, 1, 0, "R16_UNORM"},
    {33, 1, 0, "R16G16_UNORM"},
    {34, 1, 0, "R16G16B16A16_UNORM"},
    {35, 1, 0, "R16_SNORM"},
    {36, 1, 0, "R16G16_SNORM"},
    {37, 1, 0, "R16G16B16A16_SNORM"},
    {38, 1, 0, "R16_UINT"},
    {39, 1, 0, "R16G16_UINT"},
    {40, 1, 0, "R16G16B16A16_UINT"},
    {41, 1, 0, "R16_SINT"},
    {42, 1, 0, "R16G16_SINT"},
    {43, 1, 0, "R16G16B16A16_SINT"},
    {44, 1, 0, "R16_FLOAT"},
    {45, 1, 0, "R16G16_FLOAT"},
    {46, 1, 0, "R16G16B16A16_FLOAT"},
    {47, 1, 0, "R32_UINT"},
    {48, 1, 0, "R32G32_UINT"},
    {49, 1, 0, "R32G32B32_UINT"},
    {50, 1, 0, "R32G32B32A32_UINT"},
    {51, 1, 0, "R32_SINT"},
    {52, 1, 0, "R32G32_SINT"},
    {53, 1, 0, "R32G32B32_SINT"},
    {54, 1, 0, "R32G32B32A32_SINT"},
    {55, 1, 0, "R32_FLOAT"},
    {56, 1, 0, "R32G32_FLOAT"},
    {57, 1, 0, "R32G32B32_FLOAT"},
    {58, 1, 0, "R32G32B32A32_FLOAT"},
    {59, 1, 0, "D16_UNORM"},
    {60, 1, 0, "D24_UNORM_S8_UINT"},
    {61, 1, 0, "D32_FLOAT"},
    {62, 1, 0, "D32_FLOAT_S8_UINT"},
    {63, 1, 0, "R24X8_UNORM"},
    {64, 1, 0, "X24G8_UINT"},
    {65, 1, 0, "R32X8X24_FLOAT"},
    {66, 1, 0, "X32G8X24_UINT"},
};
static_assert(std::size(kFormatTable) == GFX_FORMAT_COUNT, "one row per format code");

// Bits per pixel of the formats that do not have 32; a code outside the table has 0.
struct SBitsRow
{
    uint8_t m_Bits;
    std::initializer_list<EGfxFormat> m_Formats;
};
using F = EGfxFormat;
const SBitsRow kBitsRows[] = {
    {4, {F::DXT1, F::DXT1_sRGB}},
    {8,
     {F::DXT3, F::DXT3_sRGB, F::DXT5, F::DXT5_sRGB, F::BC6H_UF16, F::BC6H_SF16, F::A8_UNORM, F::R8_UNORM, F::R8_SNORM,
      F::R8_UINT, F::R8_SINT}},
    {16,
     {F::B5G6R5_UNORM, F::B5G5R5A1_UNORM, F::B5G5R5X1_UNORM, F::R8G8_UNORM, F::R8G8_SNORM, F::R8G8_UINT, F::R8G8_SINT,
      F::R16_UNORM, F::R16_SNORM, F::R16_UINT, F::R16_SINT, F::R16_FLOAT, F::D16_UNORM}},
    {24, {F::B8G8R8_UNORM, F::B8G8R8_UNORM_sRGB}},
    {64,
     {F::R16G16B16A16_UNORM, F::R16G16B16A16_SNORM, F::R16G16B16A16_UINT, F::R16G16B16A16_SINT, F::R16G16B16A16_FLOAT,
      F::R32G32_UINT, F::R32G32_SINT, F::R32G32_FLOAT}},
    {96, {F::R32G32B32_UINT, F::R32G32B32_SINT, F::R32G32B32_FLOAT}},
    {128, {F::R32G32B32A32_UINT, F::R32G32B32A32_SINT, F::R32G32B32A32_FLOAT}},
    {0, {F::Unknown, F::D32_FLOAT_S8_UINT, F::R32X8X24_FLOAT, F::X32G8X24_UINT}},
};

// linear, sRGB
struct SSrgbTwin
{
    EGfxFormat m_Linear;
    EGfxFormat m_Srgb;
};
const SSrgbTwin kSrgbTwins[] = {
    {F::DXT1, F::DXT1_sRGB},
    {F::DXT3, F::DXT3_sRGB},
    {F::DXT5, F::DXT5_sRGB},
    {F::R8G8B8A8_UNORM, F::R8G8B8A8_UNORM_sRGB},
    {F::B8G8R8_UNORM, F::B8G8R8_UNORM_sRGB},
    {F::B8G8R8A8_UNORM, F::B8G8R8A8_UNORM_sRGB},
    {F::B8G8R8X8_UNORM, F::B8G8R8X8_UNORM_sRGB},
};

// name, code
struct SStateName
{
    const char* m_Name;
    int32_t m_Code;
};

// In the order they are searched: the first whole-name match wins.
const SStateName kFilterNames[] = {{"point", 0}, {"linear", 1}};
const SStateName kSampleModeNames[] = {
    {"wrap", 0}, {"mirror", 1}, {"clamp", 2}, {"border", 3}, {"mirror_once", 4},
};
const SStateName kTextureTypeNames[] = {{"1d", 0}, {"2d", 1}, {"2darray", 2}, {"cube", 4}, {"3d", 3}};
const SStateName kBlendFactorNames[] = {
    {"zero", 0},
    {"one", 1},
    {"src_color", 2},
    {"inv_src_color", 3},
    {"src_alpha", 4},
    {"inv_src_alpha", 5},
    {"dest_alpha", 6},
    {"inv_dest_alpha", 7},
    {"dest_color", 8},
    {"inv_dest_color", 9},
    {"src_alpha_sat", 10},
    {"blend_factor", 11},
    {"inv_blend_factor", 12},
    {"src1_color", 13},
    {"inv_src1_color", 14},
    {"src1_alpha", 15},
    {"inv_src1_alpha", 16},
};
const SStateName kBlendOpNames[] = {
    {"add", 0}, {"subtract", 1}, {"reverse_subtract", 2}, {"min", 3}, {"max", 4},
};
const SStateName kComparisonNames[] = {
    {"never", 0},   {"less", 4},      {"equal", 2},         {"less_equal", 5},
    {"greater", 6}, {"not_equal", 3}, {"greater_equal", 7}, {"always", 1},
};
const SStateName kSamplerTypeNames[] = {{"regular", 0}, {"compare", 1}};
const SStateName kStencilOpNames[] = {
    {"keep", 0}, {"zero", 1}, {"replace", 2}, {"incr_sat", 3}, {"decr_sat", 4}, {"invert", 5}, {"incr", 6}, {"decr", 7},
};
const SStateName kFillModeNames[] = {{"wireframe", 0}, {"solid", 1}};
const SStateName kCullModeNames[] = {{"none", 0}, {"front", 1}, {"back", 2}};

// Writes the code of the first row whose name equals the text in any letter case; -1 (logged with the message)
// when none does.
template <size_t N>
int32_t ParseStateName(const SStateName (&rows)[N], const char* name, int32_t* out, const char* message)
{
    const char* text = name ? name : "";
    for (const SStateName& row : rows)
    {
        if (strcasecmp(row.m_Name, text) == 0)
        {
            if (out)
                *out = row.m_Code;
            return row.m_Code;
        }
    }
    QEL_LOG_ERROR(message, text);
    return -1;
}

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
    static const std::array<uint8_t, GFX_FORMAT_COUNT> kBits = [] {
        std::array<uint8_t, GFX_FORMAT_COUNT> bits{};
        bits.fill(32);
        for (const SBitsRow& row : kBitsRows)
        {
            for (const EGfxFormat member : row.m_Formats)
                bits[static_cast<size_t>(member)] = row.m_Bits;
        }
        return bits;
    }();
    const int32_t id = static_cast<int32_t>(format);
    return id >= 0 && id < GFX_FORMAT_COUNT ? kBits[static_cast<size_t>(id)] : 0;
}

EGfxFormat GetSrgbFormat(EGfxFormat format)
{
    for (const SSrgbTwin& twin : kSrgbTwins)
    {
        if (twin.m_Linear == format)
            return twin.m_Srgb;
    }
    return format;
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

int32_t ParseFilterType(const char* name, int32_t* out)
{
    return ParseStateName(kFilterNames, name, out, "Invalid filter type: %s");
}

int32_t ParseSampleMode(const char* name, int32_t* out)
{
    return ParseStateName(kSampleModeNames, name, out, "Invalid sample mode: %s");
}

void ParseTextureType(const char* name, int32_t* out)
{
    ParseStateName(kTextureTypeNames, name, out, "Invalid texture type: %s");
}

void ParseBlendFactor(const char* name, int32_t* out)
{
    ParseStateName(kBlendFactorNames, name, out, "Invalid blend factor: %s");
}

void ParseBlendOp(const char* name, int32_t* out)
{
    ParseStateName(kBlendOpNames, name, out, "Invalid blend operation: %s");
}

void ParseComparison(const char* name, int32_t* out)
{
    ParseStateName(kComparisonNames, name, out, "invalid comparison type: %s");
}

void ParseSamplerType(const char* name, int32_t* out)
{
    ParseStateName(kSamplerTypeNames, name, out, "invalid comparison type: %s");
}

void ParseStencilOp(const char* name, int32_t* out)
{
    ParseStateName(kStencilOpNames, name, out, "invalid depth stencil type: %s");
}

void ParseFillMode(const char* name, int32_t* out)
{
    ParseStateName(kFillModeNames, name, out, "invalid rasterizer fill mode type: %s");
}

void ParseCullMode(const char* name, int32_t* out)
{
    ParseStateName(kCullModeNames, name, out, "invalid rasterizer cull mode type: %s");
}

void ParseColorWriteMask(const char* text, uint32_t* out)
{
    if (!out)
        return;
    *out = 0;
    std::string upper = text ? text : "";
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.find("ALL") != std::string::npos)
    {
        *out = GFX_WRITE_ALL;
        return;
    }
    // channel word, bit
    const struct
    {
        const char* m_Word;
        uint32_t m_Bit;
    } kChannels[] = {
        {"RED", GFX_WRITE_RED}, {"GREEN", GFX_WRITE_GREEN}, {"BLUE", GFX_WRITE_BLUE}, {"ALPHA", GFX_WRITE_ALPHA}};
    for (const auto& channel : kChannels)
    {
        if (upper.find(channel.m_Word) != std::string::npos)
            *out |= channel.m_Bit;
    }
}
