#include "delimited_file_proxy.h"
#include "files/virtualfilesystem.h"
#include "parser/lexer.h"
#include "parser/token_tree.h"
#include "platform_process.h"
#include "qel_testing.h"
#include "save_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace savetest;
namespace fs = std::filesystem;

namespace
{
std::string OraclePath()
{
    return std::string(DRAVIK_TEST_DATA_DIR) + "/save_oracle.py";
}

// Records every key it is given and skips its value.
struct SKeyRecorder : public CMarrunSaveGameDescriptorBase
{
    SKeyRecorder() : CMarrunSaveGameDescriptorBase("test.zarn", 0, false) {}
    bool ReadMember(CReader& reader, int32_t key) override
    {
        m_Keys.push_back(reader.GetKey().GetText());
        reader.SkipIfBlock();
        return true;
    }
    std::vector<std::string> m_Keys;
};

class SaveFormatTest : public CRecordingLoggerTest
{
protected:
    // Reads the save back: header, metadata and game state; the integrity test with the key text.
    struct SReadBack
    {
        SSaveFileHeader m_Header;
        bool m_MetaRead = false;
        STestDescriptor m_Descriptor;
        bool m_Loaded = false;
        STestState m_State;
        bool m_Intact = false;
    };

    SReadBack ReadBack(const std::string& save, const std::string& key = "integrity", int32_t mode = FILE_MODE_TEXT)
    {
        SReadBack result;
        CQelArray<uint8_t> bytes;
        FromString(bytes, save);
        CMemoryFile file(&bytes, mode, 0, false);
        file.SetName("test.zarn");
        SSaveFile saveFile;
        saveFile.m_File = &file;
        NSaveGameHelper::ReadHeader(file, saveFile.m_Header);
        result.m_Header = saveFile.m_Header;
        result.m_MetaRead = saveFile.ReadMetaData(result.m_Descriptor);
        if (saveFile.m_Header.m_Kind == ESaveFileKind::Sav)
            result.m_Loaded = NSaveGameHelper::ReadGameState(file, saveFile.m_Header, result.m_State);
        else
            result.m_Loaded = NSaveGameHelper::LoadLegacySave(file, result.m_State);
        result.m_Intact = saveFile.CheckIntegrity(key);
        EXPECT_EQ(file.GetMode(), mode) << "the file's mode is given back";
        return result;
    }
};

const int32_t kAllTypes[] = {0, 1, 2, 3, 4, 5};

TEST_F(SaveFormatTest, EveryTypeReadsBackWhatWasWritten)
{
    const STestState state = MakeState("Iron \"Crown\"", 40);
    for (int32_t type : kAllTypes)
    {
        SCOPED_TRACE(type);
        const std::string save = WriteSaveBytes(state, type);
        ASSERT_GE(save.size(), static_cast<size_t>(SAVE_HEADER_SIZE));
        char expectedStart[8];
        std::snprintf(expectedStart, sizeof(expectedStart), "SAV01%02x", type);
        EXPECT_EQ(save.substr(0, 7), expectedStart);
        EXPECT_EQ(save[23], '\n');

        for (int32_t mode : {FILE_MODE_TEXT, FILE_MODE_RAW})
        {
            const SReadBack back = ReadBack(save, "integrity", mode);
            EXPECT_EQ(back.m_Header.m_Kind, ESaveFileKind::Sav);
            EXPECT_EQ(back.m_Header.m_Type, type);
            EXPECT_EQ(back.m_Header.m_HeaderOffset, 0);
            EXPECT_EQ(back.m_Header.m_MetaSize == 0, type >= 4);
            EXPECT_TRUE(back.m_MetaRead);
            EXPECT_EQ(back.m_Descriptor.m_Name, state.m_Name);
            EXPECT_TRUE(back.m_Loaded) << m_Log.Dump();
            EXPECT_EQ(back.m_State.m_Name, state.m_Name);
            EXPECT_EQ(back.m_State.m_Count, state.m_Count);
            EXPECT_EQ(back.m_State.m_Items, state.m_Items);
            EXPECT_TRUE(back.m_Intact);
        }
        EXPECT_FALSE(ReadBack(save, "other game").m_Intact);
    }
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, ""), 0) << m_Log.Dump();
}

