// The cache of rendered glyphs for GUI text: each glyph of a font is rendered once, packed into a 2048 x 2048
// single-channel texture page and found again by (font, code, kind) in one of 128 buckets.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CGfxTexture;
class CQelFont;
class CQelFontLibrary;
struct SFontAtlasPage;

enum class EFontGlyphKind : uint8_t
{
    Coverage = 0,
    DistanceField = 1,
};

struct SFontAtlasGlyph
{
    int32_t m_FontId = 0;
    uint32_t m_Code = 0;
    // -1 when the glyph has no image (blank, not renderable, or too large for a page).
    int32_t m_Page = -1;
    uint8_t m_Kind = 0;
    float m_Uv[4] = {};    // u, v, width, height in page units
    float m_Quad[4] = {};  // x and y from the pen position, width and height in pixels
    int16_t m_Width = 0;
    int16_t m_Height = 0;
    int16_t m_Advance = 0;
    int16_t m_BearingX = 0;
    int16_t m_BearingY = 0;
};

// What drawing one glyph needs; the texture lives until the next clear.
struct SFontAtlasQuad
{
    float m_BearingX = 0.0f;
    float m_MinusBearingY = 0.0f;
    float m_Width = 0.0f;
    float m_Height = 0.0f;
    float m_Uv[4] = {};
    float m_Quad[4] = {};
    CGfxTexture* m_Texture = nullptr;
};

// Guards every atlas; text layout holds it across a whole text.
std::recursive_mutex& GetFontAtlasMutex();
// Marks the calling thread as holding the atlas mutex, so that atlas operations do not lock it again.
void SetFontAtlasMutexHeld(bool held);

class CQelFontAtlas
{
public:
    static constexpr int32_t kPageSize = 2048;
    static constexpr int32_t kBucketCount = 128;

    // Joins the library's clear callbacks; a null library is allowed (nothing clears the atlas but itself).
    explicit CQelFontAtlas(CQelFontLibrary* owner);
    ~CQelFontAtlas();
    CQelFontAtlas(const CQelFontAtlas&) = delete;
    CQelFontAtlas& operator=(const CQelFontAtlas&) = delete;

    // Waits for the uploads already queued, then drops every page and glyph.
    void Clear();
    // Pointers stay valid until the next insertion into the same bucket or the next clear.
    const SFontAtlasGlyph* FindGlyph(const CQelFont& font, uint32_t code, EFontGlyphKind kind);
    const SFontAtlasGlyph* FindOrAddGlyph(CQelFont& font, uint32_t code, EFontGlyphKind kind);
    // True when the glyph has an image; the advance is the glyph's when it exists, else 0.
    bool GetGlyphQuad(CQelFont& font, uint32_t code, EFontGlyphKind kind, SFontAtlasQuad& quad, int32_t& advance);

    uint32_t GetGeneration() const { return m_Generation; }
    int32_t GetPageCount() const { return static_cast<int32_t>(m_Pages.size()); }
    CGfxTexture* GetPageTexture(int32_t page) const;

private:
    void AddGlyph(CQelFont& font, uint32_t code, EFontGlyphKind kind);
    void InsertGlyph(const SFontAtlasGlyph& glyph);
    const SFontAtlasGlyph* FindLocked(int32_t fontId, uint32_t code, uint8_t kind) const;

    CQelFontLibrary* m_Owner;
    std::vector<std::unique_ptr<SFontAtlasPage>> m_Pages;
    int32_t m_PageWidth = kPageSize;
    int32_t m_PageHeight = kPageSize;
    uint32_t m_Generation = 1;
    std::vector<SFontAtlasGlyph> m_Buckets[kBucketCount];
    std::vector<uint8_t> m_Scratch;
};
