#include "files/virtualfilesystem.h"
#include "vfs_test_support.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vfstest;

namespace
{
using VfsListing = CVfsGameAndUserTest;
}

TEST_F(VfsListing, MergedListingMatchesFindOverEveryFolder)
{
    WriteRealFile(m_Game / "common/a.txt", "");
    WriteRealFile(m_Game / "common/sub/b.txt", "");
    WriteRealFile(m_Game / "common/sub/deeper/c.yml", "");
    WriteRealFile(m_User / "common/a.txt", "");  // the same name in two folders is listed once
    WriteRealFile(m_User / "common/user only.txt", "");
    WriteRealFile(m_User / "common/sub/deeper/d.txt", "");
    WriteRealFile(m_Root / "packed/common/zipped/e.txt", "");
    WriteRealFile(m_Root / "packed/common/sub/f.txt", "");
    ASSERT_TRUE(MakeZip(m_Root / "content.zip", m_Root / "packed"));
    Mount(m_Root / "content.zip");

    std::vector<std::string> expected;
    for (const fs::path& folder : {m_Game / "common", m_User / "common", m_Root / "packed/common"})
    {
        for (const std::string& name : FindFiles(folder, m_Root))
        {
            if (std::find(expected.begin(), expected.end(), name) == expected.end())
                expected.push_back(name);
        }
    }
    ASSERT_EQ(expected.size(), 7u);

    std::vector<std::string> listed = {"stale"};
    VfsListFiles("common", listed, nullptr, -1);
    EXPECT_EQ(Sorted(listed), Sorted(expected));
    EXPECT_GE(listed.capacity(), 1024u);
}

TEST_F(VfsListing, ExtensionAndDepthLimit)
{
    WriteRealFile(m_Game / "common/a.txt", "");
    WriteRealFile(m_Game / "common/b.yml", "");
    WriteRealFile(m_Game / "common/A.TXT", "");
    WriteRealFile(m_Game / "common/txt", "");
    WriteRealFile(m_Game / "common/sub/c.txt", "");
    WriteRealFile(m_Game / "common/sub/deep/d.txt", "");

    struct SCase
    {
        const char* extension;
        int limit;
        std::vector<std::string> expected;
        int depthMessages;
    };
    const SCase cases[] = {
        {".txt", 0, {"a.txt"}, 0},
        {".txt", 1, {"a.txt", "sub/c.txt"}, 1},
        {".txt", 2, {"a.txt", "sub/c.txt", "sub/deep/d.txt"}, 0},
        {".txt", -1, {"a.txt", "sub/c.txt", "sub/deep/d.txt"}, 0},
        {nullptr, 0, {"A.TXT", "a.txt", "b.yml", "txt"}, 0},
        {".yml", -1, {"b.yml"}, 0},
        {".TXT", 0, {"A.TXT"}, 0},
    };
    for (const SCase& c : cases)
    {
        m_Log.Clear();
        std::vector<std::string> listed;
        VfsListFiles("common", listed, c.extension, c.limit);
        EXPECT_EQ(Sorted(listed), Sorted(c.expected)) << (c.extension ? c.extension : "null") << " " << c.limit;
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Reached max depth when enumerating files recursive: common/sub/deep"),
                  c.depthMessages)
            << m_Log.Dump();
    }

    std::vector<std::string> missing = {"stale"};
    VfsListFiles("no such folder", missing, nullptr, -1);
    EXPECT_TRUE(missing.empty());
}

TEST_F(VfsListing, SubfolderContentFollowsItsNameInEnumerationOrder)
{
    WriteRealFile(m_Game / "f/a.txt", "");
    WriteRealFile(m_Game / "f/m/x.txt", "");
    WriteRealFile(m_Game / "f/m/y.txt", "");
    WriteRealFile(m_Game / "f/z.txt", "");
    std::vector<std::string> listed;
    VfsListFiles("f", listed, nullptr, -1);
    // PhysicsFS enumerates in sorted order, so the subfolder's files sit between its neighbours.
    const std::vector<std::string> expected = {"a.txt", "m/x.txt", "m/y.txt", "z.txt"};
    EXPECT_EQ(listed, expected);
}

