#include "marrun_date.h"

#include "qel_testing.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace
{
constexpr int32_t kHoursPerYear = 365 * 24;

CMarrunDate DateOf(const char* text)
{
    CMarrunDate date;
    EXPECT_TRUE(date.Parse(text)) << text;
    return date;
}

std::string DateErrorLine(const char* text)
{
    return std::string("error setting date from string: '") + text + "'\n";
}
}  // namespace

TEST(MarrunDate, NewDateIsFirstOfJanuaryYearZero)
{
    const CMarrunDate date;
    EXPECT_EQ(date.GetHourCount(), 43800000);
    EXPECT_EQ(date.GetYear(), 0);
    EXPECT_EQ(date.ToNumericString(), "0.1.1");

    const CMarrunDate copy = DateOf("1444.11.11");
    const CMarrunDate copied(copy);
    EXPECT_EQ(copied.GetHourCount(), copy.GetHourCount());
    EXPECT_EQ(copied.ToNumericString(), "1444.11.11");
}

TEST(MarrunDate, ParsesAndPrintsBack)
{
    struct SCase
    {
        const char* text;
        int32_t hours;
        const char* printed;
    };
    static const SCase kCases[] = {
        {"1.1.1", 43808760, "1.1.1"},
        {"1444.11.11", 56456976, "1444.11.11"},
        {"1444.nov.11", 56456976, "1444.11.11"},
        {"1444.12.31", 43800000 + 1444 * kHoursPerYear + 364 * 24, "1444.12.31"},
        {"-1.1.1", 43791240, "-1.1.1"},
        {"-5000.1.1", 0, "-5000.1.1"},
        {"-5000.12.31", 364 * 24, "-5000.12.31"},
        {"-5001.12.31", -24, "-5001.12.31"},
        {"-1.12.31", 43800000 - 24, "-1.12.31"},
        {"-1.6.15", 43800000 - kHoursPerYear + (151 + 14) * 24, "-1.6.15"},
        {"  +7.3.4", 43800000 + 7 * kHoursPerYear + (59 + 3) * 24, "7.3.4"},
        {"9999.1.1", 43800000 + 9999 * kHoursPerYear, "9999.1.1"},
        {"2.2.28", 43800000 + 2 * kHoursPerYear + 58 * 24, "2.2.28"},
        {"1444.11.11 trailing", 56456976, "1444.11.11"},
        // Beyond the 16-bit year cache the year is computed on each read.
        {"40000.5.6", 43800000 + 40000 * kHoursPerYear + (120 + 5) * 24, "40000.5.6"},
    };
    for (const SCase& c : kCases)
    {
        CMarrunDate date;
        EXPECT_TRUE(date.Parse(c.text)) << c.text;
        EXPECT_EQ(date.GetHourCount(), c.hours) << c.text;
        EXPECT_EQ(date.ToNumericString(), c.printed) << c.text;
    }
}

TEST(MarrunDate, MalformedTextGivesHourZero)
{
    static const char* const kTexts[] = {"", "1444", "1444.11", "abc", " . "};
    for (const char* text : kTexts)
    {
        CScopedRecordingLogger logger;
        CMarrunDate date = DateOf("1444.11.11");
        EXPECT_FALSE(date.Parse(text)) << text;
        EXPECT_EQ(date.GetHourCount(), 0) << text;
        EXPECT_EQ(date.GetYear(), -5000) << text;
        EXPECT_EQ(date.ToNumericString(), "-5000.1.1") << text;
        // The caller reports these; the reader names the file and line.
        EXPECT_TRUE(logger.TakeLines().empty()) << text;
    }

    CMarrunDate date;
    EXPECT_FALSE(date.Parse(nullptr));
    EXPECT_EQ(date.GetHourCount(), 0);
}

