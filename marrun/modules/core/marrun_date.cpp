#include "marrun_date.h"

#include "log/qel_log.h"
#include "parser/keyword_table.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/script_numbers.h"
#include "parser/writer.h"
#include "system/qel_system_utils.h"
#include "text/qel_text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
constexpr int32_t kDaysPerYear = 365;
constexpr int32_t kHoursPerDay = 24;

constexpr int32_t kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int32_t kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// The names a date text may give its month by.
constexpr const char* kShortMonthKeys[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                             "jul", "aug", "sep", "oct", "nov", "dec"};

// Rounds toward minus infinity, so that days and years before 1 January of year 0 still run forward in time.
int64_t FloorDivide(int64_t value, int64_t divisor)
{
    const int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

int64_t HoursOf(int64_t year, int32_t month, int64_t dayOfMonth, int64_t hourOfDay)
{
    const int64_t days = year * kDaysPerYear + kDaysBeforeMonth[month] + dayOfMonth;
    return CMarrunDate::HOURS_AT_YEAR_ZERO + days * kHoursPerDay + hourOfDay;
}

bool FitsHourCount(int64_t hours)
{
    return hours >= std::numeric_limits<int32_t>::min() && hours <= std::numeric_limits<int32_t>::max();
}

// The leading decimal integer after blanks and a sign; 0 without digits. Held far inside 64 bits so that the
// calendar arithmetic on it cannot overflow; such years are refused by the hour range anyway.
int64_t ReadLeadingInteger(const char* text)
{
    constexpr int64_t kLimit = 1000000000000LL;
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = std::min(kLimit, value * 10 + (*text - '0'));
    return negative ? -value : value;
}

int32_t FindMonthKey(const std::string& text)
{
    const std::vector<std::string> pieces = SplitString(text, '.');
    if (pieces.size() < 2)
        return -1;
    for (int32_t month = 0; month < 12; ++month)
        if (pieces[1] == kShortMonthKeys[month])
            return month;
    return -1;
}
}  // namespace

CMarrunDate::CMarrunDate(const char* text)
{
    if (ParseText(text) != EParseResult::OK)
        QEL_LOG_ERROR("error setting date from string: '%s'", text ? text : "");
}

bool CMarrunDate::Parse(const char* text)
{
    const EParseResult result = ParseText(text);
    if (result == EParseResult::REFUSED)
        QEL_LOG_ERROR("error setting date from string: '%s'", text);
    return result == EParseResult::OK;
}

CMarrunDate::EParseResult CMarrunDate::ParseText(const char* text)
{
    const char* firstDot = text ? std::strchr(text, '.') : nullptr;
    const char* secondDot = firstDot ? std::strchr(firstDot + 1, '.') : nullptr;
    if (!secondDot)
    {
        // A malformed text gives hour 0, 1 January -5000; existing data may rely on that.
        m_Hours = 0;
        RefreshCache();
        return EParseResult::MALFORMED;
    }

    const int64_t year = ReadLeadingInteger(text);
    const int64_t monthNumber = ReadLeadingInteger(firstDot + 1);
    const int64_t dayNumber = ReadLeadingInteger(secondDot + 1);

    // A month number of 0 is what a month written as letters reads as.
    const int64_t month = monthNumber != 0 ? monthNumber - 1 : FindMonthKey(text);
    if (month < 0 || month > 11)
        return EParseResult::REFUSED;
    const int32_t monthIndex = static_cast<int32_t>(month);
    if (dayNumber < 1 || dayNumber > kMonthLengths[monthIndex])
        return EParseResult::REFUSED;

    const int64_t hours = HoursOf(year, monthIndex, dayNumber - 1, ComputeCalendarDate().m_HourOfDay);
    if (!FitsHourCount(hours))
        return EParseResult::REFUSED;
    m_Hours = static_cast<int32_t>(hours);
    RefreshCache();
    return EParseResult::OK;
}

void CMarrunDate::Write(CWriter& writer) const
{
    if (writer.IsBinary())
    {
        writer.WriteInt(m_Hours);
        return;
    }
    writer.WriteString(ToNumericString(), true);
    writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
}

bool CMarrunDate::Read(CReader& reader)
{
    const SScriptToken& token = reader.GetLexer()->GetCurrentToken();
    if (reader.GetLexer()->IsBinary())
    {
        int32_t hours = 0;
        if (!NScriptNumbers::ScanInt(token.GetText(), hours))
        {
            reader.ReportMalformedToken();
            hours = 0;
        }
        m_Hours = hours;
        RefreshCache();
        return true;
    }
    std::string text = token.GetText();
    if (text.find('\n') != std::string::npos)
    {
        reader.ReportMalformedToken();
        text = "Unreadable String";
    }
    if (!Parse(text.c_str()))
        return reader.ReportError("Invalid date string");
    return true;
}

void CMarrunDate::AfterRead()
{
    RefreshCache();
}

void CMarrunDate::SetHourCount(int32_t hours)
{
    m_Hours = hours;
    RefreshCache();
}

