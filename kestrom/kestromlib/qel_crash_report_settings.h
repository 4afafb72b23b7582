// What the game setup tells the crash handling: the program's identity, where crash folders go, what they hold and
// where they are uploaded.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct SQelCrashReportSettings
{
    std::string m_AppName = "UnknownApp";
    std::string m_AppVersion = "0.0.0";
    std::string m_SCMCommit;
    std::string m_SCMBranch;
    std::string m_SCMTimeStamp;
    // Appended to the default upload address when no upload address is given.
    std::string m_UploadName;
    std::string m_UploadURL;
    std::string m_CrashFolderPrefix = "unknown_";
    // Relative to the user folder.
    std::string m_DumpsFolder = "dumps/";
    std::string m_ExceptionsFolder = "exceptions/";
    std::string m_CrashesFolder = "crashes/";
    // Paths relative to the user folder, copied into each crash folder.
    std::vector<std::string> m_FilesToCopy;
    std::vector<std::pair<std::string, std::string>> m_AppData;
    bool m_DeleteOldCrashesAtStart = true;
    bool m_WriteMinidump = true;
    bool m_WriteExceptionFile = true;
    bool m_WriteScreenshot = true;
    bool m_CopyFiles = true;
    bool m_LaunchReportProgram = true;
};
