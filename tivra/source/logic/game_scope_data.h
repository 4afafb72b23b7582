// The data values of the game's scope types for localised texts that name a saved scope: what a statement such as
// "[the_target.GetName]" starts from.
#pragma once

#include "saved_scope_localization.h"
#include "script_scope.h"

#include <cstdint>

// The game's scope types, 5 to 21; 22 scope types in all.
constexpr uint16_t kFirstGameScopeType = 5;
constexpr uint16_t kLastGameScopeType = 21;

// Until the game's objects exist, a scope's data value holds its reference in a handle of one data type per scope
// type; the game's objects take its place.
template <uint16_t TScopeType>
struct TGameScopeHandle
{
    CScopeObjectReference m_Reference;
};

// The value of a game scope; value, bool and flag scopes and unknown types are reported and give the empty value.
SScriptDataValue GetScopeDataValue(const CScopeObjectReference& scope, const char* name);
