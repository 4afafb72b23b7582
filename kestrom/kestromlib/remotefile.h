// A file of the platform's cloud storage, held in memory: read whole when opened, written back whole when closed.
#pragma once

#include "file.h"

class CCloudFile;

class CRemoteFile : public CMemoryFile
{
public:
    // Access 0 reads the cloud file, which must exist; 1 and 2 create it when missing, and 2 keeps what it held.
    // Throws CFileException when there is no cloud storage, no such file, or its data cannot be loaded.
    CRemoteFile(const std::string& name, int32_t access);
    // A file opened for writing hands its whole contents to the cloud file here.
    ~CRemoteFile() override;

    int64_t LastModifiedTime() override;

private:
    void Load(bool writing);

    CCloudFile* m_CloudFile;
};