TEST_F(VfsListing, CacheKeepsListingsUntilCleared)
{
    WriteRealFile(m_Game / "common/a.txt", "");
    WriteRealFile(m_Game / "common/b.yml", "");
    std::vector<std::string> withExtension;
    std::vector<std::string> all;
    VfsListFilesCached("common", withExtension, ".txt", 0);
    VfsListFilesCached("common", all, nullptr, 0);
    EXPECT_EQ(Sorted(withExtension), std::vector<std::string>({"a.txt"}));
    EXPECT_EQ(Sorted(all), std::vector<std::string>({"a.txt", "b.yml"}));

    // Files added afterwards stay unseen: the cached listing does not walk the folders again.
    WriteRealFile(m_Game / "common/c.txt", "");
    std::vector<std::string> again = {"stale", "entries"};
    VfsListFilesCached("common", again, ".txt", 0);
    EXPECT_EQ(again, withExtension);
    VfsListFilesCached("common", again, ".txt", 1);
    EXPECT_EQ(Sorted(again), std::vector<std::string>({"a.txt", "c.txt"}));

    VfsClearListCache();
    VfsListFilesCached("common", again, ".txt", 0);
    EXPECT_EQ(Sorted(again), std::vector<std::string>({"a.txt", "c.txt"}));
}

TEST_F(VfsListing, CacheServesSeveralThreads)
{
    for (int index = 0; index < 20; ++index)
        WriteRealFile(m_Game / ("common/f" + std::to_string(index) + ".txt"), "");
    std::vector<std::vector<std::string>> results(8);
    std::vector<std::thread> threads;
    for (size_t index = 0; index < results.size(); ++index)
        threads.emplace_back([&results, index]() { VfsListFilesCached("common", results[index], ".txt", -1); });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::vector<std::string>& result : results)
    {
        EXPECT_EQ(result.size(), 20u);
        EXPECT_EQ(result, results[0]);
    }
}

TEST_F(VfsListing, ReplacedFolderListsOnlyTheModAndWhatLiesInFront)
{
    WriteRealFile(m_Game / "common/x/g.txt", "");
    WriteRealFile(m_Game / "common/y/h.txt", "");
    const fs::path mod = Folder("mod");
    WriteRealFile(mod / "common/x/m.txt", "");
    Mount(mod);
    VfsAddReplacePath("common/x", mod.string());

    std::vector<std::string> listed;
    VfsListFiles("common/x", listed, nullptr, 0);
    EXPECT_EQ(listed, std::vector<std::string>({"m.txt"}));
    VfsListFiles("common", listed, nullptr, -1);
    EXPECT_EQ(Sorted(listed), std::vector<std::string>({"x/m.txt", "y/h.txt"}));

    // Content mounted in front of the mod is still seen; the user folder behind it is not.
    WriteRealFile(m_User / "common/x/u.txt", "");
    const fs::path later = Folder("later");
    WriteRealFile(later / "common/x/l.txt", "");
    Mount(later);
    VfsListFiles("common/x", listed, nullptr, 0);
    EXPECT_EQ(Sorted(listed), std::vector<std::string>({"l.txt", "m.txt"}));

    // A pair whose entry is not mounted replaces nothing.
    VfsAddReplacePath("common/y", (m_Root / "never mounted").string());
    VfsListFiles("common/y", listed, nullptr, 0);
    EXPECT_EQ(listed, std::vector<std::string>({"h.txt"}));
}

TEST_F(VfsListing, DirectoriesWithPlainNamesOnly)
{
    Folder("game/gfx/models");
    Folder("game/gfx/textures");
    Folder("user/gfx/caf\xc3\xa9");
    WriteRealFile(m_Game / "gfx/file.txt", "");
    std::vector<std::string> folders = {"stale"};
    VfsListDirectories("gfx", folders);
    EXPECT_EQ(Sorted(folders), std::vector<std::string>({"models", "textures"}));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Invalid directoryname found: caf\xc3\xa9"), 1) << m_Log.Dump();

    // Files below such a folder are still listed.
    WriteRealFile(m_User / "gfx/caf\xc3\xa9/x.txt", "");
    std::vector<std::string> files;
    VfsListFiles("gfx", files, ".txt", -1);
    EXPECT_EQ(Sorted(files), std::vector<std::string>({"caf\xc3\xa9/x.txt", "file.txt"}));
}

