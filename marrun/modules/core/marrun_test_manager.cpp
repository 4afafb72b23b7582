#include "marrun_test_manager.h"

#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "marrun_automation_stats.h"
#include "marrun_date.h"
#include "marrun_launch_state.h"
#include "platform_local_date.h"
#include "system/qelsysinfo.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

namespace
{
const char kResultsFileName[] = "tests.txt";
// More timer logs than this opened within one clock second means something loops; it then gets no file.
constexpr int32_t kMaxTimerLogNamesPerSecond = 100;

// Characters that XML 1.0 does not allow anywhere, not even as references.
bool IsForbiddenInXml(unsigned char c)
{
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

std::string MakeTimerLogPath(const SPlatformLocalDateTime& now, int32_t attempt)
{
    char path[96];
    std::snprintf(path, sizeof(path), "logs/gametimer_%04d%02d%02d_%02d%02d%02d", now.m_Year, now.m_Month, now.m_Day,
                  now.m_Hours, now.m_Minutes, now.m_Seconds);
    std::string result = path;
    // The logs of one run are opened in the same second; each later one gets a number so none truncates another.
    if (attempt > 1)
    {
        result += '_';
        result += std::to_string(attempt);
    }
    return result + ".tsv";
}

// The timer log names this process has opened, so that a later log of the same second does not reuse one.
std::set<std::string>& GetUsedTimerLogPaths()
{
    static std::set<std::string> paths;
    return paths;
}
}  // namespace

STimerLog::~STimerLog() = default;

std::string EscapeXmlAttribute(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        switch (c)
        {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        // As references, so that parsers do not fold them into blanks.
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += IsForbiddenInXml(static_cast<unsigned char>(c)) ? '?' : c; break;
        }
    }
    return out;
}

std::string EscapeXmlCData(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t index = 0; index < text.size(); ++index)
    {
        if (text.compare(index, 3, "]]>") == 0)
        {
            // Ends the section after "]]" and opens a new one for ">": the parsed text keeps all three.
            out += "]]]]><![CDATA[>";
            index += 2;
            continue;
        }
        const char c = text[index];
        out += IsForbiddenInXml(static_cast<unsigned char>(c)) ? '?' : c;
    }
    return out;
}

CMarrunTestManager::CMarrunTestManager() : m_ResultsEnabled(GetMarrunLaunchState().m_Test)
{
}

CMarrunTestManager::~CMarrunTestManager()
{
    CloseFiles();
}

void CMarrunTestManager::SetResultsEnabled(bool enabled)
{
    if (enabled == m_ResultsEnabled)
        return;
    if (!enabled)
    {
        m_ResultsEnabled = false;
        CloseFiles();
        return;
    }
    auto file = std::make_unique<ScopedVfsFile>(kResultsFileName, VFS_MODE_WRITE);
    if (!file->IsOpen())
    {
        QEL_LOG_ERROR("Failed to create a tests result file: %s", kResultsFileName);
        return;
    }
    file->WriteText("Tests:\n");
    file->Flush();
    m_ResultsFile = std::move(file);
    m_ResultsEnabled = true;
}

void CMarrunTestManager::CloseFiles()
{
    if (m_ResultsFile)
    {
        m_ResultsFile->Flush();
        m_ResultsFile.reset();
    }
    CloseTimerLog(m_DayLog);
    CloseTimerLog(m_MonthLog);
    CloseTimerLog(m_YearLog);
}

void CMarrunTestManager::CloseTimerLog(std::unique_ptr<STimerLog>& log)
{
    if (!log)
        return;
    if (log->m_File)
        log->m_File->Flush();
    log.reset();
}

void CMarrunTestManager::ReportTest(const char* name, bool passed, const char* message)
{
    if (!m_ResultsFile)
    {
        // Re-enabling opens the file even when results count as enabled already.
        m_ResultsEnabled = false;
        SetResultsEnabled(true);
        if (!m_ResultsFile)
            return;
    }
    std::string line = passed ? "[ OK ] " : "[ FAIL ] ";
    line += name ? name : "";
    if (!passed && message && message[0])
    {
        line += ": ";
        line += message;
    }
    line += "\n";
    m_ResultsFile->WriteText(line);
}

