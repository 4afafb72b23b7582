#include "DX11/gfx_dx11_master_context.h"

#include "DX11/dx11_standin.h"
#include "gfx_shaderbuilder.h"
#include "log/qel_log.h"

namespace
{
constexpr int32_t kMaxTextureSize = 16384;
constexpr int32_t kMaxAnisotropy = 16;

// The back buffer's render target of a swap chain of that size.
CQelPtr<CGfxRenderTarget> MakeBackBuffer(CGfxNullMasterContext& master, const SGfxSwapChainProperties& properties)
{
    SGfxPixelBufferProperties pixels = GetSwapChainPixels(properties);
    pixels.m_SampleCount = static_cast<uint32_t>(properties.m_SampleCount > 0 ? properties.m_SampleCount : 1);
    pixels.m_SampleQuality = static_cast<uint32_t>(properties.m_SampleQuality > 0 ? properties.m_SampleQuality : 0);
    pixels.m_BindFlags = GFX_BIND_RENDER_TARGET;
    pixels.m_Usage = 1;
    return CreateTargetWithPixels(master, pixels);
}
}  // namespace

CGfxDX11MasterContext::CGfxDX11MasterContext() = default;

CGfxDX11MasterContext::~CGfxDX11MasterContext()
{
    Shutdown();
}

bool CGfxDX11MasterContext::Init(const SGfxDeviceSetup& setup)
{
    Shutdown();
    m_Standin = std::make_unique<NDx11Standin::CDevice>(setup.m_AdapterIndex);
    QEL_LOG_DEBUG("Direct3D 11 device on %s (nothing is drawn on this platform)",
                  m_Standin->GetAdapter().m_Description.c_str());
    return true;
}

void CGfxDX11MasterContext::Shutdown()
{
    m_Standin.reset();
}

void CGfxDX11MasterContext::GetCapabilities(SGfxCapabilities& capabilities)
{
    if (!m_Standin)
        return;
    capabilities.m_MaxTextureSize = kMaxTextureSize;
    capabilities.m_MaxAnisotropy = kMaxAnisotropy;
    capabilities.m_Vendor = static_cast<int32_t>(GetVendorFromPciId(m_Standin->GetAdapter().m_VendorId));
    capabilities.m_MultisampleModes.Clear();
    for (int32_t count = 1; count <= 32; count *= 2)
    {
        const uint32_t levels = m_Standin->CheckMultisampleQualityLevels(static_cast<uint32_t>(count));
        if (levels > 0)
            capabilities.m_MultisampleModes.Add(SGfxMultisampleMode{count, static_cast<int32_t>(levels)});
    }
}

CQelPtr<CGfxSwapChain> CGfxDX11MasterContext::CreateSwapChain(const SGfxSwapChainProperties& properties)
{
    if (!m_Standin)
    {
        QEL_LOG_ERROR("Failed creating swap chain");
        return CQelPtr<CGfxSwapChain>();
    }
    SGfxSwapChainProperties chain = properties;
    if (chain.m_Format == EGfxFormat::Unknown)
        chain.m_Format = EGfxFormat::B8G8R8A8_UNORM;
    NDx11Standin::SSwapChainDesc desc;
    desc.m_Window = chain.m_Window;
    desc.m_Width = chain.m_Width;
    desc.m_Height = chain.m_Height;
    desc.m_BufferCount = chain.m_BufferCount;
    const uint32_t swapChain = m_Standin->CreateSwapChain(desc);
    const uint32_t targetView = swapChain ? m_Standin->CreateRenderTargetView(swapChain) : 0;
    if (!targetView)
    {
        m_Standin->Release(swapChain);
        QEL_LOG_ERROR("Failed creating swap chain");
        return CQelPtr<CGfxSwapChain>();
    }
    CQelPtr<CGfxRenderTarget> backBuffer = MakeBackBuffer(*this, chain);
    return CQelPtr<CGfxSwapChain>(new CGfxDX11SwapChain(chain, backBuffer.Get(), *this, swapChain, targetView));
}

CGfxDX11SwapChain::CGfxDX11SwapChain(const SGfxSwapChainProperties& properties, CGfxRenderTarget* backBuffer,
                                     CGfxDX11MasterContext& master, uint32_t swapChain, uint32_t targetView)
    : CGfxNullSwapChain(properties, backBuffer), m_Master(master), m_SwapChain(swapChain), m_TargetView(targetView)
{
}

CGfxDX11SwapChain::~CGfxDX11SwapChain()
{
    if (NDx11Standin::CDevice* device = m_Master.GetStandinDevice())
    {
        device->Release(m_TargetView);
        device->Release(m_SwapChain);
    }
}

bool CGfxDX11SwapChain::Recreate(const SGfxSwapChainProperties& properties)
{
    NDx11Standin::CDevice* device = m_Master.GetStandinDevice();
    if (!device)
        return false;
    // The buffers cannot be resized while a view of them lives.
    device->Release(m_TargetView);
    m_TargetView = 0;
    m_BackBuffer.Reset();
    m_DepthTarget.Reset();
    const EGfxFormat format = m_Properties.m_Format;
    m_Properties = properties;
    if (m_Properties.m_Format == EGfxFormat::Unknown)
        m_Properties.m_Format = format;
    if (device->ResizeBuffers(m_SwapChain, properties.m_Width, properties.m_Height) != NDx11Standin::RESULT_OK)
        QEL_LOG_ERROR("Could not resize the swap chain to %dx%d", properties.m_Width, properties.m_Height);
    m_TargetView = device->CreateRenderTargetView(m_SwapChain);
    int32_t width = 0;
    int32_t height = 0;
    if (device->GetBufferSize(m_SwapChain, width, height))
    {
        m_Properties.m_Width = width;
        m_Properties.m_Height = height;
    }
    m_BackBuffer = MakeBackBuffer(m_Master, m_Properties);
    m_DepthTarget = m_BackBuffer;
    return m_TargetView != 0;
}

bool CGfxDX11SwapChain::Present()
{
    NDx11Standin::CDevice* device = m_Master.GetStandinDevice();
    return device && device->Present(m_SwapChain, IsVsync() ? 1 : 0) == NDx11Standin::RESULT_OK;
}

void CGfxDX11MasterContext::ClearShaderDefinesCache()
{
    ClearHLSLDefineFilesCache();
}
