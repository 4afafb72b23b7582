#include "qel_crash_report.h"
#include "settings/qel_console_command.h"
#include "text/qel_text.h"

#include <cstdlib>

namespace
{
const char* const NOT_INSTALLED = "Crash reporter is not installed.";

SConsoleCommandResult* SimulateCrashCommand(SConsoleCommandResult& result, const std::vector<std::string>&)
{
    CQelCrashReport* report = GetCrashReport();
    if (!report)
    {
        result = {false, NOT_INSTALLED};
        return &result;
    }
    report->SimulateCrash();
}

SConsoleCommandResult* UploadCrashCommand(SConsoleCommandResult& result, const std::vector<std::string>&)
{
    CQelCrashReport* report = GetCrashReport();
    if (!report)
    {
        result = {false, NOT_INSTALLED};
    }
    else if (report->GetFileManager() && report->GetFileManager()->UploadLatestCrash())
    {
        result = {true, "Began upload of latest crash data."};
    }
    else
    {
        result = {false, "Failed to begin upload of latest crash data."};
    }
    return &result;
}

SConsoleCommandResult* DeleteCrashDataCommand(SConsoleCommandResult& result, const std::vector<std::string>& arguments)
{
    CQelCrashReport* report = GetCrashReport();
    if (!report)
    {
        result = {false, NOT_INSTALLED};
        return &result;
    }
    const int32_t days = arguments.empty() ? 0 : static_cast<int32_t>(std::strtol(arguments[0].c_str(), nullptr, 10));
    const int32_t count = report->GetFileManager() ? report->GetFileManager()->DeleteOldCrashes(days) : 0;
    if (count <= 0)
    {
        result = {true, "No crash dumps found for deletion."};
    }
    else
    {
        result = {true, "Deleted " + std::to_string(count) + " crash dumps"};
    }
    return &result;
}
}  // namespace

void CQelCrashReport::RegisterConsoleCommands()
{
    static const SConsoleCommandDefinition DEFINITIONS[] = {
        {true,
         "Morvel.SimulateCrash",
         0,
         {},
         "Simulates a crash (resulting in the game exiting).",
         SimulateCrashCommand,
         0,
         {}},
        {true, "Morvel.UploadCrash", 0, {}, "Upload the latest crash dump.", UploadCrashCommand, 0, {}},
        {true,
         "Morvel.DeleteCrashData",
         0,
         {},
         "Delete local crash dumps older than X days.",
         DeleteCrashDataCommand,
         1,
         {}},
    };
    CConsoleCommandRegistry::CreateGlobal().RegisterCommandTable(3, DEFINITIONS);
}
