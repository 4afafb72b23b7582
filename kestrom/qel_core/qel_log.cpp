#include "qel_log.h"

#include "debug_output.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

// Minimal logger until the logger family exists: formats and writes to the debugger output.
void LogPrintf(const SLogLocation& location, const char* format, ...)
{
    static std::recursive_mutex mutex;
    static char buffer[8192];
    std::lock_guard<std::recursive_mutex> lock(mutex);
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    PlatformDebugOutput(buffer);
    PlatformDebugOutput("\n");
}
