// The hardware report: once per process, and only with the option gdpr-compliant, the player's language, known
// content and machine go to the online services' telemetry from a long-pool task.
#pragma once

#include "qel_refcount.h"

#include <cstdint>
#include <string>

class CTask;
struct STelemetryBatch;

// How long the report task waits before it sends, so that the front end is not held up.
constexpr uint32_t HARDWARE_REPORT_DELAY_MILLISECONDS = 10000;

// Called on the main thread each time the front end's interface handler is activated, with the process-wide holder
// (GetHardwareReportTaskHolder). Only the first call in a process does anything: with the option gdpr-compliant it
// waits for and drops the holder's task, then queues HardwareReportTask on the long-task pool into the holder.
void StartHardwareReport(CQelPtr<CTask>& taskHolder);
// The process-wide holder of the report's task.
CQelPtr<CTask>& GetHardwareReportTaskHolder();

// The online-services handles the report uses, read on the main thread when it starts: the game setup's context
// owner's session (0 without a setup) for the events, and the online-services object's for its automatic telemetry.
struct SHardwareReportHandles
{
    uint64_t m_Session = 0;
    uint64_t m_OnlineServices = 0;
};
SHardwareReportHandles GetHardwareReportHandles();

// The task body: waits the delay, switches the online services' automatic standard telemetry on and sends.
void HardwareReportTask(const SHardwareReportHandles& handles);
// Builds the events in one telemetry batch for the session and sends them.
void SendHardwareReport(uint64_t sessionHandle);

// What the report says of the machine, gathered before the events are built.
struct SHardwareReportData
{
    std::string m_GameLanguage;
    std::string m_OsLanguage;
    std::string m_OsVersion;
    int32_t m_ResolutionWidth = 0;
    int32_t m_ResolutionHeight = 0;
    int32_t m_CpuVendor = 0; // PROCESSOR_VENDOR_*
    std::string m_CpuModel;
    uint32_t m_CpuLogicalCores = 0;
    uint32_t m_TotalRamMiB = 0;
    int32_t m_GpuVendorKind = 0; // GFX_VENDOR_*
    std::string m_GpuModel;
    bool m_LongMode = false;
    bool m_Avx = false;
    bool m_Avx2 = false;
    bool m_Avx512 = false;
};

SHardwareReportData GatherHardwareReportData();
// Adds "language", one "dlc" per known DLC and one "mod" per known mod (name order), "hardware_report" and
// "cpuid_report".
void AddHardwareReportEvents(STelemetryBatch& batch, const SHardwareReportData& data);

// "Intel", "AMD" or "Unknown".
const char* GetCpuVendorReportName(int32_t vendor);
// "nVidia", "AMD", "Intel", "Microsoft" or "Unknown".
const char* GetGpuVendorReportName(int32_t vendorKind);

// Tests only: the delay of the next tasks, and a process that has not started its report yet.
void SetHardwareReportDelayForTests(uint32_t milliseconds);
void ResetHardwareReportForTests();
