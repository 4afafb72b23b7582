// The device-independent front of one back-end render context, through which all drawing goes: it remembers what is
// bound and skips requests that change nothing, collects resource bindings in slot arrays and pushes only the dirty
// groups right before a draw, keeps pooled constant buffers for per-draw constants, counts render statistics and,
// at the end of each frame, deletes the GPU resources released during it after forgetting every binding to them.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_refcount.h"
#include "containers/qel_robin_hood_table.h"
#include "gfx_backend.h"
#include "gfx_named_index.h"

#include <cstdint>

class CGfxEffect;
class CGfxMasterContext;

// Primitive topology codes.
enum class EGfxPrimitiveTopology : int32_t
{
    PointList = 0,
    LineList = 1,
    LineListAdjacency = 2,
    LineStrip = 3,
    LineStripAdjacency = 4,
    TriangleList = 5,
    TriangleListAdjacency = 6,
    TriangleStrip = 7,
    TriangleStripAdjacency = 8,
    PatchList = 9,
    None = 10,
};

// Parts of an effect that ApplyShaderState applies.
constexpr int32_t GFX_APPLY_SHADERS = 1;  // programs and the effect's samplers
constexpr int32_t GFX_APPLY_BLEND = 2;
constexpr int32_t GFX_APPLY_DEPTH_STENCIL = 4;
constexpr int32_t GFX_APPLY_RASTERIZER = 8;
constexpr int32_t GFX_APPLY_TEXTURES = 16;
constexpr int32_t GFX_APPLY_ALL = 31;

// The primitives a draw of count vertices or indices makes: line list n/2, line strip n-1, triangle list n/3,
// triangle strip n-2, any other code n.
int32_t GetPrimitiveCount(EGfxPrimitiveTopology topology, int32_t count);

// The last frame's statistics of the main render context.
SGfxRenderStatistics GetLastFrameStatistics();

struct SGfxTextureRegion
{
    SGfxPosition3 m_Offset;
    SGfxSize3 m_Size;
};

// Constant buffers of one byte size: the ones not in use, and every one ever made (which keeps them alive).
struct SGfxConstantBufferPool
{
    CQelArray<CGfxConstantBuffer*> m_Free;
    CQelArray<CQelPtr<CGfxConstantBuffer>> m_Owned;
};

class CGfxRenderContext
{
public:
    // Owns the back-end render context.
    CGfxRenderContext(CGfxRenderContextInterface* backEnd, CGfxMasterContext* device);
    ~CGfxRenderContext();
    CGfxRenderContext(const CGfxRenderContext&) = delete;
    CGfxRenderContext& operator=(const CGfxRenderContext&) = delete;

    // The calling thread's current render context, or null.
    static CGfxRenderContext* GetCurrent();

    void SetRenderTargets(CGfxRenderTarget* const* targets, int32_t count, CGfxRenderTarget* depthTarget);
    void ClearRenderTarget(CGfxRenderTarget* target, const float color[4]);
    void ClearDepthStencil(CGfxRenderTarget* target, float depth, uint8_t stencil, int32_t flags);
    void SetViewports(const SGfxViewport* viewports, int32_t count);
    // One viewport over the whole target; nothing for a null target.
    void SetViewportToTarget(CGfxRenderTarget* target);
    void SetIndexBuffer(CGfxIndexBuffer* buffer);
    void SetPrimitiveTopology(EGfxPrimitiveTopology topology);
    // Null is the device's default state.
    void SetDepthStencilState(CGfxDepthStencilState* state, uint32_t stencilReference);
    // parts: the GFX_APPLY_ bits. Nothing for a null effect.
    void ApplyShaderState(CGfxEffect* effect, int32_t parts);
    void SetConstantBuffer(CGfxConstantBuffer* buffer, SQelNamedIndex<> index, int32_t offset);
    // Per-draw constants through a pooled buffer of the size.
    void SetConstantData(const void* data, int32_t size, SQelNamedIndex<> index, int32_t offset);
    // Textures from the slot of "QelTexture" plus first.
    void SetQelTextures(int32_t first, CGfxTexture* const* textures, int32_t count);
    void UpdateVertexBuffer(CGfxVertexBuffer* buffer, const void* data, uint32_t size);
    // Writes the pixels of the subresource record into the box at the offset; the pitches follow from the
    // texture's format and the box's width and height.
    void UpdateTexture(CGfxTexture* texture, const SGfxPixelBufferData& subresource, const SGfxPosition3& offset,
                       const SGfxSize3& size);
    void UpdateTextureRegion(CGfxTexture* texture, const SGfxTextureRegion& region,
                             const SGfxPixelBufferData& subresource);
    // Both subresources 0.
    void ResolveRenderTarget(CGfxTexture* destination, CGfxTexture* multisampledSource);
    void Draw(int32_t vertexCount, int32_t startVertex);
    void DrawIndexed(int32_t indexCount);
    void DrawIndexedInstanced(int32_t indicesPerInstance, int32_t instanceCount);
    void FlushDirtyBindings();
    void SetSwapChain(CGfxSwapChain* swapChain);
    void EndFrame(CGfxSwapChain* swapChain, int32_t flags);

