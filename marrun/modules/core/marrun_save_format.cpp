#include "marrun_save_format.h"

#include "containers/qel_array.h"
#include "files/file.h"
#include "files/qel_md5.h"
#include "files/qel_murmur_hash_stream.h"
#include "files/qel_zip.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "parser/lexer.h"
#include "parser/persistent.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "parser/writer.h"

#include <cjson/cJSON.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
// Changing either makes every earlier save fail its integrity test.
constexpr uint32_t kSaveHashSeed = 0x7A61726E;
constexpr char kSaveHashSuffix[3] = {'z', 'r', 'n'};

const char kMostRecentFile[] = "continue_game.json";
const char kMostRecentTemp[] = "continue_game.temp";

constexpr int32_t kOlderChecksumStatementText = 43;
constexpr int32_t kOlderChecksumStatementBinary = 40;
constexpr int32_t kOlderChecksumValueText = 34;
constexpr int32_t kOlderChecksumValueBinary = 36;

bool AppendBytes(void* userData, const uint8_t* bytes, int32_t count)
{
    static_cast<CQelArray<uint8_t>*>(userData)->InsertRange(static_cast<CQelArray<uint8_t>*>(userData)->GetSize(),
                                                            bytes, count);
    return true;
}

// The bytes from..to (to < 0: the end) of a file.
bool ReadWindow(CFile& file, int64_t from, int64_t to, CQelArray<uint8_t>& out)
{
    out.Clear();
    const int64_t length = file.Length();
    if (to < 0)
        to = length;
    if (from < 0 || from > to || to > length || to > INT32_MAX)
        return false;
    if (from == to)
        return true;
    return file.ReadRange(static_cast<int32_t>(from), static_cast<int32_t>(to), &AppendBytes, &out);
}

std::unique_ptr<CLexer> MakeLexer(CFile& file, bool binary)
{
    if (binary)
        return std::make_unique<CBinLexer>(&file);
    return std::make_unique<CTextLexer>(&file);
}

// Counts the braces of a plain body: a save cut inside a block reads without a reader error otherwise.
bool HasBalancedBlocks(CMemoryFile& body, bool binary)
{
    std::unique_ptr<CLexer> lexer = MakeLexer(body, binary);
    int64_t depth = 0;
    while (lexer->NextToken())
    {
        const SScriptToken& token = lexer->GetCurrentToken();
        if (token.m_Quoted)
            continue;
        if (token.m_Type == SCRIPT_TOKEN_OPEN_BRACE)
            ++depth;
        else if (token.m_Type == SCRIPT_TOKEN_CLOSE_BRACE && --depth < 0)
            return false;
    }
    body.Rewind();
    return depth == 0;
}

// The statements of a body into the object; false on statement errors, an unbalanced body or a stray "}".
bool ReadBody(CMemoryFile& body, bool binary, CPersistent& object)
{
    if (!HasBalancedBlocks(body, binary))
    {
        QEL_LOG_ERROR("Error: \"The save is cut short or its blocks do not match\" in file: \"%s\"",
                      body.GetName().c_str());
        return false;
    }
    std::unique_ptr<CLexer> lexer = MakeLexer(body, binary);
    CReader reader(lexer.get(), false);
    return reader.ReadBlock(&object);
}

// Unpacks one entry of an archive that starts at the given offset of the file.
bool ExtractEntry(CFile& file, int64_t archiveStart, const char* entryName, CQelArray<uint8_t>& out)
{
    CQelArray<uint8_t> archiveBytes;
    if (!ReadWindow(file, archiveStart, -1, archiveBytes))
    {
        QEL_LOG_ERROR("Save %s: its archive cannot be read", file.GetName().c_str());
        return false;
    }
    CMemoryFile archiveFile(&archiveBytes, FILE_MODE_RAW, 0, false);
    archiveFile.SetName(file.GetName());
    CZipArchive archive(archiveFile);
    archive.SetMaxExtractSize(SAVE_MAX_ENTRY_SIZE);
    if (!archive.WasDirectoryRead())
    {
        QEL_LOG_ERROR("Save %s: its archive is damaged or cut short", file.GetName().c_str());
        return false;
    }
    if (!archive.FindEntry(entryName))
    {
        QEL_LOG_ERROR("Save %s: its archive has no entry \"%s\"", file.GetName().c_str(), entryName);
        return false;
    }
    out.Clear();
    CMemoryFile destination(&out, FILE_MODE_RAW, 1, false);
    if (!archive.ExtractFile(destination, entryName))
    {
        QEL_LOG_ERROR("Save %s: its entry \"%s\" cannot be unpacked", file.GetName().c_str(), entryName);
        return false;
    }
    return true;
}

