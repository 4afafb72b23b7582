#include "DX11/gfx_dx11_formats.h"

#include <iterator>

namespace
{
struct SDxgiFormats
{
    EDxgiFormat m_Typed;
    EDxgiFormat m_Typeless;
};

// typed, typeless; one row per engine format code
const SDxgiFormats kDxgiFormats[] = {
    {EDxgiFormat::UNKNOWN, EDxgiFormat::UNKNOWN},                           // 0 "Unknown"
    {EDxgiFormat::BC1_UNORM, EDxgiFormat::BC1_TYPELESS},                    // 1 "DXT1"
    {EDxgiFormat::BC1_UNORM_SRGB, EDxgiFormat::BC1_TYPELESS},               // 2 "DXT1_sRGB"
    {EDxgiFormat::BC2_UNORM, EDxgiFormat::BC2_TYPELESS},                    // 3 "DXT3"
    {EDxgiFormat::BC2_UNORM_SRGB, EDxgiFormat::BC2_TYPELESS},               // 4 "DXT3_sRGB"
    {EDxgiFormat::BC3_UNORM, EDxgiFormat::BC3_TYPELESS},                    // 5 "DXT5"
    {EDxgiFormat::BC3_UNORM_SRGB, EDxgiFormat::BC3_TYPELESS},               // 6 "DXT5_sRGB"
    {EDxgiFormat::BC6H_UF16, EDxgiFormat::BC6H_TYPELESS},                   // 7 "BC6H_UF16"
    {EDxgiFormat::BC6H_SF16, EDxgiFormat::BC6H_TYPELESS},                   // 8 "BC6H_SF16"
    {EDxgiFormat::B5G6R5_UNORM, EDxgiFormat::UNKNOWN},                      // 9 "B5G6R5_UNORM"
    {EDxgiFormat::B5G5R5A1_UNORM, EDxgiFormat::UNKNOWN},                    // 10 "B5G5R5A1_UNORM"
    {EDxgiFormat::UNKNOWN, EDxgiFormat::UNKNOWN},                           // 11 "B5G5R5X1_UNORM"
    {EDxgiFormat::A8_UNORM, EDxgiFormat::UNKNOWN},                          // 12 "A8_UNORM"
    {EDxgiFormat::R8_UNORM, EDxgiFormat::R8_TYPELESS},                      // 13 "R8_UNORM"
    {EDxgiFormat::R8G8_UNORM, EDxgiFormat::R8G8_TYPELESS},                  // 14 "R8G8_UNORM"
    {EDxgiFormat::R8G8B8A8_UNORM, EDxgiFormat::R8G8B8A8_TYPELESS},          // 15 "R8G8B8A8_UNORM"
    {EDxgiFormat::R8G8B8A8_UNORM_SRGB, EDxgiFormat::R8G8B8A8_TYPELESS},     // 16 "R8G8B8A8_UNORM_sRGB"
    {EDxgiFormat::R8_SNORM, EDxgiFormat::R8_TYPELESS},                      // 17 "R8_SNORM"
    {EDxgiFormat::R8G8_SNORM, EDxgiFormat::R8G8_TYPELESS},                  // 18 "R8G8_SNORM"
    {EDxgiFormat::R8G8B8A8_SNORM, EDxgiFormat::R8G8B8A8_TYPELESS},          // 19 "R8G8B8A8_SNORM"
    {EDxgiFormat::R8_UINT, EDxgiFormat::R8_TYPELESS},                       // 20 "R8_UINT"
    {EDxgiFormat::R8G8_UINT, EDxgiFormat::R8G8_TYPELESS},                   // 21 "R8G8_UINT"
    {EDxgiFormat::R8G8B8A8_UINT, EDxgiFormat::R8G8B8A8_TYPELESS},           // 22 "R8G8B8A8_UINT"
    {EDxgiFormat::R8_SINT, EDxgiFormat::R8_TYPELESS},                       // 23 "R8_SINT"
    {EDxgiFormat::R8G8_SINT, EDxgiFormat::R8G8_TYPELESS},                   // 24 "R8G8_SINT"
    {EDxgiFormat::R8G8B8A8_SINT, EDxgiFormat::R8G8B8A8_TYPELESS},           // 25 "R8G8B8A8_SINT"
    {EDxgiFormat::UNKNOWN, EDxgiFormat::UNKNOWN},                           // 26 "B8G8R8_UNORM"
    {EDxgiFormat::UNKNOWN, EDxgiFormat::UNKNOWN},                           // 27 "B8G8R8_UNORM_sRGB"
    {EDxgiFormat::B8G8R8A8_UNORM, EDxgiFormat::B8G8R8A8_TYPELESS},          // 28 "B8G8R8A8_UNORM"
    {EDxgiFormat::B8G8R8A8_UNORM_SRGB, EDxgiFormat::B8G8R8A8_TYPELESS},     // 29 "B8G8R8A8_UNORM_sRGB"
    {EDxgiFormat::B8G8R8X8_UNORM, EDxgiFormat::B8G8R8X8_TYPELESS},          // 30 "B8G8R8X8_UNORM"
    {EDxgiFormat::B8G8R8X8_UNORM_SRGB, EDxgiFormat::B8G8R8X8_TYPELESS},     // 31 "B8G8R8X8_UNORM_sRGB"
    {EDxgiFormat::R16_UNORM, EDxgiFormat::R16_TYPELESS},                    // 32 "R16_UNORM"
    {EDxgiFormat::R16G16_UNORM, EDxgiFormat::R16G16_TYPELESS},              // 33 "R16G16_UNORM"
    {EDxgiFormat::R16G16B16A16_UNORM, EDxgiFormat::R16G16B16A16_TYPELESS},  // 34 "R16G16B16A16_UNORM"
    {EDxgiFormat::R16_SNORM, EDxgiFormat::R16_TYPELESS},                    // 35 "R16_SNORM"
    {EDxgiFormat::R16G16_SNORM, EDxgiFormat::R16G16_TYPELESS},              // 36 "R16G16_SNORM"
    {EDxgiFormat::R16G16B16A16_SNORM, EDxgiFormat::R16G16B16A16_TYPELESS},  // 37 "R16G16B16A16_SNORM"
    {EDxgiFormat::R16_UINT, EDxgiFormat::R16_TYPELESS},                     // 38 "R16_UINT"
    {EDxgiFormat::R16G16_UINT, EDxgiFormat::R16G16_TYPELESS},               // 39 "R16G16_UINT"
    {EDxgiFormat::R16G16B16A16_UINT, EDxgiFormat::R16G16B16A16_TYPELESS},   // 40 "R16G16B16A16_UINT"
    {EDxgiFormat::R16_SINT, EDxgiFormat::R16_TYPELESS},                     // 41 "R16_SINT"
    {EDxgiFormat::R16G16_SINT, EDxgiFormat::R16G16_TYPELESS},               // 42 "R16G16_SINT"
    {EDxgiFormat::R16G16B16A16_SINT, EDxgiFormat::R16G16B16A16_TYPELESS},   // 43 "R16G16B16A16_SINT"
    {EDxgiFormat::R16_FLOAT, EDxgiFormat::R16_TYPELESS},                    // 44 "R16_FLOAT"
    {EDxgiFormat::R16G16_FLOAT, EDxgiFormat::R16G16_TYPELESS},              // 45 "R16G16_FLOAT"
    {EDxgiFormat::R16G16B16A16_FLOAT, EDxgiFormat::R16G16B16A16_TYPELESS},  // 46 "R16G16B16A16_FLOAT"
    {EDxgiFormat::R32_UINT, EDxgiFormat::R32_TYPELESS},                     // 47 "R32_UINT"
    {EDxgiFormat::R32G32_UINT, EDxgiFormat::R32G32_TYPELESS},               // 48 "R32G32_UINT"
    {EDxgiFormat::R32G32B32_UINT, EDxgiFormat::R32G32B32_TYPELESS},         // 49 "R32G32B32_UINT"
    {EDxgiFormat::R32G32B32A32_UINT, EDxgiFormat::R32G32B32A32_TYPELESS},   // 50 "R32G32B32A32_UINT"
    {EDxgiFormat::R32_SINT, EDxgiFormat::R32_TYPELESS},                     // 51 "R32_SINT"
    {EDxgiFormat::R32G32_SINT, EDxgiFormat::R32G32_TYPELESS},               // 52 "R32G32_SINT"
    {EDxgiFormat::R32G32B32_SINT, EDxgiFormat::R32G32B32_TYPELESS},         // 53 "R32G32B32_SINT"
    {EDxgiFormat::R32G32B32A32_SINT, EDxgiFormat::R32G32B32A32_TYPELESS},   // 54 "R32G32B32A32_SINT"
    {EDxgiFormat::R32_FLOAT, EDxgiFormat::R32_TYPELESS},                    // 55 "R32_FLOAT"
    {EDxgiFormat::R32G32_FLOAT, EDxgiFormat::R32G32_TYPELESS},              // 56 "R32G32_FLOAT"
    {EDxgiFormat::R32G32B32_FLOAT, EDxgiFormat::R32G32B32_TYPELESS},        // 57 "R32G32B32_FLOAT"
    {EDxgiFormat::R32G32B32A32_FLOAT, EDxgiFormat::R32G32B32A32_TYPELESS},  // 58 "R32G32B32A32_FLOAT"
    {EDxgiFormat::D16_UNORM, EDxgiFormat::R16_TYPELESS},                    // 59 "D16_UNORM"
    {EDxgiFormat::D24_UNORM_S8_UINT, EDxgiFormat::R24G8_TYPELESS},          // 60 "D24_UNORM_S8_UINT"
    {EDxgiFormat::D32_FLOAT, EDxgiFormat::R32_TYPELESS},                    // 61 "D32_FLOAT"
    {EDxgiFormat::D32_FLOAT_S8X24_UINT, EDxgiFormat::R32G8X24_TYPELESS},    // 62 "D32_FLOAT_S8_UINT"
    {EDxgiFormat::R24_UNORM_X8_TYPELESS, EDxgiFormat::UNKNOWN},             // 63 "R24X8_UNORM"
    {EDxgiFormat::X24_TYPELESS_G8_UINT, EDxgiFormat::UNKNOWN},              // 64 "X24G8_UINT"
    {EDxgiFormat::R32_FLOAT_X8X24_TYPELESS, EDxgiFormat::UNKNOWN},          // 65 "R32X8X24_FLOAT"
    {EDxgiFormat::X32_TYPELESS_G8X24_UINT, EDxgiFormat::UNKNOWN},           // 66 "X32G8X24_UINT"
};
static_assert(std::size(kDxgiFormats) == GFX_FORMAT_COUNT, "one row per format code");

const SDxgiFormats& RowOf(EGfxFormat format)
{
    const int32_t id = static_cast<int32_t>(format);
    return id >= 0 && id < GFX_FORMAT_COUNT ? kDxgiFormats[id] : kDxgiFormats[0];
}
}  // namespace

EDxgiFormat GetDXGIFormat(EGfxFormat format)
{
    return RowOf(format).m_Typed;
}

EDxgiFormat GetDXGITypelessFormat(EGfxFormat format)
{
    return RowOf(format).m_Typeless;
}
