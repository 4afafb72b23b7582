// The back end of a program without graphics: every resource can be created and kept, with the description it was
// made from, every render-context call is accepted, and nothing is drawn. The code above the back end runs
// unchanged.
#pragma once

#include "gfx_backend.h"

class CGfxNullMasterContext : public CGfxMasterContextInterface
{
public:
    CGfxRenderContextInterface* CreateRenderContext() override;
    bool Init(const SGfxDeviceSetup& setup) override { return true; }
    void Shutdown() override {}
    CQelPtr<CGfxSwapChain> CreateSwapChain(const SGfxSwapChainProperties& properties) override;
    CQelPtr<CGfxBlendState> CreateBlendState(const SGfxBlendStateProperties& properties) override;
    CQelPtr<CGfxDepthStencilState> CreateDepthStencilState(const SGfxDepthStencilStateProperties& properties) override;
    CQelPtr<CGfxRasterizerState> CreateRasterizerState(const SGfxRasterizerStateProperties& properties) override;
    // The initial data of every buffer is ignored.
    CQelPtr<CGfxVertexBuffer> CreateVertexBuffer(const SGfxVertexBufferProperties& properties, const void* data,
                                                 int32_t dataSize) override;
    CQelPtr<CGfxIndexBuffer> CreateIndexBuffer(const SGfxIndexBufferProperties& properties, const void* data,
                                               int32_t dataSize) override;
    CQelPtr<CGfxConstantBuffer> CreateConstantBuffer(const SGfxConstantBufferProperties& properties, const void* data,
                                                     int32_t dataSize) override;
    CQelPtr<CGfxRWBuffer> CreateRWBuffer(const SGfxRWBufferProperties& properties, const void* data,
                                         int32_t dataSize) override;
    CQelPtr<CGfxBuffer> CreateBuffer(const SGfxBufferProperties& properties, const void* data,
                                     int32_t dataSize) override;
    CQelPtr<CGfxPixelBuffer> CreatePixelBuffer(const SGfxPixelBufferProperties& properties,
                                               const SGfxPixelBufferData* data, int32_t dataCount) override;
    CQelPtr<CGfxRenderTarget> CreateRenderTarget(CGfxPixelBuffer* pixelBuffer,
                                                 const SGfxRenderTargetView& view) override;
    CQelPtr<CGfxTexture> CreateTexture(CGfxPixelBuffer* pixelBuffer, const SGfxTextureView& view) override;
    CQelPtr<CGfxBufferTexture> CreateBufferTexture(CGfxBuffer* buffer) override;
    CQelPtr<CGfxRWTexture> CreateRWTexture(CGfxRWBuffer* buffer, const SGfxRWTextureView& view) override;
    void ClearShaderDefinesCache() override {}
    CQelPtr<CGfxShaderState> CreateShaderState(const SGfxCreateShaderStateProperties& properties) override;
    CQelPtr<CGfxSampler> CreateSampler(const SGfxSamplerProperties& properties) override;
    CQelPtr<CGfxFence> CreateFence() override;
    CQelPtr<CGfxOcclusionQuery> CreateOcclusionQuery(int32_t kind) override;
    CQelPtr<CGfxTimeStamp> CreateTimeStamp() override;
    // The device keeps its initial capabilities.
    void GetCapabilities(SGfxCapabilities& capabilities) override {}
};

// The pixel buffer of a swap chain's back buffer: its size (negative sizes taken as 0) and its colour format, one
// sample, plain 2D.
SGfxPixelBufferProperties GetSwapChainPixels(const SGfxSwapChainProperties& properties);
// A pixel buffer of the back end without data and a render target over all of it; the target keeps the buffer.
CQelPtr<CGfxRenderTarget> CreateTargetWithPixels(CGfxMasterContextInterface& backEnd,
                                                 const SGfxPixelBufferProperties& pixels);

