// The OpenGL 4 swap chain: the frame is rendered into offscreen targets in the swap chain's own context and drawn
// into the window with a full-screen triangle before the buffers are swapped.
#pragma once

#include "containers/qel_refcount.h"
#include "gfx_resources.h"

struct SGfxGL4Context;
struct SGfxGL4SwapChainContext;

class CGfxGL4SwapChain : public CGfxSwapChain
{
public:
    explicit CGfxGL4SwapChain(const SGfxSwapChainProperties& properties);
    ~CGfxGL4SwapChain() override;

    // The context, the targets and the texture the present draws from. False, logged, when any cannot be made.
    bool Create();
    // New targets of the new size in the same context, made on the render thread while it draws.
    bool Recreate(const SGfxSwapChainProperties& properties) override;
    // Draws the frame into the window and lets go of the context on the calling thread.
    void ReleaseContext() override;
    // Takes the context back after a release.
    void RestoreContext() override;
    // Applies a changed vsync flag, then swaps with the swap chain's context current.
    bool Present() override;

    SGfxGL4Context* GetGLContext() const;
    CGfxTexture* GetTexture() const { return m_Texture.Get(); }
    // The texture over the multisampled colour buffer (null with one sample).
    CGfxTexture* GetMultisampledTexture() const { return m_MultisampledTexture.Get(); }
    bool IsVsyncApplied() const { return m_AppliedVsync; }
    // How often the swap interval was set on the driver.
    int32_t GetSwapIntervalCallCount() const { return m_SwapIntervalCalls; }

private:
    bool CreateTargets();
    void ApplySwapInterval();

    CQelPtr<CGfxTexture> m_Texture;
    CQelPtr<CGfxTexture> m_MultisampledTexture;
    SGfxGL4SwapChainContext* m_Context = nullptr;
    bool m_AppliedVsync = false;
    bool m_Released = false;
    bool m_SwapIntervalFailureLogged = false;
    int32_t m_SwapIntervalCalls = 0;
};
