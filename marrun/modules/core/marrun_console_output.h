// The lines a program without graphics shows its user: on the console stream and in dedicated_server.log.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t LOG_MARRUN_DEDICATED_SERVER = 0x10008;

// The text and a line end on the console stream, flushed.
void WriteConsoleLine(const std::string& text);
// The text as one line of dedicated_server.log.
void WriteServerLogLine(const std::string& text);
// Both.
void PrintServerLine(const std::string& text);
