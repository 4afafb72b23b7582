#include "qel_text.h"

#include <cstdarg>
#include <cstdio>

#define QEL_DEFINE_FORMAT_TO_BUFFER(size)                                        \
    int FormatToBuffer##size(char (&buffer)[size], const char* format, ...)      \
    {                                                                            \
        va_list args;                                                            \
        va_start(args, format);                                                  \
        const int result = std::vsnprintf(buffer, size, format, args);           \
        va_end(args);                                                            \
        return result;                                                           \
    }

QEL_DEFINE_FORMAT_TO_BUFFER(16)
QEL_DEFINE_FORMAT_TO_BUFFER(32)
QEL_DEFINE_FORMAT_TO_BUFFER(64)
QEL_DEFINE_FORMAT_TO_BUFFER(128)
QEL_DEFINE_FORMAT_TO_BUFFER(256)
QEL_DEFINE_FORMAT_TO_BUFFER(512)
QEL_DEFINE_FORMAT_TO_BUFFER(1024)
QEL_DEFINE_FORMAT_TO_BUFFER(2048)
