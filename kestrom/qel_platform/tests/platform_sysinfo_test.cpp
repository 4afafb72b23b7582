#include "platform_sysinfo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace
{
std::string ReadTestData(const char* name)
{
    std::ifstream file(std::string(DRAVIK_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
}  // namespace

TEST(PlatformSysInfo, CpuInfoSpeedIsTheFirstProcessorsWholeMhz)
{
    uint32_t mhz = 7;
    EXPECT_EQ(ParseCpuInfoMhz(ReadTestData("cpuinfo_two_packages.txt"), mhz), EPlatformCpuInfoResult::Ok);
    EXPECT_EQ(mhz, 2399u);
    mhz = 7;
    EXPECT_EQ(ParseCpuInfoMhz(ReadTestData("cpuinfo_without_cores.txt"), mhz), EPlatformCpuInfoResult::Missing);
    EXPECT_EQ(ParseCpuInfoMhz("cpu MHz\t\t: unknown\n", mhz), EPlatformCpuInfoResult::Missing);
    EXPECT_EQ(ParseCpuInfoMhz("", mhz), EPlatformCpuInfoResult::Missing);
    EXPECT_EQ(mhz, 7u);
}

TEST(PlatformSysInfo, PhysicalCoresAreDistinctPackageAndCorePairs)
{
    uint32_t count = 99;
    // Cores 0 and 1 of package 0 and core 0 of package 1, each seen twice (hyper-threads).
    EXPECT_EQ(CountCpuInfoPhysicalCores(ReadTestData("cpuinfo_two_packages.txt"), count), EPlatformCpuInfoResult::Ok);
    EXPECT_EQ(count, 3u);
    count = 99;
    EXPECT_EQ(CountCpuInfoPhysicalCores(ReadTestData("cpuinfo_without_cores.txt"), count),
              EPlatformCpuInfoResult::Missing);
    EXPECT_EQ(count, 99u);
}

TEST(PlatformSysInfo, MemInfoTotalInBytes)
{
    uint64_t bytes = 0;
    ASSERT_TRUE(ParseMemInfoTotalBytes(ReadTestData("meminfo.txt"), bytes));
    EXPECT_EQ(bytes, 17179869184ull);
    bytes = 5;
    EXPECT_FALSE(ParseMemInfoTotalBytes("MemFree: 10 kB\n", bytes));
    EXPECT_FALSE(ParseMemInfoTotalBytes("MemTotal: kB\n", bytes));
    EXPECT_EQ(bytes, 5u);
}

TEST(PlatformSysInfo, LanguageFromLocaleNames)
{
    struct SCase
    {
        const char* locale;
        const char* language;  // null: no language
    };
    static const SCase kCases[] = {
        {"en_US.UTF-8", "en"}, {"de_DE", "de"},   {"fr", "fr"},         {"ast_ES.UTF-8", "ast"},
        {"sr@latin", "sr"},    {"C", nullptr},    {"POSIX", nullptr},   {"C.UTF-8", nullptr},
        {"", nullptr},         {"e_US", nullptr}, {"engl_US", nullptr}, {"EN_us", nullptr},
    };
    for (const SCase& c : kCases)
    {
        std::string language = "unchanged";
        EXPECT_EQ(LanguageFromLocaleName(c.locale, language), c.language != nullptr) << c.locale;
        EXPECT_EQ(language, c.language ? c.language : "unchanged") << c.locale;
    }
}

TEST(PlatformSysInfo, LiveQueriesAnswer)
{
    std::string version;
    ASSERT_TRUE(PlatformGetOsVersionText(version));
    EXPECT_EQ(version.rfind("Linux ", 0), 0u) << version;
    EXPECT_GT(PlatformGetLogicalProcessorCount(), 0u);
    uint64_t bytes = 0;
    EXPECT_TRUE(PlatformGetTotalMemoryBytes(bytes));
    EXPECT_GT(bytes, 0u);
    std::string cpuInfo;
    EXPECT_EQ(PlatformReadCpuInfo(cpuInfo), EPlatformCpuInfoResult::Ok);
    EXPECT_FALSE(cpuInfo.empty());
}

TEST(PlatformSysInfo, TracedOnlyWhenTracerPidIsNotZero)
{
    struct SCase
    {
        const char* m_Status;
        bool m_Traced;
    };
    const SCase cases[] = {
        {"Name:\tdravik\nState:\tR (running)\nTracerPid:\t0\nUid:\t0\n", false},
        {"Name:\tdravik\nTracerPid:\t4711\n", true},
        {"TracerPid:\t1", true},
        // No line, or one that is not a number: nothing says a debugger is there.
        {"Name:\tdravik\n", false},
        {"TracerPid:\t\n", false},
        {"TracerPid:\tnone\n", false},
        {"", false},
    };
    for (const SCase& test : cases)
        EXPECT_EQ(IsTracedFromProcStatus(test.m_Status), test.m_Traced) << test.m_Status;
}

// The kernel lists the same CPUID bits as flags; a wrong leaf or bit would disagree with it.
TEST(PlatformSysInfo, CpuFeaturesAgreeWithTheKernelsFlags)
{
    std::string cpuInfo;
    ASSERT_EQ(PlatformReadCpuInfo(cpuInfo), EPlatformCpuInfoResult::Ok);
    const size_t flagsAt = cpuInfo.find("\nflags");
    ASSERT_NE(flagsAt, std::string::npos);
    const size_t colon = cpuInfo.find(':', flagsAt);
    const std::string flags = cpuInfo.substr(colon + 1, cpuInfo.find('\n', colon) - colon - 1) + " ";
    auto hasFlag = [&flags](const char* name) {
        return flags.find(std::string(" ") + name + " ") != std::string::npos;
    };

    const SPlatformCpuFeatures features = PlatformReadCpuFeatures();
    EXPECT_TRUE(features.m_LongMode);
    EXPECT_EQ(features.m_LongMode, hasFlag("lm"));
    EXPECT_EQ(features.m_Avx, hasFlag("avx"));
    EXPECT_EQ(features.m_Avx2, hasFlag("avx2"));
    EXPECT_EQ(features.m_Avx512, hasFlag("avx512f"));
}
