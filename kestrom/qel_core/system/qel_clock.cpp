#include "system/qel_clock.h"

#include "platform_time.h"

CClock::~CClock() = default;

CHighPerformanceClock::CHighPerformanceClock() : m_TimeSource(&PlatformMonotonicNanoseconds)
{
}

CHighPerformanceClock::CHighPerformanceClock(TTimeSource timeSource)
    : m_TimeSource(timeSource ? timeSource : &PlatformMonotonicNanoseconds)
{
}

void CHighPerformanceClock::Start()
{
    if (!m_Stopped)
        return;
    m_Stopped = false;
    m_StartTime = m_TimeSource();
}

void CHighPerformanceClock::Reset()
{
    m_Accumulated = 0.0;
    m_Stopped = true;
}

double CHighPerformanceClock::Stop()
{
    m_Accumulated = GetElapsed();
    m_Stopped = true;
    return m_Accumulated;
}

void CHighPerformanceClock::Resume()
{
    Start();
}

double CHighPerformanceClock::GetElapsed() const
{
    if (m_Stopped)
        return m_Accumulated;
    return m_Accumulated + static_cast<double>(m_TimeSource() - m_StartTime) / 1e9;
}

bool CHighPerformanceClock::IsRunning() const
{
    return !m_Stopped;
}
