// Test tool: waits until a top-level window with the given title exists on the X display and asks it to close,
// the way a window manager's close button does (a WM_DELETE_WINDOW client message).
// Usage: x11_close_window <title> <seconds to wait>
// Exit codes: 0 the request was sent, 1 bad usage or no display, 2 no such window within the time.
#include "x11_find_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <title> <seconds to wait>\n", argv[0]);
        return 1;
    }
    const std::string title = argv[1];
    const double seconds = std::atof(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    if (!display)
    {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const Window window = x11_tools::WaitForWindow(display, title, seconds);
    if (!window)
    {
        std::fprintf(stderr, "no window titled '%s' within %.0f s\n", title.c_str(), seconds);
        XCloseDisplay(display);
        return 2;
    }

    XEvent event;
    std::memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    std::printf("asked window 0x%lx ('%s') to close\n", window, title.c_str());
    return 0;
}
