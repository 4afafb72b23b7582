#include "qel_crash_report.h"

#include "../../qel_http/tests/loopback_http_server.h"
#include "file.h"
#include "platform_process.h"
#include "qel_commandline.h"
#include "qel_console_command.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{
constexpr const char* CHILD_MODE_VARIABLE = "DRAVIK_CRASH_CHILD_MODE";
constexpr const char* CHILD_FOLDER_VARIABLE = "DRAVIK_CRASH_CHILD_FOLDER";

SQelCrashReportSettings TestSettings()
{
    SQelCrashReportSettings settings;
    settings.m_AppName = "Crashy";
    settings.m_AppVersion = "1.2.3";
    settings.m_SCMBranch = "main";
    settings.m_SCMCommit = "abc123";
    settings.m_SCMTimeStamp = "2019-05-13 14:24:58 +0200";
    settings.m_CrashFolderPrefix = "test_";
    settings.m_FilesToCopy = {"logs/debug.log", "logs/missing.log"};
    settings.m_AppData = {{"save game", "a b"}};
    settings.m_UploadURL = "http://127.0.0.1:1/upload";
    return settings;
}

std::vector<fs::path> CrashFolders(const fs::path& userFolder)
{
    std::vector<fs::path> folders;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(userFolder / "crashes", error))
    {
        if (entry.is_directory())
        {
            folders.push_back(entry.path());
        }
    }
    return folders;
}

// Runs this test program again as a child that crashes in the given way inside the user folder.
bool RunCrashingChild(const char* mode, const fs::path& userFolder)
{
    setenv(CHILD_MODE_VARIABLE, mode, 1);
    setenv(CHILD_FOLDER_VARIABLE, userFolder.c_str(), 1);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const char* argv[] = {self.c_str(), "--gtest_filter=CrashChild.CrashesAsAsked", nullptr};
    int exitCode = -1;
    const bool endedNormally = PlatformStartProcess(argv, true, &exitCode);
    unsetenv(CHILD_MODE_VARIABLE);
    unsetenv(CHILD_FOLDER_VARIABLE);
    return endedNormally;
}

// The sanitizers would stop the process before the write reaches the hardware.
__attribute__((no_sanitize("address", "undefined"), noinline)) void WriteThroughNull(volatile int* nowhere)
{
    *nowhere = 42;
}
} // namespace

// Only does something in the child started by the crash tests.
TEST(CrashChild, CrashesAsAsked)
{
    const char* mode = std::getenv(CHILD_MODE_VARIABLE);
    const char* folder = std::getenv(CHILD_FOLDER_VARIABLE);
    if (!mode || !folder)
    {
        GTEST_SKIP() << "runs only as the crashing child";
    }
    const char* arguments[] = {"Crashy", "-password=hunter2", "-token", "s3cret", "-debug"};
    CreateCommandLine(5, arguments);
    SQelCrashReportSettings settings = TestSettings();
    settings.m_DeleteOldCrashesAtStart = false;
    auto* report = new CQelCrashReport(settings, folder, std::string(folder) + "/morvel/");
    SetCrashReport(report);
    ASSERT_TRUE(report->InstallExceptionHandler());
    if (std::string(mode) == "null")
    {
        WriteThroughNull(nullptr);
    }
    else if (std::string(mode) == "abort")
    {
        abort();
    }
    else
    {
        SConsoleCommandResult result;
        CConsoleCommandRegistry::GetGlobal()->Execute(result, {"Morvel.SimulateCrash"});
    }
}

class CrashFolderTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P(CrashFolderTest, CrashLeavesCompleteFolderAndStartsReporter)
{
    CScopedTempDir temp("dravik_crash");
    const fs::path user = temp.GetPath();
    temp.WriteFile("logs/debug.log", "last words\n");
    const fs::path reporter = temp.WriteFile(
        "morvel/binaries/Morvel", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/../arguments.txt\"\n");
    fs::permissions(reporter, fs::perms::owner_all, fs::perm_options::add);

    EXPECT_FALSE(RunCrashingChild(GetParam(), user)) << "the child must die of its signal";

    const std::vector<fs::path> folders = CrashFolders(user);
    ASSERT_EQ(folders.size(), 1u);
    const fs::path folder = folders[0];
    const std::string name = folder.filename().string();
    EXPECT_EQ(name.rfind("test_", 0), 0u) << name;
    EXPECT_EQ(name.size(), 5u + 15u) << name;