TEST(MarrunDate, OutOfRangeMonthOrDayIsRefused)
{
    static const char* const kTexts[] = {
        "1444.13.1",   "1444.0.1",    "1444.-1.5",   "1444.99999999999999.1",
        "1444.Nov.11", "1444.xyz.11", "1444.2.29",   "1444.2.30",
        "1444.3.0",    "1444.4.31",   "1444.12.32",  "1444.1.-1",
        "1444.11.",    "300000.1.1",  "-300000.1.1", "99999999999999999.1.1",
    };
    for (const char* text : kTexts)
    {
        CScopedRecordingLogger logger;
        CMarrunDate date = DateOf("1444.11.11");
        EXPECT_FALSE(date.Parse(text)) << text;
        EXPECT_EQ(date.GetHourCount(), 56456976) << text;
        EXPECT_EQ(date.ToNumericString(), "1444.11.11") << text;

        const std::vector<SRecordedLogLine> lines = logger.TakeLines();
        ASSERT_EQ(lines.size(), 1u) << text;
        EXPECT_EQ(lines[0].m_Category, LOG_KESTROM_ERROR);
        EXPECT_EQ(lines[0].m_Text, DateErrorLine(text));
    }
}

TEST(MarrunDate, ConstantDatesFromText)
{
    struct SCase
    {
        const char* text;
        const char* printed;
        bool logged;
    };
    static const SCase kCases[] = {
        {"9999.1.1", "9999.1.1", false}, {"-1.1.1", "-1.1.1", false},  {"2.1.1", "2.1.1", false},
        {"1.1.1", "1.1.1", false},       {"", "-5000.1.1", true},      {"nonsense", "-5000.1.1", true},
        {"1444.2.30", "0.1.1", true},    {"1444.13.1", "0.1.1", true},
    };
    for (const SCase& c : kCases)
    {
        CScopedRecordingLogger logger;
        const CMarrunDate date(c.text);
        EXPECT_EQ(date.ToNumericString(), c.printed) << c.text;
        const std::vector<SRecordedLogLine> lines = logger.TakeLines();
        if (c.logged)
        {
            ASSERT_EQ(lines.size(), 1u) << c.text;
            EXPECT_EQ(lines[0].m_Category, LOG_KESTROM_ERROR);
            EXPECT_EQ(lines[0].m_Text, DateErrorLine(c.text));
        }
        else
            EXPECT_TRUE(lines.empty()) << c.text;
    }
}

TEST(MarrunDate, AddDaysAcrossMonthAndYearBoundaries)
{
    struct SCase
    {
        const char* start;
        int32_t days;
        const char* expected;
    };
    static const SCase kCases[] = {
        {"1444.1.31", 1, "1444.2.1"},       {"1444.2.28", 1, "1444.3.1"},    {"1444.3.1", -1, "1444.2.28"},
        {"1444.12.31", 1, "1445.1.1"},      {"1445.1.1", -1, "1444.12.31"},  {"1444.11.11", 365, "1445.11.11"},
        {"1.1.1", 3650, "11.1.1"},          {"0.1.1", -1, "-1.12.31"},       {"-1.12.31", 1, "0.1.1"},
        {"-1.1.1", -1, "-2.12.31"},         {"-1.1.31", 1, "-1.2.1"},        {"-5000.1.1", -1, "-5001.12.31"},
        {"-5000.1.1", 365, "-4999.1.1"},    {"-5000.12.31", 1, "-4999.1.1"}, {"-4999.1.1", -365, "-5000.1.1"},
        {"-5000.1.1", 5000 * 365, "0.1.1"}, {"1444.6.30", 0, "1444.6.30"},
    };
    for (const SCase& c : kCases)
    {
        CMarrunDate date = DateOf(c.start);
        const int32_t before = date.GetHourCount();
        date.AddDays(c.days);
        EXPECT_EQ(date.ToNumericString(), c.expected) << c.start << " + " << c.days;
        EXPECT_EQ(date.GetHourCount(), before + 24 * c.days) << c.start << " + " << c.days;
    }
}

