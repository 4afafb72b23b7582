// What the script system offers the data system: its data types, the promotes through which localised texts reach
// the scopes handed to them, and the variables of a scope.
#pragma once

// Registers the global promotes "THIS", "ROOT", "PREV", "SCOPES" and "SCOPE", which give the item of that name of
// the text's data container, and the functions "GetVariable" and "Var" of scopes; the interface calls it once.
void RegisterScopeDataFunctions();
