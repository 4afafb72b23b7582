// The crash handler: signal handlers (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) on an alternate stack that write a
// crash folder and start the crash-report program. Everything the handler needs is prepared when it is installed,
// so that the signal context only makes system calls on fixed buffers (the heap may be what broke). The screenshot,
// which needs the X library, is taken last, in a child process that is given up on when it does not finish.
#pragma once

#include <string>
#include <vector>

struct SPlatformCrashConfig
{
    std::string m_CrashesFolder;    // where the dated crash folders go; created at install
    std::string m_FolderPrefix;     // put before the date in the crash folder's name
    std::string m_ExceptionHeader;  // first lines of "exception.txt" (application, version)
    std::string m_MetaText;         // "meta.yml"; the date of its "DateTime: 0000-00-00 00:00:00" line is filled in
    std::string m_UserFolder;       // the copy list is relative to it
    std::vector<std::string> m_FilesToCopy;
    bool m_WriteMinidump = true;
    bool m_WriteExceptionFile = true;
    bool m_CopyFiles = true;
    bool m_WriteScreenshot = true;  // of the window registered for screenshots, when there is one
    std::string m_ReporterPath;     // empty: no reporter is started
    std::string m_UploadUrl;
};

// Installs the handlers with this configuration, replacing an earlier one. False when the handlers could not be set.
bool PlatformInstallCrashHandler(const SPlatformCrashConfig& config);
// Writes the crash folder for the calling thread as after a crash (no signal) and starts the reporter, then aborts.
[[noreturn]] void PlatformSimulateCrash();
// The crash-folder name for a local time: prefix + "YYYYMMDD_HHMMSS".
std::string PlatformCrashFolderName(const char* prefix, int year, int month, int day, int hour, int minute, int second);
