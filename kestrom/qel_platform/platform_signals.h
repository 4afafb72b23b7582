// The operating system's requests to end the program (SIGINT, SIGTERM), turned into a flag that the frame step
// reads, so that the program quits through its normal quit path instead of dying where it stands.
#pragma once

// Installs the handlers for SIGINT and SIGTERM; the handlers only set the flag. Later calls do nothing.
void PlatformInstallQuitSignalHandlers();
// Puts SIGINT and SIGTERM back to the system's default action.
void PlatformRemoveQuitSignalHandlers();
// True once per received request: the flag is cleared by the call.
bool PlatformTakeQuitSignal();
