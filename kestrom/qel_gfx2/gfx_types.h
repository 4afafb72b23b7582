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
    const char* m_Name;
};

// The row of a format; codes outside the table give the "Unknown" row.
const SGfxFormatInfo& GetFormatInfo(EGfxFormat format);
const char* GetFormatName(EGfxFormat format);
bool IsFormatSrgb(EGfxFormat format);
bool IsFormatCompressed(EGfxFormat format);
// Bits per pixel: 4 or 8 for the block-compressed formats; 0 for "Unknown", for the formats with a stencil part
// beside a 32-bit float and for codes outside the table.
uint32_t GetFormatBitsPerPixel(EGfxFormat format);
// The "_sRGB" twin of DXT1, DXT3, DXT5, R8G8B8A8_UNORM, B8G8R8_UNORM, B8G8R8A8_UNORM and B8G8R8X8_UNORM; every other
// format as it is.
EGfxFormat GetSrgbFormat(EGfxFormat format);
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

// The codes of the state names that shader files write; the property records hold them as int32.
enum class EGfxFilter : int32_t
{
    Point = 0,
    Linear = 1,
};

enum class EGfxSampleMode : int32_t
{
    Wrap = 0,
    Mirror = 1,
    Clamp = 2,
    Border = 3,
    MirrorOnce = 4,
};

enum class EGfxBlendFactor : int32_t
{
    Zero = 0,
    One = 1,
    SrcColor = 2,
    InvSrcColor = 3,
    SrcAlpha = 4,
    InvSrcAlpha = 5,
    DestAlpha = 6,
    InvDestAlpha = 7,
    DestColor = 8,
    InvDestColor = 9,
    SrcAlphaSat = 10,
    BlendFactor = 11,
    InvBlendFactor = 12,
    Src1Color = 13,
    InvSrc1Color = 14,
    Src1Alpha = 15,
    InvSrc1Alpha = 16,
};

enum class EGfxBlendOp : int32_t
{
    Add = 0,
    Subtract = 1,
    ReverseSubtract = 2,
    Min = 3,
    Max = 4,
};

// Bits of a colour write mask.
constexpr uint32_t GFX_WRITE_RED = 1;
constexpr uint32_t GFX_WRITE_GREEN = 2;
constexpr uint32_t GFX_WRITE_BLUE = 4;
constexpr uint32_t GFX_WRITE_ALPHA = 8;
constexpr uint32_t GFX_WRITE_ALL = 15;

enum class EGfxComparison : int32_t
{
    Never = 0,
    Always = 1,
    Equal = 2,
    NotEqual = 3,
    Less = 4,
    LessEqual = 5,
    Greater = 6,
    GreaterEqual = 7,
};

enum class EGfxSamplerType : int32_t
{
    Regular = 0,
    Compare = 1,
};

enum class EGfxStencilOp : int32_t
{
    Keep = 0,
    Zero = 1,
    Replace = 2,
    IncrSat = 3,
    DecrSat = 4,
    Invert = 5,
    Incr = 6,
    Decr = 7,
};

enum class EGfxFillMode : int32_t
{
    Wireframe = 0,
    Solid = 1,
};

enum class EGfxCullMode : int32_t
{
    None = 0,
    Front = 1,
    Back = 2,
};

// The parsers of the state names: the name is compared without regard to letter case, and the code of the first
// matching name is written. A name that matches none is logged with the kind of value and leaves the destination
// as it was. The two that return a value return the code written, or -1 when nothing matched.
int32_t ParseFilterType(const char* name, int32_t* out);
int32_t ParseSampleMode(const char* name, int32_t* out);
void ParseTextureType(const char* name, int32_t* out);
void ParseBlendFactor(const char* name, int32_t* out);
void ParseBlendOp(const char* name, int32_t* out);
void ParseComparison(const char* name, int32_t* out);
void ParseSamplerType(const char* name, int32_t* out);
void ParseStencilOp(const char* name, int32_t* out);
void ParseFillMode(const char* name, int32_t* out);
void ParseCullMode(const char* name, int32_t* out);
// The sum of 1, 2, 4 and 8 for each of "RED", "GREEN", "BLUE" and "ALPHA" found anywhere in the text (any letter
// case), or 15 when it holds "ALL"; 0 when it names no channel. Never logs.
void ParseColorWriteMask(const char* text, uint32_t* out);
