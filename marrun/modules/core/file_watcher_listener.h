// Something that re-reads a folder's files when they change. Changes arrive through the reload manager: a
// reload of the category named like the folder hands each named file (or, without names, every ".txt" file of
// the folder) to OnFileChanged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CReloadDispatcher;

class CFileWatcherListener
{
public:
    explicit CFileWatcherListener(const std::string& folderPath);
    virtual ~CFileWatcherListener();
    CFileWatcherListener(const CFileWatcherListener&) = delete;
    CFileWatcherListener& operator=(const CFileWatcherListener&) = delete;

    // A path inside the folder, "folder/name.txt".
    virtual void OnFileChanged(const std::string& path) = 0;

    // Arms the watch when the folder exists in the virtual file system; otherwise nothing changes.
    void StartWatching();

    const std::string& GetFolderPath() const { return m_FolderPath; }
    uint32_t GetWatchHandle() const { return m_WatchHandle; }
    bool IsWatching() const { return m_Dispatcher != nullptr; }

protected:
    void ClearWatchHandle() { m_WatchHandle = 0; }

private:
    class CDispatcher;

    std::string m_FolderPath;
    uint32_t m_WatchHandle = 0;
    std::unique_ptr<CDispatcher> m_Dispatcher;
};
