// The null objects of the game's types, in the groups and the order in which the game application makes them: the
// application group before the pre-graphics databases, the game group and the late group in the game's start.
// A group runs in two passes, first the allocation of every type, then the construction of every type, because
// many constructors store the address of another type's null object; the construction order matters where a
// constructor reads a value of another null object, which must be built by then.
#pragma once

#include "containers/qel_array.h"
#include "script_system_setup.h"

// {type name, allocation step, construction step}
using SGameNullObjectCreator = SScriptNullObjectCreator;

// CRegion, CAreaDefinition, CCountryDefinition, CPopType, CSubUnitDefinition, CPrice, CTerrainType, CPartyType,
// COpinionType, then the shared library's (the modifier icon type).
CQelArray<SGameNullObjectCreator> GetApplicationNullObjectGroup();
// The 59 game types, then the script system's.
CQelArray<SGameNullObjectCreator> GetGameNullObjectGroup();
// CCountry, then CWar: allocated with the game group, built once the game databases exist.
CQelArray<SGameNullObjectCreator> GetLateNullObjectGroup();

void AllocateNullObjects(const CQelArray<SGameNullObjectCreator>& group);
void ConstructNullObjects(const CQelArray<SGameNullObjectCreator>& group);