TEST(MarrunDate, EveryDayPrintsBackToItsHourCount)
{
    // Whole years around year -5000, year 0 and a usual game start, day by day.
    static const int32_t kFirstYears[] = {-5002, -3, 1443};
    for (int32_t firstYear : kFirstYears)
    {
        CMarrunDate date;
        date.SetYear(firstYear);
        for (int32_t day = 0; day < 5 * 365; ++day)
        {
            const std::string text = date.ToNumericString();
            CMarrunDate parsed;
            ASSERT_TRUE(parsed.Parse(text.c_str())) << text;
            ASSERT_EQ(parsed.GetHourCount(), date.GetHourCount()) << text;
            ASSERT_EQ(date.GetYear(), firstYear + day / 365) << text;
            date.AddDays(1);
        }
    }
}

TEST(MarrunDate, AddMonthsKeepsTheDayClampedToTheMonth)
{
    struct SCase
    {
        const char* start;
        int32_t months;
        const char* expected;
    };
    static const SCase kCases[] = {
        {"1444.1.31", 1, "1444.2.28"},  {"1444.1.15", -13, "1442.12.15"}, {"1444.3.29", 12, "1445.3.29"},
        {"1444.12.31", 2, "1445.2.28"}, {"1444.5.31", -1, "1444.4.30"},   {"1444.5.5", 0, "1444.5.5"},
        {"1444.12.1", 1, "1445.1.1"},   {"1444.1.1", -1, "1443.12.1"},    {"1444.1.1", -24, "1442.1.1"},
        {"0.1.15", -1, "-1.12.15"},     {"-1.11.30", 3, "0.2.28"},        {"-5000.1.1", -1, "-5001.12.1"},
    };
    for (const SCase& c : kCases)
    {
        CMarrunDate date = DateOf(c.start);
        date.AddMonths(c.months);
        EXPECT_EQ(date.ToNumericString(), c.expected) << c.start << " + " << c.months << " months";
    }
}

TEST(MarrunDate, SettersKeepTheRestOfTheDate)
{
    CMarrunDate date = DateOf("1444.11.11");
    date.SetYear(2);
    EXPECT_EQ(date.ToNumericString(), "2.11.11");
    date.SetYear(-3);
    EXPECT_EQ(date.ToNumericString(), "-3.11.11");
    date.SetYear(-5000);
    EXPECT_EQ(date.ToNumericString(), "-5000.11.11");

    date = DateOf("1444.1.31");
    date.SetMonthValue(3);
    EXPECT_EQ(date.ToNumericString(), "1444.4.30");
    date.SetMonthValue(11);
    EXPECT_EQ(date.ToNumericString(), "1444.12.30");

    struct SDayCase
    {
        int32_t day;
        const char* expected;
    };
    static const SDayCase kDayCases[] = {{0, "1444.2.1"}, {27, "1444.2.28"}, {30, "1444.3.3"}, {-1, "1444.1.31"}};
    for (const SDayCase& c : kDayCases)
    {
        CMarrunDate dayDate = DateOf("1444.2.10");
        dayDate.SetDayOfMonth(c.day);
        EXPECT_EQ(dayDate.ToNumericString(), c.expected) << c.day;
    }
}

TEST(MarrunDate, HourOfDayIsKept)
{
    CMarrunDate date = DateOf("1444.11.11");
    date.SetHourCount(date.GetHourCount() + 5);
    EXPECT_EQ(date.ToNumericString(), "1444.11.11");

    date.AddDays(30);
    EXPECT_EQ(date.ToNumericString(), "1444.12.11");
    date.AddMonths(1);
    date.SetYear(1500);
    EXPECT_EQ(date.ToNumericString(), "1500.1.11");
    EXPECT_EQ(date.GetHourCount(), DateOf("1500.1.11").GetHourCount() + 5);
    ASSERT_TRUE(date.Parse("1500.3.4"));
    EXPECT_EQ(date.GetHourCount(), DateOf("1500.3.4").GetHourCount() + 5);

    // Before year 0 the hour of the day still counts forward.
    CMarrunDate early = DateOf("-2.7.8");
    early.SetHourCount(early.GetHourCount() + 23);
    EXPECT_EQ(early.ToNumericString(), "-2.7.8");
    early.SetHourCount(early.GetHourCount() + 1);
    EXPECT_EQ(early.ToNumericString(), "-2.7.9");
}

