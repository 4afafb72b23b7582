// What the script system offers the data system: its data types, the promotes through which localised texts reach
// the scopes handed to them, and the variables of a scope.
#pragma once

#include <cstdint>
#include <string>

struct CEventScope;
class CFixedPoint;
class CMarrunTopScope;
struct SQelDataCallArgs;

// An argument that holds a scope or a top scope, by value or by pointer; null for anything else.
const CEventScope* GetScopeArgument(const SQelDataCallArgs& args, int32_t index);
const CMarrunTopScope* GetTopScopeArgument(const SQelDataCallArgs& args, int32_t index);

// Registers the global promotes "THIS", "ROOT", "PREV", "SCOPES" and "SCOPE", which give the item of that name of
// the text's data container, and the functions "GetVariable" and "Var" of scopes; the interface calls it once.
void RegisterScopeDataFunctions();

// The key localised with one fixed-point replacement "VALUE"; its [statement] parts are evaluated without data.
std::string LocalizeDataKeyWithValue(const std::string& key, CFixedPoint value);
