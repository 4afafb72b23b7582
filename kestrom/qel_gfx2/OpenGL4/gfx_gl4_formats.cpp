#include "OpenGL4/gfx_gl4_formats.h"

#include <GL/glew.h>

#include <iterator>

namespace
{
struct SGlFormat
{
    GLenum m_InternalFormat;
    GLenum m_PixelFormat;
    GLenum m_PixelType;
    GLint m_Components;
};

// internal format, pixel format, pixel type, components; one row per engine format code
const SGlFormat kGlFormats[] = {
    {GL_INVALID_VALUE, GL_INVALID_VALUE, GL_FLOAT, 4},                               // 0 "Unknown"
    {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_INVALID_ENUM, GL_FLOAT, 4},                // 1 "DXT1"
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, GL_INVALID_ENUM, GL_FLOAT, 4},          // 2 "DXT1_sRGB"
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_INVALID_ENUM, GL_FLOAT, 4},                // 3 "DXT3"
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, GL_INVALID_ENUM, GL_FLOAT, 4},          // 4 "DXT3_sRGB"
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_INVALID_ENUM, GL_FLOAT, 4},                // 5 "DXT5"
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, GL_INVALID_ENUM, GL_FLOAT, 4},          // 6 "DXT5_sRGB"
    {GL_INVALID_VALUE, GL_INVALID_VALUE, GL_FLOAT, 4},                               // 7 "BC6H_UF16"
    {GL_INVALID_VALUE, GL_INVALID_VALUE, GL_FLOAT, 4},                               // 8 "BC6H_SF16"
    {GL_RGB, GL_BGR, GL_UNSIGNED_SHORT_5_6_5, 4},                                    // 9 "B5G6R5_UNORM"
    {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_5_5_5_1, 4},                             // 10 "B5G5R5A1_UNORM"
    {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_5_5_5_1, 4},                                // 11 "B5G5R5X1_UNORM"
    {GL_INVALID_VALUE, GL_INVALID_VALUE, GL_FLOAT, 4},                               // 12 "A8_UNORM"
    {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1},                                            // 13 "R8_UNORM"
    {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2},                                            // 14 "R8G8_UNORM"
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4},                                        // 15 "R8G8B8A8_UNORM"
    {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 4},                                 // 16 "R8G8B8A8_UNORM_sRGB"
    {GL_R8_SNORM, GL_RED, GL_BYTE, 1},                                               // 17 "R8_SNORM"
    {GL_RG8_SNORM, GL_RG, GL_BYTE, 2},                                               // 18 "R8G8_SNORM"
    {GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, 4},                                           // 19 "R8G8B8A8_SNORM"
    {GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, 1},                                  // 20 "R8_UINT"
    {GL_RG8UI, GL_RG_INTEGER, GL_UNSIGNED_BYTE, 2},                                  // 21 "R8G8_UINT"
    {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 4},                              // 22 "R8G8B8A8_UINT"
    {GL_R8I, GL_RED_INTEGER, GL_BYTE, 1},                                            // 23 "R8_SINT"
    {GL_RG8I, GL_RG_INTEGER, GL_BYTE, 2},                                            // 24 "R8G8_SINT"
    {GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE, 4},                                        // 25 "R8G8B8A8_SINT"
    {GL_INVALID_VALUE, GL_INVALID_VALUE, GL_FLOAT, 4},                               // 26 "B8G8R8_UNORM"
    {GL_INVALID_VALUE, GL_INVALID_VALUE, GL_FLOAT, 4},                               // 27 "B8G8R8_UNORM_sRGB"
    {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, GL_BGRA},                                  // 28 "B8G8R8A8_UNORM"
    {GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, 4},                                 // 29 "B8G8R8A8_UNORM_sRGB"
    {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4},                                        // 30 "B8G8R8X8_UNORM"
    {GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, 4},                                 // 31 "B8G8R8X8_UNORM_sRGB"
    {GL_R16, GL_RED, GL_UNSIGNED_SHORT, 1},                                          // 32 "R16_UNORM"
    {GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 2},                                          // 33 "R16G16_UNORM"
    {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 4},                                      // 34 "R16G16B16A16_UNORM"
    {GL_R16_SNORM, GL_RED, GL_SHORT, 1},                                             // 35 "R16_SNORM"
    {GL_RG16_SNORM, GL_RG, GL_SHORT, 2},                                             // 36 "R16G16_SNORM"
    {GL_RGBA16_SNORM, GL_RGBA, GL_SHORT, 4},                                         // 37 "R16G16B16A16_SNORM"
    {GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, 1},                                // 38 "R16_UINT"
    {GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT, 2},                                // 39 "R16G16_UINT"
    {GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, 4},                            // 40 "R16G16B16A16_UINT"
    {GL_R16I, GL_RED_INTEGER, GL_SHORT, 1},                                          // 41 "R16_SINT"
    {GL_RG16I, GL_RG_INTEGER, GL_SHORT, 2},                                          // 42 "R16G16_SINT"
    {GL_RGBA16I, GL_RGBA_INTEGER, GL_SHORT, 4},                                      // 43 "R16G16B16A16_SINT"
    {GL_R16F, GL_RED, GL_HALF_FLOAT, 1},                                             // 44 "R16_FLOAT"
    {GL_RG16F, GL_RG, GL_HALF_FLOAT, 2},                                             // 45 "R16G16_FLOAT"
    {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 4},                                         // 46 "R16G16B16A16_FLOAT"
    {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, 1},                                  // 47 "R32_UINT"
    {GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT, 2},                                  // 48 "R32G32_UINT"
    {GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_INT, 3},                                // 49 "R32G32B32_UINT"
    {GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 4},                              // 50 "R32G32B32A32_UINT"
    {GL_R32I, GL_RED_INTEGER, GL_INT, 1},                                            // 51 "R32_SINT"
    {GL_RG32I, GL_RG_INTEGER, GL_INT, 2},                                            // 52 "R32G32_SINT"
    {GL_RGB32I, GL_RGB_INTEGER, GL_INT, 3},                                          // 53 "R32G32B32_SINT"
    {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, 4},                                        // 54 "R32G32B32A32_SINT"
    {GL_R32F, GL_RED, GL_FLOAT, 1},                                                  // 55 "R32_FLOAT"
    {GL_RG32F, GL_RG, GL_FLOAT, 2},                                                  // 56 "R32G32_FLOAT"
    {GL_RGB32F, GL_RGB, GL_FLOAT, 3},                                                // 57 "R32G32B32_FLOAT"
    {GL_RGBA32F, GL_RGBA, GL_FLOAT, 4},                                              // 58 "R32G32B32A32_FLOAT"
    {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 4},                // 59 "D16_UNORM"
    {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4},                // 60 "D24_UNORM_S8_UINT"
    {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4},                        // 61 "D32_FLOAT"
    {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 4},  // 62 "D32_FLOAT_S8_UINT"
    {GL_INVALID_VALUE, GL_INVALID_VALUE, GL_FLOAT, 4},                               // 63 "R24X8_UNORM"
    {GL_INVALID_VALUE, GL_INVALID_VALUE, GL_FLOAT, 4},                               // 64 "X24G8_UINT"
    {GL_INVALID_VALUE, GL_INVALID_VALUE, GL_FLOAT, 4},                               // 65 "R32X8X24_FLOAT"
    {GL_INVALID_VALUE, GL_INVALID_VALUE, GL_FLOAT, 4},                               // 66 "X32G8X24_UINT"
};
static_assert(std::size(kGlFormats) == GFX_FORMAT_COUNT, "one row per format code");

