#include "game_database.h"

#include "files/virtualfilesystem.h"
#include "kestrom_reload_manager.h"
#include "parser/token_tree.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const char kBom[] = "\xEF\xBB\xBF";

class CTestUnit : public TGameDatabaseObject<CTestUnit>, public CPersistent
{
public:
    int32_t m_Value = 0;
    int32_t m_PostLoads = 0;

    bool ReadMember(CReader& reader, int32_t key) override
    {
        if (key == LookupKeywordToken("value"))
            return reader.GetIntValue(m_Value);
        return CPersistent::ReadMember(reader, key);
    }
    void PostLoad() override { ++m_PostLoads; }
};

class CTestUnitDatabase : public TSingleObjectGameDatabase<CTestUnitDatabase, CTestUnit>
{
public:
    CTestUnitDatabase() : TSingleObjectGameDatabase("common/units") {}
};

class GameDatabaseTest : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CMountedFolderTest::SetUp());
        CreateKestromReloadManager();
    }
    void TearDown() override
    {
        InstallReloadManager(nullptr);
        CMountedFolderTest::TearDown();
    }
    void WriteUnits(const std::string& name, const std::string& text)
    {
        m_Dir.WriteFile("common/units/" + name, kBom + text);
    }
};

TEST_F(GameDatabaseTest, FolderOfSeveralFilesWithAnOverridingKey)
{
    WriteUnits("b.txt", "beta = { value = 2 }\nalpha = { value = 11 }\n");
    WriteUnits("a.txt", "alpha = { value = 1 }\ngamma = { value = 3 }\n");
    WriteUnits("notes.md", "ignored = { value = 9 }\n");
    CTestUnitDatabase database;
    database.Load();

    ASSERT_EQ(database.GetCount(), 3);
    // Files in name order; the later definition wins and keeps the first one's index.
    EXPECT_EQ(database.GetByIndex(0)->GetKey(), "alpha");
    EXPECT_EQ(database.GetByIndex(1)->GetKey(), "gamma");
    EXPECT_EQ(database.GetByIndex(2)->GetKey(), "beta");
    CTestUnit* alpha = database.GetByKey("alpha");
    EXPECT_TRUE(alpha->IsValid());
    EXPECT_EQ(alpha->m_Value, 11);
    EXPECT_EQ(alpha->GetIndex(), 0);
    EXPECT_EQ(alpha, database.GetByIndex(0));
    EXPECT_EQ(database.GetEntryStatus(), CTestUnitDatabase::ENTRY_REPLACED);

    const std::vector<std::string> lines = m_Log.GetTexts(LOG_KESTROM_ERROR);
    ASSERT_EQ(lines.size(), 2u) << m_Log.Dump();
    EXPECT_NE(lines[0].find(
                  "Trying to add a duplicated key [alpha] TSingleObjectGameDatabase. Database folder: common/units"),
              std::string::npos);
    EXPECT_NE(
        lines[1].find("Overriding entry [alpha] in file: [ file: common/units/b.txt line: 2] there should only be "
                      "one entry for each key."),
        std::string::npos)
        << lines[1];

    const CTestUnit* missing = database.GetByKey("delta");
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->IsValid());
    EXPECT_EQ(missing->GetIndex(), -1);

    database.PostLoad();
    EXPECT_EQ(alpha->m_PostLoads, 1);
}

TEST_F(GameDatabaseTest, ErrorsInsideAStatementDoNotStopTheFile)
{
    WriteUnits("a.txt", "alpha = { value = x }\nbeta = { value = 2 }\n}\ngamma = { value = 3 }\n");
    CTestUnitDatabase database;
    database.Load();
    EXPECT_EQ(database.GetCount(), 3);
    EXPECT_EQ(database.GetByKey("gamma")->m_Value, 3);
    EXPECT_TRUE(m_Log.Contains("Malformed token: x")) << m_Log.Dump();
}

