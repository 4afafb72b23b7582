// SDL started for one test on its dummy video driver: no display is needed, windows have no pixels.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

class CScopedSdl
{
public:
    explicit CScopedSdl(Uint32 subsystems)
    {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        m_Started = SDL_Init(subsystems) == 0;
        EXPECT_TRUE(m_Started) << SDL_GetError();
    }
    ~CScopedSdl() { SDL_Quit(); }
    CScopedSdl(const CScopedSdl&) = delete;
    CScopedSdl& operator=(const CScopedSdl&) = delete;

    bool IsStarted() const { return m_Started; }

private:
    bool m_Started;
};
