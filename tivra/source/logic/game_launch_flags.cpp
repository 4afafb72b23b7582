#include "game_launch_flags.h"

#include "marrun_frontend_idler_logic.h"
#include "marrun_host_options.h"
#include "marrun_launch_state.h"
#include "system/qel_system_utils.h"

namespace
{
// What a flag does, given its value (empty for flags without one) and the out-text.
using TFlagEffect = void (*)(const std::string& value, std::string& outText);

struct SGameLaunchFlag
{
    const char* m_Text;
    // The text is a prefix ending in "="; a value of at least one character follows.
    bool m_TakesValue;
    TFlagEffect m_Effect;
};

SGameLaunchState& Game()
{
    return GetGameLaunchState();
}

SMarrunLaunchState& Shared()
{
    return GetMarrunLaunchState();
}

void SkipFrontEnd()
{
    Shared().m_AutoStart = true;
    Game().m_SkipChecksum = true;
}

void StartObserving(const std::string&, std::string&)
{
    Game().m_Observer = true;
    Shared().m_HandsOff = true;
    SkipFrontEnd();
}

void StartBenchmark()
{
    Game().m_Benchmark = true;
    SkipFrontEnd();
}

// Tested in this order; the first match decides.
// flag, takes a value, effect
const SGameLaunchFlag kGameLaunchFlags[] = {
    {"threads=", true, [](const std::string&, std::string&) {}},
    {"userdir=", true, [](const std::string& value, std::string& outText) { outText = value; }},
    {"prerun=", true, [](const std::string& value, std::string&) { Game().m_PreRunName = value; }},
    {"run=", true, [](const std::string& value, std::string&) { Game().m_RunName = value; }},
    {"initonly=", true,
     [](const std::string& value, std::string&) {
         Game().m_SkipChecksum = true;
         Game().m_OnlyCountries.clear();
         for (const std::string& tag : SplitString(value, ','))
         {
             if (!tag.empty())
                 Game().m_OnlyCountries.push_back(tag);
         }
     }},
    {"play=", true,
     [](const std::string& value, std::string&) {
         SkipFrontEnd();
         Game().m_PlayCountry = value;
     }},
    {"scriptdebug", false, [](const std::string&, std::string&) {}},
    {"nothreadload", false, [](const std::string&, std::string&) { Game().m_ThreadedLoading = false; }},
    {"skip_checksum", false, [](const std::string&, std::string&) { Game().m_SkipChecksum = true; }},
    {"skip", false, [](const std::string&, std::string&) { SkipFrontEnd(); }},
    {"test", false, [](const std::string&, std::string&) { Shared().m_Test = true; }},
    {"test_save", false, [](const std::string&, std::string&) { Shared().m_TestSave = true; }},
    {"end_after_test", false, [](const std::string&, std::string&) { Game().m_EndAfterTest = true; }},
    {"handsoff", false, &StartObserving},
    {"observe", false, &StartObserving},
    {"asserts", false, [](const std::string&, std::string&) {}},
    {"load_daily_save", false, [](const std::string&, std::string&) { Shared().m_LoadDailySave = true; }},
    {"benchmark", false, [](const std::string&, std::string&) { StartBenchmark(); }},
    {"profile", false,
     [](const std::string&, std::string&) {
         StartBenchmark();
         Game().m_BenchmarkKind = 1;
     }},
    {"benchmark=", true,
     [](const std::string& value, std::string&) {
         StartBenchmark();
         // The leading digits; a value without any gives 0.
         Game().m_BenchmarkKind = value[0] >= '0' && value[0] <= '9' ? ParseLeadingInt(value) : 0;
     }},
    {"randomlog_gamecommands", false, [](const std::string&, std::string&) { Game().m_LogGameCommands = true; }},
};
}  // namespace

SGameLaunchState& GetGameLaunchState()
{
    static SGameLaunchState state;
    return state;
}

bool ParseGameLaunchFlag(const std::string& flag, std::string& outText)
{
    for (const SGameLaunchFlag& row : kGameLaunchFlags)
    {
        const std::string text = row.m_Text;
        if (row.m_TakesValue)
        {
            if (flag.size() <= text.size() || flag.compare(0, text.size(), text) != 0)
                continue;
            row.m_Effect(flag.substr(text.size()), outText);
            return true;
        }
        if (flag == text)
        {
            row.m_Effect(std::string(), outText);
            return true;
        }
    }
    return false;
}
