#include "qel_graphics_frame.h"

#include "gfx_master_context.h"
#include "gfx_render_context.h"
#include "log/qel_log.h"

void BindMainRenderTarget(CGfxRenderContext& context)
{
    CGfxMasterContext* device = GetGfxMasterContext();
    CGfxSwapChain* swapChain = device ? device->GetMainSwapChain() : nullptr;
    if (!swapChain)
        return;
    context.SetSwapChain(swapChain);
    CGfxRenderTarget* backBuffer = swapChain->GetBackBuffer();
    context.SetRenderTargets(&backBuffer, backBuffer ? 1 : 0, nullptr);
    context.SetViewportToTarget(backBuffer);
}

void EndGraphicsFrame()
{
    CGfxMasterContext* device = GetGfxMasterContext();
    if (!device)
        return;
    // The job keeps the swap chain alive until it has run.
    CQelPtr<CGfxSwapChain> swapChain = device->GetMainSwapChain();
    QueueWrappedRenderThreadTask([swapChain](CGfxRenderContext* context) {
        if (!context)
            return;
        if (swapChain)
            context->SetSwapChain(swapChain.Get());
        context->EndFrame(swapChain.Get(), 0);
    });
    if (swapChain)
        PresentWithRenderThread(swapChain.Get());
}

void ResizeMainSwapChain(int32_t width, int32_t height)
{
    CGfxMasterContext* device = GetGfxMasterContext();
    CGfxSwapChain* swapChain = device ? device->GetMainSwapChain() : nullptr;
    if (!swapChain || width < 0 || height < 0)
        return;
    SGfxSwapChainProperties properties = swapChain->GetProperties();
    properties.m_Width = width;
    properties.m_Height = height;
    if (!swapChain->Recreate(properties))
        QEL_LOG_ERROR("Could not resize the main swap chain to %dx%d", width, height);
}
