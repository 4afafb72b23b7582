// The game's own launch flags: the switches and values the command line sets for the front end, the application and
// the in-game logic, which read them later. The shared switches (tests, hands-off runs, automatic starts, the daily
// save) live in the shared library's launch state; the rest here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SGameLaunchState
{
    // The application computes no content checksums.
    bool m_SkipChecksum = false;
    // A timed benchmark run driven by the in-game logic, without autosaves.
    bool m_Benchmark = false;
    // 1 CPU test, 2 combined test; 0 otherwise.
    int32_t m_BenchmarkKind = 0;
    // The program ends when the scripted tests are done.
    bool m_EndAfterTest = false;
    // A hands-off observer run (the shared launch state's hands-off switch is set with it).
    bool m_Observer = false;
    // Every executed game command writes "Command: <type>" to the random log.
    bool m_LogGameCommands = false;
    // The post-load map step runs as a task; off runs it in place.
    bool m_ThreadedLoading = true;
    // The tag of the country that the local player takes after the start.
    std::string m_PlayCountry;
    // When not empty, countries whose tag is not listed are skipped when countries are read.
    std::vector<std::string> m_OnlyCountries;
    // Kept; nothing in the game reads them.
    std::string m_PreRunName;
    std::string m_RunName;
};

SGameLaunchState& GetGameLaunchState();

// Offers one flag (the piece of the command line without its leading '-'); true when it is one of the game's.
// Flags with a value match as a prefix followed by at least one character; the others must equal the text. The
// value of "userdir=" goes to the out-text.
bool ParseGameLaunchFlag(const std::string& flag, std::string& outText);
