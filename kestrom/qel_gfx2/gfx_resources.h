// The resources a graphics device makes: buffers, effects and textures. The base classes keep what every back end
// needs to know about them (sizes, a copy of buffer bytes, an effect's layout and slots); a back end that draws
// derives from them and adds its driver objects.
#pragma once

#include "containers/qel_refcount.h"

#include <cstdint>
#include <string>
#include <vector>

enum EGfxBufferKind : int32_t
{
    GFX_BUFFER_VERTEX = 0,
    GFX_BUFFER_CONSTANT = 1,
};

class CGfxBuffer : public CQelRefCounted
{
public:
    // data may be null: the buffer starts zero-filled.
    CGfxBuffer(EGfxBufferKind kind, uint32_t stride, const void* data, uint32_t size);

    EGfxBufferKind GetKind() const { return m_Kind; }
    uint32_t GetSize() const { return static_cast<uint32_t>(m_Bytes.size()); }
    uint32_t GetStride() const { return m_Stride; }
    // Whole elements of the stride; 0 without a stride.
    uint32_t GetElementCount() const { return m_Stride ? GetSize() / m_Stride : 0; }
    const std::vector<uint8_t>& GetBytes() const { return m_Bytes; }

    // Replaces the first size bytes; the caller has checked that they fit.
    virtual void Write(const void* data, uint32_t size);

private:
    EGfxBufferKind m_Kind;
    uint32_t m_Stride;
    std::vector<uint8_t> m_Bytes;
};

enum EGfxVertexFormat : int32_t
{
    GFX_VERTEX_FLOAT2 = 0,
    GFX_VERTEX_FLOAT3 = 1,
    GFX_VERTEX_UBYTE4_NORM = 2,
};

struct SGfxVertexElement
{
    const char* m_Semantic;
    EGfxVertexFormat m_Format;
    uint32_t m_Offset;
};

// One effect of a shader file, with the vertex layout it reads.
class CGfxEffect : public CQelRefCounted
{
public:
    CGfxEffect(std::string shaderFile, std::string name, std::vector<SGfxVertexElement> layout);

    const std::string& GetShaderFile() const { return m_ShaderFile; }
    const std::string& GetName() const { return m_Name; }
    const std::vector<SGfxVertexElement>& GetVertexLayout() const { return m_Layout; }
    // Where the effect reads its first constant buffer and its first texture.
    int32_t GetConstantBufferSlot() const { return m_ConstantBufferSlot; }
    int32_t GetTextureSlot() const { return m_TextureSlot; }

private:
    std::string m_ShaderFile;
    std::string m_Name;
    std::vector<SGfxVertexElement> m_Layout;
    int32_t m_ConstantBufferSlot = 0;
    int32_t m_TextureSlot = 0;
};

// What the texture cache is keyed by.
struct SGfxTextureKey
{
    std::string m_Path;
    uint32_t m_Flags = 0;

    // Every backslash becomes "/"; a path that had to change is logged, as its writer should fix it.
    static SGfxTextureKey FromPath(const std::string& path);

    bool operator==(const SGfxTextureKey& other) const = default;
};

// A decoded picture: 8-bit blue, green, red, alpha per pixel, top row first.
struct SGfxImage
{
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    std::vector<uint8_t> m_Pixels;
};

class CGfxTexture : public CQelRefCounted
{
public:
    CGfxTexture(SGfxTextureKey key, int32_t width, int32_t height);

    const SGfxTextureKey& GetKey() const { return m_Key; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }

    // The last reference takes the texture out of the cache before it goes.
    static void OnLastReference(CGfxTexture* texture);

private:
    SGfxTextureKey m_Key;
    int32_t m_Width;
    int32_t m_Height;
};

// Reads a picture file of the virtual file system through the image library; false (logged) when it does not load.
bool DecodeImageFile(const char* path, SGfxImage& image);

// The texture of the key from the process-wide cache, loaded on the render back end's device and cached on first
// request; empty (logged) when the file does not load or no device exists. Failures are not cached.
CQelPtr<CGfxTexture> GetOrLoadTexture(const SGfxTextureKey& key);
CQelPtr<CGfxTexture> GetOrLoadTextureByPath(const char* path);
// Textures in the cache now.
int32_t GetCachedTextureCount();
