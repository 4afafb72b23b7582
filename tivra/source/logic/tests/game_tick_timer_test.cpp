#include "game_tick_timer.h"

#include "qel_testing.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
int64_t g_Nanoseconds = 0;

int64_t FakeTime()
{
    return g_Nanoseconds;
}

CMarrunDate Date(const char* text)
{
    CMarrunDate date;
    EXPECT_TRUE(date.Parse(text));
    return date;
}

TEST(GameTickTimer, CategoryNamesAndInvalidIndexes)
{
    EXPECT_STREQ(GetTimerCategoryName(0), "AI_PAWNS");
    EXPECT_STREQ(GetTimerCategoryName(12), "EVENTS_SORT");
    EXPECT_STREQ(GetTimerCategoryName(15), "POST_PARALLEL");
    EXPECT_STREQ(GetTimerCategoryName(16), "INVALID_SCOPE");
    EXPECT_STREQ(GetTimerCategoryName(-1), "INVALID_SCOPE");
}

TEST(GameTickTimer, SectionsAddUpOnlyWhileCollecting)
{
    g_Nanoseconds = 0;
    CGameTickTimer timer(&FakeTime);
    timer.AddSectionRow();
    EXPECT_EQ(timer.GetSectionRowCount(), 0);
    timer.SetCollecting(true, false);
    timer.AddSectionRow();
    STimedSection section = timer.BeginSection(7);
    g_Nanoseconds += 250000000;
    timer.EndSection(section);
    section = timer.BeginSection(7);
    g_Nanoseconds += 250000000;
    timer.EndSection(section);
    EXPECT_DOUBLE_EQ(timer.GetAccumulated(0, 7), 0.5);
    timer.EndSection({99, 0.0});
    timer.SetCollecting(false, false);
    section = timer.BeginSection(7);
    g_Nanoseconds += 250000000;
    timer.EndSection(section);
    EXPECT_DOUBLE_EQ(timer.GetAccumulated(0, 7), 0.5);
}

TEST(GameTickTimer, DumpLeavesOutTheDayStillBeingFilled)
{
    g_Nanoseconds = 0;
    CGameTickTimer timer(&FakeTime);
    timer.SetCollecting(false, true);
    timer.AddSectionRow();
    timer.AddDayRow(Date("450.1.2"), 0.0125);
    const std::string header =
        "77\nDATE,FULL_TICK,AI_PAWNS,AI_DIPLOMACY,AI_COUNTRY_HANDLERS,AI_MAPS,AI_OBJECTIVES,AI_PLANNING,PATHFINDING,"
        "COUNTRIES,CHARACTERS,UNITS,PROVINCES,MANAGERS,EVENTS_SORT,EVENTS,PRE_PARALLEL,POST_PARALLEL\n";
    // One day row: only the two header lines.
    EXPECT_EQ(timer.FormatDump(77), header);
    STimedSection section = timer.BeginSection(13);
    g_Nanoseconds += 3000000;
    timer.EndSection(section);
    timer.AddSectionRow();
    timer.AddDayRow(Date("450.1.3"), 0.5);
    EXPECT_EQ(timer.FormatDump(77), header + "450.1.2,12,0,0,0,0,0,0,0,0,0,0,0,0,0,3,0,0\n");
}
}  // namespace
