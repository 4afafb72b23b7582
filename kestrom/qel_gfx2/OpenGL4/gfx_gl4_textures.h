// The OpenGL 4 pixel buffers (a GL texture, or a pixel-pack buffer for read-back) and the texture and render-target
// views over them.
#pragma once

#include "gfx_resources.h"

#include <cstdint>

// Usage kind of a pixel buffer that the CPU reads back.
constexpr int32_t GFX_USAGE_READBACK = 2;
// The map mode of a pixel buffer that is not mapped.
constexpr int32_t GFX_GL4_NOT_MAPPED = 5;

class CGfxGL4PixelBuffer : public CGfxPixelBuffer
{
public:
    explicit CGfxGL4PixelBuffer(const SGfxPixelBufferProperties& properties) : CGfxPixelBuffer(properties) {}
    ~CGfxGL4PixelBuffer() override;

    // Allocates the GL object and uploads the sub-images given. False, logged, for a kind other than 2D, 2D array
    // and cube, a format without a GL internal format, a side of 0 or above the largest size, sub-images with too
    // few bytes, and whatever GL refuses.
    bool Init(const SGfxPixelBufferData* data, int32_t count, int32_t maxTextureSize, int32_t maxSamples);

    bool IsReadback() const { return m_Properties.m_Usage == GFX_USAGE_READBACK; }
    // GL_TEXTURE_2D, GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_2D_ARRAY or GL_TEXTURE_CUBE_MAP; GL_INVALID_ENUM for
    // other kinds.
    uint32_t GetGLTarget() const;

    uint32_t m_Texture = 0;
    uint32_t m_PackBuffer = 0;
    int32_t m_MapMode = GFX_GL4_NOT_MAPPED;

private:
    bool InitTexture2D(const SGfxPixelBufferData* data, int32_t count, uint32_t internalFormat, int32_t maxSamples);
    bool InitTextureArray(const SGfxPixelBufferData* data, int32_t count, uint32_t internalFormat);
};

class CGfxGL4Texture : public CGfxTexture
{
public:
    using CGfxTexture::CGfxTexture;
    void Swap(CGfxTexture& other) override { SwapDescriptions(other); }
};

class CGfxGL4RenderTarget : public CGfxRenderTarget
{
public:
    using CGfxRenderTarget::CGfxRenderTarget;
};

class CGfxGL4RWTexture : public CGfxRWTexture
{
public:
    using CGfxRWTexture::CGfxRWTexture;
};

inline CGfxGL4PixelBuffer* GetGL4PixelBuffer(CGfxPixelBuffer* pixelBuffer)
{
    return static_cast<CGfxGL4PixelBuffer*>(pixelBuffer);
}
