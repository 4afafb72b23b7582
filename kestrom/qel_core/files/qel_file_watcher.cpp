#include "files/qel_file_watcher.h"

#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "platform_files.h"
#include "settings/qel_reload_manager.h"

namespace
{
CQelFileWatcher* s_FileWatcher = nullptr;
}  // namespace

CQelFileWatcher* GetFileWatcher()
{
    return s_FileWatcher;
}

void SetFileWatcher(CQelFileWatcher* watcher)
{
    s_FileWatcher = watcher;
}

void CQelFileWatcher::WatchFolder(const std::string& category, const std::string& folder, const std::string& extension)
{
    std::vector<std::string> names;
    VfsListFiles(folder.c_str(), names, extension.c_str(), -1);
    for (const std::string& name : names)
    {
        SFile file;
        file.m_Category = category;
        file.m_Path = folder + "/" + name;
        // Files inside archives have no place on disk and cannot change.
        if (!VfsGetRealPath(file.m_Path.c_str(), file.m_RealPath))
            continue;
        Refresh(file);
        m_Files.push_back(std::move(file));
    }
}

bool CQelFileWatcher::Refresh(SFile& file)
{
    SPlatformFileStatus status;
    const bool exists = PlatformGetFileStatus(file.m_RealPath.c_str(), status);
    const bool changed =
        exists != file.m_Exists ||
        (exists && (status.m_Size != file.m_Size || status.m_ModifiedSeconds != file.m_ModifiedSeconds ||
                    status.m_ModifiedNanoseconds != file.m_ModifiedNanoseconds));
    file.m_Exists = exists;
    file.m_Size = exists ? status.m_Size : 0;
    file.m_ModifiedSeconds = exists ? status.m_ModifiedSeconds : 0;
    file.m_ModifiedNanoseconds = exists ? status.m_ModifiedNanoseconds : 0;
    return changed;
}

int32_t CQelFileWatcher::Poll()
{
    int32_t changed = 0;
    // Reports are made after the walk: a reload may watch more files.
    std::vector<std::pair<std::string, std::string>> reports;
    for (SFile& file : m_Files)
    {
        // A deleted file is not reloaded; it is reported again once it is back.
        if (Refresh(file) && file.m_Exists)
            reports.emplace_back(file.m_Category, file.m_Path);
    }
    CReloadManager* manager = GetReloadManager();
    for (const auto& [category, path] : reports)
    {
        ++changed;
        QEL_LOG_DEBUG("File changed on disk: %s", path.c_str());
        if (!manager)
            continue;
        std::string message;
        manager->Reload({category, path}, message);
    }
    return changed;
}

int32_t CQelFileWatcher::PollEvery(double nowSeconds, double intervalSeconds)
{
    if (m_LastPoll >= 0.0 && nowSeconds - m_LastPoll < intervalSeconds)
        return 0;
    m_LastPoll = nowSeconds;
    return Poll();
}
