// Folders and files of the large data sets (terrain, map data, borders, ...), named by keyword in "paths.settings".
#pragma once

#include <cstdint>
#include <string>

// Fills the path table from "paths.settings"; run once at start-up, before the databases load.
void ReadPathsSettings();
// The path stored under a keyword id, or null.
const std::string* FindPathSetting(int32_t token);
// The path stored under a keyword id, or the shared empty string.
const std::string& GetPathSetting(int32_t token);
