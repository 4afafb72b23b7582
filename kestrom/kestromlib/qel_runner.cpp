#include "qel_runner.h"

#include "qel_application.h"
#include "qel_program.h"
#include "system/qel_clock.h"

namespace
{
CQelRunnerHost* s_RunnerHost = nullptr;

double ElapsedSeconds(CClock* clock)
{
    if (clock)
        return clock->GetElapsed();
    CHighPerformanceClock* global = GetGlobalClock();
    return global ? global->GetElapsed() : 0.0;
}
}  // namespace

CQelLegacyApplicationRunner::~CQelLegacyApplicationRunner()
{
    delete m_Application;
}

void CQelLegacyApplicationRunner::Init()
{
    if (m_Application)
        m_Application->Init();
}

void CQelLegacyApplicationRunner::Shutdown()
{
    if (m_Application)
        m_Application->Shutdown();
}

void CQelLegacyApplicationRunner::Step(double elapsedSeconds)
{
    if (!m_Application)
        return;
    m_Application->Update();
    if ((m_Application->IsQuitting() || m_Application->IsQuitConfirmed()) && s_RunnerHost)
        s_RunnerHost->m_Running = false;
}

CQelRunnerHost::~CQelRunnerHost()
{
    if (s_RunnerHost == this)
        s_RunnerHost = nullptr;
    for (CQelRunner*& runner : m_Runners)
    {
        delete runner;
        runner = nullptr;
    }
}

CQelRunnerHost* GetRunnerHost()
{
    return s_RunnerHost;
}

void SetRunnerHost(CQelRunnerHost* host)
{
    s_RunnerHost = host;
}

void InitRunners(CQelRunnerHost& host)
{
    for (CQelRunner* runner : host.m_Runners)
    {
        if (runner)
            runner->Init();
    }
}

void UpdateRunners(CQelRunnerHost& host, double elapsedSeconds)
{
    const int32_t count = host.m_Runners.GetSize();
    for (int32_t i = 0; i < count; ++i)
    {
        if (host.m_Runners[i])
            host.m_Runners[i]->Step(elapsedSeconds);
    }
}

void RunRunners(CQelRunnerHost& host, CClock* clock)
{
    double previous = ElapsedSeconds(clock);
    while (host.m_Running)
    {
        const double now = ElapsedSeconds(clock);
        UpdateRunners(host, now - previous);
        previous = now;
    }
    for (CQelRunner* runner : host.m_Runners)
    {
        if (runner)
            runner->Shutdown();
    }
}
