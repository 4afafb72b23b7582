#include "marrun_hardware_report.h"

#include "dlc_descriptor.h"
#include "dlc_manager.h"
#include "platform_sysinfo.h"
#include "qel_context_owner.h"
#include "qel_game_setup.h"
#include "qel_graphics_settings.h"
#include "qel_language_setting.h"
#include "qel_telemetry_batch.h"
#include "qel_yund_wrapper.h"
#include "settings/qel_commandline.h"
#include "system/qelsysinfo.h"
#include "thread/qel_task_pool.h"
#include "yund_telemetry.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace
{
// Main thread only.
bool g_ReportStarted = false;
uint32_t g_DelayMilliseconds = HARDWARE_REPORT_DELAY_MILLISECONDS;

// Set by CancelHardwareReport; the task waits on it instead of sleeping so that shutdown need not wait the delay.
struct SReportStop
{
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Stopped = false;
};

SReportStop& GetReportStop()
{
    static SReportStop stop;
    return stop;
}

bool IsReportStopped()
{
    SReportStop& stop = GetReportStop();
    std::lock_guard lock(stop.m_Mutex);
    return stop.m_Stopped;
}

std::string Number(int64_t value)
{
    return std::to_string(value);
}

const char* YesNo(bool value)
{
    return value ? "1" : "0";
}

void AddField(STelemetryBatch& batch, const char* key, const std::string& value)
{
    AddTelemetryEventField(batch, key, value.c_str());
}
}  // namespace

const char* GetCpuVendorReportName(int32_t vendor)
{
    switch (vendor)
    {
    case PROCESSOR_VENDOR_INTEL: return "Intel";
    case PROCESSOR_VENDOR_AMD: return "AMD";
    default: return "Unknown";
    }
}

const char* GetGpuVendorReportName(int32_t vendorKind)
{
    switch (vendorKind)
    {
    case GFX_VENDOR_NVIDIA: return "nVidia";
    case GFX_VENDOR_AMD: return "AMD";
    case GFX_VENDOR_INTEL: return "Intel";
    case GFX_VENDOR_MICROSOFT: return "Microsoft";
    default: return "Unknown";
    }
}

CQelPtr<CTask>& GetHardwareReportTaskHolder()
{
    static CQelPtr<CTask> holder;
    return holder;
}

void StartHardwareReport(CQelPtr<CTask>& taskHolder)
{
    // Set before the option is looked at: the question is asked once per process.
    if (g_ReportStarted || IsReportStopped())
        return;
    g_ReportStarted = true;
    const CQelCommandLine* commandLine = GetCommandLine();
    if (!commandLine || !commandLine->HasOption("gdpr-compliant"))
        return;
    if (taskHolder)
    {
        taskHolder->Wait();
        taskHolder = nullptr;
    }
    // Read here, not on the worker: settings, window, content and graphics belong to the main thread, and the setup
    // and the session may be gone by the time the task runs.
    const SHardwareReportHandles handles = GetHardwareReportHandles();
    SHardwareReportData data = GatherHardwareReportData();
    const uint32_t delay = g_DelayMilliseconds;
    taskHolder = StartLongTask([handles, data = std::move(data), delay] { HardwareReportTask(handles, data, delay); });
}

void CancelHardwareReport()
{
    g_ReportStarted = true;
    {
        SReportStop& stop = GetReportStop();
        std::lock_guard lock(stop.m_Mutex);
        stop.m_Stopped = true;
    }
    GetReportStop().m_Changed.notify_all();
    // A send already under way finishes before the session it uses closes.
    CQelPtr<CTask>& task = GetHardwareReportTaskHolder();
    if (task)
    {
        task->Wait();
        task = nullptr;
    }
}

SHardwareReportHandles GetHardwareReportHandles()
{
    SHardwareReportHandles handles;
    if (CQelGameSetup* setup = GetGameSetup())
        handles.m_Session = setup->GetContextOwner().GetOnlineServicesHandle();
    handles.m_OnlineServices = GetYundWrapper().GetHandle();
    return handles;
}

bool HardwareReportTask(const SHardwareReportHandles& handles, const SHardwareReportData& data,
                        uint32_t delayMilliseconds)
{
    SReportStop& stop = GetReportStop();
    std::unique_lock lock(stop.m_Mutex);
    stop.m_Changed.wait_for(lock, std::chrono::milliseconds(delayMilliseconds), [&stop] { return stop.m_Stopped; });
    if (stop.m_Stopped)
        return false;
    // Sent under the lock: CancelHardwareReport cannot return, and the session cannot close, halfway through.
    Yund_AutoStandardTelemetryEnable(handles.m_OnlineServices, 1, 0);
    SendHardwareReport(handles.m_Session, data);
    return true;
}

