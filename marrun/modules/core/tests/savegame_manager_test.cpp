#include "cloudstorage.h"
#include "files/virtualfilesystem.h"
#include "qel_deterministic_random.h"
#include "qel_random_log.h"
#include "qel_testing.h"
#include "save_test_support.h"
#include "thread/qel_task.h"
#include "thread/qel_task_pool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>

using namespace savetest;
namespace fs = std::filesystem;

namespace
{
class SavegameManagerTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
        ASSERT_TRUE(VfsSetUserDir(m_Dir.GetPath().string().c_str()));
        SetTaskThreadCount(2);
        m_Manager = std::make_unique<CMarrunSaveGameManagerBase>("save games", ".zarn", MakeCallbacks());
    }
    void TearDown() override
    {
        m_Manager.reset();
        SetTaskThreadCount(0);
        SetCloudStorageContext(nullptr);
        VfsShutdown();
    }

    SMarrunSaveGameCallbacks MakeCallbacks()
    {
        SMarrunSaveGameCallbacks callbacks;
        callbacks.m_CreateGameState = [this]() {
            ++m_Created;
            m_ForbiddenWhileCreating = IsInForbiddenRandomArea();
            m_RandomLogWhileCreating = CRandomLog::Get().GetText();
            m_State = std::make_unique<STestState>();
        };
        callbacks.m_DestroyGameState = [this]() { m_State.reset(); };
        callbacks.m_GetGameState = [this]() -> CPersistent* { return m_State.get(); };
        callbacks.m_GetSaveObject = [this]() -> const CPersistent* { return m_State.get(); };
        callbacks.m_MakeDescriptor = [](const std::string& path, int64_t time, bool fromCloud) {
            return std::unique_ptr<CMarrunSaveGameDescriptorBase>(
                std::make_unique<STestDescriptor>(path, time, fromCloud));
        };
        callbacks.m_AfterLoad = [this](bool intact) { m_AfterLoad.push_back(intact); };
        callbacks.m_GetIntegrityText = []() { return std::string("game 1.0"); };
        callbacks.m_GetSaveDescription = [this]() { return "about " + m_State->m_Name; };
        return callbacks;
    }

    fs::path SavePath(const std::string& name) const { return m_Dir.GetPath() / "save games" / (name + ".zarn"); }

    void Save(const std::string& name, int32_t items, int32_t kind = 0)
    {
        m_State = std::make_unique<STestState>(MakeState(name, items));
        ASSERT_TRUE(m_Manager->SaveToFile(name, kind, false));
        ASSERT_TRUE(m_Manager->WaitForSave()) << m_Log.Dump();
    }

    CScopedTempDir m_Dir;
    std::unique_ptr<CMarrunSaveGameManagerBase> m_Manager;
    std::unique_ptr<STestState> m_State;
    std::vector<bool> m_AfterLoad;
    int32_t m_Created = 0;
    bool m_ForbiddenWhileCreating = false;
    std::string m_RandomLogWhileCreating;
};

TEST_F(SavegameManagerTest, EveryKindIsStoredAndLoadedBack)
{
    for (int32_t kind : {0, 1, 2, 3, 4, 5})
    {
        SCOPED_TRACE(kind);
        const std::string name = "kind" + std::to_string(kind);
        Save(name, 50, kind);
        EXPECT_TRUE(fs::exists(SavePath(name)));
        EXPECT_FALSE(fs::exists(SavePath(name).string() + ".tmp"));

        m_State = std::make_unique<STestState>();
        m_AfterLoad.clear();
        ASSERT_TRUE(m_Manager->LoadGame("save games/" + name + ".zarn")) << m_Log.Dump();
        EXPECT_EQ(m_State->m_Name, name);
        EXPECT_EQ(m_State->m_Items, MakeState(name, 50).m_Items);
        EXPECT_EQ(m_AfterLoad, std::vector<bool>{true});
        EXPECT_FALSE(m_Manager->IsLoading());
    }
    SMostRecentSaveInfo last;
    ASSERT_TRUE(SMostRecentSaveInfo::ReadContinueFile(last));
    EXPECT_EQ(last.m_Title, "kind5");
    EXPECT_EQ(last.m_Description, "about kind5");
    EXPECT_EQ(last.m_Date.size(), 19u);
}

