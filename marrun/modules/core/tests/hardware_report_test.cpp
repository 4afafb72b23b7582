#include "dlc_manager.h"
#include "files/virtualfilesystem.h"
#include "marrun_game_setup.h"
#include "marrun_hardware_report.h"
#include "qel_context_owner.h"
#include "qel_language_setting.h"
#include "qel_telemetry_batch.h"
#include "qel_testing.h"
#include "qel_yund_wrapper.h"
#include "settings/qel_commandline.h"
#include "system/qelsysinfo.h"
#include "thread/qel_task_pool.h"
#include "yund_telemetry.h"

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <chrono>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
using TFields = std::vector<std::pair<std::string, std::string>>;

struct SEvent
{
    std::string m_Name;
    TFields m_Fields;

    std::string Get(const std::string& key) const
    {
        for (const auto& [name, value] : m_Fields)
            if (name == key)
                return value;
        return "<missing>";
    }
    std::vector<std::string> Keys() const
    {
        std::vector<std::string> keys;
        for (const auto& field : m_Fields)
            keys.push_back(field.first);
        return keys;
    }
};

class HardwareReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
        ASSERT_TRUE(VfsSetUserDir(m_User.GetPath().c_str()));
        // Known content is what discovery finds in this user folder.
        GetDLCManager().DiscoverContent();
        ResetHardwareReportForTests();
        SetHardwareReportDelayForTests(0);
    }
    void TearDown() override
    {
        WaitForReport();
        SetHardwareReportDelayForTests(HARDWARE_REPORT_DELAY_MILLISECONDS);
        ResetHardwareReportForTests();
        DestroyCommandLine();
        VfsShutdown();
    }

    static void UseCommandLine(std::vector<const char*> arguments)
    {
        arguments.insert(arguments.begin(), "dravik");
        CreateCommandLine(static_cast<int>(arguments.size()), arguments.data());
    }

    static void WaitForReport()
    {
        if (CQelPtr<CTask>& task = GetHardwareReportTaskHolder())
            task->Wait();
    }

    // What the telemetry stand-in wrote, one event a line; a line that is not JSON fails the test.
    std::vector<SEvent> ReadEvents() const
    {
        std::vector<SEvent> events;
        std::istringstream lines(ReadRealFile(m_User.GetPath() / YUND_TELEMETRY_LOG_PATH));
        std::string line;
        while (std::getline(lines, line))
        {
            std::unique_ptr<cJSON, decltype(&cJSON_Delete)> parsed(cJSON_Parse(line.c_str()), &cJSON_Delete);
            EXPECT_TRUE(parsed) << "not JSON: " << line;
            if (!parsed)
                continue;
            SEvent event;
            const cJSON* name = cJSON_GetObjectItemCaseSensitive(parsed.get(), "event");
            event.m_Name = cJSON_IsString(name) ? name->valuestring : "<missing>";
            const cJSON* field = nullptr;
            cJSON_ArrayForEach(field, cJSON_GetObjectItemCaseSensitive(parsed.get(), "fields"))
                event.m_Fields.emplace_back(field->string, cJSON_IsString(field) ? field->valuestring : "<not text>");
            events.push_back(std::move(event));
        }
        return events;
    }

    static std::vector<std::string> Names(const std::vector<SEvent>& events)
    {
        std::vector<std::string> names;
        for (const SEvent& event : events)
            names.push_back(event.m_Name);
        return names;
    }

    CScopedTempDir m_User{"dravik_hardware_report"};
};

namespace
{
class CSessionSetup : public CMarrunGameSetup
{
public:
    const char* GetName() const override { return "Dravik"; }
    const char* GetArchiveName() const override { return "dravik.qel"; }
    void GetBuildRevisions(std::vector<SBuildRevision>& revisions) const override {}
};
}  // namespace

TEST_F(HardwareReportTest, EventsGoToTheSessionOfTheGameSetupsContextOwner)
{
    UseCommandLine({"-gdpr-compliant"});
    auto setup = std::make_unique<CSessionSetup>();
    InitOnlineServices(setup->GetContextOwner(), "dravik_zarn", "1.0");
    const uint64_t session = setup->GetContextOwner().GetOnlineServicesHandle();
    ASSERT_NE(session, 0u);
    EXPECT_EQ(GetHardwareReportHandles().m_Session, session);

    // The handles are taken when the report starts: a session and setup gone before the task runs change nothing.
    SetHardwareReportDelayForTests(200);
    StartHardwareReport(GetHardwareReportTaskHolder());
    setup.reset();
    EXPECT_EQ(GetHardwareReportHandles().m_Session, 0u);
    WaitForReport();
    EXPECT_EQ(YundGetLastTelemetrySendHandle(), session);
    EXPECT_EQ(YundGetLastAutoStandardTelemetryHandle(), session);
    EXPECT_EQ(Names(ReadEvents()), (std::vector<std::string>{"language", "hardware_report", "cpuid_report"}));
}

