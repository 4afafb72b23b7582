// Process-wide values of a start: the game flags the game's launch-option callback sets, what the front end takes
// from the command line, and the test run value read by the in-game clock and the end of a test run.
#pragma once

#include <cstdint>
#include <string>

struct SMarrunLaunchState
{
    // Game flags.
    bool m_Test = false;
    bool m_TestSave = false;
    // "handsoff" or "observe".
    bool m_HandsOff = false;
    // "play=", "benchmark", "benchmark=", "profile", "handsoff", "observe" and the option "mapeditor".
    bool m_AutoStart = false;
    bool m_LoadDailySave = false;

    // Front end: cleared once used.
    std::string m_SavegameToLoad;
    std::string m_DailySaveName;
    // -1 at start; 0 once a test start has begun.
    int32_t m_TestRunValue = -1;
    // The automatic start-up paths act in the first front-end frame of the process only.
    bool m_StartupDone = false;
    bool m_AutoRunDone = false;
};

SMarrunLaunchState& GetMarrunLaunchState();