TEST_F(SavegameManagerTest, AFailedStoreKeepsTheOldSave)
{
    Save("keep", 5);
    const std::string before = ReadRealFile(SavePath("keep"));
    ASSERT_FALSE(before.empty());

    // A folder where the temporary file should go makes the write fail.
    fs::create_directories(SavePath("keep").string() + ".tmp");
    m_State = std::make_unique<STestState>(MakeState("keep", 99));
    EXPECT_TRUE(m_Manager->SaveGame("keep", false));
    EXPECT_FALSE(m_Manager->WaitForSave());
    EXPECT_EQ(ReadRealFile(SavePath("keep")), before);
    EXPECT_TRUE(m_Log.Contains("the previous save is kept")) << m_Log.Dump();

    fs::remove_all(SavePath("keep").string() + ".tmp");
    Save("keep", 7);
    EXPECT_NE(ReadRealFile(SavePath("keep")), before);
}

TEST_F(SavegameManagerTest, AWriterFailureIsReportedAndNothingIsStored)
{
    Save("old", 3);
    const std::string before = ReadRealFile(SavePath("old"));
    m_State = std::make_unique<STestState>(MakeState("old", 4));
    EXPECT_FALSE(m_Manager->SaveToFile("old", 9, false));
    EXPECT_FALSE(m_Manager->WaitForSave());
    EXPECT_EQ(ReadRealFile(SavePath("old")), before);
}

TEST_F(SavegameManagerTest, ACutSaveFailsAndLeavesTheNewEmptyGameState)
{
    Save("cut", 200, 4);
    const std::string whole = ReadRealFile(SavePath("cut"));
    WriteRealFile(SavePath("cut"), whole.substr(0, whole.size() / 2));
    m_AfterLoad.clear();
    const int32_t createdBefore = m_Created;
    EXPECT_FALSE(m_Manager->LoadGame("save games/cut.zarn"));
    EXPECT_EQ(m_AfterLoad, std::vector<bool>{false});
    EXPECT_EQ(m_Created, createdBefore + 1);
    ASSERT_TRUE(m_State);
    EXPECT_TRUE(m_State->m_Items.empty());
    EXPECT_TRUE(m_Log.Contains("Failed to load save save games/cut.zarn")) << m_Log.Dump();
    EXPECT_FALSE(m_Manager->IsLoading());

    m_AfterLoad.clear();
    EXPECT_FALSE(m_Manager->LoadGame("save games/missing.zarn"));
    EXPECT_EQ(m_AfterLoad, std::vector<bool>{false});
}

TEST_F(SavegameManagerTest, LoadingStartsAFreshRandomLogAndMayDrawFromAnyPlace)
{
    Save("fresh", 5);
    Save("cut", 200, 4);
    const std::string whole = ReadRealFile(SavePath("cut"));
    WriteRealFile(SavePath("cut"), whole.substr(0, whole.size() / 2));
    CRandomLog& randomLog = CRandomLog::Get();
    const uint32_t onWithPrefixes = RANDOM_LOG_FLAG_ON | RANDOM_LOG_DEFAULT_FLAGS;
    randomLog.SetFlags(onWithPrefixes);
    randomLog.SetStackDepth(2);
    randomLog.BeginFrame(9);
    randomLog.Printf(nullptr, 0, "from the game before");
    {
        // Loads are started from the interface, where synchronised draws are forbidden.
        CForbiddenRandomArea interfaceCode;
        ASSERT_TRUE(m_Manager->LoadGame("save games/fresh.zarn")) << m_Log.Dump();
        EXPECT_FALSE(m_ForbiddenWhileCreating);
        EXPECT_EQ(m_RandomLogWhileCreating, "");
        EXPECT_TRUE(IsInForbiddenRandomArea());

        // A failed load restores the guard as well.
        m_ForbiddenWhileCreating = true;
        EXPECT_FALSE(m_Manager->LoadGame("save games/cut.zarn"));
        EXPECT_FALSE(m_ForbiddenWhileCreating);
        EXPECT_TRUE(IsInForbiddenRandomArea());
    }
    EXPECT_FALSE(IsInForbiddenRandomArea());
    EXPECT_EQ(randomLog.GetFlags(), onWithPrefixes);
    EXPECT_EQ(randomLog.GetStackDepth(), 2u);
    EXPECT_EQ(randomLog.GetCurrentFrame(), 0u);
    randomLog.Reset();
}

