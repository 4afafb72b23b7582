// The Direct3D 11 back end over our stand-in of Direct3D (DX11/dx11_standin.h): it makes its device on the chosen
// adapter, the window's swap chain with its main render target, resizes and presents; nothing is drawn. Its
// resources are the base objects the null back end makes, until the Direct3D objects behind them exist. Display
// falls back to OpenGL here (see the context owner), so this back end runs where its logic is checked.
#pragma once

#include "gfx_null_master_context.h"

#include <memory>

namespace NDx11Standin
{
class CDevice;
}

class CGfxDX11MasterContext : public CGfxNullMasterContext
{
public:
    CGfxDX11MasterContext();
    ~CGfxDX11MasterContext() override;

    bool Init(const SGfxDeviceSetup& setup) override;
    void Shutdown() override;
    CQelPtr<CGfxSwapChain> CreateSwapChain(const SGfxSwapChainProperties& properties) override;
    void GetCapabilities(SGfxCapabilities& capabilities) override;
    // The define files are read again by the next shader build.
    void ClearShaderDefinesCache() override;

    // Null before Init and after Shutdown.
    NDx11Standin::CDevice* GetStandinDevice() const { return m_Standin.get(); }

private:
    std::unique_ptr<NDx11Standin::CDevice> m_Standin;
};

class CGfxDX11SwapChain : public CGfxNullSwapChain
{
public:
    // Owns the stand-in swap chain and its render-target view.
    CGfxDX11SwapChain(const SGfxSwapChainProperties& properties, CGfxRenderTarget* backBuffer,
                      CGfxDX11MasterContext& master, uint32_t swapChain, uint32_t targetView);
    ~CGfxDX11SwapChain() override;

    // Drops the main render target, resizes the buffers and makes the target again.
    bool Recreate(const SGfxSwapChainProperties& properties) override;
    // With the sync interval of the vsync flag.
    bool Present() override;

    uint32_t GetStandinSwapChain() const { return m_SwapChain; }

private:
    CGfxDX11MasterContext& m_Master;
    uint32_t m_SwapChain;
    uint32_t m_TargetView;
};
