#include "files/virtualfilesystem.h"
#include "platform_process.h"
#include "qel_testing.h"
#include "save_test_support.h"

#include <gtest/gtest.h>

using namespace savetest;

namespace
{
class SaveFormatTest : public CRecordingLoggerTest
{
protected:
    // Reads the save back: header, descriptor and game state; the integrity test with the text.
    struct SReadBack
    {
        SSaveHeader m_Header;
        bool m_DescriptorRead = false;
        STestDescriptor m_Descriptor;
        bool m_Loaded = false;
        STestState m_State;
        bool m_Intact = false;
    };

    SReadBack ReadBack(const std::string& save, const std::string& integrity = "integrity")
    {
        SReadBack result;
        CQelArray<uint8_t> bytes;
        FromString(bytes, save);
        CMemoryFile file(&bytes, FILE_MODE_TEXT, 0, false);
        file.SetName("test.zarn");
        result.m_Header = ReadSaveHeader(file);
        result.m_DescriptorRead = ReadSaveDescriptor(result.m_Header, result.m_Descriptor);
        if (result.m_Header.m_Format == ESaveFormat::Sav)
            result.m_Loaded = LoadSaveBody(file, result.m_Header, result.m_State);
        else
            result.m_Loaded = LoadOlderSave(file, result.m_State);
        result.m_Intact = CheckSaveIntegrity(result.m_Header, integrity);
        return result;
    }
};

const int32_t kAllKinds[] = {0, 1, 2, 3, 4, 5};

TEST_F(SaveFormatTest, EveryKindReadsBackWhatWasWritten)
{
    const STestState state = MakeState("Iron \"Crown\"", 40);
    for (int32_t kind : kAllKinds)
    {
        SCOPED_TRACE(kind);
        const std::string save = WriteSaveBytes(state, kind);
        ASSERT_GE(save.size(), static_cast<size_t>(SAVE_HEADER_SIZE));
        char expectedStart[8];
        std::snprintf(expectedStart, sizeof(expectedStart), "SAV01%02x", kind);
        EXPECT_EQ(save.substr(0, 7), expectedStart);
        EXPECT_EQ(save[23], '\n');

        const SReadBack back = ReadBack(save);
        EXPECT_EQ(back.m_Header.m_Format, ESaveFormat::Sav);
        EXPECT_EQ(back.m_Header.m_Kind, kind);
        EXPECT_EQ(back.m_Header.m_MetaSize == 0, kind >= 4);
        EXPECT_TRUE(back.m_DescriptorRead);
        EXPECT_EQ(back.m_Descriptor.m_Name, state.m_Name);
        EXPECT_TRUE(back.m_Loaded) << m_Log.Dump();
        EXPECT_EQ(back.m_State.m_Name, state.m_Name);
        EXPECT_EQ(back.m_State.m_Count, state.m_Count);
        EXPECT_EQ(back.m_State.m_Items, state.m_Items);
        EXPECT_TRUE(back.m_Intact);
        EXPECT_FALSE(ReadBack(save, "other game").m_Intact);
    }
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, ""), 0) << m_Log.Dump();
}

TEST_F(SaveFormatTest, PlainKindsPutTheMetaSizeInTheHeaderAndKindTwoHoldsTheMetaTwice)
{
    const STestState state = MakeState("m", 3);
    const std::string save = WriteSaveBytes(state, 0);
    const std::string meta = "save_name=\"m\"\n";
    char field[16];
    std::snprintf(field, sizeof(field), "%.8x", static_cast<uint32_t>(meta.size()));
    EXPECT_EQ(save.substr(15, 8), field);
    EXPECT_EQ(save.substr(24, meta.size()), meta);
    EXPECT_EQ(save.substr(24 + meta.size(), 12), "item_count=3");

    const std::string zipped = WriteSaveBytes(state, 2);
    EXPECT_EQ(zipped.substr(24, meta.size()), meta);
    CQelArray<uint8_t> bytes;
    FromString(bytes, zipped);
    CMemoryFile file(&bytes, FILE_MODE_TEXT, 0, false);
    const SSaveHeader header = ReadSaveHeader(file);
    EXPECT_EQ(header.m_MetaSize, meta.size());
}

TEST_F(SaveFormatTest, TheHashCoversEverythingFromTheMetaSizeOnButNotVersionOrKind)
{
    const std::string save = WriteSaveBytes(MakeState("h", 5), 0);
    ASSERT_TRUE(ReadBack(save).m_Intact);
    for (size_t offset : {size_t(15), size_t(22), size_t(30), save.size() - 2})
    {
        std::string changed = save;
        changed[offset] = changed[offset] == '1' ? '2' : '1';
        EXPECT_FALSE(ReadBack(changed).m_Intact) << offset;
    }
    std::string longer = save + " ";
    EXPECT_FALSE(ReadBack(longer).m_Intact);
    std::string otherVersion = save;
    otherVersion[4] = '0';
    EXPECT_TRUE(ReadBack(otherVersion).m_Intact);
    EXPECT_EQ(ReadBack(otherVersion).m_Header.m_Version, 0);
}

