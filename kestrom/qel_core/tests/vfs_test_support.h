// Shared set-up of the file-system tests: a fresh temporary folder per test, PhysicsFS initialised for the test
// and shut down after it (PhysicsFS is process-wide), and a logger that keeps every line.
#pragma once

#include "containers/qel_array.h"
#include "files/virtualfilesystem.h"
#include "platform_process.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace vfstest
{
namespace fs = std::filesystem;

// Runs a program with an argument vector and waits for it; true when it exited with 0.
inline bool Run(const std::vector<std::string>& arguments)
{
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    int exitCode = -1;
    return PlatformStartProcess(argv.data(), true, &exitCode) && exitCode == 0;
}

// Packs the contents of a folder into a ZIP archive with the zip program, paths relative to the folder.
inline bool MakeZip(const fs::path& archive, const fs::path& folder)
{
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    const bool made = Run({"zip", "-q", "-r", archive.string(), "."});
    fs::current_path(previous);
    return made;
}

// The files under a folder, relative to it, as the find program lists them.
inline std::vector<std::string> FindFiles(const fs::path& folder, const fs::path& scratch)
{
    const fs::path listing = scratch / "find_output.txt";
    std::vector<std::string> names;
    if (!Run({"find", folder.string(), "-type", "f", "-fprintf", listing.string(), "%P\\n"}))
        return names;
    std::istringstream lines(ReadRealFile(listing));
    for (std::string line; std::getline(lines, line);)
    {
        if (!line.empty())
            names.push_back(line);
    }
    return names;
}

inline std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

class CVfsTest : public ::testing::Test
{
protected:
    // The logger is installed before the file system starts and removed after it has shut down.
    void SetUp() override { ASSERT_TRUE(InitVirtualFileSystem(nullptr, false)); }
    void TearDown() override { VfsShutdown(); }

    // A real folder under the test's root, created.
    fs::path Folder(const std::string& relative)
    {
        const fs::path folder = m_Root / relative;
        fs::create_directories(folder);
        return folder;
    }

    void Mount(const fs::path& folder)
    {
        const std::string text = folder.string();
        const char* paths[] = {text.c_str()};
        MountArchives(paths, 1);
    }

    // The content of a virtual file read through the file system; "<missing>" when it cannot be opened.
    std::string ReadVirtual(const char* path)
    {
        ScopedVfsFile file(path, VFS_MODE_READ);
        CQelArray<uint8_t> bytes;
        if (!file.IsOpen() || !file.ReadAll(bytes))
            return "<missing>";
        return std::string(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize()));
    }

    CScopedTempDir m_TempDir{"dravik_vfs"};
    const fs::path m_Root = m_TempDir.GetPath();
    CScopedRecordingLogger m_Log;
};

// A game folder mounted for reading and a user folder as the write folder.
class CVfsGameAndUserTest : public CVfsTest
{
protected:
    void SetUp() override
    {
        CVfsTest::SetUp();
        m_Game = Folder("game");
        m_User = Folder("user");
        Mount(m_Game);
        ASSERT_TRUE(VfsSetUserDir(m_User.string().c_str()));
    }

    fs::path m_Game;
    fs::path m_User;
};
}
