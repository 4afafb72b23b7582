// The store of every localised text: one table per language over one append-only byte storage that holds each key
// and its text zero-terminated. Tables refer to the storage by 32-bit offsets, so it may grow and move.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CLocalizationPool;

// One byte substitution: a code point of at most two UTF-8 bytes stored as one byte; doubled it stands for itself.
struct STextSubstitution
{
    uint32_t m_Length = 0;
    uint8_t m_Sequence[2] = {};
    uint8_t m_Replacement = 0;
};

struct SLocalizationKeyRecord
{
    uint64_t m_Hash = 0;  // MurmurHash32 of the key's bytes
    uint32_t m_TextOffset = 0;
    // Keys of equal hash are told apart by their bytes, so the record keeps where its key stands.
    uint32_t m_KeyOffset = 0;
};

// One per key and defining file; only the duplicate report reads them.
struct SLocalizationEntry
{
    uint64_t m_Hash = 0;
    uint32_t m_KeyOffset = 0;
    uint32_t m_TextOffset = 0;
    int32_t m_FileIndex = -1;
};

constexpr uint32_t kLocalizationNoText = 0xFFFFFFFFu;

class CLocalizationTable
{
public:
    explicit CLocalizationTable(CLocalizationPool& pool);

    const std::string& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name; }

    // Appends the definition; with replaceExisting a known key gets the new text instead.
    void AddKey(const char* key, const char* text, int32_t fileIndex, bool replaceExisting);
    // 0 when a known key got the new text, 1 when the key was added.
    uint8_t ReplaceKey(const char* key, const char* text, int32_t fileIndex);
    // -1 for null; the index of the path, appended when new.
    int32_t FindOrAddFileName(const char* path);
    // Logs every key defined more than once; true when there was one. Needs the records sorted.
    bool ReportDuplicates() const;
    // Stable sort of the key records by hash, key bytes and text bytes.
    void SortKeys();

    // The text of the first record of the hash, or null. Needs the records sorted; valid until the next addition.
    const char* FindByKeyHash(uint32_t hash) const;
    // The same, and the key's bytes must match: keys sharing a hash stay apart.
    const char* FindByKey(const char* key) const;

    const std::vector<SLocalizationKeyRecord>& GetKeyRecords() const { return m_KeyRecords; }
    const std::vector<SLocalizationEntry>& GetEntries() const { return m_Entries; }
    const std::vector<std::string>& GetFileNames() const { return m_FileNames; }

private:
    // Index of the first record not ordered before (hash, key).
    size_t LowerBound(uint32_t hash, const char* key) const;
    // Appends key and substituted text; false (logged with the file) when the storage would pass its limit.
    bool AppendDefinition(const char* key, const char* text, int32_t fileIndex, uint32_t& keyOffset,
                          uint32_t& textOffset);
    const char* GetFileName(int32_t fileIndex) const;

    CLocalizationPool& m_Pool;
    std::string m_Name;
    std::vector<SLocalizationKeyRecord> m_KeyRecords;
    std::vector<SLocalizationEntry> m_Entries;
    std::vector<std::string> m_FileNames;
};

class CLocalizationPool
{
public:
    explicit CLocalizationPool(bool substitutionsEnabled);
    ~CLocalizationPool();
    CLocalizationPool(const CLocalizationPool&) = delete;
    CLocalizationPool& operator=(const CLocalizationPool&) = delete;

    void AddTextSubstitution(uint32_t codePoint, uint8_t replacement);
    CLocalizationTable* FindOrCreateLanguage(const char* name);
    // Null when there is no table of that name.
    CLocalizationTable* FindLanguage(const char* name) const;

    CLocalizationTable* GetCurrentTable() const { return m_CurrentTable; }
    void SetCurrentTable(CLocalizationTable* table) { m_CurrentTable = table; }
    const std::vector<CLocalizationTable*>& GetTables() const { return m_Tables; }
    bool GetSubstitutionsEnabled() const { return m_SubstitutionsEnabled; }

    // Writes the substituted text and its terminator; returns the bytes written. Never longer than the input.
    int32_t CopyWithTextSubstitutions(char* out, const char* text) const;

    const std::vector<char>& GetStorage() const { return m_Storage; }
    const char* GetStorageAt(uint32_t offset) const { return m_Storage.data() + offset; }
    // Offsets are 32-bit and signed sizes are handed on, so the storage stays below 2^31 bytes. Tests lower it.
    void SetStorageLimit(uint64_t limit) { m_StorageLimit = limit; }
    uint64_t GetStorageLimit() const { return m_StorageLimit; }

private:
    friend class CLocalizationTable;

    CLocalizationTable* m_CurrentTable = nullptr;
    std::vector<CLocalizationTable*> m_Tables;
    std::vector<char> m_Storage;
    bool m_SubstitutionsEnabled = true;
    std::vector<STextSubstitution> m_Substitutions;
    uint64_t m_StorageLimit = 0x80000000ull;
};

// The process-wide pool, null until the localisation module makes one.
CLocalizationPool* GetLocalizationPool();
// Replaces the process-wide pool; the old one is destroyed first. Null only destroys.
CLocalizationPool* CreateLocalizationPool(bool substitutionsEnabled);
void DestroyLocalizationPool();
// Makes the named table of the process-wide pool current, creating it when unknown.
void SetCurrentLocalizationLanguage(const char* name);
// Substitution through the process-wide pool, which must exist.
int32_t CopyWithTextSubstitutions(char* out, const char* text);
// One line per definition of a duplicated key, in the text-warning category.
void ReportDuplicateLocalizations(const char* const* keys, const char* const* texts, const char* const* files,
                                  int32_t count, const char* language);
