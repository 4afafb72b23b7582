// The descriptor of one piece of additional content: a ".dlc" file in "dlc" or a ".mod" file in "mod", in the
// script format. Its name is its identity.
#pragma once

#include "parser/persistent.h"
#include "system/qel_version.h"

#include <cstdint>
#include <string>
#include <vector>

class MD5;

// Source kinds of a descriptor.
constexpr int32_t DLC_SOURCE_NONE = 0;
constexpr int32_t DLC_SOURCE_STORE = 1;
constexpr int32_t DLC_SOURCE_MOD_ARCHIVE = 2;
constexpr int32_t DLC_SOURCE_MOD_FOLDER = 9;

class CDLCDescriptor : public CPersistent
{
public:
    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;
    void AfterRead() override;

    // The DLC rule: a name, a path or an archive, a source kind 1..9 (kind 1 with a store id).
    bool IsValid() const;
    // The path taken relative to the root; every '\' becomes '/'.
    std::string MakeAbsolutePath(const std::string& path) const;
    // Starts the context and feeds it what decides compatibility; the caller finalizes.
    void ComputeChecksum(MD5& context) const;

    std::string m_Name;
    std::string m_LocalizableName;
    std::string m_DescriptorPath;
    std::string m_Path;
    std::string m_Archive;
    std::vector<std::string> m_Dependencies;
    std::vector<std::string> m_ReplacePaths;
    std::string m_UserDir;
    std::string m_Checksum;
    std::string m_Root;
    std::vector<std::string> m_Tags;
    std::string m_Picture;
    CVersion m_SupportedVersion;
    std::string m_Category;
    std::string m_Description;
    std::string m_Version;
    std::string m_RemoteFileId;
    std::string m_DescriptorFile;
    int32_t m_SourceKind = DLC_SOURCE_NONE;
    std::string m_YundId;
    uint32_t m_SteamId = 0;
    uint32_t m_RailId = 0;
    int32_t m_LoadDepth = 0;
    bool m_AffectsChecksum = true;
    bool m_AffectsCompatibility = false;
    bool m_DisableTimeWidget = false;
    bool m_ThirdPartyContent = false;
};

// Reads a descriptor file of the virtual file system into the descriptor. textMode drops a leading byte-order
// mark (and logs a file without one); plain mode leaves the mark glued to the first word.
void ReadDescriptorFile(CDLCDescriptor& descriptor, const std::string& path, bool textMode);
// Whether the operating system can open the file for reading (paths outside the virtual file system).
bool FileExistsOnDisk(const std::string& path);
// "<modFolder>/ugc_<id>.mod".
std::string MakeWorkshopDescriptorPath(const std::string& modFolder, uint64_t itemId);
// True when a path taken from a descriptor climbs out of the folder it is relative to (a ".." component).
bool ContentPathClimbsOut(const std::string& path);
