#include "OpenGL4/gfx_gl4_swap_chain.h"

#include "OpenGL4/gfx_gl4_debug.h"
#include "OpenGL4/gfx_gl4_master_context.h"
#include "OpenGL4/gfx_gl4_render_context.h"
#include "OpenGL4/sdl/gfx_gl4_sdl_platform.h"
#include "gfx_master_context.h"
#include "gfx_render_thread.h"
#include "log/qel_log.h"

#include <GL/glew.h>
#include <SDL.h>

CGfxGL4SwapChain::CGfxGL4SwapChain(const SGfxSwapChainProperties& properties) : CGfxSwapChain(properties)
{
    // The window's usual format stands in for an unnamed one.
    if (m_Properties.m_Format == EGfxFormat::Unknown)
        m_Properties.m_Format = EGfxFormat::B8G8R8A8_UNORM;
}

CGfxGL4SwapChain::~CGfxGL4SwapChain()
{
    m_MultisampledTexture.Reset();
    m_Texture.Reset();
    m_DepthTarget.Reset();
    m_BackBuffer.Reset();
    if (!m_Context)
        return;
    // A context still current on another thread cannot go from here; it is the driver's until the process ends.
    SGfxGL4Context* context = m_Context->m_Context;
    if (context && context->m_Current && GetGLCurrentContext() != context)
    {
        QEL_LOG_DEBUG("A swap chain went while its OpenGL context was current on another thread");
        delete m_Context;
        return;
    }
    SGfxGL4Context* previous = GetGLCurrentContext();
    DeleteGLSwapChainContext(m_Context);
    if (previous && previous != context)
        MakeGLContextCurrent(previous);
}

SGfxGL4Context* CGfxGL4SwapChain::GetGLContext() const
{
    return m_Context ? m_Context->m_Context : nullptr;
}

bool CGfxGL4SwapChain::Create()
{
    CGfxGL4MasterContext* master = CGfxGL4MasterContext::Get();
    if (!master || !master->GetMainContext())
    {
        QEL_LOG_ERROR("A swap chain needs the OpenGL renderer");
        return false;
    }
    if (!m_Context)
    {
        m_Context = CreateGLSwapChainContext(m_Properties.m_Window, master->GetMainContext(), master->m_Debug);
        if (!m_Context)
            return false;
        EnableGLDebugOutput(m_Context->m_Context, master->m_Debug);
        SGfxGL4Context* previous = GetGLCurrentContext();
        if (MakeGLContextCurrent(m_Context->m_Context))
        {
            ApplySwapInterval();
            // Depth from 0 to 1 as the shaders write it; with the vertical flip of the generated shaders the lower
            // left origin keeps rows in the order the other back end stores them.
            if (glClipControl)
                glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
        }
        MakeGLContextCurrent(previous);
    }
    if (!CreateTargets())
        return false;
    if (CGfxGL4RenderContext* renderContext = CGfxGL4RenderContext::GetLive())
        renderContext->CreateBlitResources();
    return true;
}

