#include "qel_scoped_xvfb.h"

#include <cstdlib>

CScopedXvfb::CScopedXvfb(const char* screen)
{
    const char* const argv[] = {"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", nullptr};
    if (!PlatformSpawnWithOutput(argv, m_Server))
    {
        m_Reason = "Xvfb could not be started (is the package xvfb installed?)";
        return;
    }
    std::string display;
    if (!PlatformReadChildLine(m_Server, 30000, display) || display.empty())
    {
        m_Reason = "Xvfb did not report a display within 30 s";
        PlatformStopChild(m_Server);
        return;
    }
    if (const char* previous = std::getenv("DISPLAY"))
    {
        m_Previous = previous;
        m_HadPrevious = true;
    }
    m_Display = ":" + display;
    setenv("DISPLAY", m_Display.c_str(), 1);
    m_Running = true;
}

CScopedXvfb::~CScopedXvfb()
{
    Stop(m_Reason);
}

void CScopedXvfb::Stop(const std::string& reason)
{
    m_Reason = reason;
    if (m_Running)
    {
        if (m_HadPrevious)
            setenv("DISPLAY", m_Previous.c_str(), 1);
        else
            unsetenv("DISPLAY");
        m_Running = false;
    }
    PlatformStopChild(m_Server);
}
