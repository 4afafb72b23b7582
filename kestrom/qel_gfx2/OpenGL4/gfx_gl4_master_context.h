// The OpenGL 4 core back end through SDL2 and GLEW. For now it makes its window context, resizes and presents;
// its resources are the base objects the null back end makes, until the OpenGL objects behind them exist.
//
// The window's context is current on the render thread, which draws; the main thread takes it only while it
// presents, in step with the render thread.
#pragma once

#include "gfx_null_master_context.h"

struct SDL_Window;

class CGfxGL4MasterContext : public CGfxNullMasterContext
{
public:
    ~CGfxGL4MasterContext() override;

    // Needs the window. The context the window made for itself is taken when it is current and OpenGL 4 or newer;
    // otherwise an OpenGL 4 core context is made on the window. False when no OpenGL 4 is to be had. The context is
    // let go on the calling thread at the end, so that the render thread can take it.
    bool Init(const SGfxDeviceSetup& setup) override;
    void Shutdown() override;
    CGfxRenderContextInterface* CreateRenderContext() override;
    CQelPtr<CGfxSwapChain> CreateSwapChain(const SGfxSwapChainProperties& properties) override;
    void GetCapabilities(SGfxCapabilities& capabilities) override;
    // The define files are read again by the next shader build.
    void ClearShaderDefinesCache() override;

    bool OwnsContext() const { return m_OwnsContext; }
    void* GetContext() const { return m_Context; }
    // The window while it still exists: it can be closed under the renderer, so it is looked up by its id.
    SDL_Window* GetLiveWindow() const;

private:
    // Makes the context current on the window, loads the functions and reads its major version.
    bool ActivateContext(int32_t& major);
    // Reads the capabilities of the current context and lets the context go.
    bool FinishInit();

    SDL_Window* m_Window = nullptr;
    uint32_t m_WindowId = 0;
    void* m_Context = nullptr;
    bool m_OwnsContext = false;
    SGfxCapabilities m_Capabilities;
};

// The render context makes the swap chain's window context current on its thread.
class CGfxGL4RenderContext : public CGfxNullRenderContext
{
public:
    // Null lets the thread's context go, with SDL's records of the thread (the device's shutdown does this on the
    // render thread before it ends).
    void SetSwapChain(CGfxSwapChain* swapChain) override;
};

class CGfxGL4SwapChain : public CGfxNullSwapChain
{
public:
    CGfxGL4SwapChain(const SGfxSwapChainProperties& properties, CGfxRenderTarget* backBuffer, SDL_Window* window,
                     void* context);

    // The window's drawable follows the window; the new size is kept.
    bool Recreate(const SGfxSwapChainProperties& properties) override;
    void ReleaseContext() override;
    void RestoreContext() override;
    // Takes the context on the calling thread, swaps with the vsync flag's interval and lets the context go.
    bool Present() override;

private:
    SDL_Window* GetLiveWindow() const;

    SDL_Window* m_Window;
    uint32_t m_WindowId;
    void* m_Context;
    int32_t m_AppliedInterval = -1;
};
