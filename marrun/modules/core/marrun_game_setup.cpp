#include "marrun_game_setup.h"

#include "dlc_manager.h"
#include "files/virtualfilesystem.h"
#include "gfx_effect.h"
#include "gfx_master_context.h"
#include "log/qel_file_logger.h"
#include "log/qel_log.h"
#include "marrun_hardware_report.h"
#include "marrun_load_screen_graphics.h"
#include "qel_connect_arguments.h"
#include "qel_launch_flags.h"
#include "settings/qel_commandline.h"
#include "system/qel_system_utils.h"

#include <algorithm>
#include <memory>

namespace
{
constexpr uint32_t kLogCodeRevisions = 0x10006;

struct SGameLogFile
{
    const char* m_Name;
    int32_t m_Flags;
};

// In creation order.
const SGameLogFile kGameLogFiles[] = {
    {"game", 7},           {"error", 7},
    {"debug", 7},          {"memory", 7},
    {"setup", 7},          {"multiplayer", 7},
    {"message", 7},        {"system", 7},
    {"code_revisions", 3}, {"dedicated_server", 7},
    {"random", 5},         {"custom_automated_stats", 1},
};
constexpr int32_t kGameLogFileCount = sizeof(kGameLogFiles) / sizeof(kGameLogFiles[0]);

struct SGameLogRoute
{
    uint32_t m_Category;
    const char* m_File;
    bool m_Echo;
};

const SGameLogRoute kGameLogRoutes[] = {
    {0x10000, "game", true},
    {0x1000, "error", true},
    {0x2000, "debug", true},
    {0x10001, "memory", false},
    {0x10002, "error", false},
    {0x10005, "error", false},
    {0x10003, "setup", false},
    {0x10004, "multiplayer", false},
    {0x301, "message", false},
    {3, "system", false},
    {0x10006, "code_revisions", false},
    {0x10007, "custom_automated_stats", false},
    {0x10008, "dedicated_server", false},
    {5, "random", false},
};

CFileLogger* s_GameLoggers[kGameLogFileCount] = {};

CFileLogger* FindGameLogger(const char* name)
{
    for (int32_t index = 0; index < kGameLogFileCount; ++index)
    {
        if (std::string(kGameLogFiles[index].m_Name) == name)
            return s_GameLoggers[index];
    }
    return nullptr;
}
}

CFilterLogger* CreateGameLoggers(const std::string& prefix, const std::string& postfix)
{
    CFilterLogger* router = new CFilterLogger();
    for (int32_t index = 0; index < kGameLogFileCount; ++index)
    {
        const std::string path = "logs/" + prefix + kGameLogFiles[index].m_Name + postfix + ".log";
        s_GameLoggers[index] =
            new CFileLogger(std::make_unique<ScopedVfsFile>(path, VFS_MODE_WRITE), kGameLogFiles[index].m_Flags);
    }
    for (const SGameLogRoute& route : kGameLogRoutes)
        SetLogRoute(route.m_Category, FindGameLogger(route.m_File), route.m_Echo);
    InstallGlobalLogger(router);
    return router;
}

void DestroyGameLoggers()
{
    // The routing logger goes first: no line may reach a file logger that is gone.
    UninstallGlobalLogger();
    for (CFileLogger*& logger : s_GameLoggers)
    {
        delete logger;
        logger = nullptr;
    }
}

void LogBuildRevisions(const std::function<void(std::vector<SBuildRevision>&)>& getBuildRevisions)
{
    std::vector<SBuildRevision> revisions;
    if (getBuildRevisions)
        getBuildRevisions(revisions);
    for (const SBuildRevision& revision : revisions)
    {
        const char* name = revision.m_Name.c_str();
        QEL_LOG(kLogCodeRevisions, "%s_hash_long: %s", name, revision.m_LongHash.c_str());
        QEL_LOG(kLogCodeRevisions, "%s_hash_short: %s", name, revision.m_ShortHash.c_str());
        QEL_LOG(kLogCodeRevisions, "%s_branch: %s", name, revision.m_Branch.c_str());
        QEL_LOG(kLogCodeRevisions, "%s_timestamp: %s\n", name, revision.m_Timestamp.c_str());
    }
}

void CreateLoggersFromOptions(const std::function<void(std::vector<SBuildRevision>&)>& getBuildRevisions)
{
    std::string prefix;
    std::string postfix;
    if (CQelCommandLine* commandLine = GetCommandLine())
    {
        commandLine->FindOptionValue("logprefix", prefix);
        commandLine->FindOptionValue("logpostfix", postfix);
    }
    CreateGameLoggers(prefix, postfix);
    LogBuildRevisions(getBuildRevisions);
}