SHardwareReportData GatherHardwareReportData()
{
    SHardwareReportData data;
    if (g_LanguageSetting)
        data.m_GameLanguage = g_LanguageSetting->GetSelectedLanguage();
    SSystemInfo info;
    CollectSystemInfo(info);
    data.m_OsLanguage = info.m_OsLanguage;
    // The system information's name already ends in " x86_64".
    data.m_OsVersion = info.m_OsName;
    data.m_CpuVendor = info.m_ProcessorVendor;
    data.m_CpuModel = info.m_ProcessorModel;
    data.m_CpuLogicalCores = info.m_LogicalProcessors;
    // 0 when the system does not tell.
    data.m_TotalRamMiB = info.m_Memory;
    GetWindowResolution(data.m_ResolutionWidth, data.m_ResolutionHeight);
    const SGfxDevice device = GetCurrentGraphicsDevice();
    data.m_GpuVendorKind = device.m_VendorKind;
    data.m_GpuModel = device.m_Name;
    const SPlatformCpuFeatures features = PlatformReadCpuFeatures();
    data.m_LongMode = features.m_LongMode;
    data.m_Avx = features.m_Avx;
    data.m_Avx2 = features.m_Avx2;
    data.m_Avx512 = features.m_Avx512;
    const CDLCManager& content = GetDLCManager();
    for (const std::string& name : content.GetAllDLCNames())
    {
        const CDLCDescriptor* descriptor = content.FindDLC(name);
        if (!descriptor)
            continue;
        SHardwareReportContent& dlc = data.m_Dlcs.emplace_back();
        dlc.m_Name = descriptor->m_Name;
        dlc.m_Active = content.IsContentActive(*descriptor);
        dlc.m_SteamId = descriptor->m_SteamId;
    }
    for (const std::string& name : content.GetAllModNames())
    {
        const CDLCDescriptor* descriptor = content.FindMod(name);
        if (!descriptor)
            continue;
        SHardwareReportContent& mod = data.m_Mods.emplace_back();
        mod.m_Name = descriptor->m_Name;
        mod.m_RemoteFileId = descriptor->m_RemoteFileId;
    }
    return data;
}

void AddHardwareReportEvents(STelemetryBatch& batch, const SHardwareReportData& data)
{
    AddTelemetryEvent(batch, "language");
    AddField(batch, "variant", "");
    AddField(batch, "game_language", data.m_GameLanguage);
    AddField(batch, "os_language", data.m_OsLanguage);

    for (const SHardwareReportContent& dlc : data.m_Dlcs)
    {
        AddTelemetryEvent(batch, "dlc");
        AddField(batch, "variant", "");
        AddField(batch, "dlc_name", dlc.m_Name);
        AddField(batch, "active", YesNo(dlc.m_Active));
        AddField(batch, "dlc_steam_id", Number(static_cast<int32_t>(dlc.m_SteamId)));
    }
    for (const SHardwareReportContent& mod : data.m_Mods)
    {
        AddTelemetryEvent(batch, "mod");
        AddField(batch, "variant", "");
        AddField(batch, "mod_name", mod.m_Name);
        AddField(batch, "mod_id", mod.m_RemoteFileId);
    }

    AddTelemetryEvent(batch, "hardware_report");
    AddField(batch, "variant", "");
    AddField(batch, "os_version", data.m_OsVersion);
    AddField(batch, "resolution", Number(data.m_ResolutionWidth) + "x" + Number(data.m_ResolutionHeight));
    AddField(batch, "cpu_vendor", GetCpuVendorReportName(data.m_CpuVendor));
    AddField(batch, "cpu_model", data.m_CpuModel);
    AddField(batch, "cpu_logical_cores", Number(static_cast<int32_t>(data.m_CpuLogicalCores)));
    AddField(batch, "total_ram", Number(static_cast<int32_t>(data.m_TotalRamMiB)));
    AddField(batch, "gpu_vendor", GetGpuVendorReportName(data.m_GpuVendorKind));
    AddField(batch, "gpu_model", data.m_GpuModel);

    AddTelemetryEvent(batch, "cpuid_report");
    AddField(batch, "variant", "");
    AddField(batch, "long_mode", YesNo(data.m_LongMode));
    AddField(batch, "avx", YesNo(data.m_Avx));
    AddField(batch, "avx2", YesNo(data.m_Avx2));
    AddField(batch, "avx512", YesNo(data.m_Avx512));
}

void SendHardwareReport(uint64_t sessionHandle, const SHardwareReportData& data)
{
    STelemetryBatch batch(sessionHandle);
    AddHardwareReportEvents(batch, data);
    FlushAndFreeTelemetryBatch(batch);
}

void SetHardwareReportDelayForTests(uint32_t milliseconds)
{
    g_DelayMilliseconds = milliseconds;
}

void ResetHardwareReportForTests()
{
    g_ReportStarted = false;
    SReportStop& stop = GetReportStop();
    std::lock_guard lock(stop.m_Mutex);
    stop.m_Stopped = false;
}
