#include "debug_output.h"

#include <unistd.h>

#include <cstring>

void PlatformDebugOutput(const char* text)
{
    if (!text)
        return;
    size_t left = std::strlen(text);
    while (left > 0)
    {
        const ssize_t written = ::write(STDERR_FILENO, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<size_t>(written);
    }
}
