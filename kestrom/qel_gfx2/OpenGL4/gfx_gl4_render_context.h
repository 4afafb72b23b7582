// The OpenGL 4 command interface. It keeps a shadow of the GL state it sets (blending, depth and stencil,
// rasterizer, blend colour, sample mask, texture and sampler units, uniform blocks, framebuffer attachments) and
// skips calls that change nothing; temporary binds for uploads and copies are undone instead. Rendering goes
// through five framebuffers of its own, and vertex input is programmed into the shader state's vertex array just
// before a draw, when something changed.
#pragma once

#include "OpenGL4/gfx_gl4_states.h"
#include "containers/qel_refcount.h"
#include "gfx_backend.h"

#include <cstdint>

class CGfxEffect;
class CGfxGL4MasterContext;
class CGfxGL4ShaderState;
class CGfxGL4SwapChain;
struct SGfxGL4Context;

// A query name of its own, made in the context that writes it first (query objects are not shared).
class CGfxGL4TimeStamp : public CGfxTimeStamp
{
public:
    ~CGfxGL4TimeStamp() override;
    uint32_t m_Query = 0;
    SGfxGL4Context* m_Context = nullptr;
    bool m_Written = false;
};

// The colour or depth attachment a framebuffer holds.
struct SGfxGL4Attachment
{
    CGfxPixelBuffer* m_PixelBuffer = nullptr;
    uint32_t m_Target = 0;
    int32_t m_View[4] = {};
};

struct SGfxGL4FramebufferShadow
{
    SGfxGL4Attachment m_Colors[GFX_MAX_RENDER_TARGETS];
    int32_t m_ColorCount = 0;
    SGfxGL4Attachment m_Depth;
    uint32_t m_DepthPoint = 0;
};

struct SGfxGL4DepthStencilShadow
{
    bool m_DepthTest = false;
    bool m_DepthWrite = false;
    bool m_StencilTest = false;
    uint8_t m_StencilReadMask = 0;
    uint8_t m_StencilWriteMask = 0;
    uint32_t m_DepthFunction = 0;
    uint32_t m_StencilReference = 0;
    uint32_t m_Front[4] = {};
    uint32_t m_Back[4] = {};
};

class CGfxGL4RenderContext : public CGfxRenderContextInterface
{
public:
    enum EFramebuffer : int32_t
    {
        FRAMEBUFFER_TARGET = 0,
        FRAMEBUFFER_CLEAR = 1,
        FRAMEBUFFER_RESOLVE_SOURCE = 2,
        FRAMEBUFFER_RESOLVE_DESTINATION = 3,
        FRAMEBUFFER_COPY = 4,
        FRAMEBUFFER_COUNT = 5,
    };

    explicit CGfxGL4RenderContext(CGfxGL4MasterContext* master);
    ~CGfxGL4RenderContext() override;

    // The one live GL4 render context, which the swap chains present through.
    static CGfxGL4RenderContext* GetLive();

