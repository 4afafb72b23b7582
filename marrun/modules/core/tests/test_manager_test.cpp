#include "files/virtualfilesystem.h"
#include "marrun_automation_stats.h"
#include "marrun_date.h"
#include "marrun_launch_state.h"
#include "marrun_test_manager.h"
#include "platform_child_process.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr uint32_t kLogCustomAutomationStatistics = 0x10007;

class TestManagerTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
        ASSERT_TRUE(VfsSetUserDir(m_Dir.GetPath().string().c_str()));
    }
    void TearDown() override
    {
        m_Manager.CloseFiles();
        VfsShutdown();
    }

    std::string ReadResults() const { return ReadRealFile(m_Dir.GetPath() / "tests.txt"); }

    std::vector<fs::path> TimerLogFiles() const
    {
        std::vector<fs::path> files;
        if (!fs::exists(m_Dir.GetPath() / "logs"))
            return files;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_Dir.GetPath() / "logs"))
            files.push_back(entry.path());
        return files;
    }

    std::vector<std::string> Lines(const std::string& text) const
    {
        std::vector<std::string> lines;
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        return lines;
    }

    CScopedTempDir m_Dir;
    CMarrunTestManager m_Manager;
};

CMarrunTestManager::STestResult Result(int32_t status, const std::string& message = "", const std::string& details = "")
{
    CMarrunTestManager::STestResult result;
    result.m_Status = status;
    result.m_Message = message;
    result.m_Details = details;
    return result;
}

// Parses the file with Python's XML parser and prints one JSON line per element: tag, sorted attributes and, for
// failure and error elements, the text.
std::vector<std::string> ParseWithPython(const fs::path& file)
{
    static const char kScript[] = "import sys, json, xml.etree.ElementTree as ET\n"
                                  "try:\n"
                                  "    root = ET.parse(sys.argv[1]).getroot()\n"
                                  "    for e in root.iter():\n"
                                  "        text = e.text if e.tag in ('failure', 'error') else None\n"
                                  "        print(json.dumps([e.tag, sorted(e.attrib.items()), text]))\n"
                                  "except Exception as error:\n"
                                  "    print('ERROR ' + str(error))\n"
                                  "print('END')\n";
    const std::string path = file.string();
    const char* argv[] = {"python3", "-c", kScript, path.c_str(), nullptr};
    std::vector<std::string> lines;
    SPlatformChild child;
    if (!PlatformSpawnWithOutput(argv, child))
        return lines;
    std::string line;
    while (PlatformReadChildLine(child, 60000, line))
    {
        if (line == "END")
            break;
        lines.push_back(line);
    }
    PlatformStopChild(child);
    return lines;
}
}  // namespace

TEST_F(TestManagerTest, ReportTestOpensTheResultsFileAndWritesOneLinePerCheck)
{
    EXPECT_FALSE(m_Manager.AreResultsEnabled());
    m_Manager.ReportTest("first", true, "ignored when passed");
    EXPECT_TRUE(m_Manager.AreResultsEnabled());
    m_Manager.ReportTest("second", false, "went wrong");
    m_Manager.ReportTest("third", false, "");
    m_Manager.ReportTest("fourth", false, nullptr);
    m_Manager.ReportTest("Error log", false, "3 errors");
    m_Manager.CloseFiles();

    EXPECT_EQ(ReadResults(), "Tests:\n"
                             "[ OK ] first\n"
                             "[ FAIL ] second: went wrong\n"
                             "[ FAIL ] third\n"
                             "[ FAIL ] fourth\n"
                             "[ FAIL ] Error log: 3 errors\n");
    EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty()) << m_Log.Dump();
}

TEST_F(TestManagerTest, EnablingTwiceKeepsTheFileAndDisablingClosesIt)
{
    m_Manager.SetResultsEnabled(true);
    m_Manager.ReportTest("a", true, "");
    m_Manager.SetResultsEnabled(true);
    m_Manager.ReportTest("b", true, "");
    m_Manager.SetResultsEnabled(false);
    EXPECT_FALSE(m_Manager.AreResultsEnabled());
    EXPECT_EQ(ReadResults(), "Tests:\n[ OK ] a\n[ OK ] b\n");
}

TEST_F(TestManagerTest, WithoutAWritableFolderResultsStayOffAndChecksAreDropped)
{
    VfsShutdown();
    ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
    m_Manager.SetResultsEnabled(true);
    EXPECT_FALSE(m_Manager.AreResultsEnabled());
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed to create a tests result file: tests.txt"), 1) << m_Log.Dump();
    m_Manager.ReportTest("lost", false, "nowhere to write");
    EXPECT_FALSE(m_Manager.AreResultsEnabled());
    EXPECT_FALSE(fs::exists(m_Dir.GetPath() / "tests.txt"));
}