// The meta section is read through a window that ends where it ends: its reader never sees the game state.
TEST_F(SaveFormatTest, TheMetaReaderStopsAtTheEndOfTheMetaSection)
{
    for (int32_t type : {0, 1, 2, 3})
    {
        SCOPED_TRACE(type);
        const std::string save = WriteSaveBytes(MakeState("m", 3), type);
        CQelArray<uint8_t> bytes;
        FromString(bytes, save);
        CMemoryFile file(&bytes, FILE_MODE_TEXT, 0, false);
        SSaveFileHeader header;
        NSaveGameHelper::ReadHeader(file, header);
        SKeyRecorder keys;
        EXPECT_TRUE(NSaveGameHelper::ReadMetaData(file, header, keys));
        EXPECT_EQ(keys.m_Keys, std::vector<std::string>{"save_name"});
    }
}

TEST_F(SaveFormatTest, PlainTypesPutTheMetaSizeInTheHeaderAndTypeTwoHoldsTheMetaTwice)
{
    const STestState state = MakeState("m", 3);
    const std::string save = WriteSaveBytes(state, 0);
    const std::string meta = "save_name=\"m\"\n";
    char field[16];
    std::snprintf(field, sizeof(field), "%.8x", static_cast<uint32_t>(meta.size()));
    EXPECT_EQ(save.substr(15, 8), field);
    EXPECT_EQ(save.substr(24, meta.size()), meta);
    EXPECT_EQ(save.substr(24 + meta.size(), 12 + meta.size()), meta + "item_count=3");

    const std::string zipped = WriteSaveBytes(state, 2);
    EXPECT_EQ(zipped.substr(24, meta.size()), meta);
    EXPECT_EQ(ReadBack(zipped).m_Header.m_MetaSize, meta.size());
    // Types 4 and 5 hold "gamestate" first and "meta" second, after the header line.
    for (int32_t type : {4, 5})
    {
        const std::string whole = WriteSaveBytes(state, type);
        EXPECT_EQ(whole.substr(15, 8), "00000000");
        EXPECT_EQ(whole.substr(24, 4), "PK\x03\x04");
        EXPECT_LT(whole.find("gamestate"), whole.find("meta"));
    }
}

// The header hash, computed by a model of its own from the file's bytes, for every type.
TEST_F(SaveFormatTest, TheHeaderHashMatchesAModelOfIt)
{
    CScopedTempDir dir;
    const STestState state = MakeState("hash", 30);
    for (int32_t type : kAllTypes)
    {
        SCOPED_TRACE(type);
        const std::string save = WriteSaveBytes(state, type, "key of the game");
        const fs::path path = dir.WriteFile("type" + std::to_string(type) + ".zarn", save);
        const std::vector<std::string> lines = RunPython({OraclePath(), "hash", path.string(), "key of the game", "0"});
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(save.substr(7, 8), lines[0]);
    }
}

TEST_F(SaveFormatTest, TheHashCoversEverythingFromTheMetaSizeOnButNotVersionOrType)
{
    const std::string save = WriteSaveBytes(MakeState("h", 5), 0);
    ASSERT_TRUE(ReadBack(save).m_Intact);
    for (size_t offset : {size_t(15), size_t(22), size_t(23), size_t(30), save.size() - 2})
    {
        std::string changed = save;
        changed[offset] = changed[offset] == '1' ? '2' : '1';
        EXPECT_FALSE(ReadBack(changed).m_Intact) << offset;
    }
    EXPECT_FALSE(ReadBack(save + " ").m_Intact);
    std::string otherVersion = save;
    otherVersion[4] = '0';
    EXPECT_TRUE(ReadBack(otherVersion).m_Intact);
    EXPECT_EQ(ReadBack(otherVersion).m_Header.m_Version, 0);
}

