// The shell's side of a graphics frame: the main target bound on the render thread, the frame ended there (which
// deletes what was released during it) and presented in step with the render thread, and the main swap chain
// resized with the window.
#pragma once

#include <cstdint>

class CGfxRenderContext;

// On the render thread: the main swap chain current, its back buffer bound as the one render target and a viewport
// over it. Nothing without a device or a main swap chain.
void BindMainRenderTarget(CGfxRenderContext& context);
// Ends the main render context's frame on the render thread and presents the main swap chain from the calling
// thread. Nothing without a device.
void EndGraphicsFrame();
// Rebuilds the main swap chain for the new size; nothing without one.
void ResizeMainSwapChain(int32_t width, int32_t height);
