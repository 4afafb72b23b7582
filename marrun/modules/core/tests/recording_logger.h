// Test helper: installs a logger that keeps every line for the life of the object.
#pragma once

#include "qel_log.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct SRecordedLogLine
{
    uint32_t m_Category;
    std::string m_Text;
};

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

    std::vector<SRecordedLogLine> TakeLines()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return std::move(m_Lines);
    }

private:
    std::mutex m_Mutex;
    std::vector<SRecordedLogLine> m_Lines;
};

// The global logger owns and deletes the recording logger when the scope ends.
class CScopedRecordingLogger
{
public:
    CScopedRecordingLogger() : m_Logger(new CRecordingLogger) { InstallGlobalLogger(m_Logger); }
    ~CScopedRecordingLogger() { UninstallGlobalLogger(); }
    CScopedRecordingLogger(const CScopedRecordingLogger&) = delete;
    CScopedRecordingLogger& operator=(const CScopedRecordingLogger&) = delete;

    std::vector<SRecordedLogLine> TakeLines() { return m_Logger->TakeLines(); }

private:
    CRecordingLogger* m_Logger;
};
