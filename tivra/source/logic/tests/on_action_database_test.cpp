#include "on_action_database.h"

#include "game_events.h"
#include "game_scope_data.h"
#include "marrun_date.h"
#include "marrun_effect.h"
#include "marrun_top_scope.h"
#include "platform_process.h"
#include "qel_testing.h"
#include "script_scope.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kGameLog = 65536;
const char* const kLogPathVariable = "DRAVIK_ON_ACTION_DEBUG_LOG";

std::filesystem::path FixtureFolder()
{
    return std::filesystem::path(DRAVIK_TEST_DATA_DIR) / "on_action_tree";
}

std::string ModelPath()
{
    return std::string(DRAVIK_TEST_DATA_DIR) + "/on_action_model.py";
}

// The callbacks of the tests: each records what it was given; a nested on-action without delay fires at once, as
// the game's callback does.
struct SRecorder
{
    std::vector<std::string> m_Entries;
};

void RecordEvent(CMarrunEvent* event, CMarrunTopScope&, void* context, int32_t delay)
{
    static_cast<SRecorder*>(context)->m_Entries.push_back("event " + event->GetName() + " " + std::to_string(delay));
}

void RecordOnAction(CMarrunOnActionList* onAction, CMarrunTopScope& top, void* context, int32_t delay)
{
    static_cast<SRecorder*>(context)->m_Entries.push_back("on_action " + onAction->GetName() + " " +
                                                          std::to_string(delay));
    if (delay <= 0)
        GetOnActionDatabase()->Fire(onAction, top, context, &RecordEvent, &RecordOnAction);
}

std::string Join(const std::vector<std::string>& entries)
{
    std::string text;
    for (const std::string& entry : entries)
        text += (text.empty() ? "" : ";") + entry;
    return text;
}

class OnActionDatabaseTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MountTestContentFolder(FixtureFolder()));
        m_Events.Load();
        m_Database.Load();
        m_Database.PostLoad();
    }
    void TearDown() override { UnmountTestContent(); }

    // The callbacks of firing the pulse for a top scope of the seed.
    std::string FirePulse(int32_t seed)
    {
        CMarrunTopScope top;
        top.SetRoot(CScopeObjectReference::MakeGame(5, 1));
        top.SetSeed(seed);
        SRecorder recorder;
        m_Database.Fire(m_Database.Find("yearly_country_pulse"), top, &recorder, &RecordEvent, &RecordOnAction);
        return Join(recorder.m_Entries);
    }

    CEventManager m_Events;
    COnActionDataBase m_Database{&m_Events};
};

TEST_F(OnActionDatabaseTest, RandomStatesFollowTheModel)
{
    const std::vector<std::string> model = RunPython({ModelPath(), "vectors"});
    ASSERT_EQ(model.size(), 5u);
    EXPECT_EQ(std::to_string(MakeTopScopeRandomState(0).m_Count), model[0]);
    EXPECT_EQ(std::to_string(MakeTopScopeRandomState(1).m_Count), model[1]);
    SRandomState state = MakeTopScopeRandomState(0);
    std::string draws = std::to_string(DrawScriptRandom(state));
    draws += " " + std::to_string(DrawScriptRandom(state));
    draws += " " + std::to_string(DrawScriptRandom(state));
    EXPECT_EQ(draws, model[2]);
    for (const auto& [index, line] : {std::pair{0, model[3]}, std::pair{5, model[4]}})
    {
        SRandomState parent = MakeTopScopeRandomState(0);
        const SRandomState child = DeriveEffectRandomState(parent, index);
        EXPECT_EQ(std::to_string(child.m_Count) + " " + std::to_string(child.m_Seed) + " " +
                      std::to_string(parent.m_Count),
                  line)
            << index;
    }
    // The values the model must give, as the design fixes them.
    EXPECT_EQ(model[0], "3991148998");
    EXPECT_EQ(model[3], "3300933304 0 3991148999");
    EXPECT_EQ(model[4], "3469526889 0 3991148999");
}

