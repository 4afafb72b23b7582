// Lookups of cached glyphs in the GUI font atlas beside FreeType's small-bitmap cache, both over the system's
// DejaVu face at the debug font's size.
#include "qel_font.h"
#include "qel_font_atlas.h"

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// Printable ASCII and Latin-1 letters, as a page of text mixes them.
constexpr uint32_t kFirstCode = 32;
constexpr uint32_t kLastCode = 255;

void BM_AtlasCachedGlyph(benchmark::State& state)
{
    CQelFontLibrary library;
    CQelFont* font = library.LoadFont("Bench", kDebugFontPath, kDebugFontSize);
    if (!font)
    {
        state.SkipWithError("no font");
        return;
    }
    CQelFontAtlas atlas(&library);
    for (uint32_t code = kFirstCode; code <= kLastCode; ++code)
        atlas.FindOrAddGlyph(*font, code, EFontGlyphKind::Coverage);
    uint32_t code = kFirstCode;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(atlas.FindOrAddGlyph(*font, code, EFontGlyphKind::Coverage));
        code = code == kLastCode ? kFirstCode : code + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AtlasCachedGlyph);

FT_Error RequestFace(FTC_FaceID, FT_Library library, FT_Pointer, FT_Face* face)
{
    return FT_New_Face(library, kDebugFontPath, 0, face);
}

// FreeType's cache manager with its character-map and small-bitmap caches over the debug face.
struct SFreeTypeCache
{
    SFreeTypeCache()
    {
        m_Ready = FT_Init_FreeType(&m_Library) == 0 &&
                  FTC_Manager_New(m_Library, 0, 0, 0, RequestFace, nullptr, &m_Manager) == 0 &&
                  FTC_SBitCache_New(m_Manager, &m_Bitmaps) == 0 && FTC_CMapCache_New(m_Manager, &m_CharMaps) == 0;
        m_Type.face_id = &m_FaceId;
        m_Type.height = kDebugFontSize;
        m_Type.flags = FT_LOAD_DEFAULT | FT_LOAD_RENDER;
    }
    ~SFreeTypeCache()
    {
        if (m_Manager)
            FTC_Manager_Done(m_Manager);
        if (m_Library)
            FT_Done_FreeType(m_Library);
    }
    FT_UInt GetIndex(uint32_t code) { return FTC_CMapCache_Lookup(m_CharMaps, &m_FaceId, -1, code); }
    FTC_SBit GetBitmap(FT_UInt index)
    {
        FTC_SBit bitmap = nullptr;
        FTC_SBitCache_Lookup(m_Bitmaps, &m_Type, index, &bitmap, nullptr);
        return bitmap;
    }

    FT_Library m_Library = nullptr;
    FTC_Manager m_Manager = nullptr;
    FTC_SBitCache m_Bitmaps = nullptr;
    FTC_CMapCache m_CharMaps = nullptr;
    FTC_ImageTypeRec m_Type = {};
    int m_FaceId = 1;
    bool m_Ready = false;
};

// The lookup a text drawer makes: code to glyph index, then the cached bitmap.
void BM_FreeTypeSBitCache(benchmark::State& state)
{
    SFreeTypeCache cache;
    if (!cache.m_Ready)
    {
        state.SkipWithError("FreeType cache could not start");
        return;
    }
    for (uint32_t code = kFirstCode; code <= kLastCode; ++code)
        cache.GetBitmap(cache.GetIndex(code));
    uint32_t code = kFirstCode;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(cache.GetBitmap(cache.GetIndex(code)));
        code = code == kLastCode ? kFirstCode : code + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FreeTypeSBitCache);

// The bitmap cache alone, with the glyph indices looked up beforehand.
void BM_FreeTypeSBitCacheByIndex(benchmark::State& state)
{
    SFreeTypeCache cache;
    if (!cache.m_Ready)
    {
        state.SkipWithError("FreeType cache could not start");
        return;
    }
    std::vector<FT_UInt> indices;
    for (uint32_t code = kFirstCode; code <= kLastCode; ++code)
    {
        indices.push_back(cache.GetIndex(code));
        cache.GetBitmap(indices.back());
    }
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(cache.GetBitmap(indices[next]));
        next = next + 1 == indices.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FreeTypeSBitCacheByIndex);
}  // namespace

BENCHMARK_MAIN();
