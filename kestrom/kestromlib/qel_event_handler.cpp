#include "qel_event_handler.h"

namespace
{
IQelApplicationWindowHooks* g_ApplicationHooks = nullptr;
}

CQelEventHandler::~CQelEventHandler() = default;

IQelApplicationWindowHooks* GetApplicationWindowHooks()
{
    return g_ApplicationHooks;
}

void SetApplicationWindowHooks(IQelApplicationWindowHooks* hooks)
{
    g_ApplicationHooks = hooks;
}

void ForwardWindowResized(int32_t width, int32_t height)
{
    if (g_ApplicationHooks)
        g_ApplicationHooks->OnResize(width, height);
}

void ForwardToggleFullscreen()
{
    if (g_ApplicationHooks)
        g_ApplicationHooks->ToggleFullscreen();
}
