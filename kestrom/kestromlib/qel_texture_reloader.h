// The reload dispatcher of the category "texture": the reload command and the file watcher name a changed file
// (or "all"), and every cached texture whose path contains it is loaded again in place. The graphics device's owner
// registers it while the device exists.
#pragma once

#include "settings/qel_reload_manager.h"

#include <string>
#include <vector>

// The reload category of textures.
constexpr char TEXTURE_RELOAD_CATEGORY[] = "texture";

class CTextureReloader : public CReloadDispatcher
{
public:
    // The first argument is the changed file, matched in any letter case; "all" reloads every texture. The rest is
    // ignored. Always true: a texture that does not load again keeps its image, and the loader says why.
    bool ReloadWithArguments(const std::vector<std::string>& arguments) override;
    bool ReloadAll() override;
    // The paths of the cached textures, the files to watch.
    void ListReloadables(std::vector<std::string>& names) override;
};
