// Save files: a 24-byte "SAV" header line, then the "meta" and "gamestate" sections in text or binary script form,
// plain or inside a ZIP archive, with a hash over the file. The older form, a "txt" or "bin" magic and one body that
// ends with its checksum, still loads. The helpers keep no state; the save manager calls them.
#pragma once

#include "containers/qel_array.h"

#include <cstdint>
#include <memory>
#include <string>

class CFile;
class CLexer;
class CPersistent;
class CReader;

constexpr int32_t SAVE_HEADER_SIZE = 24;
constexpr uint8_t SAVE_FORMAT_VERSION = 1;
// Body types: 0 text, 1 binary, 2 text + zipped gamestate, 3 binary + zipped gamestate, 4 text zipped, 5 binary
// zipped.
constexpr int32_t SAVE_TYPE_MAX = 5;
// Saves come from other players and from the cloud: no entry of one unpacks to more than this.
constexpr uint64_t SAVE_MAX_ENTRY_SIZE = 512ull * 1024 * 1024;

// What DetectFormat reports: a magic's three letters read as a little-endian number, 33 and 49 for "bin" and "txt"
// after a byte-order mark, -1 for anything else.
enum class ESaveFileKind : int32_t
{
    Invalid = -1,
    BinaryAfterBom = 33,
    TextAfterBom = 49,
    Sav = 'S' | ('A' << 8) | ('V' << 16),
    Binary = 'b' | ('i' << 8) | ('n' << 16),
    Text = 't' | ('x' << 8) | ('t' << 16),
};

struct SSaveFileHeader
{
    // Invalid also when the header line does not read.
    ESaveFileKind m_Kind = ESaveFileKind::Invalid;
    uint8_t m_Version = 0;
    uint8_t m_Type = 0;
    uint32_t m_Hash = 0;
    // Where the "S" of "SAV" stands: 0, or 3 after a byte-order mark.
    int32_t m_HeaderOffset = 0;
    uint32_t m_MetaSize = 0;
};

// A save being read: the caller opens the file, fills the header with NSaveGameHelper::ReadHeader and then asks.
struct SSaveFile
{
    // Not owned.
    CFile* m_File = nullptr;
    SSaveFileHeader m_Header;

    // The meta part of any kind into the object; false when it cannot be reached or does not read.
    bool ReadMetaData(CPersistent& meta);
    // The hash (current form) or the stored checksum (older form) against the key text.
    bool CheckIntegrity(const std::string& key);
};

// Gives the file back its text flag when it ends.
class CScopedFileModeRestore
{
public:
    explicit CScopedFileModeRestore(CFile& file);
    ~CScopedFileModeRestore();
    CScopedFileModeRestore(const CScopedFileModeRestore&) = delete;
    CScopedFileModeRestore& operator=(const CScopedFileModeRestore&) = delete;

private:
    CFile& m_File;
    int32_t m_Mode;
};

namespace NSaveGameHelper
{
// From the file's current position; callers rewind first. Leaves the file after the bytes read.
ESaveFileKind DetectFormat(CFile& file);
// A text or binary lexer over the file for the kind, with its warning when magic and file mode disagree; may
// reopen the file (which puts it back to position 0). Null for "SAV", for other kinds and when the reopen fails.
std::unique_ptr<CLexer> CreateLexer(CFile& file, ESaveFileKind kind);
// A text lexer for a file in text mode, else a binary one.
std::unique_ptr<CLexer> CreateLexerForMode(CFile& file);
// Rewinds, detects and reads the header line; a line that does not read makes the kind Invalid.
void ReadHeader(CFile& file, SSaveFileHeader& header);
// The current form only. False when the meta part cannot be reached or does not read.
bool ReadMetaData(CFile& file, const SSaveFileHeader& header, CPersistent& meta);
// The current form only. False when the game state is missing, cut short or has errors.
bool ReadGameState(CFile& file, const SSaveFileHeader& header, CPersistent& state);
// The older form. False when the body is missing, cut short or has errors.
bool LoadLegacySave(CFile& file, CPersistent& state);

// Header and body, in the current form, into the file (a memory file in practice), from where it stands. False
// for a type above SAVE_TYPE_MAX (after the header line) and when a section or the archive could not be written.
bool WriteSave(CFile& file, int32_t type, const std::string& key, const CPersistent& object, int32_t method,
               int32_t level);
// Names the file after the section and lets the object write itself bare, in the file's form; the object picks
// what to write from the name ("meta": the metadata only).
void WriteSection(const CPersistent& object, CFile& file, const char* name);
// MurmurHash3 over the key, the file's length and every byte from headerOffset + 15 to the end, and a salt.
uint32_t ComputeHash(CFile& file, int32_t headerOffset, const std::string& key);
// The value of the closing "checksum" statement of an older save; empty when there is none.
std::string ReadLegacyChecksum(CFile& file, ESaveFileKind kind);
// The checksum of an older save in the file's form (text or binary), up to its stored value when it has one.
std::string ComputeLegacyChecksum(CFile& file, bool hasStoredChecksum, const char* key, int32_t keyLength);
// The statements of the game state up to "}" or the end of input; each statement with errors is logged and fails
// the read. Then the state's after-read and validate steps.
bool ReadGameStateBlock(CReader& reader, CPersistent& state);
// The body of an older save: every statement but the closing "checksum" goes to the state; after-read only when
// nothing failed, no validate step.
bool ReadLegacyBody(CReader& reader, CPersistent& state);
// Unpacks the entry of the archive the file holds into out, refusing entries above SAVE_MAX_ENTRY_SIZE; false
// (logged with the save's name) for a damaged archive, a missing entry or one that cannot be unpacked.
bool ExtractEntry(CFile& archiveFile, const std::string& saveName, const char* entryName, CQelArray<uint8_t>& out);
}  // namespace NSaveGameHelper

// Title, description and local time of the save made last, kept in "continue_game.json".
struct SMostRecentSaveInfo
{
    std::string m_Title;
    std::string m_Description;
    std::string m_Date;

    // Writes "continue_game.temp" and renames it over "continue_game.json"; on any failure the old record stays.
    bool WriteContinueFile() const;
    // False, record unchanged, when the file is missing, cut short, no JSON or lacks one of the three texts.
    static bool ReadContinueFile(SMostRecentSaveInfo& record);
};
