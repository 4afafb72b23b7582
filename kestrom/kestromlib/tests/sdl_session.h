// SDL for one test: on the dummy video driver (no display needed) or on a private X server under Xvfb.
#pragma once

#include "qel_scoped_xvfb.h"

#include <gtest/gtest.h>

#include <SDL.h>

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
        if (!m_Server.IsRunning())
            return;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_Init(subsystems) != 0)
        {
            m_Server.Stop(std::string("SDL could not start on Xvfb: ") + SDL_GetError());
            return;
        }
        m_SdlStarted = true;
    }
    ~CScopedXvfbSdl()
    {
        if (m_SdlStarted)
            SDL_Quit();
    }
    CScopedXvfbSdl(const CScopedXvfbSdl&) = delete;
    CScopedXvfbSdl& operator=(const CScopedXvfbSdl&) = delete;

    bool IsRunning() const { return m_SdlStarted; }
    const std::string& GetReason() const { return m_Server.GetReason(); }
    const std::string& GetDisplay() const { return m_Server.GetDisplay(); }

private:
    CScopedXvfb m_Server;
    bool m_SdlStarted = false;
};

#define SKIP_WITHOUT_DISPLAY(session)                                                                                  \
    if (!(session).IsRunning())                                                                                        \
    GTEST_SKIP() << (session).GetReason()
