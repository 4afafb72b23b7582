#include "qel_localization_pool.h"

#include "files/qel_murmur_hash.h"
#include "log/qel_log.h"
#include "text/ConvertUTF.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr uint32_t kLogTextWarnings = 8;
constexpr size_t kReservedStorage = 0x800000;
constexpr size_t kReservedRecords = 8192;

CLocalizationPool* g_Pool = nullptr;

// Unsigned byte order up to the first difference or terminator.
int CompareText(const char* left, const char* right)
{
    return std::strcmp(left, right);
}

// Byte by byte, so that a sequence is never compared past the text's terminator.
bool MatchesAt(const uint8_t* text, const STextSubstitution& substitution)
{
    for (uint32_t index = 0; index < substitution.m_Length; ++index)
    {
        if (text[index] != substitution.m_Sequence[index])
            return false;
    }
    return true;
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Table

CLocalizationTable::CLocalizationTable(CLocalizationPool& pool) : m_Pool(pool)
{
    m_KeyRecords.reserve(kReservedRecords);
    m_Entries.reserve(kReservedRecords);
}

const char* CLocalizationTable::GetFileName(int32_t fileIndex) const
{
    return fileIndex >= 0 && static_cast<size_t>(fileIndex) < m_FileNames.size() ? m_FileNames[fileIndex].c_str()
                                                                                 : nullptr;
}

bool CLocalizationTable::AppendDefinition(const char* key, const char* text, int32_t fileIndex, uint32_t& keyOffset,
                                          uint32_t& textOffset)
{
    std::vector<char>& storage = m_Pool.m_Storage;
    const size_t keyLength = std::strlen(key);
    const size_t textLength = std::strlen(text);
    const uint64_t needed = static_cast<uint64_t>(storage.size()) + keyLength + 1 + textLength + 1;
    if (needed >= m_Pool.m_StorageLimit)
    {
        const char* file = GetFileName(fileIndex);
        QEL_LOG_ERROR("Localization storage full, key '%s' of %s not added", key, file ? file : "Unknown");
        return false;
    }
    keyOffset = static_cast<uint32_t>(storage.size());
    textOffset = keyOffset + static_cast<uint32_t>(keyLength) + 1;
    storage.resize(needed);
    std::memcpy(storage.data() + keyOffset, key, keyLength + 1);
    const int32_t written = m_Pool.CopyWithTextSubstitutions(storage.data() + textOffset, text);
    if (static_cast<size_t>(written) != textLength + 1)
        storage.resize(textOffset + static_cast<size_t>(written));
    return true;
}

void CLocalizationTable::AddKey(const char* key, const char* text, int32_t fileIndex, bool replaceExisting)
{
    if (replaceExisting && FindByKey(key))
    {
        ReplaceKey(key, text, fileIndex);
        return;
    }
    uint32_t keyOffset = 0;
    uint32_t textOffset = 0;
    if (!AppendDefinition(key, text, fileIndex, keyOffset, textOffset))
        return;
    const uint64_t hash = MurmurHash32(key, std::strlen(key));
    m_KeyRecords.push_back(SLocalizationKeyRecord{hash, textOffset, keyOffset});
    m_Entries.push_back(SLocalizationEntry{hash, keyOffset, textOffset, fileIndex});
}

uint8_t CLocalizationTable::ReplaceKey(const char* key, const char* text, int32_t fileIndex)
{
    const uint32_t hash = MurmurHash32(key, std::strlen(key));
    const size_t found = LowerBound(hash, key);
    const bool known = found < m_KeyRecords.size() && m_KeyRecords[found].m_Hash == hash &&
                       CompareText(m_Pool.GetStorageAt(m_KeyRecords[found].m_KeyOffset), key) == 0;
    uint32_t keyOffset = 0;
    uint32_t textOffset = 0;
    if (!AppendDefinition(key, text, fileIndex, keyOffset, textOffset))
        return known ? 0 : 1;
    if (!known)
    {
        m_Entries.push_back(SLocalizationEntry{hash, keyOffset, textOffset, fileIndex});
        m_KeyRecords.push_back(SLocalizationKeyRecord{hash, textOffset, keyOffset});
        return 1;
    }
    m_KeyRecords[found].m_TextOffset = textOffset;
    m_KeyRecords[found].m_KeyOffset = keyOffset;
    for (SLocalizationEntry& entry : m_Entries)
    {
        if (entry.m_Hash == hash && entry.m_FileIndex == fileIndex &&
            CompareText(m_Pool.GetStorageAt(entry.m_KeyOffset), key) == 0)
        {
            entry.m_KeyOffset = keyOffset;
            entry.m_TextOffset = textOffset;
            return 0;
        }
    }
    m_Entries.push_back(SLocalizationEntry{hash, keyOffset, textOffset, fileIndex});
    return 0;
}

int32_t CLocalizationTable::FindOrAddFileName(const char* path)
{
    if (!path)
        return -1;
    for (size_t index = 0; index < m_FileNames.size(); ++index)
    {
        if (m_FileNames[index] == path)
            return static_cast<int32_t>(index);
    }
    m_FileNames.emplace_back(path);
    return static_cast<int32_t>(m_FileNames.size()) - 1;
}

void CLocalizationTable::SortKeys()
{
    const char* storage = m_Pool.m_Storage.data();
    std::stable_sort(m_KeyRecords.begin(), m_KeyRecords.end(),
                     [storage](const SLocalizationKeyRecord& left, const SLocalizationKeyRecord& right) {
                         if (left.m_Hash != right.m_Hash)
                             return left.m_Hash < right.m_Hash;
                         const int keyOrder = CompareText(storage + left.m_KeyOffset, storage + right.m_KeyOffset);
                         if (keyOrder != 0)
                             return keyOrder < 0;
                         return CompareText(storage + left.m_TextOffset, storage + right.m_TextOffset) < 0;
                     });
}

size_t CLocalizationTable::LowerBound(uint32_t hash, const char* key) const
{
    const char* storage = m_Pool.m_Storage.data();
    const auto found = std::lower_bound(m_KeyRecords.begin(), m_KeyRecords.end(), hash,
                                        [storage, key](const SLocalizationKeyRecord& record, uint32_t wanted) {
                                            if (record.m_Hash != wanted)
                                                return record.m_Hash < wanted;
                                            return key && CompareText(storage + record.m_KeyOffset, key) < 0;
                                        });
    return static_cast<size_t>(found - m_KeyRecords.begin());
}

const char* CLocalizationTable::FindByKeyHash(uint32_t hash) const
{
    const size_t found = LowerBound(hash, nullptr);
    if (found == m_KeyRecords.size() || m_KeyRecords[found].m_Hash != hash)
        return nullptr;
    return m_Pool.GetStorageAt(m_KeyRecords[found].m_TextOffset);
}

const char* CLocalizationTable::FindByKey(const char* key) const
{
    const uint32_t hash = MurmurHash32(key, std::strlen(key));
    const size_t found = LowerBound(hash, key);
    if (found == m_KeyRecords.size() || m_KeyRecords[found].m_Hash != hash)
        return nullptr;
    const SLocalizationKeyRecord& record = m_KeyRecords[found];
    if (CompareText(m_Pool.GetStorageAt(record.m_KeyOffset), key) != 0)
        return nullptr;
    return m_Pool.GetStorageAt(record.m_TextOffset);
}

bool CLocalizationTable::ReportDuplicates() const
{
    const char* storage = m_Pool.m_Storage.data();
    bool any = false;
    std::vector<const char*> keys;
    std::vector<const char*> texts;
    std::vector<const char*> files;
    size_t first = 0;
    while (first < m_KeyRecords.size())
    {
        const SLocalizationKeyRecord& record = m_KeyRecords[first];
        const char* key = storage + record.m_KeyOffset;
        size_t end = first + 1;
        while (end < m_KeyRecords.size() && m_KeyRecords[end].m_Hash == record.m_Hash &&
               CompareText(storage + m_KeyRecords[end].m_KeyOffset, key) == 0)
            ++end;
        if (end - first > 1)
        {
            any = true;
            keys.clear();
            texts.clear();
            files.clear();
            for (const SLocalizationEntry& entry : m_Entries)
            {
                if (keys.size() == end - first)
                    break;
                if (entry.m_Hash != record.m_Hash || CompareText(storage + entry.m_KeyOffset, key) != 0)
                    continue;
                keys.push_back(storage + entry.m_KeyOffset);
                texts.push_back(storage + entry.m_TextOffset);
                files.push_back(GetFileName(entry.m_FileIndex));
            }
            ReportDuplicateLocalizations(keys.data(), texts.data(), files.data(), static_cast<int32_t>(keys.size()),
                                         m_Name.c_str());
        }
        first = end;
    }
    return any;
}

// ---------------------------------------------------------------------------------------------------------
// Pool

CLocalizationPool::CLocalizationPool(bool substitutionsEnabled) : m_SubstitutionsEnabled(substitutionsEnabled)
{
    m_Storage.reserve(kReservedStorage);
    AddTextSubstitution(U'#', 0x15);
    AddTextSubstitution(U'@', 0x16);
}

CLocalizationPool::~CLocalizationPool()
{
    for (CLocalizationTable* table : m_Tables)
        delete table;
}

void CLocalizationPool::AddTextSubstitution(uint32_t codePoint, uint8_t replacement)
{
    const char32_t source[2] = {static_cast<char32_t>(codePoint), 0};
    const char32_t* in = source;
    uint8_t buffer[7] = {};
    uint8_t* out = buffer;
    if (ConvertUtf32ToUtf8(&in, source + 2, &out, buffer + sizeof(buffer)) != UTF_CONVERSION_OK)
        return;
    // The written bytes include the zero of the terminating unit.
    const uint32_t length = static_cast<uint32_t>(out - buffer) - 1;
    if (length > 2)
        return;
    STextSubstitution substitution;
    substitution.m_Length = length;
    std::memcpy(substitution.m_Sequence, buffer, length);
    substitution.m_Replacement = replacement;
    m_Substitutions.push_back(substitution);
}

CLocalizationTable* CLocalizationPool::FindLanguage(const char* name) const
{
    for (CLocalizationTable* table : m_Tables)
    {
        if (table->GetName() == name)
            return table;
    }
    return nullptr;
}

CLocalizationTable* CLocalizationPool::FindOrCreateLanguage(const char* name)
{
    if (CLocalizationTable* table = FindLanguage(name))
        return table;
    m_Tables.push_back(new CLocalizationTable(*this));
    m_Tables.back()->SetName(name);
    return m_Tables.back();
}

int32_t CLocalizationPool::CopyWithTextSubstitutions(char* out, const char* text) const
{
    // The output may be the input's own place: it never runs ahead of the read position.
    const auto* read = reinterpret_cast<const uint8_t*>(text);
    char* write = out;
    while (*read)
    {
        bool substituted = false;
        if (m_SubstitutionsEnabled)
        {
            for (const STextSubstitution& substitution : m_Substitutions)
            {
                const uint32_t length = substitution.m_Length;
                if (length == 0 || !MatchesAt(read, substitution))
                    continue;
                read += length;
                if (MatchesAt(read, substitution))
                    *write++ = static_cast<char>(*read++);
                else
                    *write++ = static_cast<char>(substitution.m_Replacement);
                substituted = true;
                break;
            }
        }
        if (!substituted)
            *write++ = static_cast<char>(*read++);
    }
    *write++ = 0;
    return static_cast<int32_t>(write - out);
}

// ---------------------------------------------------------------------------------------------------------
// Process-wide

CLocalizationPool* GetLocalizationPool()
{
    return g_Pool;
}

CLocalizationPool* CreateLocalizationPool(bool substitutionsEnabled)
{
    DestroyLocalizationPool();
    g_Pool = new CLocalizationPool(substitutionsEnabled);
    return g_Pool;
}

void DestroyLocalizationPool()
{
    delete g_Pool;
    g_Pool = nullptr;
}

void SetCurrentLocalizationLanguage(const char* name)
{
    if (!g_Pool)
    {
        QEL_LOG_ERROR("No localization pool to set language %s on", name);
        return;
    }
    g_Pool->SetCurrentTable(g_Pool->FindOrCreateLanguage(name));
}

int32_t CopyWithTextSubstitutions(char* out, const char* text)
{
    return g_Pool->CopyWithTextSubstitutions(out, text);
}

void ReportDuplicateLocalizations(const char* const* keys, const char* const* texts, const char* const* files,
                                  int32_t count, const char* language)
{
    for (int32_t index = 0; index < count; ++index)
    {
        QEL_LOG(kLogTextWarnings, "%s: Duplicate localization found, key: %s, file: %s, value: %s", language,
                keys[index], files[index] ? files[index] : "Unknown", texts[index]);
    }
}
