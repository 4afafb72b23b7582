// Shared set-up of the file-system tests: a fresh temporary folder per test, PhysicsFS initialised for the test
// and shut down after it (PhysicsFS is process-wide), and a logger that keeps every line.
#pragma once

#include "qel_array.h"
#include "qel_log.h"
#include "virtualfilesystem.h"

#include "platform_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vfstest
{
namespace fs = std::filesystem;

class CRecordingLogger : public CLogger
{
public:
    void Log(uint32_t category, const std::string& file, uint32_t line, const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Lines.push_back({category, text});
    }
    void Flush() override {}
    int GetKind() override { return 0; }

    // Lines of the category that contain the text.
    int Count(uint32_t category, const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return static_cast<int>(std::count_if(m_Lines.begin(), m_Lines.end(), [&](const SLine& line) {
            return line.m_Category == category && line.m_Text.find(text) != std::string::npos;
        }));
    }
    int CountAll()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return static_cast<int>(m_Lines.size());
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Lines.clear();
    }
    std::string Dump()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::string all;
        for (const SLine& line : m_Lines)
            all += std::to_string(line.m_Category) + ": " + line.m_Text;
        return all;
    }

private:
    struct SLine
    {
        uint32_t m_Category;
        std::string m_Text;
    };
    std::mutex m_Mutex;
    std::vector<SLine> m_Lines;
};

inline void WriteRealFile(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << content;
}

inline std::string ReadRealFile(const fs::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream content;
    content << stream.rdbuf();
    return content.str();
}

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
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::random_device random;
        m_Root = fs::temp_directory_path() /
                 (std::string("dravik_vfs_") + info->test_suite_name() + "_" + info->name() + "_" + std::to_string(random()));
        fs::remove_all(m_Root);
        fs::create_directories(m_Root);
        m_Logger = new CRecordingLogger();
        InstallGlobalLogger(m_Logger);
        ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
    }

    void TearDown() override
    {
        VfsShutdown();
        UninstallGlobalLogger();
        m_Logger = nullptr;
        fs::remove_all(m_Root);
    }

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

    fs::path m_Root;
    CRecordingLogger* m_Logger = nullptr;
};
}
