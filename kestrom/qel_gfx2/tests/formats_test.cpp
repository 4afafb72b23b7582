#include "DX11/gfx_dx11_formats.h"
#include "OpenGL4/gfx_gl4_formats.h"
#include "gfx_types.h"

#include <gtest/gtest.h>

#include <GL/glew.h>

TEST(FormatTable, RowsCarryNameBlockSizeSrgbAndBits)
{
    struct SCase
    {
        EGfxFormat m_Format;
        const char* m_Name;
        uint8_t m_BlockBytes;
        bool m_Srgb;
        uint32_t m_BitsPerPixel;
    };
    const SCase cases[] = {
        {EGfxFormat::Unknown, "Unknown", 0, false, 0},
        {EGfxFormat::DXT1, "DXT1", 8, false, 4},
        {EGfxFormat::DXT1_sRGB, "DXT1_sRGB", 8, true, 4},
        {EGfxFormat::DXT5_sRGB, "DXT5_sRGB", 16, true, 8},
        {EGfxFormat::BC6H_SF16, "BC6H_SF16", 16, false, 8},
        {EGfxFormat::B5G5R5X1_UNORM, "B5G5R5X1_UNORM", 1, false, 16},
        {EGfxFormat::R8G8B8A8_UNORM_sRGB, "R8G8B8A8_UNORM_sRGB", 1, true, 32},
        {EGfxFormat::B8G8R8_UNORM_sRGB, "B8G8R8_UNORM_sRGB", 1, true, 24},
        {EGfxFormat::R32G32B32_FLOAT, "R32G32B32_FLOAT", 1, false, 96},
        {EGfxFormat::D32_FLOAT_S8_UINT, "D32_FLOAT_S8_UINT", 1, false, 0},
        {EGfxFormat::X32G8X24_UINT, "X32G8X24_UINT", 1, false, 0},
        {EGfxFormat::R32X8X24_FLOAT, "R32X8X24_FLOAT", 1, false, 0},
        {EGfxFormat::D24_UNORM_S8_UINT, "D24_UNORM_S8_UINT", 1, false, 32},
        {EGfxFormat::R16G16B16A16_FLOAT, "R16G16B16A16_FLOAT", 1, false, 64},
        {EGfxFormat::R32G32B32A32_UINT, "R32G32B32A32_UINT", 1, false, 128},
        {EGfxFormat::D16_UNORM, "D16_UNORM", 1, false, 16},
        {static_cast<EGfxFormat>(67), "Unknown", 0, false, 0},
        {static_cast<EGfxFormat>(-1), "Unknown", 0, false, 0},
    };
    for (const SCase& c : cases)
    {
        const SGfxFormatInfo& info = GetFormatInfo(c.m_Format);
        EXPECT_STREQ(GetFormatName(c.m_Format), c.m_Name);
        EXPECT_EQ(info.m_BlockBytes, c.m_BlockBytes) << c.m_Name;
        EXPECT_EQ(IsFormatSrgb(c.m_Format), c.m_Srgb) << c.m_Name;
        EXPECT_EQ(IsFormatCompressed(c.m_Format), c.m_BlockBytes >= 2) << c.m_Name;
        EXPECT_EQ(GetFormatBitsPerPixel(c.m_Format), c.m_BitsPerPixel) << c.m_Name;
    }
    // The rows stand in code order.
    for (int32_t id = 0; id < GFX_FORMAT_COUNT; ++id)
        EXPECT_EQ(GetFormatInfo(static_cast<EGfxFormat>(id)).m_Id, static_cast<uint32_t>(id));
    EXPECT_TRUE(IsDepthFormat(EGfxFormat::D16_UNORM));
    EXPECT_TRUE(IsDepthFormat(EGfxFormat::D32_FLOAT_S8_UINT));
    EXPECT_FALSE(IsDepthFormat(EGfxFormat::R24X8_UNORM));
    EXPECT_FALSE(IsDepthFormat(EGfxFormat::R32G32B32A32_FLOAT));
}

