// The base of every asset reloader, a reload dispatcher for the changed files of one folder held by reference
// count, and the process-wide registry in which the engine keeps its asset reloaders.
#pragma once

#include "containers/qel_refcount.h"
#include "settings/qel_reload_manager.h"

#include <string>
#include <vector>

class CAssetReloadDispatcher : public CReloadDispatcher, public CQelRefCounted
{
public:
    explicit CAssetReloadDispatcher(const std::string& folder) : m_Folder(folder) {}

    // Derived reloaders reload the files; the base answers false.
    bool ReloadWithArguments(const std::vector<std::string>& files) override { return false; }
    bool ReloadAll() override { return false; }
    virtual void OnReloadHook() {}

    const std::string& GetFolder() const { return m_Folder; }

private:
    std::string m_Folder;
};

// Refused with a log line when a reloader of the same folder is registered. Otherwise the reload manager, when
// there is one, dispatches the folder's reloads to it, and the registry keeps a reference.
void AddAssetReloader(CAssetReloadDispatcher* reloader);
// Takes the reloader of the folder (exact name) out of the reload manager and the registry; false, with a log
// line, when there is none.
bool RemoveAssetReloader(const std::string& folder);
CAssetReloadDispatcher* FindAssetReloader(const std::string& folder);
int32_t GetAssetReloaderCount();
// Releases every registered reloader and empties the registry (at program exit).
void ClearAssetReloaders();
