#include "cloudstorage.h"

#include "platform_files.h"
#include "qel_log.h"
#include "qel_system_utils.h"

#include <algorithm>
#include <atomic>
#include <fstream>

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
    std::ofstream stream(m_Path, std::ios::binary | std::ios::trunc);
    if (!stream)
        return false;
    if (size > 0)
        stream.write(static_cast<const char*>(data), size);
    stream.close();
    return static_cast<bool>(stream);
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
    CCloudFile file(lowerName, path);
    if (!file.Write(nullptr, 0))
        return nullptr;
    return Remember(lowerName, path);
}

CCloudStorageContext* GetCloudStorageContext()
{
    return g_CloudStorage.load(std::memory_order_acquire);
}

void SetCloudStorageContext(CCloudStorageContext* context)
{
    g_CloudStorage.store(context, std::memory_order_release);
}
