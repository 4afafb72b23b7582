#include "marrun_savegame_manager.h"

#include "cloudstorage.h"
#include "files/file.h"
#include "files/qel_zip.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "marrun_gamestate.h"
#include "parser/token_tree.h"
#include "platform_local_date.h"
#include "qel_deterministic_random.h"
#include "qel_random_log.h"
#include "remotefile.h"
#include "system/qel_system_utils.h"
#include "text/qel_text.h"
#include "thread/qel_task.h"

#include <cstring>

namespace
{
// Sets the busy flag for one saving operation and restores the earlier value.
class CScopedBusy
{
public:
    explicit CScopedBusy(std::atomic<bool>& busy) : m_Busy(busy), m_Saved(busy.exchange(true)) {}
    ~CScopedBusy() { m_Busy.store(m_Saved); }

private:
    std::atomic<bool>& m_Busy;
    bool m_Saved;
};

std::string FormatLocalDate()
{
    const SPlatformLocalDateTime now = PlatformGetLocalDateTime();
    char text[64];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", now.m_Year, now.m_Month, now.m_Day, now.m_Hours,
                  now.m_Minutes, now.m_Seconds);
    return text;
}

}

CMarrunSaveGameDescriptorBase::CMarrunSaveGameDescriptorBase(const std::string& path, uint64_t modificationTime,
                                                             bool fromCloud)
    : m_SavePath(path), m_ModificationTime(modificationTime), m_Cloud(fromCloud ? 1 : 0)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
    {
        m_DisplayName = path;
        return;
    }
    m_Folder = path.substr(0, slash);
    m_DisplayName = path.substr(slash + 1);
    // Only an extension the name has is cut: a name without it stays whole.
    const std::string& extension = GetSaveGameExtension();
    if (!extension.empty() && m_DisplayName.size() >= extension.size() &&
        m_DisplayName.compare(m_DisplayName.size() - extension.size(), extension.size(), extension) == 0)
        m_DisplayName.resize(m_DisplayName.size() - extension.size());
}

CMarrunSaveGameDescriptorBase::~CMarrunSaveGameDescriptorBase() = default;

namespace
{
std::string& SaveGameExtension()
{
    static std::string extension;
    return extension;
}
}  // namespace

const std::string& GetSaveGameExtension()
{
    return SaveGameExtension();
}

void SetSaveGameExtension(const std::string& extension)
{
    SaveGameExtension() = extension;
}

bool WriteFileViaTemp(const std::string& path, const CQelArray<uint8_t>& buffer,
                      const std::function<void()>& beforeReplace)
{
    const std::string tempPath = path + ".tmp";
    const size_t size = static_cast<size_t>(buffer.GetSize());
    bool written = false;
    {
        ScopedVfsFile temp(tempPath, VFS_MODE_WRITE);
        written =
            temp.IsOpen() && temp.WriteText(reinterpret_cast<const char*>(buffer.GetData()), size) && temp.Flush();
    }
    if (written)
    {
        // What is on the disk must be what was meant before it replaces the old save.
        CQelArray<uint8_t> check;
        ScopedVfsFile reread(tempPath, VFS_MODE_READ);
        written = reread.IsOpen() && reread.ReadAll(check) && static_cast<size_t>(check.GetSize()) == size &&
                  (size == 0 || std::memcmp(check.GetData(), buffer.GetData(), size) == 0);
    }
    if (!written)
    {
        QEL_LOG_ERROR("Failed to write save file %s, the previous save is kept", tempPath.c_str());
        if (VfsExists(tempPath.c_str()))
            VfsDeleteFile(tempPath.c_str());
        return false;
    }
    if (beforeReplace)
        beforeReplace();
    // The rename replaces the old save in one step; there is no moment without a save.
    if (!VfsReplaceFile(tempPath.c_str(), path.c_str()))
    {
        QEL_LOG_ERROR("Failed to rename %s to %s, the previous save is kept", tempPath.c_str(), path.c_str());
        VfsDeleteFile(tempPath.c_str());
        return false;
    }
    return true;
}

