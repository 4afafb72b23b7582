#include "game_setup.h"

#include "files/virtualfilesystem.h"
#include "game_build_info.h"
#include "game_launch_flags.h"
#include "game_settings.h"
#include "game_version.h"
#include "gameapplication.h"
#include "log/qel_file_logger.h"
#include "log/qel_log.h"
#include "qel_crash_report_settings.h"
#include "qel_launch_flags.h"
#include "qel_runner.h"
#include "settings/qel_commandline.h"

#include <memory>
#include <string>

namespace
{
// The engine's category of the build identity lines.
constexpr uint32_t kLogBuildIdentity = 3;

struct SGameLogFile
{
    const char* m_Name;
    int32_t m_Flags;
    uint32_t m_Category;
    bool m_Echo;
};

// In creation order.
const SGameLogFile kGameLogFiles[] = {
    {"ai", 7, 66873, true},
    {"war", 7, 66874, false},
    {"combat", 7, 66875, false},
    {"scripted_tests", 1, 66876, false},
};
constexpr int32_t kGameLogFileCount = sizeof(kGameLogFiles) / sizeof(kGameLogFiles[0]);

CFileLogger* s_GameLoggers[kGameLogFileCount] = {};

CQelGameSetup* MakeGameSetup()
{
    return new CGameSetup;
}

const SGameSetupRegistrar s_GameSetupRegistrar(&MakeGameSetup);
}  // namespace

void LogBuildIdentity(const SBuildRevision& game)
{
    QEL_LOG(kLogBuildIdentity, "Exe Git Version: %s : %s\n", game.m_Branch.c_str(), game.m_ShortHash.c_str());
    QEL_LOG(kLogBuildIdentity, "Build Timestamp: %s long hash: %s\n", game.m_Timestamp.c_str(),
            game.m_LongHash.c_str());
    QEL_LOG(kLogBuildIdentity, "Build Type: %s\n", "Release");
}

const char* CGameSetup::GetVersion() const
{
    return kGameVersion;
}

void CGameSetup::GetBuildRevisions(std::vector<SBuildRevision>& revisions) const
{
    GetGameCodeRevisions(revisions);
}

CSystemSettings* CGameSetup::GetSystemSettings()
{
    if (!m_SystemSettings)
        m_SystemSettings = std::make_unique<CGameSettings>();
    return m_SystemSettings.get();
}

CGameSettings* CGameSetup::GetGameSettings()
{
    return static_cast<CGameSettings*>(GetSystemSettings());
}

void CGameSetup::GetCrashReportSettings(SQelCrashReportSettings& settings) const
{
    settings.m_AppName = "Dravik";
    settings.m_AppVersion = GetVersion();
    std::vector<SBuildRevision> revisions;
    GetBuildRevisions(revisions);
    for (const SBuildRevision& revision : revisions)
    {
        if (revision.m_Name == "game")
        {
            settings.m_SCMCommit = revision.m_LongHash;
            settings.m_SCMBranch = revision.m_Branch;
            settings.m_SCMTimeStamp = revision.m_Timestamp;
        }
    }
    // The upload address stays empty: the crash handling forms it from its default and this name.
    settings.m_UploadName = "dravik";
    settings.m_CrashFolderPrefix = "dravik_";
    settings.m_FilesToCopy = {"qel_settings.txt", "logs/debug.log", "logs/error.log", "logs/system.log"};
}

void CGameSetup::HandleCommandLine(int32_t argc, const char* const* argv)
{
    // The user folder of "userdir=" was read from the command line by the start-up itself; the text is dropped.
    ParseLaunchOptions(argc, argv, "", [](const std::string& flag, const std::string&) {
        std::string userText;
        ParseGameLaunchFlag(flag, userText);
    });
}

void CGameSetup::CreateRunners(CQelRunnerHost& host, CQelArray<CQelRunner*>& runners)
{
    SApplicationModeFlags modeFlags;
    modeFlags.m_DebugMode = g_DebugMode;
    modeFlags.m_ReleaseMode = g_ReleaseMode;
    modeFlags.m_Develop = g_Develop;
    modeFlags.m_DebugOrDevelop = g_DebugOrDevelop;
    runners.Add(new CQelLegacyApplicationRunner(new CGameApplication(modeFlags, true)));
}

void CGameSetup::CreateLoggers()
{
    CMarrunGameSetup::CreateLoggers();
    std::string prefix;
    std::string postfix;
    if (CQelCommandLine* commandLine = GetCommandLine())
    {
        commandLine->FindOptionValue("logprefix", prefix);
        commandLine->FindOptionValue("logpostfix", postfix);
    }
    for (int32_t index = 0; index < kGameLogFileCount; ++index)
    {
        const SGameLogFile& file = kGameLogFiles[index];
        // A second creation replaces the files instead of leaking the first ones.
        if (s_GameLoggers[index])
        {
            SetLogRoute(file.m_Category, nullptr, file.m_Echo);
            delete s_GameLoggers[index];
        }
        const std::string path = "logs/" + prefix + file.m_Name + postfix + ".log";
        s_GameLoggers[index] = new CFileLogger(std::make_unique<ScopedVfsFile>(path, VFS_MODE_WRITE), file.m_Flags);
        SetLogRoute(file.m_Category, s_GameLoggers[index], file.m_Echo);
    }

    std::vector<SBuildRevision> revisions;
    GetBuildRevisions(revisions);
    for (const SBuildRevision& revision : revisions)
    {
        if (revision.m_Name == "game")
            LogBuildIdentity(revision);
    }
}

void CGameSetup::DestroyLoggers()
{
    for (int32_t index = 0; index < kGameLogFileCount; ++index)
    {
        // The route goes before the logger, so no line reaches a deleted logger.
        SetLogRoute(kGameLogFiles[index].m_Category, nullptr, kGameLogFiles[index].m_Echo);
        delete s_GameLoggers[index];
        s_GameLoggers[index] = nullptr;
    }
    CMarrunGameSetup::DestroyLoggers();
}