bool AppendArchive(CFile& file, CFile* const* entries, const char* const* names, int32_t count, int32_t method,
                   int32_t level)
{
    CQelArray<uint8_t> archiveBytes;
    {
        CMemoryFile archiveFile(&archiveBytes, FILE_MODE_RAW, 1, false);
        archiveFile.SetName(file.GetName());
        CZipArchive archive(archiveFile);
        for (int32_t index = 0; index < count; ++index)
        {
            entries[index]->Rewind();
            if (!archive.AddFile(*entries[index], names[index], method, level))
                return false;
        }
        if (!archive.WriteCentralDirectory())
            return false;
    }
    file.SeekToEnd();
    file.Write(archiveBytes.GetData(), static_cast<size_t>(archiveBytes.GetSize()));
    return true;
}

void WriteHexField(CFile& file, int64_t position, uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%.8x", value);
    file.SetPosition(static_cast<int32_t>(position));
    file.Write(text, 8);
}

int32_t HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool ParseHex(const char* text, int32_t digits, uint32_t& value)
{
    value = 0;
    for (int32_t index = 0; index < digits; ++index)
    {
        const int32_t digit = HexDigit(text[index]);
        if (digit < 0)
            return false;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return true;
}

struct SDetectedFormat
{
    ESaveFormat m_Format = ESaveFormat::Invalid;
    bool m_AfterBom = false;
    int64_t m_MagicPosition = 0;
};

SDetectedFormat DetectSaveFormat(CFile& file)
{
    SDetectedFormat detected;
    file.Rewind();
    if (file.Length() < 3)
        return detected;
    char bytes[3];
    if (!file.Read(bytes, 3))
        return detected;
    if (static_cast<uint8_t>(bytes[0]) == 0xEF && static_cast<uint8_t>(bytes[1]) == 0xBB &&
        static_cast<uint8_t>(bytes[2]) == 0xBF)
    {
        detected.m_AfterBom = true;
        detected.m_MagicPosition = 3;
        if (!file.Read(bytes, 3))
        {
            detected.m_Format = ESaveFormat::OlderBomOnly;
            return detected;
        }
    }
    if (std::memcmp(bytes, "SAV", 3) == 0)
        detected.m_Format = ESaveFormat::Sav;
    else if (std::memcmp(bytes, "bin", 3) == 0)
        detected.m_Format = ESaveFormat::OlderBinary;
    else if (std::memcmp(bytes, "txt", 3) == 0)
        detected.m_Format = ESaveFormat::OlderText;
    else if (detected.m_AfterBom)
        detected.m_Format = ESaveFormat::OlderBomOnly;
    return detected;
}

// How the older form is read: its lexer kind and where its body starts. Switches the file's mode to the magic's.
struct SOlderLayout
{
    bool m_Binary = false;
    int64_t m_BodyOffset = 0;
};

SOlderLayout GetOlderLayout(CFile& file, bool logWarnings)
{
    const SDetectedFormat detected = DetectSaveFormat(file);
    const char* name = file.GetName().c_str();
    const bool fileBinary = file.GetMode() == FILE_MODE_RAW;
    SOlderLayout layout;
    switch (detected.m_Format)
    {
    case ESaveFormat::OlderText:
        layout.m_BodyOffset = detected.m_AfterBom ? 6 : 3;
        if (fileBinary)
        {
            if (logWarnings)
                QEL_LOG_DEBUG("Warning: %s magix says TEXT but file says BINARY, defaulting to TEXT.", name);
            file.SetMode(FILE_MODE_TEXT);
        }
        break;
    case ESaveFormat::OlderBinary:
        layout.m_Binary = true;
        layout.m_BodyOffset = detected.m_AfterBom ? 6 : 3;
        if (logWarnings && detected.m_AfterBom)
            QEL_LOG_DEBUG("Warning: %s has UTF8 bom and BINARY magix.", name);
        if (!fileBinary)
        {
            if (logWarnings)
                QEL_LOG_DEBUG("Warning: %s magix says BINARY but file says TEXT, defaulting to BINARY.", name);
            file.SetMode(FILE_MODE_RAW);
        }
        break;
    case ESaveFormat::OlderBomOnly:
        layout.m_BodyOffset = 3;
        if (logWarnings)
            QEL_LOG_DEBUG("Warning: %s is missing valid file magix but found UTF BOM so defaulting to TEXT.", name);
        break;
    default:
        layout.m_Binary = fileBinary;
        if (logWarnings)
            QEL_LOG_DEBUG("Warning: %s is missing valid file magix, defaulting to %s.", name,
                          fileBinary ? "BINARY" : "TEXT");
        break;
    }
    return layout;
}

int32_t GetChecksumKeyword()
{
    const int32_t id = LookupKeywordToken("checksum");
    return id == SCRIPT_TOKEN_NUMBER ? -1 : id;
}

// The value of the closing "checksum" statement of an older save; empty when there is none.
std::string ReadOlderStoredChecksum(CFile& file, const SOlderLayout& layout)
{
    const int32_t keyword = GetChecksumKeyword();
    if (keyword < 0)
        return std::string();
    const int64_t statementSize = layout.m_Binary ? kOlderChecksumStatementBinary : kOlderChecksumStatementText;
    const int64_t from = file.Length() - statementSize;
    if (from < layout.m_BodyOffset)
        return std::string();
    CQelArray<uint8_t> bytes;
    if (!ReadWindow(file, from, -1, bytes))
        return std::string();
    CMemoryFile tail(&bytes, layout.m_Binary ? FILE_MODE_RAW : FILE_MODE_TEXT, 0, false);
    tail.SetName(file.GetName());
    std::unique_ptr<CLexer> lexer = MakeLexer(tail, layout.m_Binary);
    CReader reader(lexer.get(), false);
    while (reader.PeekType() != SCRIPT_TOKEN_END)
    {
        reader.ReadNext();
        if (reader.GetKey().m_Type == keyword && reader.HasOperator())
            return reader.GetValue().GetText();
    }
    return std::string();
}

std::string ComputeOlderChecksum(CFile& file, bool binary, const std::string& integrityText)
{
    const int64_t covered = file.Length() - (binary ? kOlderChecksumValueBinary : kOlderChecksumValueText);
    if (covered < 0)
        return std::string();
    const std::string sum = std::to_string(file.Checksum(static_cast<int32_t>(covered)));
    const std::string length = std::to_string(covered);
    MD5 md5;
    md5.update(sum.data(), static_cast<uint32_t>(sum.size()));
    md5.update(length.data(), static_cast<uint32_t>(length.size()));
    md5.update(integrityText.data(), static_cast<uint32_t>(integrityText.size()));
    md5.finalize();
    char digest[33];
    md5.hex_digest(digest);
    return digest;
}

// Hands every statement but the closing "checksum" to the game state.
class CSkipChecksumReader : public CPersistent
{
public:
    CSkipChecksumReader(CPersistent& target, int32_t keyword) : m_Target(target), m_Keyword(keyword) {}
    bool ReadMember(CReader& reader, int32_t key) override
    {
        if (key == m_Keyword)
            return true;
        return m_Target.ReadMember(reader, key);
    }
    void Validate(const std::string& fileName, int32_t firstLine, int32_t lastLine) override
    {
        m_Target.Validate(fileName, firstLine, lastLine);
    }
    void AfterRead() override { m_Target.AfterRead(); }

private:
    CPersistent& m_Target;
    int32_t m_Keyword;
};

class CScopedFileMode
{
public:
    explicit CScopedFileMode(CFile& file) : m_File(file), m_Mode(file.GetMode()) {}
    ~CScopedFileMode() { m_File.SetMode(m_Mode); }

private:
    CFile& m_File;
    int32_t m_Mode;
};

}