CMarrunSaveGameManagerBase::CMarrunSaveGameManagerBase(const std::string& saveFolder, const std::string& extension,
                                                       const SMarrunSaveGameCallbacks& callbacks)
    : m_Loading(false), m_Busy(false), m_SaveFolder(saveFolder), m_Extension(extension), m_SaveKind(0),
      m_CompressionMethod(ZIP_METHOD_DEFLATE), m_CompressionLevel(5), m_Callbacks(callbacks),
      m_LastStoreSucceeded(true), m_ChecksumToken(LookupKeywordToken("checksum"))
{
    SetSaveGameExtension(extension);
}

CMarrunSaveGameManagerBase::~CMarrunSaveGameManagerBase()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    WaitForSaveTask();
}

void CMarrunSaveGameManagerBase::WaitForSaveTask()
{
    if (m_SaveTask)
    {
        m_SaveTask->Wait();
        m_SaveTask = CQelPtr<CTask>();
    }
}

bool CMarrunSaveGameManagerBase::WaitForSave()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    WaitForSaveTask();
    return m_LastStoreSucceeded.load();
}

std::string CMarrunSaveGameManagerBase::FullPath(const std::string& name) const
{
    return m_SaveFolder + "/" + name + m_Extension;
}

bool CMarrunSaveGameManagerBase::SaveGame(const std::string& name, bool toCloud)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    CScopedBusy busy(m_Busy);
    WaitForSaveTask();
    return SaveToFile(name, m_SaveKind, toCloud);
}

bool CMarrunSaveGameManagerBase::SaveToFile(const std::string& name, int32_t kind, bool toCloud)
{
    return StartSave(name, kind, toCloud, 0);
}

bool CMarrunSaveGameManagerBase::StartSave(const std::string& name, int32_t kind, bool toCloud, int32_t rotateCount)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    CScopedBusy busy(m_Busy);
    WaitForSaveTask();

    // A buffer left from a store that never ran would otherwise trail the new save.
    m_SaveBuffer.Clear();
    bool written = false;
    {
        CMemoryFile file(&m_SaveBuffer, FILE_MODE_TEXT, 1, false);
        file.SetName(FullPath(name));
        written = WriteSave(file, kind);
    }
    if (!written)
    {
        QEL_LOG_ERROR("Save %s was not written, the previous save is kept", name.c_str());
        m_SaveBuffer.Clear();
        m_LastStoreSucceeded.store(false);
        return false;
    }

    SMostRecentSaveInfo info;
    info.m_Title = name;
    info.m_Description = m_Callbacks.m_GetSaveDescription ? m_Callbacks.m_GetSaveDescription() : std::string();
    info.m_Date = FormatLocalDate();
    m_SaveTask = StartLongTask([this, name, info, toCloud, rotateCount]() {
        const bool stored = toCloud ? StoreCloud(name, info) : StoreLocal(name, info, rotateCount);
        m_LastStoreSucceeded.store(stored);
    });
    return true;
}

bool CMarrunSaveGameManagerBase::StoreLocal(const std::string& name, const SMostRecentSaveInfo& info,
                                            int32_t rotateCount)
{
    std::function<void()> rotate;
    if (rotateCount > 0)
        rotate = [this, &name, rotateCount]() { RotateOlderSaves(name, rotateCount); };
    const bool stored = WriteFileViaTemp(FullPath(name), m_SaveBuffer, rotate);
    m_SaveBuffer.Clear();
    // The record points at the save only once the save is there.
    if (stored)
        info.WriteContinueFile();
    return stored;
}

