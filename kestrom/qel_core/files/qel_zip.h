// ZIP archives (local headers, central directory, end record) over any CFile: stored, raw-deflate and bzip2
// entries with a CRC-32 over the uncompressed bytes. No ZIP64 and no timestamps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFile;

constexpr int32_t ZIP_METHOD_STORED = 0;
constexpr int32_t ZIP_METHOD_DEFLATE = 8;
constexpr int32_t ZIP_METHOD_BZIP2 = 12;

// Every archive streams its entries through one buffer, sized to what each step needs, up to this size.
constexpr int32_t kZipWorkBufferSize = 50000000;
constexpr int32_t kZipMinWorkBufferSize = 4096;
// Archives come from other players (saves, mods): an entry that unpacks to more than this is refused.
constexpr uint64_t kZipDefaultMaxExtractSize = 1024ull * 1024 * 1024;

// The fixed fields of a central-directory file header, and its variable parts.
struct SZipDirectoryEntry
{
    uint32_t m_Signature = 0;
    uint16_t m_VersionMadeBy = 0;
    uint16_t m_VersionNeeded = 0;
    uint16_t m_Flags = 0;
    uint16_t m_Method = 0;
    uint16_t m_ModificationTime = 0;
    uint16_t m_ModificationDate = 0;
    uint32_t m_Crc32 = 0;
    uint32_t m_CompressedSize = 0;
    uint32_t m_UncompressedSize = 0;
    uint16_t m_NameLength = 0;
    uint16_t m_ExtraLength = 0;
    uint16_t m_CommentLength = 0;
    uint16_t m_DiskNumberStart = 0;
    uint16_t m_InternalAttributes = 0;
    uint32_t m_ExternalAttributes = 0;
    uint32_t m_LocalHeaderOffset = 0;

    std::string m_Name;
    std::string m_Extra;
    std::string m_Comment;
};

struct SZipEndRecord
{
    uint32_t m_Signature = 0;
    uint16_t m_DiskNumber = 0;
    uint16_t m_DirectoryDisk = 0;
    uint16_t m_EntriesOnDisk = 0;
    uint16_t m_TotalEntries = 0;
    uint32_t m_DirectorySize = 0;
    uint32_t m_DirectoryOffset = 0;
    uint16_t m_CommentLength = 0;

    // Kept from an archive that was read, so that rewriting its directory keeps it.
    std::string m_Comment;
};

class CZipArchive
{
public:
    // Reads the central directory of the file when it has one; a file shorter than an end record is a new archive.
    explicit CZipArchive(CFile& file);
    ~CZipArchive();
    CZipArchive(const CZipArchive&) = delete;
    CZipArchive& operator=(const CZipArchive&) = delete;

    // Appends the whole source as an entry: method ZIP_METHOD_STORED, _DEFLATE (level -1..9) or _BZIP2 (level
    // 1..9 is the block size; 0 means 1). False when nothing usable was added.
    bool AddFile(CFile& source, const char* name, int32_t method, int32_t level);
    // Writes the directory and the end record; once, after the last AddFile.
    bool WriteCentralDirectory();
    // Writes the uncompressed content of the entry with exactly this name to the destination.
    bool ExtractFile(CFile& destination, const char* name);

    bool WasDirectoryRead() const { return m_DirectoryRead; }
    // The size of the work buffer so far.
    int32_t GetWorkBufferSize() const { return m_WorkBufferSize; }
    int32_t GetEntryCount() const { return static_cast<int32_t>(m_Entries.size()); }
    const SZipDirectoryEntry& GetEntry(int32_t index) const { return *m_Entries[index]; }
    const SZipDirectoryEntry* FindEntry(const char* name) const;

    // Entries that declare or unpack to more bytes than this are refused.
    void SetMaxExtractSize(uint64_t bytes) { m_MaxExtractSize = bytes; }
    uint64_t GetMaxExtractSize() const { return m_MaxExtractSize; }

private:
    // The work buffer, grown to hold bytes (within the minimum and kZipWorkBufferSize) when it is smaller.
    uint8_t* ReserveWorkBuffer(uint64_t bytes);
    bool ReadCentralDirectory();
    bool ReadDirectoryRecords(const uint8_t* bytes, uint32_t size, uint32_t count);
    bool SeekArchive(int64_t offset);

    bool CopyStored(CFile& source, uint64_t length, uint32_t& crc, uint64_t& compressedSize);
    bool CompressDeflate(CFile& source, uint64_t length, int32_t level, uint32_t& crc, uint64_t& compressedSize);
    bool CompressBzip2(CFile& source, uint64_t length, int32_t level, uint32_t& crc, uint64_t& compressedSize);

    bool ExtractStored(CFile& destination, const SZipDirectoryEntry& entry, uint32_t& crc, uint64_t& written);
    bool ExtractDeflate(CFile& destination, const SZipDirectoryEntry& entry, uint32_t& crc, uint64_t& written);
    bool ExtractBzip2(CFile& destination, const SZipDirectoryEntry& entry, uint32_t& crc, uint64_t& written);

    CFile& m_File;
    uint32_t m_WriteOffset = 0;
    std::vector<std::unique_ptr<SZipDirectoryEntry>> m_Entries;
    SZipEndRecord m_EndRecord;
    std::unique_ptr<uint8_t[]> m_WorkBuffer;
    int32_t m_WorkBufferSize = 0;
    bool m_DirectoryRead = false;
    uint64_t m_MaxExtractSize = kZipDefaultMaxExtractSize;
};
