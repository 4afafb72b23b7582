#include "cloudstorage.h"

#include "log/qel_log.h"
#include "platform_files.h"
#include "system/qel_system_utils.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace
{
std::atomic<CCloudStorageContext*> g_CloudStorage{nullptr};
}

CCloudFile::CCloudFile(const std::string& name, const std::string& path) : m_Name(name), m_Path(path)
{
}

int64_t CCloudFile::GetSize() const
{
    SPlatformFileStatus status;
    if (!PlatformGetFileStatus(m_Path.c_str(), status) || status.m_IsFolder)
        return 0;
    return status.m_Size;
}

int64_t CCloudFile::Read(void* buffer, int64_t size)
{
    if (!buffer || size <= 0)
        return 0;
    std::ifstream stream(m_Path, std::ios::binary);
    if (!stream)
        return 0;
    stream.read(static_cast<char*>(buffer), size);
    return stream.gcount();
}

bool CCloudFile::Write(const void* data, int64_t size)
{
    if (size < 0 || (size > 0 && !data))
        return false;
    // Written beside the old copy and moved over it, so a failed write never loses the previous copy.
    const std::string temporaryPath = m_Path + ".tmp";
    std::ofstream stream(temporaryPath, std::ios::binary | std::ios::trunc);
    if (!stream)
        return false;
    if (size > 0)
        stream.write(static_cast<const char*>(data), size);
    stream.close();
    if (!stream || !PlatformRenamePath(temporaryPath.c_str(), m_Path.c_str()))
    {
        std::remove(temporaryPath.c_str());
        return false;
    }
    return true;
}

int64_t CCloudFile::GetModificationTime() const
{
    SPlatformFileStatus status;
    return PlatformGetFileStatus(m_Path.c_str(), status) ? status.m_ModifiedSeconds : 0;
}

CCloudStorageContext::CCloudStorageContext(const std::string& folder) : m_Folder(folder)
{
}

std::string CCloudStorageContext::PathOf(const std::string& lowerName) const
{
    if (lowerName.empty() || lowerName[0] == '/' || lowerName.find('\\') != std::string::npos)
        return std::string();
    for (const std::string& component : SplitString(lowerName, '/'))
    {
        if (component.empty() || component == "." || component == "..")
            return std::string();
    }
    return JoinPath(m_Folder, lowerName);
}

CCloudFile* CCloudStorageContext::Remember(const std::string& lowerName, const std::string& path)
{
    // The only access to the map; the objects are never removed, so the pointers handed out stay valid.
    std::lock_guard<std::mutex> lock(m_FilesLock);
    std::unique_ptr<CCloudFile>& slot = m_Files[lowerName];
    if (!slot)
        slot = std::make_unique<CCloudFile>(lowerName, path);
    return slot.get();
}

CCloudFile* CCloudStorageContext::FindFile(const std::string& name)
{
    std::string lowerName = name;
    ToLowerInPlace(lowerName);
    const std::string path = PathOf(lowerName);
    SPlatformFileStatus status;
    if (path.empty() || !PlatformGetFileStatus(path.c_str(), status) || status.m_IsFolder)
        return nullptr;
    return Remember(lowerName, path);
}

CCloudFile* CCloudStorageContext::CreateFile(const std::string& name)
{
    if (CCloudFile* existing = FindFile(name))
        return existing;
    CCloudFile* file = OpenFileForWriting(name);
    if (!file || !file->Write(nullptr, 0))
        return nullptr;
    return file;
}

CCloudFile* CCloudStorageContext::OpenFileForWriting(const std::string& name)
{
    std::string lowerName = name;
    ToLowerInPlace(lowerName);
    const std::string path = PathOf(lowerName);
    if (path.empty())
    {
        QEL_LOG_ERROR("Refused cloud file name: %s", name.c_str());
        return nullptr;
    }
    if (!CreateOsFolderChain(path))
        return nullptr;
    return Remember(lowerName, path);
}

int32_t CCloudStorageContext::ListFiles(const std::string& folder, const std::string& extension,
                                        std::vector<std::string>& out)
{
    std::string lowerFolder = folder;
    ToLowerInPlace(lowerFolder);
    std::string lowerExtension = extension;
    ToLowerInPlace(lowerExtension);
    const std::string path = PathOf(lowerFolder);
    std::vector<std::string> names;
    std::error_code error;
    if (!path.empty())
    {
        for (std::filesystem::directory_iterator entry(path, error), end; !error && entry != end;
             entry.increment(error))
        {
            const std::string name = entry->path().filename().string();
            if (entry->is_regular_file(error) && name.size() >= lowerExtension.size() &&
                name.compare(name.size() - lowerExtension.size(), lowerExtension.size(), lowerExtension) == 0)
                names.push_back(lowerFolder + "/" + name);
        }
    }
    std::sort(names.begin(), names.end());
    out.insert(out.end(), names.begin(), names.end());
    return static_cast<int32_t>(names.size());
}

bool CCloudStorageContext::DeleteCloudFile(CCloudFile* file)
{
    if (!file)
        return false;
    const std::string path = PathOf(file->GetName());
    std::error_code error;
    return !path.empty() && std::filesystem::remove(path, error) && !error;
}

CCloudStorageContext* GetCloudStorageContext()
{
    return g_CloudStorage.load(std::memory_order_acquire);
}

void SetCloudStorageContext(CCloudStorageContext* context)
{
    g_CloudStorage.store(context, std::memory_order_release);
}
