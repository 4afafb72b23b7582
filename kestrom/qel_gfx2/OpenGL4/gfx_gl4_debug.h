// GL driver messages as log lines: with "gfxdebug" each context is made with the debug flag and its messages
// arrive synchronously on the thread that made the call; notifications are dropped.
#pragma once

#include <cstdint>
#include <string>

struct SGfxGL4Context;

// Installs the message callback on the context when debug output is asked for and the driver has it; the calling
// thread's current context is left as it was.
void EnableGLDebugOutput(SGfxGL4Context* context, bool debug);
// The log line of one driver message; empty for a notification.
std::string FormatGLDebugMessage(uint32_t source, uint32_t type, uint32_t severity, const char* message,
                                 int32_t length);
// Logs the message as data (a driver text is never used as a format).
void LogGLDebugMessage(uint32_t source, uint32_t type, uint32_t severity, const char* message, int32_t length);
