// Reloads what one content folder feeds when its files change: the reloader is registered with the reload manager
// under the folder's path for as long as it lives, and hands each changed path to its handler.
#pragma once

#include "settings/qel_reload_manager.h"

#include <functional>
#include <string>
#include <vector>

class CFileWatchReloader : public CReloadDispatcher
{
public:
    // Gets a changed file's path, or the folder itself when the whole folder is to be reloaded.
    using THandler = std::function<void(const std::string& path)>;

    // The name (may be empty) names the reloader in listings; the folder is the category it listens to.
    CFileWatchReloader(const std::string& folder, const std::string& name, THandler handler);
    ~CFileWatchReloader() override;
    CFileWatchReloader(const CFileWatchReloader&) = delete;
    CFileWatchReloader& operator=(const CFileWatchReloader&) = delete;

    // Each named file, as a path inside the folder; the whole folder when none is named.
    bool ReloadWithArguments(const std::vector<std::string>& files) override;
    bool ReloadAll() override;
    void ListReloadables(std::vector<std::string>& names) override;

    const std::string& GetFolder() const { return m_Folder; }
    const std::string& GetName() const { return m_Name; }
    // Whether a reload manager took the registration.
    bool IsRegistered() const { return m_Registered; }
    // The path a file name or path stands for inside the folder.
    std::string MakePath(const std::string& file) const;

private:
    std::string m_Folder;
    std::string m_Name;
    THandler m_Handler;
    bool m_Registered = false;
};
