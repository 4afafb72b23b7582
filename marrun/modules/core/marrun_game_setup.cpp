#include "marrun_game_setup.h"

#include "qel_commandline.h"
#include "qel_file_logger.h"
#include "qel_log.h"
#include "virtualfilesystem.h"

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
    {"game", 7},    {"error", 7},          {"debug", 7},  {"memory", 7},
    {"setup", 7},   {"multiplayer", 7},    {"message", 7}, {"system", 7},
    {"code_revisions", 3}, {"dedicated_server", 7}, {"random", 5}, {"custom_automated_stats", 1},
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

// Arguments whose following word is a secret.
const char* const kSecretArguments[] = {"+password", "-password", "--password", "password"};

bool IsSecretArgument(const std::string& word)
{
    for (const char* secret : kSecretArguments)
    {
        if (word == secret)
            return true;
    }
    return false;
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

std::string MaskLaunchSecrets(const std::string& text)
{
    std::string out;
    size_t position = 0;
    bool maskNext = false;
    while (position < text.size())
    {
        const size_t wordStart = text.find_first_not_of(" \t\r\n", position);
        out.append(text, position, (wordStart == std::string::npos ? text.size() : wordStart) - position);
        if (wordStart == std::string::npos)
            break;
        size_t wordEnd = text.find_first_of(" \t\r\n", wordStart);
        if (wordEnd == std::string::npos)
            wordEnd = text.size();
        const std::string word = text.substr(wordStart, wordEnd - wordStart);
        const size_t equals = word.find('=');
        if (maskNext)
        {
            out += "***";
            maskNext = false;
        }
        else if (equals != std::string::npos && IsSecretArgument(word.substr(0, equals)))
        {
            out += word.substr(0, equals + 1) + "***";
        }
        else
        {
            out += word;
            maskNext = IsSecretArgument(word);
        }
        position = wordEnd;
    }
    return out;
}
