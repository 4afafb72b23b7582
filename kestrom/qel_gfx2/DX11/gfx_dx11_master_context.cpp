#include "DX11/gfx_dx11_master_context.h"

#include "DX11/dx11_standin.h"
#include "gfx_device.h"
#include "log/qel_log.h"

#include <SDL.h>

namespace
{
// Point, linear, anisotropic wrap and anisotropic clamp.
constexpr int SAMPLER_STATE_COUNT = 4;
constexpr uint32_t MAX_ANISOTROPY = 16;
constexpr int32_t BACK_BUFFER_COUNT = 2;
}  // namespace

CGfxDX11MasterContext::CGfxDX11MasterContext() = default;

CGfxDX11MasterContext::~CGfxDX11MasterContext()
{
    Shutdown();
}

bool CGfxDX11MasterContext::Init(const SGfxRenderBackendInit& init)
{
    Shutdown();
    m_Standin = std::make_unique<NDx11Standin::CDevice>(init.m_Device);
    NDx11Standin::SSwapChainDesc desc;
    desc.m_Window = init.m_Window;
    desc.m_BufferCount = BACK_BUFFER_COUNT;
    if (init.m_Window)
        SDL_GetWindowSize(init.m_Window, &desc.m_Width, &desc.m_Height);
    m_SwapChain = m_Standin->CreateSwapChain(desc);
    m_MainTarget = m_SwapChain ? m_Standin->CreateRenderTargetView(m_SwapChain) : 0;
    if (!m_MainTarget)
    {
        QEL_LOG_ERROR("Failed creating swap chain");
        Shutdown();
        return false;
    }

    m_Device = std::make_unique<CGfxDevice>();
    CQelArray<uint32_t> counts;
    for (uint32_t count = 1; count <= 32; count *= 2)
    {
        if (m_Standin->CheckMultisampleQualityLevels(count) > 0)
            counts.Add(count);
    }
    m_Device->SetSampleCounts(counts);
    m_Device->SetMaxAnisotropy(MAX_ANISOTROPY);
    m_Device->SetScreenSize(desc.m_Width, desc.m_Height);
    m_Device->SetSamplerStateBuilder([this](uint32_t level) { BuildSamplerStates(level); });
    m_Device->SetVsyncApplier([this](bool enabled) { m_SyncInterval = enabled ? 1 : 0; });
    BuildSamplerStates(0);
    QEL_LOG_DEBUG("Direct3D 11 device on %s (nothing is drawn on this platform)",
                  m_Standin->GetAdapter().m_Description.c_str());
    return true;
}

void CGfxDX11MasterContext::Shutdown()
{
    m_Device.reset();
    if (!m_Standin)
        return;
    ReleaseSamplerStates();
    m_Standin->Release(m_MainTarget);
    m_Standin->Release(m_SwapChain);
    m_MainTarget = 0;
    m_SwapChain = 0;
    m_Standin.reset();
}

void CGfxDX11MasterContext::ResizeMainView(int32_t width, int32_t height)
{
    if (!m_Standin || !m_SwapChain)
        return;
    m_Standin->Release(m_MainTarget);
    m_MainTarget = 0;
    if (m_Standin->ResizeBuffers(m_SwapChain, width, height) != NDx11Standin::RESULT_OK)
        QEL_LOG_ERROR("Could not resize the swap chain to %dx%d", width, height);
    m_MainTarget = m_Standin->CreateRenderTargetView(m_SwapChain);
    int32_t bufferWidth = 0;
    int32_t bufferHeight = 0;
    if (m_Device && m_Standin->GetBufferSize(m_SwapChain, bufferWidth, bufferHeight))
        m_Device->SetScreenSize(bufferWidth, bufferHeight);
}

void CGfxDX11MasterContext::Present()
{
    if (m_Standin && m_SwapChain)
        m_Standin->Present(m_SwapChain, m_SyncInterval);
}

void CGfxDX11MasterContext::BuildSamplerStates(uint32_t level)
{
    ReleaseSamplerStates();
    const uint32_t anisotropy = level < MAX_ANISOTROPY ? level : MAX_ANISOTROPY;
    for (int index = 0; index < SAMPLER_STATE_COUNT; ++index)
        m_SamplerStates.push_back(m_Standin->CreateSamplerState(anisotropy));
}

void CGfxDX11MasterContext::ReleaseSamplerStates()
{
    for (uint32_t sampler : m_SamplerStates)
        m_Standin->Release(sampler);
    m_SamplerStates.clear();
}