TEST_F(SaveFormatTest, KindsAboveFiveAreNeitherWrittenNorAccepted)
{
    CQelArray<uint8_t> bytes;
    CMemoryFile file(&bytes, FILE_MODE_TEXT, 1, false);
    STestState state = MakeState("x", 1);
    CTestSaveWriter writer(&state);
    EXPECT_FALSE(WriteSaveFile(file, 6, "", writer, 8, 5));

    std::string save = WriteSaveBytes(state, 0);
    save[5] = '0';
    save[6] = '6';
    CQelArray<uint8_t> changed;
    FromString(changed, save);
    CMemoryFile changedFile(&changed, FILE_MODE_TEXT, 0, false);
    EXPECT_EQ(ReadSaveHeader(changedFile).m_Format, ESaveFormat::Invalid);
}

// The archive parts pass the archive program's own test.
TEST_F(SaveFormatTest, ZippedKindsHoldArchivesThatUnzipAccepts)
{
    CScopedTempDir dir;
    const STestState state = MakeState("zip", 200);
    for (int32_t kind : {2, 3, 4, 5})
    {
        SCOPED_TRACE(kind);
        const std::string save = WriteSaveBytes(state, kind);
        CQelArray<uint8_t> bytes;
        FromString(bytes, save);
        CMemoryFile file(&bytes, FILE_MODE_TEXT, 0, false);
        const SSaveHeader header = ReadSaveHeader(file);
        const size_t archiveStart = SAVE_HEADER_SIZE + header.m_MetaSize;
        const std::filesystem::path archive =
            dir.WriteFile("kind" + std::to_string(kind) + ".zip", save.substr(archiveStart));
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
    for (int32_t kind : kAllKinds)
    {
        SCOPED_TRACE(kind);
        const std::string save = WriteSaveBytes(state, kind);
        for (size_t length : {save.size() / 2, save.size() - 5})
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
        if (kind >= 2)
        {
            EXPECT_FALSE(back.m_Loaded);
        }
    }
}

TEST_F(SaveFormatTest, AnArchiveWithoutItsGameStateEntryIsAFailedLoad)
{
    for (int32_t kind : {2, 4})
    {
        SCOPED_TRACE(kind);
        std::string save = WriteSaveBytes(MakeState("entry", 10), kind);
        // Renames the entry in its local header and in the directory.
        for (size_t at = save.find("gamestate"); at != std::string::npos; at = save.find("gamestate", at + 1))
            save[at + 8] = 'X';
        m_Log.Clear();
        const SReadBack back = ReadBack(save);
        EXPECT_FALSE(back.m_Loaded);
        EXPECT_TRUE(m_Log.Contains("has no entry \"gamestate\"")) << m_Log.Dump();
    }
}

TEST_F(SaveFormatTest, OlderFormsAreDetectedByTheirMagic)
{
    const std::string body = "save_name=\"old\"\nitem_count=2\nitems={\n\titem=1\n\titem=2\n}\n";
    const SReadBack bom = ReadBack("\xEF\xBB\xBFtxt" + body);
    EXPECT_EQ(bom.m_Header.m_Format, ESaveFormat::OlderText);
    EXPECT_TRUE(bom.m_Header.m_AfterBom);
    EXPECT_TRUE(bom.m_Loaded) << m_Log.Dump();
    EXPECT_EQ(bom.m_State.m_Items, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(bom.m_Descriptor.m_Name, "old");
    EXPECT_FALSE(bom.m_Intact);

    m_Log.Clear();
    const SReadBack bare = ReadBack(body);
    EXPECT_TRUE(bare.m_Loaded);
    EXPECT_TRUE(m_Log.Contains("test.zarn is missing valid file magix, defaulting to TEXT.")) << m_Log.Dump();
}

class MostRecentSaveTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
        ASSERT_TRUE(VfsSetUserDir(m_Dir.GetPath().string().c_str()));
    }
    void TearDown() override { VfsShutdown(); }
    CScopedTempDir m_Dir;
};

TEST_F(MostRecentSaveTest, TheRecordIsWrittenAsJsonAndReadBack)
{
    SMostRecentSaveInfo info{"Iron \"Crown\"", "line\nbreak", "2024-01-02 03:04:05"};
    ASSERT_TRUE(WriteMostRecentSave(info));
    EXPECT_EQ(ReadRealFile(m_Dir.GetPath() / "continue_game.json"),
              "{\n\t\"title\":\t\"Iron \\\"Crown\\\"\",\n\t\"desc\":\t\"line\\nbreak\",\n\t\"date\":\t\"2024-01-02 "
              "03:04:05\"\n}\n");
    EXPECT_FALSE(std::filesystem::exists(m_Dir.GetPath() / "continue_game.temp"));
    std::string title, description, date;
    ASSERT_TRUE(ReadMostRecentSave(title, description, date));
    EXPECT_EQ(title, info.m_Title);
    EXPECT_EQ(description, info.m_Description);
    EXPECT_EQ(date, info.m_Date);
}

TEST_F(MostRecentSaveTest, AMissingOrIncompleteRecordCountsAsNone)
{
    std::string title = "kept", description, date;
    EXPECT_FALSE(ReadMostRecentSave(title, description, date));
    WriteRealFile(m_Dir.GetPath() / "continue_game.json", "{\"title\": \"a\", \"date\": \"b\"}");
    EXPECT_FALSE(ReadMostRecentSave(title, description, date));
    WriteRealFile(m_Dir.GetPath() / "continue_game.json", "{\"title\": \"a\", \"desc\": \"b\", \"date\": ");
    EXPECT_FALSE(ReadMostRecentSave(title, description, date));
    EXPECT_EQ(title, "kept");
}
}
