#include "game_console_variables.h"

#include "settings/qel_tweakable.h"

bool g_DebugCharacter = false;
bool g_AIPawns = false;
bool g_AITutorial = true;
bool g_AISelectedTick = false;
bool g_TotalWar = false;
bool g_FastDiplo = false;
bool g_NoWar = false;
bool g_NoPeace = false;

namespace
{
struct SConsoleVariableRow
{
    const char* m_Name;
    bool* m_Variable;
};

// name: variable, in registration order
const SConsoleVariableRow kConsoleVariables[] = {
    {"Debug.Character", &g_DebugCharacter},
    {"AI.Pawns", &g_AIPawns},
    {"AI.Tutorial", &g_AITutorial},
    {"AI.SelectedTick", &g_AISelectedTick},
    {"TotalWar", &g_TotalWar},
    {"FastDiplo", &g_FastDiplo},
    {"NoWar", &g_NoWar},
    {"NoPeace", &g_NoPeace},
};

// Registered during static initialisation, so that a value given on the command line applies before the first game.
const bool s_Registered = [] {
    for (const SConsoleVariableRow& row : kConsoleVariables)
        RegisterBoolTweakable(row.m_Name, row.m_Variable);
    return true;
}();
}  // namespace

void ResetPerGameConsoleVariables()
{
    g_TotalWar = false;
    g_FastDiplo = false;
    g_NoWar = false;
    g_NoPeace = false;
}