TEST_F(OnActionDatabaseTest, FiringsOfTheFixtureEqualTheModelForAThousandSeeds)
{
    std::vector<std::string> arguments = {ModelPath(), "fire"};
    for (int32_t seed = 0; seed < 1000; ++seed)
        arguments.push_back(std::to_string(seed));
    const std::vector<std::string> model = RunPython(arguments);
    ASSERT_EQ(model.size(), 1000u);
    std::set<std::string> kinds;
    for (int32_t seed = 0; seed < 1000; ++seed)
    {
        const std::string fired = std::to_string(seed) + ":" + FirePulse(seed);
        ASSERT_EQ(fired, model[seed]);
        kinds.insert(fired.find("event oa.3 3") != std::string::npos ? "weighted" : "");
        kinds.insert(fired.find("on_action nested_b -1") != std::string::npos ? "random on-action" : "");
    }
    // The seeds reach the weighted event and the random nested on-action.
    EXPECT_EQ(kinds.count("weighted"), 1u);
    EXPECT_EQ(kinds.count("random on-action"), 1u);
}

TEST_F(OnActionDatabaseTest, LoadingCountsListsAndReportsMissingPredefinedSlots)
{
    EXPECT_EQ(m_Log.Count(kGameLog, ">>> Total of : 6 actions found in 'common/on_action'."), 1) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "No on_action scripted with tag unknown_one cannot link"), 1);
    // Every named slot but the one the fixture defines and the optional one.
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Couldn't find predefined on action named"), 51);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Couldn't find predefined on action named disease_possibilities"), 0);
    EXPECT_EQ(m_Database.GetPredefined(4), m_Database.Find("yearly_country_pulse"));
    EXPECT_EQ(m_Database.GetPredefinedCount(), kPredefinedOnActionCount);
    EXPECT_EQ(m_Database.GetPredefinedName(47), "yearly_medical_pulse");
    EXPECT_EQ(m_Database.Find("no_such_on_action"), nullptr);

    // A reload keeps the objects and says that the predefined on-action came again.
    CMarrunOnActionList* pulse = m_Database.Find("yearly_country_pulse");
    m_Log.Clear();
    m_Database.Reload("common/on_action/00_pulses.txt");
    EXPECT_EQ(m_Database.Find("yearly_country_pulse"), pulse);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "yearly_country_pulse is a duplicate predefined on action"), 1);
    EXPECT_EQ(FirePulse(0).substr(0, 11), "event oa.1 ");
}

TEST_F(OnActionDatabaseTest, ImmediateCallbacksFireAndLaterOnesAreQueuedDaysLater)
{
    struct SQueued
    {
        std::string m_Name;
        int32_t m_Hours;
    };
    static std::vector<SQueued> s_Queued;
    static std::vector<std::string> s_Fired;
    s_Queued.clear();
    s_Fired.clear();
    SOnActionGameHooks hooks;
    hooks.m_TriggerEvent = [](CMarrunEvent* event, CMarrunTopScope&) { s_Fired.push_back(event->GetName()); };
    hooks.m_QueueTriggeredEvent = [](CMarrunEvent* event, CMarrunOnActionList* onAction, const CMarrunTopScope&,
                                     const CMarrunDate& date) {
        s_Queued.push_back({event ? event->GetName() : onAction->GetName(), date.GetHourCount()});
    };
    SetOnActionGameHooks(hooks);
    CMarrunDate today("100.3.1");
    CMarrunTopScope top;
    top.SetRoot(CScopeObjectReference::MakeGame(5, 1));
    FireEventNowOrLater(m_Events.GetEvent(m_Events.GetEventId("oa.1")), top, &today, 0);
    FireEventNowOrLater(m_Events.GetEvent(m_Events.GetEventId("oa.2")), top, &today, 3);
    FireOnActionNowOrLater(m_Database.Find("nested_b"), top, &today, 2);
    FireOnActionNowOrLater(m_Database.Find("nested_b"), top, &today, -1);
    SetOnActionGameHooks(SOnActionGameHooks());
    // nested_b fired at once fires its event at once.
    EXPECT_EQ(s_Fired, (std::vector<std::string>{"oa.1", "oa.5"}));
    ASSERT_EQ(s_Queued.size(), 2u);
    EXPECT_EQ(s_Queued[0].m_Name, "oa.2");
    EXPECT_EQ(s_Queued[0].m_Hours, today.GetHourCount() + 72);
    EXPECT_EQ(s_Queued[1].m_Name, "nested_b");
    EXPECT_EQ(s_Queued[1].m_Hours, today.GetHourCount() + 48);
}