constexpr int32_t kLastGlInternalFormatId = 62;

const SGlFormat& RowOf(EGfxFormat format)
{
    const int32_t id = static_cast<int32_t>(format);
    return id >= 0 && id < GFX_FORMAT_COUNT ? kGlFormats[id] : kGlFormats[0];
}
}  // namespace

uint32_t GetGLInternalFormat(int32_t formatIdMinusOne)
{
    const int32_t id = formatIdMinusOne + 1;
    return id >= 1 && id <= kLastGlInternalFormatId ? kGlFormats[id].m_InternalFormat : GL_INVALID_VALUE;
}

uint32_t GetGLPixelFormat(EGfxFormat format)
{
    return RowOf(format).m_PixelFormat;
}

uint32_t GetGLPixelType(EGfxFormat format)
{
    return RowOf(format).m_PixelType;
}

int32_t GetGLComponentCount(EGfxFormat format)
{
    return RowOf(format).m_Components;
}

bool IsGLFormatNormalized(EGfxFormat format)
{
    switch (format)
    {
    case EGfxFormat::R8_UNORM:
    case EGfxFormat::R8G8_UNORM:
    case EGfxFormat::R8G8B8A8_UNORM:
    case EGfxFormat::R8_SNORM:
    case EGfxFormat::R8G8_SNORM:
    case EGfxFormat::R8G8B8A8_SNORM:
    case EGfxFormat::B8G8R8A8_UNORM:
    case EGfxFormat::R16_UNORM:
    case EGfxFormat::R16G16_UNORM:
    case EGfxFormat::R16G16B16A16_UNORM:
    case EGfxFormat::R16_SNORM:
    case EGfxFormat::R16G16_SNORM:
    case EGfxFormat::R16G16B16A16_SNORM: return true;
    default: return false;
    }
}

bool IsGLFormatInteger(EGfxFormat format)
{
    switch (GetGLPixelFormat(format))
    {
    case GL_RED_INTEGER:
    case GL_RG_INTEGER:
    case GL_RGB_INTEGER:
    case GL_RGBA_INTEGER: return true;
    default: return false;
    }
}
