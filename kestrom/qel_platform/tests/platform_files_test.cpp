#include "platform_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace
{
// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class CTempFolder
{
public:
    CTempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "dravik_platform_XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        m_Path = pattern;
    }
    ~CTempFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_Path, ignored);
    }
    std::string Sub(const char* name) const { return m_Path + "/" + name; }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

// Sets or clears an environment variable for one test and puts the old value back afterwards.
class CScopedEnv
{
public:
    CScopedEnv(const char* name, const char* value) : m_Name(name)
    {
        if (const char* old = std::getenv(name))
            m_Old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~CScopedEnv()
    {
        if (m_Old)
            ::setenv(m_Name.c_str(), m_Old->c_str(), 1);
        else
            ::unsetenv(m_Name.c_str());
    }

private:
    std::string m_Name;
    std::optional<std::string> m_Old;
};

void WriteFile(const std::string& path, const char* text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}
}  // namespace

TEST(PlatformFiles, CreateFolderReportsCreatedExistsAndFailed)
{
    CTempFolder temp;
    const std::string folder = temp.Sub("a");
    EXPECT_EQ(PlatformCreateFolder(folder.c_str()), EPlatformCreateFolderResult::Created);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(PlatformCreateFolder(folder.c_str()), EPlatformCreateFolderResult::Exists);

    // A missing parent, a file in the way and an empty path all fail.
    EXPECT_EQ(PlatformCreateFolder(temp.Sub("missing/b").c_str()), EPlatformCreateFolderResult::Failed);
    WriteFile(temp.Sub("file"), "x");
    EXPECT_EQ(PlatformCreateFolder(temp.Sub("file").c_str()), EPlatformCreateFolderResult::Failed);
    EXPECT_EQ(PlatformCreateFolder(""), EPlatformCreateFolderResult::Failed);
    EXPECT_EQ(PlatformCreateFolder(nullptr), EPlatformCreateFolderResult::Failed);
}

TEST(PlatformFiles, DocumentsFolderFollowsXdgDataHome)
{
    {
        CScopedEnv xdg("XDG_DATA_HOME", "/srv/data/");
        EXPECT_EQ(PlatformGetDocumentsFolder(), "/srv/data");
    }
    struct SCase
    {
        const char* xdg;  // nullptr: unset
        const char* home;
        const char* expected;
    };
    // Unset, empty and relative values all fall back to the home folder.
    static const SCase kCases[] = {
        {nullptr, "/home/tester", "/home/tester/.local/share"},
        {"", "/home/tester/", "/home/tester/.local/share"},
        {"relative/data", "/home/tester", "/home/tester/.local/share"},
        {nullptr, "/", "/.local/share"},
    };
    for (const SCase& c : kCases)
    {
        CScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        CScopedEnv home("HOME", c.home);
        EXPECT_EQ(PlatformGetDocumentsFolder(), c.expected) << (c.xdg ? c.xdg : "(unset)") << " " << c.home;
    }
}

TEST(PlatformFiles, DocumentsFolderWithoutHomeUsesTheUserDatabase)
{
    CScopedEnv xdg("XDG_DATA_HOME", nullptr);
    CScopedEnv home("HOME", nullptr);
    const std::string folder = PlatformGetDocumentsFolder();
    if (folder.empty())
        GTEST_SKIP() << "the current user has no entry in the user database";
    EXPECT_EQ(folder.front(), '/');
    EXPECT_TRUE(folder.ends_with("/.local/share")) << folder;
}

TEST(PlatformFiles, RenameMovesAndReplaces)
{
    CTempFolder temp;
    WriteFile(temp.Sub("from"), "new");
    WriteFile(temp.Sub("to"), "old");
    ASSERT_TRUE(PlatformRenamePath(temp.Sub("from").c_str(), temp.Sub("to").c_str()));
    EXPECT_FALSE(fs::exists(temp.Sub("from")));
    std::ifstream in(temp.Sub("to"));
    std::string text;
    in >> text;
    EXPECT_EQ(text, "new");

    EXPECT_FALSE(PlatformRenamePath(temp.Sub("missing").c_str(), temp.Sub("other").c_str()));
    EXPECT_FALSE(PlatformRenamePath(nullptr, temp.Sub("other").c_str()));
}

TEST(PlatformFiles, FullPathResolvesDotsAndMissingPathsFail)
{
    CTempFolder temp;
    fs::create_directory(temp.Sub("a"));
    std::string expected;
    ASSERT_TRUE(PlatformGetFullPath(temp.Path().c_str(), expected));
    EXPECT_EQ(expected.front(), '/');

    std::string full;
    ASSERT_TRUE(PlatformGetFullPath((temp.Path() + "/a/./../a/").c_str(), full));
    EXPECT_EQ(full, expected + "/a");

    std::string untouched = "keep";
    EXPECT_FALSE(PlatformGetFullPath(temp.Sub("missing").c_str(), untouched));
    EXPECT_FALSE(PlatformGetFullPath("", untouched));
    EXPECT_EQ(untouched, "keep");
}

TEST(PlatformFiles, FileStatusGivesKindSizeAndTime)
{
    CTempFolder temp;
    WriteFile(temp.Sub("f"), "12345");
    const fs::file_time_type stamp = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(temp.Sub("f"), stamp);

    SPlatformFileStatus status;
    ASSERT_TRUE(PlatformGetFileStatus(temp.Sub("f").c_str(), status));
    EXPECT_FALSE(status.m_IsFolder);
    EXPECT_EQ(status.m_Size, 5);
    const auto expectedSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(stamp).time_since_epoch())
            .count();
    EXPECT_EQ(status.m_ModifiedSeconds, expectedSeconds);

    ASSERT_TRUE(PlatformGetFileStatus(temp.Path().c_str(), status));
    EXPECT_TRUE(status.m_IsFolder);

    EXPECT_TRUE(PlatformPathExists(temp.Sub("f").c_str()));
    EXPECT_FALSE(PlatformPathExists(temp.Sub("missing").c_str()));
    EXPECT_FALSE(PlatformPathExists(""));
}
