// Reading and decoding image files into memory: the DDS, KTX and TGA decoders of our own, FreeImage for every other
// kind, and the fixes of the pixel formats the devices cannot take. Nothing here touches the device, so the
// portrait palettes, the terrain and the GUI masks read their pixels on the CPU through LoadTextureFile as well.
//
// Image files are outside input: every header is checked against the bytes present and against the largest texture
// side before anything is allocated, and a decoder never reads past the bytes it is given.
#pragma once

#include "containers/qel_array.h"
#include "gfx_resources.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The largest width or height a texture may have.
constexpr uint32_t GFX_MAX_TEXTURE_SIDE = 16384;

// A decoded image: its description, one record per mip level and face, and the pixel store the records point into
// (or the file's bytes, for the formats used as they stand).
struct SGfxTextureLoadData
{
    // A fresh one describes an empty 2D image: width and height 0, one level, format "Unknown", usage 0.
    SGfxTextureLoadData();
    // Moving keeps the store's buffer, so the sub-images stay valid; a copy would point into the original.
    SGfxTextureLoadData(SGfxTextureLoadData&&) = default;
    SGfxTextureLoadData& operator=(SGfxTextureLoadData&&) = default;
    SGfxTextureLoadData(const SGfxTextureLoadData&) = delete;
    SGfxTextureLoadData& operator=(const SGfxTextureLoadData&) = delete;

    SGfxPixelBufferProperties m_Properties;
    CQelArray<SGfxPixelBufferData> m_SubImages;
    CQelArray<uint8_t> m_Storage;
};

// What a decoder made of the bytes.
enum class EGfxDecodeResult : int32_t
{
    Decoded = 0,
    // Not this decoder's kind of file, or a kind it does not take: the next decoder may try.
    NotDecoded = 1,
    // A header that does not fit the bytes present or the largest side: refused outright, as no decoder may
    // trust it.
    Refused = 2,
};

// The decoders fill a fresh image. Mips to skip drop that many of the largest levels. On Refused the message says
// why; the other failures say nothing.
EGfxDecodeResult DecodeDdsChecked(SGfxTextureLoadData& image, const uint8_t* bytes, size_t size, uint32_t mipsToSkip,
                                  std::string& message);
// The caller has checked the 12-byte identifier and a length of at least 64 bytes. The format stays "Unknown":
// there is no code for the ETC2 formats a KTX file holds.
EGfxDecodeResult DecodeKtxChecked(SGfxTextureLoadData& image, const uint8_t* bytes, size_t size, uint32_t mipsToSkip,
                                  std::string& message);
// Plain and run-length true-colour TGA of 16, 24 or 32 bits, stored top row first whatever the file's origin.
// Pixels a truncated file does not supply stay zero. Fails with a message.
EGfxDecodeResult DecodeTgaChecked(SGfxTextureLoadData& image, const uint8_t* bytes, size_t size, std::string& message);
// Every kind FreeImage reads whose size it can read from the header before the pixels.
EGfxDecodeResult DecodeWithFreeImageChecked(SGfxTextureLoadData& image, const uint8_t* bytes, size_t size,
                                            std::string& message);

// The same, true when decoded.
bool DecodeDds(SGfxTextureLoadData& image, const uint8_t* bytes, size_t size, uint32_t mipsToSkip);
bool DecodeKtx(SGfxTextureLoadData& image, const uint8_t* bytes, size_t size, uint32_t mipsToSkip);
bool DecodeTga(SGfxTextureLoadData& image, const uint8_t* bytes, size_t size, std::string& message);
bool DecodeWithFreeImage(SGfxTextureLoadData& image, const uint8_t* bytes, size_t size);

// KTX, then DDS, then TGA for a ".tga" name (any case), then FreeImage; then the format fixes. Refusals and TGA
// failures are logged with the name.
bool DecodeTextureImage(const char* name, const uint8_t* bytes, size_t size, SGfxTextureLoadData& image);
// Reads the whole file of the virtual file system into bytes (kept by the caller: the image may point into them)
// and decodes it. A missing file logs "Could not find texture '%s'".
bool LoadTextureFile(const char* path, CQelArray<uint8_t>& bytes, SGfxTextureLoadData& image);

// The format fixes: B5G5R5X1 gets its alpha bit set and becomes B5G5R5A1; three-byte BGR becomes four-byte BGRX
// with 255 as the fourth byte. Both copy every sub-image into a new store; false, with the image unchanged, when
// that store would not fit one array.
bool SetAlphaBitOf5551(SGfxTextureLoadData& image);
bool ExpandBgrToBgrx(SGfxTextureLoadData& image);