    const std::string meta = ReadRealFile(folder / "meta.yml");
    EXPECT_NE(meta.find("SCMTimeStamp: \"2019-05-13 14:24:58 +0200\" \nDateTime: 20"), std::string::npos) << meta;
    EXPECT_NE(meta.find("AppName: Crashy \n"), std::string::npos) << meta;
    EXPECT_NE(meta.find("SCMTimeStamp: \"2019-05-13 14:24:58 +0200\" \n"), std::string::npos) << meta;
    EXPECT_NE(meta.find("\"save game\": a b \n"), std::string::npos) << meta;
    EXPECT_NE(meta.find("LaunchArguments: "), std::string::npos) << meta;
    EXPECT_EQ(meta.find("hunter2"), std::string::npos) << meta;
    EXPECT_EQ(meta.find("s3cret"), std::string::npos) << meta;

    const std::string exception = ReadRealFile(folder / "exception.txt");
    EXPECT_NE(exception.find("Application: Crashy \nVersion: 1.2.3 \nDate/Time: "), std::string::npos) << exception;
    EXPECT_NE(exception.find("Stack Trace: \n"), std::string::npos) << exception;
    const std::string mode = GetParam();
    if (mode == "null")
    {
        EXPECT_NE(exception.find("Unhandled Exception 0000000B (SIGSEGV) at address 0x0000000000000000"),
                  std::string::npos)
            << exception;
    }
    else if (mode == "abort")
    {
        EXPECT_NE(exception.find("(SIGABRT)"), std::string::npos) << exception;
    }
    else
    {
        EXPECT_EQ(exception.find("Unhandled Exception"), std::string::npos) << exception;
    }

