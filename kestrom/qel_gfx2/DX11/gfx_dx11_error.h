// The one check of every Direct3D and DXGI call whose result the back end tests: a failure is logged once per
// place in the code, with the system's text for the result, and the caller reports the failure to its own caller.
#pragma once

#include <atomic>
#include <cstdint>

// Logs "D3D error (file:line): expression returned: text" the first time the place fails (the flag is that place's);
// true when the result is a failure. Results of 0 and above are successes.
bool ReportD3DError(const char* sourceFile, int32_t line, const char* expression, int32_t result,
                    std::atomic<bool>& reported);

// True when hr failed; the report names the Direct3D family's source file and this line, once per place.
#define DX11_FAILED(hr, family)                                                                                        \
    ([&]() {                                                                                                           \
        static std::atomic<bool> s_Reported{false};                                                                    \
        return ReportD3DError("kestrom/qel_gfx2/DX11/" family, __LINE__, "hr", (hr), s_Reported);                      \
    }())
