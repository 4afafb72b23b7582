#include "files/virtualfilesystem.h"
#include "marrun_gamestate.h"
#include "marrun_synchronization_manager.h"
#include "parser/keyword_table.h"
#include "qel_launch_flags.h"
#include "qel_random_log.h"
#include "session_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace sessiontest;

namespace
{
class CTestGameState : public CMarrunGameStateBase
{
public:
    void WriteMembers(CWriter& writer) const override
    {
        writer.WriteKeyString("marker");
        writer.WriteInt(4242);
    }
};

// Checksums the test sets; the player count is the test's too.
class CTestSyncManager : public CMarrunSynchronizationManagerBase
{
public:
    CTestSyncManager()
    {
        for (const char* name : {"RANDOM_COUNT", "SEED", "MODIFIERS"})
        {
            const int32_t index = static_cast<int32_t>(m_Values.size());
            m_Values.push_back(0);
            RegisterChecksum(name, [this, index](const CMarrunGameStateBase&) { return m_Values[index]; });
        }
    }
    void WriteSaveGame(CWriter& writer) override { m_GameState.Write(writer); }
    void WriteExtraDump(uint32_t oosMachineId, uint32_t localMachineId, const std::string& folder) override
    {
        m_ExtraDumpFolder = folder;
    }

    std::vector<int32_t> m_Values;
    int32_t m_Players = 2;
    std::string m_ExtraDumpFolder;
    CTestGameState m_GameState;

protected:
    int32_t CountPlayers(int32_t* observers) const override
    {
        if (observers)
            *observers = 0;
        return m_Players;
    }
};

class SynchronizationTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override { SetGameStarted(); }

    // The error log without the telemetry stand-in's complaint that the test has no user folder to write to.
    std::vector<std::string> ErrorLines() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : m_Log.GetTexts(LOG_KESTROM_ERROR))
        {
            if (line.find("telemetry") == std::string::npos)
                lines.push_back(line.substr(0, line.find('\n')));
        }
        return lines;
    }

    CTestSyncManager m_Manager;
    CTestGameState m_GameState;
};

class OutOfSyncDumpTest : public SynchronizationTest
{
protected:
    void SetUp() override
    {
        SynchronizationTest::SetUp();
        ASSERT_TRUE(MountTestContentFolder(m_Dir.GetPath()));
        ASSERT_TRUE(VfsSetUserDir(m_Dir.GetPath().c_str()));
        for (const char* name :
             {"debug", "error", "game", "memory", "message", "random", "system", "multiplayer", "dedicated_server"})
            m_Dir.WriteFile(std::string("logs/") + name + ".log", std::string("lines of ") + name + "\n");
    }
    void TearDown() override { UnmountTestContent(); }

    CScopedTempDir m_Dir{"dravik_oos"};
};
}  // namespace

TEST_F(SynchronizationTest, OnePlayerNeverComparesButTheTicksCount)
{
    m_Manager.m_Players = 1;
    m_Manager.OnDailyTick({1, 2, 3}, m_GameState, true);
    m_Manager.OnDailyTick({4, 5, 6}, m_GameState, true);
    EXPECT_EQ(m_Manager.GetTickCount(), 2);
    EXPECT_TRUE(m_Manager.GetCurrentChecksums().empty());
    EXPECT_FALSE(m_Manager.IsOutOfSync());
}

TEST_F(SynchronizationTest, ADifferenceWritesTheTableOnceAndMarksTheManager)
{
    m_Manager.m_Values = {10, 20, 30};
    m_Manager.OnDailyTick({}, m_GameState, true);
    EXPECT_EQ(m_Manager.GetCurrentChecksums(), (std::vector<int32_t>{10, 20, 30}));
    // The host's values of the previous tick against this machine's.
    m_Manager.OnDailyTick({10, 21, 30}, m_GameState, true);
    ASSERT_TRUE(m_Manager.IsOutOfSync());
    const std::vector<std::string> lines = ErrorLines();
    ASSERT_EQ(lines.size(), 4u) << m_Log.Dump();
    EXPECT_EQ(lines[0], "Out of sync! Dumping checksums");
    // Names end at the column of the longest, "RANDOM_COUNT".
    EXPECT_EQ(lines[1], "RANDOM_COUNT: [10 - 10]");
    EXPECT_EQ(lines[2], "        SEED: [21 - 20] <<< Mismatch!");
    EXPECT_EQ(lines[3], "   MODIFIERS: [30 - 30]");
    // Out of sync stays until the hot-join reset: no second table.
    m_Manager.OnDailyTick({0, 0, 0}, m_GameState, true);
    EXPECT_EQ(ErrorLines().size(), 4u);
    m_Manager.ResetForHotJoin();
    EXPECT_FALSE(m_Manager.IsOutOfSync());
    EXPECT_TRUE(m_Manager.IsSkippingNextComparison());
    m_Manager.OnDailyTick({0, 0, 0}, m_GameState, true);
    EXPECT_EQ(ErrorLines().size(), 4u);
    EXPECT_FALSE(m_Manager.IsSkippingNextComparison());
}

TEST_F(SynchronizationTest, ALongerHostListIsOutOfSyncWithLinesForTheCommonEntriesOnly)
{
    m_Manager.m_Values = {1, 2, 3};
    m_Manager.OnDailyTick({}, m_GameState, true);
    m_Manager.OnDailyTick({1, 2, 3, 4}, m_GameState, true);
    EXPECT_TRUE(m_Manager.IsOutOfSync());
    const std::vector<std::string> lines = ErrorLines();
    ASSERT_EQ(lines.size(), 4u);
    for (size_t index = 1; index < lines.size(); ++index)
        EXPECT_EQ(lines[index].find("Mismatch"), std::string::npos) << lines[index];
}

