// Operating-system and processor queries behind the engine's system information: uname, the locale
// environment, sysconf, /proc/cpuinfo, /proc/meminfo and the CPUID instruction.
#pragma once

#include <cstdint>
#include <string>

// The kernel's name and release from uname, "Linux 6.1.0-18-amd64"; false when uname fails.
bool PlatformGetOsVersionText(std::string& text);

// The ISO 639 code of the user's message language from LC_ALL, LC_MESSAGES or LANG (the first one set);
// false when none names a language (unset, "C", "POSIX").
bool PlatformGetUiLanguage(std::string& language);
// The language part of a locale name ("de_DE.UTF-8" gives "de"): two or three lower-case letters before
// '_', '.' or '@'; false for anything else.
bool LanguageFromLocaleName(const char* localeName, std::string& language);

// Logical processors online; 0 when the system does not say.
uint32_t PlatformGetLogicalProcessorCount();

// The 48-byte brand text of CPUID leaves 0x80000002-0x80000004 into a zero-filled buffer; false (buffer
// untouched) when the processor has fewer extended leaves.
bool PlatformReadCpuBrand(char (&brand)[64]);

// Processor features the hardware report names, from CPUID.
struct SPlatformCpuFeatures
{
    bool m_LongMode = false;  // extended leaf 0x80000001, EDX bit 29
    bool m_Avx = false;       // leaf 1, ECX bit 28
    bool m_Avx2 = false;      // leaf 7 sub-leaf 0, EBX bit 5
    bool m_Avx512 = false;    // leaf 7 sub-leaf 0, EBX bit 16 (foundation)
};
// A leaf the processor does not have leaves its features false.
SPlatformCpuFeatures PlatformReadCpuFeatures();

// Whether a debugger traces this process: the "TracerPid" of /proc/self/status is not 0.
bool PlatformIsDebuggerAttached();
// The same test on a status text; false when it has no readable "TracerPid" line.
bool IsTracedFromProcStatus(const std::string& statusText);

enum class EPlatformCpuInfoResult
{
    Ok,
    Unreadable,  // /proc/cpuinfo could not be read
    Missing,     // read, but without the wanted value
};

// Reads /proc/cpuinfo into text.
EPlatformCpuInfoResult PlatformReadCpuInfo(std::string& text);
// Whole MHz of the first "cpu MHz" line of a cpuinfo text.
EPlatformCpuInfoResult ParseCpuInfoMhz(const std::string& cpuInfo, uint32_t& mhz);
// Distinct pairs of "physical id" and "core id" in a cpuinfo text; Missing when it names no cores.
EPlatformCpuInfoResult CountCpuInfoPhysicalCores(const std::string& cpuInfo, uint32_t& count);

// Total physical memory in bytes from /proc/meminfo; false when it cannot be read.
bool PlatformGetTotalMemoryBytes(uint64_t& bytes);
// The "MemTotal" line of a meminfo text (kB) in bytes.
bool ParseMemInfoTotalBytes(const std::string& memInfo, uint64_t& bytes);
