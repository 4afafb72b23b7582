#include "gfx_resources.h"

#include "containers/qel_array.h"
#include "files/virtualfilesystem.h"
#include "gfx_device.h"
#include "gfx_render_backend.h"
#include "log/qel_log.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

CGfxBuffer::CGfxBuffer(EGfxBufferKind kind, uint32_t stride, const void* data, uint32_t size)
    : m_Kind(kind), m_Stride(stride), m_Bytes(size, 0)
{
    if (data && size > 0)
        std::memcpy(m_Bytes.data(), data, size);
}

void CGfxBuffer::Write(const void* data, uint32_t size)
{
    std::memcpy(m_Bytes.data(), data, std::min<size_t>(size, m_Bytes.size()));
}

CGfxEffect::CGfxEffect(std::string shaderFile, std::string name, std::vector<SGfxVertexElement> layout)
    : m_ShaderFile(std::move(shaderFile)), m_Name(std::move(name)), m_Layout(std::move(layout))
{
}

SGfxTextureKey SGfxTextureKey::FromPath(const std::string& path)
{
    SGfxTextureKey key;
    key.m_Path = path;
    std::replace(key.m_Path.begin(), key.m_Path.end(), '\\', '/');
    if (key.m_Path != path)
        QEL_LOG_ERROR("Path '%s' differs from '%s', why did you format it like this?", path.c_str(),
                      key.m_Path.c_str());
    return key;
}

// Texture cache ---------------------------------------------------------------------------------------------------

namespace
{
struct STextureCache
{
    std::mutex m_Mutex;
    // Not owning: a texture leaves the map when its last reference goes.
    std::map<std::pair<std::string, uint32_t>, CGfxTexture*> m_Textures;
};

STextureCache& GetTextureCache()
{
    static STextureCache cache;
    return cache;
}

std::pair<std::string, uint32_t> CacheKeyOf(const SGfxTextureKey& key)
{
    return {key.m_Path, key.m_Flags};
}
}  // namespace

CGfxTexture::CGfxTexture(SGfxTextureKey key, int32_t width, int32_t height)
    : m_Key(std::move(key)), m_Width(width), m_Height(height)
{
}

void CGfxTexture::OnLastReference(CGfxTexture* texture)
{
    {
        STextureCache& cache = GetTextureCache();
        std::lock_guard<std::mutex> lock(cache.m_Mutex);
        // A later load of the same key may already have taken the entry over.
        auto found = cache.m_Textures.find(CacheKeyOf(texture->m_Key));
        if (found != cache.m_Textures.end() && found->second == texture)
            cache.m_Textures.erase(found);
    }
    delete texture;
}

bool DecodeImageFile(const char* path, SGfxImage& image)
{
    image = SGfxImage();
    CQelArray<uint8_t> bytes;
    {
        ScopedVfsFile file(path, VFS_MODE_READ);
        if (!file.IsOpen() || !file.ReadAll(bytes))
        {
            QEL_LOG_ERROR("Could not read the picture '%s'", path);
            return false;
        }
    }
    if (bytes.GetSize() == 0)
    {
        QEL_LOG_ERROR("The picture '%s' is empty", path);
        return false;
    }
    FIMEMORY* memory = FreeImage_OpenMemory(bytes.GetData(), static_cast<DWORD>(bytes.GetSize()));
    if (!memory)
    {
        QEL_LOG_ERROR("Could not read the picture '%s'", path);
        return false;
    }
    FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(memory, 0);
    if (format == FIF_UNKNOWN)
        format = FreeImage_GetFIFFromFilename(path);
    FIBITMAP* bitmap = nullptr;
    if (format != FIF_UNKNOWN && FreeImage_FIFSupportsReading(format))
        bitmap = FreeImage_LoadFromMemory(format, memory, 0);
    FreeImage_CloseMemory(memory);
    if (!bitmap)
    {
        QEL_LOG_ERROR("Could not decode the picture '%s'", path);
        return false;
    }
    FIBITMAP* converted = FreeImage_ConvertTo32Bits(bitmap);
    FreeImage_Unload(bitmap);
    const int32_t width = converted ? static_cast<int32_t>(FreeImage_GetWidth(converted)) : 0;
    const int32_t height = converted ? static_cast<int32_t>(FreeImage_GetHeight(converted)) : 0;
    if (width <= 0 || height <= 0)
    {
        QEL_LOG_ERROR("The picture '%s' has no pixels", path);
        if (converted)
            FreeImage_Unload(converted);
        return false;
    }
    image.m_Width = width;
    image.m_Height = height;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    image.m_Pixels.resize(rowBytes * static_cast<size_t>(height));
    // The image library keeps the bottom row first.
    for (int32_t row = 0; row < height; ++row)
    {
        const BYTE* source = FreeImage_GetScanLine(converted, height - 1 - row);
        std::memcpy(image.m_Pixels.data() + rowBytes * static_cast<size_t>(row), source, rowBytes);
    }
    FreeImage_Unload(converted);
    return true;
}

CQelPtr<CGfxTexture> GetOrLoadTexture(const SGfxTextureKey& key)
{
    STextureCache& cache = GetTextureCache();
    // Loads happen under the lock, so that two callers never load the same picture twice.
    std::lock_guard<std::mutex> lock(cache.m_Mutex);
    auto found = cache.m_Textures.find(CacheKeyOf(key));
    if (found != cache.m_Textures.end() && found->second->TryAddRef())
    {
        CQelPtr<CGfxTexture> texture(found->second);
        texture->DropRef();
        return texture;
    }

    CGfxRenderBackend* backend = GetRenderBackend();
    CGfxDevice* device = backend ? backend->GetDevice() : nullptr;
    if (!device)
    {
        QEL_LOG_ERROR("No graphics device to load the texture '%s' on", key.m_Path.c_str());
        return CQelPtr<CGfxTexture>();
    }
    SGfxImage image;
    if (!DecodeImageFile(key.m_Path.c_str(), image))
        return CQelPtr<CGfxTexture>();
    CQelPtr<CGfxTexture> texture = device->CreateTexture(key, image);
    if (texture)
        cache.m_Textures[CacheKeyOf(key)] = texture.Get();
    return texture;
}

CQelPtr<CGfxTexture> GetOrLoadTextureByPath(const char* path)
{
    return GetOrLoadTexture(SGfxTextureKey::FromPath(path ? path : ""));
}

int32_t GetCachedTextureCount()
{
    STextureCache& cache = GetTextureCache();
    std::lock_guard<std::mutex> lock(cache.m_Mutex);
    return static_cast<int32_t>(cache.m_Textures.size());
}