TEST_F(OnActionDatabaseTest, DocumentationNamesEveryListWithItsOrigin)
{
    const std::string text = m_Database.WriteDocumentation();
    EXPECT_EQ(text.rfind("On Action Documentation:", 0), 0u);
    EXPECT_NE(text.find("yearly_country_pulse:\nFrom Code: Yes\nExpected Scope: "), std::string::npos) << text;
    EXPECT_NE(text.find("nested_a:\nFrom Code: No\nExpected Scope: "), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

// Hostile scripts: loops of fallbacks and nested on-actions, reversed delay ranges, weights out of range.
class OnActionHostileTest : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        m_Dir.WriteFile("events/e.txt", "namespace = oa\noa.1 = { hidden = yes }\n");
        m_Dir.WriteFile("common/on_action/hostile.txt",
                        "own_fallback = { fallback = own_fallback }\n"
                        "ping = { on_actions = { pong } }\n"
                        "pong = { on_actions = { ping } events = { oa.1 } }\n"
                        "reversed = { events = { delay = { days = { 5 4 } } oa.1 } }\n"
                        "weights = {\n random_events = { 0 = oa.1 200000 = oa.1 7 = oa.99 }\n"
                        " random_on_action = { -3 = ping }\n"
                        " trigger = { } trigger = { }\n"
                        " fallback_event = oa.1 fallback_event = oa.1\n"
                        " delay_list = { }\n"
                        " events = { delay = { hours = 3 } oa.1 }\n}\n"
                        "valued = { random_events = { chance_of_no_event = 3000000 10 = oa.1 } }\n"
                        "huge = { random_events = { 2000000000 = oa.1 2000000000 = 0 } }\n");
        CMountedFolderTest::SetUp();
        m_Events.Load();
        m_Database.Load();
        m_Database.PostLoad();
    }

    std::string Fire(const char* name)
    {
        CMarrunTopScope top;
        top.SetRoot(CScopeObjectReference::MakeGame(5, 1));
        SRecorder recorder;
        m_Database.Fire(m_Database.Find(name), top, &recorder, &RecordEvent, &RecordOnAction);
        return Join(recorder.m_Entries);
    }

    CEventManager m_Events;
    COnActionDataBase m_Database{&m_Events};
};

TEST_F(OnActionHostileTest, LoopsAreStoppedAndNamedOnce)
{
    m_Log.Clear();
    EXPECT_EQ(Fire("own_fallback"), "");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "On-action 'own_fallback' is already being fired"), 1) << m_Log.Dump();
    m_Log.Clear();
    EXPECT_EQ(Fire("ping"), "on_action pong -1;event oa.1 -1;on_action ping -1");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "On-action 'ping' is already being fired"), 1) << m_Log.Dump();
}

TEST_F(OnActionHostileTest, BadEntriesAreReportedAndTheRestWorks)
{
    struct SCase
    {
        const char* m_Part;
        int m_Count;
    };
    const SCase cases[] = {
        {"invalid time duration range at  file: common/on_action/hostile.txt line: 4", 1},
        {"OnAction weights is trying to add random event with non positive chance, won't ever fire at:", 1},
        {"OnAction weights is trying to add random event with a chance higher than 100000", 1},
        {"OnAction weights is trying to add unknown random event with ID [oa.99] at:", 1},
        {"OnAction weights is trying to add random on_action with non positive chance, won't ever fire at:", 1},
        {"There is more than one '_pTrigger' defined: file: common/on_action/hostile.txt", 1},
        {"There can only be one fall back event, using first defined one. Redefinition of 'oa.1' at:", 1},
        {"Couldn't read delay for on_actions ( should be delay = {days/months/years = X} at", 1},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, c.m_Part), c.m_Count) << c.m_Part << "\n" << m_Log.Dump();
    // A maximum below the minimum gives the minimum, never a modulo by a width of 0 or less.
    EXPECT_EQ(Fire("reversed"), "event oa.1 5");
    const CMarrunOnActionList* weights = m_Database.Find("weights");
    ASSERT_NE(weights, nullptr);
    ASSERT_EQ(weights->GetRandomEvents().GetSize(), 2);
    EXPECT_EQ(weights->GetRandomEvents()[0].m_Weight, 200000);
    EXPECT_FALSE(weights->GetRandomEvents()[1].m_Event->IsValid());
    EXPECT_TRUE(weights->GetRandomOnActions().IsEmpty());
}

TEST_F(OnActionHostileTest, AChanceOfNothingBeyondThirtyTwoBitsIsClamped)
{
    // 3,000,000 percent in thousandths is beyond 32 bits: clamped, it always blocks, where its low word (a
    // negative number) would never block.
    m_Log.Clear();
    for (int32_t seed = 0; seed < 20; ++seed)
        EXPECT_EQ(Fire("valued"), "");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Chance of nothing 3000000 is outside"), 20) << m_Log.Dump();
}

