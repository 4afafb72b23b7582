#include "files/virtualfilesystem.h"

#include "containers/qel_array.h"
#include "vfs_test_support.h"

#include <gtest/gtest.h>

#include <physfs.h>

#include <cstring>
#include <string>
#include <vector>

using namespace vfstest;

namespace
{
class VirtualFileSystem : public CVfsTest
{
protected:
    // The start-up layout: engine, shared library and game data beside the program's folder, then the user
    // folder as write folder.
    void MountStandardLayout()
    {
        Folder("bin");
        m_Engine = Folder("kestrom");
        m_Library = Folder("marrun");
        m_Game = Folder("game");
        m_User = Folder("user");
        const std::string base = (m_Root / "bin").string() + "/";
        static const char* const kEngine[] = {"../kestrom", nullptr};
        static const char* const kLibrary[] = {"../marrun", nullptr};
        static const char* const kGame[] = {"../game/", "../../game/", nullptr};
        MountFirstCandidate(base.c_str(), kEngine);
        MountFirstCandidate(base.c_str(), kLibrary);
        MountFirstCandidate(base.c_str(), kGame);
        ASSERT_TRUE(VfsSetUserDir(m_User.string().c_str()));
    }

    fs::path m_Engine;
    fs::path m_Library;
    fs::path m_Game;
    fs::path m_User;
};
}

TEST_F(VirtualFileSystem, DataFoldersAreSearchedGameFirstThenLibraryThenEngine)
{
    WriteRealFile(m_Root / "kestrom/common/all.txt", "engine");
    WriteRealFile(m_Root / "marrun/common/all.txt", "library");
    WriteRealFile(m_Root / "game/common/all.txt", "game");
    WriteRealFile(m_Root / "kestrom/common/two.txt", "engine");
    WriteRealFile(m_Root / "marrun/common/two.txt", "library");
    WriteRealFile(m_Root / "kestrom/common/one.txt", "engine");
    MountStandardLayout();

    EXPECT_EQ(ReadVirtual("common/all.txt"), "game");
    EXPECT_EQ(ReadVirtual("common/two.txt"), "library");
    EXPECT_EQ(ReadVirtual("common/one.txt"), "engine");
    EXPECT_EQ(VfsGetGameDataFolder(), m_Game.string());
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, "Mounted Data: " + m_Game.string()), 1) << m_Log.Dump();

    std::vector<std::string> searchPath;
    VfsGetSearchPath(searchPath);
    const std::vector<std::string> expected = {m_User.string(), m_Game.string(), m_Library.string(), m_Engine.string()};
    EXPECT_EQ(searchPath, expected);
    // The list is appended to, not replaced.
    VfsGetSearchPath(searchPath);
    EXPECT_EQ(searchPath.size(), 8u);
}

TEST_F(VirtualFileSystem, GameFolderCandidatesAreTriedInOrder)
{
    static const char* const kGame[] = {"../game/", "../../game/", nullptr};
    const fs::path deep = Folder("a/b/bin");
    const fs::path game = Folder("a/game");
    MountFirstCandidate((deep.string() + "/").c_str(), kGame);
    EXPECT_EQ(VfsGetGameDataFolder(), game.string());
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, "Mounted Data: " + game.string()), 1) << m_Log.Dump();

    const fs::path lonely = Folder("lonely/bin");
    MountFirstCandidate(lonely.string().c_str(), kGame);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, "Failed to mount game dir from candidates: ../game/, ../../game/"), 1)
        << m_Log.Dump();
    EXPECT_EQ(VfsGetGameDataFolder(), game.string());
}

TEST_F(VirtualFileSystem, UserFolderBeforeGameAndArchiveBeforeUserFolder)
{
    WriteRealFile(m_Root / "game/common/x.txt", "game");
    WriteRealFile(m_Root / "user/common/x.txt", "user");
    WriteRealFile(m_Root / "user/common/y.txt", "user");
    WriteRealFile(m_Root / "packed/common/y.txt", "archive");
    ASSERT_TRUE(MakeZip(m_Root / "dravik.qel", m_Root / "packed"));
    MountStandardLayout();
    Mount(m_Root / "dravik.qel");

    EXPECT_EQ(ReadVirtual("common/x.txt"), "user");
    EXPECT_EQ(ReadVirtual("common/y.txt"), "archive");
    EXPECT_EQ(VfsGetRealDir("common/y.txt"), (m_Root / "dravik.qel").string());
    EXPECT_EQ(VfsGetRealDir("common/missing.txt"), "");
    EXPECT_TRUE(VfsExists("common/y.txt"));
    EXPECT_FALSE(VfsExists(""));
    EXPECT_FALSE(VfsExists(nullptr));
    EXPECT_FALSE(VfsExists("Common/y.txt"));  // letter case counts
}

