#include "marrun_save_format.h"

#include "containers/qel_array.h"
#include "delimited_file_proxy.h"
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

namespace
{
// Changing it makes every earlier save fail its integrity test.
constexpr char kSaveHashSalt[3] = {'z', 'r', 'n'};

const char kMetaSection[] = "meta";
const char kGameStateSection[] = "gamestate";

const char kContinueFile[] = "continue_game.json";
const char kContinueTemp[] = "continue_game.temp";

// The closing "checksum" statement of an older save, counted from the end of the file, and its stored value.
constexpr int32_t kLegacyChecksumStatementBinary = 40;
constexpr int32_t kLegacyChecksumValueText = 34;
constexpr int32_t kLegacyChecksumValueBinary = 36;

bool IsByteOrderMark(const char* bytes)
{
    return static_cast<uint8_t>(bytes[0]) == 0xEF && static_cast<uint8_t>(bytes[1]) == 0xBB &&
           static_cast<uint8_t>(bytes[2]) == 0xBF;
}

bool StartsWithByteOrderMark(CFile& file)
{
    char bytes[3];
    return file.Length() >= 3 && file.SetPosition(0) && file.Read(bytes, 3) && IsByteOrderMark(bytes);
}

bool IsBinaryKind(ESaveFileKind kind)
{
    return kind == ESaveFileKind::Binary || kind == ESaveFileKind::BinaryAfterBom;
}

bool IsTextKind(ESaveFileKind kind)
{
    return kind == ESaveFileKind::Text || kind == ESaveFileKind::TextAfterBom;
}

// Where the body of an older save starts. Without a magic a byte-order mark is still no part of the body: the
// lexers over a file do not drop one themselves.
int32_t GetLegacyBodyStart(CFile& file, ESaveFileKind kind)
{
    if (IsBinaryKind(kind) || IsTextKind(kind))
        return kind == ESaveFileKind::Binary || kind == ESaveFileKind::Text ? 3 : 6;
    return StartsWithByteOrderMark(file) ? 3 : 0;
}

std::unique_ptr<CLexer> MakeLexer(CFile& file, bool binary)
{
    if (binary)
        return std::make_unique<CBinLexer>(&file);
    return std::make_unique<CTextLexer>(&file);
}

// Counts the braces of a body from where the file stands and goes back there: a save cut inside a block reads
// without a reader error otherwise.
bool HasBalancedBlocks(CFile& body, bool binary)
{
    const int64_t start = body.Tell();
    int64_t depth = 0;
    bool balanced = true;
    {
        std::unique_ptr<CLexer> lexer = MakeLexer(body, binary);
        while (balanced && lexer->NextToken())
        {
            const SScriptToken& token = lexer->GetCurrentToken();
            if (token.m_Quoted)
                continue;
            if (token.m_Type == SCRIPT_TOKEN_OPEN_BRACE)
                ++depth;
            else if (token.m_Type == SCRIPT_TOKEN_CLOSE_BRACE && --depth < 0)
                balanced = false;
        }
    }
    body.SetPosition(static_cast<int32_t>(start));
    return balanced && depth == 0;
}

bool CheckBalancedBlocks(CFile& body, bool binary, const std::string& saveName)
{
    if (HasBalancedBlocks(body, binary))
        return true;
    QEL_LOG_ERROR("Error: \"The save is cut short or its blocks do not match\" in file: \"%s\"", saveName.c_str());
    return false;
}

// Appends an archive of the entries where the file stands; its offsets count from its own first byte.
bool AppendArchive(CFile& file, CFile* const* entries, const char* const* names, int32_t count, int32_t method,
                   int32_t level)
{
    CDelimitedFileProxy window(file, -1, -1);
    CZipArchive archive(window);
    for (int32_t index = 0; index < count; ++index)
    {
        entries[index]->Rewind();
        if (!archive.AddFile(*entries[index], names[index], method, level))
            return false;
    }
    return archive.WriteCentralDirectory();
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

// Exactly the given count of hexadecimal digits.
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

int32_t GetChecksumKeyword()
{
    const int32_t id = LookupKeywordToken("checksum");
    return id == SCRIPT_TOKEN_NUMBER ? -1 : id;
}

// Hands every statement but the closing "checksum" to the game state; an older body has no validate step.
class CLegacyBodyReader : public CPersistent
{
public:
    CLegacyBodyReader(CPersistent& target, int32_t keyword) : m_Target(target), m_Keyword(keyword) {}
    bool ReadMember(CReader& reader, int32_t key) override
    {
        if (key == m_Keyword)
        {
            reader.SkipIfBlock();
            return true;
        }
        return m_Target.ReadMember(reader, key);
    }
    void AfterRead() override { m_Target.AfterRead(); }

private:
    CPersistent& m_Target;
    int32_t m_Keyword;
};

// The body of an older save from where the file stands: the balance check, then the read.
bool ReadLegacyStatements(CFile& file, CLexer& lexer, CPersistent& state, bool hasStoredChecksum)
{
    if (!CheckBalancedBlocks(file, lexer.IsBinary(), file.GetName()))
        return false;
    CReader reader(&lexer, false);
    if (hasStoredChecksum)
        return NSaveGameHelper::ReadLegacyBody(reader, state);
    return state.Read(reader);
}
}  // namespace

bool NSaveGameHelper::ExtractEntry(CFile& archiveFile, const std::string& saveName, const char* entryName,
                                   CQelArray<uint8_t>& out)
{
    CZipArchive archive(archiveFile);
    archive.SetMaxExtractSize(SAVE_MAX_ENTRY_SIZE);
    if (!archive.WasDirectoryRead())
    {
        QEL_LOG_ERROR("Save %s: its archive is damaged or cut short", saveName.c_str());
        return false;
    }
    if (!archive.FindEntry(entryName))
    {
        QEL_LOG_ERROR("Save %s: its archive has no entry \"%s\"", saveName.c_str(), entryName);
        return false;
    }
    out.Clear();
    CMemoryFile destination(&out, FILE_MODE_RAW, 1, false);
    if (!archive.ExtractFile(destination, entryName))
    {
        QEL_LOG_ERROR("Save %s: its entry \"%s\" cannot be unpacked", saveName.c_str(), entryName);
        return false;
    }
    return true;
}

CScopedFileModeRestore::CScopedFileModeRestore(CFile& file) : m_File(file), m_Mode(file.GetMode())
{
}

CScopedFileModeRestore::~CScopedFileModeRestore()
{
    m_File.SetMode(m_Mode);
}

namespace NSaveGameHelper
{
ESaveFileKind DetectFormat(CFile& file)
{
    if (file.Length() < 3)
        return ESaveFileKind::Invalid;
    char bytes[3];
    if (!file.Read(bytes, 3))
        return ESaveFileKind::Invalid;
    const bool afterMark = IsByteOrderMark(bytes);
    if (afterMark && !file.Read(bytes, 3))
        return ESaveFileKind::Invalid;
    if (std::memcmp(bytes, "SAV", 3) == 0)
        return ESaveFileKind::Sav;
    if (std::memcmp(bytes, "bin", 3) == 0)
        return afterMark ? ESaveFileKind::BinaryAfterBom : ESaveFileKind::Binary;
    if (std::memcmp(bytes, "txt", 3) == 0)
        return afterMark ? ESaveFileKind::TextAfterBom : ESaveFileKind::Text;
    return ESaveFileKind::Invalid;
}

std::unique_ptr<CLexer> CreateLexer(CFile& file, ESaveFileKind kind)
{
    const char* name = file.GetName().c_str();
    const bool fileText = file.GetMode() != FILE_MODE_RAW;
    switch (kind)
    {
    case ESaveFileKind::BinaryAfterBom:
    case ESaveFileKind::Binary:
        if (kind == ESaveFileKind::BinaryAfterBom)
            QEL_LOG_DEBUG("Warning: %s has UTF8 bom and BINARY magix.", name);
        if (!fileText)
            return MakeLexer(file, true);
        {
            const bool reopened = file.Reopen(FILE_MODE_RAW, VFS_MODE_READ);
            QEL_LOG_DEBUG("Warning: %s magix says BINARY but file says TEXT, defaulting to BINARY.", name);
            return reopened ? MakeLexer(file, true) : nullptr;
        }
    case ESaveFileKind::Text:
    case ESaveFileKind::TextAfterBom:
        if (fileText)
            return MakeLexer(file, false);
        {
            const bool reopened = file.Reopen(FILE_MODE_TEXT, VFS_MODE_READ);
            QEL_LOG_DEBUG("Warning: %s magix says TEXT but file says BINARY, defaulting to TEXT.", name);
            return reopened ? MakeLexer(file, false) : nullptr;
        }
    case ESaveFileKind::Invalid:
        QEL_LOG_DEBUG("Warning: %s is missing valid file magix, defaulting to %s.", name, fileText ? "TEXT" : "BINARY");
        return MakeLexer(file, !fileText);
    default: return nullptr;
    }
}

std::unique_ptr<CLexer> CreateLexerForMode(CFile& file)
{
    return MakeLexer(file, file.GetMode() == FILE_MODE_RAW);
}

void ReadHeader(CFile& file, SSaveFileHeader& header)
{
    header = SSaveFileHeader();
    file.Rewind();
    header.m_Kind = DetectFormat(file);
    if (header.m_Kind != ESaveFileKind::Sav)
        return;
    header.m_HeaderOffset = static_cast<int32_t>(file.Tell() - 3);

    char fields[SAVE_HEADER_SIZE - 3];
    uint32_t version = 0;
    uint32_t type = 0;
    const bool parsed = file.Read(fields, sizeof(fields)) && ParseHex(fields, 2, version) &&
                        ParseHex(fields + 2, 2, type) && ParseHex(fields + 4, 8, header.m_Hash) &&
                        ParseHex(fields + 12, 8, header.m_MetaSize) && fields[20] == '\n';
    // The meta part must lie inside the file, not merely be shorter than it.
    const int64_t metaEnd =
        static_cast<int64_t>(header.m_HeaderOffset) + SAVE_HEADER_SIZE + static_cast<int64_t>(header.m_MetaSize);
    if (!parsed || version > SAVE_FORMAT_VERSION || type > SAVE_TYPE_MAX || metaEnd > file.Length())
    {
        header.m_Kind = ESaveFileKind::Invalid;
        return;
    }
    header.m_Version = static_cast<uint8_t>(version);
    header.m_Type = static_cast<uint8_t>(type);
}

bool ReadMetaData(CFile& file, const SSaveFileHeader& header, CPersistent& meta)
{
    if (header.m_Kind != ESaveFileKind::Sav || header.m_Type > SAVE_TYPE_MAX)
        return false;
    CScopedFileModeRestore restoreMode(file);
    const int32_t bodyStart = header.m_HeaderOffset + SAVE_HEADER_SIZE;
    const int32_t sectionMode = header.m_Type % 2 == 0 ? FILE_MODE_TEXT : FILE_MODE_RAW;
    if (header.m_Type <= 3)
    {
        file.SetMode(sectionMode);
        CDelimitedFileProxy section(file, bodyStart, header.m_MetaSize);
        std::unique_ptr<CLexer> lexer = CreateLexerForMode(section);
        CReader reader(lexer.get(), false);
        return meta.Read(reader);
    }
    file.SetMode(FILE_MODE_RAW);
    CDelimitedFileProxy archiveFile(file, bodyStart, -1);
    CQelArray<uint8_t> bytes;
    if (!NSaveGameHelper::ExtractEntry(archiveFile, file.GetName(), kMetaSection, bytes))
        return false;
    CMemoryFile section(&bytes, sectionMode, VFS_MODE_READ, false);
    section.SetName(file.GetName());
    std::unique_ptr<CLexer> lexer = CreateLexerForMode(section);
    CReader reader(lexer.get(), false);
    return meta.Read(reader);
}

bool ReadGameState(CFile& file, const SSaveFileHeader& header, CPersistent& state)
{
    if (header.m_Kind != ESaveFileKind::Sav || header.m_Type > SAVE_TYPE_MAX)
        return false;
    CScopedFileModeRestore restoreMode(file);
    const int32_t bodyStart = header.m_HeaderOffset + SAVE_HEADER_SIZE;
    const bool binary = header.m_Type % 2 == 1;
    if (header.m_Type <= 1)
    {
        file.SetMode(binary ? FILE_MODE_RAW : FILE_MODE_TEXT);
        // The meta part is read with the rest: its keys belong to the game state too.
        CDelimitedFileProxy body(file, bodyStart, -1);
        if (body.Length() == 0)
        {
            QEL_LOG_ERROR("Save %s: its game state is empty", file.GetName().c_str());
            return false;
        }
        if (!CheckBalancedBlocks(body, binary, file.GetName()))
            return false;
        std::unique_ptr<CLexer> lexer = CreateLexerForMode(body);
        CReader reader(lexer.get(), false);
        return ReadGameStateBlock(reader, state);
    }
    file.SetMode(FILE_MODE_RAW);
    const int32_t archiveStart = header.m_Type <= 3 ? bodyStart + static_cast<int32_t>(header.m_MetaSize) : bodyStart;
    CDelimitedFileProxy archiveFile(file, archiveStart, -1);
    CQelArray<uint8_t> bytes;
    if (!NSaveGameHelper::ExtractEntry(archiveFile, file.GetName(), kGameStateSection, bytes))
        return false;
    if (bytes.IsEmpty())
    {
        QEL_LOG_ERROR("Save %s: its game state is empty", file.GetName().c_str());
        return false;
    }
    CMemoryFile body(&bytes, binary ? FILE_MODE_RAW : FILE_MODE_TEXT, VFS_MODE_READ, false);
    body.SetName(file.GetName());
    if (!CheckBalancedBlocks(body, binary, file.GetName()))
        return false;
    std::unique_ptr<CLexer> lexer = CreateLexerForMode(body);
    CReader reader(lexer.get(), false);
    return ReadGameStateBlock(reader, state);
}

bool LoadLegacySave(CFile& file, CPersistent& state)
{
    CScopedFileModeRestore restoreMode(file);
    file.SetPosition(0);
    const ESaveFileKind kind = DetectFormat(file);
    const std::string stored = ReadLegacyChecksum(file, kind);
    std::unique_ptr<CLexer> lexer = CreateLexer(file, kind);
    if (!lexer)
    {
        QEL_LOG_ERROR("Save %s: no reader for its form", file.GetName().c_str());
        return false;
    }
    const int32_t bodyStart = GetLegacyBodyStart(file, kind);
    if (!file.SetPosition(bodyStart) || file.Length() <= bodyStart)
    {
        QEL_LOG_ERROR("Save %s: it holds no game state", file.GetName().c_str());
        return false;
    }
    return ReadLegacyStatements(file, *lexer, state, !stored.empty());
}

void WriteSection(const CPersistent& object, CFile& file, const char* name)
{
    file.SetName(name);
    CWriter writer(&file);
    writer.SetDepth(-1);
    object.Write(writer);
}

bool WriteSave(CFile& file, int32_t type, const std::string& key, const CPersistent& object, int32_t method,
               int32_t level)
{
    const int64_t start = file.Tell();
    char header[SAVE_HEADER_SIZE + 8];
    std::snprintf(header, sizeof(header), "%.3s%.2x%.2x%.16d\n", "SAV", SAVE_FORMAT_VERSION,
                  static_cast<uint32_t>(type & 0xFF), 0);
    file.Write(header, SAVE_HEADER_SIZE);

    CScopedFileModeRestore restoreMode(file);
    uint32_t metaSize = 0;
    if (type == 0 || type == 1)
    {
        const std::string previousName = file.GetName();
        file.SetMode(type == 0 ? FILE_MODE_TEXT : FILE_MODE_RAW);
        WriteSection(object, file, kMetaSection);
        metaSize = static_cast<uint32_t>(file.Tell() - start - SAVE_HEADER_SIZE);
        WriteSection(object, file, kGameStateSection);
        file.SetName(previousName);
    }
    else if (type >= 2 && type <= SAVE_TYPE_MAX)
    {
        file.SetMode(FILE_MODE_RAW);
        const int32_t sectionMode = type % 2 == 0 ? FILE_MODE_TEXT : FILE_MODE_RAW;
        CQelArray<uint8_t> metaBytes;
        CMemoryFile meta(&metaBytes, sectionMode, VFS_MODE_WRITE, false);
        WriteSection(object, meta, kMetaSection);
        // The "gamestate" entry holds the meta part too, so that it alone gives the whole state.
        CQelArray<uint8_t> stateBytes(metaBytes);
        CMemoryFile state(&stateBytes, sectionMode, VFS_MODE_WRITE, false);
        state.SeekToEnd();
        WriteSection(object, state, kGameStateSection);
        if (type <= 3)
        {
            file.Write(metaBytes.GetData(), static_cast<size_t>(metaBytes.GetSize()));
            metaSize = static_cast<uint32_t>(file.Tell() - start - SAVE_HEADER_SIZE);
            CFile* entries[] = {&state};
            const char* names[] = {kGameStateSection};
            if (!AppendArchive(file, entries, names, 1, method, level))
                return false;
        }
        else
        {
            CFile* entries[] = {&state, &meta};
            const char* names[] = {kGameStateSection, kMetaSection};
            if (!AppendArchive(file, entries, names, 2, method, level))
                return false;
        }
    }
    else
    {
        return false;
    }

    WriteHexField(file, start + 15, metaSize);
    WriteHexField(file, start + 7, ComputeHash(file, static_cast<int32_t>(start), key));
    file.SeekToEnd();
    return file.IsGood();
}

uint32_t ComputeHash(CFile& file, int32_t headerOffset, const std::string& key)
{
    struct SFeed
    {
        SMurmurHash3State m_State;
        size_t m_Total = 0;

        void Add(const void* bytes, size_t count)
        {
            MurmurHash3Process(m_State, bytes, count);
            m_Total += count;
        }
    } feed;
    feed.Add(key.data(), key.size());
    const uint32_t length = static_cast<uint32_t>(file.Length());
    const uint8_t lengthBytes[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                    static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
    feed.Add(lengthBytes, sizeof(lengthBytes));
    const int64_t from = static_cast<int64_t>(headerOffset) + 15;
    if (from < file.Length())
    {
        file.ReadRange(
            static_cast<int32_t>(from), -1,
            [](void* userData, const uint8_t* bytes, int32_t count) {
                static_cast<SFeed*>(userData)->Add(bytes, static_cast<size_t>(count));
                return true;
            },
            &feed);
    }
    feed.Add(kSaveHashSalt, sizeof(kSaveHashSalt));
    return MurmurHash3Result(feed.m_State, feed.m_Total);
}

std::string ReadLegacyChecksum(CFile& file, ESaveFileKind kind)
{
    const int32_t keyword = GetChecksumKeyword();
    if (keyword < 0)
        return std::string();
    CScopedFileModeRestore restoreMode(file);
    std::unique_ptr<CLexer> lexer = CreateLexer(file, kind);
    if (!lexer)
        return std::string();
    // checksum="<32 digits>" in text; token, "=", string type, length and digits in binary.
    const int64_t statementSize =
        lexer->IsBinary() ? kLegacyChecksumStatementBinary
                          : static_cast<int64_t>(GetTokenText(keyword).size()) + 1 + kLegacyChecksumValueText;
    const int64_t from = file.Length() - statementSize;
    if (from < GetLegacyBodyStart(file, kind) || !file.SetPosition(static_cast<int32_t>(from)))
        return std::string();
    CReader reader(lexer.get(), false);
    while (reader.PeekType() != SCRIPT_TOKEN_END)
    {
        reader.ReadNext();
        if (reader.GetKey().m_Type == keyword && reader.HasOperator())
            return reader.GetValue().GetText();
        reader.SkipIfBlock();
    }
    return std::string();
}

std::string ComputeLegacyChecksum(CFile& file, bool hasStoredChecksum, const char* key, int32_t keyLength)
{
    const int64_t tail = file.GetMode() != FILE_MODE_RAW ? kLegacyChecksumValueText : kLegacyChecksumValueBinary;
    const int64_t covered = hasStoredChecksum ? file.Length() - tail : file.Length();
    if (covered < 0)
        return std::string();
    // The sum as a signed number: stored checksums were made that way.
    const std::string sum = std::to_string(static_cast<int32_t>(file.Checksum(static_cast<int32_t>(covered))));
    const std::string length = std::to_string(covered);
    MD5 md5;
    md5.update(sum.data(), static_cast<uint32_t>(sum.size()));
    md5.update(length.data(), static_cast<uint32_t>(length.size()));
    if (key && keyLength > 0)
        md5.update(key, static_cast<uint32_t>(keyLength));
    md5.finalize();
    char digest[33];
    md5.hex_digest(digest);
    return digest;
}

bool ReadGameStateBlock(CReader& reader, CPersistent& state)
{
    return reader.ReadBlock(&state);
}

bool ReadLegacyBody(CReader& reader, CPersistent& state)
{
    CLegacyBodyReader body(state, GetChecksumKeyword());
    return reader.ReadBlock(&body);
}
}  // namespace NSaveGameHelper

bool SSaveFile::ReadMetaData(CPersistent& meta)
{
    if (!m_File)
        return false;
    CFile& file = *m_File;
    if (m_Header.m_Kind == ESaveFileKind::Sav)
        return NSaveGameHelper::ReadMetaData(file, m_Header, meta);
    CScopedFileModeRestore restoreMode(file);
    std::unique_ptr<CLexer> lexer = NSaveGameHelper::CreateLexer(file, m_Header.m_Kind);
    if (!lexer || !file.SetPosition(GetLegacyBodyStart(file, m_Header.m_Kind)))
        return false;
    CReader reader(lexer.get(), false);
    return meta.Read(reader);
}

bool SSaveFile::CheckIntegrity(const std::string& key)
{
    if (!m_File)
        return false;
    CFile& file = *m_File;
    if (m_Header.m_Kind == ESaveFileKind::Sav)
        return NSaveGameHelper::ComputeHash(file, m_Header.m_HeaderOffset, key) == m_Header.m_Hash;
    CScopedFileModeRestore restoreMode(file);
    file.Rewind();
    const ESaveFileKind kind = NSaveGameHelper::DetectFormat(file);
    const std::string stored = NSaveGameHelper::ReadLegacyChecksum(file, kind);
    if (stored.empty())
        return false;
    // The sum covers the body in the form its magic names.
    if (IsBinaryKind(kind))
        file.SetMode(FILE_MODE_RAW);
    else if (IsTextKind(kind))
        file.SetMode(FILE_MODE_TEXT);
    file.Rewind();
    return stored == NSaveGameHelper::ComputeLegacyChecksum(file, true, key.data(), static_cast<int32_t>(key.size()));
}

bool SMostRecentSaveInfo::WriteContinueFile() const
{
    cJSON* record = cJSON_CreateObject();
    cJSON_AddStringToObject(record, "title", m_Title.c_str());
    cJSON_AddStringToObject(record, "desc", m_Description.c_str());
    cJSON_AddStringToObject(record, "date", m_Date.c_str());
    char* printed = cJSON_Print(record);
    std::string text = printed ? printed : "";
    text += '\n';
    cJSON_free(printed);
    cJSON_Delete(record);
    try
    {
        {
            CArchiveFile temp(kContinueTemp, FILE_MODE_RAW, VFS_MODE_WRITE);
            temp.Write(text.data(), text.size());
            if (!temp.IsGood())
                QEL_THROW_FILE_EXCEPTION("Failed writing file");
        }
        // The rename replaces the old record in one step; it is never deleted first, so a failure on the way
        // leaves it as it was.
        if (!VfsReplaceFile(kContinueTemp, kContinueFile))
            QEL_THROW_FILE_EXCEPTION(std::string("Failed to rename ") + kContinueTemp + " to " + kContinueFile);
    }
    catch (const CException& exception)
    {
        QEL_LOG_ERROR("failed to write to disc: %s", exception.Describe().c_str());
        if (VfsExists(kContinueTemp))
            VfsDeleteFile(kContinueTemp);
        return false;
    }
    return true;
}

bool SMostRecentSaveInfo::ReadContinueFile(SMostRecentSaveInfo& record)
{
    if (!VfsExists(kContinueFile))
        return false;
    CQelArray<uint8_t> bytes;
    {
        ScopedVfsFile file(kContinueFile, VFS_MODE_READ);
        if (!file.IsOpen() || !file.ReadAll(bytes))
            return false;
    }
    std::string text;
    text.reserve(static_cast<size_t>(bytes.GetSize()));
    for (uint8_t byte : bytes)
    {
        if (byte != '\r')
            text += static_cast<char>(byte);
    }
    cJSON* json = cJSON_ParseWithLength(text.data(), text.size());
    const cJSON* title = cJSON_GetObjectItemCaseSensitive(json, "title");
    const cJSON* description = cJSON_GetObjectItemCaseSensitive(json, "desc");
    const cJSON* date = cJSON_GetObjectItemCaseSensitive(json, "date");
    const bool complete = cJSON_IsString(title) && cJSON_IsString(description) && cJSON_IsString(date);
    if (complete)
    {
        record.m_Title = title->valuestring;
        record.m_Description = description->valuestring;
        record.m_Date = date->valuestring;
    }
    else
    {
        QEL_LOG_ERROR("%s is no record of the last save: %s", kContinueFile,
                      json ? "a title, desc or date text is missing" : "it is no JSON");
    }
    cJSON_Delete(json);
    return complete;
}