void ParseLaunchOptions(int32_t argc, const char* const* argv, const std::string& userText,
                        const TGameFlagCallback& gameFlag)
{
    std::string joined;
    for (int32_t index = 1; index < argc; ++index)
    {
        joined += argv[index] ? argv[index] : "";
        joined += ' ';
    }
    for (const std::string& piece : SplitString(joined, '-'))
    {
        const std::string flag = TrimWhitespace(piece);
        if (!ParseEngineLaunchFlag(flag) && gameFlag)
            gameFlag(flag, userText);
    }
    // The connect words start with '+', so they are read from the whole text rather than from the pieces.
    SQelConnectRequest request;
    ParseConnectArguments(joined, request);
    // An address and port alone name no server to join.
    CQelGameSetup* setup = GetGameSetup();
    if (request.HoldsServer() && setup)
        setup->SetConnectRequest(request);
}

void CMarrunGameSetup::CreateLoggers()
{
    CreateLoggersFromOptions([this](std::vector<SBuildRevision>& revisions) { GetBuildRevisions(revisions); });
}

void CMarrunGameSetup::DestroyLoggers()
{
    DestroyGameLoggers();
}

CMarrunGameSetup::CMarrunGameSetup() = default;

CMarrunGameSetup::~CMarrunGameSetup() = default;

void CMarrunGameSetup::AfterContent()
{
    if (!GetGfxMasterContext())
        return;
    m_LoadScreenWindow = SQelWindowDescription();
    m_LoadScreenWindow.m_Width = MARRUN_LOAD_SCREEN_DEFAULT_WIDTH;
    m_LoadScreenWindow.m_Height = MARRUN_LOAD_SCREEN_DEFAULT_HEIGHT;
    if (!GetWindows().IsEmpty())
    {
        const CQelApplicationWindow& window = *GetWindows()[0];
        m_LoadScreenWindow.m_Title = window.GetTitle();
        m_LoadScreenWindow.m_Width = window.GetWidth();
        m_LoadScreenWindow.m_Height = window.GetHeight();
    }
    m_LoadScreen = std::make_unique<CMarrunLoadScreenGraphics>(m_LoadScreenWindow);
    m_LoadScreen->PickPicture(nullptr);
    const CGfxEffect* effect = m_LoadScreen->GetEffect();
    if (effect)
        QEL_LOG_DEBUG("Load screen: effect '%s' of '%s', %s of %d x %d", effect->GetProperties().m_EffectName.c_str(),
                      effect->GetProperties().m_ShaderFile.c_str(),
                      m_LoadScreen->GetTexture() ? "picture" : "no picture, a quad", m_LoadScreen->GetPictureWidth(),
                      m_LoadScreen->GetPictureHeight());
    else
        QEL_LOG_ERROR("Load screen: its effect did not load");
    m_LoadScreen->Render();
}

void CMarrunGameSetup::BeforeShutdown()
{
    CancelHardwareReport();
    m_LoadScreen.reset();
}

void CMarrunGameSetup::ChooseContent()
{
    CDLCManager& manager = GetDLCManager();
    const CQelCommandLine* commandLine = GetCommandLine();
    if (commandLine && commandLine->HasOption("nodlc"))
        return;
    manager.DiscoverContent();

    std::string excluded;
    if (commandLine && commandLine->FindOptionValue("exclude_dlc", excluded))
    {
        std::vector<std::string>& list = manager.GetExcludedDLC();
        for (const std::string& piece : SplitString(excluded, ';'))
        {
            if (!piece.empty() && std::find(list.begin(), list.end(), piece) == list.end())
                list.push_back(piece);
        }
    }
    std::string mods;
    if (commandLine && commandLine->FindOptionValue("mod", mods))
    {
        CQelArray<std::string>& enabled = manager.GetEnabledMods();
        for (const std::string& piece : SplitString(mods, ';'))
        {
            if (piece.empty() || std::find(enabled.begin(), enabled.end(), piece) != enabled.end())
                continue;
            const std::string* position = std::upper_bound(enabled.begin(), enabled.end(), piece);
            enabled.Insert(static_cast<int32_t>(position - enabled.begin()), piece);
        }
    }
    QEL_LOG_DEBUG("%s", manager.GetContentListing().c_str());
    manager.MountContent();
}