void CMarrunTestManager::AddTestCase(const std::string& suiteName, const std::string& className,
                                     const std::string& caseClassName, const std::string& caseName,
                                     const STestResult& result)
{
    STestSuite* suite = nullptr;
    for (STestSuite& candidate : m_Suites)
    {
        if (candidate.m_Name == suiteName)
        {
            suite = &candidate;
            break;
        }
    }
    if (!suite)
    {
        suite = &m_Suites.Emplace();
        suite->m_Name = suiteName;
    }
    STestClass* testClass = nullptr;
    for (STestClass& candidate : suite->m_Classes)
    {
        if (candidate.m_Name == className)
        {
            testClass = &candidate;
            break;
        }
    }
    if (!testClass)
    {
        testClass = &suite->m_Classes.Emplace();
        testClass->m_Name = className;
    }
    testClass->m_Cases.Add(STestCase{caseClassName, caseName, result});
}

void CMarrunTestManager::WriteJUnitReports()
{
    WriteJUnitReports(VfsGetBaseDir());
}

void CMarrunTestManager::WriteJUnitReports(const std::string& folder)
{
    for (STestSuite& suite : m_Suites)
    {
        const std::string part = ReportFileNamePart(suite.m_Name);
        if (part != suite.m_Name && !suite.m_RenameLogged)
        {
            suite.m_RenameLogged = true;
            QEL_LOG_ERROR("Test suite name '%s' is not a safe file name; its report is '%s_testoutput.xml'",
                          suite.m_Name.c_str(), part.c_str());
        }
        WriteSuiteReport(suite, folder + part + "_testoutput.xml");
    }
}

std::string ReportFileNamePart(const std::string& name)
{
    std::string part = name;
    for (char& character : part)
    {
        const unsigned char code = static_cast<unsigned char>(character);
        if (code < 0x20 || code == 0x7F || std::strchr("/\\:*?\"<>|", character))
            character = '_';
    }
    for (size_t found = part.find(".."); found != std::string::npos; found = part.find("..", found))
        part.replace(found, 2, "__");
    return part;
}

void CMarrunTestManager::WriteSuiteReport(const STestSuite& suite, const std::string& path) const
{
    CQelInlineBufArray<STestStats, 8> classStats;
    STestStats suiteStats;
    for (const STestClass& testClass : suite.m_Classes)
    {
        STestStats stats;
        for (const STestCase& testCase : testClass.m_Cases)
        {
            ++stats.m_Tests;
            if (testCase.m_Result.m_Status == STATUS_SKIPPED)
                ++stats.m_Skipped;
            else if (testCase.m_Result.m_Status == STATUS_FAILURE)
                ++stats.m_Failures;
            else if (testCase.m_Result.m_Status == STATUS_ERROR)
                ++stats.m_Errors;
        }
        suiteStats.m_Tests += stats.m_Tests;
        suiteStats.m_Skipped += stats.m_Skipped;
        suiteStats.m_Failures += stats.m_Failures;
        suiteStats.m_Errors += stats.m_Errors;
        classStats.Add(stats);
    }

    // A report that cannot be written is skipped without a message; the run goes on.
    std::ofstream out(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out)
        return;

    auto writeCounts = [&out](const STestStats& stats) {
        out << "\" tests=\"" << stats.m_Tests << "\" failures=\"" << stats.m_Failures << "\" errors=\""
            << stats.m_Errors << "\" disabled=\"" << stats.m_Skipped << "\">\n";
    };

    out << "<?xml version=\"1.0\" ?>\n";
    out << "<testsuites name=\"" << EscapeXmlAttribute(suite.m_Name);
    writeCounts(suiteStats);
    for (int32_t classIndex = 0; classIndex < suite.m_Classes.GetSize(); ++classIndex)
    {
        const STestClass& testClass = suite.m_Classes[classIndex];
        out << "\t<testsuite name=\"" << EscapeXmlAttribute(testClass.m_Name);
        writeCounts(classStats[classIndex]);
        for (const STestCase& testCase : testClass.m_Cases)
        {
            const STestResult& result = testCase.m_Result;
            out << "\t\t<testcase classname=\"" << EscapeXmlAttribute(testCase.m_ClassName) << "\" name=\""
                << EscapeXmlAttribute(testCase.m_Name) << "\"";
            if (result.m_Status == STATUS_PASSED)
            {
                out << " />\n";
                continue;
            }
            out << ">\n";
            if (result.m_Status == STATUS_SKIPPED)
            {
                out << "\t\t\t<skipped />\n";
            }
            else if (result.m_Status == STATUS_FAILURE || result.m_Status == STATUS_ERROR)
            {
                const char* element = result.m_Status == STATUS_FAILURE ? "failure" : "error";
                out << "\t\t\t<" << element << " message=\"" << EscapeXmlAttribute(result.m_Message) << "\"";
                if (!result.m_Details.empty())
                    out << "><![CDATA[" << EscapeXmlCData(result.m_Details) << "]]></" << element << ">\n";
                else
                    out << " />\n";
            }
            out << "\t\t</testcase>\n";
        }
        out << "\t</testsuite>\n";
    }
    out << "</testsuites>\n";
}

