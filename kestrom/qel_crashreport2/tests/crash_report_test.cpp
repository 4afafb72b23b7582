#include "../../qel_http/tests/loopback_http_server.h"
#include "files/file.h"
#include "files/virtualfilesystem.h"
#include "platform_child_process.h"
#include "platform_process.h"
#include "platform_thread.h"
#include "qel_build_revision.h"
#include "qel_crash_report.h"
#include "qel_game_setup.h"
#include "qel_scoped_xvfb.h"
#include "qel_testing.h"
#include "qel_window.h"
#include "settings/qel_commandline.h"
#include "settings/qel_console_command.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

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

// Runs this test program again as a child that crashes in the given way inside the user folder; wrapper names a
// program to run it under (a tracer), when given.
bool RunCrashingChild(const char* mode, const fs::path& userFolder, const std::vector<std::string>& wrapper = {})
{
    setenv(CHILD_MODE_VARIABLE, mode, 1);
    setenv(CHILD_FOLDER_VARIABLE, userFolder.c_str(), 1);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<const char*> argv;
    for (const std::string& part : wrapper)
        argv.push_back(part.c_str());
    argv.push_back(self.c_str());
    argv.push_back("--gtest_filter=CrashChild.CrashesAsAsked");
    argv.push_back(nullptr);
    int exitCode = -1;
    const bool endedNormally = PlatformStartProcess(argv.data(), true, &exitCode);
    unsetenv(CHILD_MODE_VARIABLE);
    unsetenv(CHILD_FOLDER_VARIABLE);
    return endedNormally;
}

// The sanitizers would stop the process before the write reaches the hardware.
__attribute__((no_sanitize("address", "undefined"), noinline)) void WriteThroughNull(volatile int* nowhere)
{
    *nowhere = 42;
}
volatile bool s_StopRecursion = false;

// Runs until the thread's stack is used up.
__attribute__((no_sanitize("address", "undefined"), noinline)) int Recurse(volatile char* previous, int depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    frame[sizeof(frame) - 1] = previous ? previous[0] : 0;
    if (s_StopRecursion)
        return frame[0];
    return Recurse(frame, depth + 1) + frame[sizeof(frame) - 1];
}

// A setup as the game's: crash reporting on, or off when asked.
class CCrashTestSetup : public CQelGameSetup
{
public:
    explicit CCrashTestSetup(bool enabled = true) : m_Enabled(enabled) {}
    const char* GetName() const override { return "Crashy"; }
    const char* GetArchiveName() const override { return "crashy.qel"; }
    void ChooseContent() override {}
    void GetBuildRevisions(std::vector<SBuildRevision>&) const override {}
    bool IsCrashReportEnabled() const override { return m_Enabled; }
    void GetCrashReportSettings(SQelCrashReportSettings& settings) const override
    {
        settings = TestSettings();
        // The default address with this name.
        settings.m_UploadURL.clear();
        settings.m_UploadName = "crashy";
    }

private:
    bool m_Enabled;
};

// The reporter stand-in writes its arguments, one a line, to morvel/arguments.txt in the user folder, then runs
// the extra shell lines given. Under bash, which (unlike dash) keeps the signal mask it was started with.
void WriteReporterStandIn(const CScopedTempDir& user, const std::string& extra = "")
{
    const fs::path reporter =
        user.WriteFile("morvel/binaries/Morvel",
                       "#!/bin/bash\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/../arguments.txt\"\n" + extra);
    fs::permissions(reporter, fs::perms::owner_all, fs::perm_options::add);
}

// A window under the display of DISPLAY, filled with one colour, the pointer at (20, 16) in it, made known as the
// program's window. False when SDL cannot make it.
bool OpenFilledWindow()
{
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return false;
    SDL_Window* window = SDL_CreateWindow("crash", 10, 10, 64, 48, SDL_WINDOW_SHOWN);
    if (!window)
        return false;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface)
        return false;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 128, 255));
    SDL_UpdateWindowSurface(window);
    SDL_WarpMouseInWindow(window, 20, 16);
    SDL_PumpEvents();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    // The screenshot reads over a connection of its own: everything drawn must have reached the server.
    XSync(info.info.x11.display, False);
    CQelWindow::GetOrCreate()->SetNativeWindow(window);
    return true;
}
}  // namespace