TEST_F(VirtualFileSystem, WritesCreateTheirFoldersInTheWriteFolder)
{
    MountStandardLayout();
    {
        ScopedVfsFile file("save games/a/b.txt", VFS_MODE_WRITE);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_TRUE(file.WriteText(std::string("first")));
        EXPECT_TRUE(file.WriteText(std::string()));
    }
    EXPECT_EQ(ReadRealFile(m_User / "save games/a/b.txt"), "first");
    {
        ScopedVfsFile file("save games/a/b.txt", VFS_MODE_APPEND);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_TRUE(file.WriteText(std::string(" second")));
        EXPECT_TRUE(file.Flush());
    }
    EXPECT_EQ(ReadRealFile(m_User / "save games/a/b.txt"), "first second");
    {
        ScopedVfsFile file("save games/a/b.txt", VFS_MODE_WRITE);
        EXPECT_TRUE(file.WriteText(std::string("over")));
    }
    EXPECT_EQ(ReadVirtual("save games/a/b.txt"), "over");
    // A write never lands in a data folder.
    EXPECT_FALSE(fs::exists(m_Game / "save games"));
}

TEST_F(VirtualFileSystem, WritesCannotLeaveTheWriteFolder)
{
    MountStandardLayout();
    const char* const kEscapes[] = {"../escaped.txt", "save/../../escaped.txt", "..", "a\\..\\..\\escaped.txt"};
    for (const char* path : kEscapes)
    {
        EXPECT_EQ(VfsOpenFile(path, VFS_MODE_WRITE), nullptr) << path;
        EXPECT_EQ(VfsOpenFile(path, VFS_MODE_APPEND), nullptr) << path;
    }
    EXPECT_FALSE(fs::exists(m_Root / "escaped.txt"));
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_Root))
        EXPECT_EQ(entry.path().filename().string().find("escaped"), std::string::npos) << entry.path();

    // A leading '/' is the root of the virtual tree, which for writing is the write folder.
    SVfsHandle* rooted = VfsOpenFile("/rooted.txt", VFS_MODE_WRITE);
    ASSERT_NE(rooted, nullptr);
    VfsCloseFile(rooted);
    EXPECT_TRUE(fs::exists(m_User / "rooted.txt"));
}

TEST_F(VirtualFileSystem, WithoutWriteFolderNothingIsWritten)
{
    EXPECT_FALSE(VfsSetUserDir((m_Root / "does/not/exist").string().c_str()));
    EXPECT_FALSE(VfsSetUserDir(""));
    EXPECT_FALSE(VfsSetUserDir(nullptr));
    EXPECT_EQ(VfsOpenFile("x.txt", VFS_MODE_WRITE), nullptr);
    CQelArray<uint8_t> bytes;
    bytes.Resize(3);
    EXPECT_FALSE(VfsWriteFileToDisk("x.txt", bytes, false));
    EXPECT_FALSE(VfsWriteFileToDisk("x.txt", bytes, true));
}

TEST_F(VirtualFileSystem, OpenFailuresAreLoggedExceptForLogFiles)
{
    MountStandardLayout();
    m_Log.Clear();
    EXPECT_EQ(VfsOpenFile("logs/x.log", VFS_MODE_READ), nullptr);
    EXPECT_EQ(m_Log.GetLines().size(), 0u) << m_Log.Dump();

    EXPECT_EQ(VfsOpenFile("common/x.txt", VFS_MODE_READ), nullptr);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not open file: common/x.txt, error: "), 1) << m_Log.Dump();

    // An unknown mode opens nothing and leaves the lock free for the next open.
    m_Log.Clear();
    EXPECT_EQ(VfsOpenFile("common/x.txt", 3), nullptr);
    EXPECT_EQ(VfsOpenFile("common/x.txt", -1), nullptr);
    EXPECT_EQ(m_Log.GetLines().size(), 0u);
    SVfsHandle* handle = VfsOpenFile("fine.txt", VFS_MODE_WRITE);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(handle->m_Writing);
    VfsCloseFile(handle);
    VfsCloseFile(nullptr);
    handle = VfsOpenFile("fine.txt", VFS_MODE_READ);
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(handle->m_Writing);
    VfsCloseFile(handle);
}

