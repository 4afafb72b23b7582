#include "dlc_manager.h"

#include "files/qel_md5.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "platform_files.h"
#include "system/qel_system_utils.h"

#include <cjson/cJSON.h>
#include <physfs.h>

#include <algorithm>
#include <cinttypes>
#include <cstring>

namespace
{
constexpr const char* kSelectionFile = "dlc_load.json";

bool IsAbsoluteContentPath(const std::string& path)
{
    if (path.empty())
        return false;
    if (path[0] == '/' || path[0] == '\\')
        return true;
    return path.size() >= 3 && path[1] == ':' && (path[2] == '/' || path[2] == '\\');
}

bool IsFolderOnDisk(const std::string& path);
}

CDLCManager::CDLCManager() = default;

CDLCManager& GetDLCManager()
{
    static CDLCManager manager;
    return manager;
}

// ---------------------------------------------------------------------------------------------------------------
// Discovery

void CDLCManager::DiscoverContent()
{
    m_DLCFolder = "dlc";
    m_ModFolder = "mod";
    m_DLCs.clear();
    m_Mods.clear();

    std::vector<std::string> names;
    VfsListFilesCached(m_DLCFolder.c_str(), names, ".dlc", -1);
    for (const std::string& name : names)
    {
        CDLCDescriptor descriptor;
        descriptor.m_DescriptorPath = m_DLCFolder + "/" + name;
        descriptor.m_Root = VfsGetRealDir(descriptor.m_DescriptorPath.c_str());
        ReadDescriptorFile(descriptor, descriptor.m_DescriptorPath, false);
        if (descriptor.IsValid())
            m_DLCs.emplace(descriptor.m_Name, descriptor);
        else
            QEL_LOG_ERROR("Incorrect DLC descriptor: \"%s\"", name.c_str());
    }

    DiscoverMods();

    std::vector<std::string> disabledDLCs;
    std::vector<std::string> enabledMods;
    ReadContentSelectionFile(disabledDLCs, enabledMods);
    for (const std::string& mod : enabledMods)
        m_EnabledMods.Add(mod);

    const int32_t enabledCount = m_EnabledMods.GetSize();
    for (auto& [name, mod] : m_Mods)
    {
        int32_t depth = 0;
        for (int32_t position = 0; position < enabledCount; ++position)
        {
            if (m_EnabledMods[position] == mod.m_DescriptorPath)
            {
                depth = enabledCount - position;
                break;
            }
        }
        mod.m_LoadDepth = depth - 1000;
    }

    m_ExcludedDLC.insert(m_ExcludedDLC.end(), disabledDLCs.begin(), disabledDLCs.end());
}

void CDLCManager::DiscoverMods()
{
    if (m_ModFolder.empty())
        m_ModFolder = "mod";
    UpdateWorkshopMods();
    std::vector<std::string> names;
    VfsListFilesCached(m_ModFolder.c_str(), names, ".mod", -1);
    for (const std::string& name : names)
        ReadModDescriptor(m_ModFolder + "/" + name);
}

void CDLCManager::ReadModDescriptor(const std::string& descriptorPath)
{
    CDLCDescriptor descriptor;
    descriptor.m_DescriptorPath = descriptorPath;
    descriptor.m_Root = VfsGetRealDir(descriptorPath.c_str());
    ReadDescriptorFile(descriptor, descriptorPath, false);
    if (descriptor.m_SourceKind == DLC_SOURCE_NONE)
    {
        if (!descriptor.m_Path.empty() && descriptor.m_Archive.empty())
            descriptor.m_SourceKind = DLC_SOURCE_MOD_FOLDER;
        else if (descriptor.m_Path.empty() && !descriptor.m_Archive.empty())
            descriptor.m_SourceKind = DLC_SOURCE_MOD_ARCHIVE;
    }
    if (descriptor.IsValid())
        m_Mods.emplace(descriptor.m_Name, descriptor);
    else
        QEL_LOG_ERROR("Incorrect MOD descriptor: \"%s\"", descriptorPath.c_str());
}

