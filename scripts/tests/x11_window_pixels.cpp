// Test tool: waits until a top-level window with the given title exists on the X display and writes what it shows
// as a binary PPM picture (rows from the top).
// Usage: x11_window_pixels <title> <seconds to wait> <output.ppm>
// Exit codes: 0 written, 1 bad usage, no display or no picture, 2 no such window within the time.
#include "x11_find_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: %s <title> <seconds to wait> <output.ppm>\n", argv[0]);
        return 1;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display)
    {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const Window window = x11_tools::WaitForWindow(display, argv[1], std::atof(argv[2]));
    if (!window)
    {
        std::fprintf(stderr, "no window titled '%s'\n", argv[1]);
        XCloseDisplay(display);
        return 2;
    }
    XWindowAttributes attributes;
    XImage* image = nullptr;
    if (XGetWindowAttributes(display, window, &attributes))
        image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                          static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    FILE* file = image ? std::fopen(argv[3], "wb") : nullptr;
    if (!file)
    {
        std::fprintf(stderr, "the window's picture could not be taken or written\n");
        if (image)
            XDestroyImage(image);
        XCloseDisplay(display);
        return 1;
    }
    std::fprintf(file, "P6\n%d %d\n255\n", attributes.width, attributes.height);
    for (int y = 0; y < attributes.height; ++y)
    {
        for (int x = 0; x < attributes.width; ++x)
        {
            const unsigned long pixel = XGetPixel(image, x, y);
            const unsigned char rgb[3] = {static_cast<unsigned char>((pixel & image->red_mask) >> 16),
                                          static_cast<unsigned char>((pixel & image->green_mask) >> 8),
                                          static_cast<unsigned char>(pixel & image->blue_mask)};
            std::fwrite(rgb, 1, 3, file);
        }
    }
    std::fclose(file);
    XDestroyImage(image);
    XCloseDisplay(display);
    return 0;
}
