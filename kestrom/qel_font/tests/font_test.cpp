#include "log/qel_log.h"
#include "qel_font.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

namespace
{
// FreeType's own rendering of the code, as a reference for the font's.
struct SReferenceGlyph
{
    int32_t m_Width = 0;
    int32_t m_Rows = 0;
    std::vector<uint8_t> m_Pixels;
};

SReferenceGlyph RenderWithFreeType(uint32_t code, int32_t size)
{
    SReferenceGlyph glyph;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Face(library, kDebugFontPath, 0, &face), 0);
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
    EXPECT_EQ(FT_Load_Char(face, code, FT_LOAD_RENDER), 0);
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    glyph.m_Width = static_cast<int32_t>(bitmap.width);
    glyph.m_Rows = static_cast<int32_t>(bitmap.rows);
    for (int32_t row = 0; row < glyph.m_Rows; ++row)
        glyph.m_Pixels.insert(glyph.m_Pixels.end(), bitmap.buffer + row * bitmap.pitch,
                              bitmap.buffer + row * bitmap.pitch + glyph.m_Width);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return glyph;
}
}  // namespace

TEST(QelFont, CoverageGlyphsAreFreeTypesBitmapsInsideABlankBorder)
{
    CQelFont* font = GetFontLibrary().FindFont(kDebugFontName);
    ASSERT_NE(font, nullptr) << "the debug font comes from the fonts-dejavu-core package";
    EXPECT_EQ(font->GetSize(), kDebugFontSize);
    const int32_t border = kFontGlyphBorder;
    for (const uint32_t code : {65u, 193u, 103u, 0x416u})
    {
        const SReferenceGlyph reference = RenderWithFreeType(code, kDebugFontSize);
        SQelGlyphMetrics metrics;
        ASSERT_TRUE(font->LoadGlyph(code, metrics)) << code;
        ASSERT_EQ(metrics.m_ImageWidth, reference.m_Width + 2 * border) << code;
        ASSERT_EQ(metrics.m_ImageHeight, reference.m_Rows + 2 * border) << code;
        std::vector<uint8_t> image(static_cast<size_t>(metrics.m_ImageWidth) * metrics.m_ImageHeight, 0xAB);
        font->RenderGlyph(image.data(), metrics.m_ImageWidth, metrics.m_ImageHeight);
        for (int32_t y = 0; y < metrics.m_ImageHeight; ++y)
        {
            for (int32_t x = 0; x < metrics.m_ImageWidth; ++x)
            {
                const bool inside =
                    x >= border && y >= border && x < border + reference.m_Width && y < border + reference.m_Rows;
                const uint8_t expected =
                    inside ? reference.m_Pixels[static_cast<size_t>(y - border) * reference.m_Width + (x - border)] : 0;
                ASSERT_EQ(image[static_cast<size_t>(y) * metrics.m_ImageWidth + x], expected)
                    << "code " << code << " at " << x << "," << y;
            }
        }
    }
}

TEST(QelFont, DistanceFieldsRiseInsideTheGlyph)
{
    CQelFont* font = GetFontLibrary().FindFont(kDebugFontName);
    ASSERT_NE(font, nullptr);
    SQelGlyphMetrics measured;
    ASSERT_TRUE(font->RenderDistanceFieldGlyph('I', nullptr, measured));
    ASSERT_GT(measured.m_ImageWidth, 2 * kFontGlyphBorder);
    std::vector<uint8_t> image(static_cast<size_t>(measured.m_ImageWidth) * measured.m_ImageHeight);
    SQelGlyphMetrics metrics;
    ASSERT_TRUE(font->RenderDistanceFieldGlyph('I', image.data(), metrics));
    EXPECT_EQ(metrics.m_ImageWidth, measured.m_ImageWidth);
    // The corner lies a whole border away from the glyph; the stem's middle is inside.
    EXPECT_EQ(image[0], 1);
    const int32_t middle = (metrics.m_ImageHeight / 2) * metrics.m_ImageWidth + metrics.m_ImageWidth / 2;
    EXPECT_GT(image[static_cast<size_t>(middle)], 128);
}

TEST(QelFont, ClearCallbacksRunUntilRemoved)
{
    CQelFontLibrary library;
    int32_t calls = 0;
    library.RegisterClearCallback(&calls, 1, [&calls] { ++calls; });
    library.RegisterClearCallback(&calls, 1, [&calls] { calls += 10; });
    library.ClearFonts();
    EXPECT_EQ(calls, 10);
    EXPECT_TRUE(library.RemoveClearCallback(&calls, 1));
    EXPECT_FALSE(library.RemoveClearCallback(&calls, 1));
    library.ClearFonts();
    EXPECT_EQ(calls, 10);
}

TEST(QelFont, UnreadableFontsAreRefusedWithTheirPath)
{
    CScopedRecordingLogger log;
    CQelFontLibrary library;
    EXPECT_EQ(library.LoadFont("Missing", "/nonexistent/font.ttf", 12), nullptr);
    EXPECT_EQ(library.AddFont("Junk", std::vector<uint8_t>(64, 7), 12), nullptr);
    EXPECT_EQ(library.FindFont("Junk"), nullptr);
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "could not read /nonexistent/font.ttf"), 1) << log.Dump();
}
