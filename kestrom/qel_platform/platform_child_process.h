// A child program whose standard output the parent reads and which the parent ends itself (a helper server that
// reports on its output, such as a test display server).
#pragma once

#include <cstdint>
#include <string>

struct SPlatformChild
{
    int64_t m_Pid = -1;
    int m_OutputFd = -1;
    // The write end of the child's standard input; -1 when the child reads nothing from the parent.
    int m_InputFd = -1;
};

// Starts argv[0] (looked up in PATH) with its standard output into a pipe and its standard error dropped. No shell
// sees the arguments. False when it could not be started.
bool PlatformSpawnWithOutput(const char* const* argv, SPlatformChild& child);
// The same, with the child's standard input from a pipe the parent writes through PlatformWriteChildInput.
bool PlatformSpawnWithInputOutput(const char* const* argv, SPlatformChild& child);
// Writes the whole text to the child's standard input; false when the child has none or has closed it.
bool PlatformWriteChildInput(SPlatformChild& child, const std::string& text);
// Reads one line of the child's output without its newline; false when none came within the time, or at the end.
bool PlatformReadChildLine(SPlatformChild& child, int32_t timeoutMilliseconds, std::string& line);
// Appends what the process's own standard input holds now, without waiting; false once the input has ended (or
// cannot be read).
bool PlatformReadStandardInputNow(std::string& buffer);
// Asks the child to end, forces it after a grace period, reaps it and closes the pipe. Does nothing for a child that
// was not started.
void PlatformStopChild(SPlatformChild& child);
