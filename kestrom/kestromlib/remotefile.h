// A file of the platform's cloud storage, held in memory: read whole when opened, written back whole by Commit or,
// without one, when closed.
#pragma once

#include "files/file.h"

class CCloudFile;

class CRemoteFile : public CMemoryFile
{
public:
    // Access 0 reads the cloud file, which must exist; 1 and 2 write it (it comes into being with the first
    // write-back), and 2 keeps what it held.
    // Throws CFileException when there is no cloud storage, no such file, or its data cannot be loaded.
    CRemoteFile(const std::string& name, int32_t access);
    // A file opened for writing and not committed hands its whole contents to the cloud file here; a failure can
    // only be logged.
    ~CRemoteFile() override;

    // Hands the whole contents to the cloud file now; false when that failed or the file was opened for reading.
    // The destructor writes nothing after a commit.
    bool Commit();
    // Drops what was written: the destructor writes nothing, so a failed or cut write cannot replace the cloud file.
    void Discard() { m_Committed = true; }

    int64_t LastModifiedTime() override;

private:
    void Load(bool writing);

    CCloudFile* m_CloudFile;
    bool m_Committed;
};
