// Save files: a 24-byte "SAV" header line, then the "meta" and "gamestate" parts in text or binary script form,
// plain or inside a ZIP archive; an integrity hash over the file. The older header-less form still loads.
#pragma once

#include <cstdint>
#include <string>

class CFile;
class CPersistent;
class CWriter;

constexpr int32_t SAVE_HEADER_SIZE = 24;
constexpr uint8_t SAVE_FORMAT_VERSION = 1;
// 0 text, 1 binary, 2 text + zipped gamestate, 3 binary + zipped gamestate, 4 text zipped, 5 binary zipped.
constexpr int32_t SAVE_KIND_MAX = 5;
// Saves come from other players and from the cloud: no entry of one unpacks to more than this.
constexpr uint64_t SAVE_MAX_ENTRY_SIZE = 512ull * 1024 * 1024;

enum class ESaveFormat
{
    Invalid,
    Sav,
    OlderText,
    OlderBinary,
    // A byte order mark without a known magic.
    OlderBomOnly,
};

// The game's writer of the save: writes the part named by the target file's name ("meta" or "gamestate").
class CMarrunSaveWriter
{
public:
    virtual ~CMarrunSaveWriter();
    virtual void Write(CWriter& writer) = 0;
};

struct SSaveHeader
{
    CFile* m_File = nullptr;
    ESaveFormat m_Format = ESaveFormat::Invalid;
    // The older forms: whether a byte order mark came first.
    bool m_AfterBom = false;
    uint8_t m_Version = 0;
    uint8_t m_Kind = 0;
    uint32_t m_Hash = 0;
    // Position of the magic.
    int64_t m_Start = 0;
    uint32_t m_MetaSize = 0;
};

// Title, description and local time of the save made last ("continue_game.json").
struct SMostRecentSaveInfo
{
    std::string m_Title;
    std::string m_Description;
    std::string m_Date;
};

// Header and body into the file (a memory file in practice). False for a kind above SAVE_KIND_MAX, and when a
// part or the archive could not be written.
bool WriteSaveFile(CFile& file, int32_t kind, const std::string& integrityText, CMarrunSaveWriter& writer,
                   int32_t method, int32_t level);
// Names the target after the part and lets the writer fill it in the target's form.
void WriteSavePart(CMarrunSaveWriter& writer, CFile& target, const char* partName);

SSaveHeader ReadSaveHeader(CFile& file);
// The descriptor from the meta part; false when the part is missing or does not read.
bool ReadSaveDescriptor(const SSaveHeader& header, CPersistent& descriptor);
// Meta and gamestate into the game state; false when the body is missing, cut or has errors.
bool LoadSaveBody(CFile& file, const SSaveHeader& header, CPersistent& gameState);
bool LoadOlderSave(CFile& file, CPersistent& gameState);
bool CheckSaveIntegrity(const SSaveHeader& header, const std::string& integrityText);
uint32_t ComputeSaveHash(CFile& file, int64_t start, const std::string& integrityText);

// The JSON text of the record, as written to "continue_game.json".
std::string FormatMostRecentSave(const SMostRecentSaveInfo& info);
bool WriteMostRecentSave(const SMostRecentSaveInfo& info);
bool ReadMostRecentSave(std::string& title, std::string& description, std::string& date);