// Every operation does nothing: Map gives null, Unmap true, fences are signalled and queries fail.
class CGfxNullRenderContext : public CGfxRenderContextInterface
{
public:
    void SetRenderTargets(CGfxRenderTarget* const* targets, int32_t count, CGfxRenderTarget* depthTarget) override {}
    void ClearRenderTarget(CGfxRenderTarget* target, const float color[4]) override {}
    void ClearDepthStencil(CGfxRenderTarget* target, float depth, uint8_t stencil, int32_t flags) override {}
    void SetVertexBuffers(int32_t firstSlot, CGfxVertexBuffer* const* buffers, int32_t count, const uint32_t* offsets,
                          const uint32_t* strides) override
    {
    }
    void SetIndexBuffer(CGfxIndexBuffer* buffer, uint32_t offset) override {}
    void SetPrimitiveTopology(int32_t topology, int32_t controlPoints) override {}
    void SetConstantBuffers(CGfxShaderState* bindingTable, CGfxConstantBuffer* const* buffers) override {}
    void SetTextures(CGfxShaderState* bindingTable, CGfxTexture* const* textures) override {}
    void SetRWTextures(CGfxShaderState* bindingTable, CGfxRWTexture* const* textures) override {}
    void SetSamplers(CGfxShaderState* bindingTable, CGfxSampler* const* samplers) override {}
    void SetBufferTextures(CGfxShaderState* bindingTable, CGfxBufferTexture* const* textures) override {}
    void SetBlendState(CGfxBlendState* state, const float blendFactor[4], uint32_t sampleMask) override {}
    void SetDepthStencilState(CGfxDepthStencilState* state, uint32_t stencilReference) override {}
    void SetRasterizerState(CGfxRasterizerState* state) override {}
    void SetViewports(const SGfxViewport* viewports, int32_t count) override {}
    void SetScissorRects(const SGfxScissorRect* rectangles, int32_t count) override {}
    void SetShaderState(CGfxShaderState* state) override {}
    void UpdateVertexBuffer(CGfxVertexBuffer* buffer, const void* data, uint32_t size,
                            uint32_t destinationOffset) override
    {
    }
    void UpdateIndexBuffer(CGfxIndexBuffer* buffer, const void* data, uint32_t size,
                           uint32_t destinationOffset) override
    {
    }
    void UpdateConstantBuffer(CGfxConstantBuffer* buffer, const void* data, uint32_t size) override {}
    void UpdateBuffer(CGfxBuffer* buffer, const void* data, uint32_t size, uint32_t destinationOffset) override {}
    void* MapVertexBuffer(CGfxVertexBuffer* buffer, uint32_t offset, uint32_t size, EGfxMapMode mode,
                          int32_t flags) override
    {
        return nullptr;
    }
    bool UnmapVertexBuffer(CGfxVertexBuffer* buffer) override { return true; }
    void* MapIndexBuffer(CGfxIndexBuffer* buffer, uint32_t offset, uint32_t size, EGfxMapMode mode,
                         int32_t flags) override
    {
        return nullptr;
    }
    bool UnmapIndexBuffer(CGfxIndexBuffer* buffer) override { return true; }
    void* MapRWBuffer(CGfxRWBuffer* buffer, uint32_t offset, uint32_t size, EGfxMapMode mode, int32_t flags) override
    {
        return nullptr;
    }
    bool UnmapRWBuffer(CGfxRWBuffer* buffer) override { return true; }
    void* MapBuffer(CGfxBuffer* buffer, uint32_t offset, uint32_t size, EGfxMapMode mode, int32_t flags) override
    {
        return nullptr;
    }
    bool UnmapBuffer(CGfxBuffer* buffer) override { return true; }
    void CopyVertexBufferRegion(CGfxVertexBuffer* destination, CGfxVertexBuffer* source, uint32_t size,
                                uint32_t destinationOffset, uint32_t sourceOffset) override
    {
    }
    void CopyIndexBufferRegion(CGfxIndexBuffer* destination, CGfxIndexBuffer* source, uint32_t size,
                               uint32_t destinationOffset, uint32_t sourceOffset) override
    {
    }
    void CopyRWBufferRegion(CGfxRWBuffer* destination, CGfxRWBuffer* source, uint32_t size, uint32_t destinationOffset,
                            uint32_t sourceOffset) override
    {
    }
    void UpdateTexture(CGfxTexture* texture, const SGfxPixelBufferData& subresource, const SGfxPosition3& offset,
                       const SGfxSize3& size, uint32_t rowPitch, uint32_t slicePitch) override
    {
    }
    SGfxMappedSubresource MapTexture(CGfxTexture* texture, EGfxMapMode mode, int32_t subresource,
                                     int32_t flags) override
    {
        return SGfxMappedSubresource();
    }
    void UnmapTexture(CGfxTexture* texture, int32_t subresource) override {}
    void CopyTextureRegion(CGfxTexture* destination, const SGfxPosition3& destinationPosition,
                           int32_t destinationSubresource, CGfxTexture* source, const SGfxPosition3& sourcePosition,
                           int32_t sourceSubresource, const SGfxSize3& size) override
    {
    }
    void CopyTexture(CGfxTexture* destination, CGfxTexture* source) override {}
    void ResolveTexture(CGfxTexture* destination, int32_t destinationSubresource, CGfxTexture* source,
                        int32_t sourceSubresource) override
    {
    }
    void Draw(uint32_t vertexCount, uint32_t startVertex) override {}
    void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) override {}
    void DrawInstanced(uint32_t verticesPerInstance, uint32_t instanceCount, uint32_t startVertex,
                       uint32_t startInstance) override
    {
    }
    void DrawIndexedInstanced(uint32_t indicesPerInstance, uint32_t instanceCount, uint32_t startIndex,
                              int32_t baseVertex, uint32_t startInstance) override
    {
    }
    void Dispatch(uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) override {}
    void IssueFence(CGfxFence* fence) override {}
    bool IsFenceSignalled(CGfxFence* fence) override { return true; }
    void WaitForFence(CGfxFence* fence) override {}
    void BeginOcclusionQuery(CGfxOcclusionQuery* query) override {}
    void EndOcclusionQuery(CGfxOcclusionQuery* query) override {}
    EGfxQueryResult GetOcclusionQueryResult(CGfxOcclusionQuery* query, uint64_t& samples, bool wait) override
    {
        return EGfxQueryResult::Failed;
    }
    void BeginPredication(CGfxOcclusionQuery* query, bool value) override {}
    void EndPredication() override {}
    void WriteTimeStamp(CGfxTimeStamp* timeStamp) override {}
    EGfxQueryResult GetTimeStampResult(CGfxTimeStamp* timeStamp, uint64_t& ticks, uint64_t& ticksPerSecond,
                                       bool wait) override
    {
        return EGfxQueryResult::Failed;
    }
    void UnbindDeletedResources(const SGfxResourceDeletionLists& doomed) override {}
    void EndFrame(CGfxSwapChain* swapChain, int32_t flags) override {}
    void SetSwapChain(CGfxSwapChain* swapChain) override {}
};

// Keeps its description and the one back-buffer target in both target references.
class CGfxNullSwapChain : public CGfxSwapChain
{
public:
    CGfxNullSwapChain(const SGfxSwapChainProperties& properties, CGfxRenderTarget* backBuffer);
    bool Recreate(const SGfxSwapChainProperties& properties) override { return true; }
    bool Present() override { return true; }
};

class CGfxNullRenderTarget : public CGfxRenderTarget
{
public:
    using CGfxRenderTarget::CGfxRenderTarget;
};

class CGfxNullTexture : public CGfxTexture
{
public:
    using CGfxTexture::CGfxTexture;
    void Swap(CGfxTexture& other) override {}
};

class CGfxNullSampler : public CGfxSampler
{
public:
    using CGfxSampler::CGfxSampler;
    void Swap(CGfxSampler& other) override {}
};
