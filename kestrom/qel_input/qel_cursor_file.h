// Decoding of Windows cursor files: static cursors (.cur, icon directories with a hot spot) and animated cursors
// (.ani, RIFF "ACON" with frames, rates and a step sequence). Every count, size and offset is checked against the
// bytes; anything that does not fit refuses the whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One picture, top row first, 4 bytes a pixel in the order red, green, blue, alpha.
struct SCursorImage
{
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_HotspotX = 0;
    int32_t m_HotspotY = 0;
    std::vector<uint8_t> m_Rgba;
};

struct SCursorFile
{
    std::vector<SCursorImage> m_Frames;
    // Animation steps: the frame shown and for how long. A static cursor has one step of 0 ms.
    std::vector<int32_t> m_StepFrames;
    std::vector<int32_t> m_StepMilliseconds;
};

// Limits that keep a hostile file from asking for unbounded work or memory.
constexpr int32_t CURSOR_MAX_FRAMES = 256;
constexpr int32_t CURSOR_MAX_STEPS = 4096;
constexpr int32_t CURSOR_MAX_IMAGES_IN_DIRECTORY = 64;

// The image size wanted when a directory offers several.
constexpr int32_t CURSOR_PREFERRED_SIZE = 32;

// Decodes a .cur or .ani file from memory (told apart by content). False with a reason in error on any fault.
bool DecodeCursorFile(const uint8_t* bytes, size_t size, SCursorFile& file, std::string& error);
// A single icon directory (.cur; also .ico pictures inside animated cursors when allowIcons, hot spot (0, 0)).
bool DecodeCursorDirectory(const uint8_t* bytes, size_t size, bool allowIcons, SCursorImage& image, std::string& error);
