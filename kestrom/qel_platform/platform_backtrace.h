// Capturing the calling thread's return addresses and describing them (backtrace, backtrace_symbols, dladdr).
#pragma once

#include <cstdint>
#include <string>

// Fills frames with up to maxFrames return addresses of the calling thread, innermost first, leaving out the
// skip innermost ones (this function's own frame is never included). Returns the count stored.
int PlatformCaptureBackTrace(void** frames, int skip, int maxFrames);

// One line describing a return address: "<module>(<function>+0x<offset>) [0x<address>]", with the module's
// folders kept and the function name demangled when it can be found; "(?" "?)" stands for an unknown function.
// functionName receives the bare (demangled) function name, empty when unknown.
std::string PlatformDescribeFrame(void* address, std::string& functionName);
