// The hardware report: once per process, and only with the option gdpr-compliant, the player's language, known
// content and machine go to the online services' telemetry from a long-pool task. Everything the report says is
// gathered on the main thread when it starts; the task only waits and sends, and sends nothing once
// CancelHardwareReport has been called.
#pragma once

#include "containers/qel_refcount.h"

#include <cstdint>
#include <string>
#include <vector>

class CTask;
struct STelemetryBatch;

// How long the report task waits before it sends, so that the front end is not held up.
constexpr uint32_t HARDWARE_REPORT_DELAY_MILLISECONDS = 10000;

// Called on the main thread each time the front end's interface handler is activated, with the process-wide holder
// (GetHardwareReportTaskHolder). Only the first call in a process does anything: with the option gdpr-compliant it
// waits for and drops the holder's task, gathers the report and the handles, then queues HardwareReportTask on the
// long-task pool into the holder. Does nothing once CancelHardwareReport has been called.
void StartHardwareReport(CQelPtr<CTask>& taskHolder);
// Main thread, on shutdown before the online-services session closes: wakes a waiting report task so that it sends
// nothing, waits for the process-wide holder's task and drops it. No report starts afterwards.
void CancelHardwareReport();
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

// One known DLC or mod as the report names it.
struct SHardwareReportContent
{
    std::string m_Name;
    bool m_Active = false;
    uint32_t m_SteamId = 0;
    std::string m_RemoteFileId;
};

// What the report says, gathered on the main thread before the events are built.
struct SHardwareReportData
{
    // Known DLC and mods in name order.
    std::vector<SHardwareReportContent> m_Dlcs;
    std::vector<SHardwareReportContent> m_Mods;
    std::string m_GameLanguage;
    std::string m_OsLanguage;
    std::string m_OsVersion;
    int32_t m_ResolutionWidth = 0;
    int32_t m_ResolutionHeight = 0;
    int32_t m_CpuVendor = 0;  // PROCESSOR_VENDOR_*
    std::string m_CpuModel;
    uint32_t m_CpuLogicalCores = 0;
    uint32_t m_TotalRamMiB = 0;
    int32_t m_GpuVendorKind = 0;  // GFX_VENDOR_*
    std::string m_GpuModel;
    bool m_LongMode = false;
    bool m_Avx = false;
    bool m_Avx2 = false;
    bool m_Avx512 = false;
};

// Main thread: reads settings, the window, the graphics device and the content lists.
SHardwareReportData GatherHardwareReportData();
// The task body: waits up to the delay, returning without a word when the report is cancelled meanwhile; else
// switches the online services' automatic standard telemetry on and sends. True when it sent.
bool HardwareReportTask(const SHardwareReportHandles& handles, const SHardwareReportData& data,
                        uint32_t delayMilliseconds);
// Builds the events in one telemetry batch for the session and sends them.
void SendHardwareReport(uint64_t sessionHandle, const SHardwareReportData& data);
// Adds "language", one "dlc" per DLC and one "mod" per mod of the data (name order), "hardware_report" and
// "cpuid_report".
void AddHardwareReportEvents(STelemetryBatch& batch, const SHardwareReportData& data);

// "Intel", "AMD" or "Unknown".
const char* GetCpuVendorReportName(int32_t vendor);
// "nVidia", "AMD", "Intel", "Microsoft" or "Unknown".
const char* GetGpuVendorReportName(int32_t vendorKind);

// Tests only: the delay of the next tasks, and a process that has neither started nor cancelled its report.
void SetHardwareReportDelayForTests(uint32_t milliseconds);
void ResetHardwareReportForTests();
