// Results of automated test runs: the check list "tests.txt", JUnit-style XML reports per suite, the game-speed
// timer logs and the averaged automation statistics flushed once per game year.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_robin_hood_table.h"

#include <cstdint>
#include <memory>
#include <string>

class CMarrunDate;
class ScopedVfsFile;

// One timer log: how many real seconds each game day, month or year took.
struct STimerLog
{
    // "Day", "Month" or "Year".
    std::string m_UnitName;
    // 0 until the first LogTime.
    int64_t m_LastReading = 0;
    std::unique_ptr<ScopedVfsFile> m_File;

    ~STimerLog();
};

class CMarrunTestManager
{
public:
    static constexpr int32_t STATUS_SKIPPED = 0;
    static constexpr int32_t STATUS_PASSED = 1;
    static constexpr int32_t STATUS_FAILURE = 2;
    static constexpr int32_t STATUS_ERROR = 3;

    struct STestResult
    {
        int32_t m_Status = STATUS_PASSED;
        std::string m_Message;
        std::string m_Details;
    };

    // The counts of one class while a report is written.
    struct STestStats
    {
        int32_t m_Tests = 0;
        int32_t m_Skipped = 0;
        int32_t m_Failures = 0;
        int32_t m_Errors = 0;
    };

    struct SAutomationStat
    {
        int64_t m_Sum = 0;
        int64_t m_Count = 0;
        std::string m_Text;
    };

    // Results start enabled when the game flag "test" is set.
    CMarrunTestManager();
    ~CMarrunTestManager();
    CMarrunTestManager(const CMarrunTestManager&) = delete;
    CMarrunTestManager& operator=(const CMarrunTestManager&) = delete;

    // Enabling opens "tests.txt" in the write folder; disabling closes every file.
    void SetResultsEnabled(bool enabled);
    bool AreResultsEnabled() const { return m_ResultsEnabled; }
    // Flushes and closes the results file and the three timer logs.
    void CloseFiles();

    // One line "[ OK ] name" or "[ FAIL ] name: message" in "tests.txt", opening it when needed.
    void ReportTest(const char* name, bool passed, const char* message);
    void AddTestCase(const std::string& suiteName, const std::string& className, const std::string& caseClassName,
                     const std::string& caseName, const STestResult& result);
    // One "<suite>_testoutput.xml" per suite in the program's folder (the suite's name as ReportFileNamePart makes
    // it, logged once per suite when that changed it).
    void WriteJUnitReports();
    // The same into another folder (with its trailing separator, or "" for the working folder).
    void WriteJUnitReports(const std::string& folder);

    // Opens a new timer log file in "logs/"; null (logged) when it cannot be opened.
    STimerLog* OpenTimerLog(const char* unitName);
    // The logs "Day", "Month" and "Year", opened together unless the day log is open already.
    void OpenTimerLogs();
    // Writes the seconds since the log's previous call; the first call only starts its clock.
    void LogTime(STimerLog* log, const char* dateText);
    // The day log every day, the month log on a new month, the year log and the statistics on a new year.
    void LogTimers(const CMarrunDate& date, bool newMonth, bool newYear);

    // Adds one value to the average kept under the key; the text of the key's first value is kept.
    void AddAutomationStat(const std::string& key, const std::string& text, int64_t value);

    STimerLog* GetDayLog() const { return m_DayLog.get(); }
    STimerLog* GetMonthLog() const { return m_MonthLog.get(); }
    STimerLog* GetYearLog() const { return m_YearLog.get(); }
    const CQelUnorderedMap<std::string, SAutomationStat>& GetAutomationStats() const { return m_AutomationStats; }

private:
    struct STestCase
    {
        std::string m_ClassName;
        std::string m_Name;
        STestResult m_Result;
    };
    struct STestClass
    {
        std::string m_Name;
        CQelArray<STestCase> m_Cases;
    };
    struct STestSuite
    {
        std::string m_Name;
        CQelArray<STestClass> m_Classes;
        bool m_RenameLogged = false;
    };

    void WriteSuiteReport(const STestSuite& suite, const std::string& path) const;
    void CloseTimerLog(std::unique_ptr<STimerLog>& log);

    CQelUnorderedMap<std::string, SAutomationStat> m_AutomationStats;
    bool m_ResultsEnabled = false;
    std::unique_ptr<ScopedVfsFile> m_ResultsFile;
    std::unique_ptr<STimerLog> m_DayLog;
    std::unique_ptr<STimerLog> m_MonthLog;
    std::unique_ptr<STimerLog> m_YearLog;
    CQelArray<STestSuite> m_Suites;
};

// The one manager, made on first use and kept to the end of the process.
CMarrunTestManager& GetTestManager();

// Texts made safe for a JUnit report: an attribute value, and CDATA content (without its markers) whose "]]>"
// cannot end the section. Characters that XML cannot hold become '?'.
std::string EscapeXmlAttribute(const std::string& text);
// A suite name (which scripted tests in mods may choose) as a piece of a file name in the report folder: path
// separators, "..", ':', control characters and the characters some file systems refuse become '_'.
std::string ReportFileNamePart(const std::string& name);
std::string EscapeXmlCData(const std::string& text);
