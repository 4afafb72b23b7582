// The test tools' lookup of a top-level window by its title on an X display.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <string>
#include <thread>

namespace x11_tools
{
inline std::string WindowTitle(Display* display, Window window)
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
inline Window FindWindow(Display* display, Window parent, const std::string& title, int depth)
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

// Waits (polling) until the window exists; 0 when it does not within the time.
inline Window WaitForWindow(Display* display, const std::string& title, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    Window window = 0;
    while (!(window = FindWindow(display, DefaultRootWindow(display), title, 0)))
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return window;
}
}  // namespace x11_tools
