// A named phase timer: made at the start of a phase, it logs "Total time <name>: <seconds>" to the debug log when the
// phase ends. A timer without a name logs nothing.
#pragma once

#include <cstdint>
#include <string>

class CQelScopedTimer
{
public:
    explicit CQelScopedTimer(const std::string& name);
    ~CQelScopedTimer();
    CQelScopedTimer(const CQelScopedTimer&) = delete;
    CQelScopedTimer& operator=(const CQelScopedTimer&) = delete;

    // Seconds since the timer was made.
    double GetElapsedSeconds() const;

private:
    std::string m_Name;
    int64_t m_StartNanoseconds;
};