bool CMarrunSaveGameManagerBase::StoreCloud(const std::string& name, const SMostRecentSaveInfo& info)
{
    bool stored = false;
    try
    {
        CRemoteFile remote(FullPath(name), VFS_MODE_WRITE);
        try
        {
            remote.Write(m_SaveBuffer.GetData(), static_cast<size_t>(m_SaveBuffer.GetSize()));
        }
        catch (...)
        {
            // A cut save must not replace the cloud copy when the file closes.
            remote.Discard();
            throw;
        }
        // Stored only once the cloud file took the bytes; the record points at the save only then.
        if (remote.IsGood())
            stored = remote.Commit();
        else
            remote.Discard();
        if (stored)
            info.WriteContinueFile();
    }
    catch (const CFileException& exception)
    {
        QEL_LOG_ERROR("Failed to store save %s in the cloud: %s", name.c_str(), exception.Describe().c_str());
    }
    m_SaveBuffer.Clear();
    return stored;
}

bool CMarrunSaveGameManagerBase::WriteSaveToMemory(CMemoryFile& file)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    CScopedBusy busy(m_Busy);
    WaitForSaveTask();
    return WriteSave(file, m_SaveKind);
}

bool CMarrunSaveGameManagerBase::WriteSave(CFile& file, int32_t kind)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    CScopedBusy busy(m_Busy);
    WaitForSaveTask();
    const CPersistent* object = m_Callbacks.m_GetSaveObject ? m_Callbacks.m_GetSaveObject() : nullptr;
    if (!object)
    {
        QEL_LOG_ERROR("Failed to write save file: the game gave no object to save");
        return false;
    }
    const std::string integrity = m_Callbacks.m_GetIntegrityText ? m_Callbacks.m_GetIntegrityText() : std::string();
    try
    {
        CGameStateLockGuard guard(GAME_STATE_ACCESS_COMMAND, 1, MARRUN_GAME_STATE_SITE);
        return NSaveGameHelper::WriteSave(file, kind, integrity, *object, m_CompressionMethod, m_CompressionLevel);
    }
    catch (const CFileException& exception)
    {
        QEL_LOG_ERROR("Failed to write save file. File Exception: %s", exception.Describe().c_str());
        return false;
    }
}

bool CMarrunSaveGameManagerBase::RotateSaves(const std::string& name, int32_t count)
{
    // The older saves are moved in the store step, so a save that fails to be written leaves them all in place.
    return StartSave(name, m_SaveKind, false, count <= 0 ? 1 : count);
}

void CMarrunSaveGameManagerBase::RotateOlderSaves(const std::string& name, int32_t count)
{
    std::vector<std::string> names;
    for (int32_t index = 0; index < count; ++index)
        names.push_back(index == 0 ? name + m_Extension : name + "_" + std::to_string(index) + m_Extension);
    auto pathOf = [this](const std::string& fileName) { return m_SaveFolder + "/" + fileName; };

    int32_t present = 0;
    bool gap = false;
    for (const std::string& fileName : names)
    {
        const bool exists = VfsExists(pathOf(fileName).c_str());
        if (!gap && exists)
            ++present;
        else if (!exists)
            gap = true;
        else
            VfsDeleteFile(pathOf(fileName).c_str());
    }
    if (present == count)
    {
        // With one name the new save replaces the old in its rename; deleting it first would leave a moment
        // without one.
        if (count > 1)
            VfsDeleteFile(pathOf(names[count - 1]).c_str());
        --present;
    }
    for (int32_t index = present - 1; index >= 0; --index)
        VfsRenameFile(pathOf(names[index]).c_str(), names[index + 1].c_str());
}

bool CMarrunSaveGameManagerBase::LoadGame(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // Its own buffer: the save buffer may still be being stored.
    WaitForSaveTask();
    CQelArray<uint8_t> bytes;
    {
        ScopedVfsFile file(path, VFS_MODE_READ);
        if (!file.IsOpen() || !file.ReadAll(bytes))
        {
            QEL_LOG_ERROR("Failed to read save file %s", path.c_str());
            if (m_Callbacks.m_AfterLoad)
                m_Callbacks.m_AfterLoad(false);
            return false;
        }
    }
    CMemoryFile memory(&bytes, FILE_MODE_TEXT, 0, false);
    memory.SetName(path);
    return LoadFromMemory(memory);
}

