// The Direct3D 11 renderer over our stand-in of Direct3D (DX11/dx11_standin.h): it makes and tracks its device,
// swap chain, main render target and sampler states and draws nothing. Display falls back to OpenGL here (see
// the context owner), so this back end runs where its logic is checked.
#pragma once

#include "gfx_master_context.h"

#include <vector>

namespace NDx11Standin
{
class CDevice;
}

class CGfxDX11MasterContext : public CGfxMasterContextInterface
{
public:
    CGfxDX11MasterContext();
    ~CGfxDX11MasterContext() override;

    EGfxRenderType GetKind() const override { return GFX_RENDER_TYPE_DX11; }
    bool Init(const SGfxRenderBackendInit& init) override;
    void Shutdown() override;
    CGfxDevice* GetDevice() override { return m_Device.get(); }
    // Drops the main render target, resizes the swap chain's buffers and makes the target again.
    void ResizeMainView(int32_t width, int32_t height) override;
    // With the sync interval of the vsync flag.
    void Present() override;

    // Null before Init and after Shutdown.
    const NDx11Standin::CDevice* GetStandinDevice() const { return m_Standin.get(); }

private:
    void BuildSamplerStates(uint32_t level);
    void ReleaseSamplerStates();

    std::unique_ptr<NDx11Standin::CDevice> m_Standin;
    std::unique_ptr<CGfxDevice> m_Device;
    uint32_t m_SwapChain = 0;
    uint32_t m_MainTarget = 0;
    std::vector<uint32_t> m_SamplerStates;
    uint32_t m_SyncInterval = 1;
};