// Only does something in the child started by the crash tests.
TEST(CrashChild, CrashesAsAsked)
{
    const char* mode = std::getenv(CHILD_MODE_VARIABLE);
    const char* folder = std::getenv(CHILD_FOLDER_VARIABLE);
    if (!mode || !folder)
    {
        GTEST_SKIP() << "runs only as the crashing child";
    }
    if (std::string(mode) == "startup" || std::string(mode) == "traced")
    {
        // As the program's start-up does it, right after the user folder became the write folder.
        const std::string morvel = std::string("-morvel_dir=") + folder + "/morvel";
        const char* arguments[] = {"Crashy", "-password=hunter2", morvel.c_str()};
        CreateCommandLine(3, arguments);
        ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
        ASSERT_TRUE(VfsSetUserDir(folder));
        static CCrashTestSetup setup;
        InstallCrashHandler(setup);
        ASSERT_NE(GetCrashReport(), nullptr);
        WriteRealFile(fs::path(folder) / "reached.txt", "about to crash\n");
        WriteThroughNull(nullptr);
        return;
    }
    const char* arguments[] = {"Crashy", "-password=hunter2", "-token", "s3cret", "-debug"};
    CreateCommandLine(5, arguments);
    if (std::string(mode) == "window")
    {
        ASSERT_TRUE(OpenFilledWindow()) << SDL_GetError();
    }
    SQelCrashReportSettings settings = TestSettings();
    settings.m_DeleteOldCrashesAtStart = false;
    if (std::string(mode) == "odd_branch")
    {
        // A value before the date line that holds the date line's own text.
        settings.m_SCMBranch = "fix DateTime: 1999";
    }
    auto* report = new CQelCrashReport(settings, folder, std::string(folder) + "/morvel/");
    SetCrashReport(report);
    ASSERT_TRUE(report->InstallExceptionHandler());
    if (std::string(mode) == "null" || std::string(mode) == "window" || std::string(mode) == "odd_branch")
    {
        WriteThroughNull(nullptr);
    }
    else if (std::string(mode) == "abort")
    {
        abort();
    }
    else if (std::string(mode) == "thread_overflow")
    {
        // As a thread the engine starts: the crash stack first.
        std::thread overflowing([] {
            const CPlatformThreadCrashStack crashStack;
            Recurse(nullptr, 0);
        });
        overflowing.join();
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
    // The reporter is started from inside the handler, which blocks the crash signals; it must not keep them blocked.
    WriteReporterStandIn(temp, "grep SigBlk /proc/self/status > \"$(dirname \"$0\")/../blocked.txt\"\n");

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
    // The screenshot is asked for, but there is no window.
    EXPECT_FALSE(fs::exists(folder / "screenshot.bmp"));
    EXPECT_FALSE(fs::exists(folder / "screenshot.part"));

    const std::string arguments = ReadRealFile(user / "morvel/arguments.txt");
    EXPECT_EQ(arguments, "-crashdir=" + folder.string() + "\n-uploadurl=http://127.0.0.1:1/upload\n");
    EXPECT_EQ(ReadRealFile(user / "morvel/blocked.txt"), "SigBlk:\t0000000000000000\n");
}

INSTANTIATE_TEST_SUITE_P(Ways, CrashFolderTest, ::testing::Values("null", "abort", "simulate"));

// A second crash signal while the folder is being written (here sent by the reporter to the crashing process,
// while the handler waits for it) must neither re-enter the handler nor leave the process waiting for itself.
// The bound only turns a hang into a failure.
TEST(CrashFolder, ASecondCrashSignalDuringTheHandlerEndsTheProcessWithTheFirst)
{
    CScopedTempDir temp("dravik_crash_second");
    const fs::path user = temp.GetPath();
    WriteReporterStandIn(temp, "kill -ABRT $PPID\n");

    EXPECT_FALSE(RunCrashingChild("odd_branch", user, {"timeout", "-k", "10", "120"}))
        << "the child must die of its signal, not be stopped by the time limit";
    const std::vector<fs::path> folders = CrashFolders(user);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_NE(ReadRealFile(folders[0] / "exception.txt").find("(SIGSEGV)"), std::string::npos);
    EXPECT_TRUE(fs::exists(user / "morvel/arguments.txt"));

    // The date goes on the date line, not into an earlier value holding the same text.
    const std::string meta = ReadRealFile(folders[0] / "meta.yml");
    EXPECT_NE(meta.find("fix DateTime: 1999"), std::string::npos) << meta;
    EXPECT_EQ(meta.find("DateTime: 0000"), std::string::npos) << meta;
    EXPECT_NE(meta.find("\nDateTime: 20"), std::string::npos) << meta;
}

// A thread other than the installing one overflowing its stack still leaves a crash folder. (Under the sanitizers
// their runtime gives each thread an alternate stack of its own, so there this shows the handler runs on the
// thread's crash stack without harm; without them it shows the crash stack is what lets the handler run at all.)
TEST(CrashFolder, AStackOverflowOnAnotherThreadLeavesACrashFolder)
{
    CScopedTempDir temp("dravik_crash_overflow");
    const fs::path user = temp.GetPath();
    WriteReporterStandIn(temp);

    EXPECT_FALSE(RunCrashingChild("thread_overflow", user)) << "the child must die of its signal";
    const std::vector<fs::path> folders = CrashFolders(user);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_NE(ReadRealFile(folders[0] / "exception.txt").find("(SIGSEGV)"), std::string::npos);
    EXPECT_TRUE(fs::exists(user / "morvel/arguments.txt"));
}

TEST(CrashHandlerStartup, InstalledFromTheSetupWritesIntoTheUserFolderAndStartsTheReporter)
{
    CScopedTempDir temp("dravik_crash_startup");
    const fs::path user = temp.GetPath();
    temp.WriteFile("logs/debug.log", "last words\n");
    WriteReporterStandIn(temp);

    EXPECT_FALSE(RunCrashingChild("startup", user)) << "the child must die of its signal";
    ASSERT_TRUE(fs::exists(user / "reached.txt"));
    for (const char* made : {"dumps", "exceptions", "crashes"})
        EXPECT_TRUE(fs::is_directory(user / made)) << made;
    const std::vector<fs::path> folders = CrashFolders(user);
    ASSERT_EQ(folders.size(), 1u);
    const fs::path folder = folders[0];
    EXPECT_EQ(folder.filename().string().rfind("test_", 0), 0u) << folder;
    const std::string meta = ReadRealFile(folder / "meta.yml");
    EXPECT_NE(meta.find("AppName: Crashy \n"), std::string::npos) << meta;
    EXPECT_NE(meta.find("LaunchArguments: "), std::string::npos) << meta;
    EXPECT_EQ(meta.find("hunter2"), std::string::npos) << meta;
    EXPECT_NE(ReadRealFile(folder / "exception.txt").find("(SIGSEGV)"), std::string::npos);
    EXPECT_NE(ReadRealFile(folder / "minidump.dmp").find("Registers:\n"), std::string::npos);
    EXPECT_EQ(ReadRealFile(folder / "logs/debug.log"), "last words\n");
    // The start-up switches the screenshot off; the address is the default one with the setup's upload name.
    EXPECT_FALSE(fs::exists(folder / "screenshot.bmp"));
    EXPECT_EQ(ReadRealFile(user / "morvel/arguments.txt"),
              "-crashdir=" + folder.string() + "\n-uploadurl=" + DEFAULT_CRASH_UPLOAD_URL + "crashy\n");
}

// Under a debugger the crash is the debugger's: no handler, no crash folder, no reporter.
TEST(CrashHandlerStartup, NotInstalledWhileADebuggerIsAttached)
{
    const char* probe[] = {"strace", "-o", "/dev/null", "true", nullptr};
    int probeCode = -1;
    if (!PlatformStartProcess(probe, true, &probeCode) || probeCode != 0)
        GTEST_SKIP() << "strace is not installed or may not trace here";
    CScopedTempDir temp("dravik_crash_traced");
    const fs::path user = temp.GetPath();
    WriteReporterStandIn(temp);

    RunCrashingChild("traced", user, {"strace", "-f", "-o", "/dev/null", "--"});
    ASSERT_TRUE(fs::exists(user / "reached.txt")) << "the child did not get as far as its crash";
    EXPECT_TRUE(CrashFolders(user).empty());
    EXPECT_FALSE(fs::exists(user / "morvel/arguments.txt"));
}

TEST(CrashHandlerStartup, NothingWhenTheSetupSwitchesCrashReportingOffOrThereIsNoUserFolder)
{
    CScopedRecordingLogger log;
    {
        CScopedTempDir temp("dravik_crash_off");
        ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
        ASSERT_TRUE(VfsSetUserDir(temp.GetPath().c_str()));
        CCrashTestSetup off(false);
        InstallCrashHandler(off);
        EXPECT_EQ(GetCrashReport(), nullptr);
        EXPECT_FALSE(fs::exists(temp.GetPath() / "crashes"));
        VfsShutdown();
    }
    ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
    CCrashTestSetup on;
    InstallCrashHandler(on);
    VfsShutdown();
    EXPECT_EQ(GetCrashReport(), nullptr);
    EXPECT_TRUE(log.Contains("No crash reporting: there is no user folder"));
}

// The crash screenshot of a real window under a display server of its own.
TEST(CrashScreenshot, WindowIsCapturedWithThePointerPlus)
{
    CScopedXvfb display("320x240x24");
    if (!display.IsRunning())
        GTEST_SKIP() << display.GetReason();
    CScopedTempDir temp("dravik_crash_window");
    const fs::path user = temp.GetPath();
    WriteReporterStandIn(temp);

    EXPECT_FALSE(RunCrashingChild("window", user)) << "the child must die of its signal";
    const std::vector<fs::path> folders = CrashFolders(user);
    ASSERT_EQ(folders.size(), 1u);
    const fs::path folder = folders[0];
    for (const char* essential : {"meta.yml", "exception.txt", "minidump.dmp"})
        EXPECT_TRUE(fs::exists(folder / essential)) << essential;
    EXPECT_FALSE(fs::exists(folder / "screenshot.part"));
    const std::string bmp = ReadRealFile(folder / "screenshot.bmp");
    ASSERT_EQ(bmp.size(), 54u + 48u * 64u * 3u) << "a 64 x 48 window as a 24-bit BMP";
    ASSERT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(static_cast<uint8_t>(bmp[28]), 24u);
    // Pixel (x, y) counted from the top left: rows are stored bottom-up in blue, green, red order.
    auto pixel = [&bmp](int x, int y) {
        const size_t at = 54 + static_cast<size_t>((47 - y) * 64 * 3 + x * 3);
        return std::string(bmp, at, 3);
    };
    const std::string fill("\xFF\x80\x00", 3);
    const std::string red("\x00\x00\xFF", 3);
    EXPECT_EQ(pixel(2, 2), fill);
    EXPECT_EQ(pixel(60, 44), fill);
    EXPECT_EQ(pixel(20, 16), fill) << "the pointer's own pixel keeps its colour";
    for (int step = 1; step <= 3; ++step)
    {
        EXPECT_EQ(pixel(20 - step, 16), red) << step;
        EXPECT_EQ(pixel(20 + step, 16), red) << step;
        EXPECT_EQ(pixel(20, 16 - step), red) << step;
        EXPECT_EQ(pixel(20, 16 + step), red) << step;
    }
    EXPECT_EQ(pixel(24, 16), fill);
    // The reporter is started after the screenshot, so it finds it.
    EXPECT_NE(ReadRealFile(user / "morvel/arguments.txt").find("-crashdir=" + folder.string()), std::string::npos);
}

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