bool CMarrunSaveGameManagerBase::LoadFromMemory(CMemoryFile& file)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // The loaded game starts a log of its own; restoring it may draw synchronised numbers wherever the load was
    // started from.
    CRandomLog::Get().Clear();
    CAllowedRandomArea restoring;
    {
        CGameStateLockGuard guard(GAME_STATE_ACCESS_COMMAND, 1, MARRUN_GAME_STATE_SITE);
        if (m_Callbacks.m_DestroyGameState)
            m_Callbacks.m_DestroyGameState();
        SetGameStateAccessState(0, "SetGameStateAccessToDestroyed");
    }
    {
        CGameStateLockGuard guard(GAME_STATE_ACCESS_COMMAND, 1, MARRUN_GAME_STATE_SITE);
        if (m_Callbacks.m_CreateGameState)
            m_Callbacks.m_CreateGameState();
        SetGameStateAccessState(3, "SetGameStateAccessToInitialized");
    }
    CGameStateLockGuard guard(GAME_STATE_ACCESS_COMMAND, 1, MARRUN_GAME_STATE_SITE);
    m_Loading = true;
    bool loaded = false;
    try
    {
        SSaveFile save;
        save.m_File = &file;
        NSaveGameHelper::ReadHeader(file, save.m_Header);
        CPersistent* gameState = m_Callbacks.m_GetGameState ? m_Callbacks.m_GetGameState() : nullptr;
        if (!gameState)
            QEL_LOG_ERROR("Failed to load save %s: there is no game state to load into", file.GetName().c_str());
        else if (save.m_Header.m_Kind == ESaveFileKind::Sav)
            loaded = NSaveGameHelper::ReadGameState(file, save.m_Header, *gameState);
        else
            loaded = NSaveGameHelper::LoadLegacySave(file, *gameState);
        if (loaded)
        {
            const std::string integrity =
                m_Callbacks.m_GetIntegrityText ? m_Callbacks.m_GetIntegrityText() : std::string();
            const bool intact = save.CheckIntegrity(integrity);
            if (m_Callbacks.m_AfterLoad)
                m_Callbacks.m_AfterLoad(intact);
        }
    }
    catch (const CFileException& exception)
    {
        QEL_LOG_ERROR("Failed to load save %s: %s", file.GetName().c_str(), exception.Describe().c_str());
        loaded = false;
    }
    if (!loaded)
    {
        QEL_LOG_ERROR("Failed to load save %s", file.GetName().c_str());
        if (m_Callbacks.m_AfterLoad)
            m_Callbacks.m_AfterLoad(false);
    }
    m_Loading = false;
    return loaded;
}

bool CMarrunSaveGameManagerBase::DeleteSave(const std::string& name, bool fromCloud)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // A store still pending would bring the save back after the delete.
    WaitForSaveTask();
    if (!SaveExists(name, m_SaveFolder, m_Extension, fromCloud))
        return false;
    const std::string path = FullPath(name);
    if (fromCloud)
    {
        CCloudStorageContext* cloud = GetCloudStorageContext();
        CCloudFile* file = cloud ? cloud->FindFile(path) : nullptr;
        return file && cloud->DeleteCloudFile(file);
    }
    VfsDeleteFile(path.c_str());
    return !VfsExists(path.c_str());
}

bool CMarrunSaveGameManagerBase::SaveExists(const std::string& name, const std::string& folder,
                                            const std::string& extension, bool fromCloud)
{
    const std::string path = folder + "/" + name + extension;
    if (fromCloud)
    {
        CCloudStorageContext* cloud = GetCloudStorageContext();
        return cloud && cloud->FindFile(path);
    }
    return VfsExists(path.c_str());
}

