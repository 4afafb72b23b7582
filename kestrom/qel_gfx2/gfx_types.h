// The graphics layer's small shared types: the format codes with their table, the render types and the GPU vendors.
#pragma once

#include <cstdint>

// Texture, vertex-element and index formats; the codes are fixed (texture files and layouts name them).
enum class EGfxFormat : int32_t
{
    Unknown = 0,
    DXT1,
    DXT1_sRGB,
    DXT3,
    DXT3_sRGB,
    DXT5,
    DXT5_sRGB,
    BC6H_UF16,
    BC6H_SF16,
    B5G6R5_UNORM,
    B5G5R5A1_UNORM,
    B5G5R5X1_UNORM,
    A8_UNORM,
    R8_UNORM,
    R8G8_UNORM,
    R8G8B8A8_UNORM,
    R8G8B8A8_UNORM_sRGB,
    R8_SNORM,
    R8G8_SNORM,
    R8G8B8A8_SNORM,
    R8_UINT,
    R8G8_UINT,
    R8G8B8A8_UINT,
    R8_SINT,
    R8G8_SINT,
    R8G8B8A8_SINT,
    B8G8R8_UNORM,
    B8G8R8_UNORM_sRGB,
    B8G8R8A8_UNORM,
    B8G8R8A8_UNORM_sRGB,
    B8G8R8X8_UNORM,
    B8G8R8X8_UNORM_sRGB,
    R16_UNORM,
    R16G16_UNORM,
    R16G16B16A16_UNORM,
    R16_SNORM,
    R16G16_SNORM,
    R16G16B16A16_SNORM,
    R16_UINT,
    R16G16_UINT,
    R16G16B16A16_UINT,
    R16_SINT,
    R16G16_SINT,
    R16G16B16A16_SINT,
    R16_FLOAT,
    R16G16_FLOAT,
    R16G16B16A16_FLOAT,
    R32_UINT,
    R32G32_UINT,
    R32G32B32_UINT,
    R32G32B32A32_UINT,
    R32_SINT,
    R32G32_SINT,
    R32G32B32_SINT,
    R32G32B32A32_SINT,
    R32_FLOAT,
    R32G32_FLOAT,
    R32G32B32_FLOAT,
    R32G32B32A32_FLOAT,
    D16_UNORM,
    D24_UNORM_S8_UINT,
    D32_FLOAT,
    D32_FLOAT_S8_UINT,
    R24X8_UNORM,
    X24G8_UINT,
    R32X8X24_FLOAT,
    X32G8X24_UINT,
};

constexpr int32_t GFX_FORMAT_COUNT = 67;

// One row of the format table.
struct SGfxFormatInfo
{
    uint32_t m_Id;
    uint8_t m_BlockBytes;  // 8 or 16 for the block-compressed formats, 1 for the others, 0 for "Unknown"
    uint8_t m_Srgb;
    uint8_t m_BitsPerPixel;
    const char* m_Name;
};

// The row of a format; codes outside the table give the "Unknown" row.
const SGfxFormatInfo& GetFormatInfo(EGfxFormat format);
const char* GetFormatName(EGfxFormat format);
bool IsFormatSrgb(EGfxFormat format);
bool IsFormatCompressed(EGfxFormat format);
// 0 for "Unknown"; 4 or 8 for the block-compressed formats.
uint32_t GetFormatBitsPerPixel(EGfxFormat format);
// The depth formats D16_UNORM to D32_FLOAT_S8_UINT.
bool IsDepthFormat(EGfxFormat format);

// Texture kinds of a pixel buffer.
enum class EGfxTextureType : int32_t
{
    Texture1D = 0,
    Texture2D = 1,
    Texture2DArray = 2,
    Texture3D = 3,
    TextureCube = 4,
};

// Bind flags of a pixel buffer.
constexpr int32_t GFX_BIND_SHADER_RESOURCE = 1;
constexpr int32_t GFX_BIND_RENDER_TARGET = 2;
constexpr int32_t GFX_BIND_DEPTH_STENCIL = 4;

enum class EGfxVendor : int32_t
{
    Other = 0,
    NVIDIA = 1,
    AMD = 2,
    Intel = 3,
    Microsoft = 4,
};

// "Unknown", "nVidia", "AMD", "Intel", "Microsoft"; any other value "Unknown".
const char* GetVendorName(int32_t vendor);
// The vendor of a PCI vendor id; Other for ids the table does not know.
EGfxVendor GetVendorFromPciId(uint32_t pciVendorId);
