#include "qel_window.h"

#include "platform_screenshot.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace
{
CQelWindow* g_Window = nullptr;
// The state is process-wide; the object only gives access to it, so it survives a re-made singleton.
SDL_Window* g_NativeWindow = nullptr;
bool g_Active = true;
}  // namespace

CQelWindow* CQelWindow::GetOrCreate()
{
    if (!g_Window)
        g_Window = new CQelWindow();
    return g_Window;
}

CQelWindow* CQelWindow::Get()
{
    return g_Window;
}

void CQelWindow::DestroyGlobal()
{
    delete g_Window;
    g_Window = nullptr;
}

CQelWindow::~CQelWindow() = default;

void CQelWindow::SetNativeWindow(SDL_Window* window)
{
    g_NativeWindow = window;
    // The crash handler cannot ask SDL for the window's handles, so it is told them now.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        PlatformSetScreenshotWindow(info.info.x11.display, info.info.x11.window);
    else
        PlatformSetScreenshotWindow(nullptr, 0);
}

SDL_Window* CQelWindow::GetNativeWindow() const
{
    return g_NativeWindow;
}

bool CQelWindow::IsActive() const
{
    return g_Active;
}

void CQelWindow::SetActive(bool active)
{
    g_Active = active;
}

CVector2i CQelWindow::GetSize() const
{
    CVector2i size;
    if (g_NativeWindow)
        SDL_GetWindowSize(g_NativeWindow, &size.x, &size.y);
    return size;
}
