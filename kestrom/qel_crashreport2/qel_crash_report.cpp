#include "qel_crash_report.h"

#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "platform_crash_handler.h"
#include "platform_sysinfo.h"
#include "qel_game_setup.h"
#include "qel_launch_flags.h"
#include "settings/qel_commandline.h"
#include "system/qelsysinfo.h"

#include <filesystem>
#include <system_error>

const char* const DEFAULT_CRASH_UPLOAD_URL = "http://127.0.0.1:8642/crashes/";

namespace
{
CQelCrashReport* g_CrashReport = nullptr;
// The handler is installed once per process, by the start-up.
bool g_HandlerInstalled = false;

void CollapseSlashes(std::string& path)
{
    size_t at;
    while ((at = path.find("//")) != std::string::npos)
    {
        path.erase(at, 1);
    }
}
}  // namespace

std::string GetReportProgramFolder()
{
    std::string folder;
    const CQelCommandLine* commandLine = GetCommandLine();
    if (commandLine && commandLine->FindOptionValue("morvel_dir", folder))
    {
        return folder;
    }
    return VfsGetProgramFolder() + "/morvel/";
}

void InstallCrashHandler(CQelGameSetup& setup)
{
    if (!setup.IsCrashReportEnabled())
    {
        return;
    }
    SQelCrashReportSettings settings;
    setup.GetCrashReportSettings(settings);
    settings.m_WriteScreenshot = false;
    const std::string userFolder = VfsGetWriteFolder();
    if (userFolder.empty())
    {
        // The crash folders would otherwise land below the root of the file system.
        QEL_LOG_ERROR("No crash reporting: there is no user folder to write crash folders into");
        return;
    }
    delete g_CrashReport;
    g_CrashReport = new CQelCrashReport(settings, userFolder, GetReportProgramFolder());
    if (g_HandlerInstalled || PlatformIsDebuggerAttached())
    {
        return;
    }
    g_HandlerInstalled = g_CrashReport->InstallExceptionHandler();
}

CQelCrashReport* GetCrashReport()
{
    return g_CrashReport;
}
void SetCrashReport(CQelCrashReport* report)
{
    g_CrashReport = report;
}

