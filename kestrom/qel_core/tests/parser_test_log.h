// Collects the log lines of a test scope for the parser tests.
#pragma once

#include "qel_log.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CParserTestLogger : public CLogger
{
public:
    void Log(uint32_t category, const std::string& file, uint32_t line, const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Lines.push_back({category, text});
    }
    void Flush() override {}
    int GetKind() override { return 0; }

    struct SLine
    {
        uint32_t m_Category;
        std::string m_Text;
    };

    std::vector<SLine> GetLines()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Lines;
    }

private:
    std::mutex m_Mutex;
    std::vector<SLine> m_Lines;
};

// Installs a collecting logger for its lifetime.
class CScopedParserTestLog
{
public:
    CScopedParserTestLog() : m_Logger(new CParserTestLogger) { InstallGlobalLogger(m_Logger); }
    ~CScopedParserTestLog() { UninstallGlobalLogger(); }
    CScopedParserTestLog(const CScopedParserTestLog&) = delete;
    CScopedParserTestLog& operator=(const CScopedParserTestLog&) = delete;

    std::vector<CParserTestLogger::SLine> GetLines() { return m_Logger->GetLines(); }

    // All lines joined (each ends with its newline), for substring checks.
    std::string GetText()
    {
        std::string text;
        for (const CParserTestLogger::SLine& line : GetLines())
        {
            text += line.m_Text;
        }
        return text;
    }

    size_t CountErrors()
    {
        size_t count = 0;
        for (const CParserTestLogger::SLine& line : GetLines())
        {
            count += (line.m_Category == LOG_KESTROM_ERROR) ? 1 : 0;
        }
        return count;
    }

private:
    CParserTestLogger* m_Logger;
};
