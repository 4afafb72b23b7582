// The engine's reload manager: the console's "reload" requests name a reload target, the localisation or a
// reload category, optionally followed by arguments for the category's dispatchers.
#pragma once

#include "settings/qel_reload_manager.h"

#include <string>
#include <vector>

class CKestromReloadManager : public CReloadManager
{
public:
    using CReloadManager::Reload;

    bool Reload(const std::vector<std::string>& arguments, std::string& message) override;

private:
    // The reload targets whose name occurs in the name, else the localisation for its names, then the
    // category of exactly that name; true when any of them reloaded.
    bool ReloadSingleName(const std::string& name);
};

// Deletes any installed manager and installs a new CKestromReloadManager.
void CreateKestromReloadManager();

// Re-reads the localisation of the current language; false when it could not. The localisation module sets
// it when it starts; until then nothing is set and localisation reloads fail.
using TReloadLocalizationFunction = bool (*)();
void SetReloadLocalizationHook(TReloadLocalizationFunction function);
