#include "game_tick_timer.h"

#include "files/file.h"
#include "log/qel_log.h"
#include "system/qel_clock.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>

namespace
{
constexpr uint32_t kErrorLogCategory = 65538;

// index: name
const char* const kCategoryNames[kTimerCategoryCount] = {
    "AI_PAWNS",    "AI_DIPLOMACY", "AI_COUNTRY_HANDLERS", "AI_MAPS",       "AI_OBJECTIVES", "AI_PLANNING",
    "PATHFINDING", "COUNTRIES",    "CHARACTERS",          "UNITS",         "PROVINCES",     "MANAGERS",
    "EVENTS_SORT", "EVENTS",       "PRE_PARALLEL",        "POST_PARALLEL",
};

CGameTickTimer* g_Timer = nullptr;

// Grows to the larger of twice the capacity and the reserve.
template <typename TVector>
void MakeRoom(TVector& rows)
{
    if (rows.capacity() < kTimerRowReserve)
        rows.reserve(std::max(rows.capacity() * 2, kTimerRowReserve));
}
}  // namespace

const char* GetTimerCategoryName(int32_t index)
{
    if (index < 0 || index >= kTimerCategoryCount)
        return "INVALID_SCOPE";
    return kCategoryNames[index];
}

CGameTickTimer::CGameTickTimer() : m_Clock(std::make_unique<CHighPerformanceClock>())
{
    m_Clock->Start();
}

CGameTickTimer::CGameTickTimer(TTimeSource timeSource) : m_Clock(std::make_unique<CHighPerformanceClock>(timeSource))
{
    m_Clock->Start();
}

CGameTickTimer::~CGameTickTimer() = default;

void CGameTickTimer::SetCollecting(bool log, bool show)
{
    m_Log = log;
    m_Show = show;
    if (!IsCollecting())
        return;
    MakeRoom(m_Days);
    MakeRoom(m_Sections);
}

double CGameTickTimer::Now() const
{
    return m_Clock->GetElapsed();
}

void CGameTickTimer::EndSection(const STimedSection& section)
{
    if (!IsCollecting() || m_Sections.empty() || section.m_Category < 0 || section.m_Category >= kTimerCategoryCount)
        return;
    m_Sections.back()[static_cast<size_t>(section.m_Category)] += Now() - section.m_Start;
}

void CGameTickTimer::AddSectionRow()
{
    if (IsCollecting())
        m_Sections.push_back({});
}

void CGameTickTimer::AddDayRow(const CMarrunDate& date, double seconds)
{
    if (IsCollecting())
        m_Days.push_back({date, seconds});
}

double CGameTickTimer::GetAccumulated(int32_t row, int32_t category) const
{
    if (row < 0 || row >= GetSectionRowCount() || category < 0 || category >= kTimerCategoryCount)
        return 0.0;
    return m_Sections[static_cast<size_t>(row)][static_cast<size_t>(category)];
}

std::string CGameTickTimer::FormatDump(int64_t secondsSince1970) const
{
    std::string text = std::to_string(secondsSince1970);
    text += "\nDATE,FULL_TICK";
    for (const char* name : kCategoryNames)
    {
        text += ',';
        text += name;
    }
    text += '\n';
    // Milliseconds, as whole numbers.
    auto appendMilliseconds = [&text](double seconds) {
        text += ',';
        text += std::to_string(static_cast<int64_t>(seconds * 1000.0));
    };
    for (size_t row = 0; row + 1 < m_Days.size(); ++row)
    {
        text += m_Days[row].m_Date.ToNumericString();
        appendMilliseconds(m_Days[row].m_Seconds);
        for (int32_t category = 0; category < kTimerCategoryCount; ++category)
            appendMilliseconds(row < m_Sections.size() ? m_Sections[row][static_cast<size_t>(category)] : 0.0);
        text += '\n';
    }
    return text;
}

CGameTickTimer* GetGameTickTimer()
{
    return g_Timer;
}

void SetGameTickTimer(CGameTickTimer* timer)
{
    g_Timer = timer;
}

std::string DumpGameTickTimers()
{
    if (!g_Timer)
        return std::string();
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    char path[64];
    std::snprintf(path, sizeof(path), "logs/timer_dump_%lld.txt", static_cast<long long>(now));
    const std::string text = g_Timer->FormatDump(now);
    try
    {
        CArchiveFile file(path, FILE_MODE_RAW, 1);
        file.Write(text.data(), text.size());
    }
    catch (const std::exception& failure)
    {
        QEL_LOG(kErrorLogCategory, "The timer dump %s could not be written: %s", path, failure.what());
        return std::string();
    }
    return path;
}
