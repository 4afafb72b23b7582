// Crash reporting: the settings, the one crash report object that prepares and installs the crash handler, and the
// crash file manager that zips, uploads and deletes crash folders.
#pragma once

#include "qel_crash_report_settings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFile;
class CQelGameSetup;
class CHTTPFormPostManager;
struct SSystemInfo;

// Where crash uploads go when the settings name no address; the upload name is appended.
extern const char* const DEFAULT_CRASH_UPLOAD_URL;

class CQelCrashFileManager
{
public:
    // crashesFolder: the real folder whose direct sub-folders are the crash folders.
    CQelCrashFileManager(const SQelCrashReportSettings* settings, std::string crashesFolder);
    ~CQelCrashFileManager();

    // Deletes crash folders whose meta.yml is older than days; returns how many went.
    int32_t DeleteOldCrashes(int32_t days);
    bool HasCrashFolders() const;
    std::string LatestCrashFolder() const;
    // True when an upload of the newest crash folder was started.
    bool UploadLatestCrash();
    bool UploadCrashFolder(const std::string& folder);
    bool ZipCrashFolder(const std::string& folder, CFile& output);
    bool PostCrashArchive(CFile& file, const char* contentType);
    // Waits for started uploads (for shutdown and tests); false when they did not end in time.
    bool WaitForUploads(uint32_t timeoutMilliseconds);

    bool IsForbiddenExtension(const std::string& extension) const;

    uint64_t m_MaxTotalFileSize = 268435456;
    uint64_t m_MaxZipSize = 50331648;

private:
    const SQelCrashReportSettings* m_Settings;
    std::string m_CrashesFolder;
    std::unique_ptr<CHTTPFormPostManager> m_Transfer;
    std::vector<std::string> m_ForbiddenExtensions;
};

class CQelCrashReport
{
public:
    // userFolder: the real write folder; reportProgramFolder: where "binaries/Morvel" lives.
    CQelCrashReport(const SQelCrashReportSettings& settings, const std::string& userFolder,
                    const std::string& reportProgramFolder);
    ~CQelCrashReport();

    // Installs the signal handlers with everything prepared; false when they could not be set.
    bool InstallExceptionHandler();
    // The "meta.yml" text with a zero date that the crash handler fills in.
    std::string BuildMetaText() const;
    std::string GetReportProgramPath() const;
    std::string GetCrashesFolder() const;
    [[noreturn]] void SimulateCrash();

    CQelCrashFileManager* GetFileManager() { return m_FileManager.get(); }
    const SQelCrashReportSettings& GetSettings() const { return m_Settings; }

    // Registers the Morvel.* console commands (done by the constructor).
    static void RegisterConsoleCommands();

private:
    std::unique_ptr<CQelCrashFileManager> m_FileManager;
    std::string m_UserFolder;
    std::string m_CrashBaseFolder;
    std::string m_ReportProgramFolder;
    SQelCrashReportSettings m_Settings;
    std::unique_ptr<SSystemInfo> m_SystemInfo;
};

// The start-up's crash-handler step, run once the user folder is the write folder: unless the setup switches crash
// reporting off, makes the crash report object from the setup's settings (with the screenshot switched off), in
// the write folder, and publishes it; then installs the crash handler, at most once per process and not while a
// debugger is attached (the debugger is to see the crash). Without a write folder there is no crash reporting.
void InstallCrashHandler(CQelGameSetup& setup);
// Where the crash-report program lives: the value of the option morvel_dir, else the program's folder + "/morvel/".
std::string GetReportProgramFolder();

// The global crash report object; null when crash reporting is off.
CQelCrashReport* GetCrashReport();
void SetCrashReport(CQelCrashReport* report);

// Quotes text for meta.yml when it holds ':', '#' or '"' (or, with quoteSpaces, a space).
std::string YamlQuote(const std::string& text, bool quoteSpaces);
