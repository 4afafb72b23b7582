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

std::string MakeTestBitmap(int32_t width, int32_t height, int32_t bits, const std::vector<uint8_t>& pixels)
{
    const int32_t bytesPerPixel = bits / 8;
    const int32_t stride = (width * bytesPerPixel + 3) & ~3;
    const int32_t paletteSize = bits == 8 ? 256 * 4 : 0;
    std::string bytes(54 + paletteSize + static_cast<size_t>(stride) * height, '\0');
    auto put32 = [&bytes](size_t at, uint32_t value) {
        for (int32_t i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, static_cast<uint32_t>(bytes.size()));
    put32(10, static_cast<uint32_t>(54 + paletteSize));
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    bytes[26] = 1;
    bytes[28] = static_cast<char>(bits);
    put32(34, static_cast<uint32_t>(stride * height));
    put32(46, bits == 8 ? 256 : 0);
    for (int32_t i = 0; i < paletteSize / 4; ++i)
        bytes[54 + 4 * i] = bytes[55 + 4 * i] = bytes[56 + 4 * i] = static_cast<char>(i);
    const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;
    for (int32_t y = 0; y < height; ++y)
    {
        for (size_t b = 0; b < rowBytes && y * rowBytes + b < pixels.size(); ++b)
            bytes[54 + paletteSize + static_cast<size_t>(y) * stride + b] = static_cast<char>(pixels[y * rowBytes + b]);
    }
    return bytes;
}
