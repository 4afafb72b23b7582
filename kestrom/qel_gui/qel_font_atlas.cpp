#include "qel_font_atlas.h"

#include "files/qel_image_buffer.h"
#include "gfx_master_context.h"
#include "gfx_render_context.h"
#include "gfx_render_thread.h"
#include "gfx_resources.h"
#include "gfx_types.h"
#include "log/qel_log.h"
#include "math/qel_vector.h"
#include "qel_font.h"

#include <algorithm>
#include <cstring>
#include <tuple>

struct SFontAtlasPage
{
    CQelPtr<CGfxTexture> m_Texture;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    SPackNode m_Root;

    bool Insert(int32_t width, int32_t height, const uint8_t* pixels, SPackNode*& placed);
};

namespace
{
thread_local bool t_AtlasMutexHeld = false;

// Locks the atlas mutex unless this thread already holds it through the text layout.
class CAtlasLock
{
public:
    CAtlasLock() : m_Locked(!t_AtlasMutexHeld)
    {
        if (m_Locked)
            GetFontAtlasMutex().lock();
    }
    ~CAtlasLock()
    {
        if (m_Locked)
            GetFontAtlasMutex().unlock();
    }
    CAtlasLock(const CAtlasLock&) = delete;
    CAtlasLock& operator=(const CAtlasLock&) = delete;

private:
    bool m_Locked;
};

auto GlyphKey(const SFontAtlasGlyph& glyph)
{
    return std::make_tuple(static_cast<uint32_t>(glyph.m_FontId), glyph.m_Code, glyph.m_Kind);
}

struct SUploadRect
{
    int32_t m_X;
    int32_t m_Y;
    int32_t m_Width;
    int32_t m_Height;
};

void UploadPixels(CGfxRenderContext* context, CGfxTexture* texture, const SUploadRect& rect, const uint8_t* pixels)
{
    SGfxPixelBufferData data;
    data.m_Width = static_cast<uint32_t>(rect.m_Width);
    data.m_Height = static_cast<uint32_t>(rect.m_Height);
    data.m_Size = data.m_Width * data.m_Height;
    data.m_Data = pixels;
    const SGfxPosition3 offset{rect.m_X, rect.m_Y, 0};
    const SGfxSize3 size{data.m_Width, data.m_Height, 1};
    context->UpdateTexture(texture, data, offset, size);
}
}  // namespace

std::recursive_mutex& GetFontAtlasMutex()
{
    static std::recursive_mutex s_Mutex;
    return s_Mutex;
}

void SetFontAtlasMutexHeld(bool held)
{
    t_AtlasMutexHeld = held;
}

