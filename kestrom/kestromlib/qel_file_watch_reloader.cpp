#include "qel_file_watch_reloader.h"

#include "files/virtualfilesystem.h"
#include "log/qel_log.h"

namespace
{
// The folder without a closing '/', as the file system lists it.
std::string TrimFolder(const std::string& folder)
{
    std::string trimmed = folder;
    while (!trimmed.empty() && trimmed.back() == '/')
        trimmed.pop_back();
    return trimmed;
}
}  // namespace

CFileWatchReloader::CFileWatchReloader(const std::string& folder, const std::string& name, THandler handler)
    : m_Folder(folder), m_Name(name), m_Handler(std::move(handler))
{
    if (CReloadManager* manager = GetReloadManager())
    {
        manager->AddListener(m_Folder, this);
        m_Registered = true;
    }
}

CFileWatchReloader::~CFileWatchReloader()
{
    CReloadManager* manager = GetReloadManager();
    if (m_Registered && manager)
        manager->RemoveListener(m_Folder, this);
}

std::string CFileWatchReloader::MakePath(const std::string& file) const
{
    const std::string folder = TrimFolder(m_Folder);
    const std::string prefix = folder + "/";
    if (file.compare(0, prefix.size(), prefix) == 0 || file == folder)
        return file;
    return prefix + file;
}

bool CFileWatchReloader::ReloadWithArguments(const std::vector<std::string>& files)
{
    if (files.empty())
        return ReloadAll();
    if (!m_Handler)
        return false;
    for (const std::string& file : files)
    {
        // A name that leaves the folder is no file of it.
        if (file.find("..") != std::string::npos)
        {
            QEL_LOG_ERROR("Reload of '%s' refused: '%s' is no file of the folder", m_Folder.c_str(), file.c_str());
            continue;
        }
        m_Handler(MakePath(file));
    }
    return true;
}

bool CFileWatchReloader::ReloadAll()
{
    if (!m_Handler)
        return false;
    m_Handler(TrimFolder(m_Folder));
    return true;
}

void CFileWatchReloader::ListReloadables(std::vector<std::string>& names)
{
    std::vector<std::string> files;
    VfsListFiles(TrimFolder(m_Folder).c_str(), files, nullptr, 0);
    names.insert(names.end(), files.begin(), files.end());
}