std::unique_ptr<CMarrunSaveGameDescriptorBase>
CMarrunSaveGameManagerBase::ReadSaveInfoFromFile(CFile& file, const std::string& path, int64_t time, bool fromCloud)
{
    if (!m_Callbacks.m_MakeDescriptor)
        return nullptr;
    std::unique_ptr<CMarrunSaveGameDescriptorBase> descriptor = m_Callbacks.m_MakeDescriptor(path, time, fromCloud);
    if (!descriptor)
        return nullptr;
    SSaveFile save;
    save.m_File = &file;
    NSaveGameHelper::ReadHeader(file, save.m_Header);
    bool read = false;
    if (save.m_Header.m_Kind == ESaveFileKind::Sav || dynamic_cast<CMemoryFile*>(&file))
    {
        read = save.ReadMetaData(*descriptor);
    }
    else
    {
        // An older save has its metadata among the whole state: read in one piece, not byte by byte from the disk.
        CQelArray<uint8_t> bytes;
        file.Rewind();
        file.ReadAll(bytes);
        CMemoryFile memory(&bytes, file.GetMode(), VFS_MODE_READ, false);
        memory.SetName(path);
        save.m_File = &memory;
        read = save.ReadMetaData(*descriptor);
    }
    if (!read)
        QEL_LOG_ERROR("Save %s: its description cannot be read", path.c_str());
    return descriptor;
}

std::unique_ptr<CMarrunSaveGameDescriptorBase> CMarrunSaveGameManagerBase::ReadSaveInfo(const std::string& path,
                                                                                        bool fromCloud)
{
    try
    {
        if (!fromCloud)
        {
            CArchiveFile file(path, FILE_MODE_TEXT, VFS_MODE_READ);
            return ReadSaveInfoFromFile(file, path, file.LastModifiedTime(), false);
        }
        CCloudStorageContext* cloud = GetCloudStorageContext();
        CCloudFile* cloudFile = cloud ? cloud->FindFile(path) : nullptr;
        if (!cloudFile)
            return nullptr;
        CRemoteFile remote(path, VFS_MODE_READ);
        remote.SetMode(FILE_MODE_TEXT);
        return ReadSaveInfoFromFile(remote, path, cloudFile->GetModificationTime(), true);
    }
    catch (const CFileException& exception)
    {
        QEL_LOG_ERROR("Save %s cannot be read: %s", path.c_str(), exception.Describe().c_str());
        return nullptr;
    }
}

std::unique_ptr<CMarrunSaveGameDescriptorBase> CMarrunSaveGameManagerBase::GetSaveInfo(const std::string& name,
                                                                                       const std::string& folder,
                                                                                       const std::string& extension)
{
    const std::string path = folder + "/" + name + extension;
    if (VfsExists(path.c_str()))
        return ReadSaveInfo(path, false);
    CCloudStorageContext* cloud = GetCloudStorageContext();
    if (!cloud || !cloud->FindFile(path))
        return nullptr;
    return ReadSaveInfo(path, true);
}

void CMarrunSaveGameManagerBase::ListSaves(TSaveDescriptors& out, const std::string& folder)
{
    std::vector<std::string> names;
    VfsListFiles(folder.c_str(), names, m_Extension.c_str(), -1);
    out.reserve(out.size() + names.size());
    for (const std::string& name : names)
    {
        if (std::unique_ptr<CMarrunSaveGameDescriptorBase> descriptor = ReadSaveInfo(folder + "/" + name, false))
            out.push_back(std::move(descriptor));
    }
}

void CMarrunSaveGameManagerBase::ListCloudSaves(TSaveDescriptors& out, const std::string& folder)
{
    CCloudStorageContext* cloud = GetCloudStorageContext();
    if (!cloud)
        return;
    std::vector<std::string> names;
    cloud->ListFiles(folder, m_Extension, names);
    for (const std::string& name : names)
    {
        if (std::unique_ptr<CMarrunSaveGameDescriptorBase> descriptor = ReadSaveInfo(name, true))
            out.push_back(std::move(descriptor));
    }
}
