#include "game_launch_flags.h"

#include "game_setup.h"
#include "marrun_launch_state.h"

#include <gtest/gtest.h>

#include <functional>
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
    // Sets what differs from the start.
    std::function<void(SLaunchExpectation&)> m_Expect;
};

// The usual effect of a flag that starts the game at once.
void SkipsFrontEnd(SLaunchExpectation& expected)
{
    expected.m_SkipChecksum = true;
    expected.m_SkipFrontEnd = true;
}

class GameLaunchFlagsTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetLaunchState(); }
    void TearDown() override { ResetLaunchState(); }
};
}  // namespace

TEST_F(GameLaunchFlagsTest, EveryFlagSetsItsSwitchesAndNothingElse)
{
    using E = SLaunchExpectation;
    const SLaunchCase cases[] = {
        {{"threads=8"}, true, [](E&) {}},
        {{"userdir=/home/me/saves"}, true, [](E& e) { e.m_OutText = "/home/me/saves"; }},
        {{"prerun=warmup"}, true, [](E& e) { e.m_PreRun = "warmup"; }},
        {{"run=second"}, true, [](E& e) { e.m_Run = "second"; }},
        {{"initonly=AAA,BBB"},
         true,
         [](E& e) {
             e.m_SkipChecksum = true;
             e.m_OnlyCountries = {"AAA", "BBB"};
         }},
        {{"initonly=AAA", "initonly=CCC,DDD"},
         true,
         [](E& e) {
             e.m_SkipChecksum = true;
             e.m_OnlyCountries = {"CCC", "DDD"};
         }},
        {{"play=ABC"},
         true,
         [](E& e) {
             SkipsFrontEnd(e);
             e.m_PlayCountry = "ABC";
         }},
        {{"scriptdebug"}, true, [](E&) {}},
        {{"nothreadload"}, true, [](E& e) { e.m_ThreadedLoading = false; }},
        {{"skip_checksum"}, true, [](E& e) { e.m_SkipChecksum = true; }},
        {{"skip"}, true, &SkipsFrontEnd},
        {{"test"}, true, [](E& e) { e.m_Test = true; }},
        {{"test_save"}, true, [](E& e) { e.m_TestSave = true; }},
        {{"end_after_test"}, true, [](E& e) { e.m_EndAfterTest = true; }},
        {{"handsoff"},
         true,
         [](E& e) {
             SkipsFrontEnd(e);
             e.m_Observer = true;
         }},
        {{"observe"},
         true,
         [](E& e) {
             SkipsFrontEnd(e);
             e.m_Observer = true;
         }},
        {{"asserts"}, true, [](E&) {}},
        {{"load_daily_save"}, true, [](E& e) { e.m_DailySave = true; }},
        {{"benchmark"},
         true,
         [](E& e) {
             SkipsFrontEnd(e);
             e.m_Benchmark = true;
         }},
        {{"profile"},
         true,
         [](E& e) {
             SkipsFrontEnd(e);
             e.m_Benchmark = true;
             e.m_BenchmarkKind = 1;
         }},
        {{"benchmark=2"},
         true,
         [](E& e) {
             SkipsFrontEnd(e);
             e.m_Benchmark = true;
             e.m_BenchmarkKind = 2;
         }},
        {{"benchmark=x7"},
         true,
         [](E& e) {
             SkipsFrontEnd(e);
             e.m_Benchmark = true;
         }},
        {{"benchmark=12abc"},
         true,
         [](E& e) {
             SkipsFrontEnd(e);
             e.m_Benchmark = true;
             e.m_BenchmarkKind = 12;
         }},
        {{"randomlog_gamecommands"}, true, [](E& e) { e.m_LogGameCommands = true; }},
        // Together.
        {{"play=ABC", "observe"},
         true,
         [](E& e) {
             SkipsFrontEnd(e);
             e.m_Observer = true;
             e.m_PlayCountry = "ABC";
         }},
        // Exact flags match exactly; prefix flags need a value.
        {{"tests"}, false, [](E&) {}},
        {{"test2"}, false, [](E&) {}},
        {{"play="}, false, [](E&) {}},
        {{"benchmark="}, false, [](E&) {}},
        {{"Skip"}, false, [](E&) {}},
        {{""}, false, [](E&) {}},
        {{"nographics"}, false, [](E&) {}},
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
        SLaunchExpectation expected;
        test.m_Expect(expected);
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
