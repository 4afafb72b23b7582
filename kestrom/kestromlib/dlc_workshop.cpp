// Workshop items as archive mods: a descriptor "ugc_<id>.mod" in the mod folder points at the item's zip archive.
#include "containers/qel_array.h"
#include "dlc_manager.h"
#include "files/file.h"
#include "files/qel_zip.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "ugc_context.h"

#include <physfs.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
constexpr uint32_t kInstallFolderSize = 1024;
constexpr int32_t kDescriptorBufferCapacity = 524288;
// The descriptor inside an item archive comes from another player: it is only unpacked up to this size.
constexpr uint64_t kWorkshopDescriptorMaxSize = 16777216;
constexpr const char* kWorkshopDescriptorEntry = "descriptor.mod";

bool ParseItemId(const std::string& text, uint64_t& id)
{
    if (text.empty() || text.size() > 20)
        return false;
    id = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (id > (UINT64_MAX - digit) / 10)
            return false;
        id = id * 10 + digit;
    }
    return true;
}

int64_t VirtualFileModifiedSeconds(const std::string& path)
{
    PHYSFS_Stat stat;
    if (!PHYSFS_stat(path.c_str(), &stat))
        return -1;
    return stat.modtime;
}

// The entry "descriptor.mod" of the archive read as a descriptor; every key empty when the archive has none.
void ReadDescriptorFromArchive(CDLCDescriptor& descriptor, const std::string& virtualArchive)
{
    CQelArray<uint8_t>* bytes = new CQelArray<uint8_t>();
    bytes->Reserve(kDescriptorBufferCapacity);
    CMemoryFile extracted(bytes, FILE_MODE_TEXT, VFS_MODE_WRITE, true);
    try
    {
        CArchiveFile archiveFile(virtualArchive, FILE_MODE_RAW, VFS_MODE_READ);
        CZipArchive zip(archiveFile);
        zip.SetMaxExtractSize(kWorkshopDescriptorMaxSize);
        if (!zip.ExtractFile(extracted, kWorkshopDescriptorEntry))
        {
            // A refused or damaged entry is read as no descriptor, not as whatever part of it came out.
            bytes->Clear();
        }
    }
    catch (const CFileException& exception)
    {
        QEL_LOG_ERROR("%s", exception.Describe().c_str());
        bytes->Clear();
    }
    CMemoryFile memory(bytes->GetData(), bytes->GetSize());
    memory.SetName(virtualArchive + "/" + kWorkshopDescriptorEntry);
    CTextLexer lexer(&memory);
    CReader reader(&lexer, false);
    if (!reader.ReadBlock(&descriptor))
        descriptor.AfterRead();
}
}

