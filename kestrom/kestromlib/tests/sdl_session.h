// SDL for one test: on the dummy video driver (no display needed) or on a private X server under Xvfb.
#pragma once

#include "platform_child_process.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <string>

// Starts SDL on the dummy driver with the given parts; SDL_Quit at the end.
class CScopedDummySdl
{
public:
    explicit CScopedDummySdl(Uint32 subsystems)
    {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        m_Started = SDL_Init(subsystems) == 0;
        EXPECT_TRUE(m_Started) << SDL_GetError();
    }
    ~CScopedDummySdl() { SDL_Quit(); }
    CScopedDummySdl(const CScopedDummySdl&) = delete;
    CScopedDummySdl& operator=(const CScopedDummySdl&) = delete;

    bool IsStarted() const { return m_Started; }

private:
    bool m_Started;
};

// An X server of its own on the first free display (Xvfb chooses it and reports it), with SDL's video part started
// on it; both are ended with the scope. When either cannot start the reason says why, for GTEST_SKIP.
class CScopedXvfbSdl
{
public:
    explicit CScopedXvfbSdl(Uint32 subsystems = SDL_INIT_VIDEO)
    {
        const char* const argv[] = {"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                                    nullptr};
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
        m_Display = ":" + display;
        SDL_setenv("DISPLAY", m_Display.c_str(), 1);
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_Init(subsystems) != 0)
        {
            m_Reason = std::string("SDL could not start on Xvfb: ") + SDL_GetError();
            PlatformStopChild(m_Server);
            return;
        }
        m_Running = true;
    }
    ~CScopedXvfbSdl()
    {
        if (m_Running)
            SDL_Quit();
        PlatformStopChild(m_Server);
    }
    CScopedXvfbSdl(const CScopedXvfbSdl&) = delete;
    CScopedXvfbSdl& operator=(const CScopedXvfbSdl&) = delete;

    bool IsRunning() const { return m_Running; }
    const std::string& GetReason() const { return m_Reason; }
    const std::string& GetDisplay() const { return m_Display; }

private:
    SPlatformChild m_Server;
    std::string m_Display;
    std::string m_Reason;
    bool m_Running = false;
};

#define SKIP_WITHOUT_DISPLAY(session)                                                                                  \
    if (!(session).IsRunning())                                                                                        \
    GTEST_SKIP() << (session).GetReason()
