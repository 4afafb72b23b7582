// The game's setup: its identity and version, its own log files on top of the shared library's with the build's
// identity lines, its launch flags, its settings object and the runner of the game application.
#pragma once

#include "marrun_game_setup.h"

class CGameSettings;

class CGameSetup : public CMarrunGameSetup
{
public:
    const char* GetName() const override { return "Dravik"; }
    const char* GetGameId() const override { return "dravik_zarn"; }
    const char* GetArchiveName() const override { return "dravik.qel"; }
    // "1.0.3"
    const char* GetVersion() const override;
    bool AllowsWindowModeChange() const override { return true; }
    // The shared library's log files, then the game's four ("ai", "war", "combat", "scripted_tests") with their
    // categories routed, then the three lines of the build's identity.
    void CreateLoggers() override;
    // The game's own log files first, then the shared library's.
    void DestroyLoggers() override;
    // The launch options through the shared library's parser: engine flags, then the game's, and the connect request
    // of "+connect", "+connect_lobby" and "+password".
    void HandleCommandLine(int32_t argc, const char* const* argv) override;
    // The game application, owned by a runner that steps it every frame.
    void CreateRunners(CQelRunnerHost& host, CQelArray<CQelRunner*>& runners) override;
    // The game's settings object, made on the first request.
    CSystemSettings* GetSystemSettings() override;
    CGameSettings* GetGameSettings();
    // The game's identity, upload name, folder prefix and the files each crash folder takes along.
    void GetCrashReportSettings(SQelCrashReportSettings& settings) const override;
    // "game", "marrun", "kestrom" and "external_libs", as the build read them.
    void GetBuildRevisions(std::vector<SBuildRevision>& revisions) const override;
};

// The three identity lines of a build: "Exe Git Version: <branch> : <short hash>", "Build Timestamp: <time> long
// hash: <hash>" and "Build Type: Release", from the game's revision record.
void LogBuildIdentity(const SBuildRevision& game);
