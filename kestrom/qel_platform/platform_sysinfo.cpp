#include "platform_sysinfo.h"

#include <cpuid.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <utility>

namespace
{
bool ReadWholeFile(const char* path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

// "key<tabs or spaces>: value" lines as in /proc/cpuinfo and /proc/meminfo; calls visit(key, value).
template <typename TVisit>
void ForEachKeyValueLine(const std::string& text, TVisit&& visit)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        size_t keyEnd = colon;
        while (keyEnd > 0 && (line[keyEnd - 1] == ' ' || line[keyEnd - 1] == '\t'))
            --keyEnd;
        size_t valueStart = colon + 1;
        while (valueStart < line.size() && (line[valueStart] == ' ' || line[valueStart] == '\t'))
            ++valueStart;
        if (!visit(line.substr(0, keyEnd), line.substr(valueStart)))
            return;
    }
}

bool ParseUnsigned(const std::string& text, uint64_t& value)
{
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, 10);
    return end != text.c_str();
}
}  // namespace

bool PlatformGetOsVersionText(std::string& text)
{
    struct utsname names;
    if (::uname(&names) != 0)
        return false;
    text = std::string(names.sysname) + " " + names.release;
    return true;
}

bool LanguageFromLocaleName(const char* localeName, std::string& language)
{
    if (!localeName)
        return false;
    size_t length = 0;
    while (localeName[length] >= 'a' && localeName[length] <= 'z')
        ++length;
    const char after = localeName[length];
    if (length < 2 || length > 3 || (after != '\0' && after != '_' && after != '.' && after != '@'))
        return false;
    language.assign(localeName, length);
    return true;
}

bool PlatformGetUiLanguage(std::string& language)
{
    // The precedence POSIX gives the message category.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(variable);
        if (value && value[0] != '\0')
            return LanguageFromLocaleName(value, language);
    }
    return false;
}

uint32_t PlatformGetLogicalProcessorCount()
{
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<uint32_t>(count) : 0;
}

bool PlatformReadCpuBrand(char (&brand)[64])
{
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(0x80000000u, &eax, &ebx, &ecx, &edx) || eax < 0x80000004u)
        return false;
    std::memset(brand, 0, sizeof(brand));
    for (unsigned int leaf = 0; leaf < 3; ++leaf)
    {
        __cpuid(0x80000002u + leaf, eax, ebx, ecx, edx);
        const unsigned int registers[4] = {eax, ebx, ecx, edx};
        std::memcpy(brand + leaf * 16, registers, 16);
    }
    return true;
}

SPlatformCpuFeatures PlatformReadCpuFeatures()
{
    SPlatformCpuFeatures features;
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx))
        features.m_LongMode = (edx >> 29) & 1u;
    if (__get_cpuid(1u, &eax, &ebx, &ecx, &edx))
        features.m_Avx = (ecx >> 28) & 1u;
    if (__get_cpuid_count(7u, 0u, &eax, &ebx, &ecx, &edx))
    {
        features.m_Avx2 = (ebx >> 5) & 1u;
        features.m_Avx512 = (ebx >> 16) & 1u;
    }
    return features;
}

bool IsTracedFromProcStatus(const std::string& statusText)
{
    bool traced = false;
    ForEachKeyValueLine(statusText, [&](const std::string& key, const std::string& value) {
        if (key != "TracerPid")
            return true;
        uint64_t pid = 0;
        traced = ParseUnsigned(value, pid) && pid != 0;
        return false;
    });
    return traced;
}

bool PlatformIsDebuggerAttached()
{
    std::string status;
    return ReadWholeFile("/proc/self/status", status) && IsTracedFromProcStatus(status);
}

EPlatformCpuInfoResult PlatformReadCpuInfo(std::string& text)
{
    return ReadWholeFile("/proc/cpuinfo", text) ? EPlatformCpuInfoResult::Ok : EPlatformCpuInfoResult::Unreadable;
}

EPlatformCpuInfoResult ParseCpuInfoMhz(const std::string& cpuInfo, uint32_t& mhz)
{
    EPlatformCpuInfoResult result = EPlatformCpuInfoResult::Missing;
    ForEachKeyValueLine(cpuInfo, [&](const std::string& key, const std::string& value) {
        if (key != "cpu MHz")
            return true;
        uint64_t whole = 0;
        if (ParseUnsigned(value, whole) && whole <= UINT32_MAX)
        {
            mhz = static_cast<uint32_t>(whole);
            result = EPlatformCpuInfoResult::Ok;
        }
        return false;
    });
    return result;
}

EPlatformCpuInfoResult CountCpuInfoPhysicalCores(const std::string& cpuInfo, uint32_t& count)
{
    // Each processor block names its package and its core within the package.
    std::set<std::pair<uint64_t, uint64_t>> cores;
    uint64_t package = 0;
    bool havePackage = false;
    ForEachKeyValueLine(cpuInfo, [&](const std::string& key, const std::string& value) {
        uint64_t number = 0;
        if (key == "processor")
            havePackage = false;
        else if (key == "physical id" && ParseUnsigned(value, number))
        {
            package = number;
            havePackage = true;
        }
        else if (key == "core id" && havePackage && ParseUnsigned(value, number))
            cores.insert({package, number});
        return true;
    });
    if (cores.empty())
        return EPlatformCpuInfoResult::Missing;
    count = static_cast<uint32_t>(cores.size());
    return EPlatformCpuInfoResult::Ok;
}

bool ParseMemInfoTotalBytes(const std::string& memInfo, uint64_t& bytes)
{
    bool found = false;
    ForEachKeyValueLine(memInfo, [&](const std::string& key, const std::string& value) {
        if (key != "MemTotal")
            return true;
        uint64_t kibibytes = 0;
        if (ParseUnsigned(value, kibibytes) && kibibytes <= UINT64_MAX / 1024)
        {
            bytes = kibibytes * 1024;
            found = true;
        }
        return false;
    });
    return found;
}

bool PlatformGetTotalMemoryBytes(uint64_t& bytes)
{
    std::string text;
    return ReadWholeFile("/proc/meminfo", text) && ParseMemInfoTotalBytes(text, bytes);
}