TEST_F(SavegameManagerTest, RotatedSavesMoveUpAndTheOldestGoes)
{
    struct SCase
    {
        std::vector<std::string> m_Present;
        int32_t m_Count;
        std::vector<std::string> m_Expected;  // file name -> the save it holds, "" for none
    };
    const SCase cases[] = {
        {{"n", "n_1"}, 3, {"new", "n", "n_1"}},
        {{"n", "n_1", "n_2"}, 3, {"new", "n", "n_1"}},
        {{"n", "n_2"}, 3, {"new", "n", ""}},
        {{"n"}, 0, {"new"}},
    };
    for (const SCase& test : cases)
    {
        fs::remove_all(m_Dir.GetPath() / "save games");
        const char* names[] = {"n", "n_1", "n_2"};
        for (const std::string& present : test.m_Present)
            WriteRealFile(SavePath(present), "old " + present);
        m_State = std::make_unique<STestState>(MakeState("new", 1));
        ASSERT_TRUE(m_Manager->RotateSaves("n", test.m_Count));
        ASSERT_TRUE(m_Manager->WaitForSave());
        for (size_t index = 0; index < 3; ++index)
        {
            const std::string content = ReadRealFile(SavePath(names[index]));
            const std::string expected = index < test.m_Expected.size() ? test.m_Expected[index] : "";
            if (expected.empty())
                EXPECT_FALSE(fs::exists(SavePath(names[index]))) << names[index];
            else if (expected == "new")
                EXPECT_EQ(content.substr(0, 3), "SAV");
            else
                EXPECT_EQ(content, "old " + expected) << names[index];
        }
    }
}

TEST_F(SavegameManagerTest, AFailedRotatedSaveLeavesTheOlderSavesInPlace)
{
    struct SCase
    {
        const char* m_What;
        int32_t m_Count;
        bool m_WriterFails;  // else the store step fails
    };
    const SCase cases[] = {
        {"one autosave, store fails", 1, false},
        {"three autosaves, store fails", 3, false},
        {"three autosaves, writer fails", 3, true},
    };
    const char* names[] = {"n", "n_1", "n_2"};
    for (const SCase& test : cases)
    {
        SCOPED_TRACE(test.m_What);
        fs::remove_all(m_Dir.GetPath() / "save games");
        for (int32_t index = 0; index < test.m_Count; ++index)
            WriteRealFile(SavePath(names[index]), std::string("old ") + names[index]);
        // A folder where the temporary file should go makes the store fail; an unknown kind the writer.
        if (!test.m_WriterFails)
            fs::create_directories(SavePath("n").string() + ".tmp");
        m_Manager->SetSaveKind(test.m_WriterFails ? 9 : 0);
        m_State = std::make_unique<STestState>(MakeState("new", 1));
        EXPECT_EQ(m_Manager->RotateSaves("n", test.m_Count), !test.m_WriterFails);
        EXPECT_FALSE(m_Manager->WaitForSave());
        for (int32_t index = 0; index < test.m_Count; ++index)
            EXPECT_EQ(ReadRealFile(SavePath(names[index])), std::string("old ") + names[index]) << names[index];
        EXPECT_FALSE(fs::exists(SavePath("n_" + std::to_string(test.m_Count))));
    }
    m_Manager->SetSaveKind(0);
}

TEST_F(SavegameManagerTest, SavesAreListedDescribedAndDeleted)
{
    Save("alpha", 2, 0);
    Save("beta", 2, 5);
    TSaveDescriptors saves;
    m_Manager->ListSaves(saves, "save games");
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(static_cast<STestDescriptor&>(*saves[0]).m_Name, "alpha");
    EXPECT_EQ(saves[0]->GetSavePath(), "save games/alpha.zarn");
    EXPECT_EQ(saves[0]->GetFolder(), "save games");
    EXPECT_EQ(saves[0]->GetDisplayName(), "alpha");
    EXPECT_EQ(static_cast<STestDescriptor&>(*saves[1]).m_Name, "beta");

    EXPECT_TRUE(m_Manager->GetSaveInfo("beta", "save games", ".zarn"));
    EXPECT_FALSE(m_Manager->GetSaveInfo("gamma", "save games", ".zarn"));
    EXPECT_TRUE(m_Manager->DeleteSave("alpha", false));
    EXPECT_FALSE(fs::exists(SavePath("alpha")));
    EXPECT_FALSE(m_Manager->DeleteSave("alpha", false));
}