    CGfxRenderContextInterface* GetBackEnd() const { return m_BackEnd; }
    CGfxMasterContext* GetDevice() const { return m_Device; }
    uint64_t GetEndedFrameCount() const { return m_EndedFrames; }

    // What is bound, for the code that inspects it.
    int32_t GetRenderTargetCount() const { return m_RenderTargetCount; }
    CGfxRenderTarget* GetRenderTarget(int32_t index) const;
    CGfxRenderTarget* GetDepthTarget() const { return m_DepthTarget; }
    CGfxIndexBuffer* GetIndexBuffer() const { return m_IndexBuffer; }
    CGfxBlendState* GetBlendState() const { return m_BlendState; }
    CGfxDepthStencilState* GetDepthStencilState() const { return m_DepthStencilState; }
    CGfxRasterizerState* GetRasterizerState() const { return m_RasterizerState; }
    CGfxEffect* GetEffect() const { return m_Effect; }
    EGfxPrimitiveTopology GetPrimitiveTopology() const { return m_Topology; }
    int32_t GetViewportCount() const { return m_ViewportCount; }
    const SGfxViewport& GetViewport(int32_t index) const { return m_Viewports[index]; }
    int32_t GetDirtyMask() const { return m_DirtyMask; }
    int32_t GetReapplyMask() const { return m_ReapplyMask; }
    CGfxConstantBuffer* GetConstantBufferSlot(int32_t slot) const { return m_ConstantBuffers[slot]; }
    CGfxTexture* GetTextureSlot(int32_t slot) const { return m_Textures[slot]; }
    CGfxSampler* GetSamplerSlot(int32_t slot) const { return m_Samplers[slot]; }
    CGfxRWTexture* GetRWTextureSlot(int32_t slot) const { return m_RWTextures[slot]; }
    CGfxBufferTexture* GetBufferTextureSlot(int32_t slot) const { return m_BufferTextures[slot]; }
    // Slots are plain pointers: the caller keeps the buffer texture alive until the end of the frame it is released.
    void SetBufferTextureSlot(int32_t slot, CGfxBufferTexture* texture);
    void SetRWTextureSlot(int32_t slot, CGfxRWTexture* texture);
    // Constant buffers of the pool of one size, every one ever made for it.
    int32_t GetPooledBufferCount(int32_t size) const;

private:
    // Zeroes the cached block: topology none, every binding group dirty.
    void ResetCachedState();
    void ForgetDoomedResources(const SGfxResourceDeletionLists& doomed);
    void CountStateRequest() { ++m_BackEnd->m_Statistics.m_StateRequests; }
    // Counts a draw of that many primitives and pushes the dirty binding groups.
    void PrepareDraw(int32_t primitives);
    void SetBlendState(CGfxBlendState* state);
    void SetRasterizerState(CGfxRasterizerState* state);
    CGfxConstantBuffer* TakePooledBuffer(int32_t size);

    // The cached block: zeroed by a reset.
    CGfxRenderTarget* m_RenderTargets[GFX_MAX_RENDER_TARGETS];
    int32_t m_RenderTargetCount;
    CGfxRenderTarget* m_DepthTarget;
    CGfxIndexBuffer* m_IndexBuffer;
    uint32_t m_IndexBufferOffset;
    CGfxBlendState* m_BlendState;
    float m_BlendFactor[4];
    uint32_t m_SampleMask;
    CGfxDepthStencilState* m_DepthStencilState;
    uint32_t m_StencilReference;
    CGfxRasterizerState* m_RasterizerState;
    CGfxEffect* m_Effect;
    int32_t m_AppliedParts;
    int32_t m_ReapplyMask;
    EGfxPrimitiveTopology m_Topology;
    int32_t m_ControlPoints;
    SGfxViewport m_Viewports[GFX_MAX_VIEWPORTS];
    int32_t m_ViewportCount;
    SGfxScissorRect m_ScissorRects[GFX_MAX_VIEWPORTS];
    int32_t m_DirtyMask;
    // The slots.
    CGfxConstantBuffer* m_ConstantBuffers[GFX_CONSTANT_BUFFER_SLOTS];
    CGfxTexture* m_Textures[GFX_TEXTURE_SLOTS];
    CGfxSampler* m_Samplers[GFX_SAMPLER_SLOTS];
    CGfxRWTexture* m_RWTextures[GFX_RW_TEXTURE_SLOTS];
    CGfxBufferTexture* m_BufferTextures[GFX_BUFFER_TEXTURE_SLOTS];

    CGfxRenderContextInterface* m_BackEnd;
    CGfxMasterContext* m_Device;
    CQelUnorderedMap<int32_t, SGfxConstantBufferPool> m_ConstantPools;
    CGfxConstantBuffer* m_PooledInUse[GFX_CONSTANT_BUFFER_SLOTS] = {};
    bool m_PoolFailureLogged = false;
    uint64_t m_EndedFrames = 0;
};