bool CGfxGL4SwapChain::CreateTargets()
{
    CGfxGL4MasterContext* master = CGfxGL4MasterContext::Get();
    if (!master)
        return false;
    m_MultisampledTexture.Reset();
    m_Texture.Reset();
    m_DepthTarget.Reset();
    m_BackBuffer.Reset();
    SGfxPixelBufferProperties colors;
    colors.m_Width = static_cast<uint32_t>(m_Properties.m_Width > 0 ? m_Properties.m_Width : 1);
    colors.m_Height = static_cast<uint32_t>(m_Properties.m_Height > 0 ? m_Properties.m_Height : 1);
    colors.m_SampleCount = static_cast<uint32_t>(m_Properties.m_SampleCount > 1 ? m_Properties.m_SampleCount : 1);
    colors.m_SampleQuality = static_cast<uint32_t>(m_Properties.m_SampleQuality);
    colors.m_Format = m_Properties.m_Format;
    colors.m_Type = EGfxTextureType::Texture2D;
    colors.m_BindFlags = GFX_BIND_SHADER_RESOURCE | GFX_BIND_RENDER_TARGET;
    CQelPtr<CGfxPixelBuffer> colorPixels = master->CreatePixelBuffer(colors, nullptr, 0);
    if (!colorPixels)
        return false;
    m_BackBuffer = master->CreateRenderTarget(colorPixels.Get(), SGfxRenderTargetView());
    if (!m_BackBuffer)
        return false;
    if (colors.m_SampleCount < 2)
    {
        m_Texture = master->CreateTexture(colorPixels.Get(), SGfxTextureView());
    }
    else
    {
        SGfxPixelBufferProperties resolved = colors;
        resolved.m_SampleCount = 1;
        resolved.m_SampleQuality = 0;
        CQelPtr<CGfxPixelBuffer> resolvedPixels = master->CreatePixelBuffer(resolved, nullptr, 0);
        m_Texture = resolvedPixels ? master->CreateTexture(resolvedPixels.Get(), SGfxTextureView()) : nullptr;
        m_MultisampledTexture = master->CreateTexture(colorPixels.Get(), SGfxTextureView());
    }
    if (!m_Texture)
        return false;
    if (m_Properties.m_DepthFormat != EGfxFormat::Unknown)
    {
        SGfxPixelBufferProperties depth = colors;
        depth.m_Format = m_Properties.m_DepthFormat;
        depth.m_BindFlags = GFX_BIND_DEPTH_STENCIL;
        CQelPtr<CGfxPixelBuffer> depthPixels = master->CreatePixelBuffer(depth, nullptr, 0);
        m_DepthTarget = depthPixels ? master->CreateRenderTarget(depthPixels.Get(), SGfxRenderTargetView()) : nullptr;
        if (!m_DepthTarget)
            return false;
    }
    return true;
}

bool CGfxGL4SwapChain::Recreate(const SGfxSwapChainProperties& properties)
{
    const EGfxFormat format = m_Properties.m_Format;
    SDL_Window* window = m_Properties.m_Window;
    // The render thread draws with the targets: they change between its jobs, never under one.
    CGfxMasterContext* device = GetGfxMasterContext();
    if (device && !IsRenderThread())
    {
        bool recreated = false;
        if (CQelPtr<CGfxTask> task = device->GetRenderThread().TryQueueTask([&] { recreated = Recreate(properties); }))
        {
            task->Wait();
            return recreated;
        }
    }
    m_Properties = properties;
    if (m_Properties.m_Format == EGfxFormat::Unknown)
        m_Properties.m_Format = format;
    if (!m_Properties.m_Window)
        m_Properties.m_Window = window;
    return CreateTargets();
}

void CGfxGL4SwapChain::ApplySwapInterval()
{
    ++m_SwapIntervalCalls;
    m_AppliedVsync = m_Properties.m_Vsync;
    // Drivers without swap control refuse; frames are then shown as they come.
    if (!SetGLSwapInterval(m_AppliedVsync) && !m_SwapIntervalFailureLogged)
    {
        m_SwapIntervalFailureLogged = true;
        QEL_LOG_DEBUG("The OpenGL driver did not take the swap interval: %s", SDL_GetError());
    }
}

void CGfxGL4SwapChain::ReleaseContext()
{
    if (CGfxGL4RenderContext* renderContext = CGfxGL4RenderContext::GetLive())
        renderContext->BlitToWindow(*this);
    SGfxGL4Context* context = GetGLContext();
    if (context && GetGLCurrentContext() == context)
    {
        MakeGLContextCurrent(nullptr);
        m_Released = true;
    }
}

void CGfxGL4SwapChain::RestoreContext()
{
    if (!m_Released)
        return;
    MakeGLContextCurrent(GetGLContext());
    m_Released = false;
}

bool CGfxGL4SwapChain::Present()
{
    SGfxGL4Context* context = GetGLContext();
    if (!context)
        return false;
    SGfxGL4Context* previous = GetGLCurrentContext();
    if (previous != context && !MakeGLContextCurrent(context))
    {
        MakeGLContextCurrent(previous);
        return false;
    }
    if (m_Properties.m_Vsync != m_AppliedVsync)
        ApplySwapInterval();
    SwapGLWindow(context->m_Window);
    if (previous != context)
        MakeGLContextCurrent(previous);
    return true;
}