TEST_F(SaveFormatTest, HeaderLinesThatDoNotReadMakeTheKindInvalid)
{
    const std::string save = WriteSaveBytes(MakeState("x", 1), 0);
    struct SCase
    {
        size_t m_Offset;
        const char* m_Text;
        ESaveFileKind m_Kind;
    };
    const SCase kCases[] = {
        {3, "00", ESaveFileKind::Sav},
        {3, "01", ESaveFileKind::Sav},
        {3, "02", ESaveFileKind::Invalid},
        {5, "05", ESaveFileKind::Sav},
        {5, "06", ESaveFileKind::Invalid},
        {3, "0g", ESaveFileKind::Invalid},
        {5, " 1", ESaveFileKind::Invalid},
        {7, "zz", ESaveFileKind::Invalid},
        {23, "x", ESaveFileKind::Invalid},
        // A metadata size beyond the file.
        {15, "7fffffff", ESaveFileKind::Invalid},
    };
    for (const SCase& c : kCases)
    {
        std::string changed = save;
        changed.replace(c.m_Offset, std::strlen(c.m_Text), c.m_Text);
        EXPECT_EQ(ReadBack(changed).m_Header.m_Kind, c.m_Kind) << c.m_Offset << " " << c.m_Text;
    }

    m_Log.Clear();
    const SReadBack afterMark = ReadBack("\xEF\xBB\xBF" + save);
    EXPECT_EQ(afterMark.m_Header.m_Kind, ESaveFileKind::Sav);
    EXPECT_EQ(afterMark.m_Header.m_HeaderOffset, 3);
    EXPECT_TRUE(afterMark.m_Loaded) << m_Log.Dump();
    EXPECT_EQ(afterMark.m_State.m_Items, MakeState("x", 1).m_Items);

    CQelArray<uint8_t> bytes;
    CMemoryFile file(&bytes, FILE_MODE_TEXT, 1, false);
    const STestState state = MakeState("x", 1);
    EXPECT_FALSE(NSaveGameHelper::WriteSave(file, 6, "", state, 8, 5));
}

TEST_F(SaveFormatTest, DetectFormatTellsTheKindFromTheFirstBytes)
{
    struct SCase
    {
        std::string m_Bytes;
        ESaveFileKind m_Kind;
        int64_t m_After;
    };
    const std::string mark = "\xEF\xBB\xBF";
    const SCase kCases[] = {
        {"SAV01", ESaveFileKind::Sav, 3},
        {mark + "SAV01", ESaveFileKind::Sav, 6},
        {"bin..", ESaveFileKind::Binary, 3},
        {"txt..", ESaveFileKind::Text, 3},
        {mark + "bin", ESaveFileKind::BinaryAfterBom, 6},
        {mark + "txt", ESaveFileKind::TextAfterBom, 6},
        {"abc", ESaveFileKind::Invalid, 3},
        {mark + "abc", ESaveFileKind::Invalid, 6},
        {mark, ESaveFileKind::Invalid, 3},
        {"TXT", ESaveFileKind::Invalid, 3},
        {"tx", ESaveFileKind::Invalid, 0},
        {"", ESaveFileKind::Invalid, 0},
    };
    for (const SCase& c : kCases)
    {
        CQelArray<uint8_t> bytes;
        FromString(bytes, c.m_Bytes);
        CMemoryFile file(&bytes, FILE_MODE_TEXT, 0, false);
        EXPECT_EQ(NSaveGameHelper::DetectFormat(file), c.m_Kind) << c.m_Bytes;
        EXPECT_EQ(file.Tell(), c.m_After) << c.m_Bytes;
    }
    EXPECT_EQ(static_cast<int32_t>(ESaveFileKind::Sav), 'S' + ('A' << 8) + ('V' << 16));
}

TEST_F(SaveFormatTest, CreateLexerFollowsTheMagicAndWarnsWhenTheFileSaysOtherwise)
{
    struct SCase
    {
        ESaveFileKind m_Kind;
        int32_t m_Mode;
        int32_t m_Lexer;  // -1 none, 0 text, 1 binary
        const char* m_Warning;
    };
    const SCase kCases[] = {
        {ESaveFileKind::Text, FILE_MODE_TEXT, 0, nullptr},
        {ESaveFileKind::TextAfterBom, FILE_MODE_TEXT, 0, nullptr},
        {ESaveFileKind::Text, FILE_MODE_RAW, 0, " magix says TEXT but file says BINARY, defaulting to TEXT."},
        {ESaveFileKind::Binary, FILE_MODE_RAW, 1, nullptr},
        {ESaveFileKind::Binary, FILE_MODE_TEXT, 1, " magix says BINARY but file says TEXT, defaulting to BINARY."},
        {ESaveFileKind::BinaryAfterBom, FILE_MODE_RAW, 1, " has UTF8 bom and BINARY magix."},
        {ESaveFileKind::BinaryAfterBom, FILE_MODE_TEXT, 1, " magix says BINARY but file says TEXT"},
        {ESaveFileKind::Invalid, FILE_MODE_TEXT, 0, " is missing valid file magix, defaulting to TEXT."},
        {ESaveFileKind::Invalid, FILE_MODE_RAW, 1, " is missing valid file magix, defaulting to BINARY."},
        {ESaveFileKind::Sav, FILE_MODE_TEXT, -1, nullptr},
    };
    for (const SCase& c : kCases)
    {
        SCOPED_TRACE(static_cast<int32_t>(c.m_Kind));
        m_Log.Clear();
        CQelArray<uint8_t> bytes;
        FromString(bytes, "txtsave_name=\"a\"");
        CMemoryFile file(&bytes, c.m_Mode, 0, false);
        file.SetName("legacy.zarn");
        const std::unique_ptr<CLexer> lexer = NSaveGameHelper::CreateLexer(file, c.m_Kind);
        EXPECT_EQ(lexer ? (lexer->IsBinary() ? 1 : 0) : -1, c.m_Lexer);
        if (c.m_Warning)
            EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, std::string("Warning: legacy.zarn") + c.m_Warning), 1)
                << m_Log.Dump();
        else
            EXPECT_EQ(m_Log.GetText(), "");
    }
}

