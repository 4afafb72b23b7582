#include "qel_texture_reloader.h"

#include "containers/qel_array.h"
#include "gfx_texture.h"

bool CTextureReloader::ReloadWithArguments(const std::vector<std::string>& arguments)
{
    if (arguments.empty() || arguments.front() == "all")
        ReloadTextures(nullptr);
    else
        ReloadTextures(arguments.front().c_str());
    return true;
}

bool CTextureReloader::ReloadAll()
{
    ReloadTextures(nullptr);
    return true;
}

void CTextureReloader::ListReloadables(std::vector<std::string>& names)
{
    CQelArray<SGfxGetTextureProperties> keys;
    CollectTextureKeys(keys);
    for (const SGfxGetTextureProperties& key : keys)
        names.push_back(key.m_Path);
}
