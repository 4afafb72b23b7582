// Writing pixels to image files (screenshots, saved textures) as TGA, PNG or BMP through FreeImage over a file of the
// virtual file system, and the CPU-readable copies of pixel buffers that saving needs.
#pragma once

#include "containers/qel_refcount.h"
#include "gfx_types.h"

#include <cstdint>

class CGfxPixelBuffer;

enum class EGfxImageFileType : int32_t
{
    Tga = 0,
    Png = 1,
    Bmp = 2,
};

// What SaveImageToFile is given besides the pixels.
struct SGfxImageSaveDescription
{
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    // Of the source pixels; at least 24, as three bytes of each pixel are read.
    int32_t m_BitsPerPixel = 32;
    // Any value other than the three is PNG.
    EGfxImageFileType m_FileType = EGfxImageFileType::Png;
    // R8G8B8A8 sources are red first; every other format is taken as blue first.
    EGfxFormat m_Format = EGfxFormat::B8G8R8A8_UNORM;
    // The first source row is the top row.
    bool m_TopDown = true;
};

// Writes the pixels as a 24-bit picture; a fourth source byte is dropped. False after one log line; a file that
// was partly written stays as written.
bool SaveImageToFile(const char* path, const void* pixels, uint32_t rowPitch,
                     const SGfxImageSaveDescription& description);
// A PNG of the first subresource of a pixel buffer of a 32-bit format. On a thread with a current render context
// (the render thread); false without one, without a device, or when the copy cannot be mapped.
bool SavePixelBufferToFile(const char* path, CGfxPixelBuffer* pixelBuffer);
// A pixel buffer with one sample per pixel: the buffer itself when it has one, else a resolved copy.
CQelPtr<CGfxPixelBuffer> ResolveMultisampledPixelBuffer(CGfxPixelBuffer* pixelBuffer);
// A copy the CPU can read (staging), resolved first; the resolved buffer itself when it is readable already.
CQelPtr<CGfxPixelBuffer> MakeReadableCopy(CGfxPixelBuffer* pixelBuffer);
