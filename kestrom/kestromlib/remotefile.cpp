#include "remotefile.h"

#include "cloudstorage.h"
#include "containers/qel_array.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"

#include <climits>
#include <new>

CRemoteFile::CRemoteFile(const std::string& name, int32_t access)
    : CMemoryFile(new CQelArray<uint8_t>(), FILE_MODE_TEXT, access, true), m_CloudFile(nullptr), m_Committed(false)
{
    // Thrown from here, the object is cleaned up as the memory file it already is.
    CCloudStorageContext* context = GetCloudStorageContext();
    if (!context)
        QEL_THROW_FILE_EXCEPTION("Could not obtain cloud storage context.");
    // A file for writing is only made by its first write-back, so a failed first write leaves no empty file.
    m_CloudFile = access == VFS_MODE_READ ? context->FindFile(name) : context->OpenFileForWriting(name);
    if (!m_CloudFile)
        QEL_THROW_FILE_EXCEPTION("Could not obtain cloud file.");
    Load(access == VFS_MODE_WRITE);
    // Appending starts after what the file held, which the write-back keeps.
    if (access == VFS_MODE_APPEND)
        SeekToEnd();
}

CRemoteFile::~CRemoteFile()
{
    if (m_Committed || !m_CloudFile || m_Access == VFS_MODE_READ)
        return;
    if (!m_CloudFile->Write(GetData(), GetLength()))
        QEL_LOG_ERROR("Could not write the cloud file %s", m_CloudFile->GetName().c_str());
}

bool CRemoteFile::Commit()
{
    if (!m_CloudFile || m_Access == VFS_MODE_READ)
        return false;
    m_Committed = true;
    if (m_CloudFile->Write(GetData(), GetLength()))
        return true;
    QEL_LOG_ERROR("Could not write the cloud file %s", m_CloudFile->GetName().c_str());
    return false;
}

void CRemoteFile::Load(bool writing)
{
    SetName(m_CloudFile->GetName());
    if (writing)
        return;
    const int64_t size = m_CloudFile->GetSize();
    m_Array->Resize(0);
    try
    {
        if (size < 0 || size > INT32_MAX)
            throw std::bad_alloc();
        m_Array->Resize(static_cast<int32_t>(size));
    }
    catch (const std::bad_alloc&)
    {
        QEL_THROW_FILE_EXCEPTION("Failed allocate data buffer.");
    }
    if (m_Array->GetSize() < size)
        QEL_THROW_FILE_EXCEPTION("Failed allocate data buffer.");
    if (size > 0 && m_CloudFile->Read(m_Array->GetData(), size) != size)
        QEL_THROW_FILE_EXCEPTION("Failed to retrieve data from cloud.");
}

int64_t CRemoteFile::LastModifiedTime()
{
    return m_CloudFile ? m_CloudFile->GetModificationTime() : 0;
}
