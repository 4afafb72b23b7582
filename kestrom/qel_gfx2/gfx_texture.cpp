#include "gfx_texture.h"

#include "containers/qel_array.h"
#include "files/qel_murmur_hash.h"
#include "files/virtualfilesystem.h"
#include "gfx_caches.h"
#include "gfx_master_context.h"
#include "gfx_properties.h"
#include "log/qel_log.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstring>

SGfxGetTextureProperties SGfxGetTextureProperties::FromPath(const std::string& path)
{
    SGfxGetTextureProperties key;
    key.m_Path = path;
    std::replace(key.m_Path.begin(), key.m_Path.end(), '\\', '/');
    if (key.m_Path != path)
        QEL_LOG_ERROR("Path '%s' differs from '%s', why did you format it like this?", path.c_str(),
                      key.m_Path.c_str());
    return key;
}

uint64_t SGfxGetTextureProperties::GetHash() const
{
    uint64_t seed = 0;
    HashCombine(seed, m_Srgb ? 1u : 0u);
    HashCombine(seed, MurmurHash32(m_Path.data(), m_Path.size()));
    return seed;
}

CGfxTextureCache& GetTextureCache()
{
    static CGfxTextureCache cache;
    return cache;
}

bool DecodeImageFile(const char* path, SGfxImage& image)
{
    image = SGfxImage();
    if (!path || path[0] == '\0' || !VfsExists(path))
    {
        QEL_LOG_ERROR("Could not find texture '%s'", path ? path : "");
        return false;
    }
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

CQelPtr<CGfxTexture> LoadTexture(const SGfxGetTextureProperties& key)
{
    // Without graphics nothing is read.
    CGfxMasterContext* device = GetGfxMasterContext();
    if (!device)
        return CQelPtr<CGfxTexture>();
    SGfxImage image;
    if (!DecodeImageFile(key.m_Path.c_str(), image))
        return CQelPtr<CGfxTexture>();
    SGfxPixelBufferProperties properties;
    properties.m_Width = static_cast<uint32_t>(image.m_Width);
    properties.m_Height = static_cast<uint32_t>(image.m_Height);
    properties.m_Format = key.m_Srgb ? EGfxFormat::B8G8R8A8_UNORM_sRGB : EGfxFormat::B8G8R8A8_UNORM;
    properties.m_Type = EGfxTextureType::Texture2D;
    properties.m_BindFlags = GFX_BIND_SHADER_RESOURCE;
    properties.m_Usage = 1;
    SGfxPixelBufferData level;
    level.m_Width = properties.m_Width;
    level.m_Height = properties.m_Height;
    level.m_Size = static_cast<uint32_t>(image.m_Pixels.size());
    level.m_Data = image.m_Pixels.data();
    CQelPtr<CGfxPixelBuffer> pixelBuffer = device->CreatePixelBuffer(properties, &level, 1);
    if (!pixelBuffer)
        return CQelPtr<CGfxTexture>();
    return device->CreateTexture(pixelBuffer.Get(), SGfxTextureView());
}

CQelPtr<CGfxTexture> GetOrLoadTexture(const SGfxGetTextureProperties& key)
{
    return GetOrCreateResource(GetTextureCache(), key, [&key] { return LoadTexture(key); });
}

CQelPtr<CGfxTexture> GetOrLoadTextureByPath(const char* path, bool srgb)
{
    SGfxGetTextureProperties key = SGfxGetTextureProperties::FromPath(path ? path : "");
    key.m_Srgb = srgb;
    return GetOrLoadTexture(key);
}

int32_t GetCachedTextureCount()
{
    return GetTextureCache().GetSize();
}

void CollectTextureKeys(CQelArray<SGfxGetTextureProperties>& keys)
{
    GetTextureCache().CollectKeys(keys);
}
