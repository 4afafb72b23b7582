#include "qel_font.h"

#include "log/qel_log.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

namespace
{
std::atomic<int32_t> g_NextFontId{1};

int32_t FromFixed26(FT_Pos value)
{
    return static_cast<int32_t>(value >> 6);
}

void FillMetrics(const FT_GlyphSlot slot, int32_t divisor, SQelGlyphMetrics& metrics)
{
    metrics.m_Width = FromFixed26(slot->metrics.width) / divisor;
    metrics.m_Height = FromFixed26(slot->metrics.height) / divisor;
    metrics.m_Advance = FromFixed26(slot->metrics.horiAdvance) / divisor;
    metrics.m_BearingX = FromFixed26(slot->metrics.horiBearingX) / divisor;
    metrics.m_BearingY = FromFixed26(slot->metrics.horiBearingY) / divisor;
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Font

CQelFont::CQelFont(std::string name, int32_t size)
    : m_Name(std::move(name)), m_Size(size), m_Id(g_NextFontId.fetch_add(1))
{
}

CQelFont::~CQelFont()
{
    for (const std::unique_ptr<SQelFontFace>& face : m_Faces)
        FT_Done_Face(face->m_Face);
}

bool CQelFont::AddFaceFromMemory(FT_LibraryRec_* library, std::vector<uint8_t> data)
{
    auto face = std::make_unique<SQelFontFace>();
    face->m_Data = std::move(data);
    if (!library || face->m_Data.empty() ||
        FT_New_Memory_Face(library, face->m_Data.data(), static_cast<FT_Long>(face->m_Data.size()), 0, &face->m_Face) !=
            0)
    {
        QEL_LOG_ERROR("Font '%s': could not read a face of %d bytes", m_Name.c_str(),
                      static_cast<int32_t>(face->m_Data.size()));
        return false;
    }
    m_Faces.push_back(std::move(face));
    return true;
}

SQelFontFace* CQelFont::SelectFace(uint32_t code, int32_t pixelSize, uint32_t& glyphIndex)
{
    if (m_Faces.empty())
        return nullptr;
    SQelFontFace* chosen = m_Faces.front().get();
    glyphIndex = 0;
    for (const std::unique_ptr<SQelFontFace>& face : m_Faces)
    {
        const FT_UInt index = FT_Get_Char_Index(face->m_Face, code);
        if (index != 0)
        {
            chosen = face.get();
            glyphIndex = index;
            break;
        }
    }
    if (chosen->m_PixelSize != pixelSize)
    {
        FT_Set_Pixel_Sizes(chosen->m_Face, 0, static_cast<FT_UInt>(pixelSize));
        chosen->m_PixelSize = pixelSize;
    }
    return chosen;
}

bool CQelFont::LoadGlyph(uint32_t code, SQelGlyphMetrics& metrics)
{
    m_LoadedFace = nullptr;
    uint32_t glyphIndex = 0;
    SQelFontFace* face = SelectFace(code, m_Size, glyphIndex);
    if (!face || FT_Load_Glyph(face->m_Face, glyphIndex, FT_LOAD_DEFAULT) != 0)
        return false;
    const FT_GlyphSlot slot = face->m_Face->glyph;
    FillMetrics(slot, 1, metrics);
    // A face of ready-made bitmaps has no coverage to offer.
    if (slot->format == FT_GLYPH_FORMAT_BITMAP || FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return false;
    metrics.m_ImageWidth = static_cast<int32_t>(slot->bitmap.width) + 2 * kFontGlyphBorder;
    metrics.m_ImageHeight = static_cast<int32_t>(slot->bitmap.rows) + 2 * kFontGlyphBorder;
    m_LoadedFace = face;
    return true;
}

void CQelFont::RenderGlyph(uint8_t* buffer, int32_t width, int32_t height) const
{
    std::memset(buffer, 0, static_cast<size_t>(width) * static_cast<size_t>(height));
    if (!m_LoadedFace)
        return;
    const FT_Bitmap& bitmap = m_LoadedFace->m_Face->glyph->bitmap;
    const int32_t columns = std::min<int32_t>(static_cast<int32_t>(bitmap.width), width - 2 * kFontGlyphBorder);
    const int32_t rows = std::min<int32_t>(static_cast<int32_t>(bitmap.rows), height - 2 * kFontGlyphBorder);
    for (int32_t row = 0; row < rows; ++row)
    {
        const uint8_t* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        std::memcpy(buffer + static_cast<size_t>(row + kFontGlyphBorder) * width + kFontGlyphBorder, source,
                    static_cast<size_t>(columns));
    }
}

bool CQelFont::RenderDistanceFieldGlyph(uint32_t code, uint8_t* buffer, SQelGlyphMetrics& metrics)
{
    const int32_t scale = kFontDistanceFieldScale;
    uint32_t glyphIndex = 0;
    SQelFontFace* face = SelectFace(code, m_Size * scale, glyphIndex);
    if (!face || FT_Load_Glyph(face->m_Face, glyphIndex, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0)
        return false;
    const FT_GlyphSlot slot = face->m_Face->glyph;
    FillMetrics(slot, scale, metrics);
    if (slot->format == FT_GLYPH_FORMAT_BITMAP || FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
        return false;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int32_t sourceWidth = static_cast<int32_t>(bitmap.width);
    const int32_t sourceHeight = static_cast<int32_t>(bitmap.rows);
    metrics.m_ImageWidth = (sourceWidth + scale - 1) / scale + 2 * kFontGlyphBorder;
    metrics.m_ImageHeight = (sourceHeight + scale - 1) / scale + 2 * kFontGlyphBorder;
    if (!buffer)
        return true;

    auto inside = [&](int32_t x, int32_t y) {
        if (x < 0 || y < 0 || x >= sourceWidth || y >= sourceHeight)
            return false;
        const uint8_t* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
        return ((row[x >> 3] >> (7 - (x & 7))) & 1) != 0;
    };
    // Distances reach as far as the border, in pixels of the large rendering.
    const int32_t reach = kFontGlyphBorder * scale;
    for (int32_t y = 0; y < metrics.m_ImageHeight; ++y)
    {
        for (int32_t x = 0; x < metrics.m_ImageWidth; ++x)
        {
            const int32_t centreX = (x - kFontGlyphBorder) * scale + scale / 2;
            const int32_t centreY = (y - kFontGlyphBorder) * scale + scale / 2;
            const bool in = inside(centreX, centreY);
            int32_t nearest = reach * reach;
            for (int32_t dy = -reach; dy <= reach; ++dy)
            {
                for (int32_t dx = -reach; dx <= reach; ++dx)
                {
                    const int32_t distance = dx * dx + dy * dy;
                    if (distance < nearest && inside(centreX + dx, centreY + dy) != in)
                        nearest = distance;
                }
            }
            const float fraction = std::sqrt(static_cast<float>(nearest)) / static_cast<float>(reach);
            const float value = 128.0f + (in ? 1.0f : -1.0f) * fraction * 127.0f;
            buffer[static_cast<size_t>(y) * metrics.m_ImageWidth + x] =
                static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f));
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Library

CQelFontLibrary::CQelFontLibrary()
{
    if (FT_Init_FreeType(&m_FreeType) != 0)
    {
        QEL_LOG_ERROR("FreeType could not start; no font will load");
        m_FreeType = nullptr;
    }
}

CQelFontLibrary::~CQelFontLibrary()
{
    m_Fonts.clear();
    if (m_FreeType)
        FT_Done_FreeType(m_FreeType);
}

CQelFont* CQelFontLibrary::AddFont(const std::string& name, std::vector<uint8_t> data, int32_t size)
{
    if (CQelFont* font = FindFont(name))
        return font;
    auto font = std::make_unique<CQelFont>(name, size);
    if (!font->AddFaceFromMemory(m_FreeType, std::move(data)))
        return nullptr;
    m_Fonts.push_back(std::move(font));
    return m_Fonts.back().get();
}

CQelFont* CQelFontLibrary::LoadFont(const std::string& name, const std::string& path, int32_t size)
{
    if (CQelFont* font = FindFont(name))
        return font;
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof())
        data.clear();
    if (data.empty())
    {
        QEL_LOG_ERROR("Font '%s': could not read %s", name.c_str(), path.c_str());
        return nullptr;
    }
    return AddFont(name, std::move(data), size);
}

CQelFont* CQelFontLibrary::FindFont(const std::string& name) const
{
    for (const std::unique_ptr<CQelFont>& font : m_Fonts)
    {
        if (font->GetName() == name)
            return font.get();
    }
    return nullptr;
}

void CQelFontLibrary::RegisterClearCallback(const void* owner, int32_t key, std::function<void()> callback)
{
    for (SClearCallback& entry : m_ClearCallbacks)
    {
        if (entry.m_Owner == owner && entry.m_Key == key)
        {
            entry.m_Callback = std::move(callback);
            return;
        }
    }
    m_ClearCallbacks.push_back(SClearCallback{owner, key, std::move(callback)});
}

bool CQelFontLibrary::RemoveClearCallback(const void* owner, int32_t key)
{
    const auto found = std::find_if(m_ClearCallbacks.begin(), m_ClearCallbacks.end(),
                                    [&](const SClearCallback& e) { return e.m_Owner == owner && e.m_Key == key; });
    if (found == m_ClearCallbacks.end())
        return false;
    m_ClearCallbacks.erase(found);
    return true;
}

void CQelFontLibrary::ClearFonts()
{
    // A copy: a callback may remove itself.
    const std::vector<SClearCallback> callbacks = m_ClearCallbacks;
    for (const SClearCallback& entry : callbacks)
        entry.m_Callback();
}

CQelFontLibrary& GetFontLibrary()
{
    static CQelFontLibrary* s_Library = [] {
        auto* library = new CQelFontLibrary;
        library->LoadFont(kDebugFontName, kDebugFontPath, kDebugFontSize);
        return library;
    }();
    return *s_Library;
}
