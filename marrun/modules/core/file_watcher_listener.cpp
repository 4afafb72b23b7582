#include "file_watcher_listener.h"

#include "files/virtualfilesystem.h"
#include "settings/qel_reload_manager.h"

#include <vector>

class CFileWatcherListener::CDispatcher : public CReloadDispatcher
{
public:
    explicit CDispatcher(CFileWatcherListener* listener) : m_Listener(listener) {}

    bool ReloadWithArguments(const std::vector<std::string>& arguments) override
    {
        if (arguments.empty())
            return ReloadAll();
        const std::string prefix = m_Listener->m_FolderPath + "/";
        for (const std::string& argument : arguments)
            m_Listener->OnFileChanged(argument.compare(0, prefix.size(), prefix) == 0 ? argument : prefix + argument);
        return true;
    }

    bool ReloadAll() override
    {
        std::vector<std::string> names;
        ListReloadables(names);
        for (const std::string& name : names)
            m_Listener->OnFileChanged(m_Listener->m_FolderPath + "/" + name);
        return true;
    }

    void ListReloadables(std::vector<std::string>& names) override
    {
        // Uncached: a file added since the first load is listed too.
        std::vector<std::string> files;
        VfsListFiles(m_Listener->m_FolderPath.c_str(), files, ".txt", 0);
        names.insert(names.end(), files.begin(), files.end());
    }

private:
    CFileWatcherListener* m_Listener;
};

CFileWatcherListener::CFileWatcherListener(const std::string& folderPath) : m_FolderPath(folderPath)
{
}

CFileWatcherListener::~CFileWatcherListener()
{
    if (m_Dispatcher)
    {
        if (CReloadManager* manager = GetReloadManager())
            manager->RemoveListener(m_FolderPath, m_Dispatcher.get());
    }
}

void CFileWatcherListener::StartWatching()
{
    if (m_FolderPath.empty() || !VfsExists(m_FolderPath.c_str()))
        return;
    m_WatchHandle = 0;
    if (m_Dispatcher)
        return;
    CReloadManager* manager = GetReloadManager();
    if (!manager)
        return;
    m_Dispatcher = std::make_unique<CDispatcher>(this);
    manager->AddListener(m_FolderPath, m_Dispatcher.get());
}
