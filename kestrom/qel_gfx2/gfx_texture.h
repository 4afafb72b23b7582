// Textures from image files: the cache key, the process-wide texture cache through which every holder of a file's
// texture shares one object, and the reloading of cached textures in place ("gfx.reloadtexture", the file watcher).
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_refcount.h"

#include <cstdint>
#include <string>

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

// The cached texture of the key, loaded and cached on the first request; empty when the file does not load or no
// device exists. Failures are not cached: the next request tries again.
CQelPtr<CGfxTexture> GetOrLoadTexture(const SGfxGetTextureProperties& key);
CQelPtr<CGfxTexture> GetOrLoadTextureByPath(const char* path, bool srgb = false);
// A new texture of the key, without the cache: the file decoded, its format made the sRGB twin when the key asks,
// a pixel buffer and a view of all of it. A decoded image without a format the device knows is refused.
CQelPtr<CGfxTexture> LoadTexture(const SGfxGetTextureProperties& key);
// Textures in the cache now.
int32_t GetCachedTextureCount();
// Appends a copy of every cached key.
void CollectTextureKeys(CQelArray<SGfxGetTextureProperties>& keys);
// Loads again every cached texture whose path contains the filter in any letter case (all with a null filter,
// none with an empty one) and swaps the new contents into the cached object, which every holder keeps. A texture
// whose file does not load again stays as it was. The cache is locked only to collect and to swap.
void ReloadTextures(const char* filter);
