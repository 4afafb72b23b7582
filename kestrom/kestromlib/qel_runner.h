// The main loop steps a list of runners; the game's one runner wraps the application object.
#pragma once

#include "containers/qel_array.h"

class CApplication;
class CClock;

class CQelRunner
{
public:
    CQelRunner() = default;
    CQelRunner(const CQelRunner&) = delete;
    CQelRunner& operator=(const CQelRunner&) = delete;
    virtual ~CQelRunner() = default;

    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    // Seconds since the previous step.
    virtual void Step(double elapsedSeconds) = 0;
};

// Owns the application; each step is one application frame, and a quitting application stops the loop.
class CQelLegacyApplicationRunner : public CQelRunner
{
public:
    explicit CQelLegacyApplicationRunner(CApplication* application) : m_Application(application) {}
    ~CQelLegacyApplicationRunner() override;

    void Init() override;
    void Shutdown() override;
    void Step(double elapsedSeconds) override;

    CApplication* GetApplication() const { return m_Application; }

private:
    CApplication* m_Application;
};

struct CQelRunnerHost
{
    CQelRunnerHost() = default;
    CQelRunnerHost(const CQelRunnerHost&) = delete;
    CQelRunnerHost& operator=(const CQelRunnerHost&) = delete;
    // Deletes every runner in order.
    ~CQelRunnerHost();

    // Takes the runner.
    void AddRunner(CQelRunner* runner) { m_Runners.Add(runner); }

    CQelArray<CQelRunner*> m_Runners;
    bool m_Running = false;
};

// The process's host while the start-up has published one, else null.
CQelRunnerHost* GetRunnerHost();
void SetRunnerHost(CQelRunnerHost* host);

void InitRunners(CQelRunnerHost& host);
void UpdateRunners(CQelRunnerHost& host, double elapsedSeconds);
// The main loop: steps every runner while the host runs, then shuts every runner down. The clock is the
// process's global clock unless one is given.
void RunRunners(CQelRunnerHost& host, CClock* clock = nullptr);
