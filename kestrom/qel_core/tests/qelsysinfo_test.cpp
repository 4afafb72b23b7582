#include "system/qelsysinfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
// The first line a command prints; empty when it cannot be run.
std::string CommandOutput(const char* command)
{
    std::string output;
    if (FILE* pipe = popen(command, "r"))
    {
        char line[256];
        if (fgets(line, sizeof(line), pipe))
            output = line;
        pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

uint64_t MemTotalKibibytes()
{
    std::ifstream file("/proc/meminfo");
    std::string key;
    uint64_t value = 0;
    while (file >> key >> value)
    {
        if (key == "MemTotal:")
            return value;
        file.ignore(1 << 16, '\n');
    }
    return 0;
}
}  // namespace

TEST(SystemInfo, ConstructionSetsTheDefaults)
{
    const SSystemInfo info;
    EXPECT_EQ(info.m_OsName, "unknown");
    EXPECT_EQ(info.m_OsLanguage, "unknown");
    EXPECT_EQ(info.m_ProcessorModel, "");
    EXPECT_EQ(info.m_ProcessorSpeed, 0u);
    EXPECT_EQ(info.m_LogicalProcessors, 0u);
    EXPECT_EQ(info.m_PhysicalCores, 0u);
    EXPECT_EQ(info.m_Memory, 0u);
    EXPECT_EQ(info.m_ProcessorVendor, PROCESSOR_VENDOR_UNKNOWN);
}

TEST(SystemInfo, WindowsVersionTable)
{
    struct SCase
    {
        uint32_t major;
        uint32_t minor;
        const char* name;
    };
    static const SCase kCases[] = {
        {10, 0, "Windows 10"}, {10, 7, "Windows 10"},   {6, 3, "Windows 8.1"}, {6, 2, "Windows 8"},
        {6, 1, "Windows 7"},   {6, 0, "Windows Vista"}, {6, 4, "Unknown"},     {5, 2, "Windows Server 2003"},
        {5, 1, "Windows XP"},  {5, 0, "Windows 2000"},  {5, 3, "Unknown"},     {11, 0, "Unknown"},
        {4, 0, "Unknown"},
    };
    for (const SCase& c : kCases)
        EXPECT_STREQ(WindowsVersionNameFromNumbers(c.major, c.minor), c.name) << c.major << "." << c.minor;
}

TEST(SystemInfo, VendorComesFromTheBrandText)
{
    struct SCase
    {
        const char* brand;
        int32_t current;
        int32_t vendor;
    };
    static const SCase kCases[] = {
        {"Intel(R) Core(TM) i7-8700K CPU @ 3.70GHz", 0, PROCESSOR_VENDOR_INTEL},
        {"AMD Ryzen 9 5950X 16-Core Processor", 0, PROCESSOR_VENDOR_AMD},
        {"some intel part", 0, PROCESSOR_VENDOR_INTEL},
        {"AMD chip with Intel inside", 0, PROCESSOR_VENDOR_INTEL},
        {"", 0, PROCESSOR_VENDOR_UNKNOWN},
        {"Other Processor", 2, 2},
    };
    for (const SCase& c : kCases)
        EXPECT_EQ(ProcessorVendorFromBrand(c.brand, c.current), c.vendor) << c.brand;
}

TEST(SystemInfo, MemoryInWholeMebibytes)
{
    EXPECT_EQ(BytesToMebibytes(17179869184ull), 16384u);
    EXPECT_EQ(BytesToMebibytes(1610612735ull), 1535u);
    EXPECT_EQ(BytesToMebibytes(1048575ull), 0u);
}

TEST(SystemInfo, CollectedRecordMatchesTheMachine)
{
    SSystemInfo info;
    CollectSystemInfo(info);

    EXPECT_NE(info.m_OsName.find(" x86_64"), std::string::npos);
    EXPECT_EQ(info.m_OsName.rfind("Linux ", 0), 0u) << info.m_OsName;

    // Online processors: at least what this process may use, at most what the machine has.
    const int available = std::atoi(CommandOutput("nproc").c_str());
    const int configured = std::atoi(CommandOutput("nproc --all").c_str());
    ASSERT_GT(available, 0);
    EXPECT_GE(info.m_LogicalProcessors, static_cast<uint32_t>(available));
    EXPECT_LE(info.m_LogicalProcessors, static_cast<uint32_t>(configured));
    EXPECT_GE(info.m_PhysicalCores, 1u);
    EXPECT_LE(info.m_PhysicalCores, info.m_LogicalProcessors);

    EXPECT_EQ(info.m_Memory, static_cast<uint32_t>(MemTotalKibibytes() * 1024 >> 20));
    EXPECT_GT(info.m_Memory, 0u);

    EXPECT_EQ(info.m_ProcessorVendor, ProcessorVendorFromBrand(info.m_ProcessorModel.c_str(), 0));
}

TEST(SystemInfo, PerformanceCounterRunsInNanoseconds)
{
    const int64_t first = ReadPerformanceCounter();
    EXPECT_EQ(GetPerformanceCounterFrequency(), 1000000000);
    const int64_t second = ReadPerformanceCounter();
    EXPECT_GE(second, first);
}
