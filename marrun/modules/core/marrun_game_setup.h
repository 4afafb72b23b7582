// The shared library's start-up pieces of the game setup: the game's log files with their category routes, the
// build-revision lines and the launch options.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CFilterLogger;

// One source tree of the build.
struct SBuildRevision
{
    std::string m_Name;
    std::string m_LongHash;
    std::string m_ShortHash;
    std::string m_Timestamp;
    std::string m_Branch;
    int32_t m_Revision = 0;
};

// Opens "logs/" + prefix + name + postfix + ".log" for each game log, routes the categories to them and installs
// the routing logger as the process logger (deleting the one before). Returns the routing logger.
CFilterLogger* CreateGameLoggers(const std::string& prefix, const std::string& postfix);
// Deletes the file loggers and the installed process logger; none is installed afterwards.
void DestroyGameLoggers();
// The options logprefix and logpostfix of the command line, then CreateGameLoggers and LogBuildRevisions.
void CreateLoggersFromOptions(const std::function<void(std::vector<SBuildRevision>&)>& getBuildRevisions);
// Four lines per record to "Code Revisions".
void LogBuildRevisions(const std::function<void(std::vector<SBuildRevision>&)>& getBuildRevisions);

// Called with each flag piece the engine did not take, and the user text.
using TGameFlagCallback = std::function<void(const std::string& flag, const std::string& userText)>;
// Joins the arguments after the program path, splits the text at every '-' and offers each trimmed piece to the
// engine's flag parser, then to the game's callback (when given).
void ParseLaunchOptions(int32_t argc, const char* const* argv, const std::string& userText,
                        const TGameFlagCallback& gameFlag);