CMarrunSaveWriter::~CMarrunSaveWriter() = default;

void WriteSavePart(CMarrunSaveWriter& writer, CFile& target, const char* partName)
{
    const std::string previousName = target.GetName();
    target.SetName(partName);
    {
        CWriter scriptWriter(&target);
        writer.Write(scriptWriter);
    }
    target.SetName(previousName);
}

bool WriteSaveFile(CFile& file, int32_t kind, const std::string& integrityText, CMarrunSaveWriter& writer,
                   int32_t method, int32_t level)
{
    const int64_t start = file.Tell();
    char header[SAVE_HEADER_SIZE + 8];
    std::snprintf(header, sizeof(header), "%.3s%.2x%.2x%.16d\n", "SAV", SAVE_FORMAT_VERSION,
                  static_cast<uint32_t>(kind & 0xFF), 0);
    file.Write(header, SAVE_HEADER_SIZE);

    CScopedFileMode restoreMode(file);
    uint32_t metaSize = 0;
    if (kind == 0 || kind == 1)
    {
        file.SetMode(kind == 0 ? FILE_MODE_TEXT : FILE_MODE_RAW);
        WriteSavePart(writer, file, "meta");
        metaSize = static_cast<uint32_t>(file.Tell() - start - SAVE_HEADER_SIZE);
        WriteSavePart(writer, file, "gamestate");
    }
    else if (kind >= 2 && kind <= SAVE_KIND_MAX)
    {
        file.SetMode(FILE_MODE_RAW);
        const int32_t partMode = (kind % 2 == 0) ? FILE_MODE_TEXT : FILE_MODE_RAW;
        CQelArray<uint8_t> metaBytes;
        CMemoryFile meta(&metaBytes, partMode, 1, false);
        WriteSavePart(writer, meta, "meta");
        CQelArray<uint8_t> stateBytes(metaBytes);
        CMemoryFile state(&stateBytes, partMode, 1, false);
        state.SeekToEnd();
        WriteSavePart(writer, state, "gamestate");
        if (kind <= 3)
        {
            file.Write(metaBytes.GetData(), static_cast<size_t>(metaBytes.GetSize()));
            metaSize = static_cast<uint32_t>(file.Tell() - start - SAVE_HEADER_SIZE);
            CFile* entries[] = {&state};
            const char* names[] = {"gamestate"};
            if (!AppendArchive(file, entries, names, 1, method, level))
                return false;
        }
        else
        {
            CFile* entries[] = {&state, &meta};
            const char* names[] = {"gamestate", "meta"};
            if (!AppendArchive(file, entries, names, 2, method, level))
                return false;
        }
    }
    else
    {
        return false;
    }

    WriteHexField(file, start + 15, metaSize);
    WriteHexField(file, start + 7, ComputeSaveHash(file, start, integrityText));
    file.SeekToEnd();
    return file.IsGood();
}

