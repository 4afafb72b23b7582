#include "DX11/gfx_dx11_swapchain.h"

#include "DX11/gfx_dx11_buffers.h"
#include "DX11/gfx_dx11_error.h"
#include "DX11/gfx_dx11_master_context.h"
#include "gfx_master_context.h"
#include "gfx_render_context.h"
#include "gfx_render_thread.h"

using namespace NDx11Standin;

namespace
{
// A discarding chain of single-sampled buffers the window shows.
SSwapChainDesc1 MakeChainDesc(const SGfxSwapChainProperties& properties, EDxgiFormat format)
{
    SSwapChainDesc1 desc;
    desc.m_Width = static_cast<uint32_t>(properties.m_Width > 0 ? properties.m_Width : 0);
    desc.m_Height = static_cast<uint32_t>(properties.m_Height > 0 ? properties.m_Height : 0);
    desc.m_Format = format;
    desc.m_Stereo = false;
    desc.m_SampleCount = 1;
    desc.m_SampleQuality = 0;
    desc.m_BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.m_BufferCount = static_cast<uint32_t>(properties.m_BufferCount > 0 ? properties.m_BufferCount : 0);
    desc.m_Scaling = 0;
    desc.m_SwapEffect = 0;
    desc.m_AlphaMode = 0;
    desc.m_Flags = 0;
    return desc;
}
}  // namespace

bool CGfxDX11SwapChain::Create()
{
    CGfxDX11MasterContext* master = GetDX11MasterContext();
    CDevice* device = master ? master->GetDevice() : nullptr;
    if (!device)
        return false;
    const EGfxFormat colorFormat =
        m_Properties.m_Format != EGfxFormat::Unknown ? m_Properties.m_Format : EGfxFormat::B8G8R8A8_UNORM;
    const SSwapChainDesc1 chain = MakeChainDesc(m_Properties, GetDXGIFormat(colorFormat));
    // The SDL window stands for the native window handle here.
    void* window = m_Properties.m_Window;
    CFactory* factory = master->GetFactory2() ? master->GetFactory2() : master->GetFactory();
    if (!factory)
        return false;
    if (master->GetFactory2())
    {
        const HRESULT hr = factory->CreateSwapChainForHwnd(device, window, &chain, nullptr, nullptr, m_Native.Put());
        if (DX11_FAILED(hr, "gfx_dx11_swapchain"))
            return false;
    }
    else
    {
        SSwapChainDesc desc;
        desc.m_Width = chain.m_Width;
        desc.m_Height = chain.m_Height;
        desc.m_RefreshNumerator = 0;
        desc.m_RefreshDenominator = 1;
        desc.m_Format = chain.m_Format;
        desc.m_SampleCount = 1;
        desc.m_SampleQuality = 0;
        desc.m_BufferUsage = chain.m_BufferUsage;
        desc.m_BufferCount = chain.m_BufferCount;
        desc.m_OutputWindow = window;
        desc.m_Windowed = true;
        const HRESULT hr = factory->CreateSwapChain(device, &desc, m_Native.Put());
        if (DX11_FAILED(hr, "gfx_dx11_swapchain"))
            return false;
    }
    // Alt+Enter is the program's to handle, not DXGI's.
    factory->MakeWindowAssociation(window, DXGI_MWA_NO_ALT_ENTER);

    CRef<CTexture> buffer;
    HRESULT hr = m_Native->GetBuffer(0, buffer.Put());
    if (DX11_FAILED(hr, "gfx_dx11_swapchain"))
        return false;
    SSwapChainDesc settled;
    hr = m_Native->GetDesc(&settled);
    if (DX11_FAILED(hr, "gfx_dx11_swapchain"))
        return false;

    // The buffer as DXGI made it, wrapped without a reference of the wrapper's own: the chain keeps it alive.
    SGfxPixelBufferProperties pixels;
    pixels.m_Width = settled.m_Width;
    pixels.m_Height = settled.m_Height;
    pixels.m_SampleCount = static_cast<uint32_t>(m_Properties.m_SampleCount);
    pixels.m_SampleQuality = static_cast<uint32_t>(m_Properties.m_SampleQuality);
    pixels.m_Format = colorFormat;
    pixels.m_Type = EGfxTextureType::Texture2D;
    pixels.m_BindFlags = GFX_BIND_RENDER_TARGET;
    pixels.m_Usage = 1;
    CQelPtr<CGfxDX11PixelBuffer> backBuffer(new CGfxDX11PixelBuffer(pixels));
    backBuffer->m_Native = buffer.Get();
    backBuffer->m_Owned = false;
    m_BackBuffer = master->CreateRenderTarget(backBuffer.Get(), SGfxRenderTargetView());
    if (!m_BackBuffer)
        return false;
    if (m_Properties.m_DepthFormat == EGfxFormat::Unknown)
        return true;

    SGfxPixelBufferProperties depth;
    depth.m_Width = settled.m_Width;
    depth.m_Height = settled.m_Height;
    depth.m_SampleCount = static_cast<uint32_t>(m_Properties.m_SampleCount);
    depth.m_SampleQuality = 0;
    depth.m_Format = m_Properties.m_DepthFormat;
    depth.m_Type = EGfxTextureType::Texture2D;
    depth.m_BindFlags = GFX_BIND_DEPTH_STENCIL;
    depth.m_Usage = 1;
    CQelPtr<CGfxPixelBuffer> depthBuffer = master->CreatePixelBuffer(depth, nullptr, 0);
    if (!depthBuffer)
        return false;
    m_DepthTarget = master->CreateRenderTarget(depthBuffer.Get(), SGfxRenderTargetView());
    return static_cast<bool>(m_DepthTarget);
}

bool CGfxDX11SwapChain::Recreate(const SGfxSwapChainProperties& properties)
{
    // No back buffer may stay bound while the chain is made again.
    QueueWrappedRenderThreadTask([](CGfxRenderContext* context) {
        if (context)
            context->SetRenderTargets(nullptr, 0, nullptr);
    })->Wait();
    m_BackBuffer.Reset();
    m_Native.Reset();
    m_Properties = properties;
    return Create();
}

bool CGfxDX11SwapChain::Present()
{
    if (!m_Native)
        return false;
    const HRESULT hr = m_Native->Present(IsVsync() ? 1 : 0, 0);
    return !DX11_FAILED(hr, "gfx_dx11_swapchain");
}
