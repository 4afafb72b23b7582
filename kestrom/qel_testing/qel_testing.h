// Test helpers shared by every module's tests.
#pragma once

#include "log/qel_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SRecordedLogLine
{
    uint32_t m_Category;
    std::string m_File;
    uint32_t m_Line;
    std::string m_Text;
};

// A logger that keeps every line; safe to log into from many threads.
class CRecordingLogger : public CLogger
{
public:
    void Log(uint32_t category, const std::string& file, uint32_t line, const std::string& text) override;
    void Flush() override { m_FlushCount.fetch_add(1, std::memory_order_relaxed); }
    int GetKind() override { return 0; }

    std::vector<SRecordedLogLine> GetLines() const;
    std::vector<SRecordedLogLine> TakeLines();
    void Clear();
    // Every line's text joined (each keeps its own newline), for substring checks.
    std::string GetText() const;
    // The texts of the lines of one category, in order.
    std::vector<std::string> GetTexts(uint32_t category) const;
    // The lines of the category whose text contains the part.
    int Count(uint32_t category, const std::string& part) const;
    // Every line as "category: text", for failure messages.
    std::string Dump() const;
    int GetFlushCount() const { return m_FlushCount.load(std::memory_order_relaxed); }

private:
    mutable std::mutex m_Mutex;
    std::vector<SRecordedLogLine> m_Lines;
    std::atomic<int> m_FlushCount{0};
};

// Installs a recording logger as the global logger for the life of the scope (the global logger owns it).
class CScopedRecordingLogger
{
public:
    CScopedRecordingLogger();
    ~CScopedRecordingLogger();
    CScopedRecordingLogger(const CScopedRecordingLogger&) = delete;
    CScopedRecordingLogger& operator=(const CScopedRecordingLogger&) = delete;

    CRecordingLogger& GetLogger() { return *m_Logger; }
    std::vector<SRecordedLogLine> GetLines() const { return m_Logger->GetLines(); }
    std::vector<SRecordedLogLine> TakeLines() { return m_Logger->TakeLines(); }
    void Clear() { m_Logger->Clear(); }
    std::string GetText() const { return m_Logger->GetText(); }
    bool Contains(const std::string& text) const { return GetText().find(text) != std::string::npos; }
    std::vector<std::string> GetTexts(uint32_t category) const { return m_Logger->GetTexts(category); }
    int Count(uint32_t category, const std::string& part) const { return m_Logger->Count(category, part); }
    std::string Dump() const { return m_Logger->Dump(); }

private:
    CRecordingLogger* m_Logger;
};

// Base of the test fixtures whose tests check what was logged.
class CRecordingLoggerTest : public ::testing::Test
{
protected:
    CScopedRecordingLogger m_Log;
};

// A fresh folder under the system's temporary folder, removed with everything in it at the end of the scope.
class CScopedTempDir
{
public:
    explicit CScopedTempDir(const char* prefix = "dravik_test");
    ~CScopedTempDir();
    CScopedTempDir(const CScopedTempDir&) = delete;
    CScopedTempDir& operator=(const CScopedTempDir&) = delete;

    const std::filesystem::path& GetPath() const { return m_Path; }
    // Writes a real file below the folder (its folders are made), returning its full path.
    std::filesystem::path WriteFile(const std::string& relativePath, const std::string& content) const;

private:
    std::filesystem::path m_Path;
};

// Starts the virtual file system with the folder as its only content folder and an empty listing cache. False when
// the file system does not start.
bool MountTestContentFolder(const std::filesystem::path& folder);
// Ends the file system that MountTestContentFolder started.
void UnmountTestContent();

// A test whose content folder is a fresh temporary folder, mounted for the test's duration.
class CMountedFolderTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override { ASSERT_TRUE(MountTestContentFolder(m_Dir.GetPath())); }
    void TearDown() override { UnmountTestContent(); }

    CScopedTempDir m_Dir;
};

// Reads a whole real file as bytes; empty when it cannot be read.
std::string ReadRealFile(const std::filesystem::path& path);
// Writes a real file whole, making its folders.
void WriteRealFile(const std::filesystem::path& path, const std::string& content);
// An uncompressed BMP file of 8 bits a pixel (with a grey colour table) or 24 (bytes blue, green, red): the pixel
// bytes row after row, row 0 stored first; rows are padded as the format wants.
std::string MakeTestBitmap(int32_t width, int32_t height, int32_t bits, const std::vector<uint8_t>& pixels);

// What the action wrote to the debugger output (standard error).
std::string CaptureDebugOutput(const std::function<void()>& action);

// Runs python3 with the arguments and returns the lines it printed, up to a line "END" or the end of its output
// (standard error is dropped). Empty when Python cannot be started.
std::vector<std::string> RunPython(const std::vector<std::string>& arguments);

// Waits until the condition holds, yielding; false after a generous bound.
template <typename TCondition>
bool WaitFor(TCondition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}
