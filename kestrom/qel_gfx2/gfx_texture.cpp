#include "gfx_texture.h"

#include "containers/qel_array.h"
#include "files/qel_murmur_hash.h"
#include "gfx_caches.h"
#include "gfx_master_context.h"
#include "gfx_properties.h"
#include "gfx_texture_loader.h"
#include "log/qel_log.h"
#include "settings/qel_console_command.h"
#include "text/qel_text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

namespace
{
using CTextureEntries = CQelInlineBufArray<CGfxTextureCache::SAliveEntry, 32>;

SConsoleCommandResult* ReloadTexturesCommand(SConsoleCommandResult& result, const std::vector<std::string>& arguments)
{
    if (arguments.empty())
    {
        ReloadTextures(nullptr);
        result = {true, "Reloaded all textures"};
        return &result;
    }
    for (const std::string& argument : arguments)
        ReloadTextures(argument.c_str());
    result = {true, "Reloaded textures"};
    return &result;
}

struct SReloadTextureCommandRegistration
{
    SReloadTextureCommandRegistration()
    {
        // released, name, alias count, aliases, help, handler, argument count, usage texts
        static const SConsoleCommandDefinition kDefinition = {
            true, "gfx.reloadtexture", 0, {}, "Reload textures", &ReloadTexturesCommand, 0, {}};
        CConsoleCommandRegistry::CreateGlobal().RegisterSimpleCommand(kDefinition);
    }
};
const SReloadTextureCommandRegistration s_ReloadTextureCommandRegistration;
}  // namespace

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

CQelPtr<CGfxTexture> LoadTexture(const SGfxGetTextureProperties& key)
{
    // Without graphics nothing is read.
    CGfxMasterContext* device = GetGfxMasterContext();
    if (!device)
        return CQelPtr<CGfxTexture>();
    CQelArray<uint8_t> bytes;
    SGfxTextureLoadData image;
    if (!LoadTextureFile(key.m_Path.c_str(), bytes, image))
        return CQelPtr<CGfxTexture>();
    if (image.m_Properties.m_Format == EGfxFormat::Unknown)
    {
        QEL_LOG_ERROR("Texture '%s' has a pixel format the device cannot take", key.m_Path.c_str());
        return CQelPtr<CGfxTexture>();
    }
    // Shaders read it; the usage code 1 is the back ends' shader-resource usage.
    image.m_Properties.m_Usage = 1;
    image.m_Properties.m_BindFlags = GFX_BIND_SHADER_RESOURCE;
    if (key.m_Srgb)
        image.m_Properties.m_Format = GetSrgbFormat(image.m_Properties.m_Format);
    CQelPtr<CGfxPixelBuffer> pixelBuffer =
        device->CreatePixelBuffer(image.m_Properties, image.m_SubImages.GetData(), image.m_SubImages.GetSize());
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

void ReloadTextures(const char* filter)
{
    if (filter && filter[0] == '\0')
        return;
    CGfxTextureCache& cache = GetTextureCache();
    CTextureEntries selected;
    cache.CollectAliveIf(selected, [filter](const SGfxGetTextureProperties& key) {
        return !filter || ContainsIgnoringCase(key.m_Path, filter);
    });
    // Reading, decoding and creating run without the cache lock, so that other threads' requests go on.
    CQelInlineBufArray<CQelPtr<CGfxTexture>, 32> fresh;
    for (const CGfxTextureCache::SAliveEntry& entry : selected)
        fresh.Add(LoadTexture(entry.m_Properties));
    {
        std::lock_guard<CQelRecursiveMutex> lock(cache.GetMutex());
        for (int32_t index = 0; index < selected.GetSize(); ++index)
        {
            // A failed load was logged by the loader; the cached texture stays as it was.
            if (fresh[index])
                selected[index].m_Resource->Swap(*fresh[index]);
        }
    }
    // The fresh objects leave with the old contents, through the deferred deletion.
    fresh.Clear();
    selected.Clear();
}
