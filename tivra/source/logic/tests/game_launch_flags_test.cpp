#include "game_launch_flags.h"
#include "game_setup.h"
#include "marrun_launch_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Every launch switch back at its start.
void ResetLaunchState()
{
    GetGameLaunchState() = SGameLaunchState();
    GetMarrunLaunchState() = SMarrunLaunchState();
}

// What a case expects after its flags; fields left at their start are not listed.
struct SLaunchExpectation
{
    bool m_SkipChecksum = false;
    bool m_SkipFrontEnd = false;
    bool m_Benchmark = false;
    int32_t m_BenchmarkKind = 0;
    bool m_Test = false;
    bool m_TestSave = false;
    bool m_EndAfterTest = false;
    bool m_Observer = false;
    bool m_DailySave = false;
    bool m_LogGameCommands = false;
    bool m_ThreadedLoading = true;
    std::string m_PlayCountry;
    std::vector<std::string> m_OnlyCountries;
    std::string m_PreRun;
    std::string m_Run;
    std::string m_OutText;
};

struct SLaunchCase
{
    std::vector<const char*> m_Flags;
    bool m_Recognised;
    SLaunchExpectation m_Expected;
};

class GameLaunchFlagsTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetLaunchState(); }
    void TearDown() override { ResetLaunchState(); }
};
}  // namespace

TEST_F(GameLaunchFlagsTest, EveryFlagSetsItsSwitchesAndNothingElse)
{
    const SLaunchCase cases[] = {
        {{"threads=8"}, true, {}},
        {{"userdir=/home/me/saves"}, true, {.m_OutText = "/home/me/saves"}},
        {{"prerun=warmup"}, true, {.m_PreRun = "warmup"}},
        {{"run=second"}, true, {.m_Run = "second"}},
        {{"initonly=AAA,BBB"}, true, {.m_SkipChecksum = true, .m_OnlyCountries = {"AAA", "BBB"}}},
        {{"initonly=AAA", "initonly=CCC,DDD"}, true, {.m_SkipChecksum = true, .m_OnlyCountries = {"CCC", "DDD"}}},
        {{"play=ABC"}, true, {.m_SkipChecksum = true, .m_SkipFrontEnd = true, .m_PlayCountry = "ABC"}},
        {{"scriptdebug"}, true, {}},
        {{"nothreadload"}, true, {.m_ThreadedLoading = false}},
        {{"skip_checksum"}, true, {.m_SkipChecksum = true}},
        {{"skip"}, true, {.m_SkipChecksum = true, .m_SkipFrontEnd = true}},
        {{"test"}, true, {.m_Test = true}},
        {{"test_save"}, true, {.m_TestSave = true}},
        {{"end_after_test"}, true, {.m_EndAfterTest = true}},
        {{"handsoff"}, true, {.m_SkipChecksum = true, .m_SkipFrontEnd = true, .m_Observer = true}},
        {{"observe"}, true, {.m_SkipChecksum = true, .m_SkipFrontEnd = true, .m_Observer = true}},
        {{"asserts"}, true, {}},
        {{"load_daily_save"}, true, {.m_DailySave = true}},
        {{"benchmark"}, true, {.m_SkipChecksum = true, .m_SkipFrontEnd = true, .m_Benchmark = true}},
        {{"profile"},
         true,
         {.m_SkipChecksum = true, .m_SkipFrontEnd = true, .m_Benchmark = true, .m_BenchmarkKind = 1}},
        {{"benchmark=2"},
         true,
         {.m_SkipChecksum = true, .m_SkipFrontEnd = true, .m_Benchmark = true, .m_BenchmarkKind = 2}},
        {{"benchmark=x7"}, true, {.m_SkipChecksum = true, .m_SkipFrontEnd = true, .m_Benchmark = true}},
        {{"benchmark=12abc"},
         true,
         {.m_SkipChecksum = true, .m_SkipFrontEnd = true, .m_Benchmark = true, .m_BenchmarkKind = 12}},
        {{"randomlog_gamecommands"}, true, {.m_LogGameCommands = true}},
        // Together.
        {{"play=ABC", "observe"},
         true,
         {.m_SkipChecksum = true, .m_SkipFrontEnd = true, .m_Observer = true, .m_PlayCountry = "ABC"}},
        // Exact flags match exactly; prefix flags need a value.
        {{"tests"}, false, {}},
        {{"test2"}, false, {}},
        {{"play="}, false, {}},
        {{"benchmark="}, false, {}},
        {{"Skip"}, false, {}},
        {{""}, false, {}},
        {{"nographics"}, false, {}},
    };
    for (const SLaunchCase& test : cases)
    {
        ResetLaunchState();
        std::string outText;
        bool recognised = true;
        std::string flags;
        for (const char* flag : test.m_Flags)
        {
            recognised = ParseGameLaunchFlag(flag, outText) && recognised;
            flags += std::string(flag) + " ";
        }
        const SGameLaunchState& game = GetGameLaunchState();
        const SMarrunLaunchState& shared = GetMarrunLaunchState();
        const SLaunchExpectation& expected = test.m_Expected;
        EXPECT_EQ(recognised, test.m_Recognised) << flags;
        EXPECT_EQ(game.m_SkipChecksum, expected.m_SkipChecksum) << flags;
        EXPECT_EQ(shared.m_AutoStart, expected.m_SkipFrontEnd) << flags;
        EXPECT_EQ(game.m_Benchmark, expected.m_Benchmark) << flags;
        EXPECT_EQ(game.m_BenchmarkKind, expected.m_BenchmarkKind) << flags;
        EXPECT_EQ(shared.m_Test, expected.m_Test) << flags;
        EXPECT_EQ(shared.m_TestSave, expected.m_TestSave) << flags;
        EXPECT_EQ(game.m_EndAfterTest, expected.m_EndAfterTest) << flags;
        EXPECT_EQ(game.m_Observer, expected.m_Observer) << flags;
        EXPECT_EQ(shared.m_HandsOff, expected.m_Observer) << flags;
        EXPECT_EQ(shared.m_LoadDailySave, expected.m_DailySave) << flags;
        EXPECT_EQ(game.m_LogGameCommands, expected.m_LogGameCommands) << flags;
        EXPECT_EQ(game.m_ThreadedLoading, expected.m_ThreadedLoading) << flags;
        EXPECT_EQ(game.m_PlayCountry, expected.m_PlayCountry) << flags;
        EXPECT_EQ(game.m_OnlyCountries, expected.m_OnlyCountries) << flags;
        EXPECT_EQ(game.m_PreRunName, expected.m_PreRun) << flags;
        EXPECT_EQ(game.m_RunName, expected.m_Run) << flags;
        EXPECT_EQ(outText, expected.m_OutText) << flags;
    }
}

TEST_F(GameLaunchFlagsTest, TheCommandLineReachesTheGameFlagsThroughTheSharedSplitter)
{
    CGameSetup setup;
    // The splitter cuts at every '-', so values cannot hold one; the engine's own flags are not the game's.
    const char* argv[] = {"dravik", "-play=ABC", "-observe", "-userdir=/tmp/user", "-tests"};
    setup.HandleCommandLine(5, argv);
    EXPECT_EQ(GetGameLaunchState().m_PlayCountry, "ABC");
    EXPECT_TRUE(GetGameLaunchState().m_Observer);
    EXPECT_TRUE(GetMarrunLaunchState().m_AutoStart);
    EXPECT_FALSE(GetMarrunLaunchState().m_Test);
}