TEST_F(VirtualFileSystem, SeekFromStartCurrentAndEnd)
{
    MountStandardLayout();
    WriteRealFile(m_User / "seek.txt", "0123456789");
    SVfsHandle* handle = VfsOpenFile("seek.txt", VFS_MODE_READ);
    ASSERT_NE(handle, nullptr);
    char c = 0;
    EXPECT_TRUE(VfsSeek(handle, 3, 0));
    EXPECT_TRUE(VfsSeek(handle, 2, 1));
    ASSERT_EQ(PHYSFS_readBytes(handle->m_File, &c, 1), 1);
    EXPECT_EQ(c, '5');
    EXPECT_TRUE(VfsSeek(handle, -1, 2));
    ASSERT_EQ(PHYSFS_readBytes(handle->m_File, &c, 1), 1);
    EXPECT_EQ(c, '9');
    EXPECT_FALSE(VfsSeek(handle, -20, 2));
    EXPECT_FALSE(VfsSeek(nullptr, 0, 0));
    VfsCloseFile(handle);
}

TEST_F(VirtualFileSystem, RealPathWithAndWithoutLeadingSlash)
{
    MountStandardLayout();
    WriteRealFile(m_Game / "common/x.txt", "x");
    std::string real;
    ASSERT_TRUE(VfsGetRealPath("/common/x.txt", real));
    EXPECT_EQ(real, m_Game.string() + "/common/x.txt");
    ASSERT_TRUE(VfsGetRealPath("common/x.txt", real));
    EXPECT_EQ(real, m_Game.string() + "/common/x.txt");
    EXPECT_FALSE(VfsGetRealPath("common/none.txt", real));
}

TEST_F(VirtualFileSystem, RenameMovesFilesOfTheWriteFolderOnly)
{
    MountStandardLayout();
    WriteRealFile(m_User / "save games/a.zarn", "save");
    EXPECT_TRUE(VfsRenameFile("save games/a.zarn", "b.zarn"));
    EXPECT_FALSE(fs::exists(m_User / "save games/a.zarn"));
    EXPECT_EQ(ReadRealFile(m_User / "save games/b.zarn"), "save");

    // Two components replace the folder and the name.
    Folder("user/old games");
    EXPECT_TRUE(VfsRenameFile("save games/b.zarn", "old games/c.zarn"));
    EXPECT_EQ(ReadRealFile(m_User / "old games/c.zarn"), "save");

    struct SRefused
    {
        const char* path;
        const char* newName;
    };
    WriteRealFile(m_User / "save games/k.zarn", "keep");
    WriteRealFile(m_User / "save games/taken.zarn", "other");
    WriteRealFile(m_Game / "common/game.txt", "game");
    const SRefused refused[] = {
        {"save games/k.zarn", "x/y/z.zarn"},         // more components than the virtual path
        {"save games/k.zarn", "../k.zarn"},          // climbs out of its folder
        {"save games/k.zarn", "../../k.zarn"},       // out of the write folder
        {"save games/k.zarn", "/tmp/k.zarn"},        // absolute
        {"save games/k.zarn", "taken.zarn"},         // the new name exists
        {"save games/k.zarn", ""},                   // no name
        {"save games/none.zarn", "n.zarn"},          // no such file
        {"common/game.txt", "renamed.txt"},          // a file of the game data folder
        {"save games/k.zarn", "missing dir/k.zarn"}  // the rename itself fails
    };
    for (const SRefused& r : refused)
        EXPECT_FALSE(VfsRenameFile(r.path, r.newName)) << r.path << " -> " << r.newName;
    EXPECT_EQ(ReadRealFile(m_User / "save games/k.zarn"), "keep");
    EXPECT_EQ(ReadRealFile(m_User / "save games/taken.zarn"), "other");
    EXPECT_EQ(ReadRealFile(m_Game / "common/game.txt"), "game");
    EXPECT_FALSE(fs::exists(m_Root / "k.zarn"));
    EXPECT_FALSE(fs::exists(m_Game / "common/renamed.txt"));
}

