// Cloud files of the platform services. The stand-in keeps them as plain files in one local folder; nothing
// leaves the machine.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CCloudFile
{
public:
    CCloudFile(const std::string& name, const std::string& path);

    const std::string& GetName() const { return m_Name; }
    // Size in bytes; 0 when the file is gone.
    int64_t GetSize() const;
    // Reads up to size bytes from the start; returns how many came (0 on failure).
    int64_t Read(void* buffer, int64_t size);
    // Replaces the whole contents.
    bool Write(const void* data, int64_t size);
    // Seconds since 1970; 0 when unknown.
    int64_t GetModificationTime() const;

private:
    std::string m_Name;
    std::string m_Path;
};

// Finds and creates cloud files by name (names are lower-cased). Owns the file objects it returns and keeps them
// to its end, so they stay valid. Used from the main thread and the save-storing task at once.
class CCloudStorageContext
{
public:
    explicit CCloudStorageContext(const std::string& folder);
    CCloudStorageContext(const CCloudStorageContext&) = delete;
    CCloudStorageContext& operator=(const CCloudStorageContext&) = delete;

    // The file of that name when it exists, else null.
    CCloudFile* FindFile(const std::string& name);
    // A new empty file of that name (or the existing one); null when the name is not usable or it cannot be made.
    CCloudFile* CreateFile(const std::string& name);
    // The file of that name to be written, existing or not: its first successful Write makes it. Null when the
    // name is not usable or its folder cannot be made.
    CCloudFile* OpenFileForWriting(const std::string& name);
    // The names of the files directly in a folder of the storage that end in the extension, sorted; the count.
    int32_t ListFiles(const std::string& folder, const std::string& extension, std::vector<std::string>& out);
    // Removes the file; false when it cannot be removed. The object stays valid and reports the file gone.
    bool DeleteCloudFile(CCloudFile* file);

private:
    // The file's path in the folder; empty for names that would leave it.
    std::string PathOf(const std::string& lowerName) const;
    CCloudFile* Remember(const std::string& lowerName, const std::string& path);

    std::string m_Folder;
    // Guards m_Files; entries are only ever added.
    std::mutex m_FilesLock;
    std::map<std::string, std::unique_ptr<CCloudFile>> m_Files;
};

// The cloud storage of the platform services; null when cloud storage is not available. Not owned.
CCloudStorageContext* GetCloudStorageContext();
void SetCloudStorageContext(CCloudStorageContext* context);
