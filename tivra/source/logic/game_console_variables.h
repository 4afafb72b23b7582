// The game's console switches: debugging aids and the cheats that force the AI's war and peace behaviour. Each is a
// plain bool that the game code reads directly; the console and the command line write it.
#pragma once

extern bool g_DebugCharacter;
extern bool g_AIPawns;
// True while no tutorial runs.
extern bool g_AITutorial;
extern bool g_AISelectedTick;
extern bool g_TotalWar;
extern bool g_FastDiplo;
extern bool g_NoWar;
extern bool g_NoPeace;

// The cheats last for one game: the game state's destruction turns them off.
void ResetPerGameConsoleVariables();
