// The crash screenshot: the client area of the program's window read back from the X server and written as a
// 24-bit BMP with a red plus sign where the pointer is.
#pragma once

#include <cstdint>

// The window the crash screenshot shows: the X connection (a Display*, of which only the display name is kept) and
// the X window of the program's SDL window. A null display or a zero window forgets it.
void PlatformSetScreenshotWindow(void* x11Display, unsigned long x11Window);
bool PlatformHasScreenshotWindow();

// Reads the registered window's client area over a connection of its own, draws the pointer plus and writes the
// BMP. False, with nothing written, when there is no window, it is not viewable, its size is zero or the server
// refuses. Not safe in a signal handler: the crash handler runs it in a child process it can give up on.
bool PlatformCaptureWindowScreenshot(const char* path);

// Writes width x height pixels, given top row first as blue, green, red bytes without padding, as a 24-bit BMP.
bool PlatformWriteBmp24(const char* path, int32_t width, int32_t height, const uint8_t* bgrTopDown);
// Red pixels 1 to 3 to the left, right, top and bottom of (x, y); the centre keeps its colour, pixels outside the
// image are skipped.
void DrawPointerPlus(uint8_t* bgrTopDown, int32_t width, int32_t height, int32_t x, int32_t y);
