#include "platform_file_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
// A folder that stands in for PATH while the test runs, holding a stand-in "zenity" script when one is given.
class CFakeDialogPath
{
public:
    explicit CFakeDialogPath(const std::string& script)
    {
        m_Folder = fs::temp_directory_path() /
                   ("dravik_dialog_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_Folder);
        fs::create_directories(m_Folder);
        if (!script.empty())
        {
            std::ofstream(m_Folder / "zenity") << "#!/bin/sh\n" << script;
            fs::permissions(m_Folder / "zenity", fs::perms::owner_all);
        }
        if (const char* old = std::getenv("PATH"))
            m_OldPath = old;
        ::setenv("PATH", m_Folder.c_str(), 1);
    }
    ~CFakeDialogPath()
    {
        if (m_OldPath)
            ::setenv("PATH", m_OldPath->c_str(), 1);
        else
            ::unsetenv("PATH");
        fs::remove_all(m_Folder);
    }

    const fs::path& GetFolder() const { return m_Folder; }

private:
    fs::path m_Folder;
    std::optional<std::string> m_OldPath;
};

std::string ReadText(const fs::path& path)
{
    std::ifstream stream(path);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}
}

TEST(PlatformFileDialog, AnswersAndArguments)
{
    const fs::path arguments =
        fs::temp_directory_path() /
        ("dravik_dialog_arguments_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    CFakeDialogPath fake("printf '%s|' \"$@\" > '" + arguments.string() + "'\nprintf '/home/a b/file.txt\\n'\n");
    std::string path = "before";
    EXPECT_EQ(PlatformShowFileOpenDialog(path, false), EFileDialogResult::Chosen);
    EXPECT_EQ(path, "/home/a b/file.txt");
    EXPECT_EQ(ReadText(arguments), "--file-selection|");

    EXPECT_EQ(PlatformShowFileOpenDialog(path, true), EFileDialogResult::Chosen);
    EXPECT_EQ(ReadText(arguments), "--file-selection|--directory|");
    fs::remove(arguments);
}

TEST(PlatformFileDialog, CancelFailureAndOddAnswersLeaveThePath)
{
    struct SCase
    {
        const char* m_Script;
        EFileDialogResult m_Result;
    };
    const SCase cases[] = {
        {"exit 1\n", EFileDialogResult::Cancelled},  {"echo '/x'\nexit 5\n", EFileDialogResult::Failed},
        {"exit 0\n", EFileDialogResult::Failed},     {"printf '/a\\n/b\\n'\n", EFileDialogResult::Failed},
        {"kill -9 $$\n", EFileDialogResult::Failed},
    };
    for (const SCase& c : cases)
    {
        CFakeDialogPath fake(c.m_Script);
        std::string path = "unchanged";
        EXPECT_EQ(PlatformShowFileOpenDialog(path, false), c.m_Result) << c.m_Script;
        EXPECT_EQ(path, "unchanged") << c.m_Script;
    }
}

TEST(PlatformFileDialog, MissingProgram)
{
    CFakeDialogPath fake("");
    std::string path = "unchanged";
    EXPECT_EQ(PlatformShowFileOpenDialog(path, true), EFileDialogResult::NotInstalled);
    EXPECT_EQ(path, "unchanged");
}

TEST(PlatformFileDialog, LongAnswersAreReadWithoutBlocking)
{
    // Far more than a pipe holds: the dialog must be able to finish writing.
    CFakeDialogPath fake("i=0\nwhile [ $i -lt 20000 ]; do printf "
                         "'/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'; i=$((i+1)); done\n");
    std::string path = "unchanged";
    EXPECT_EQ(PlatformShowFileOpenDialog(path, false), EFileDialogResult::Failed);
    EXPECT_EQ(path, "unchanged");
}
