// The game's setup: its identity and its own log files on top of the shared library's.
#pragma once

#include "marrun_game_setup.h"

class CGameSetup : public CMarrunGameSetup
{
public:
    const char* GetName() const override { return "Dravik"; }
    const char* GetGameId() const override { return "dravik_zarn"; }
    const char* GetArchiveName() const override { return "dravik.qel"; }
    const char* GetVersion() const override;
    bool AllowsWindowModeChange() const override { return true; }
    // The shared library's log files first, then the game's own.
    void CreateLoggers() override;
    // The game's own log files first, then the shared library's.
    void DestroyLoggers() override;
    // The launch options through the shared library's parser: engine flags, then the game's (none of its own yet,
    // so the rest is dropped as before), and the connect request of "+connect", "+connect_lobby" and "+password".
    void HandleCommandLine(int32_t argc, const char* const* argv) override;
    // Starts the session once content is chosen (its DLC list is the session's), until the game application does.
    void AfterContent() override;
    // Ends the session first, while the platform contexts it uses still exist.
    void BeforeShutdown() override;
    // The game's identity, upload name, folder prefix and the files each crash folder takes along.
    void GetCrashReportSettings(SQelCrashReportSettings& settings) const override;
    // The build does not record its source revisions yet: no records.
    void GetBuildRevisions(std::vector<SBuildRevision>& revisions) const override {}
};