    const std::string dump = ReadRealFile(folder / "minidump.dmp");
    for (const char* part : {"Registers:\n", "Memory map:\n", "\nStack:\n"})
    {
        EXPECT_NE(dump.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(ReadRealFile(folder / "logs/debug.log"), "last words\n");
    EXPECT_FALSE(fs::exists(folder / "logs/missing.log"));

    const std::string arguments = ReadRealFile(user / "morvel/arguments.txt");
    EXPECT_EQ(arguments, "-crashdir=" + folder.string() + "\n-uploadurl=http://127.0.0.1:1/upload\n");
}

INSTANTIATE_TEST_SUITE_P(Ways, CrashFolderTest, ::testing::Values("null", "abort", "simulate"));

TEST(CrashReport, YamlQuoteQuotesOnlyWhatYamlWouldMisread)
{
    struct SCase
    {
        const char* m_Text;
        bool m_QuoteSpaces;
        const char* m_Expected;
    };
    const SCase cases[] = {
        {"Dravik", false, "Dravik"},
        {"2019-05-13 14:24:58 +0200", false, "\"2019-05-13 14:24:58 +0200\""},
        {"a b", false, "a b"},
        {"a b", true, "\"a b\""},
        {"say \"hi\"", false, "\"say \\\"hi\\\"\""},
        {"#1", false, "\"#1\""},
    };
    for (const SCase& test : cases)
    {
        EXPECT_EQ(YamlQuote(test.m_Text, test.m_QuoteSpaces), test.m_Expected) << test.m_Text;
    }
}

class CrashFileManagerTest : public CRecordingLoggerTest
{
protected:
    CQelCrashReport& MakeReport(const std::string& uploadUrl)
    {
        SQelCrashReportSettings settings = TestSettings();
        settings.m_UploadURL = uploadUrl;
        m_Report = std::make_unique<CQelCrashReport>(settings, m_Temp.GetPath().string(),
                                                     (m_Temp.GetPath() / "morvel").string());
        SetCrashReport(m_Report.get());
        return *m_Report;
    }
    void TearDown() override { SetCrashReport(nullptr); }

    CScopedTempDir m_Temp{"dravik_crash_files"};
    std::unique_ptr<CQelCrashReport> m_Report;
};

TEST_F(CrashFileManagerTest, UploadSendsZippedLatestFolderThatUnzips)
{
    CLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    CQelCrashReport& report = MakeReport(server.Url("/upload"));
    m_Temp.WriteFile("crashes/test_20240305_070809/meta.yml", "# Crash Information\n");
    m_Temp.WriteFile("crashes/test_20240305_070809/exception.txt", std::string(5000, 'x'));
    m_Temp.WriteFile("crashes/test_20240305_070809/logs/debug.log", "log\n");

    ASSERT_TRUE(report.GetFileManager()->UploadLatestCrash());
    ASSERT_TRUE(server.WaitForRequests(1));
    ASSERT_TRUE(report.GetFileManager()->WaitForUploads(30000));
    const SMultipartPart part = FindMultipartPart(server.GetRequests()[0], "file");
    ASSERT_TRUE(part.m_Found);
    EXPECT_EQ(part.m_FileName, "test_20240305_070809.zip");
    EXPECT_EQ(part.m_ContentType, "application/zip");
    const fs::path zip = m_Temp.WriteFile("received.zip", part.m_Data);
    const char* argv[] = {"unzip", "-tq", zip.c_str(), nullptr};
    int exitCode = -1;
    ASSERT_TRUE(PlatformStartProcess(argv, true, &exitCode));
    EXPECT_EQ(exitCode, 0);
}

TEST_F(CrashFileManagerTest, ExecutablesAreRefusedInAnyLetterCase)
{
    CQelCrashReport& report = MakeReport("http://127.0.0.1:1/upload");
    for (const char* name : {"run.bat", "notes.EXE", "tool.Sh"})
    {
        CScopedTempDir folder("dravik_crash_zip");
        folder.WriteFile("meta.yml", "x");
        folder.WriteFile(name, "x");
        CQelArray<uint8_t> bytes;
        CMemoryFile output(&bytes, FILE_MODE_RAW, 1, false);
        EXPECT_FALSE(report.GetFileManager()->ZipCrashFolder(folder.GetPath().string(), output)) << name;
        EXPECT_TRUE(m_Log.Contains("Crash directory contains a file with an invalid extension")) << name;
    }
    EXPECT_FALSE(report.GetFileManager()->IsForbiddenExtension("txt"));
    EXPECT_FALSE(report.GetFileManager()->IsForbiddenExtension(""));
}

TEST_F(CrashFileManagerTest, UploadFailsWithoutFoldersOrFiles)
{
    CQelCrashReport& report = MakeReport("http://127.0.0.1:1/upload");
    m_Log.TakeLines();
    EXPECT_FALSE(report.GetFileManager()->UploadLatestCrash());
    EXPECT_TRUE(m_Log.GetLines().empty());
    fs::create_directories(m_Temp.GetPath() / "crashes/test_empty");
    EXPECT_FALSE(report.GetFileManager()->UploadLatestCrash());
    EXPECT_TRUE(m_Log.Contains("No items to upload in crash directory"));
    EXPECT_FALSE(report.GetFileManager()->UploadCrashFolder((m_Temp.GetPath() / "nothere").string()));
    EXPECT_TRUE(m_Log.Contains("Attempted to upload crash from a non-existant directory"));
}

TEST_F(CrashFileManagerTest, DeleteCommandRemovesOnlyOldFoldersWithMeta)
{
    MakeReport("http://127.0.0.1:1/upload");
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 40);
    fs::last_write_time(m_Temp.WriteFile("crashes/test_old/meta.yml", "x"), old);
    fs::last_write_time(m_Temp.WriteFile("crashes/test_nometa/exception.txt", "x"), old);
    m_Temp.WriteFile("crashes/test_new/meta.yml", "x");

    CConsoleCommandRegistry* registry = CConsoleCommandRegistry::GetGlobal();
    ASSERT_NE(registry, nullptr);
    SConsoleCommandResult result;
    registry->Execute(result, {"Morvel.DeleteCrashData", "50"});
    EXPECT_TRUE(result.m_Success);
    EXPECT_EQ(result.m_Message, "No crash dumps found for deletion.");
    registry->Execute(result, {"Morvel.DeleteCrashData", "30"});
    EXPECT_EQ(result.m_Message, "Deleted 1 crash dumps");
    EXPECT_FALSE(fs::exists(m_Temp.GetPath() / "crashes/test_old"));
    EXPECT_TRUE(fs::exists(m_Temp.GetPath() / "crashes/test_nometa"));
    EXPECT_TRUE(fs::exists(m_Temp.GetPath() / "crashes/test_new"));

    SetCrashReport(nullptr);
    registry->Execute(result, {"Morvel.UploadCrash"});
    EXPECT_FALSE(result.m_Success);
    EXPECT_EQ(result.m_Message, "Crash reporter is not installed.");
}
