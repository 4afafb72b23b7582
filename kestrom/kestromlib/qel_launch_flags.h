// The engine's launch flags and the out-of-sync check settings that multiplayer sends from host to clients.
#pragma once

#include "parser/persistent.h"

#include <cstdint>
#include <string>

// Process-wide engine switches, false at start.
extern bool g_DebugMode;
extern bool g_Develop;
extern bool g_DebugOrDevelop;
extern bool g_ReleaseMode;
extern bool g_NoGraphics;

// Filled by the launch flags only.
struct SEngineLaunchOptions
{
    std::string m_UpdateText;
    std::string m_ImportText;
    std::string m_ConnectText;
    bool m_Export = false;
    bool m_Import = false;
    bool m_Tag = false;
    bool m_Purge = false;
    bool m_PrintAll = false;
};
SEngineLaunchOptions& GetEngineLaunchOptions();

// Process-wide out-of-sync switches, copied from the settings by COOSCheckSettings::ApplyToGlobals.
struct SOOSCheckGlobals
{
    bool m_HardCheck = false;
    bool m_LocalCheck = false;
    bool m_RandomLog = false;
    bool m_HotJoinLog = false;
    bool m_DeepSyncScan = false;
    uint32_t m_RandomLogStack = 0;
    uint32_t m_RandomLogFrames = 0;
    bool m_HotJoinLogging = false;
    bool m_HotJoinLoggingDetails = false;
};
SOOSCheckGlobals& GetOOSCheckGlobals();

class COOSCheckSettings : public CPersistent
{
public:
    // Only what is on is written: set switches as "yes", numbers when not zero.
    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;
    // Copies the settings into the process-wide switches; starts the random log when asked for.
    void ApplyToGlobals() const;

    bool m_HardCheck = false;
    bool m_LocalCheck = false;
    bool m_RandomLog = false;
    bool m_HotJoinLog = false;
    bool m_DeepSyncScan = false;
    uint32_t m_RandomLogStack = 0;
    uint32_t m_RandomLogFrames = 0;
};
COOSCheckSettings& GetOOSCheckSettings();

// Offers one trimmed command-line piece (without its leading '-') to the engine; true when the engine took it.
bool ParseEngineLaunchFlag(const std::string& piece);

// The launch-argument text made fit for logs and reports: the value of every option whose name holds "password",
// "passwd", "pwd", "secret" or "token" (any letter case, any of the option marks '-', '--', '+', '/') is replaced
// by "***", whether it follows '=' or comes as the next argument. Everything else is kept as it was.
std::string MaskLaunchArgumentText(const std::string& text);

// The program's arguments as the command line reads them (its ToText form), with the value of every sensitive option
// masked before parsing: an option without '=' has its next argument replaced by "***" whatever that argument looks
// like ("+password -secret" must not leave "-secret" behind as an option of its own).
std::string MaskLaunchArguments(int argc, const char* const* argv);
// Keeps MaskLaunchArguments of the program's arguments for the log and the crash report.
void SetMaskedLaunchArguments(int argc, const char* const* argv);
// What SetMaskedLaunchArguments kept; empty when nothing was kept.
const std::string& GetMaskedLaunchArguments();