    void SetRenderTargets(CGfxRenderTarget* const* targets, int32_t count, CGfxRenderTarget* depthTarget) override;
    void ClearRenderTarget(CGfxRenderTarget* target, const float color[4]) override;
    void ClearDepthStencil(CGfxRenderTarget* target, float depth, uint8_t stencil, int32_t flags) override;
    void SetVertexBuffers(int32_t firstSlot, CGfxVertexBuffer* const* buffers, int32_t count, const uint32_t* offsets,
                          const uint32_t* strides) override;
    void SetIndexBuffer(CGfxIndexBuffer* buffer, uint32_t offset) override;
    void SetPrimitiveTopology(int32_t topology, int32_t controlPoints) override;
    void SetConstantBuffers(CGfxShaderState* bindingTable, CGfxConstantBuffer* const* buffers) override;
    void SetTextures(CGfxShaderState* bindingTable, CGfxTexture* const* textures) override;
    void SetRWTextures(CGfxShaderState* bindingTable, CGfxRWTexture* const* textures) override {}
    void SetSamplers(CGfxShaderState* bindingTable, CGfxSampler* const* samplers) override;
    void SetBufferTextures(CGfxShaderState* bindingTable, CGfxBufferTexture* const* textures) override;
    void SetBlendState(CGfxBlendState* state, const float blendFactor[4], uint32_t sampleMask) override;
    void SetDepthStencilState(CGfxDepthStencilState* state, uint32_t stencilReference) override;
    void SetRasterizerState(CGfxRasterizerState* state) override;
    void SetViewports(const SGfxViewport* viewports, int32_t count) override;
    void SetScissorRects(const SGfxScissorRect* rectangles, int32_t count) override;
    void SetShaderState(CGfxShaderState* state) override;
    void UpdateVertexBuffer(CGfxVertexBuffer* buffer, const void* data, uint32_t size,
                            uint32_t destinationOffset) override;
    void UpdateIndexBuffer(CGfxIndexBuffer* buffer, const void* data, uint32_t size,
                           uint32_t destinationOffset) override;
    void UpdateConstantBuffer(CGfxConstantBuffer* buffer, const void* data, uint32_t size) override;
    void UpdateBuffer(CGfxBuffer* buffer, const void* data, uint32_t size, uint32_t destinationOffset) override;
    void* MapVertexBuffer(CGfxVertexBuffer* buffer, uint32_t offset, uint32_t size, EGfxMapMode mode,
                          int32_t flags) override;
    bool UnmapVertexBuffer(CGfxVertexBuffer* buffer) override;
    void* MapIndexBuffer(CGfxIndexBuffer* buffer, uint32_t offset, uint32_t size, EGfxMapMode mode,
                         int32_t flags) override;
    bool UnmapIndexBuffer(CGfxIndexBuffer* buffer) override;
    void* MapRWBuffer(CGfxRWBuffer* buffer, uint32_t offset, uint32_t size, EGfxMapMode mode, int32_t flags) override
    {
        return nullptr;
    }
    bool UnmapRWBuffer(CGfxRWBuffer* buffer) override { return false; }
    void* MapBuffer(CGfxBuffer* buffer, uint32_t offset, uint32_t size, EGfxMapMode mode, int32_t flags) override;
    bool UnmapBuffer(CGfxBuffer* buffer) override;
    void CopyVertexBufferRegion(CGfxVertexBuffer* destination, CGfxVertexBuffer* source, uint32_t size,
                                uint32_t destinationOffset, uint32_t sourceOffset) override;
    void CopyIndexBufferRegion(CGfxIndexBuffer* destination, CGfxIndexBuffer* source, uint32_t size,
                               uint32_t destinationOffset, uint32_t sourceOffset) override;
    void CopyRWBufferRegion(CGfxRWBuffer* destination, CGfxRWBuffer* source, uint32_t size, uint32_t destinationOffset,
                            uint32_t sourceOffset) override
    {
    }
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
    void Dispatch(uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) override {}
    void IssueFence(CGfxFence* fence) override {}
    bool IsFenceSignalled(CGfxFence* fence) override { return false; }
    void WaitForFence(CGfxFence* fence) override {}
    void BeginOcclusionQuery(CGfxOcclusionQuery* query) override {}
    void EndOcclusionQuery(CGfxOcclusionQuery* query) override {}
    EGfxQueryResult GetOcclusionQueryResult(CGfxOcclusionQuery* query, uint64_t& samples, bool wait) override
    {
        return EGfxQueryResult::Failed;
    }
    void BeginPredication(CGfxOcclusionQuery* query, bool value) override {}
    void EndPredication() override {}
    void WriteTimeStamp(CGfxTimeStamp* timeStamp) override;
    EGfxQueryResult GetTimeStampResult(CGfxTimeStamp* timeStamp, uint64_t& ticks, uint64_t& ticksPerSecond,
                                       bool wait) override;
    void UnbindDeletedResources(const SGfxResourceDeletionLists& doomed) override;
    void EndFrame(CGfxSwapChain* swapChain, int32_t flags) override {}
    // Makes the swap chain's context current on the calling thread (its framebuffers are made there on first use)
    // and forces the default states; null lets the context go.
    void SetSwapChain(CGfxSwapChain* swapChain) override;

    // The full-screen triangle and the blit effect, once.
    void CreateBlitResources();
    // Draws the swap chain's picture into its window (after a resolve when it is multisampled).
    void BlitToWindow(CGfxGL4SwapChain& swapChain);