bool CDLCManager::InstallWorkshopMod(uint64_t itemId)
{
    if (!m_UserContent)
        return false;
    uint64_t size = 0;
    uint32_t timeStamp = 0;
    char folder[kInstallFolderSize] = {};
    if (!m_UserContent->GetItemInstallInfo(itemId, &size, folder, kInstallFolderSize, &timeStamp))
        return false;

    const std::string idText = std::to_string(itemId);
    if (!PHYSFS_mount(folder, idText.c_str(), 0))
    {
        QEL_LOG_ERROR("Could not find files for mod: %s", folder);
        return false;
    }
    RefreshSearchPathCache();

    std::vector<std::string> zips;
    VfsListFiles(idText.c_str(), zips, ".zip", -1);
    if (zips.empty())
    {
        QEL_LOG_ERROR("Could not find files for mod: %s", folder);
        // Nothing of the item may stay visible in the file system when it is not installed.
        PHYSFS_unmount(folder);
        RefreshSearchPathCache();
        return false;
    }
    if (zips.size() > 1)
        QEL_LOG_ERROR("More than one zip file found for mod: %s. Will use the first.", folder);

    const std::string modFolder = m_ModFolder.empty() ? std::string("mod") : m_ModFolder;
    const std::string descriptorPath = MakeWorkshopDescriptorPath(modFolder, itemId);
    // Both paths fit 512 bytes with their zero; a cut path would name another file.
    char diskBuffer[512];
    char virtualBuffer[512];
    const int diskLength = std::snprintf(diskBuffer, sizeof(diskBuffer), "%s/%s", folder, zips.front().c_str());
    const int virtualLength =
        std::snprintf(virtualBuffer, sizeof(virtualBuffer), "%s/%s", idText.c_str(), zips.front().c_str());
    if (diskLength < 0 || virtualLength < 0 || diskLength >= static_cast<int>(sizeof(diskBuffer)) ||
        virtualLength >= static_cast<int>(sizeof(virtualBuffer)))
    {
        QEL_LOG_ERROR("Path of the archive of mod %s is too long: %s/%s", idText.c_str(), folder, zips.front().c_str());
        PHYSFS_unmount(folder);
        RefreshSearchPathCache();
        return false;
    }
    const std::string diskArchive = diskBuffer;
    const std::string virtualArchive = virtualBuffer;

    CDLCDescriptor descriptor;
    ReadDescriptorFromArchive(descriptor, virtualArchive);
    descriptor.m_Path.clear();
    descriptor.m_Archive = diskArchive;
    descriptor.m_RemoteFileId = idText;

    bool written = false;
    try
    {
        CArchiveFile file(descriptorPath, FILE_MODE_TEXT, VFS_MODE_WRITE);
        CWriter writer(&file);
        descriptor.WriteMembers(writer);
        written = true;
    }
    catch (const CFileException& exception)
    {
        QEL_LOG_ERROR("%s", exception.Describe().c_str());
    }

    if (!PHYSFS_unmount(folder))
        QEL_LOG_ERROR("Failed to unmount folder while installing UGC.");
    RefreshSearchPathCache();
    return written;
}

void CDLCManager::UpdateWorkshopMods()
{
    if (!m_UserContent)
        return;
    const std::string modFolder = m_ModFolder.empty() ? std::string("mod") : m_ModFolder;

    const uint32_t count = m_UserContent->GetNumSubscribedItems();
    std::vector<uint64_t> subscribed(count);
    subscribed.resize(m_UserContent->GetSubscribedItems(subscribed.data(), count));
    for (const uint64_t id : subscribed)
    {
        m_UserContent->GetItemState(id);
        uint64_t size = 0;
        uint32_t timeStamp = 0;
        char folder[kInstallFolderSize] = {};
        if (!m_UserContent->GetItemInstallInfo(id, &size, folder, kInstallFolderSize, &timeStamp))
            continue;
        const std::string descriptorPath = MakeWorkshopDescriptorPath(modFolder, id);
        if (VfsExists(descriptorPath.c_str()) && VirtualFileModifiedSeconds(descriptorPath) >= timeStamp)
            continue;
        InstallWorkshopMod(id);
    }

    std::vector<std::string> names;
    VfsListFiles(modFolder.c_str(), names, ".mod", -1);
    for (const std::string& name : names)
    {
        const std::string path = modFolder + "/" + name;
        CDLCDescriptor descriptor;
        ReadDescriptorFile(descriptor, path, true);
        if (descriptor.m_RemoteFileId.empty() || descriptor.m_Archive.empty() || !descriptor.m_Path.empty())
            continue;
        uint64_t id = 0;
        const bool knownId = ParseItemId(descriptor.m_RemoteFileId, id);
        const bool archiveFound = VfsExists(descriptor.m_Archive.c_str()) || FileExistsOnDisk(descriptor.m_Archive);
        const bool stillSubscribed = knownId && std::find(subscribed.begin(), subscribed.end(), id) != subscribed.end();
        if (archiveFound && stillSubscribed)
            continue;
        if (!PHYSFS_delete(path.c_str()))
            QEL_LOG_ERROR("Could not delete the descriptor of a removed workshop item: %s", path.c_str());
    }
}
