#include "platform_screenshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

namespace
{
// Read by the crash handler, so a fixed buffer and an atomic rather than a heap text.
char g_DisplayName[256];
std::atomic<unsigned long> g_Window{0};

int g_XErrors = 0;

int CountXError(Display*, XErrorEvent*)
{
    ++g_XErrors;
    return 0;
}

// The lowest set bit's position and the width of the mask, to scale a channel to 8 bits.
void MaskShape(unsigned long mask, int& shift, int& bits)
{
    shift = 0;
    bits = 0;
    if (mask == 0)
        return;
    while (((mask >> shift) & 1ul) == 0)
        ++shift;
    while (shift + bits < 64 && ((mask >> (shift + bits)) & 1ul) != 0)
        ++bits;
}

uint8_t Channel(unsigned long pixel, int shift, int bits)
{
    if (bits == 0)
        return 0;
    const unsigned long value = (pixel >> shift) & ((1ul << bits) - 1ul);
    return bits >= 8 ? static_cast<uint8_t>(value >> (bits - 8))
                     : static_cast<uint8_t>(value * 255ul / ((1ul << bits) - 1ul));
}

void PutLittleEndian(uint8_t* at, uint32_t value, int bytes)
{
    for (int index = 0; index < bytes; ++index)
        at[index] = static_cast<uint8_t>(value >> (8 * index));
}

bool WriteAll(int fd, const uint8_t* data, size_t length)
{
    while (length > 0)
    {
        const ssize_t written = write(fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// The window's pixels as BGR rows, top row first; false when the server would not give them.
bool ReadWindowPixels(Display* display, Window window, std::vector<uint8_t>& pixels, int32_t& width, int32_t& height,
                      int32_t& pointerX, int32_t& pointerY)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable ||
        attributes.width <= 0 || attributes.height <= 0)
        return false;
    width = attributes.width;
    height = attributes.height;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    XSync(display, False);
    if (!image)
        return false;
    int redShift, redBits, greenShift, greenBits, blueShift, blueBits;
    MaskShape(image->red_mask, redShift, redBits);
    MaskShape(image->green_mask, greenShift, greenBits);
    MaskShape(image->blue_mask, blueShift, blueBits);
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    for (int32_t y = 0; y < height; ++y)
    {
        uint8_t* row = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
        for (int32_t x = 0; x < width; ++x)
        {
            const unsigned long pixel = XGetPixel(image, x, y);
            row[x * 3 + 0] = Channel(pixel, blueShift, blueBits);
            row[x * 3 + 1] = Channel(pixel, greenShift, greenBits);
            row[x * 3 + 2] = Channel(pixel, redShift, redBits);
        }
    }
    XDestroyImage(image);

    // The pointer in client coordinates; (0, 0) when the server does not tell.
    pointerX = 0;
    pointerY = 0;
    Window root, child;
    int rootX, rootY, windowX, windowY;
    unsigned int buttons;
    if (XQueryPointer(display, window, &root, &child, &rootX, &rootY, &windowX, &windowY, &buttons))
    {
        pointerX = windowX;
        pointerY = windowY;
    }
    return true;
}
}  // namespace

void PlatformSetScreenshotWindow(void* x11Display, unsigned long x11Window)
{
    if (!x11Display || x11Window == 0)
    {
        g_Window.store(0);
        return;
    }
    g_Window.store(0);
    const char* name = XDisplayString(static_cast<Display*>(x11Display));
    std::strncpy(g_DisplayName, name ? name : "", sizeof(g_DisplayName) - 1);
    g_DisplayName[sizeof(g_DisplayName) - 1] = 0;
    g_Window.store(x11Window);
}

bool PlatformHasScreenshotWindow()
{
    return g_Window.load() != 0;
}

bool PlatformCaptureWindowScreenshot(const char* path)
{
    const unsigned long window = g_Window.load();
    if (window == 0)
        return false;
    Display* display = XOpenDisplay(g_DisplayName[0] ? g_DisplayName : nullptr);
    if (!display)
        return false;
    // A window that went away answers with an error, which must not end the program as Xlib's default would.
    XErrorHandler previous = XSetErrorHandler(CountXError);
    g_XErrors = 0;
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0, pointerX = 0, pointerY = 0;
    const bool read = ReadWindowPixels(display, window, pixels, width, height, pointerX, pointerY) && g_XErrors == 0;
    XCloseDisplay(display);
    XSetErrorHandler(previous);
    if (!read)
        return false;
    DrawPointerPlus(pixels.data(), width, height, pointerX, pointerY);
    return PlatformWriteBmp24(path, width, height, pixels.data());
}

bool PlatformWriteBmp24(const char* path, int32_t width, int32_t height, const uint8_t* bgrTopDown)
{
    if (width <= 0 || height <= 0 || !bgrTopDown)
        return false;
    const uint32_t rowSize = (static_cast<uint32_t>(width) * 3u + 3u) & ~3u;
    const uint64_t imageSize = static_cast<uint64_t>(rowSize) * static_cast<uint32_t>(height);
    if (imageSize + 54 > UINT32_MAX)
        return false;
    uint8_t header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    PutLittleEndian(header + 2, static_cast<uint32_t>(54 + imageSize), 4);
    PutLittleEndian(header + 10, 54, 4);
    PutLittleEndian(header + 14, 40, 4);
    PutLittleEndian(header + 18, static_cast<uint32_t>(width), 4);
    // Positive height: rows bottom-up.
    PutLittleEndian(header + 22, static_cast<uint32_t>(height), 4);
    PutLittleEndian(header + 26, 1, 2);
    PutLittleEndian(header + 28, 24, 2);
    PutLittleEndian(header + 34, static_cast<uint32_t>(imageSize), 4);
    PutLittleEndian(header + 38, 2835, 4);  // 72 dots per inch
    PutLittleEndian(header + 42, 2835, 4);

    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, header, sizeof(header));
    std::vector<uint8_t> row(rowSize, 0);
    for (int32_t y = height - 1; ok && y >= 0; --y)
    {
        std::memcpy(row.data(), bgrTopDown + static_cast<size_t>(y) * static_cast<size_t>(width) * 3,
                    static_cast<size_t>(width) * 3);
        ok = WriteAll(fd, row.data(), rowSize);
    }
    return close(fd) == 0 && ok;
}

void DrawPointerPlus(uint8_t* bgrTopDown, int32_t width, int32_t height, int32_t x, int32_t y)
{
    static const int32_t OFFSETS[][2] = {{-3, 0}, {-2, 0}, {-1, 0}, {1, 0}, {2, 0}, {3, 0},
                                         {0, -3}, {0, -2}, {0, -1}, {0, 1}, {0, 2}, {0, 3}};
    for (const auto& offset : OFFSETS)
    {
        const int64_t px = static_cast<int64_t>(x) + offset[0];
        const int64_t py = static_cast<int64_t>(y) + offset[1];
        if (px < 0 || py < 0 || px >= width || py >= height)
            continue;
        uint8_t* pixel =
            bgrTopDown + (static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)) * 3;
        pixel[0] = 0;
        pixel[1] = 0;
        pixel[2] = 255;
    }
}
