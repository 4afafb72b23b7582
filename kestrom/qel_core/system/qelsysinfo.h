// The machine the program runs on, described in one plain record, and the high-resolution tick counter.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t PROCESSOR_VENDOR_UNKNOWN = 0;
constexpr int32_t PROCESSOR_VENDOR_INTEL = 1;
constexpr int32_t PROCESSOR_VENDOR_AMD = 2;

struct SSystemInfo
{
    SSystemInfo();

    std::string m_OsName;          // version name followed by " x86_64"
    std::string m_OsLanguage;      // ISO 639 code of the user-interface language
    std::string m_ProcessorModel;  // brand text
    uint32_t m_ProcessorSpeed;     // MHz
    uint32_t m_LogicalProcessors;
    uint32_t m_PhysicalCores;
    uint32_t m_Memory;  // total physical memory in MiB, rounded down
    int32_t m_ProcessorVendor;
};

// Fills the record; a query that does not answer leaves its field as it was.
void CollectSystemInfo(SSystemInfo& info);
void GetOsNameAndLanguage(std::string& osName, std::string& language);
// The operating system's version name, "Unknown" when it cannot be read (logged).
std::string GetWindowsVersionName();
void GetProcessorInfo(std::string& model, uint32_t& logicalProcessors, uint32_t& physicalCores, uint32_t& speed,
                      int32_t& vendor);
// 0 when unknown (logged).
uint32_t ReadProcessorMhz();
// Replaces the count when the system can tell the number of physical cores.
void CountPhysicalCores(uint32_t& count);

// The rules that turn raw answers into fields.
// Name of a Windows version by its major and minor numbers; "Unknown" for numbers not in the table.
const char* WindowsVersionNameFromNumbers(uint32_t major, uint32_t minor);
// 1 when the upper-cased brand text holds "INTEL", else 2 when it holds "AMD", else the current vendor.
int32_t ProcessorVendorFromBrand(const char* brand, int32_t currentVendor);
uint32_t BytesToMebibytes(uint64_t bytes);

// The current value of the high-resolution counter. A difference of two readings divided, as a double, by
// GetPerformanceCounterFrequency gives seconds.
int64_t ReadPerformanceCounter();
// Counts per second; 0 until the counter is first read.
int64_t GetPerformanceCounterFrequency();
