#include "platform_backtrace.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int PlatformCaptureBackTrace(void** frames, int skip, int maxFrames)
{
    if (!frames || maxFrames <= 0)
        return 0;
    if (skip < 0)
        skip = 0;
    // One more for this function's own frame.
    std::vector<void*> all(static_cast<size_t>(maxFrames) + static_cast<size_t>(skip) + 1);
    const int count = backtrace(all.data(), static_cast<int>(all.size()));
    int stored = 0;
    for (int i = skip + 1; i < count && stored < maxFrames; ++i)
        frames[stored++] = all[static_cast<size_t>(i)];
    return stored;
}

std::string PlatformDescribeFrame(void* address, std::string& functionName)
{
    functionName.clear();
    Dl_info info{};
    const bool found = dladdr(address, &info) != 0;
    std::string module = found && info.dli_fname ? info.dli_fname : "??";
    char buffer[64];
    std::string line = module;
    if (found && info.dli_sname)
    {
        int status = -1;
        char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        functionName = (status == 0 && demangled) ? demangled : info.dli_sname;
        std::free(demangled);
        const uintptr_t offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_saddr);
        std::snprintf(buffer, sizeof(buffer), "+0x%zx)", static_cast<size_t>(offset));
        line += "(" + functionName + buffer;
    }
    else
    {
        line += "(?\?)";
    }
    std::snprintf(buffer, sizeof(buffer), " [%p]", address);
    line += buffer;
    return line;
}