TEST_F(OnActionHostileTest, HugeWeightsAreSummedWithoutWrapping)
{
    // Two weights of two billion overflow a 32-bit sum; summed in 64 bits each entry keeps its half.
    std::set<std::string> outcomes;
    for (int32_t seed = 0; seed < 40; ++seed)
    {
        CMarrunTopScope top;
        top.SetSeed(seed);
        SRecorder recorder;
        m_Database.Fire(m_Database.Find("huge"), top, &recorder, &RecordEvent, &RecordOnAction);
        outcomes.insert(Join(recorder.m_Entries));
    }
    EXPECT_EQ(outcomes, (std::set<std::string>{"", "event oa.1 -1"}));
}

TEST(GameScopeData, GameTypesGiveHandlesAndTheOthersAreReported)
{
    CScopedRecordingLogger log;
    for (uint16_t type = kFirstGameScopeType; type <= kLastGameScopeType; ++type)
    {
        const SScriptDataValue value = GetScopeDataValue(CScopeObjectReference::MakeGame(type, 9), "target");
        EXPECT_FALSE(value.m_Value.IsEmpty()) << type;
        EXPECT_NE(value.m_TypeId, -1) << type;
        EXPECT_NE(value.m_Promote, nullptr);
        EXPECT_EQ(value.m_Function, &ReturnArgumentValue);
    }
    EXPECT_NE(GetScopeDataValue(CScopeObjectReference::MakeGame(5, 1), "a").m_TypeId,
              GetScopeDataValue(CScopeObjectReference::MakeGame(6, 1), "a").m_TypeId);
    EXPECT_TRUE(GetScopeDataValue(CScopeObjectReference::MakeValue(CFixedPoint::FromInt(2)), "v").m_Value.IsEmpty());
    EXPECT_TRUE(GetScopeDataValue(CScopeObjectReference::MakeColor(0xFF00FF00u), "c").m_Value.IsEmpty());
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "event target type 'value' not implemented as global promote"), 1);
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "Invalid saved event target as global promote 'c'"), 1);
}

// Fires the fixture for a hundred seeds and writes the debug lines to the file the environment names; only as the
// child of the test below.
TEST(OnActionDeterminism, ChildWritesItsDebugLines)
{
    const char* path = std::getenv(kLogPathVariable);
    if (!path)
        GTEST_SKIP() << "runs only as a child process";
    CScopedRecordingLogger log;
    ASSERT_TRUE(MountTestContentFolder(FixtureFolder()));
    {
        CEventManager events;
        events.Load();
        COnActionDataBase database(&events);
        database.Load();
        database.PostLoad();
        for (int32_t seed = 0; seed < 100; ++seed)
        {
            // A root of no type: no game validates objects here, and the pulse's effect must run.
            CMarrunTopScope top;
            top.SetSeed(seed);
            SRecorder recorder;
            database.Fire(database.Find("yearly_country_pulse"), top, &recorder, &RecordEvent, &RecordOnAction);
            QEL_LOG_DEBUG("seed %d: %s", seed, Join(recorder.m_Entries).c_str());
        }
    }
    UnmountTestContent();
    std::string text;
    for (const std::string& line : log.GetTexts(LOG_KESTROM_DEBUG))
        text += line;
    WriteRealFile(path, text);
}

TEST(OnActionDeterminism, TwoRunsWriteTheSameDebugLines)
{
    if (std::getenv(kLogPathVariable))
        GTEST_SKIP() << "the child does not start children";
    CScopedTempDir dir;
    std::string runs[2];
    for (int32_t run = 0; run < 2; ++run)
    {
        const std::string path = (dir.GetPath() / ("debug" + std::to_string(run) + ".log")).string();
        setenv(kLogPathVariable, path.c_str(), 1);
        const char* argv[] = {"/proc/self/exe", "--gtest_filter=OnActionDeterminism.ChildWritesItsDebugLines", nullptr};
        int exitCode = -1;
        const bool started = PlatformStartProcess(argv, true, &exitCode);
        unsetenv(kLogPathVariable);
        ASSERT_TRUE(started);
        ASSERT_EQ(exitCode, 0);
        runs[run] = ReadRealFile(path);
    }
    EXPECT_NE(runs[0].find("yearly pulse ran"), std::string::npos) << runs[0];
    EXPECT_NE(runs[0].find("seed 99: event oa.1 -1"), std::string::npos);
    EXPECT_EQ(runs[0], runs[1]);
}
}  // namespace