// ---------------------------------------------------------------------------------------------------------------
// Selection file

void ReadJsonStringArray(const cJSON* array, std::vector<std::string>& out)
{
    const int count = cJSON_GetArraySize(array);
    for (int index = 0; index < count; ++index)
    {
        const cJSON* element = cJSON_GetArrayItem(array, index);
        if (!cJSON_IsString(element) || !element->valuestring)
        {
            QEL_LOG_ERROR("Expect only strings in dlcs/mods arrays.");
            continue;
        }
        out.emplace_back(element->valuestring);
    }
}

void ReadContentSelectionFile(std::vector<std::string>& disabledDLCs, std::vector<std::string>& enabledMods)
{
    disabledDLCs.clear();
    enabledMods.clear();
    if (!VfsExists(kSelectionFile))
        return;
    ScopedVfsFile file(kSelectionFile, VFS_MODE_READ);
    if (!file.IsOpen())
        return;
    const int64_t length = PHYSFS_fileLength(file.GetHandle()->m_File);
    if (length > kContentSelectionFileMaxSize)
    {
        QEL_LOG_ERROR("'%s' is bigger than %llu, will not read.", kSelectionFile,
                      static_cast<unsigned long long>(length));
        return;
    }
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    const int64_t read = text.empty() ? 0 : PHYSFS_readBytes(file.GetHandle()->m_File, text.data(), text.size());
    if (length < 0 || read < length)
    {
        QEL_LOG_ERROR("Failed to read '%s'.", kSelectionFile);
        return;
    }
    // Editors on other systems like to begin UTF-8 with a byte-order mark, which is no JSON.
    size_t start = 0;
    if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0)
        start = 3;
    cJSON* root = cJSON_ParseWithLength(text.data() + start, text.size() - start);
    if (!root)
    {
        QEL_LOG_ERROR("'%s' is not valid JSON; no content selection is used.", kSelectionFile);
        return;
    }
    if (const cJSON* disabled = cJSON_GetObjectItem(root, "disabled_dlcs"))
        ReadJsonStringArray(disabled, disabledDLCs);
    if (const cJSON* enabled = cJSON_GetObjectItem(root, "enabled_mods"))
        ReadJsonStringArray(enabled, enabledMods);
    cJSON_Delete(root);
}

// ---------------------------------------------------------------------------------------------------------------
// Queries

bool CDLCManager::IsExcluded(const std::string& descriptorPath) const
{
    return std::find(m_ExcludedDLC.begin(), m_ExcludedDLC.end(), descriptorPath) != m_ExcludedDLC.end();
}

bool CDLCManager::IsEnabled(const std::string& descriptorPath) const
{
    return std::find(m_EnabledMods.begin(), m_EnabledMods.end(), descriptorPath) != m_EnabledMods.end();
}

bool CDLCManager::IsDLCActive(const std::string& name) const
{
    const auto found = m_DLCs.find(name);
    return found != m_DLCs.end() && !IsExcluded(found->second.m_DescriptorPath);
}

const CDLCDescriptor* CDLCManager::FindDLC(const std::string& name) const
{
    const auto found = m_DLCs.find(name);
    return found != m_DLCs.end() ? &found->second : nullptr;
}

const CDLCDescriptor* CDLCManager::FindMod(const std::string& name) const
{
    const auto found = m_Mods.find(name);
    return found != m_Mods.end() ? &found->second : nullptr;
}

std::vector<std::string> CDLCManager::GetAllDLCNames() const
{
    std::vector<std::string> names;
    for (const auto& entry : m_DLCs)
        names.push_back(entry.first);
    return names;
}

std::vector<std::string> CDLCManager::GetAllModNames() const
{
    std::vector<std::string> names;
    for (const auto& entry : m_Mods)
        names.push_back(entry.first);
    return names;
}