bool SFontAtlasPage::Insert(int32_t width, int32_t height, const uint8_t* pixels, SPackNode*& placed)
{
    if (m_Width < width || m_Height < height)
        return false;
    placed = PackRectangle(&m_Root, CVector2i{width, height});
    if (!placed || !m_Texture)
        return placed != nullptr;
    const SUploadRect rect{placed->m_X, placed->m_Y, width, height};
    if (CGfxRenderContext* context = GetCurrentRenderContext())
    {
        UploadPixels(context, m_Texture.Get(), rect, pixels);
        return true;
    }
    // Threads without a render context hand a copy to the render thread and go on without waiting.
    auto copy = std::make_shared<std::vector<uint8_t>>(pixels, pixels + static_cast<size_t>(width) * height);
    QueueRenderThreadTask([texture = m_Texture, copy, rect] {
        if (CGfxRenderContext* context = GetCurrentRenderContext())
            UploadPixels(context, texture.Get(), rect, copy->data());
    });
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Atlas

CQelFontAtlas::CQelFontAtlas(CQelFontLibrary* owner) : m_Owner(owner)
{
    if (m_Owner)
        m_Owner->RegisterClearCallback(this, 0, [this] { Clear(); });
}

CQelFontAtlas::~CQelFontAtlas()
{
    Clear();
    if (m_Owner)
        m_Owner->RemoveClearCallback(this, 0);
}

void CQelFontAtlas::Clear()
{
    // Uploads queued before still write into the pages: let them finish first.
    if (GetGfxMasterContext() && !IsRenderThread())
    {
        if (CQelPtr<CGfxTask> task = QueueRenderThreadTask([] {}))
            task->Wait();
    }
    CAtlasLock lock;
    m_Pages.clear();
    for (std::vector<SFontAtlasGlyph>& bucket : m_Buckets)
        bucket.clear();
    ++m_Generation;
    if (m_Generation == 0)
        m_Generation = 1;
}

const SFontAtlasGlyph* CQelFontAtlas::FindLocked(int32_t fontId, uint32_t code, uint8_t kind) const
{
    const std::vector<SFontAtlasGlyph>& bucket = m_Buckets[code & (kBucketCount - 1)];
    SFontAtlasGlyph probe;
    probe.m_FontId = fontId;
    probe.m_Code = code;
    probe.m_Kind = kind;
    const auto found =
        std::lower_bound(bucket.begin(), bucket.end(), probe,
                         [](const SFontAtlasGlyph& a, const SFontAtlasGlyph& b) { return GlyphKey(a) < GlyphKey(b); });
    if (found == bucket.end() || GlyphKey(*found) != GlyphKey(probe))
        return nullptr;
    return &*found;
}

const SFontAtlasGlyph* CQelFontAtlas::FindGlyph(const CQelFont& font, uint32_t code, EFontGlyphKind kind)
{
    CAtlasLock lock;
    return FindLocked(font.GetId(), code, static_cast<uint8_t>(kind));
}

const SFontAtlasGlyph* CQelFontAtlas::FindOrAddGlyph(CQelFont& font, uint32_t code, EFontGlyphKind kind)
{
    CAtlasLock lock;
    if (const SFontAtlasGlyph* glyph = FindLocked(font.GetId(), code, static_cast<uint8_t>(kind)))
        return glyph;
    AddGlyph(font, code, kind);
    return FindLocked(font.GetId(), code, static_cast<uint8_t>(kind));
}

bool CQelFontAtlas::GetGlyphQuad(CQelFont& font, uint32_t code, EFontGlyphKind kind, SFontAtlasQuad& quad,
                                 int32_t& advance)
{
    CAtlasLock lock;
    quad = SFontAtlasQuad();
    const SFontAtlasGlyph* glyph = FindOrAddGlyph(font, code, kind);
    advance = glyph ? glyph->m_Advance : 0;
    if (!glyph || glyph->m_Page < 0)
        return false;
    quad.m_BearingX = glyph->m_BearingX;
    quad.m_MinusBearingY = -static_cast<float>(glyph->m_BearingY);
    quad.m_Width = glyph->m_Width;
    quad.m_Height = glyph->m_Height;
    std::copy(std::begin(glyph->m_Uv), std::end(glyph->m_Uv), quad.m_Uv);
    std::copy(std::begin(glyph->m_Quad), std::end(glyph->m_Quad), quad.m_Quad);
    quad.m_Texture = GetPageTexture(glyph->m_Page);
    return true;
}

CGfxTexture* CQelFontAtlas::GetPageTexture(int32_t page) const
{
    return page >= 0 && page < GetPageCount() ? m_Pages[page]->m_Texture.Get() : nullptr;
}

void CQelFontAtlas::InsertGlyph(const SFontAtlasGlyph& glyph)
{
    std::vector<SFontAtlasGlyph>& bucket = m_Buckets[glyph.m_Code & (kBucketCount - 1)];
    const auto at =
        std::upper_bound(bucket.begin(), bucket.end(), glyph,
                         [](const SFontAtlasGlyph& a, const SFontAtlasGlyph& b) { return GlyphKey(a) < GlyphKey(b); });
    bucket.insert(at, glyph);
}

void CQelFontAtlas::AddGlyph(CQelFont& font, uint32_t code, EFontGlyphKind kind)
{
    SFontAtlasGlyph glyph;
    glyph.m_FontId = font.GetId();
    glyph.m_Code = code;
    glyph.m_Kind = static_cast<uint8_t>(kind);
    SQelGlyphMetrics metrics;
    bool rendered = false;
    if (kind == EFontGlyphKind::Coverage)
        rendered = font.LoadGlyph(code, metrics);
    else if (kind == EFontGlyphKind::DistanceField)
        rendered = font.RenderDistanceFieldGlyph(code, nullptr, metrics);
    glyph.m_Width = static_cast<int16_t>(metrics.m_Width);
    glyph.m_Height = static_cast<int16_t>(metrics.m_Height);
    glyph.m_Advance = static_cast<int16_t>(metrics.m_Advance);
    glyph.m_BearingX = static_cast<int16_t>(metrics.m_BearingX);
    glyph.m_BearingY = static_cast<int16_t>(metrics.m_BearingY);
    // Blanks and glyphs that cannot be rendered are kept without an image, so they are not rendered again.
    const int32_t minimum = 2 * kFontGlyphBorder + 1;
    if (!rendered || metrics.m_ImageWidth < minimum || metrics.m_ImageHeight < minimum)
    {
        InsertGlyph(glyph);
        return;
    }
    const int32_t inner = kFontGlyphBorder / 2;
    glyph.m_Quad[0] = static_cast<float>(metrics.m_BearingX - inner);
    glyph.m_Quad[1] = static_cast<float>(-metrics.m_BearingY - inner);
    glyph.m_Quad[2] = static_cast<float>(metrics.m_Width + 2 * inner);
    glyph.m_Quad[3] = static_cast<float>(metrics.m_Height + 2 * inner);

    // An image no empty page could take is logged once and stored without one.
    if (metrics.m_ImageWidth > m_PageWidth || metrics.m_ImageHeight > m_PageHeight)
    {
        QEL_LOG_ERROR("Glyph %u of font '%s' (%d x %d pixels) is larger than a font atlas page; it is not drawn", code,
                      font.GetName().c_str(), metrics.m_ImageWidth, metrics.m_ImageHeight);
        InsertGlyph(glyph);
        return;
    }

    const int32_t width = metrics.m_ImageWidth;
    const int32_t height = metrics.m_ImageHeight;
    m_Scratch.assign(static_cast<size_t>(width) * height, 0);
    if (kind == EFontGlyphKind::Coverage)
        font.RenderGlyph(m_Scratch.data(), width, height);
    else
        font.RenderDistanceFieldGlyph(code, m_Scratch.data(), metrics);

    SPackNode* placed = nullptr;
    int32_t pageIndex = -1;
    for (size_t index = 0; index < m_Pages.size() && pageIndex < 0; ++index)
    {
        if (m_Pages[index]->Insert(width, height, m_Scratch.data(), placed))
            pageIndex = static_cast<int32_t>(index);
    }
    if (pageIndex < 0)
    {
        auto page = std::make_unique<SFontAtlasPage>();
        page->m_Width = m_PageWidth;
        page->m_Height = m_PageHeight;
        page->m_Root.m_Width = m_PageWidth;
        page->m_Root.m_Height = m_PageHeight;
        if (CGfxMasterContext* device = GetGfxMasterContext())
        {
            SGfxPixelBufferProperties properties;
            properties.m_Width = static_cast<uint32_t>(m_PageWidth);
            properties.m_Height = static_cast<uint32_t>(m_PageHeight);
            properties.m_Format = EGfxFormat::R8_UNORM;
            properties.m_BindFlags = GFX_BIND_SHADER_RESOURCE;
            if (CQelPtr<CGfxPixelBuffer> pixels = device->CreatePixelBuffer(properties, nullptr, 0))
                page->m_Texture = device->CreateTexture(pixels.Get(), SGfxTextureView());
        }
        m_Pages.push_back(std::move(page));
        if (!m_Pages.back()->Insert(width, height, m_Scratch.data(), placed))
            return;
        pageIndex = static_cast<int32_t>(m_Pages.size()) - 1;
    }
    const float pageWidth = static_cast<float>(m_PageWidth);
    const float pageHeight = static_cast<float>(m_PageHeight);
    glyph.m_Page = pageIndex;
    glyph.m_Uv[0] = static_cast<float>(placed->m_X + inner) / pageWidth;
    glyph.m_Uv[1] = static_cast<float>(placed->m_Y + inner) / pageHeight;
    glyph.m_Uv[2] = static_cast<float>(placed->m_Width - 2 * inner) / pageWidth;
    glyph.m_Uv[3] = static_cast<float>(placed->m_Height - 2 * inner) / pageHeight;
    InsertGlyph(glyph);
}
