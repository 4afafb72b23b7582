// Textures from image files: the cache key, the process-wide texture cache and the loading of a picture of the
// virtual file system into a texture of the device.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_refcount.h"

#include <cstdint>
#include <string>
#include <vector>

class CGfxTexture;

// The key of the texture cache; textures the device makes from memory are stored under names of their own.
struct SGfxGetTextureProperties
{
    std::string m_Path;
    bool m_Srgb = false;

    // Every backslash becomes "/"; a path that had to change is logged, as its writer should fix it.
    static SGfxGetTextureProperties FromPath(const std::string& path);

    // HashCombine from 0 over the sRGB flag, then over the MurmurHash32 of the path's bytes.
    uint64_t GetHash() const;
    bool operator==(const SGfxGetTextureProperties& other) const = default;
};

// A decoded picture: 8-bit blue, green, red, alpha per pixel, top row first.
struct SGfxImage
{
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    std::vector<uint8_t> m_Pixels;
};

// Reads a picture file of the virtual file system through the image library; false (logged) when it does not load.
bool DecodeImageFile(const char* path, SGfxImage& image);

// The cached texture of the key, loaded and cached on the first request; empty when the file does not load or no
// device exists. Failures are not cached: the next request tries again.
CQelPtr<CGfxTexture> GetOrLoadTexture(const SGfxGetTextureProperties& key);
CQelPtr<CGfxTexture> GetOrLoadTextureByPath(const char* path, bool srgb = false);
// A new texture of the key, without the cache.
CQelPtr<CGfxTexture> LoadTexture(const SGfxGetTextureProperties& key);
// Textures in the cache now.
int32_t GetCachedTextureCount();
// Appends a copy of every cached key.
void CollectTextureKeys(CQelArray<SGfxGetTextureProperties>& keys);