STimerLog* CMarrunTestManager::OpenTimerLog(const char* unitName)
{
    const SPlatformLocalDateTime now = PlatformGetLocalDateTime();
    std::set<std::string>& usedPaths = GetUsedTimerLogPaths();
    std::string path = MakeTimerLogPath(now, 1);
    for (int32_t attempt = 2; attempt <= kMaxTimerLogNamesPerSecond; ++attempt)
    {
        if (!usedPaths.count(path) && !VfsExists(path.c_str()))
            break;
        path = MakeTimerLogPath(now, attempt);
    }
    // A name still in use would truncate a log that is being written.
    std::unique_ptr<ScopedVfsFile> file;
    if (!usedPaths.count(path))
        file = std::make_unique<ScopedVfsFile>(path, VFS_MODE_WRITE);
    if (!file || !file->IsOpen())
    {
        QEL_LOG_ERROR("Failed to log timer info to file: %s", path.c_str());
        return nullptr;
    }
    usedPaths.insert(path);
    STimerLog* log = new STimerLog;
    log->m_UnitName = unitName ? unitName : "";
    log->m_File = std::move(file);
    log->m_File->WriteText("Game Date \tTime Unit \tSeconds\n");
    return log;
}

void CMarrunTestManager::OpenTimerLogs()
{
    if (m_DayLog)
        return;
    m_DayLog.reset(OpenTimerLog("Day"));
    m_MonthLog.reset(OpenTimerLog("Month"));
    m_YearLog.reset(OpenTimerLog("Year"));
}

void CMarrunTestManager::LogTime(STimerLog* log, const char* dateText)
{
    if (!log)
        return;
    const int64_t now = ReadPerformanceCounter();
    if (log->m_LastReading != 0)
    {
        const int64_t frequency = GetPerformanceCounterFrequency();
        const double seconds =
            frequency > 0 ? static_cast<double>(now - log->m_LastReading) / static_cast<double>(frequency) : 0.0;
        char line[256];
        std::snprintf(line, sizeof(line), "%s\t%s\t%f\n", dateText ? dateText : "", log->m_UnitName.c_str(), seconds);
        if (log->m_File)
        {
            log->m_File->WriteText(line);
            log->m_File->Flush();
        }
    }
    log->m_LastReading = now;
}

void CMarrunTestManager::LogTimers(const CMarrunDate& date, bool newMonth, bool newYear)
{
    const std::string dateText = date.ToNumericString();
    LogTime(m_DayLog.get(), dateText.c_str());
    if (newMonth)
        LogTime(m_MonthLog.get(), dateText.c_str());
    if (!newYear)
        return;
    LogTime(m_YearLog.get(), dateText.c_str());
    for (const auto& entry : m_AutomationStats)
    {
        const SAutomationStat& stat = entry.m_Value;
        const int64_t average = stat.m_Count != 0 ? stat.m_Sum / stat.m_Count : 0;
        LogAutomationStat(entry.m_Key.c_str(), "Year", stat.m_Text.c_str(), static_cast<int32_t>(average),
                          date.GetYear());
    }
    m_AutomationStats = CQelUnorderedMap<std::string, SAutomationStat>();
}

void CMarrunTestManager::AddAutomationStat(const std::string& key, const std::string& text, int64_t value)
{
    SAutomationStat& stat = m_AutomationStats.FindOrInsert(key).first->m_Value;
    if (stat.m_Count == 0)
        stat.m_Text = text;
    stat.m_Sum += value;
    ++stat.m_Count;
}

CMarrunTestManager& GetTestManager()
{
    // Never deleted: reports may come from anywhere up to the end of the process.
    static CMarrunTestManager* manager = new CMarrunTestManager;
    return *manager;
}