TEST(MarrunDate, ResultsBeyondTheHourRangeAreRefused)
{
    CScopedRecordingLogger logger;

    CMarrunDate date;
    date.SetHourCount(INT32_MAX - 10);
    const std::string printed = date.ToNumericString();
    date.AddDays(1);
    EXPECT_EQ(date.GetHourCount(), INT32_MAX - 10);
    date.AddMonths(INT32_MAX);
    date.SetDayOfMonth(INT32_MAX);
    EXPECT_EQ(date.GetHourCount(), INT32_MAX - 10);
    EXPECT_EQ(date.ToNumericString(), printed);

    date = DateOf("1444.11.11");
    date.SetYear(300000);
    date.SetYear(INT32_MIN);
    date.AddMonths(INT32_MIN);
    date.AddDays(INT32_MIN);
    date.SetMonthValue(12);
    date.SetMonthValue(-1);
    EXPECT_EQ(date.ToNumericString(), "1444.11.11");

    const std::vector<SRecordedLogLine> lines = logger.TakeLines();
    EXPECT_EQ(lines.size(), 9u);
    for (const SRecordedLogLine& line : lines)
        EXPECT_EQ(line.m_Category, LOG_KESTROM_ERROR) << line.m_Text;

    // The last hour is a date like any other.
    date.SetHourCount(INT32_MAX);
    CMarrunDate parsed;
    ASSERT_TRUE(parsed.Parse(date.ToNumericString().c_str()));
    EXPECT_LE(INT32_MAX - parsed.GetHourCount(), 23);
}

TEST(MarrunDate, MonthsSince)
{
    struct SCase
    {
        const char* date;
        const char* other;
        int32_t months;
    };
    static const SCase kCases[] = {
        {"1444.3.10", "1444.1.20", 1},   {"1444.3.20", "1444.1.20", 2}, {"1444.1.20", "1444.3.10", -2},
        {"1445.1.1", "1444.12.31", 0},   {"1445.1.1", "1444.1.1", 12},  {"1.1.1", "-1.1.1", 24},
        {"1444.11.11", "1444.11.11", 0},
    };
    for (const SCase& c : kCases)
        EXPECT_EQ(DateOf(c.date).MonthsSince(DateOf(c.other)), c.months) << c.date << " since " << c.other;
}

TEST(MarrunDate, TextForms)
{
    const CMarrunDate date = DateOf("1444.11.11");
    EXPECT_EQ(date.ToFileString(), "1444_11_11");
    EXPECT_EQ(date.ToCompactString(), "14441111");
    EXPECT_EQ(date.ToDisplayString(false), "11 November, 1444");
    EXPECT_EQ(date.ToDisplayString(true), "11 Nov, 1444");
    EXPECT_EQ(date.ToMonthYearString(), "November 1444");

    const CMarrunDate early = DateOf("450.2.1");
    EXPECT_EQ(early.ToFileString(), "450_02_01");
    EXPECT_EQ(early.ToCompactString(), "4500201");
    EXPECT_EQ(early.ToDisplayString(false), "1 February, 450");

    const CMarrunDate negative = DateOf("-5000.1.1");
    EXPECT_EQ(negative.ToFileString(), "-5000_01_01");
    EXPECT_EQ(negative.ToMonthYearString(), "January -5000");
}
