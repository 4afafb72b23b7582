// The base of every asset reloader: a reload dispatcher for the changed files of one folder, held by reference
// count. The base itself reloads nothing.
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