std::string YamlQuote(const std::string& text, bool quoteSpaces)
{
    const bool needsQuotes = text.find_first_of(quoteSpaces ? ":#\" " : ":#\"") != std::string::npos;
    if (!needsQuotes)
    {
        return text;
    }
    std::string quoted = "\"";
    for (char c : text)
    {
        if (c == '"')
        {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

CQelCrashReport::CQelCrashReport(const SQelCrashReportSettings& settings, const std::string& userFolder,
                                 const std::string& reportProgramFolder)
    : m_UserFolder(userFolder), m_CrashBaseFolder(userFolder), m_ReportProgramFolder(reportProgramFolder),
      m_Settings(settings), m_SystemInfo(std::make_unique<SSystemInfo>())
{
    if (m_Settings.m_AppName.empty())
    {
        QEL_LOG_ERROR("[Morvel] No Application name provided in SQelCrashReportSettings.");
    }
    if (m_Settings.m_SCMBranch.empty())
    {
        QEL_LOG_ERROR("[Morvel] No SCM Branch provided in SQelCrashReportSettings.");
    }
    if (m_Settings.m_SCMCommit.empty())
    {
        QEL_LOG_ERROR("[Morvel] No SCM Commit provided in SQelCrashReportSettings.");
    }
    if (m_Settings.m_SCMTimeStamp.empty())
    {
        QEL_LOG_ERROR("[Morvel] No SCM TimeStamp provided in SQelCrashReportSettings.");
    }
    if (m_Settings.m_UploadURL.empty())
    {
        m_Settings.m_UploadURL = std::string(DEFAULT_CRASH_UPLOAD_URL) + m_Settings.m_UploadName;
    }
    for (const std::string* folder :
         {&m_Settings.m_DumpsFolder, &m_Settings.m_ExceptionsFolder, &m_Settings.m_CrashesFolder})
    {
        std::error_code error;
        std::filesystem::create_directories(m_UserFolder + "/" + *folder, error);
        if (error)
        {
            QEL_LOG_ERROR("Could not create crash folder %s/%s: %s", m_UserFolder.c_str(), folder->c_str(),
                          error.message().c_str());
        }
    }
    CollectSystemInfo(*m_SystemInfo);
    m_FileManager = std::make_unique<CQelCrashFileManager>(&m_Settings, GetCrashesFolder());
    RegisterConsoleCommands();
    if (m_Settings.m_DeleteOldCrashesAtStart)
    {
        m_FileManager->DeleteOldCrashes(14);
    }
}

CQelCrashReport::~CQelCrashReport()
{
    if (g_CrashReport == this)
    {
        g_CrashReport = nullptr;
    }
}

std::string CQelCrashReport::GetCrashesFolder() const
{
    std::string folder = m_CrashBaseFolder + "/" + m_Settings.m_CrashesFolder;
    CollapseSlashes(folder);
    while (folder.size() > 1 && folder.back() == '/')
    {
        folder.pop_back();
    }
    return folder;
}

std::string CQelCrashReport::GetReportProgramPath() const
{
    std::string path = m_ReportProgramFolder + "/binaries/Morvel";
    CollapseSlashes(path);
    return path;
}

std::string CQelCrashReport::BuildMetaText() const
{
    std::string text = "# Crash Information\n";
    auto line = [&text](const char* key, const std::string& value) {
        text += key;
        text += ": ";
        text += value;
        text += " \n";
    };
    line("AppName", YamlQuote(m_Settings.m_AppName, false));
    line("AppVersion", YamlQuote(m_Settings.m_AppVersion, false));
    line("SCMBranch", YamlQuote(m_Settings.m_SCMBranch, false));
    line("SCMCommit", YamlQuote(m_Settings.m_SCMCommit, false));
    line("SCMTimeStamp", YamlQuote(m_Settings.m_SCMTimeStamp, false));
    // The crash handler writes the time of the crash over this date.
    line("DateTime", "0000-00-00 00:00:00");
    line("BuildType", "Release");
    line("Platform", "Linux");
    line("Architecture", "64-bit");
    line("OperatingSystem", YamlQuote(m_SystemInfo->m_OsName, false));
    line("SystemLanguage", YamlQuote(m_SystemInfo->m_OsLanguage, false));
    line("CPUModel", YamlQuote(m_SystemInfo->m_ProcessorModel, false));
    line("CPUSpeed", std::to_string(m_SystemInfo->m_ProcessorSpeed));
    line("CPUPhysicalCores", std::to_string(m_SystemInfo->m_PhysicalCores));
    line("CPULogicalCores", std::to_string(m_SystemInfo->m_LogicalProcessors));
    line("SystemMemory", std::to_string(m_SystemInfo->m_Memory));
    if (const CQelCommandLine* commandLine = GetCommandLine())
    {
        // Passwords and login tokens given on the command line stay out of the report; the program keeps its
        // arguments masked before parsing, which also catches a password that looks like an option.
        const std::string arguments = GetMaskedLaunchArguments().empty() ? MaskLaunchArgumentText(commandLine->ToText())
                                                                         : GetMaskedLaunchArguments();
        if (!arguments.empty())
        {
            line("LaunchArguments", arguments);
        }
    }
    if (!m_Settings.m_AppData.empty())
    {
        text += "\n# Application Specific Data \n";
        for (const auto& [key, value] : m_Settings.m_AppData)
        {
            text += YamlQuote(key, true) + ": " + YamlQuote(value, false) + " \n";
        }
    }
    return text;
}

bool CQelCrashReport::InstallExceptionHandler()
{
    SPlatformCrashConfig config;
    config.m_CrashesFolder = GetCrashesFolder();
    config.m_FolderPrefix = m_Settings.m_CrashFolderPrefix;
    config.m_ExceptionHeader =
        "Application: " + m_Settings.m_AppName + " \nVersion: " + m_Settings.m_AppVersion + " \n";
    config.m_MetaText = BuildMetaText();
    config.m_UserFolder = m_UserFolder;
    config.m_FilesToCopy = m_Settings.m_FilesToCopy;
    config.m_WriteMinidump = m_Settings.m_WriteMinidump;
    config.m_WriteExceptionFile = m_Settings.m_WriteExceptionFile;
    config.m_CopyFiles = m_Settings.m_CopyFiles;
    config.m_WriteScreenshot = m_Settings.m_WriteScreenshot;
    if (m_Settings.m_LaunchReportProgram)
    {
        config.m_ReporterPath = GetReportProgramPath();
    }
    config.m_UploadUrl = m_Settings.m_UploadURL;
    if (!PlatformInstallCrashHandler(config))
    {
        QEL_LOG_ERROR("Could not install the crash handler.");
        return false;
    }
    return true;
}

void CQelCrashReport::SimulateCrash()
{
    PlatformSimulateCrash();
}
