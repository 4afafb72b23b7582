#include "system/qelsysinfo.h"

#include "log/qel_log.h"
#include "platform_sysinfo.h"
#include "platform_time.h"

#include <atomic>
#include <cctype>
#include <cstring>

namespace
{
// Every thread that sets it stores the same value.
std::atomic<int64_t> g_PerformanceCounterFrequency{0};

constexpr int64_t kNanosecondsPerSecond = 1000000000;

struct SWindowsVersionRow
{
    uint32_t m_Major;
    int64_t m_Minor;  // -1: any minor number
    const char* m_Name;
};

// major, minor, name; the first matching row wins, numbers not listed are "Unknown".
const SWindowsVersionRow kWindowsVersions[] = {
    {10, -1, "Windows 10"},  {6, 3, "Windows 8.1"},         {6, 2, "Windows 8"},  {6, 1, "Windows 7"},
    {6, 0, "Windows Vista"}, {5, 2, "Windows Server 2003"}, {5, 1, "Windows XP"}, {5, 0, "Windows 2000"},
};
}  // namespace

SSystemInfo::SSystemInfo()
    : m_OsName("unknown"), m_OsLanguage("unknown"), m_ProcessorSpeed(0), m_LogicalProcessors(0), m_PhysicalCores(0),
      m_Memory(0), m_ProcessorVendor(PROCESSOR_VENDOR_UNKNOWN)
{
}

const char* WindowsVersionNameFromNumbers(uint32_t major, uint32_t minor)
{
    for (const SWindowsVersionRow& row : kWindowsVersions)
    {
        if (row.m_Major == major && (row.m_Minor < 0 || row.m_Minor == minor))
            return row.m_Name;
    }
    return "Unknown";
}

int32_t ProcessorVendorFromBrand(const char* brand, int32_t currentVendor)
{
    std::string upper;
    for (const char* c = brand; c && *c != '\0'; ++c)
        upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(*c))));
    if (upper.find("INTEL") != std::string::npos)
        return PROCESSOR_VENDOR_INTEL;
    if (upper.find("AMD") != std::string::npos)
        return PROCESSOR_VENDOR_AMD;
    return currentVendor;
}

uint32_t BytesToMebibytes(uint64_t bytes)
{
    return static_cast<uint32_t>(bytes >> 20);
}

std::string GetWindowsVersionName()
{
    // Here the kernel stands in for the Windows version: its name and release from uname.
    std::string name;
    if (!PlatformGetOsVersionText(name))
    {
        QEL_LOG_DEBUG("Failed to get Windows Version (GetVersion failed)");
        return "Unknown";
    }
    return name;
}

void GetOsNameAndLanguage(std::string& osName, std::string& language)
{
    osName = GetWindowsVersionName() + " x86_64";
    std::string code;
    if (PlatformGetUiLanguage(code))
        language = code;
}

uint32_t ReadProcessorMhz()
{
    std::string cpuInfo;
    if (PlatformReadCpuInfo(cpuInfo) != EPlatformCpuInfoResult::Ok)
    {
        QEL_LOG_DEBUG("Failed to read processor frequency.");
        return 0;
    }
    uint32_t mhz = 0;
    if (ParseCpuInfoMhz(cpuInfo, mhz) != EPlatformCpuInfoResult::Ok)
    {
        QEL_LOG_DEBUG("Failed to get value for processor frequency.");
        return 0;
    }
    return mhz;
}

void CountPhysicalCores(uint32_t& count)
{
    std::string cpuInfo;
    uint32_t cores = 0;
    if (PlatformReadCpuInfo(cpuInfo) == EPlatformCpuInfoResult::Ok &&
        CountCpuInfoPhysicalCores(cpuInfo, cores) == EPlatformCpuInfoResult::Ok)
        count = cores;
}

void GetProcessorInfo(std::string& model, uint32_t& logicalProcessors, uint32_t& physicalCores, uint32_t& speed,
                      int32_t& vendor)
{
    speed = ReadProcessorMhz();
    logicalProcessors = PlatformGetLogicalProcessorCount();
    physicalCores = logicalProcessors;
    CountPhysicalCores(physicalCores);

    char brand[64];
    if (PlatformReadCpuBrand(brand))
        model = brand;
    // Only the brand text decides the vendor; the vendor identification of CPUID leaf 0 is not read.
    vendor = ProcessorVendorFromBrand(model.c_str(), vendor);
}

void CollectSystemInfo(SSystemInfo& info)
{
    GetOsNameAndLanguage(info.m_OsName, info.m_OsLanguage);
    GetProcessorInfo(info.m_ProcessorModel, info.m_LogicalProcessors, info.m_PhysicalCores, info.m_ProcessorSpeed,
                     info.m_ProcessorVendor);
    uint64_t bytes = 0;
    if (PlatformGetTotalMemoryBytes(bytes))
        info.m_Memory = BytesToMebibytes(bytes);
}

int64_t ReadPerformanceCounter()
{
    if (g_PerformanceCounterFrequency.load(std::memory_order_relaxed) == 0)
        g_PerformanceCounterFrequency.store(kNanosecondsPerSecond, std::memory_order_relaxed);
    return PlatformMonotonicNanoseconds();
}

int64_t GetPerformanceCounterFrequency()
{
    return g_PerformanceCounterFrequency.load(std::memory_order_relaxed);
}
