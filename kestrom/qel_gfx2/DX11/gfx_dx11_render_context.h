// The Direct3D 11 render context: the 57 operations through which the device-independent render context binds,
// updates, copies, draws and queries, turned into calls on the device's immediate context. Binding lists are
// assembled in fixed arrays, short constant uploads go through a 64 KiB scratch block, and the disjoint intervals
// that time stamps need are pooled and reused.
#pragma once

#include "DX11/gfx_dx11_queries.h"
#include "containers/qel_array.h"
#include "gfx_backend.h"

#include <cstdint>

class CGfxDX11MasterContext;
class CGfxDX11Shader;
class CGfxDX11ShaderState;
namespace NDx11Standin
{
class CDeviceContext;
class CInputLayout;
}  // namespace NDx11Standin

constexpr int32_t GFX_DX11_UPLOAD_SCRATCH_BYTES = 65536;

class CGfxDX11RenderContext : public CGfxRenderContextInterface
{
public:
    // Neither is owned.
    CGfxDX11RenderContext(CGfxDX11MasterContext* master, NDx11Standin::CDeviceContext* context);
    ~CGfxDX11RenderContext() override;

    void SetRenderTargets(CGfxRenderTarget* const* targets, int32_t count, CGfxRenderTarget* depthTarget) override;
    void ClearRenderTarget(CGfxRenderTarget* target, const float color[4]) override;
    void ClearDepthStencil(CGfxRenderTarget* target, float depth, uint8_t stencil, int32_t flags) override;
    // A null offset array binds at offset 0, a null stride array with each buffer's own stride.
    void SetVertexBuffers(int32_t firstSlot, CGfxVertexBuffer* const* buffers, int32_t count, const uint32_t* offsets,
                          const uint32_t* strides) override;
    void SetIndexBuffer(CGfxIndexBuffer* buffer, uint32_t offset) override;
    void SetPrimitiveTopology(int32_t topology, int32_t controlPoints) override;
    void SetConstantBuffers(CGfxShaderState* bindingTable, CGfxConstantBuffer* const* buffers) override;
    void SetTextures(CGfxShaderState* bindingTable, CGfxTexture* const* textures) override;
    // The compute stage only.
    void SetRWTextures(CGfxShaderState* bindingTable, CGfxRWTexture* const* textures) override;
    void SetSamplers(CGfxShaderState* bindingTable, CGfxSampler* const* samplers) override;
    void SetBufferTextures(CGfxShaderState* bindingTable, CGfxBufferTexture* const* textures) override;
    void SetBlendState(CGfxBlendState* state, const float blendFactor[4], uint32_t sampleMask) override;
    void SetDepthStencilState(CGfxDepthStencilState* state, uint32_t stencilReference) override;
    void SetRasterizerState(CGfxRasterizerState* state) override;
    void SetViewports(const SGfxViewport* viewports, int32_t count) override;
    void SetScissorRects(const SGfxScissorRect* rectangles, int32_t count) override;
    // Sets only the stages and the input layout that change.
    void SetShaderState(CGfxShaderState* state) override;
    void UpdateVertexBuffer(CGfxVertexBuffer* buffer, const void* data, uint32_t size,
                            uint32_t destinationOffset) override;
    void UpdateIndexBuffer(CGfxIndexBuffer* buffer, const void* data, uint32_t size,
                           uint32_t destinationOffset) override;
    // The device replaces a constant buffer whole: a shorter upload goes through the scratch block.
    void UpdateConstantBuffer(CGfxConstantBuffer* buffer, const void* data, uint32_t size) override;
    void UpdateBuffer(CGfxBuffer* buffer, const void* data, uint32_t size, uint32_t destinationOffset) override;
    void* MapVertexBuffer(CGfxVertexBuffer* buffer, uint32_t offset, uint32_t size, EGfxMapMode mode,
                          int32_t flags) override;
    bool UnmapVertexBuffer(CGfxVertexBuffer* buffer) override;
    void* MapIndexBuffer(CGfxIndexBuffer* buffer, uint32_t offset, uint32_t size, EGfxMapMode mode,
                         int32_t flags) override;
    bool UnmapIndexBuffer(CGfxIndexBuffer* buffer) override;
    void* MapRWBuffer(CGfxRWBuffer* buffer, uint32_t offset, uint32_t size, EGfxMapMode mode, int32_t flags) override;
    bool UnmapRWBuffer(CGfxRWBuffer* buffer) override;
    void* MapBuffer(CGfxBuffer* buffer, uint32_t offset, uint32_t size, EGfxMapMode mode, int32_t flags) override;
    bool UnmapBuffer(CGfxBuffer* buffer) override;
    void CopyVertexBufferRegion(CGfxVertexBuffer* destination, CGfxVertexBuffer* source, uint32_t size,
                                uint32_t destinationOffset, uint32_t sourceOffset) override;
    void CopyIndexBufferRegion(CGfxIndexBuffer* destination, CGfxIndexBuffer* source, uint32_t size,
                               uint32_t destinationOffset, uint32_t sourceOffset) override;
    void CopyRWBufferRegion(CGfxRWBuffer* destination, CGfxRWBuffer* source, uint32_t size, uint32_t destinationOffset,
                            uint32_t sourceOffset) override;
    void UpdateTexture(CGfxTexture* texture, const SGfxPixelBufferData& subresource, const SGfxPosition3& offset,
                       const SGfxSize3& size, uint32_t rowPitch, uint32_t slicePitch) override;
    SGfxMappedSubresource MapTexture(CGfxTexture* texture, EGfxMapMode mode, int32_t subresource,
                                     int32_t flags) override;
    void UnmapTexture(CGfxTexture* texture, int32_t subresource) override;
    void CopyTextureRegion(CGfxTexture* destination, const SGfxPosition3& destinationPosition,
                           int32_t destinationSubresource, CGfxTexture* source, const SGfxPosition3& sourcePosition,
                           int32_t sourceSubresource, const SGfxSize3& size) override;
    void CopyTexture(CGfxTexture* destination, CGfxTexture* source) override;
    void ResolveTexture(CGfxTexture* destination, int32_t destinationSubresource, CGfxTexture* source,
                        int32_t sourceSubresource) override;
    void Draw(uint32_t vertexCount, uint32_t startVertex) override;
    void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) override;
    void DrawInstanced(uint32_t verticesPerInstance, uint32_t instanceCount, uint32_t startVertex,
                       uint32_t startInstance) override;
    void DrawIndexedInstanced(uint32_t indicesPerInstance, uint32_t instanceCount, uint32_t startIndex,
                              int32_t baseVertex, uint32_t startInstance) override;
    void Dispatch(uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) override;
    void IssueFence(CGfxFence* fence) override;
    bool IsFenceSignalled(CGfxFence* fence) override;
    // Yields while the flushed poll reports the fence pending.
    void WaitForFence(CGfxFence* fence) override;
    void BeginOcclusionQuery(CGfxOcclusionQuery* query) override;
    void EndOcclusionQuery(CGfxOcclusionQuery* query) override;
    EGfxQueryResult GetOcclusionQueryResult(CGfxOcclusionQuery* query, uint64_t& samples, bool wait) override;
    void BeginPredication(CGfxOcclusionQuery* query, bool value) override;
    void EndPredication() override;
    // Inside the frame's disjoint interval, begun by the frame's first time stamp.
    void WriteTimeStamp(CGfxTimeStamp* timeStamp) override;
    // Not ready until the time stamp's frame ended; failed for a disjoint frame or a time stamp without interval.
    EGfxQueryResult GetTimeStampResult(CGfxTimeStamp* timeStamp, uint64_t& ticks, uint64_t& ticksPerSecond,
                                       bool wait) override;
    // Forgets the bound shader state and its stages when the state is among the doomed.
    void UnbindDeletedResources(const SGfxResourceDeletionLists& doomed) override;
    // Ends the frame's disjoint interval.
    void EndFrame(CGfxSwapChain* swapChain, int32_t flags) override;
    void SetSwapChain(CGfxSwapChain* swapChain) override {}

    // For the code that inspects the context.
    const uint8_t* GetUploadScratch() const { return m_UploadScratch; }
    CGfxDX11TimeStampDisjoint* GetCurrentInterval() const { return m_CurrentInterval.Get(); }
    const CQelArray<CQelPtr<CGfxDX11TimeStampDisjoint>>& GetIntervalPool() const { return m_IntervalPool; }
    CGfxDX11ShaderState* GetShaderState() const { return m_ShaderState; }

private:
    // The current interval, or a free pooled one begun, or a new one begun; null when none could be made.
    CGfxDX11TimeStampDisjoint* GetFrameInterval();
    void* MapNativeBuffer(NDx11Standin::CBuffer* buffer, uint32_t offset, EGfxMapMode mode, int32_t flags);
    void CopyNativeBufferRegion(NDx11Standin::CBuffer* destination, NDx11Standin::CBuffer* source, uint32_t size,
                                uint32_t destinationOffset, uint32_t sourceOffset);
    void UpdateNativeBuffer(NDx11Standin::CBuffer* buffer, const void* data, uint32_t size, uint32_t offset);

    CGfxDX11MasterContext* m_Master;
    NDx11Standin::CDeviceContext* m_Context;
    CGfxDX11ShaderState* m_ShaderState = nullptr;
    CGfxDX11Shader* m_StageShaders[3] = {};
    NDx11Standin::CInputLayout* m_InputLayout = nullptr;
    uint8_t* m_UploadScratch;
    CQelPtr<CGfxDX11TimeStampDisjoint> m_CurrentInterval;
    // Every interval this context made; one whose only reference is the pool's is free.
    CQelArray<CQelPtr<CGfxDX11TimeStampDisjoint>> m_IntervalPool;
};
