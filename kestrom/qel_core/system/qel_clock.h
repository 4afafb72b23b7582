// Stopwatches that add up running time in seconds.
#pragma once

#include <cstdint>

class CClock
{
public:
    virtual ~CClock();
    // Does nothing on a running clock, so the running interval goes on.
    virtual void Start() = 0;
    // Back to zero, stopped.
    virtual void Reset() = 0;
    // Adds the running interval and stops; returns the accumulated seconds.
    virtual double Stop() = 0;
    virtual void Resume() = 0;
    virtual double GetElapsed() const = 0;
    virtual bool IsRunning() const = 0;
};

class CHighPerformanceClock : public CClock
{
public:
    // Nanoseconds of a monotonic counter.
    using TTimeSource = int64_t (*)();

    CHighPerformanceClock();
    // For callers that replay or simulate time.
    explicit CHighPerformanceClock(TTimeSource timeSource);

    void Start() override;
    void Reset() override;
    double Stop() override;
    void Resume() override;
    double GetElapsed() const override;
    bool IsRunning() const override;

private:
    int64_t m_StartTime = 0;     // counter nanoseconds when last started
    double m_Accumulated = 0.0;  // seconds of the finished running intervals
    bool m_Stopped = true;
    TTimeSource m_TimeSource;
};
