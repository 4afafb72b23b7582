// The game checksum: an MD5 digest over the game data that "checksum_manifest.txt" names, compared with the
// released data and between the players of a multiplayer game.
#pragma once

#include "files/qel_md5.h"
#include "math/qel_fixed_point.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Fed into the data digest before the game files by debug and develop starts, so that their checksum never matches
// a normal start's.
constexpr const char* kDevelopChecksumMarker = "BLOCK_MP_AND_IRONMAN";

// One directory block of the manifest.
struct SChecksumDirectory
{
    std::string m_Name;  // a folder of the virtual file system
    bool m_IncludeSubfolders = false;
    std::string m_Extension;  // only names with this ending; empty: every file
};

class CChecksum
{
public:
    explicit CChecksum(const std::string& name);

    // The bytes, then the characters of the path.
    void AddData(const std::string& path, const uint8_t* bytes, size_t count);
    // Fixes the digests and their texts; later calls change nothing.
    void Finalize();

    // The last four digits of the data digest, or "" before it is finalized.
    std::string GetShortText() const;
    // Name and short text, for example "1.0.3 (9a0f)".
    std::string GetDisplayText() const;

    // The application feeds its marker text here before the game files.
    MD5& GetDataDigest() { return m_DataDigest; }

    const std::string& GetName() const { return m_Name; }
    bool IsComputed() const { return m_Computed; }
    CFixedPoint GetVersionNumber() const { return m_VersionNumber; }
    const std::string& GetDataDigestText() const { return m_DataDigestText; }
    const std::string& GetProgramDigestText() const { return m_ProgramDigestText; }
    // The 16 raw bytes of the data digest once finalized.
    const std::string& GetDataDigestBytes() const { return m_DataDigestBytes; }

private:
    CFixedPoint m_VersionNumber;
    MD5 m_ProgramDigest;
    MD5 m_DataDigest;
    std::string m_Name;
    bool m_Computed = false;
    std::string m_DataDigestText;
    std::string m_ProgramDigestText;
    std::string m_DataDigestBytes;
};

// Reads the directory blocks of a manifest; false, with the reason appended to error, when it cannot.
bool ReadChecksumManifest(const std::string& manifestPath, std::vector<SChecksumDirectory>& directories,
                          std::string& error);
// Lists the files of the blocks as "folder/name" paths in manifest and listing order; false when a folder is
// missing (the others are still listed).
bool CollectChecksumFiles(const std::vector<SChecksumDirectory>& directories, std::vector<std::string>& files,
                          std::string& error);
// Loads the files on the task pools and hashes them in list order on this thread, then the checksum's name, and
// finalizes. A file that cannot be read ends it with false and the reason in error; the checksum is then left
// exactly as it was.
bool ComputeFileChecksum(const std::vector<std::string>& files, CChecksum& checksum, bool logPerFile,
                         std::string& error);
// The whole computation for a manifest; on failure nothing is hashed into the checksum and it stays unfinalized.
bool ComputeGameChecksum(CChecksum& checksum, const std::string& manifestPath, std::string& error);