TEST_F(GameDatabaseTest, ReloadAfterAFileChanges)
{
    WriteUnits("a.txt", "alpha = { value = 1 }\nbeta = { value = 2 }\n");
    CTestUnitDatabase database;
    int32_t callbacks = 0;
    database.GetReloadCallbacks().Add(&callbacks, [&callbacks] { ++callbacks; });
    database.Load();
    EXPECT_TRUE(database.IsWatching());
    CTestUnit* alpha = database.GetByKey("alpha");
    CTestUnit* beta = database.GetByKey("beta");

    WriteUnits("a.txt", "alpha = { value = 10 }\ngamma = { value = 3 }\n");
    std::string message;
    ASSERT_TRUE(GetReloadManager()->Reload({"common/units", "a.txt"}, message));

    // Replaced in place, no duplicate messages during a reload; a key that went away keeps its object.
    EXPECT_EQ(database.GetByKey("alpha"), alpha);
    EXPECT_EQ(alpha->m_Value, 10);
    EXPECT_EQ(alpha->m_PostLoads, 1);
    EXPECT_EQ(database.GetByKey("beta"), beta);
    EXPECT_EQ(beta->m_Value, 2);
    EXPECT_EQ(database.GetByKey("gamma")->GetIndex(), 2);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(m_Log.GetText(), "");

    // Only ".txt", with that letter case: other paths change nothing, the callbacks still run.
    WriteUnits("a.txt", "alpha = { value = 20 }\n");
    database.OnFileChanged("common/units/a.TXT");
    database.OnFileChanged("common/units/a.txt.bak");
    database.OnFileChanged("txt");
    EXPECT_EQ(alpha->m_Value, 10);
    EXPECT_EQ(callbacks, 4);
    database.OnFileChanged("common/units/a.txt");
    EXPECT_EQ(alpha->m_Value, 20);
}

TEST_F(GameDatabaseTest, MissingFolderGivesAnEmptyDatabase)
{
    CTestUnitDatabase database;
    database.Load();
    EXPECT_EQ(database.GetCount(), 0);
    EXPECT_FALSE(database.IsWatching());
    EXPECT_EQ(database.GetWatchHandle(), 0u);
    EXPECT_FALSE(database.GetByKey("alpha")->IsValid());
}

// Start-up lists: the order comes from what each database needs.
struct SInitLog
{
    static inline std::vector<std::string> s_Calls;
    static inline bool s_ACreated = false;
};

TEST(InitializeDatabasesTest, DependencyOrderAndEntriesThatNeverBecomeReady)
{
    CScopedRecordingLogger log;
    SInitLog::s_Calls.clear();
    SInitLog::s_ACreated = false;
    CQelArray<SDatabaseObjectFunctions> list;
    list.Add({"B", [] { SInitLog::s_Calls.push_back("create B"); }, [] { return SInitLog::s_ACreated; },
              [] { SInitLog::s_Calls.push_back("load B"); }, [] { SInitLog::s_Calls.push_back("post B"); }});
    list.Add({"X", [] { SInitLog::s_Calls.push_back("create X"); }, [] { return false; },
              [] { SInitLog::s_Calls.push_back("load X"); }, nullptr});
    list.Add({"A",
              [] {
                  SInitLog::s_Calls.push_back("create A");
                  SInitLog::s_ACreated = true;
              },
              nullptr, [] { SInitLog::s_Calls.push_back("load A"); }, [] { SInitLog::s_Calls.push_back("post A"); }});
    list.Add({"Y", [] { SInitLog::s_Calls.push_back("create Y"); }, [] { return false; },
              [] { SInitLog::s_Calls.push_back("load Y"); }, nullptr});
    InitializeDatabases(list);

    const std::vector<std::string> expected = {"create A", "load A", "create B", "load B", "post A", "post B"};
    EXPECT_EQ(SInitLog::s_Calls, expected);
    const std::vector<std::string> lines = log.GetTexts(LOG_KESTROM_ERROR);
    ASSERT_EQ(lines.size(), 2u) << log.Dump();
    EXPECT_NE(lines[0].find("Failed to initialize database: X"), std::string::npos);
    EXPECT_NE(lines[1].find("Failed to initialize database: Y"), std::string::npos);
}
}  // namespace