// Older saves made by a model: text and binary, with and without a byte-order mark, their checksum made there.
TEST_F(SaveFormatTest, OlderSavesMadeElsewhereLoadAndPassTheirIntegrityTest)
{
    const int32_t checksumId = LookupKeywordToken("checksum");
    ASSERT_NE(checksumId, SCRIPT_TOKEN_NUMBER);
    CScopedTempDir dir;
    for (const char* form : {"txt", "bin"})
    {
        for (const char* mark : {"0", "1"})
        {
            SCOPED_TRACE(std::string(form) + " mark " + mark);
            const fs::path path = dir.GetPath() / (std::string(form) + mark + ".zarn");
            const std::vector<std::string> lines =
                RunPython({OraclePath(), "legacy", path.string(), form, mark, "game 1.0", std::to_string(checksumId)});
            ASSERT_EQ(lines.size(), 1u);
            const std::string save = ReadRealFile(path);
            for (int32_t mode : {FILE_MODE_TEXT, FILE_MODE_RAW})
            {
                m_Log.Clear();
                const SReadBack back = ReadBack(save, "game 1.0", mode);
                EXPECT_NE(back.m_Header.m_Kind, ESaveFileKind::Sav);
                EXPECT_TRUE(back.m_Loaded) << m_Log.Dump();
                EXPECT_EQ(back.m_State.m_Name, "old");
                EXPECT_EQ(back.m_State.m_Items, (std::vector<int32_t>{1, 2}));
                EXPECT_TRUE(back.m_MetaRead);
                EXPECT_EQ(back.m_Descriptor.m_Name, "old");
                EXPECT_TRUE(back.m_Intact) << m_Log.Dump();
                EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, ""), 0) << m_Log.Dump();
                const bool binary = std::string(form) == "bin";
                const bool disagrees = binary != (mode == FILE_MODE_RAW);
                EXPECT_EQ(m_Log.Contains("defaulting to"), disagrees) << m_Log.Dump();
                EXPECT_EQ(m_Log.Contains("has UTF8 bom and BINARY magix."), binary && mark[0] == '1');

                CQelArray<uint8_t> bytes;
                FromString(bytes, save);
                CMemoryFile file(&bytes, mode, 0, false);
                EXPECT_EQ(NSaveGameHelper::ReadLegacyChecksum(file, NSaveGameHelper::DetectFormat(file)), lines[0]);
            }
            EXPECT_FALSE(ReadBack(save, "game 1.1").m_Intact);
            std::string changed = save;
            changed[changed.find("old")] = 'O';
            EXPECT_FALSE(ReadBack(changed, "game 1.0").m_Intact);
        }
    }
}

TEST_F(SaveFormatTest, OlderSavesWithoutTheirChecksumAtTheVeryEndFailTheIntegrityTest)
{
    const std::string body = "txtsave_name=\"old\"\nitem_count=2\n";
    const std::string digits = "0123456789abcdef0123456789abcdef";
    const std::string withChecksum = body + "checksum=\"" + digits + "\"";
    CQelArray<uint8_t> bytes;
    FromString(bytes, withChecksum);
    CMemoryFile file(&bytes, FILE_MODE_TEXT, 0, false);
    EXPECT_EQ(NSaveGameHelper::ReadLegacyChecksum(file, ESaveFileKind::Text), digits);
    FromString(bytes, withChecksum + "\n");
    EXPECT_EQ(NSaveGameHelper::ReadLegacyChecksum(file, ESaveFileKind::Text), "");

    EXPECT_FALSE(ReadBack(withChecksum + "\n").m_Intact);
    const SReadBack plain = ReadBack(body);
    EXPECT_TRUE(plain.m_Loaded);
    EXPECT_FALSE(plain.m_Intact);
}

