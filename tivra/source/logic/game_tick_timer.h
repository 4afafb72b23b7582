// Per-day timing of the game's tick in sixteen categories, collected while switched on and dumped at the end of a
// game to "logs/timer_dump_<time>.txt".
#pragma once

#include "marrun_date.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CHighPerformanceClock;

constexpr int32_t kTimerCategoryCount = 16;
// Room made for the rows as soon as collection is switched on.
constexpr size_t kTimerRowReserve = 135720;

const char* GetTimerCategoryName(int32_t index);

// A timed phase: its category and the clock reading when it began.
struct STimedSection
{
    int32_t m_Category;
    double m_Start;
};

class CGameTickTimer
{
public:
    // For tests and replays of time: seconds the clock reads.
    using TTimeSource = int64_t (*)();
    CGameTickTimer();
    explicit CGameTickTimer(TTimeSource timeSource);
    ~CGameTickTimer();

    void SetCollecting(bool log, bool show);
    bool IsCollecting() const { return m_Log || m_Show; }
    bool IsLogging() const { return m_Log; }
    bool IsShowing() const { return m_Show; }
    double Now() const;
    STimedSection BeginSection(int32_t category) const { return {category, Now()}; }
    // Adds the elapsed time to the current day's row while collecting.
    void EndSection(const STimedSection& section);
    // A new day: a row of sixteen zeroed accumulators (the daily update).
    void AddSectionRow();
    // The day's date and full tick time (the event tick).
    void AddDayRow(const CMarrunDate& date, double seconds);
    int32_t GetSectionRowCount() const { return static_cast<int32_t>(m_Sections.size()); }
    double GetAccumulated(int32_t row, int32_t category) const;
    // The dump's text: the time, the header and every day row but the last (still being filled).
    std::string FormatDump(int64_t secondsSince1970) const;

private:
    struct SDayRow
    {
        CMarrunDate m_Date;
        double m_Seconds;
    };

    std::unique_ptr<CHighPerformanceClock> m_Clock;
    bool m_Log = false;
    bool m_Show = false;
    std::vector<SDayRow> m_Days;
    std::vector<std::array<double, kTimerCategoryCount>> m_Sections;
};

// The process-wide timer the game application creates and deletes; null outside the application.
CGameTickTimer* GetGameTickTimer();
void SetGameTickTimer(CGameTickTimer* timer);
// Writes the dump into "logs/timer_dump_<time>.txt"; returns the path, empty when there is no timer or the file
// cannot be written.
std::string DumpGameTickTimers();