TEST(TestManager, ResultsStartAsTheTestFlagAndTheManagerIsOne)
{
    const bool saved = GetMarrunLaunchState().m_Test;
    GetMarrunLaunchState().m_Test = true;
    CMarrunTestManager withFlag;
    GetMarrunLaunchState().m_Test = false;
    CMarrunTestManager withoutFlag;
    GetMarrunLaunchState().m_Test = saved;
    EXPECT_TRUE(withFlag.AreResultsEnabled());
    EXPECT_FALSE(withoutFlag.AreResultsEnabled());
    EXPECT_EQ(&GetTestManager(), &GetTestManager());
}

TEST_F(TestManagerTest, JUnitReportLinesCountsAndOrder)
{
    m_Manager.AddTestCase("suite", "alpha", "alpha.cls", "passes", Result(CMarrunTestManager::STATUS_PASSED));
    m_Manager.AddTestCase("suite", "beta", "beta.cls", "skips", Result(CMarrunTestManager::STATUS_SKIPPED));
    m_Manager.AddTestCase("suite", "alpha", "alpha.cls", "fails",
                          Result(CMarrunTestManager::STATUS_FAILURE, "bad", "trace"));
    m_Manager.AddTestCase("suite", "alpha", "alpha.cls", "errs", Result(CMarrunTestManager::STATUS_ERROR, "boom"));
    m_Manager.AddTestCase("suite", "beta", "beta.cls", "odd", Result(7, "unused", "unused"));
    m_Manager.AddTestCase("other", "gamma", "gamma.cls", "passes", Result(CMarrunTestManager::STATUS_PASSED));
    const std::string folder = m_Dir.GetPath().string() + "/";
    m_Manager.WriteJUnitReports(folder);

    EXPECT_EQ(ReadRealFile(m_Dir.GetPath() / "suite_testoutput.xml"),
              "<?xml version=\"1.0\" ?>\n"
              "<testsuites name=\"suite\" tests=\"5\" failures=\"1\" errors=\"1\" disabled=\"1\">\n"
              "\t<testsuite name=\"alpha\" tests=\"3\" failures=\"1\" errors=\"1\" disabled=\"0\">\n"
              "\t\t<testcase classname=\"alpha.cls\" name=\"passes\" />\n"
              "\t\t<testcase classname=\"alpha.cls\" name=\"fails\">\n"
              "\t\t\t<failure message=\"bad\"><![CDATA[trace]]></failure>\n"
              "\t\t</testcase>\n"
              "\t\t<testcase classname=\"alpha.cls\" name=\"errs\">\n"
              "\t\t\t<error message=\"boom\" />\n"
              "\t\t</testcase>\n"
              "\t</testsuite>\n"
              "\t<testsuite name=\"beta\" tests=\"2\" failures=\"0\" errors=\"0\" disabled=\"1\">\n"
              "\t\t<testcase classname=\"beta.cls\" name=\"skips\">\n"
              "\t\t\t<skipped />\n"
              "\t\t</testcase>\n"
              "\t\t<testcase classname=\"beta.cls\" name=\"odd\">\n"
              "\t\t</testcase>\n"
              "\t</testsuite>\n"
              "</testsuites>\n");
    EXPECT_EQ(ReadRealFile(m_Dir.GetPath() / "other_testoutput.xml"),
              "<?xml version=\"1.0\" ?>\n"
              "<testsuites name=\"other\" tests=\"1\" failures=\"0\" errors=\"0\" disabled=\"0\">\n"
              "\t<testsuite name=\"gamma\" tests=\"1\" failures=\"0\" errors=\"0\" disabled=\"0\">\n"
              "\t\t<testcase classname=\"gamma.cls\" name=\"passes\" />\n"
              "\t</testsuite>\n"
              "</testsuites>\n");
}

