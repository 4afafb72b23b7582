// Machine-readable number lines that automated test and benchmark runs read back from the log.
#pragma once

#include <cstdint>

// "[AUTOMATION_STATS][group][subgroup][key]:[first][second]" as one line of "Custom Automation Statistics".
void LogAutomationStat(const char* group, const char* subgroup, const char* key, int32_t first, int32_t second);
// "[AUTOMATION_STATS][key][Year][.]:[value][year]", the line of the game's yearly statistics.
void LogAutomationStatYear(const char* key, int32_t value, int32_t year);
