// Shared set-up of the content tests: a fresh temporary folder with a game folder mounted and a user folder as
// the write folder, PhysicsFS started for the test, and every log line kept.
#pragma once

#include "containers/qel_array.h"
#include "files/virtualfilesystem.h"
#include "platform_process.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace contenttest
{
namespace fs = std::filesystem;

// Packs the contents of a folder into a ZIP archive with the zip program, paths relative to the folder.
inline bool MakeZip(const fs::path& archive, const fs::path& folder)
{
    const std::string archiveText = archive.string();
    const std::string folderText = folder.string();
    const char* argv[] = {"zip", "-q", "-r", archiveText.c_str(), ".", nullptr};
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    int exitCode = -1;
    const bool started = PlatformStartProcess(argv, true, &exitCode);
    fs::current_path(previous);
    return started && exitCode == 0;
}

class CContentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
        fs::create_directories(m_Game);
        fs::create_directories(m_User);
        MountFolder(m_Game);
        ASSERT_TRUE(VfsSetUserDir(m_User.string().c_str()));
    }
    void TearDown() override { VfsShutdown(); }

    void MountFolder(const fs::path& folder)
    {
        const std::string text = folder.string();
        const char* paths[] = {text.c_str()};
        MountArchives(paths, 1);
    }

    // Writes a file under the game folder.
    void WriteGameFile(const std::string& relative, const std::string& content)
    {
        WriteRealFile(m_Game / relative, content);
        VfsClearListCache();
    }

    // The content of a virtual file; "<missing>" when it cannot be read.
    std::string ReadVirtual(const std::string& path)
    {
        ScopedVfsFile file(path, VFS_MODE_READ);
        CQelArray<uint8_t> bytes;
        if (!file.IsOpen() || !file.ReadAll(bytes))
            return "<missing>";
        return std::string(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize()));
    }

    CScopedTempDir m_TempDir{"dravik_content"};
    const fs::path m_Root = m_TempDir.GetPath();
    const fs::path m_Game = m_Root / "game";
    const fs::path m_User = m_Root / "user";
    CScopedRecordingLogger m_Log;
};
}