    // For tests: the framebuffer names and the context they belong to.
    uint32_t GetFramebuffer(EFramebuffer framebuffer) const { return m_Framebuffers[framebuffer]; }
    SGfxGL4Context* GetObjectsContext() const { return m_ObjectsContext; }
    const SGfxGL4BlendShadow& GetBlendShadow() const { return m_Blend; }
    const SGfxGL4RasterizerShadow& GetRasterizerShadow() const { return m_Rasterizer; }

private:
    struct SAttachRequest
    {
        CGfxPixelBuffer* m_PixelBuffer;
        const SGfxRenderTargetView* m_View;
    };
    struct SStream
    {
        CGfxVertexBuffer* m_Buffer = nullptr;
        int32_t m_Offset = 0;
        int32_t m_Stride = 0;
    };

    void CountCall(const char* name) { CountGLCall(m_Statistics.m_StateChanges, name); }
    // The framebuffers and the scratch buffer of the current context, made when it has none.
    void EnsureContextObjects();
    // Deletes them when their context is current here.
    void DeleteContextObjects();
    // Forces every shadowed state to the master's defaults.
    void Reset();
    void ResetShadows();
    // Texture units, samplers, uniform blocks, program and vertex input as unknown: the next use sets them.
    void ForgetBindings();
    void Attach(uint32_t target, SGfxGL4FramebufferShadow& shadow, const SAttachRequest* colors, int32_t count,
                const SAttachRequest* depth);
    void AttachColor(uint32_t target, SGfxGL4Attachment& shadow, int32_t index, const SAttachRequest& request);
    void DetachDepth(uint32_t target, SGfxGL4FramebufferShadow& shadow);
    void ApplyDepthStencil(CGfxDepthStencilState* state, uint32_t reference, bool forced);
    void SetBlendColorAndMask(const float factor[4], uint32_t sampleMask, bool forced);
    void BindTextureUnit(int32_t unit, uint32_t target, uint32_t name);
    void PrepareVertexInput(uint32_t startInstance);
    void* MapGLBuffer(uint32_t target, uint32_t name, uint32_t offset, uint32_t size, EGfxMapMode mode);
    bool UnmapGLBuffer(uint32_t target, uint32_t name);
    void UpdateGLBuffer(uint32_t target, uint32_t name, const void* data, uint32_t size, uint32_t offset);
    void CopyGLBuffer(uint32_t destination, uint32_t source, uint32_t size, uint32_t destinationOffset,
                      uint32_t sourceOffset);

    CGfxGL4MasterContext* m_Master;
    uint32_t m_Framebuffers[FRAMEBUFFER_COUNT] = {};
    uint32_t m_ScratchBuffer = 0;
    bool m_ScratchMapped = false;
    SGfxGL4Context* m_ObjectsContext = nullptr;

    CGfxRenderTarget* m_Targets[GFX_MAX_RENDER_TARGETS] = {};
    int32_t m_TargetCount = 0;
    CGfxRenderTarget* m_DepthTarget = nullptr;
    SGfxGL4FramebufferShadow m_Attachments[FRAMEBUFFER_COUNT];

    bool m_VertexInputDirty = true;
    SStream m_Streams[16];
    CGfxGL4ShaderState* m_ShaderState = nullptr;
    uint32_t m_PrimitiveMode;
    CGfxIndexBuffer* m_IndexBuffer = nullptr;
    int32_t m_IndexOffset = 0;

    SGfxGL4BlendShadow m_Blend;
    float m_BlendColor[4];
    uint32_t m_SampleMask = 0;
    SGfxGL4DepthStencilShadow m_DepthStencil;
    SGfxGL4RasterizerShadow m_Rasterizer;
    // Texture units, sampler units and uniform block bindings as last set here; 0xFFFFFFFF is unknown.
    int32_t m_ActiveUnit = -1;
    uint32_t m_UnitTextures[GFX_TEXTURE_SLOTS];
    uint32_t m_UnitSamplers[GFX_TEXTURE_SLOTS];
    uint32_t m_UniformBlocks[GFX_CONSTANT_BUFFER_SLOTS];
    uint32_t m_Program = 0xFFFFFFFFu;

    CQelPtr<CGfxVertexBuffer> m_BlitVertexBuffer;
    CQelPtr<CGfxEffect> m_BlitEffect;
};