TEST_F(TestManagerTest, SuiteNamesCannotPutAReportOutsideItsFolder)
{
    struct SCase
    {
        std::string m_Name;
        std::string m_Part;
    };
    const SCase cases[] = {
        {"plain suite.v2", "plain suite.v2"},
        {"../../escape", "______escape"},
        {"..\\up", "___up"},
        {"/abs/path", "_abs_path"},
        {"c:name", "c_name"},
        {"a..b", "a__b"},
        {"tab\there\nnew\x7f", "tab_here_new_"},
        {std::string("a\0b", 3), "a_b"},
        {"what?<x>|*\"", "what__x____"},
        {"", ""},
    };
    for (const SCase& test : cases)
        EXPECT_EQ(ReportFileNamePart(test.m_Name), test.m_Part) << test.m_Name;

    const fs::path folder = m_Dir.GetPath() / "reports";
    fs::create_directories(folder);
    m_Manager.AddTestCase("../outside", "alpha", "alpha.cls", "passes", Result(CMarrunTestManager::STATUS_PASSED));
    m_Manager.WriteJUnitReports(folder.string() + "/");
    m_Manager.WriteJUnitReports(folder.string() + "/");
    EXPECT_FALSE(fs::exists(m_Dir.GetPath() / "outside_testoutput.xml"));
    const std::string report = ReadRealFile(folder / "___outside_testoutput.xml");
    // The report itself still names the suite as it was given.
    EXPECT_NE(report.find("<testsuites name=\"../outside\""), std::string::npos) << report;
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Test suite name '../outside' is not a safe file name; its report is "
                                             "'___outside_testoutput.xml'"),
              1)
        << m_Log.Dump();
}

TEST_F(TestManagerTest, JUnitReportWithMarkupInItsTextsParsesAsXml)
{
    m_Manager.AddTestCase("markup", "a<b>&\"c\"", "x'y", "name & <tag>",
                          Result(CMarrunTestManager::STATUS_FAILURE, "expected \"1\" < 2\nsecond line",
                                 "left ]]> right ]]]> and \x16icon! & <raw>"));
    m_Manager.AddTestCase("markup", "a<b>&\"c\"", "x'y", "plain",
                          Result(CMarrunTestManager::STATUS_ERROR, "tab\there"));
    m_Manager.WriteJUnitReports(m_Dir.GetPath().string() + "/");

    const std::vector<std::string> elements = ParseWithPython(m_Dir.GetPath() / "markup_testoutput.xml");
    const std::vector<std::string> expected = {
        R"(["testsuites", [["disabled", "0"], ["errors", "1"], ["failures", "1"], ["name", "markup"], ["tests", "2"]], null])",
        R"(["testsuite", [["disabled", "0"], ["errors", "1"], ["failures", "1"], ["name", "a<b>&\"c\""], ["tests", "2"]], null])",
        R"(["testcase", [["classname", "x'y"], ["name", "name & <tag>"]], null])",
        R"(["failure", [["message", "expected \"1\" < 2\nsecond line"]], "left ]]> right ]]]> and ?icon! & <raw>"])",
        R"(["testcase", [["classname", "x'y"], ["name", "plain"]], null])",
        R"(["error", [["message", "tab\there"]], null])",
    };
    EXPECT_EQ(elements, expected);
}

TEST(XmlEscaping, AttributeAndCDataTexts)
{
    struct SCase
    {
        const char* m_Text;
        const char* m_Attribute;
        const char* m_CData;
    };
    static const SCase kCases[] = {
        {"", "", ""},
        {"plain", "plain", "plain"},
        {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f", "a&b<c>d\"e'f"},
        {"]]>", "]]&gt;", "]]]]><![CDATA[>"},
        {"]]]]>>", "]]]]&gt;&gt;", "]]]]]]><![CDATA[>>"},
        {"x\x01y\x1Fz", "x?y?z", "x?y?z"},
        {"\t\n\r", "&#9;&#10;&#13;", "\t\n\r"},
    };
    for (const SCase& c : kCases)
    {
        EXPECT_EQ(EscapeXmlAttribute(c.m_Text), c.m_Attribute) << c.m_Text;
        EXPECT_EQ(EscapeXmlCData(c.m_Text), c.m_CData) << c.m_Text;
    }
}

