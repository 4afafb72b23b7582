#include "gfx_master_context.h"
#include "gfx_null_master_context.h"
#include "gfx_render_context.h"
#include "gfx_render_thread.h"
#include "log/qel_log.h"
#include "qel_font.h"
#include "qel_font_atlas.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <thread>

namespace
{
// An atlas over the null device, with fonts of the debug face at any size.
class FontAtlasTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        m_Device = std::make_unique<CGfxMasterContext>(new CGfxNullMasterContext, GFX_RENDER_TYPE_NULL);
        ASSERT_TRUE(m_Device->Init(SGfxDeviceSetup()));
        m_Atlas = std::make_unique<CQelFontAtlas>(&m_Library);
    }
    void TearDown() override
    {
        m_Atlas.reset();
        m_Device->Shutdown();
        m_Device.reset();
    }

    CQelFont& MakeFont(const std::string& name, int32_t size)
    {
        CQelFont* font = m_Library.LoadFont(name, kDebugFontPath, size);
        EXPECT_NE(font, nullptr);
        return *font;
    }
    int32_t UploadCount() const
    {
        return m_Device->GetMainRenderContext()->GetBackEnd()->GetStatistics().m_TextureUploads;
    }

    CQelFontLibrary m_Library;
    std::unique_ptr<CGfxMasterContext> m_Device;
    std::unique_ptr<CQelFontAtlas> m_Atlas;
};
}  // namespace

TEST_F(FontAtlasTest, GlyphsAreKeptByFontCodeAndKind)
{
    CQelFont& font = MakeFont("Body", 14);
    const SFontAtlasGlyph* a = m_Atlas->FindOrAddGlyph(font, 65, EFontGlyphKind::Coverage);
    const SFontAtlasGlyph* accented = m_Atlas->FindOrAddGlyph(font, 193, EFontGlyphKind::Coverage);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(accented, nullptr);
    // 65 and 193 share a bucket; both stay found.
    EXPECT_EQ(m_Atlas->FindGlyph(font, 65, EFontGlyphKind::Coverage)->m_Code, 65u);
    EXPECT_EQ(m_Atlas->FindGlyph(font, 193, EFontGlyphKind::Coverage)->m_Code, 193u);
    EXPECT_EQ(m_Atlas->FindGlyph(font, 65, EFontGlyphKind::DistanceField), nullptr);
    const SFontAtlasGlyph* field = m_Atlas->FindOrAddGlyph(font, 65, EFontGlyphKind::DistanceField);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->m_Kind, 1);
    EXPECT_EQ(m_Atlas->FindGlyph(font, 65, EFontGlyphKind::Coverage)->m_Kind, 0);

    a = m_Atlas->FindGlyph(font, 65, EFontGlyphKind::Coverage);
    EXPECT_EQ(a->m_Page, 0);
    EXPECT_GT(a->m_Advance, 0);
    EXPECT_FLOAT_EQ(a->m_Quad[2], static_cast<float>(a->m_Width + 6));
    EXPECT_GT(a->m_Uv[2], 0.0f);
    EXPECT_EQ(m_Atlas->GetPageCount(), 1);
    ASSERT_NE(m_Atlas->GetPageTexture(0), nullptr);

    SFontAtlasQuad quad;
    int32_t advance = 0;
    EXPECT_TRUE(m_Atlas->GetGlyphQuad(font, 65, EFontGlyphKind::Coverage, quad, advance));
    EXPECT_EQ(quad.m_Texture, m_Atlas->GetPageTexture(0));
    EXPECT_EQ(advance, a->m_Advance);
    // A blank has an advance and no image.
    EXPECT_FALSE(m_Atlas->GetGlyphQuad(font, ' ', EFontGlyphKind::Coverage, quad, advance));
    EXPECT_GT(advance, 0);
    EXPECT_EQ(m_Atlas->FindGlyph(font, ' ', EFontGlyphKind::Coverage)->m_Page, -1);
    EXPECT_EQ(quad.m_Texture, nullptr);

    // Another font of the same face is another key.
    CQelFont& other = MakeFont("Other", 14);
    EXPECT_EQ(m_Atlas->FindGlyph(other, 65, EFontGlyphKind::Coverage), nullptr);

    const uint32_t generation = m_Atlas->GetGeneration();
    m_Library.ClearFonts();
    EXPECT_NE(m_Atlas->GetGeneration(), generation);
    EXPECT_EQ(m_Atlas->GetPageCount(), 0);
    EXPECT_EQ(m_Atlas->FindGlyph(font, 65, EFontGlyphKind::Coverage), nullptr);
    EXPECT_EQ(m_Atlas->FindOrAddGlyph(font, 65, EFontGlyphKind::Coverage)->m_Page, 0);
}

TEST_F(FontAtlasTest, AFullPageOpensTheNextAndOversizedGlyphsAreKeptWithoutImage)
{
    CQelFont& large = MakeFont("Large", 900);
    const SFontAtlasGlyph* glyph = nullptr;
    uint32_t code = 'A';
    for (; code <= 'Z' && m_Atlas->GetPageCount() < 2; ++code)
        glyph = m_Atlas->FindOrAddGlyph(large, code, EFontGlyphKind::Coverage);
    ASSERT_EQ(m_Atlas->GetPageCount(), 2);
    EXPECT_EQ(glyph->m_Page, 1);
    EXPECT_EQ(m_Atlas->FindGlyph(large, 'A', EFontGlyphKind::Coverage)->m_Page, 0);

    CQelFont& huge = MakeFont("Huge", 3000);
    const SFontAtlasGlyph* oversized = m_Atlas->FindOrAddGlyph(huge, 'W', EFontGlyphKind::Coverage);
    ASSERT_NE(oversized, nullptr);
    EXPECT_EQ(oversized->m_Page, -1);
    EXPECT_GT(oversized->m_Advance, 0);
    m_Atlas->FindOrAddGlyph(huge, 'W', EFontGlyphKind::Coverage);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "larger than a font atlas page"), 1) << m_Log.Dump();
    EXPECT_EQ(m_Atlas->GetPageCount(), 2);
}

TEST_F(FontAtlasTest, AClearWaitsForQueuedUploads)
{
    CQelFont& font = MakeFont("Body", 20);
    // The render thread is held up, so the uploads of this thread (which has no render context) wait in its queue.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    CQelPtr<CGfxTask> blocker = QueueRenderThreadTask([opened] { opened.wait(); });
    const int32_t before = UploadCount();
    const char* text = "Quartz";
    for (const char* c = text; *c; ++c)
        m_Atlas->FindOrAddGlyph(font, static_cast<uint32_t>(*c), EFontGlyphKind::Coverage);

    int32_t uploadsSeenByClear = -1;
    std::thread clearer([&] {
        m_Atlas->Clear();
        uploadsSeenByClear = UploadCount() - before;
    });
    gate.set_value();
    clearer.join();
    EXPECT_EQ(uploadsSeenByClear, 6);
    EXPECT_EQ(m_Atlas->GetPageCount(), 0);
}