TEST_F(VirtualFileSystem, WriteFileToDiskStaysInItsFolder)
{
    MountStandardLayout();
    CQelArray<uint8_t> bytes;
    bytes.Resize(4);
    std::memcpy(bytes.GetData(), "a\nb\0", 4);
    EXPECT_TRUE(VfsWriteFileToDisk("maps/new/data.bin", bytes, false));
    EXPECT_EQ(ReadRealFile(m_User / "maps/new/data.bin"), std::string("a\nb\0", 4));
    EXPECT_TRUE(VfsWriteFileToDisk("common/edited.txt", bytes, true));
    EXPECT_EQ(ReadRealFile(m_Game / "common/edited.txt").size(), 4u);

    CQelArray<uint8_t> empty;
    EXPECT_TRUE(VfsWriteFileToDisk("empty.bin", empty, false));
    EXPECT_TRUE(fs::exists(m_User / "empty.bin"));

    const char* const kRefused[] = {"../outside.bin", "a/../../outside.bin", "/tmp/dravik_outside.bin", "", nullptr};
    for (const char* name : kRefused)
        EXPECT_FALSE(VfsWriteFileToDisk(name, bytes, false)) << (name ? name : "null");
    EXPECT_FALSE(fs::exists(m_Root / "outside.bin"));
    EXPECT_FALSE(fs::exists("/tmp/dravik_outside.bin"));

    // A folder in the way of the file: the open fails and says so.
    Folder("user/blocked.bin");
    EXPECT_FALSE(VfsWriteFileToDisk("blocked.bin", bytes, false));
}

TEST_F(VirtualFileSystem, DataFolderMountedLaterStaysBeforeTheGameFolder)
{
    MountStandardLayout();
    const fs::path dlc = Folder("dlc/one");
    WriteRealFile(dlc / "common/x.txt", "dlc");
    VfsMountDataFolder(dlc.string(), ".");
    EXPECT_EQ(VfsGetGameDataFolder(), m_Game.string());
    RefreshSearchPathCache();
    EXPECT_EQ(ReadVirtual("common/x.txt"), "dlc");

    VfsMountDataFolder((m_Root / "missing").string(), ".");
    EXPECT_EQ(VfsGetGameDataFolder(), m_Game.string());
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, "Failed to mount game dir from candidates: ."), 1) << m_Log.Dump();
}

TEST_F(VirtualFileSystem, ShutdownForgetsEverything)
{
    MountStandardLayout();
    VfsAddReplacePath("common/x", m_Game.string());
    EXPECT_TRUE(VfsShutdown());
    std::vector<std::string> searchPath;
    VfsGetSearchPath(searchPath);
    EXPECT_TRUE(searchPath.empty());
    EXPECT_EQ(VfsGetGameDataFolder(), "");
    EXPECT_FALSE(VfsShutdown());
    ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
    EXPECT_FALSE(VfsExists("common"));
}

TEST_F(VirtualFileSystem, BaseDirIsTheProgramsFolderWhileSetUp)
{
    const std::string base = VfsGetBaseDir();
    ASSERT_FALSE(base.empty());
    EXPECT_EQ(base.back(), '/');
    EXPECT_TRUE(fs::equivalent(fs::path(base), fs::read_symlink("/proc/self/exe").parent_path())) << base;
    EXPECT_TRUE(VfsShutdown());
    EXPECT_EQ(VfsGetBaseDir(), "");
    ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
}

TEST(VirtualFileSystemNotStarted, OpeningOrMakingFoldersBeforeTheStartDoesNothing)
{
    ASSERT_FALSE(VfsExists("logs"));
    EXPECT_EQ(VfsOpenFile("logs/telemetry.log", VFS_MODE_WRITE), nullptr);
    EXPECT_EQ(VfsOpenFile("logs/telemetry.log", VFS_MODE_APPEND), nullptr);
    EXPECT_EQ(VfsOpenFile("common/x.txt", VFS_MODE_READ), nullptr);
    VfsCreateFolderChain("oos/folder/file.txt");
}

TEST(VirtualFileSystemNotStarted, ListingsBeforeTheStartAreEmpty)
{
    ASSERT_FALSE(PHYSFS_isInit());
    std::vector<std::string> names = {"left over"};
    VfsListFiles("common", names, ".txt", -1);
    EXPECT_TRUE(names.empty());
    names = {"left over"};
    VfsListDirectories("common", names);
    EXPECT_TRUE(names.empty());
}