CMarrunDate::SCalendarDate CMarrunDate::ComputeCalendarDate() const
{
    const int64_t hoursSinceYearZero = static_cast<int64_t>(m_Hours) - HOURS_AT_YEAR_ZERO;
    const int64_t days = FloorDivide(hoursSinceYearZero, kHoursPerDay);
    const int64_t year = FloorDivide(days, kDaysPerYear);
    const int32_t dayOfYear = static_cast<int32_t>(days - year * kDaysPerYear);

    int32_t month = 0;
    while (month < 11 && dayOfYear >= kDaysBeforeMonth[month + 1])
        ++month;

    SCalendarDate date;
    date.m_Year = static_cast<int32_t>(year);
    date.m_Month = month;
    date.m_Day = dayOfYear - kDaysBeforeMonth[month];
    date.m_HourOfDay = static_cast<int32_t>(hoursSinceYearZero - days * kHoursPerDay);
    return date;
}

void CMarrunDate::RefreshCache()
{
    const SCalendarDate date = ComputeCalendarDate();
    // Years the 16-bit field cannot hold are computed on every read.
    m_CachedYear = date.m_Year <= std::numeric_limits<int16_t>::max() ? static_cast<int16_t>(date.m_Year) : -1;
    m_CachedMonth = static_cast<int8_t>(date.m_Month);
    m_CachedDay = static_cast<int8_t>(date.m_Day);
}

bool CMarrunDate::SetHoursChecked(int64_t hours)
{
    if (!FitsHourCount(hours))
    {
        QEL_LOG_ERROR("date out of range: %lld hours after 1 January -5000", static_cast<long long>(hours));
        return false;
    }
    m_Hours = static_cast<int32_t>(hours);
    RefreshCache();
    return true;
}

int32_t CMarrunDate::GetYear() const
{
    return m_CachedYear >= 0 ? m_CachedYear : ComputeCalendarDate().m_Year;
}

int32_t CMarrunDate::GetMonth() const
{
    return m_CachedMonth >= 0 ? m_CachedMonth : ComputeCalendarDate().m_Month;
}

int32_t CMarrunDate::GetDayOfMonth() const
{
    return m_CachedDay >= 0 ? m_CachedDay : ComputeCalendarDate().m_Day;
}

int32_t CMarrunDate::MonthsSince(const CMarrunDate& other) const
{
    int32_t months = (GetYear() * 12 + GetMonth()) - (other.GetYear() * 12 + other.GetMonth());
    if (GetDayOfMonth() < other.GetDayOfMonth())
        --months;
    return months;
}

void CMarrunDate::AddDays(int32_t days)
{
    SetHoursChecked(static_cast<int64_t>(m_Hours) + static_cast<int64_t>(days) * kHoursPerDay);
}

void CMarrunDate::SetYear(int32_t year)
{
    const SCalendarDate date = ComputeCalendarDate();
    SetHoursChecked(HoursOf(year, date.m_Month, date.m_Day, date.m_HourOfDay));
}

void CMarrunDate::SetMonthValue(int32_t month)
{
    if (month < 0 || month > 11)
    {
        QEL_LOG_ERROR("invalid month index %d for a date", month);
        return;
    }
    const SCalendarDate date = ComputeCalendarDate();
    const int32_t day = std::min(date.m_Day, kMonthLengths[month] - 1);
    SetHoursChecked(HoursOf(date.m_Year, month, day, date.m_HourOfDay));
}

void CMarrunDate::SetDayOfMonth(int32_t day)
{
    const SCalendarDate date = ComputeCalendarDate();
    SetHoursChecked(HoursOf(date.m_Year, date.m_Month, day, date.m_HourOfDay));
}

void CMarrunDate::AddMonths(int32_t months)
{
    const SCalendarDate date = ComputeCalendarDate();
    const int64_t total = static_cast<int64_t>(date.m_Month) + months;
    const int64_t years = FloorDivide(total, 12);
    const int32_t month = static_cast<int32_t>(total - 12 * years);
    const int32_t day = std::min(date.m_Day, kMonthLengths[month] - 1);
    SetHoursChecked(HoursOf(date.m_Year + years, month, day, date.m_HourOfDay));
}

std::string CMarrunDate::ToNumericString() const
{
    char buffer[64];
    FormatToBuffer64(buffer, "%i.%i.%i", GetYear(), GetMonth() + 1, GetDayOfMonth() + 1);
    return buffer;
}

std::string CMarrunDate::ToFileString() const
{
    char buffer[64];
    FormatToBuffer64(buffer, "%i_%02i_%02i", GetYear(), GetMonth() + 1, GetDayOfMonth() + 1);
    return buffer;
}

std::string CMarrunDate::ToCompactString() const
{
    char buffer[64];
    FormatToBuffer64(buffer, "%i%02i%02i", GetYear(), GetMonth() + 1, GetDayOfMonth() + 1);
    return buffer;
}

std::string CMarrunDate::ToDisplayString(bool shortNames) const
{
    char buffer[64];
    FormatToBuffer64(buffer, "%i %s, %i", GetDayOfMonth() + 1, GetMonthName(GetMonth(), shortNames), GetYear());
    return buffer;
}

std::string CMarrunDate::ToMonthYearString() const
{
    char buffer[64];
    FormatToBuffer64(buffer, "%s %i", GetMonthName(GetMonth(), false), GetYear());
    return buffer;
}
