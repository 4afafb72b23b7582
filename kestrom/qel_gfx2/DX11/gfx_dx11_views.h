// The Direct3D 11 views of texture storage: render targets (a render-target view, or a depth-stencil view for the
// depth formats), textures (shader-resource views) and read-write textures (unordered-access views of read-write
// buffers).
#pragma once

#include "DX11/dx11_standin.h"
#include "gfx_resources.h"

class CGfxDX11RenderTarget : public CGfxRenderTarget
{
public:
    using CGfxRenderTarget::CGfxRenderTarget;
    // One of the two, by the pixel buffer's format.
    NDx11Standin::CRef<NDx11Standin::CView> m_RenderTargetView;
    NDx11Standin::CRef<NDx11Standin::CView> m_DepthStencilView;
};

class CGfxDX11Texture : public CGfxTexture
{
public:
    using CGfxTexture::CGfxTexture;
    // Exchanges pixel buffers, views and native views.
    void Swap(CGfxTexture& other) override;
    NDx11Standin::CRef<NDx11Standin::CView> m_View;
};

class CGfxDX11RWTexture : public CGfxRWTexture
{
public:
    using CGfxRWTexture::CGfxRWTexture;
    NDx11Standin::CRef<NDx11Standin::CView> m_View;
};

// The view over the render target's pixel buffer: depth-stencil for D16_UNORM to D32_FLOAT_S8_UINT (a 3D one has no
// such view and fails), render target otherwise.
bool CreateRenderTargetView(CGfxDX11RenderTarget& target);
bool CreateTextureView(CGfxDX11Texture& texture);
// Holds the buffer (replacing another) and views its elements.
bool CreateRWTextureView(CGfxDX11RWTexture& texture, CGfxRWBuffer* buffer);
