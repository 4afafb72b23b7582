#include "gfx_null_master_context.h"

CGfxNullSwapChain::CGfxNullSwapChain(const SGfxSwapChainProperties& properties, CGfxRenderTarget* backBuffer)
    : CGfxSwapChain(properties)
{
    m_BackBuffer = backBuffer;
    m_DepthTarget = backBuffer;
}

CGfxRenderContextInterface* CGfxNullMasterContext::CreateRenderContext()
{
    return new CGfxNullRenderContext;
}

SGfxPixelBufferProperties GetSwapChainPixels(const SGfxSwapChainProperties& properties)
{
    SGfxPixelBufferProperties pixels;
    pixels.m_Width = static_cast<uint32_t>(properties.m_Width > 0 ? properties.m_Width : 0);
    pixels.m_Height = static_cast<uint32_t>(properties.m_Height > 0 ? properties.m_Height : 0);
    pixels.m_Format = properties.m_Format;
    pixels.m_Type = EGfxTextureType::Texture2D;
    return pixels;
}

CQelPtr<CGfxRenderTarget> CreateTargetWithPixels(CGfxMasterContextInterface& backEnd,
                                                 const SGfxPixelBufferProperties& pixels)
{
    CQelPtr<CGfxPixelBuffer> pixelBuffer = backEnd.CreatePixelBuffer(pixels, nullptr, 0);
    return backEnd.CreateRenderTarget(pixelBuffer.Get(), SGfxRenderTargetView());
}

CQelPtr<CGfxSwapChain> CGfxNullMasterContext::CreateSwapChain(const SGfxSwapChainProperties& properties)
{
    CQelPtr<CGfxRenderTarget> backBuffer = CreateTargetWithPixels(*this, GetSwapChainPixels(properties));
    return CQelPtr<CGfxSwapChain>(new CGfxNullSwapChain(properties, backBuffer.Get()));
}

CQelPtr<CGfxBlendState> CGfxNullMasterContext::CreateBlendState(const SGfxBlendStateProperties& properties)
{
    return CQelPtr<CGfxBlendState>(new CGfxBlendState(properties));
}

CQelPtr<CGfxDepthStencilState>
CGfxNullMasterContext::CreateDepthStencilState(const SGfxDepthStencilStateProperties& properties)
{
    return CQelPtr<CGfxDepthStencilState>(new CGfxDepthStencilState(properties));
}

CQelPtr<CGfxRasterizerState>
CGfxNullMasterContext::CreateRasterizerState(const SGfxRasterizerStateProperties& properties)
{
    return CQelPtr<CGfxRasterizerState>(new CGfxRasterizerState(properties));
}

CQelPtr<CGfxVertexBuffer> CGfxNullMasterContext::CreateVertexBuffer(const SGfxVertexBufferProperties& properties,
                                                                    const void*, int32_t)
{
    return CQelPtr<CGfxVertexBuffer>(new CGfxVertexBuffer(properties));
}

CQelPtr<CGfxIndexBuffer> CGfxNullMasterContext::CreateIndexBuffer(const SGfxIndexBufferProperties& properties,
                                                                  const void*, int32_t)
{
    return CQelPtr<CGfxIndexBuffer>(new CGfxIndexBuffer(properties));
}

CQelPtr<CGfxConstantBuffer> CGfxNullMasterContext::CreateConstantBuffer(const SGfxConstantBufferProperties& properties,
                                                                        const void*, int32_t)
{
    return CQelPtr<CGfxConstantBuffer>(new CGfxConstantBuffer(properties));
}

CQelPtr<CGfxRWBuffer> CGfxNullMasterContext::CreateRWBuffer(const SGfxRWBufferProperties& properties, const void*,
                                                            int32_t)
{
    return CQelPtr<CGfxRWBuffer>(new CGfxRWBuffer(properties));
}

CQelPtr<CGfxBuffer> CGfxNullMasterContext::CreateBuffer(const SGfxBufferProperties& properties, const void*, int32_t)
{
    return CQelPtr<CGfxBuffer>(new CGfxBuffer(properties));
}

CQelPtr<CGfxPixelBuffer> CGfxNullMasterContext::CreatePixelBuffer(const SGfxPixelBufferProperties& properties,
                                                                  const SGfxPixelBufferData*, int32_t)
{
    return CQelPtr<CGfxPixelBuffer>(new CGfxPixelBuffer(properties));
}

CQelPtr<CGfxRenderTarget> CGfxNullMasterContext::CreateRenderTarget(CGfxPixelBuffer* pixelBuffer,
                                                                    const SGfxRenderTargetView& view)
{
    return CQelPtr<CGfxRenderTarget>(new CGfxNullRenderTarget(pixelBuffer, view));
}

CQelPtr<CGfxTexture> CGfxNullMasterContext::CreateTexture(CGfxPixelBuffer* pixelBuffer, const SGfxTextureView& view)
{
    return CQelPtr<CGfxTexture>(new CGfxNullTexture(pixelBuffer, view));
}

CQelPtr<CGfxBufferTexture> CGfxNullMasterContext::CreateBufferTexture(CGfxBuffer*)
{
    return CQelPtr<CGfxBufferTexture>(new CGfxBufferTexture);
}

CQelPtr<CGfxRWTexture> CGfxNullMasterContext::CreateRWTexture(CGfxRWBuffer*, const SGfxRWTextureView&)
{
    return CQelPtr<CGfxRWTexture>(new CGfxRWTexture(SGfxRWTextureView()));
}

CQelPtr<CGfxShaderState> CGfxNullMasterContext::CreateShaderState(const SGfxCreateShaderStateProperties&)
{
    return CQelPtr<CGfxShaderState>(new CGfxShaderState);
}

CQelPtr<CGfxSampler> CGfxNullMasterContext::CreateSampler(const SGfxSamplerProperties& properties)
{
    return CQelPtr<CGfxSampler>(new CGfxNullSampler(properties));
}

CQelPtr<CGfxFence> CGfxNullMasterContext::CreateFence()
{
    return CQelPtr<CGfxFence>(new CGfxFence);
}

CQelPtr<CGfxOcclusionQuery> CGfxNullMasterContext::CreateOcclusionQuery(int32_t kind)
{
    return CQelPtr<CGfxOcclusionQuery>(new CGfxOcclusionQuery(kind));
}

CQelPtr<CGfxTimeStamp> CGfxNullMasterContext::CreateTimeStamp()
{
    return CQelPtr<CGfxTimeStamp>(new CGfxTimeStamp);
}