TEST_F(HardwareReportTest, WithoutContentThreeEventsDescribeLanguageMachineAndProcessor)
{
    UseCommandLine({"-gdpr-compliant"});
    StartHardwareReport(GetHardwareReportTaskHolder());
    WaitForReport();

    const std::vector<SEvent> events = ReadEvents();
    ASSERT_EQ(Names(events), (std::vector<std::string>{"language", "hardware_report", "cpuid_report"}));
    EXPECT_TRUE(YundIsAutoStandardTelemetryEnabled());

    const SEvent& language = events[0];
    EXPECT_EQ(language.Keys(), (std::vector<std::string>{"variant", "game_language", "os_language"}));
    EXPECT_EQ(language.Get("variant"), "");
    EXPECT_EQ(language.Get("game_language"), g_LanguageSetting->GetSelectedLanguage());

    const SEvent& hardware = events[1];
    EXPECT_EQ(hardware.Keys(),
              (std::vector<std::string>{"variant", "os_version", "resolution", "cpu_vendor", "cpu_model",
                                        "cpu_logical_cores", "total_ram", "gpu_vendor", "gpu_model"}));
    EXPECT_EQ(hardware.Get("variant"), "");
    EXPECT_TRUE(std::regex_match(hardware.Get("os_version"), std::regex("Linux .* x86_64")))
        << hardware.Get("os_version");
    EXPECT_TRUE(std::regex_match(hardware.Get("resolution"), std::regex("[0-9]+x[0-9]+")))
        << hardware.Get("resolution");
    EXPECT_GT(std::stoi(hardware.Get("cpu_logical_cores")), 0);
    EXPECT_GT(std::stoi(hardware.Get("total_ram")), 0);
    SSystemInfo info;
    CollectSystemInfo(info);
    EXPECT_EQ(hardware.Get("cpu_model"), info.m_ProcessorModel);
    EXPECT_EQ(hardware.Get("cpu_vendor"), GetCpuVendorReportName(info.m_ProcessorVendor));

    const SEvent& cpuid = events[2];
    EXPECT_EQ(cpuid.Keys(), (std::vector<std::string>{"variant", "long_mode", "avx", "avx2", "avx512"}));
    // A 64-bit program runs in long mode.
    EXPECT_EQ(cpuid.Get("long_mode"), "1");
    for (const char* key : {"avx", "avx2", "avx512"})
        EXPECT_TRUE(cpuid.Get(key) == "0" || cpuid.Get(key) == "1") << key;
}

TEST_F(HardwareReportTest, OnlyTheFirstActivationOfAProcessReports)
{
    UseCommandLine({"-gdpr-compliant"});
    StartHardwareReport(GetHardwareReportTaskHolder());
    WaitForReport();
    ASSERT_EQ(ReadEvents().size(), 3u);
    StartHardwareReport(GetHardwareReportTaskHolder());
    WaitForReport();
    EXPECT_EQ(ReadEvents().size(), 3u);
}

TEST_F(HardwareReportTest, WithoutConsentNothingIsSentNorAskedAgain)
{
    UseCommandLine({"-debug"});
    StartHardwareReport(GetHardwareReportTaskHolder());
    WaitForReport();
    EXPECT_TRUE(ReadEvents().empty());
    // The option is looked at once per process: given later, it is not seen.
    DestroyCommandLine();
    UseCommandLine({"-gdpr-compliant"});
    StartHardwareReport(GetHardwareReportTaskHolder());
    WaitForReport();
    EXPECT_TRUE(ReadEvents().empty());
}

TEST_F(HardwareReportTest, ProcessorVendorNamedFromTheBrandText)
{
    struct SCase
    {
        const char* m_Brand;
        const char* m_Vendor;
    };
    const SCase cases[] = {
        {"Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz", "Intel"},
        {"AMD Ryzen 7 5800X 8-Core Processor", "AMD"},
        {"Mystery Silicon 3000", "Unknown"},
        {"", "Unknown"},
    };
    for (const SCase& test : cases)
    {
        SHardwareReportData data = GatherHardwareReportData();
        data.m_CpuModel = test.m_Brand;
        data.m_CpuVendor = ProcessorVendorFromBrand(test.m_Brand, PROCESSOR_VENDOR_UNKNOWN);
        STelemetryBatch batch(0);
        AddHardwareReportEvents(batch, data);
        FlushAndFreeTelemetryBatch(batch);
        const std::vector<SEvent> events = ReadEvents();
        ASSERT_GE(events.size(), 2u);
        const SEvent& hardware = events[events.size() - 2];
        ASSERT_EQ(hardware.m_Name, "hardware_report");
        EXPECT_EQ(hardware.Get("cpu_vendor"), test.m_Vendor) << test.m_Brand;
        EXPECT_EQ(hardware.Get("cpu_model"), test.m_Brand);
    }
}