uint32_t ComputeSaveHash(CFile& file, int64_t start, const std::string& integrityText)
{
    SMurmurHash3State state;
    state.m_H1 = kSaveHashSeed;
    size_t total = 0;
    MurmurHash3Process(state, integrityText.data(), integrityText.size());
    total += integrityText.size();
    const uint32_t length = static_cast<uint32_t>(file.Length());
    const uint8_t lengthBytes[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                    static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
    MurmurHash3Process(state, lengthBytes, sizeof(lengthBytes));
    total += sizeof(lengthBytes);
    struct SFeed
    {
        SMurmurHash3State* m_State;
        size_t* m_Total;
    } feed{&state, &total};
    const int64_t from = start + 15;
    if (from < file.Length())
    {
        file.ReadRange(
            static_cast<int32_t>(from), -1,
            [](void* userData, const uint8_t* bytes, int32_t count) {
                SFeed* target = static_cast<SFeed*>(userData);
                MurmurHash3Process(*target->m_State, bytes, static_cast<size_t>(count));
                *target->m_Total += static_cast<size_t>(count);
                return true;
            },
            &feed);
    }
    MurmurHash3Process(state, kSaveHashSuffix, sizeof(kSaveHashSuffix));
    total += sizeof(kSaveHashSuffix);
    return MurmurHash3Result(state, total);
}

SSaveHeader ReadSaveHeader(CFile& file)
{
    SSaveHeader header;
    header.m_File = &file;
    const SDetectedFormat detected = DetectSaveFormat(file);
    header.m_Format = detected.m_Format;
    header.m_AfterBom = detected.m_AfterBom;
    header.m_Start = detected.m_MagicPosition;
    if (detected.m_Format != ESaveFormat::Sav)
        return header;

    char fields[SAVE_HEADER_SIZE - 3];
    uint32_t version = 0;
    uint32_t kind = 0;
    const int64_t length = file.Length();
    const bool parsed = file.Read(fields, sizeof(fields)) && ParseHex(fields, 2, version) &&
                        ParseHex(fields + 2, 2, kind) && ParseHex(fields + 4, 8, header.m_Hash) &&
                        ParseHex(fields + 12, 8, header.m_MetaSize) && fields[20] == '\n';
    // The meta part must lie inside the file, not merely be shorter than it.
    if (!parsed || version >= 2 || kind > SAVE_KIND_MAX ||
        header.m_Start + SAVE_HEADER_SIZE + static_cast<int64_t>(header.m_MetaSize) > length)
    {
        header.m_Format = ESaveFormat::Invalid;
        return header;
    }
    header.m_Version = static_cast<uint8_t>(version);
    header.m_Kind = static_cast<uint8_t>(kind);
    return header;
}

bool ReadSaveDescriptor(const SSaveHeader& header, CPersistent& descriptor)
{
    if (!header.m_File)
        return false;
    CFile& file = *header.m_File;
    CScopedFileMode restoreMode(file);
    CQelArray<uint8_t> bytes;
    bool binary = false;
    if (header.m_Format == ESaveFormat::Sav)
    {
        const int64_t bodyStart = header.m_Start + SAVE_HEADER_SIZE;
        binary = header.m_Kind % 2 == 1;
        if (header.m_Kind <= 3)
        {
            if (!ReadWindow(file, bodyStart, bodyStart + header.m_MetaSize, bytes))
                return false;
        }
        else if (!ExtractEntry(file, bodyStart, "meta", bytes))
        {
            return false;
        }
    }
    else
    {
        const SOlderLayout layout = GetOlderLayout(file, true);
        binary = layout.m_Binary;
        if (!ReadWindow(file, layout.m_BodyOffset, -1, bytes))
            return false;
    }
    CMemoryFile meta(&bytes, binary ? FILE_MODE_RAW : FILE_MODE_TEXT, 0, false);
    meta.SetName(file.GetName());
    std::unique_ptr<CLexer> lexer = MakeLexer(meta, binary);
    CReader reader(lexer.get(), false);
    return descriptor.Read(reader);
}

bool LoadSaveBody(CFile& file, const SSaveHeader& header, CPersistent& gameState)
{
    if (header.m_Format != ESaveFormat::Sav)
        return false;
    CScopedFileMode restoreMode(file);
    const int64_t bodyStart = header.m_Start + SAVE_HEADER_SIZE;
    const bool binary = header.m_Kind % 2 == 1;
    CQelArray<uint8_t> bytes;
    if (header.m_Kind <= 1)
    {
        if (!ReadWindow(file, bodyStart, -1, bytes))
            return false;
    }
    else
    {
        const int64_t archiveStart = header.m_Kind <= 3 ? bodyStart + header.m_MetaSize : bodyStart;
        if (!ExtractEntry(file, archiveStart, "gamestate", bytes))
            return false;
    }
    if (bytes.IsEmpty())
    {
        QEL_LOG_ERROR("Save %s: its game state is empty", file.GetName().c_str());
        return false;
    }
    CMemoryFile body(&bytes, binary ? FILE_MODE_RAW : FILE_MODE_TEXT, 0, false);
    body.SetName(file.GetName());
    return ReadBody(body, binary, gameState);
}

bool LoadOlderSave(CFile& file, CPersistent& gameState)
{
    file.Rewind();
    const SOlderLayout layout = GetOlderLayout(file, true);
    const std::string storedChecksum = ReadOlderStoredChecksum(file, layout);
    CQelArray<uint8_t> bytes;
    if (!ReadWindow(file, layout.m_BodyOffset, -1, bytes) || bytes.IsEmpty())
    {
        QEL_LOG_ERROR("Save %s: it holds no game state", file.GetName().c_str());
        return false;
    }
    CMemoryFile body(&bytes, layout.m_Binary ? FILE_MODE_RAW : FILE_MODE_TEXT, 0, false);
    body.SetName(file.GetName());
    if (storedChecksum.empty())
        return ReadBody(body, layout.m_Binary, gameState);
    CSkipChecksumReader skipping(gameState, GetChecksumKeyword());
    return ReadBody(body, layout.m_Binary, skipping);
}

bool CheckSaveIntegrity(const SSaveHeader& header, const std::string& integrityText)
{
    if (!header.m_File)
        return false;
    CFile& file = *header.m_File;
    if (header.m_Format == ESaveFormat::Sav)
        return ComputeSaveHash(file, header.m_Start, integrityText) == header.m_Hash;
    CScopedFileMode restoreMode(file);
    const SOlderLayout layout = GetOlderLayout(file, false);
    const std::string stored = ReadOlderStoredChecksum(file, layout);
    if (stored.empty())
        return false;
    return stored == ComputeOlderChecksum(file, layout.m_Binary, integrityText);
}

std::string FormatMostRecentSave(const SMostRecentSaveInfo& info)
{
    cJSON* record = cJSON_CreateObject();
    cJSON_AddStringToObject(record, "title", info.m_Title.c_str());
    cJSON_AddStringToObject(record, "desc", info.m_Description.c_str());
    cJSON_AddStringToObject(record, "date", info.m_Date.c_str());
    char* printed = cJSON_Print(record);
    std::string text = printed ? printed : "";
    text += '\n';
    cJSON_free(printed);
    cJSON_Delete(record);
    return text;
}

bool WriteMostRecentSave(const SMostRecentSaveInfo& info)
{
    const std::string text = FormatMostRecentSave(info);
    {
        ScopedVfsFile temp(kMostRecentTemp, VFS_MODE_WRITE);
        if (!temp.IsOpen() || !temp.WriteText(text) || !temp.Flush())
        {
            QEL_LOG_ERROR("Failed to write %s", kMostRecentTemp);
            return false;
        }
    }
    // The rename replaces the old record, so a failure on the way never leaves none.
    if (!VfsReplaceFile(kMostRecentTemp, kMostRecentFile))
    {
        QEL_LOG_ERROR("Failed to rename %s to %s", kMostRecentTemp, kMostRecentFile);
        return false;
    }
    return true;
}

bool ReadMostRecentSave(std::string& title, std::string& description, std::string& date)
{
    if (!VfsExists(kMostRecentFile))
        return false;
    CQelArray<uint8_t> bytes;
    {
        ScopedVfsFile file(kMostRecentFile, VFS_MODE_READ);
        if (!file.IsOpen() || !file.ReadAll(bytes))
            return false;
    }
    const std::string text(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize()));
    cJSON* record = cJSON_ParseWithLength(text.data(), text.size());
    const cJSON* titleItem = cJSON_GetObjectItemCaseSensitive(record, "title");
    const cJSON* descriptionItem = cJSON_GetObjectItemCaseSensitive(record, "desc");
    const cJSON* dateItem = cJSON_GetObjectItemCaseSensitive(record, "date");
    const bool complete = cJSON_IsString(titleItem) && cJSON_IsString(descriptionItem) && cJSON_IsString(dateItem);
    if (complete)
    {
        title = titleItem->valuestring;
        description = descriptionItem->valuestring;
        date = dateItem->valuestring;
    }
    cJSON_Delete(record);
    return complete;
}