TEST_F(VfsListing, DeleteDirectoryRemovesTheTreeFromTheWriteFolder)
{
    WriteRealFile(m_User / "save games/a.txt", "");
    WriteRealFile(m_User / "save games/old/b.txt", "");
    WriteRealFile(m_User / "save games/old/older/c.txt", "");
    Folder("user/save games/empty");
    WriteRealFile(m_Game / "save games/shipped.txt", "");
    VfsDeleteDirectory("save games");
    EXPECT_FALSE(fs::exists(m_User / "save games"));
    EXPECT_TRUE(fs::exists(m_Game / "save games/shipped.txt"));

    // The write folder itself is never emptied by a missing name.
    WriteRealFile(m_User / "settings.txt", "");
    VfsDeleteDirectory("");
    VfsDeleteDirectory("/");
    VfsDeleteDirectory(nullptr);
    EXPECT_TRUE(fs::exists(m_User / "settings.txt"));

    m_Log.Clear();
    VfsDeleteDirectory("never there");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, "Failed to delete directory 'never there': "), 1) << m_Log.Dump();
}

TEST_F(VfsListing, VirtualPathFromRealPath)
{
    RefreshSearchPathCache();
    std::string upper = m_Game.string();
    for (char& c : upper)
    {
        if (c == '/')
            c = '\\';
        else
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Case and separators of the real path do not matter.
    const std::string real = upper + "\\common\\x.txt";
    const char* found = VfsVirtualPathFromRealPath(real.c_str());
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found, "common\\x.txt");
    std::string virtualPath = found;
    EXPECT_FALSE(SanitizePathInPlace(virtualPath));
    EXPECT_EQ(virtualPath, "common/x.txt");

    const std::string exact = m_Game.string();
    EXPECT_STREQ(VfsVirtualPathFromRealPath(exact.c_str()), "");
    const std::string neighbour = m_Game.string() + "plus/common/x.txt";
    EXPECT_EQ(VfsVirtualPathFromRealPath(neighbour.c_str()), nullptr);
    EXPECT_EQ(VfsVirtualPathFromRealPath("common/x.txt"), nullptr);
    EXPECT_EQ(VfsVirtualPathFromRealPath("/elsewhere/x.txt"), nullptr);
    EXPECT_EQ(VfsVirtualPathFromRealPath(nullptr), nullptr);
}

TEST(VfsNames, FilterByWildcards)
{
    const std::vector<std::string> names = {"a.txt", "a.yml", "aXbYc", "acb", "abc", "b.txt", "a"};
    struct SCase
    {
        std::vector<std::string> patterns;
        std::vector<std::string> expected;
    };
    const SCase cases[] = {
        {{}, names},
        {{"*.txt"}, {"a.txt", "b.txt"}},
        {{"a*b*c"}, {"aXbYc", "abc"}},
        {{"abc"}, {"abc"}},
        {{"a*"}, {"a.txt", "a.yml", "aXbYc", "acb", "abc"}},
        {{"*"}, names},
        {{"*.txt", "a.*"}, {"a.txt", "a.txt", "a.yml", "b.txt"}},
    };
    for (const SCase& c : cases)
    {
        std::vector<std::string> out = {"kept"};
        FilterByWildcards(out, names, c.patterns);
        std::vector<std::string> expected = {"kept"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(Sorted(out), Sorted(expected)) << (c.patterns.empty() ? "none" : c.patterns[0]);
    }
}

TEST(VfsNames, SanitizePath)
{
    struct SCase
    {
        const char* in;
        const char* out;
        bool removed;
    };
    const SCase cases[] = {
        {"C:\\My:File?.txt", "c:/myfile.txt", true},
        {"Common\\X.txt", "common/x.txt", false},
        {"a<b>|\"c*", "abc", true},
        {"tab\there", "tabhere", true},
        {"caf\xc3\xa9.txt", "caf.txt", true},
        {"x:y", "x:y", false},
        {"ab:c", "abc", true},
        {"", "", false},
    };
    for (const SCase& c : cases)
    {
        std::string path = c.in;
        EXPECT_EQ(SanitizePathInPlace(path), c.removed) << c.in;
        EXPECT_EQ(path, c.out) << c.in;
    }
}
