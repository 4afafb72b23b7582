// The process's one content manager: finds DLC and mod descriptors, applies the player's selection file
// "dlc_load.json", mounts the selected content and condenses the enabled mods into one checksum.
#pragma once

#include "containers/qel_array.h"
#include "dlc_descriptor.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CUGCContext;
struct cJSON;

class CDLCManager
{
public:
    CDLCManager();

    // Rebuilds both maps from the "dlc" and "mod" folders and appends the selection file to the two lists.
    void DiscoverContent();
    void DiscoverMods();
    void ReadModDescriptor(const std::string& descriptorPath);

    bool IsDLCActive(const std::string& name) const;
    const CDLCDescriptor* FindDLC(const std::string& name) const;
    const CDLCDescriptor* FindMod(const std::string& name) const;
    std::vector<std::string> GetAllDLCNames() const;
    std::vector<std::string> GetAllModNames() const;
    CQelArray<std::string> GetActiveDLCNames() const;
    std::vector<std::string> GetDisabledModNames() const;
    bool IsContentActive(const CDLCDescriptor& descriptor) const;
    std::string GetContentListing() const;

    // Mounts every selected DLC and enabled mod, dependencies first.
    void MountContent();
    // 32 lower-case hexadecimal digits over the enabled mods that affect the checksum.
    std::string ComputeEnabledContentChecksum() const;

    // Workshop items as archive mods; both do nothing without a user-content context.
    void UpdateWorkshopMods();
    bool InstallWorkshopMod(uint64_t itemId);

    // Not owned. Kept across discovery, so that workshop items are synchronised when a context is attached.
    void SetUserContentContext(CUGCContext* context) { m_UserContent = context; }
    CUGCContext* GetUserContentContext() const { return m_UserContent; }

    const std::string& GetDLCFolder() const { return m_DLCFolder; }
    const std::string& GetModFolder() const { return m_ModFolder; }
    std::vector<std::string>& GetExcludedDLC() { return m_ExcludedDLC; }
    const std::vector<std::string>& GetExcludedDLC() const { return m_ExcludedDLC; }
    CQelArray<std::string>& GetEnabledMods() { return m_EnabledMods; }
    const CQelArray<std::string>& GetEnabledMods() const { return m_EnabledMods; }
    const std::map<std::string, CDLCDescriptor>& GetDLCMap() const { return m_DLCs; }
    const std::map<std::string, CDLCDescriptor>& GetModMap() const { return m_Mods; }

private:
    bool IsExcluded(const std::string& descriptorPath) const;
    bool IsEnabled(const std::string& descriptorPath) const;

    CUGCContext* m_UserContent = nullptr;
    std::string m_DLCFolder;
    std::string m_ModFolder;
    std::vector<std::string> m_ExcludedDLC;
    CQelArray<std::string> m_EnabledMods;
    std::map<std::string, CDLCDescriptor> m_DLCs;
    std::map<std::string, CDLCDescriptor> m_Mods;
};

// The process's content manager, made on first use.
CDLCManager& GetDLCManager();

// The selection file's "disabled_dlcs" and "enabled_mods"; both empty when the file is missing or unusable.
void ReadContentSelectionFile(std::vector<std::string>& disabledDLCs, std::vector<std::string>& enabledMods);
// Appends every string element of the array; other elements are logged and skipped.
void ReadJsonStringArray(const cJSON* array, std::vector<std::string>& out);

// The largest selection file that is read.
constexpr int64_t kContentSelectionFileMaxSize = 16777216;