// The archive parts pass the archive program's own test.
TEST_F(SaveFormatTest, ZippedTypesHoldArchivesThatUnzipAccepts)
{
    CScopedTempDir dir;
    const STestState state = MakeState("zip", 200);
    for (int32_t type : {2, 3, 4, 5})
    {
        SCOPED_TRACE(type);
        const std::string save = WriteSaveBytes(state, type);
        const SReadBack back = ReadBack(save);
        const size_t archiveStart = SAVE_HEADER_SIZE + back.m_Header.m_MetaSize;
        const fs::path archive = dir.WriteFile("type" + std::to_string(type) + ".zip", save.substr(archiveStart));
        const std::string path = archive.string();
        const char* argv[] = {"unzip", "-tq", path.c_str(), nullptr};
        int exitCode = -1;
        ASSERT_TRUE(PlatformStartProcess(argv, true, &exitCode));
        EXPECT_EQ(exitCode, 0);
    }
}

TEST_F(SaveFormatTest, CutOrDamagedSavesFailWithAMessage)
{
    const STestState state = MakeState("cut", 300);
    for (int32_t type : kAllTypes)
    {
        SCOPED_TRACE(type);
        const std::string save = WriteSaveBytes(state, type);
        for (size_t length : {save.size() / 2, save.size() - 5, size_t(SAVE_HEADER_SIZE)})
        {
            m_Log.Clear();
            const SReadBack back = ReadBack(save.substr(0, length));
            EXPECT_FALSE(back.m_Loaded) << length;
            EXPECT_FALSE(back.m_Intact);
            EXPECT_GE(m_Log.Count(LOG_KESTROM_ERROR, ""), 1);
        }
        std::string damaged = save;
        for (size_t offset = save.size() / 2; offset < save.size() / 2 + 16; ++offset)
            damaged[offset] = static_cast<char>(damaged[offset] ^ 0x5A);
        // Plain bodies may still read; the integrity test tells. Archives check their bytes themselves.
        const SReadBack back = ReadBack(damaged);
        EXPECT_FALSE(back.m_Intact);
        if (type >= 2)
        {
            EXPECT_FALSE(back.m_Loaded);
        }
    }
    // An older body with an error is a failed load too.
    m_Log.Clear();
    EXPECT_FALSE(ReadBack("txtsave_name=\"old\"\nitem_count={ 1 }\n").m_Loaded);
    EXPECT_FALSE(ReadBack("txtsave_name=\"old\"\nitems={\n\titem=1\n").m_Loaded);
}

TEST_F(SaveFormatTest, AnArchiveWithoutItsGameStateEntryIsAFailedLoad)
{
    for (int32_t type : {2, 4})
    {
        SCOPED_TRACE(type);
        std::string save = WriteSaveBytes(MakeState("entry", 10), type);
        // Renames the entry in its local header and in the directory.
        for (size_t at = save.find("gamestate"); at != std::string::npos; at = save.find("gamestate", at + 1))
            save[at + 8] = 'X';
        m_Log.Clear();
        const SReadBack back = ReadBack(save);
        EXPECT_FALSE(back.m_Loaded);
        EXPECT_TRUE(m_Log.Contains("has no entry \"gamestate\"")) << m_Log.Dump();
    }
}

TEST_F(SaveFormatTest, BodiesWithoutMagicReadAsTheFileSays)
{
    const std::string body = "save_name=\"old\"\nitem_count=2\nitems={\n\titem=1\n\titem=2\n}\n";
    for (const std::string& save : {body, "\xEF\xBB\xBF" + body})
    {
        m_Log.Clear();
        const SReadBack back = ReadBack(save);
        EXPECT_EQ(back.m_Header.m_Kind, ESaveFileKind::Invalid);
        EXPECT_TRUE(back.m_Loaded) << m_Log.Dump();
        EXPECT_EQ(back.m_State.m_Items, (std::vector<int32_t>{1, 2}));
        EXPECT_EQ(back.m_Descriptor.m_Name, "old");
        EXPECT_FALSE(back.m_Intact);
        EXPECT_TRUE(m_Log.Contains("test.zarn is missing valid file magix, defaulting to TEXT.")) << m_Log.Dump();
    }
}

class ContinueRecordTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
        ASSERT_TRUE(VfsSetUserDir(m_Dir.GetPath().string().c_str()));
    }
    void TearDown() override { VfsShutdown(); }
    fs::path RecordPath() const { return m_Dir.GetPath() / "continue_game.json"; }
    CScopedTempDir m_Dir;
};

TEST_F(ContinueRecordTest, TheRecordIsFormattedJsonThatReadsBack)
{
    const SMostRecentSaveInfo info{"autosave", "X", "2024-02-03 14:05:09"};
    ASSERT_TRUE(info.WriteContinueFile());
    EXPECT_EQ(ReadRealFile(RecordPath()),
              "{\n\t\"title\":\t\"autosave\",\n\t\"desc\":\t\"X\",\n\t\"date\":\t\"2024-02-03 14:05:09\"\n}\n");
    EXPECT_FALSE(fs::exists(m_Dir.GetPath() / "continue_game.temp"));
    const std::vector<std::string> lines = RunPython({"-c",
                                                      "import json, sys\n"
                                                      "record = json.load(open(sys.argv[1]))\n"
                                                      "print(list(record.items()))\n"
                                                      "print('END')\n",
                                                      RecordPath().string()});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[('title', 'autosave'), ('desc', 'X'), ('date', '2024-02-03 14:05:09')]");
    const std::vector<std::string> tool = RunPython({"-m", "json.tool", RecordPath().string()});
    EXPECT_EQ(tool.size(), 5u);

    // Quotes and line breaks go through the JSON escapes.
    const SMostRecentSaveInfo odd{"Iron \"Crown\"", "line\nbreak", "2024-01-02 03:04:05"};
    ASSERT_TRUE(odd.WriteContinueFile());
    SMostRecentSaveInfo back;
    ASSERT_TRUE(SMostRecentSaveInfo::ReadContinueFile(back));
    EXPECT_EQ(back.m_Title, odd.m_Title);
    EXPECT_EQ(back.m_Description, odd.m_Description);
    EXPECT_EQ(back.m_Date, odd.m_Date);
}

TEST_F(ContinueRecordTest, CarriageReturnsReadTheSame)
{
    WriteRealFile(RecordPath(), "{\r\n\t\"title\":\t\"a\",\r\n\t\"desc\":\t\"b\",\r\n\t\"date\":\t\"c\"\r\n}\r\n");
    SMostRecentSaveInfo record;
    ASSERT_TRUE(SMostRecentSaveInfo::ReadContinueFile(record));
    EXPECT_EQ(record.m_Title, "a");
    EXPECT_EQ(record.m_Description, "b");
    EXPECT_EQ(record.m_Date, "c");
}

TEST_F(ContinueRecordTest, RecordsThatDoNotReadLeaveTheRecordAsItWas)
{
    SMostRecentSaveInfo record{"kept", "kept", "kept"};
    EXPECT_FALSE(SMostRecentSaveInfo::ReadContinueFile(record));
    const char* const kTexts[] = {
        "{\"title\": \"a\", \"date\": \"b\"}",
        "{\"title\": \"a\", \"desc\": \"b\", \"date\": ",
        "{\"title\": \"a\", \"desc\": 5, \"date\": \"c\"}",
        "[\"a\", \"b\", \"c\"]",
        "",
    };
    for (const char* text : kTexts)
    {
        WriteRealFile(RecordPath(), text);
        EXPECT_FALSE(SMostRecentSaveInfo::ReadContinueFile(record)) << text;
        EXPECT_EQ(record.m_Title, "kept") << text;
        EXPECT_EQ(record.m_Date, "kept") << text;
    }
}

TEST_F(ContinueRecordTest, AFailedWriteKeepsTheOldRecord)
{
    ASSERT_TRUE((SMostRecentSaveInfo{"old", "d", "t"}).WriteContinueFile());
    const std::string before = ReadRealFile(RecordPath());
    // A folder where the temporary file should go makes the write fail.
    fs::create_directories(m_Dir.GetPath() / "continue_game.temp" / "inside");
    EXPECT_FALSE((SMostRecentSaveInfo{"new", "d", "t"}).WriteContinueFile());
    EXPECT_TRUE(m_Log.Contains("failed to write to disc: ")) << m_Log.Dump();
    EXPECT_EQ(ReadRealFile(RecordPath()), before);
    EXPECT_TRUE(fs::is_directory(m_Dir.GetPath() / "continue_game.temp"));
}
}  // namespace