CQelArray<std::string> CDLCManager::GetActiveDLCNames() const
{
    CQelArray<std::string> names;
    for (const auto& [name, dlc] : m_DLCs)
    {
        if (!IsExcluded(dlc.m_DescriptorPath))
            names.Add(name);
    }
    return names;
}

std::vector<std::string> CDLCManager::GetDisabledModNames() const
{
    // Entries may be full operating-system paths: only their last two components count here.
    std::vector<std::string> enabledTails;
    for (const std::string& entry : m_EnabledMods)
    {
        std::vector<std::string> pieces = SplitString(entry, '\\');
        if (pieces.size() < 2)
            pieces = SplitString(entry, '/');
        if (pieces.size() >= 2)
            enabledTails.push_back(pieces[pieces.size() - 2] + "/" + pieces.back());
    }
    std::vector<std::string> names;
    for (const auto& [name, mod] : m_Mods)
    {
        if (std::find(enabledTails.begin(), enabledTails.end(), mod.m_DescriptorPath) == enabledTails.end())
            names.push_back(name);
    }
    return names;
}

bool CDLCManager::IsContentActive(const CDLCDescriptor& descriptor) const
{
    switch (descriptor.m_SourceKind)
    {
    case 0: return false;
    case 2:
    case 4:
    case 6:
    case 9:
    {
        const std::vector<std::string> disabled = GetDisabledModNames();
        return std::find(disabled.begin(), disabled.end(), descriptor.m_Name) == disabled.end();
    }
    default:
        return descriptor.m_SourceKind >= 1 && descriptor.m_SourceKind <= 8 && !IsExcluded(descriptor.m_DescriptorPath);
    }
}

std::string CDLCManager::GetContentListing() const
{
    std::string text = "DLC:\n";
    for (const auto& [name, dlc] : m_DLCs)
        text += "*\n" + name + "|" + dlc.m_DescriptorPath + "\n";
    text += "Mod:\n";
    for (const auto& [name, mod] : m_Mods)
        text += name + "|" + mod.m_DescriptorPath + "\n";
    return text;
}

// ---------------------------------------------------------------------------------------------------------------
// Mounting

