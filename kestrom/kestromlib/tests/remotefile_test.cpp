#include "remotefile.h"

#include "cloudstorage.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{
class RemoteFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Context = std::make_unique<CCloudStorageContext>(m_Folder.string());
        SetCloudStorageContext(m_Context.get());
    }

    void TearDown() override
    {
        SetCloudStorageContext(nullptr);
        m_Context.reset();
    }

    std::string Stored(const std::string& name) { return ReadRealFile(m_Folder / name); }
    void Store(const std::string& name, const std::string& content) { WriteRealFile(m_Folder / name, content); }

    std::string Describe(const std::string& name, int32_t access)
    {
        try
        {
            CRemoteFile file(name, access);
        }
        catch (const CFileException& exception)
        {
            return exception.GetDescription();
        }
        return "no exception";
    }

    CScopedTempDir m_TempDir{"dravik_cloud"};
    const fs::path m_Folder = m_TempDir.GetPath();
    std::unique_ptr<CCloudStorageContext> m_Context;
};
}

TEST_F(RemoteFile, WrittenFileIsCreatedAndReceivesItsBytesWhenClosed)
{
    {
        CRemoteFile file("Saves/Game.TXT", 1);
        EXPECT_EQ(file.GetName(), "saves/game.txt");
        EXPECT_EQ(file.GetMode(), FILE_MODE_TEXT);
        file.WriteString("line\n");
        file.WriteInt32(1);
        EXPECT_EQ(Stored("saves/game.txt"), "");
    }
    EXPECT_EQ(Stored("saves/game.txt"), std::string("line\n\x01\x00\x00\x00", 9));
}

TEST_F(RemoteFile, ReadingLoadsTheWholeFile)
{
    Store("profile.txt", "a\nb");
    CRemoteFile file("PROFILE.txt", 0);
    EXPECT_EQ(file.Length(), 3);
    EXPECT_EQ(file.ReadChar(), 'a');
    EXPECT_EQ(file.ReadChar(), '\n');
    EXPECT_EQ(file.ReadChar(), 'b');
    EXPECT_EQ(file.GetLine(), 2);
    EXPECT_EQ(file.ReadChar(), static_cast<char>(0xFF));
    EXPECT_FALSE(file.IsGood());
    EXPECT_GT(file.LastModifiedTime(), 0);
}

TEST_F(RemoteFile, ReadOnlyFileIsNotWrittenBack)
{
    Store("keep.txt", "kept");
    {
        CRemoteFile file("keep.txt", 0);
        file.SeekToEnd();
        file.WriteString(" and more");
    }
    EXPECT_EQ(Stored("keep.txt"), "kept");
}

TEST_F(RemoteFile, AppendKeepsWhatTheFileHeld)
{
    Store("log.txt", "old ");
    {
        CRemoteFile file("log.txt", 2);
        EXPECT_EQ(file.Tell(), 4);
        file.WriteString("new");
    }
    EXPECT_EQ(Stored("log.txt"), "old new");

    {
        CRemoteFile file("fresh.txt", 2);
        file.WriteString("first");
    }
    EXPECT_EQ(Stored("fresh.txt"), "first");
}

TEST_F(RemoteFile, CommitWritesNowAndTheCloseWritesNothingMore)
{
    {
        CRemoteFile file("Committed.txt", 1);
        file.WriteString("first");
        EXPECT_TRUE(file.Commit());
        EXPECT_EQ(Stored("committed.txt"), "first");
        file.WriteString(" and late");
    }
    EXPECT_EQ(Stored("committed.txt"), "first");

    Store("kept.txt", "kept");
    CRemoteFile reading("kept.txt", 0);
    EXPECT_FALSE(reading.Commit());
    EXPECT_EQ(Stored("kept.txt"), "kept");
}

TEST_F(RemoteFile, ADiscardedFileLeavesTheCloudCopyAsItWas)
{
    Store("kept.txt", "kept");
    {
        CRemoteFile file("kept.txt", 1);
        file.WriteString("cut sh");
        file.Discard();
    }
    EXPECT_EQ(Stored("kept.txt"), "kept");
}

TEST_F(RemoteFile, AFailedFirstWriteLeavesNoFile)
{
    CScopedRecordingLogger log;
    // A folder where the temporary copy goes makes the write fail.
    fs::create_directories(m_Folder / "saves" / "new.txt.tmp");
    {
        CRemoteFile file("saves/new.txt", 1);
        file.WriteString("bytes");
        EXPECT_FALSE(file.Commit());
    }
    EXPECT_TRUE(log.Contains("Could not write the cloud file saves/new.txt"));
    EXPECT_FALSE(fs::exists(m_Folder / "saves" / "new.txt"));
    EXPECT_EQ(m_Context->FindFile("saves/new.txt"), nullptr);
    std::vector<std::string> listed;
    EXPECT_EQ(m_Context->ListFiles("saves", ".txt", listed), 0);

    // Without a commit the close fails the same way.
    {
        CRemoteFile file("saves/new.txt", 2);
        file.WriteString("bytes");
    }
    EXPECT_FALSE(fs::exists(m_Folder / "saves" / "new.txt"));
}

