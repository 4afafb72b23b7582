// Where the engine's debugger output goes on this platform.
#pragma once

// Writes the text to the debugger output (standard error here), unchanged and unbuffered.
void PlatformDebugOutput(const char* text);