void CDLCManager::MountContent()
{
    std::vector<CDLCDescriptor*> selected;
    selected.reserve(static_cast<size_t>(m_EnabledMods.GetSize()) + m_DLCs.size());
    for (auto& [name, dlc] : m_DLCs)
    {
        if (!IsExcluded(dlc.m_DescriptorPath))
            selected.push_back(&dlc);
    }
    for (auto& [name, mod] : m_Mods)
    {
        if (IsEnabled(mod.m_DescriptorPath))
            selected.push_back(&mod);
    }

    // Every dependency ends above what needs it. Without cycles that settles within one pass per descriptor;
    // a pass beyond that only happens in a cycle, which would otherwise raise the depths for ever.
    const size_t passLimit = selected.size() + 1;
    for (size_t pass = 0;; ++pass)
    {
        std::vector<const CDLCDescriptor*> raised;
        for (CDLCDescriptor* dependent : selected)
        {
            const int32_t depth = dependent->m_LoadDepth;
            for (const std::string& dependency : dependent->m_Dependencies)
            {
                for (CDLCDescriptor* candidate : selected)
                {
                    if (candidate->m_Name == dependency && candidate->m_LoadDepth <= depth)
                    {
                        candidate->m_LoadDepth = depth + 1;
                        raised.push_back(candidate);
                    }
                }
            }
        }
        if (raised.empty())
            break;
        if (pass + 1 >= passLimit)
        {
            std::string names;
            for (const CDLCDescriptor* descriptor : raised)
            {
                if (names.find("\"" + descriptor->m_Name + "\"") != std::string::npos)
                    continue;
                names += names.empty() ? "" : ", ";
                names += "\"" + descriptor->m_Name + "\"";
            }
            QEL_LOG_ERROR("Dependency cycle among DLC/mods %s; they are mounted in the order reached so far.",
                          names.c_str());
            break;
        }
    }

    std::stable_sort(selected.begin(), selected.end(), [](const CDLCDescriptor* left, const CDLCDescriptor* right) {
        if (left->m_LoadDepth != right->m_LoadDepth)
            return left->m_LoadDepth > right->m_LoadDepth;
        return left->m_Name > right->m_Name;
    });

    for (const CDLCDescriptor* descriptor : selected)
    {
        if (!descriptor->m_Archive.empty())
        {
            if (ContentPathClimbsOut(descriptor->m_Archive))
            {
                QEL_LOG_ERROR("Archive of dlc/mod %s leaves its folder, not mounted: %s", descriptor->m_Name.c_str(),
                              descriptor->m_Archive.c_str());
                continue;
            }
            std::string archive;
            if (VfsExists(descriptor->m_Archive.c_str()))
                archive = descriptor->MakeAbsolutePath(descriptor->m_Archive);
            else if (FileExistsOnDisk(descriptor->m_Archive))
                archive = descriptor->m_Archive;
            else
            {
                QEL_LOG_ERROR("Could not find archive for dlc/mod: %s", descriptor->m_Archive.c_str());
                continue;
            }
            const char* paths[] = {archive.c_str()};
            MountArchives(paths, 1);
        }
        else if (!descriptor->m_Path.empty())
        {
            if (ContentPathClimbsOut(descriptor->m_Path))
            {
                QEL_LOG_ERROR("Folder of DLC/Mod %s leaves its folder, not mounted: %s", descriptor->m_Name.c_str(),
                              descriptor->m_Path.c_str());
                continue;
            }
            std::string folder;
            if (VfsExists(descriptor->m_Path.c_str()))
                folder = descriptor->MakeAbsolutePath(descriptor->m_Path);
            else if (IsAbsoluteContentPath(descriptor->m_Path) && IsFolderOnDisk(descriptor->m_Path))
                folder = descriptor->m_Path;
            else
            {
                QEL_LOG_ERROR("Folder not found for DLC/Mod %s: ", descriptor->m_LocalizableName.c_str());
                continue;
            }
            VfsMountDataFolder(folder, ".");
            // Replace paths are matched against the cached search path, which a data-folder mount leaves as it was.
            RefreshSearchPathCache();
        }
    }

    for (const CDLCDescriptor* descriptor : selected)
    {
        if (descriptor->m_ReplacePaths.empty())
            continue;
        const std::string& base = !descriptor->m_Archive.empty() ? descriptor->m_Archive : descriptor->m_Path;
        if (base.empty() || ContentPathClimbsOut(base))
            continue;
        // An absolute archive or folder (a workshop item) is mounted as it is, so its entry is that path.
        const std::string root = IsAbsoluteContentPath(base) ? base : descriptor->m_Root + "/" + base;
        for (const std::string& replacePath : descriptor->m_ReplacePaths)
            VfsAddReplacePath(replacePath, root);
    }

    VfsClearListCache();
}

// ---------------------------------------------------------------------------------------------------------------
// Checksum

std::string CDLCManager::ComputeEnabledContentChecksum() const
{
    MD5 outer;
    for (const std::string& entry : m_EnabledMods)
    {
        for (const auto& [name, mod] : m_Mods)
        {
            if (mod.m_DescriptorPath != entry || !mod.m_AffectsChecksum)
                continue;
            MD5 inner;
            mod.ComputeChecksum(inner);
            inner.finalize();
            char digest[33];
            inner.hex_digest(digest);
            outer.update(digest, sizeof(digest));
        }
    }
    outer.finalize();
    char digest[33];
    outer.hex_digest(digest);
    return digest;
}

namespace
{
bool IsFolderOnDisk(const std::string& path)
{
    SPlatformFileStatus status;
    return PlatformGetFileStatus(path.c_str(), status) && status.m_IsFolder;
}
}
