#include "marrun_automation_stats.h"

#include "log/qel_log.h"
#include "text/qel_text.h"

namespace
{
constexpr uint32_t kLogCustomAutomationStatistics = 0x10007;
}

void LogAutomationStat(const char* group, const char* subgroup, const char* key, int32_t first, int32_t second)
{
    // Longer lines are cut to the buffer.
    char line[256];
    FormatToBuffer256(line, "[AUTOMATION_STATS][%s][%s][%s]:[%i][%i]", group, subgroup, key, first, second);
    QEL_LOG(kLogCustomAutomationStatistics, "%s", line);
}

void LogAutomationStatYear(const char* key, int32_t value, int32_t year)
{
    char line[256];
    FormatToBuffer256(line, "[AUTOMATION_STATS][%s][Year][.]:[%i][%i]", key, value, year);
    QEL_LOG(kLogCustomAutomationStatistics, "%s", line);
}
