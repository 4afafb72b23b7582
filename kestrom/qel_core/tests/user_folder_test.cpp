#include "files/virtualfilesystem.h"
#include "vfs_test_support.h"

#include <gtest/gtest.h>

#include <physfs.h>

#include <cstdlib>
#include <optional>

using namespace vfstest;

namespace
{
// Points XDG_DATA_HOME somewhere for one test and puts the old value back.
class CScopedDataHome
{
public:
    explicit CScopedDataHome(const std::string& value)
    {
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            m_Old = old;
        ::setenv("XDG_DATA_HOME", value.c_str(), 1);
    }
    ~CScopedDataHome()
    {
        if (m_Old)
            ::setenv("XDG_DATA_HOME", m_Old->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }

private:
    std::optional<std::string> m_Old;
};

class UserFolder : public CVfsTest
{
protected:
    void SetUp() override
    {
        CVfsTest::SetUp();
        m_Game = Folder("game");
        m_DataHome = Folder("xdg");
        Mount(m_Game);
    }

    std::string WriteFolder()
    {
        const char* folder = PHYSFS_getWriteDir();
        return folder ? folder : "";
    }

    fs::path m_Game;
    fs::path m_DataHome;
};
}

TEST_F(UserFolder, OptionFolderIsCreatedWhole)
{
    CScopedDataHome dataHome(m_DataHome.string());
    const std::string option = (m_Root / "new/user").string();
    EXPECT_EQ(SetupUserDirectory(option.c_str(), "Dravik"), 0);
    EXPECT_TRUE(fs::is_directory(option));
}

TEST_F(UserFolder, OptionWinsAndItsParentsAreCreated)
{
    CScopedDataHome dataHome(m_DataHome.string());
    WriteRealFile(m_Game / "userdir.txt", "./from file");
    const std::string option = (m_Root / "option/a/b/").string();
    EXPECT_EQ(SetupUserDirectory(option.c_str(), "Dravik"), 0);
    EXPECT_EQ(WriteFolder(), option);
    EXPECT_FALSE(fs::exists(m_Game / "from file"));
    ScopedVfsFile file("settings.txt", VFS_MODE_WRITE);
    EXPECT_TRUE(file.WriteText(std::string("x")));
    EXPECT_TRUE(fs::exists(m_Root / "option/a/b/settings.txt"));

    std::vector<std::string> searchPath;
    VfsGetSearchPath(searchPath);
    ASSERT_FALSE(searchPath.empty());
    EXPECT_EQ(searchPath[0], option);
}

TEST_F(UserFolder, FolderThatCannotBeMadeEndsTheProgramWithItsMessage)
{
    CScopedDataHome dataHome(m_DataHome.string());
    struct SCase
    {
        std::string option;
        std::string folderInMessage;
    };
    // A folder below a plain file can never be made.
    WriteRealFile(m_Root / "a file", "");
    const SCase cases[] = {
        {(m_Root / "a file/below").string(), (m_Root / "a file/below").string()},
        {"", ""},
    };
    for (const SCase& c : cases)
    {
        int exitCode = 0;
        const std::string message =
            CaptureDebugOutput([&] { exitCode = SetupUserDirectory(c.option.c_str(), "Dravik"); });
        EXPECT_EQ(exitCode, USER_FOLDER_EXIT_CODE) << c.option;
        EXPECT_NE(message.find("Could not create or read directory: " + c.folderInMessage), std::string::npos)
            << message;
        EXPECT_EQ(WriteFolder(), "");
    }
    EXPECT_NE(USER_FOLDER_EXIT_CODE, 0);
}

TEST_F(UserFolder, UserDirFileWithLeadingDotNamesAFolderBesideIt)
{
    CScopedDataHome dataHome(m_DataHome.string());
    WriteRealFile(m_Game / "userdir.txt", "  ./mine \r\n");
    bool cannotCreate = true;
    EXPECT_EQ(ReadUserDirFile(&cannotCreate), m_Game.string() + "/mine");
    EXPECT_FALSE(cannotCreate);
    EXPECT_TRUE(fs::is_directory(m_Game / "mine"));

    // An existing folder is accepted as it is.
    EXPECT_EQ(ReadUserDirFile(nullptr), m_Game.string() + "/mine");
    EXPECT_EQ(SetupUserDirectory(nullptr, "Dravik"), 0);
    EXPECT_EQ(WriteFolder(), m_Game.string() + "/mine");
}

TEST_F(UserFolder, UserDirFileIsCutAt511BytesBeforeTrimming)
{
    WriteRealFile(m_Game / "userdir.txt", "./mine" + std::string(600, ' ') + "tail");
    EXPECT_EQ(ReadUserDirFile(nullptr), m_Game.string() + "/mine");

    const fs::path absolute = Folder("absolute");
    // Lines are not split: the second line is part of the folder's name.
    WriteRealFile(m_Game / "userdir.txt", "\t" + absolute.string() + "/\nsecond\n");
    bool cannotCreate = true;
    EXPECT_EQ(ReadUserDirFile(&cannotCreate), absolute.string() + "/\nsecond");
    EXPECT_FALSE(cannotCreate);

    // The text ends at a zero byte.
    WriteRealFile(m_Game / "userdir.txt", std::string("./a\0./b", 7));
    EXPECT_EQ(ReadUserDirFile(nullptr), m_Game.string() + "/a");
}

TEST_F(UserFolder, UserDirFileWithoutExistingParentEndsTheProgram)
{
    WriteRealFile(m_Game / "userdir.txt", "./no parent/mine");
    bool cannotCreate = false;
    std::string folder = "unchanged";
    std::string message = CaptureDebugOutput([&] { folder = ReadUserDirFile(&cannotCreate); });
    EXPECT_EQ(folder, "");
    EXPECT_TRUE(cannotCreate);
    EXPECT_NE(message.find("Could not create or read directory: " + m_Game.string() + "/no parent/mine"),
              std::string::npos)
        << message;

    int exitCode = 0;
    message = CaptureDebugOutput([&] { exitCode = SetupUserDirectory(nullptr, "Dravik"); });
    EXPECT_EQ(exitCode, USER_FOLDER_EXIT_CODE);
    EXPECT_NE(message.find("Could not create or read directory"), std::string::npos);
    EXPECT_EQ(WriteFolder(), "");
    EXPECT_FALSE(fs::exists(m_DataHome / "Corvane Interactive"));
}

TEST_F(UserFolder, BlankOrMissingUserDirFileFallsBackToTheDocumentsFolder)
{
    CScopedDataHome dataHome(m_DataHome.string());
    const std::string expected = (m_DataHome / "Corvane Interactive/Dravik").string();

    WriteRealFile(m_Game / "userdir.txt", " \t\r\n ");
    EXPECT_EQ(ReadUserDirFile(nullptr), "");
    EXPECT_EQ(SetupUserDirectory(nullptr, "Dravik"), 0);
    EXPECT_EQ(WriteFolder(), expected);
    EXPECT_TRUE(fs::is_directory(expected));

    fs::remove(m_Game / "userdir.txt");
    EXPECT_EQ(ReadUserDirFile(nullptr), "");
    EXPECT_EQ(GetDocumentsGameFolder("QelEditor"), (m_DataHome / "Corvane Interactive/QelEditor").string());
    EXPECT_TRUE(fs::is_directory(m_DataHome / "Corvane Interactive/QelEditor"));
}

TEST_F(UserFolder, DocumentsFolderThatCannotBeMadeEndsTheProgram)
{
    WriteRealFile(m_Root / "blocking file", "");
    CScopedDataHome dataHome((m_Root / "blocking file/share").string());
    EXPECT_EQ(GetDocumentsGameFolder("Dravik"), "");
    int exitCode = 0;
    const std::string message = CaptureDebugOutput([&] { exitCode = SetupUserDirectory(nullptr, "Dravik"); });
    EXPECT_EQ(exitCode, USER_FOLDER_EXIT_CODE);
    EXPECT_NE(message.find("Could not create or read directory"), std::string::npos);
}

TEST_F(UserFolder, StartupMountsArchiveBeforeUserFolder)
{
    ASSERT_TRUE(VfsShutdown());
    WriteRealFile(m_Root / "packed/common/x.txt", "archive");
    ASSERT_TRUE(MakeZip(m_Root / "dravik.qel", m_Root / "packed"));
    const fs::path user = Folder("user");
    WriteRealFile(user / "common/x.txt", "user");
    WriteRealFile(user / "common/y.txt", "user");

    const std::string archive = (m_Root / "dravik.qel").string();
    EXPECT_EQ(StartupMountFileSystem(user.string().c_str(), "Dravik", archive.c_str()), 0);
    std::vector<std::string> searchPath;
    VfsGetSearchPath(searchPath);
    ASSERT_GE(searchPath.size(), 2u);
    EXPECT_EQ(searchPath[0], archive);
    EXPECT_EQ(searchPath[1], user.string());
    EXPECT_EQ(ReadVirtual("common/x.txt"), "archive");
    EXPECT_EQ(ReadVirtual("common/y.txt"), "user");
    EXPECT_EQ(WriteFolder(), user.string());

    // A missing archive mounts nothing and start-up goes on.
    ASSERT_TRUE(VfsShutdown());
    EXPECT_EQ(StartupMountFileSystem(user.string().c_str(), "Dravik", (m_Root / "none.qel").string().c_str()), 0);
    searchPath.clear();
    VfsGetSearchPath(searchPath);
    ASSERT_FALSE(searchPath.empty());
    EXPECT_EQ(searchPath[0], user.string());
}