TEST_F(SynchronizationTest, DisabledChecksumsStayZeroAndTheRandomLogKeepsWhatPeersNeed)
{
    m_Manager.m_Values = {7, 8, 9};
    m_Manager.SetChecksumEnabled(1, false);
    m_Manager.OnDailyTick({}, m_GameState, true);
    EXPECT_EQ(m_Manager.GetCurrentChecksums(), (std::vector<int32_t>{7, 0, 9}));

    GetOOSCheckGlobals().m_RandomLogFrames = 30;
    m_Manager.AfterDailyTick();
    EXPECT_EQ(CRandomLog::Get().GetCurrentFrame(), 1u);
    GetOOSCheckGlobals().m_RandomLogFrames = 0;
}

TEST_F(SynchronizationTest, FolderNamesKeepOnlyPlainCharacters)
{
    CQelArray<int32_t> indices;
    indices.Add(3);
    indices.Add(7);
    EXPECT_EQ(MakeOutOfSyncFolderName("abcdefghijklmnopqrstu", indices), "abcdefghijklmnop_3_7");
    EXPECT_EQ(MakeOutOfSyncFolderName("../../etc/passwd", indices), "etcpasswd_3_7");
    EXPECT_EQ(MakeOutOfSyncFolderName("..\\x y", CQelArray<int32_t>()), "xy");
    EXPECT_EQ(MakeOutOfSyncFolderName("", CQelArray<int32_t>()), "unnamed");
    CQelArray<int32_t> many;
    for (int32_t index = 0; index < 60; ++index)
        many.Add(1000 + index);
    const std::string longName = MakeOutOfSyncFolderName("dummy", many);
    EXPECT_LE(longName.size(), 100u);
    EXPECT_NE(longName.back(), '_');
}

TEST_F(OutOfSyncDumpTest, TheDumpHoldsStateRandomLogKeywordsMetadataAndTheLogsThatExist)
{
    SDesynchronizedChecksums checksums;
    checksums.m_Indices.Add(3);
    checksums.m_Indices.Add(7);
    checksums.m_Values.Add("SEED");
    checksums.m_Values.Add("MODIFIERS");
    const std::string folder = DumpOutOfSync(m_Manager, 3, 2, checksums, "abcdefghijklmnopqrstu", 20);
    EXPECT_EQ(folder, "oos/abcdefghijklmnop_3_7");
    const fs::path dump = m_Dir.GetPath() / folder;
    ASSERT_TRUE(fs::is_directory(dump));
    EXPECT_NE(ReadRealFile(dump / "savegame_oos_machineid_2.oos").find("marker=4242"), std::string::npos);
    EXPECT_TRUE(fs::exists(dump / "randomlog_2.log"));

    const std::string tokens = ReadRealFile(dump / "tokens_2.tok");
    EXPECT_EQ(std::count(tokens.begin(), tokens.end(), '\n'), KEYWORD_TOKEN_COUNT);
    EXPECT_EQ(tokens.substr(0, tokens.find('\n')), std::string(GetKeywordTokenTable()[0].GetText()) + " " +
                                                       std::to_string(GetKeywordTokenTable()[0].m_Type));
    EXPECT_NE(tokens.find("\nattribs 10952\n"), std::string::npos);

    EXPECT_EQ(ReadRealFile(dump / "oos_metadata_2.txt"), "oos_folder_name:abcdefghijklmnop_3_7\n"
                                                         "oos_machine_id:3\n"
                                                         "local_machine_id:2\n"
                                                         "all_checksums:SEED_MODIFIERS\n"
                                                         "oos_checksums:\n"
                                                         "3:SEED\n"
                                                         "7:MODIFIERS\n");
    // There is no "qelmp" log: it is passed over and the ones after it are still copied.
    EXPECT_EQ(ReadRealFile(dump / "debug_2.log"), "lines of debug\n");
    EXPECT_EQ(ReadRealFile(dump / "dedicated_server_2.log"), "lines of dedicated_server\n");
    EXPECT_FALSE(fs::exists(dump / "qelmp_2.log"));
    EXPECT_EQ(m_Manager.m_ExtraDumpFolder, folder);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, "OOSFrame: 20"), 1);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, "StartFrame: 20"), 1);
}

TEST_F(OutOfSyncDumpTest, AReportNameFromAnotherMachineStaysInsideTheDumpFolder)
{
    SDesynchronizedChecksums checksums;
    checksums.m_Indices.Add(1);
    checksums.m_Values.Add("SEED");
    const std::string folder = DumpOutOfSync(m_Manager, 4, 2, checksums, "../../../escape", 0);
    EXPECT_EQ(folder, "oos/escape_1");
    EXPECT_TRUE(fs::exists(m_Dir.GetPath() / "oos" / "escape_1" / "oos_metadata_2.txt"));
    size_t files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_Dir.GetPath()))
        files += entry.is_regular_file() ? 1 : 0;
    // Nothing left the user folder: the folder holds the logs and the one dump.
    EXPECT_FALSE(fs::exists(m_Dir.GetPath().parent_path() / "escape_1"));
    EXPECT_GT(files, 9u);
}
