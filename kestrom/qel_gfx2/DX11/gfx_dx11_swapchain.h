// The Direct3D 11 swap chain: the window's presentable buffers through DXGI, the back buffer as a render target (and
// a depth target when the description asks for one), presenting with or without vertical sync, and the rebuild
// after a change of size.
#pragma once

#include "DX11/dx11_standin.h"
#include "gfx_resources.h"

class CGfxDX11SwapChain : public CGfxSwapChain
{
public:
    using CGfxSwapChain::CGfxSwapChain;

    // Makes the native chain and the render targets from the description; false after the failure was reported.
    bool Create();
    // Unbinds every render target on the render thread, lets the chain go and makes it again.
    bool Recreate(const SGfxSwapChainProperties& properties) override;
    // False, reaching nothing, for a chain whose rebuild failed.
    bool Present() override;

    NDx11Standin::CSwapChain* GetNative() const { return m_Native.Get(); }

private:
    NDx11Standin::CRef<NDx11Standin::CSwapChain> m_Native;
};
