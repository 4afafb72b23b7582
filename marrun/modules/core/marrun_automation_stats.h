// Machine-readable number lines that automated test and benchmark runs read back from the log.
#pragma once

#include <cstdint>

// "[AUTOMATION_STATS][group][subgroup][key]:[first][second]" as one line of "Custom Automation Statistics".
void LogAutomationStat(const char* group, const char* subgroup, const char* key, int32_t first, int32_t second);