TEST_F(HardwareReportTest, KnownDlcAndModsAreReportedInNameOrder)
{
    m_User.WriteFile("dlc/zeta.dlc", "name=\"Zeta\"\npath=\"dlc/zeta\"\nsteam_id=4711\n");
    m_User.WriteFile("dlc/alpha.dlc", "name=\"Alpha\"\npath=\"dlc/alpha\"\nsteam_id=42\n");
    m_User.WriteFile("mod/tweaks.mod", "name=\"Tweaks\"\npath=\"mod/tweaks\"\nremote_file_id=\"1234567\"\n");
    VfsClearListCache();
    GetDLCManager().DiscoverContent();
    ASSERT_EQ(GetDLCManager().GetAllDLCNames().size(), 2u);

    UseCommandLine({"-gdpr-compliant"});
    StartHardwareReport(GetHardwareReportTaskHolder());
    WaitForReport();
    const std::vector<SEvent> events = ReadEvents();
    ASSERT_EQ(Names(events),
              (std::vector<std::string>{"language", "dlc", "dlc", "mod", "hardware_report", "cpuid_report"}));
    EXPECT_EQ(
        events[1].m_Fields,
        (TFields{{"variant", ""}, {"dlc_name", "Alpha"}, {"active", events[1].Get("active")}, {"dlc_steam_id", "42"}}));
    EXPECT_EQ(events[2].Get("dlc_name"), "Zeta");
    EXPECT_EQ(events[2].Get("dlc_steam_id"), "4711");
    const CDLCDescriptor* alpha = GetDLCManager().FindDLC("Alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(events[1].Get("active"), GetDLCManager().IsContentActive(*alpha) ? "1" : "0");
    EXPECT_EQ(events[3].m_Fields, (TFields{{"variant", ""}, {"mod_name", "Tweaks"}, {"mod_id", "1234567"}}));
}
}  // namespace

namespace
{
TEST_F(HardwareReportTest, ShutdownWakesTheWaitingReportWhichThenSendsNothing)
{
    UseCommandLine({"-gdpr-compliant"});
    CSessionSetup setup;
    InitOnlineServices(setup.GetContextOwner(), "dravik_zarn", "1.0");
    // A worker of its own, as in the game: the task waits there while the main thread goes on.
    CTaskPool& pool = GetLongTaskPool();
    ASSERT_EQ(StartTaskThreads(pool, 1), 1);
    // Longer than the bound below, so a task that sleeps through the shutdown shows.
    SetHardwareReportDelayForTests(60000);
    StartHardwareReport(GetHardwareReportTaskHolder());
    ASSERT_TRUE(GetHardwareReportTaskHolder());

    // The shutdown cancels the report, then joins the workers.
    const auto start = std::chrono::steady_clock::now();
    setup.BeforeShutdown();
    StopTaskThreads(pool, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_FALSE(GetHardwareReportTaskHolder());
    EXPECT_TRUE(ReadEvents().empty());

    // No report starts once the shutdown began.
    SetHardwareReportDelayForTests(0);
    StartHardwareReport(GetHardwareReportTaskHolder());
    EXPECT_FALSE(GetHardwareReportTaskHolder());
    EXPECT_TRUE(ReadEvents().empty());
}

TEST_F(HardwareReportTest, TheReportSaysWhatWasKnownWhenItStarted)
{
    m_User.WriteFile("mod/early.mod", "name=\"Early\"\npath=\"mod/early\"\nremote_file_id=\"1\"\n");
    VfsClearListCache();
    GetDLCManager().DiscoverContent();
    const SHardwareReportData data = GatherHardwareReportData();
    ASSERT_EQ(data.m_Mods.size(), 1u);

    // Content found after the gathering is not in the report.
    m_User.WriteFile("mod/late.mod", "name=\"Late\"\npath=\"mod/late\"\nremote_file_id=\"2\"\n");
    VfsClearListCache();
    GetDLCManager().DiscoverContent();
    ASSERT_EQ(GetDLCManager().GetAllModNames().size(), 2u);
    EXPECT_TRUE(HardwareReportTask(SHardwareReportHandles(), data, 0));
    const std::vector<SEvent> events = ReadEvents();
    EXPECT_EQ(Names(events), (std::vector<std::string>{"language", "mod", "hardware_report", "cpuid_report"}));
}
}  // namespace
