// Process-wide logging: statements name their place and a category; the installed logger decides where
// the text goes.
#pragma once

#include <cstdint>

// The place of a log statement, built at the call site.
struct SLogLocation
{
    const char* m_File;
    int32_t m_Line;
    uint32_t m_Category;
};

// Engine categories most statements use.
constexpr uint32_t LOG_KESTROM_ERROR = 0x1000;
constexpr uint32_t LOG_KESTROM_DEBUG = 0x2000;

// printf-style statement: formatted under the log mutex and handed to the global logger with a newline.
void LogPrintf(const SLogLocation& location, const char* format, ...) __attribute__((format(printf, 2, 3)));

#define QEL_LOG(category, ...) ::LogPrintf(::SLogLocation{__FILE__, __LINE__, (category)}, __VA_ARGS__)
#define QEL_LOG_ERROR(...) QEL_LOG(::LOG_KESTROM_ERROR, __VA_ARGS__)
#define QEL_LOG_DEBUG(...) QEL_LOG(::LOG_KESTROM_DEBUG, __VA_ARGS__)