TEST_F(RemoteFile, FailuresThrowTheirMessages)
{
    EXPECT_EQ(Describe("missing.txt", 0), "Could not obtain cloud file.");
    EXPECT_FALSE(fs::exists(m_Folder / "missing.txt"));
    EXPECT_EQ(Describe("../outside.txt", 1), "Could not obtain cloud file.");
    EXPECT_EQ(Describe("/abs.txt", 1), "Could not obtain cloud file.");
    EXPECT_EQ(Describe("", 1), "Could not obtain cloud file.");
    EXPECT_FALSE(fs::exists(m_Folder.parent_path() / "outside.txt"));

    SetCloudStorageContext(nullptr);
    EXPECT_EQ(Describe("any.txt", 1), "Could not obtain cloud storage context.");
}

TEST(CloudStorage, FindsOnlyExistingFilesAndKeepsOneObjectPerName)
{
    CScopedTempDir temp("dravik_cloud_context");
    const fs::path folder = temp.GetPath();
    fs::create_directories(folder / "sub");
    CCloudStorageContext context(folder.string());
    EXPECT_EQ(context.FindFile("a.txt"), nullptr);
    EXPECT_EQ(context.FindFile("sub"), nullptr);
    CCloudFile* created = context.CreateFile("A.txt");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetSize(), 0);
    EXPECT_EQ(context.FindFile("a.TXT"), created);
    EXPECT_EQ(context.CreateFile("a.txt"), created);
    EXPECT_TRUE(created->Write("abc", 3));
    char buffer[8] = {};
    EXPECT_EQ(created->Read(buffer, 8), 3);
    EXPECT_EQ(std::string(buffer), "abc");
}

TEST(CloudStorage, AFailedWriteKeepsThePreviousCopy)
{
    CScopedTempDir temp("dravik_cloud_write");
    const fs::path folder = temp.GetPath();
    CCloudStorageContext context(folder.string());
    CCloudFile* file = context.CreateFile("save.zarn");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->Write("old", 3));
    EXPECT_FALSE(fs::exists(folder / "save.zarn.tmp"));

    // A folder where the temporary copy goes makes the write fail before the old copy is touched.
    fs::create_directories(folder / "save.zarn.tmp");
    EXPECT_FALSE(file->Write("new bytes", 9));
    char buffer[16] = {};
    EXPECT_EQ(file->Read(buffer, 16), 3);
    EXPECT_EQ(std::string(buffer), "old");
}

TEST(CloudStorage, LookupsFromSeveralThreadsShareOneObjectPerName)
{
    CScopedTempDir temp("dravik_cloud_threads");
    const fs::path folder = temp.GetPath();
    constexpr int32_t kNames = 300;
    constexpr int32_t kThreads = 4;
    for (int32_t index = 0; index < kNames; ++index)
        WriteRealFile(folder / ("f" + std::to_string(index) + ".txt"), "x");
    CCloudStorageContext context(folder.string());

    // Each thread walks the names in its own order, finding existing files and opening new ones for writing.
    std::vector<std::vector<CCloudFile*>> found(kThreads, std::vector<CCloudFile*>(kNames));
    std::vector<std::vector<CCloudFile*>> opened(kThreads, std::vector<CCloudFile*>(kNames));
    std::vector<std::thread> threads;
    for (int32_t thread = 0; thread < kThreads; ++thread)
    {
        threads.emplace_back([&, thread]() {
            for (int32_t step = 0; step < kNames; ++step)
            {
                const int32_t index = thread % 2 == 0 ? step : kNames - 1 - step;
                found[thread][index] = context.FindFile("f" + std::to_string(index) + ".txt");
                opened[thread][index] = context.OpenFileForWriting("new/n" + std::to_string(index) + ".txt");
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    for (int32_t index = 0; index < kNames; ++index)
    {
        ASSERT_NE(found[0][index], nullptr);
        ASSERT_NE(opened[0][index], nullptr);
        EXPECT_EQ(found[0][index]->GetName(), "f" + std::to_string(index) + ".txt");
        EXPECT_EQ(opened[0][index]->GetName(), "new/n" + std::to_string(index) + ".txt");
        for (int32_t thread = 1; thread < kThreads; ++thread)
        {
            EXPECT_EQ(found[thread][index], found[0][index]);
            EXPECT_EQ(opened[thread][index], opened[0][index]);
        }
        EXPECT_EQ(context.FindFile("F" + std::to_string(index) + ".TXT"), found[0][index]);
    }
}
