// The OpenGL translations of the engine's formats: internal format, pixel format and pixel type of texture uploads
// and the component count of vertex attributes.
#pragma once

#include "gfx_types.h"

#include <cstdint>

// Takes the format code minus one; callers check the range 1 to 62 themselves. GL_INVALID_VALUE outside it.
uint32_t GetGLInternalFormat(int32_t formatIdMinusOne);
// GL_INVALID_ENUM for the block-compressed formats, whose uploads use neither format nor type.
uint32_t GetGLPixelFormat(EGfxFormat format);
uint32_t GetGLPixelType(EGfxFormat format);
// 1 to 4; GL_BGRA for B8G8R8A8_UNORM (vertex colours in that order).
int32_t GetGLComponentCount(EGfxFormat format);
// How a vertex attribute of the format is read: normalized to 0..1 or -1..1 (the UNORM and SNORM formats), or as
// integers (glVertexAttribIPointer).
bool IsGLFormatNormalized(EGfxFormat format);
bool IsGLFormatInteger(EGfxFormat format);