TEST_F(SavegameManagerTest, CloudSavesGoThroughTheCloudStorage)
{
    m_State = std::make_unique<STestState>(MakeState("cloudy", 4));
    EXPECT_TRUE(m_Manager->SaveGame("cloudy", true));
    EXPECT_FALSE(m_Manager->WaitForSave()) << "no cloud storage";

    CScopedTempDir cloudDir;
    CCloudStorageContext cloud(cloudDir.GetPath().string());
    SetCloudStorageContext(&cloud);
    EXPECT_TRUE(m_Manager->SaveGame("cloudy", true));
    EXPECT_TRUE(m_Manager->WaitForSave()) << m_Log.Dump();
    EXPECT_TRUE(fs::exists(cloudDir.GetPath() / "save games" / "cloudy.zarn"));
    EXPECT_TRUE(m_Manager->SaveExists("cloudy", "save games", ".zarn", true));

    TSaveDescriptors saves;
    m_Manager->ListCloudSaves(saves, "save games");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(static_cast<STestDescriptor&>(*saves[0]).m_Name, "cloudy");
    EXPECT_TRUE(saves[0]->IsFromCloud());
    ASSERT_TRUE(m_Manager->GetSaveInfo("cloudy", "save games", ".zarn"));

    EXPECT_TRUE(m_Manager->DeleteSave("cloudy", true));
    EXPECT_FALSE(m_Manager->SaveExists("cloudy", "save games", ".zarn", true));
}

TEST_F(SavegameManagerTest, AFailedCloudStoreIsReportedAndRecordsNothing)
{
    Save("local", 2);
    CScopedTempDir cloudDir;
    CCloudStorageContext cloud(cloudDir.GetPath().string());
    SetCloudStorageContext(&cloud);
    // A folder where the temporary copy goes makes the cloud write fail.
    fs::create_directories(cloudDir.GetPath() / "save games" / "cloudy.zarn.tmp");
    m_State = std::make_unique<STestState>(MakeState("cloudy", 4));
    EXPECT_TRUE(m_Manager->SaveGame("cloudy", true));
    EXPECT_FALSE(m_Manager->WaitForSave());

    SMostRecentSaveInfo last;
    ASSERT_TRUE(SMostRecentSaveInfo::ReadContinueFile(last));
    EXPECT_EQ(last.m_Title, "local");
    EXPECT_FALSE(m_Manager->SaveExists("cloudy", "save games", ".zarn", true));
    TSaveDescriptors saves;
    m_Manager->ListCloudSaves(saves, "save games");
    EXPECT_TRUE(saves.empty());

    fs::remove_all(cloudDir.GetPath() / "save games" / "cloudy.zarn.tmp");
    EXPECT_TRUE(m_Manager->SaveGame("cloudy", true));
    EXPECT_TRUE(m_Manager->WaitForSave()) << m_Log.Dump();
    ASSERT_TRUE(SMostRecentSaveInfo::ReadContinueFile(last));
    EXPECT_EQ(last.m_Title, "cloudy");
}

TEST_F(SavegameManagerTest, DeletingASaveBeingStoredLeavesItDeleted)
{
    CScopedTempDir cloudDir;
    CCloudStorageContext cloud(cloudDir.GetPath().string());
    SetCloudStorageContext(&cloud);
    // The one long-task worker is held, so the store step is surely still pending at the delete.
    SetTaskThreadCount(1);
    for (bool toCloud : {false, true})
    {
        SCOPED_TRACE(toCloud ? "cloud" : "local");
        m_State = std::make_unique<STestState>(MakeState("gone", 3));
        ASSERT_TRUE(m_Manager->SaveGame("gone", toCloud));
        ASSERT_TRUE(m_Manager->WaitForSave()) << m_Log.Dump();
        ASSERT_TRUE(m_Manager->SaveExists("gone", "save games", ".zarn", toCloud));

        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        CQelPtr<CTask> holder = StartLongTask([released]() { released.wait(); });
        m_State = std::make_unique<STestState>(MakeState("gone", 4));
        ASSERT_TRUE(m_Manager->SaveGame("gone", toCloud));
        EXPECT_TRUE(m_Manager->DeleteSave("gone", toCloud));
        release.set_value();
        holder->Wait();
        EXPECT_TRUE(m_Manager->WaitForSave());
        EXPECT_FALSE(m_Manager->SaveExists("gone", "save games", ".zarn", toCloud));
    }
}

TEST_F(SavegameManagerTest, QuickSavesWaitForEachOther)
{
    for (int32_t round = 0; round < 10; ++round)
    {
        m_State = std::make_unique<STestState>(MakeState("quick", 100 + round));
        ASSERT_TRUE(m_Manager->SaveGame("quick", false));
    }
    ASSERT_TRUE(m_Manager->WaitForSave());
    m_State.reset();
    ASSERT_TRUE(m_Manager->LoadGame("save games/quick.zarn"));
    EXPECT_EQ(m_State->m_Count, 109);
}
}
