#include "kestrom_reload_manager.h"
#include "qel_file_watch_reloader.h"
#include "qel_scoped_timer.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class FileWatchReloaderTest : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        CMountedFolderTest::SetUp();
        CreateKestromReloadManager();
    }
    void TearDown() override
    {
        InstallReloadManager(nullptr);
        CMountedFolderTest::TearDown();
    }

    bool Reload(const std::vector<std::string>& arguments)
    {
        std::string message;
        return GetReloadManager()->Reload(arguments, message);
    }
};
}  // namespace

TEST_F(FileWatchReloaderTest, ChangedFilesOfItsFolderReachTheHandlerAsPathsInsideTheFolder)
{
    m_Dir.WriteFile("common/defines/a.txt", "");
    m_Dir.WriteFile("common/defines/b.txt", "");
    std::vector<std::string> paths;
    {
        CFileWatchReloader reloader("common/defines/", "defines",
                                    [&paths](const std::string& path) { paths.push_back(path); });
        EXPECT_TRUE(reloader.IsRegistered());
        EXPECT_TRUE(Reload({"common/defines/", "a.txt", "common/defines/b.txt"}));
        // Without names, the whole folder.
        EXPECT_TRUE(Reload({"common/defines/"}));
        // A name that leaves the folder is refused.
        EXPECT_TRUE(Reload({"common/defines/", "../../secret.txt"}));
        std::vector<std::string> listed;
        reloader.ListReloadables(listed);
        EXPECT_EQ(listed, (std::vector<std::string>{"a.txt", "b.txt"}));
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"common/defines/a.txt", "common/defines/b.txt", "common/defines"}));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "'../../secret.txt' is no file of the folder"), 1) << m_Log.Dump();
    // Gone with the reloader.
    EXPECT_FALSE(GetReloadManager()->HasCategory("common/defines/"));
}

TEST(FileWatchReloader, WithoutAReloadManagerNothingIsRegistered)
{
    InstallReloadManager(nullptr);
    CFileWatchReloader reloader("events/", "events", [](const std::string&) {});
    EXPECT_FALSE(reloader.IsRegistered());
    EXPECT_EQ(reloader.MakePath("one.txt"), "events/one.txt");
    EXPECT_EQ(reloader.MakePath("events/one.txt"), "events/one.txt");
}

TEST(QelScopedTimer, ANamedPhaseLogsItsTimeWhenItEnds)
{
    CScopedRecordingLogger log;
    {
        CQelScopedTimer timer("Localization Setup");
        EXPECT_GE(timer.GetElapsedSeconds(), 0.0);
        EXPECT_EQ(log.Count(LOG_KESTROM_DEBUG, "Total time"), 0);
    }
    {
        CQelScopedTimer unnamed("");
    }
    const std::vector<std::string> lines = log.GetTexts(LOG_KESTROM_DEBUG);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Total time Localization Setup: 0.", 0), 0u) << lines[0];
}
