// The process-wide dictionary between script names (of variables, lists, flags and saved event targets) and
// the 16-bit ids the script system stores instead. Ids are handed out in order of first use, for the life of
// the process; any thread may use it.
#pragma once

#include <cstdint>
#include <string>

// Stands for no name.
constexpr uint16_t SCRIPT_NAME_ID_NONE = 0xFFFF;
// Ids 0 to 65,534 can be given out.
constexpr uint32_t SCRIPT_NAME_ID_LIMIT = 0xFFFF;

// The id of a known name, SCRIPT_NAME_ID_NONE for an unknown one; never adds a name.
uint16_t FindScriptNameId(const std::string& name);
// The name with that id, or "ERROR_FLAG_INDEX" for an id never given out. Stays valid and unchanged.
const std::string& GetScriptNameById(uint16_t id);
// The id of the name, the next one when the name is new; SCRIPT_NAME_ID_NONE once all ids are given out (the
// first name refused then is logged). Callers store nothing under SCRIPT_NAME_ID_NONE.
uint16_t GetOrAssignScriptNameId(const std::string& name);
