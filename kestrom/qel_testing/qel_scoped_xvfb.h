// A display server of its own for one test: Xvfb on the first free display (it chooses and reports it), named in
// DISPLAY for the scope and ended with it. When it cannot start the reason says why, for GTEST_SKIP.
#pragma once

#include "platform_child_process.h"

#include <string>

class CScopedXvfb
{
public:
    explicit CScopedXvfb(const char* screen = "1280x1024x24");
    ~CScopedXvfb();
    CScopedXvfb(const CScopedXvfb&) = delete;
    CScopedXvfb& operator=(const CScopedXvfb&) = delete;

    bool IsRunning() const { return m_Running; }
    const std::string& GetReason() const { return m_Reason; }
    const std::string& GetDisplay() const { return m_Display; }

    // Ends the server early, for a user of it that failed to start on it.
    void Stop(const std::string& reason);

private:
    SPlatformChild m_Server;
    std::string m_Display;
    std::string m_Previous;
    std::string m_Reason;
    bool m_HadPrevious = false;
    bool m_Running = false;
};
