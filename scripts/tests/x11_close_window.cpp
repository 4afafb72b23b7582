// Test tool: waits until a top-level window with the given title exists on the X display and asks it to close,
// the way a window manager's close button does (a WM_DELETE_WINDOW client message).
// Usage: x11_close_window <title> <seconds to wait>
// Exit codes: 0 the request was sent, 1 bad usage or no display, 2 no such window within the time.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace
{
std::string WindowTitle(Display* display, Window window)
{
    std::string title;
    XTextProperty property;
    if (XGetWMName(display, window, &property) && property.value)
    {
        title.assign(reinterpret_cast<const char*>(property.value), property.nitems);
        XFree(property.value);
    }
    return title;
}

// Depth-first below the root; window managers and toolkits may wrap the client window in frames.
Window FindWindow(Display* display, Window parent, const std::string& title, int depth)
{
    if (depth > 0 && WindowTitle(display, parent) == title)
        return parent;
    if (depth > 4)
        return 0;
    Window root = 0;
    Window parentOfParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &parentOfParent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int index = 0; index < count && !found; ++index)
        found = FindWindow(display, children[index], title, depth + 1);
    if (children)
        XFree(children);
    return found;
}
}  // namespace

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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    Window window = 0;
    while (!(window = FindWindow(display, DefaultRootWindow(display), title, 0)))
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            std::fprintf(stderr, "no window titled '%s' within %.0f s\n", title.c_str(), seconds);
            XCloseDisplay(display);
            return 2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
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
