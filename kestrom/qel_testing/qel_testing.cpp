#include "qel_testing.h"

#include "files/virtualfilesystem.h"
#include "platform_child_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

void CRecordingLogger::Log(uint32_t category, const std::string& file, uint32_t line, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Lines.push_back({category, file, line, text});
}

std::vector<SRecordedLogLine> CRecordingLogger::GetLines() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Lines;
}

std::vector<SRecordedLogLine> CRecordingLogger::TakeLines()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<SRecordedLogLine> lines;
    lines.swap(m_Lines);
    return lines;
}

void CRecordingLogger::Clear()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Lines.clear();
}

std::string CRecordingLogger::GetText() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::string text;
    for (const SRecordedLogLine& line : m_Lines)
        text += line.m_Text;
    return text;
}

std::vector<std::string> CRecordingLogger::GetTexts(uint32_t category) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<std::string> texts;
    for (const SRecordedLogLine& line : m_Lines)
    {
        if (line.m_Category == category)
            texts.push_back(line.m_Text);
    }
    return texts;
}

int CRecordingLogger::Count(uint32_t category, const std::string& part) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    int count = 0;
    for (const SRecordedLogLine& line : m_Lines)
    {
        if (line.m_Category == category && line.m_Text.find(part) != std::string::npos)
            ++count;
    }
    return count;
}

std::string CRecordingLogger::Dump() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::string text;
    for (const SRecordedLogLine& line : m_Lines)
        text += std::to_string(line.m_Category) + ": " + line.m_Text;
    return text;
}

CScopedRecordingLogger::CScopedRecordingLogger() : m_Logger(new CRecordingLogger)
{
    InstallGlobalLogger(m_Logger);
}

CScopedRecordingLogger::~CScopedRecordingLogger()
{
    UninstallGlobalLogger();
}

CScopedTempDir::CScopedTempDir(const char* prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "_XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        ADD_FAILURE() << "could not make a temporary folder from " << pattern;
    m_Path = pattern;
}

CScopedTempDir::~CScopedTempDir()
{
    std::error_code error;
    std::filesystem::remove_all(m_Path, error);
}

std::filesystem::path CScopedTempDir::WriteFile(const std::string& relativePath, const std::string& content) const
{
    const std::filesystem::path path = m_Path / relativePath;
    WriteRealFile(path, content);
    return path;
}

std::string ReadRealFile(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream content;
    content << stream.rdbuf();
    return content.str();
}

void WriteRealFile(const std::filesystem::path& path, const std::string& content)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << content;
}

std::string CaptureDebugOutput(const std::function<void()>& action)
{
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

bool MountTestContentFolder(const std::filesystem::path& folder)
{
    if (!InitVirtualFileSystem(nullptr, false))
        return false;
    const std::string root = folder.string();
    const char* paths[] = {root.c_str()};
    MountArchives(paths, 1);
    VfsClearListCache();
    return true;
}

void UnmountTestContent()
{
    VfsClearListCache();
    VfsShutdown();
}

std::vector<std::string> RunPython(const std::vector<std::string>& arguments)
{
    std::vector<const char*> argv{"python3"};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    std::vector<std::string> lines;
    SPlatformChild child;
    if (!PlatformSpawnWithOutput(argv.data(), child))
        return lines;
    std::string line;
    while (PlatformReadChildLine(child, 60000, line) && line != "END")
        lines.push_back(line);
    PlatformStopChild(child);
    return lines;
}
