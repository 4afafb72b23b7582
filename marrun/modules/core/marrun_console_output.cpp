#include "marrun_console_output.h"

#include "log/qel_log.h"

#include <cstdio>

void WriteConsoleLine(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void WriteServerLogLine(const std::string& text)
{
    QEL_LOG(LOG_MARRUN_DEDICATED_SERVER, "%s", text.c_str());
}

void PrintServerLine(const std::string& text)
{
    WriteConsoleLine(text);
    WriteServerLogLine(text);
}
