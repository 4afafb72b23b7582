// The game's database load lists: list A and list B before the graphics, and the main list of the game's start, each
// entry with the readiness test that holds it back until the databases it needs exist. The shared loader runs a list
// (InitializeDatabases): the first ready entry is created and read, again and again, entries that never get ready
// are reported, and the link steps of the loaded ones run in load order.
#pragma once

#include "containers/qel_array.h"
#include "game_database.h"

// CNamedColorDatabase, CCountryDefinitionDatabase, CPopTypeDataBase, CPriceDatabase, CSubUnitDefinitionDataBase,
// CCountryFlagDatabase, CTerrainTypeDatabase.
void AddPreGraphicsDatabaseEntries(CQelArray<SDatabaseObjectFunctions>& list);
// CPartyTypeDataBase.
void AddPartyDatabaseEntries(CQelArray<SDatabaseObjectFunctions>& list);
// The script system's databases in its order, then the game's 41.
void AddGameDatabaseEntries(CQelArray<SDatabaseObjectFunctions>& list);

// Destroys every database the three lists made, the later lists first.
void DestroyGameDatabases();