TEST_F(TestManagerTest, TimerLogsOpenedTogetherGetFilesOfTheirOwn)
{
    m_Manager.OpenTimerLogs();
    ASSERT_NE(m_Manager.GetDayLog(), nullptr);
    ASSERT_NE(m_Manager.GetMonthLog(), nullptr);
    ASSERT_NE(m_Manager.GetYearLog(), nullptr);
    EXPECT_EQ(m_Manager.GetDayLog()->m_UnitName, "Day");
    EXPECT_EQ(m_Manager.GetMonthLog()->m_UnitName, "Month");
    EXPECT_EQ(m_Manager.GetYearLog()->m_UnitName, "Year");
    STimerLog* day = m_Manager.GetDayLog();
    m_Manager.OpenTimerLogs();
    EXPECT_EQ(m_Manager.GetDayLog(), day);

    CMarrunDate date("450.1.1");
    m_Manager.LogTimers(date, true, true);
    date.AddDays(1);
    m_Manager.LogTimers(date, false, false);
    date.Parse("450.2.1");
    m_Manager.LogTimers(date, true, false);
    m_Manager.CloseFiles();
    EXPECT_EQ(m_Manager.GetDayLog(), nullptr);

    const std::vector<fs::path> files = TimerLogFiles();
    ASSERT_EQ(files.size(), 3u);
    std::vector<std::string> dayLines;
    std::vector<std::string> monthLines;
    for (const fs::path& file : files)
    {
        EXPECT_EQ(file.extension(), ".tsv");
        EXPECT_EQ(file.filename().string().rfind("gametimer_", 0), 0u) << file;
        const std::vector<std::string> lines = Lines(ReadRealFile(file));
        ASSERT_FALSE(lines.empty()) << file;
        EXPECT_EQ(lines[0], "Game Date \tTime Unit \tSeconds");
        if (lines.size() > 1 && lines[1].find("\tDay\t") != std::string::npos)
            dayLines = lines;
        if (lines.size() > 1 && lines[1].find("\tMonth\t") != std::string::npos)
            monthLines = lines;
    }
    // The first call of each log only starts its clock; the year log saw one call and stays at its header.
    ASSERT_EQ(dayLines.size(), 3u);
    EXPECT_EQ(dayLines[1].rfind("450.1.2\tDay\t", 0), 0u) << dayLines[1];
    EXPECT_EQ(dayLines[2].rfind("450.2.1\tDay\t", 0), 0u) << dayLines[2];
    ASSERT_EQ(monthLines.size(), 2u);
    EXPECT_EQ(monthLines[1].rfind("450.2.1\tMonth\t", 0), 0u) << monthLines[1];
    const std::string seconds = monthLines[1].substr(monthLines[1].rfind('\t') + 1);
    EXPECT_GE(std::stod(seconds), 0.0);
    EXPECT_EQ(seconds.size() - seconds.find('.'), 7u) << seconds;
}

TEST_F(TestManagerTest, TimerLogThatCannotBeOpenedIsLoggedAndNull)
{
    VfsShutdown();
    ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
    EXPECT_EQ(m_Manager.OpenTimerLog("Day"), nullptr);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed to log timer info to file: logs/gametimer_"), 1) << m_Log.Dump();
    m_Manager.LogTime(nullptr, "1.1.1");
}

TEST_F(TestManagerTest, AutomationStatisticsAreAveragedAndFlushedOnANewYear)
{
    m_Manager.AddAutomationStat("armies", "count", 10);
    m_Manager.AddAutomationStat("armies", "ignored", 15);
    m_Manager.AddAutomationStat("wars", "active", -7);
    m_Manager.LogTimers(CMarrunDate("451.3.1"), true, false);
    EXPECT_TRUE(m_Log.GetTexts(kLogCustomAutomationStatistics).empty());
    EXPECT_EQ(m_Manager.GetAutomationStats().GetSize(), 2);

    m_Manager.LogTimers(CMarrunDate("452.1.1"), true, true);
    std::vector<std::string> lines = m_Log.GetTexts(kLogCustomAutomationStatistics);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"[AUTOMATION_STATS][armies][Year][count]:[12][452]\n",
                                               "[AUTOMATION_STATS][wars][Year][active]:[-7][452]\n"}));
    EXPECT_EQ(m_Manager.GetAutomationStats().GetSize(), 0);
}

TEST(AutomationStatLine, FormatAndLengthLimit)
{
    CScopedRecordingLogger log;
    LogAutomationStatYear("errors", 3, 450);
    LogAutomationStat("armies", "count", "total", -1, 2);
    LogAutomationStat(std::string(300, 'k').c_str(), "Year", ".", 1, 2);
    LogAutomationStatYear(std::string(300, 'k').c_str(), 1, 2);
    const std::vector<std::string> lines = log.GetTexts(kLogCustomAutomationStatistics);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "[AUTOMATION_STATS][errors][Year][.]:[3][450]\n");
    EXPECT_EQ(lines[1], "[AUTOMATION_STATS][armies][count][total]:[-1][2]\n");
    EXPECT_EQ(lines[2], "[AUTOMATION_STATS][" + std::string(255 - 19, 'k') + "\n");
    EXPECT_EQ(lines[3], lines[2]);
}
