// Starting other programs (the external editor, the crash reporter) without a shell.
#pragma once

// Starts argv[0] with the argument vector argv (ended by a null entry); a program name without '/' is looked up
// in PATH. No shell sees the arguments. With waitForExit the call returns after the program ended and stores its
// exit code in *exitCode (when not null); otherwise the program is reaped in the background when it ends.
// Returns false when the program could not be started (or, when waiting, did not end normally).
bool PlatformStartProcess(const char* const* argv, bool waitForExit, int* exitCode);