TEST(FormatTable, TranslatesToOpenGlAndDxgi)
{
    struct SCase
    {
        EGfxFormat m_Format;
        GLenum m_Internal;
        GLenum m_PixelFormat;
        GLenum m_PixelType;
        EDxgiFormat m_Typed;
        EDxgiFormat m_Typeless;
    };
    const SCase cases[] = {
        {EGfxFormat::R8G8B8A8_UNORM_sRGB, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, EDxgiFormat::R8G8B8A8_UNORM_SRGB,
         EDxgiFormat::R8G8B8A8_TYPELESS},
        {EGfxFormat::B5G5R5X1_UNORM, GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_5_5_5_1, EDxgiFormat::UNKNOWN,
         EDxgiFormat::UNKNOWN},
        {EGfxFormat::DXT1_sRGB, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, GL_INVALID_ENUM, GL_FLOAT,
         EDxgiFormat::BC1_UNORM_SRGB, EDxgiFormat::BC1_TYPELESS},
        {EGfxFormat::D32_FLOAT_S8_UINT, GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV,
         EDxgiFormat::D32_FLOAT_S8X24_UINT, EDxgiFormat::R32G8X24_TYPELESS},
        {EGfxFormat::Unknown, GL_INVALID_VALUE, GL_INVALID_VALUE, GL_FLOAT, EDxgiFormat::UNKNOWN, EDxgiFormat::UNKNOWN},
        {EGfxFormat::R24X8_UNORM, GL_INVALID_VALUE, GL_INVALID_VALUE, GL_FLOAT, EDxgiFormat::R24_UNORM_X8_TYPELESS,
         EDxgiFormat::UNKNOWN},
    };
    for (const SCase& c : cases)
    {
        const int32_t id = static_cast<int32_t>(c.m_Format);
        EXPECT_EQ(GetGLInternalFormat(id - 1), c.m_Internal) << GetFormatName(c.m_Format);
        EXPECT_EQ(GetGLPixelFormat(c.m_Format), c.m_PixelFormat) << GetFormatName(c.m_Format);
        EXPECT_EQ(GetGLPixelType(c.m_Format), c.m_PixelType) << GetFormatName(c.m_Format);
        EXPECT_EQ(GetDXGIFormat(c.m_Format), c.m_Typed) << GetFormatName(c.m_Format);
        EXPECT_EQ(GetDXGITypelessFormat(c.m_Format), c.m_Typeless) << GetFormatName(c.m_Format);
    }
    // Vertex colours in BGRA order; three-component floats.
    EXPECT_EQ(GetGLComponentCount(EGfxFormat::B8G8R8A8_UNORM), GL_BGRA);
    EXPECT_EQ(GetGLComponentCount(EGfxFormat::R32G32B32_FLOAT), 3);
    EXPECT_EQ(GetGLComponentCount(EGfxFormat::D16_UNORM), 4);
    // Internal formats end at id 62.
    EXPECT_EQ(GetGLInternalFormat(62 - 1), static_cast<uint32_t>(GL_DEPTH32F_STENCIL8));
    EXPECT_EQ(GetGLInternalFormat(63 - 1), static_cast<uint32_t>(GL_INVALID_VALUE));
    EXPECT_EQ(GetGLInternalFormat(-1), static_cast<uint32_t>(GL_INVALID_VALUE));
}

TEST(Vendors, NamesAndPciIds)
{
    EXPECT_STREQ(GetVendorName(static_cast<int32_t>(EGfxVendor::NVIDIA)), "nVidia");
    EXPECT_STREQ(GetVendorName(static_cast<int32_t>(EGfxVendor::Microsoft)), "Microsoft");
    EXPECT_STREQ(GetVendorName(0), "Unknown");
    EXPECT_STREQ(GetVendorName(9), "Unknown");
    EXPECT_EQ(GetVendorFromPciId(0x10DE), EGfxVendor::NVIDIA);
    EXPECT_EQ(GetVendorFromPciId(0x1002), EGfxVendor::AMD);
    EXPECT_EQ(GetVendorFromPciId(0x8086), EGfxVendor::Intel);
    EXPECT_EQ(GetVendorFromPciId(0x1414), EGfxVendor::Microsoft);
    EXPECT_EQ(GetVendorFromPciId(0x5143), EGfxVendor::Other);
}

TEST(FormatTable, SrgbTwins)
{
    struct SCase
    {
        EGfxFormat m_Format;
        EGfxFormat m_Twin;
    };
    const SCase cases[] = {
        {EGfxFormat::DXT1, EGfxFormat::DXT1_sRGB},
        {EGfxFormat::DXT3, EGfxFormat::DXT3_sRGB},
        {EGfxFormat::DXT5, EGfxFormat::DXT5_sRGB},
        {EGfxFormat::R8G8B8A8_UNORM, EGfxFormat::R8G8B8A8_UNORM_sRGB},
        {EGfxFormat::B8G8R8_UNORM, EGfxFormat::B8G8R8_UNORM_sRGB},
        {EGfxFormat::B8G8R8A8_UNORM, EGfxFormat::B8G8R8A8_UNORM_sRGB},
        {EGfxFormat::B8G8R8X8_UNORM, EGfxFormat::B8G8R8X8_UNORM_sRGB},
        // Everything else, the twins themselves included, stays.
        {EGfxFormat::DXT1_sRGB, EGfxFormat::DXT1_sRGB},
        {EGfxFormat::BC6H_UF16, EGfxFormat::BC6H_UF16},
        {EGfxFormat::R16G16B16A16_FLOAT, EGfxFormat::R16G16B16A16_FLOAT},
        {EGfxFormat::Unknown, EGfxFormat::Unknown},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(GetSrgbFormat(c.m_Format), c.m_Twin) << GetFormatName(c.m_Format);
        EXPECT_EQ(IsFormatSrgb(GetSrgbFormat(c.m_Format)), c.m_Twin != c.m_Format || IsFormatSrgb(c.m_Format))
            << GetFormatName(c.m_Format);
    }
}
