// The shared library's start-up pieces of the game setup: the game's log files with their category routes, the
// build-revision lines and the launch options.
#pragma once

#include "qel_application_window.h"
#include "qel_build_revision.h"
#include "qel_game_setup.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CFilterLogger;
class CMarrunLoadScreenGraphics;

// The shared library's layer of the game setup: the game's log files and the choice of content.
class CMarrunGameSetup : public CQelGameSetup
{
public:
    CMarrunGameSetup();
    ~CMarrunGameSetup() override;

    // The game's log files (options logprefix and logpostfix) and the build-revision lines.
    void CreateLoggers() override;
    // Deletes the game's log files; no process logger is left installed.
    void DestroyLoggers() override;
    // Discovers and mounts downloadable content and mods unless the option nodlc is given.
    void ChooseContent() override;
    // Shows the load screen (with graphics or without) while the runners load, until the game's interface
    // brings its own.
    void AfterContent() override;
    // Cancels the hardware report so that it neither holds up the task pools nor sends on a closed session, and
    // lets the load screen go while the graphics device still exists.
    void BeforeShutdown() override;

    CMarrunLoadScreenGraphics* GetLoadScreen() const { return m_LoadScreen.get(); }

private:
    // The window the load screen fills; the default size when the program has none.
    SQelWindowDescription m_LoadScreenWindow;
    std::unique_ptr<CMarrunLoadScreenGraphics> m_LoadScreen;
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
// engine's flag parser, then to the game's callback (when given). A connect request in the whole text that names a
// server (an id, not just an address and port) replaces the game setup's connect request.
void ParseLaunchOptions(int32_t argc, const char* const* argv, const std::string& userText,
                        const TGameFlagCallback& gameFlag);
