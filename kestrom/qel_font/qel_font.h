// Fonts of the GUI text: FreeType faces read from memory at a pixel size, glyphs rendered into caller buffers with a
// border of blank pixels or as distance fields, and the font library that owns them and tells its listeners when
// fonts are cleared.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;
class CQelFontLibrary;

// Blank pixels round every rendered glyph image, so that filtering never reads a neighbour.
constexpr int32_t kFontGlyphBorder = 6;
// Distance-field glyphs are rendered at this multiple of the font size and scaled back.
constexpr int32_t kFontDistanceFieldScale = 5;
// The developer font: a monospaced face of the system, never shipped with the game.
constexpr const char* kDebugFontName = "Debug";
constexpr const char* kDebugFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr int32_t kDebugFontSize = 14;

struct SQelFontFace
{
    FT_FaceRec_* m_Face = nullptr;
    // The size last set on the face, 0 before the first.
    int32_t m_PixelSize = 0;
    // FreeType reads the face from this memory for as long as the face lives.
    std::vector<uint8_t> m_Data;
};

// Pixels; bearings are offsets of the glyph box from the pen position, y upwards.
struct SQelGlyphMetrics
{
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Advance = 0;
    int32_t m_BearingX = 0;
    int32_t m_BearingY = 0;
    // The rendered image with its border.
    int32_t m_ImageWidth = 0;
    int32_t m_ImageHeight = 0;
};

class CQelFont
{
public:
    CQelFont(std::string name, int32_t size);
    ~CQelFont();
    CQelFont(const CQelFont&) = delete;
    CQelFont& operator=(const CQelFont&) = delete;

    // False (logged) when FreeType cannot read the face.
    bool AddFaceFromMemory(FT_LibraryRec_* library, std::vector<uint8_t> data);

    int32_t GetId() const { return m_Id; }
    int32_t GetSize() const { return m_Size; }
    const std::string& GetName() const { return m_Name; }
    const std::vector<std::unique_ptr<SQelFontFace>>& GetFaces() const { return m_Faces; }

    // Loads the code's glyph at the font's size as an anti-aliased coverage bitmap from the first face that has it
    // (the first face's missing-glyph image when none has). The metrics are filled as far as loading got; false
    // when there is no face, loading or rendering failed, or the face gave a ready-made bitmap.
    bool LoadGlyph(uint32_t code, SQelGlyphMetrics& metrics);
    // Writes the glyph last loaded into a buffer of its image size, inside the border, the border blank.
    void RenderGlyph(uint8_t* buffer, int32_t width, int32_t height) const;
    // A distance field of the code's glyph (128 on the outline, higher inside) with the same border; a null buffer
    // only measures. False when the glyph cannot be rendered.
    bool RenderDistanceFieldGlyph(uint32_t code, uint8_t* buffer, SQelGlyphMetrics& metrics);

private:
    // The face that has the code (the first face otherwise) with the glyph's index, sized to pixelSize.
    SQelFontFace* SelectFace(uint32_t code, int32_t pixelSize, uint32_t& glyphIndex);

    std::string m_Name;
    int32_t m_Size;
    int32_t m_Id;
    std::vector<std::unique_ptr<SQelFontFace>> m_Faces;
    SQelFontFace* m_LoadedFace = nullptr;
};

class CQelFontLibrary
{
public:
    CQelFontLibrary();
    ~CQelFontLibrary();
    CQelFontLibrary(const CQelFontLibrary&) = delete;
    CQelFontLibrary& operator=(const CQelFontLibrary&) = delete;

    // Reads the font file of the system (not the game's file system) into a new font of the name; a known name
    // gives the font it has. Null (logged) when the file cannot be read.
    CQelFont* LoadFont(const std::string& name, const std::string& path, int32_t size);
    CQelFont* AddFont(const std::string& name, std::vector<uint8_t> data, int32_t size);
    CQelFont* FindFont(const std::string& name) const;

    // Called by ClearFonts; one per (owner, key), a second registration replaces the function.
    void RegisterClearCallback(const void* owner, int32_t key, std::function<void()> callback);
    bool RemoveClearCallback(const void* owner, int32_t key);
    void ClearFonts();

    FT_LibraryRec_* GetFreeType() const { return m_FreeType; }

private:
    struct SClearCallback
    {
        const void* m_Owner;
        int32_t m_Key;
        std::function<void()> m_Callback;
    };

    FT_LibraryRec_* m_FreeType = nullptr;
    std::vector<std::unique_ptr<CQelFont>> m_Fonts;
    std::vector<SClearCallback> m_ClearCallbacks;
};

// The library of the process, made on first use with the "Debug" font loaded.
CQelFontLibrary& GetFontLibrary();
