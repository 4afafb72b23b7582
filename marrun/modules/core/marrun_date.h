// The game's date: hours since the first hour of 1 January of year -5000, on a calendar of 365-day years
// without leap years, with year, month and day cached next to the hour count.
#pragma once

#include "parser/persistent.h"

#include <cstdint>
#include <string>

class CDate : public CPersistent
{
};

class CGregorianDate : public CDate
{
};

class CMarrunDate : public CGregorianDate
{
public:
    // 1 January of year 0: 5,000 years of 365 days of 24 hours.
    static constexpr int32_t HOURS_AT_YEAR_ZERO = 43800000;

    CMarrunDate() = default;
    // For the named constant dates made at start; a text that does not parse is logged.
    explicit CMarrunDate(const char* text);

    // "year.month.day" with 1-based month and day, or the month as a lower-case three-letter name.
    // An empty text or one without two '.' gives hour 0 (-5000.1.1) and false. A month outside 1-12, a day
    // outside its month or a year beyond the hour range is logged and refused: false, the date unchanged.
    bool Parse(const char* text);

    // Binary: the hour count. Text: the numeric text, unquoted, and a line end.
    void Write(CWriter& writer) const override;
    // Binary: the hour count. Text: a date text; one that does not parse is reported as "Invalid date string".
    bool Read(CReader& reader) override;
    // Recomputes the cached fields after the hour count was read.
    void AfterRead() override;

    int32_t GetHourCount() const { return m_Hours; }
    void SetHourCount(int32_t hours);

    int32_t GetYear() const;
    // 0-based month and day of month.
    int32_t GetMonth() const;
    int32_t GetDayOfMonth() const;
    // Whole months from the other date to this one.
    int32_t MonthsSince(const CMarrunDate& other) const;

    // The calendar operations keep the hour of the day. A result beyond the hour range is logged and
    // leaves the date unchanged.
    void AddDays(int32_t days);
    // Keeps the day of the year.
    void SetYear(int32_t year);
    // month 0..11; keeps the year and the day of month, clamped to the month's last day.
    void SetMonthValue(int32_t month);
    // day 0-based and not limited to the month: larger days run into the following months, -1 is the
    // last day of the previous month.
    void SetDayOfMonth(int32_t day);
    // Keeps the day of month, clamped to the new month's last day.
    void AddMonths(int32_t months);

    // 1444.11.11: the form of script files and saves.
    std::string ToNumericString() const;
    // 450_02_01
    std::string ToFileString() const;
    // 14441111
    std::string ToCompactString() const;
    // "11 November, 1444", or "11 Nov, 1444" with short names.
    std::string ToDisplayString(bool shortNames) const;
    // "November 1444"
    std::string ToMonthYearString() const;

private:
    struct SCalendarDate
    {
        int32_t m_Year;
        int32_t m_Month;  // 0-based
        int32_t m_Day;    // 0-based
        int32_t m_HourOfDay;
    };

    enum class EParseResult
    {
        OK,
        MALFORMED,
        REFUSED,
    };

    EParseResult ParseText(const char* text);
    SCalendarDate ComputeCalendarDate() const;
    void RefreshCache();
    // Takes an hour count computed in 64 bits; false (logged) when it does not fit.
    bool SetHoursChecked(int64_t hours);

    int32_t m_Hours = HOURS_AT_YEAR_ZERO;
    // Negative: not computed. The year is read from the cache only when it is not negative.
    int8_t m_CachedDay = -1;
    int8_t m_CachedMonth = -1;
    int16_t m_CachedYear = -1;
};
