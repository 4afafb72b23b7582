// The three interfaces a rendering back end implements: its device (resource creation and render contexts), its
// command interface (binding, clearing, uploads, draws, queries) and, in gfx_resources.h, its window surface.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_refcount.h"
#include "gfx_render_type.h"
#include "gfx_resources.h"

#include <cstdint>

struct SDL_Window;
class CGfxRenderContextInterface;

// What the device is set up with.
struct SGfxDeviceSetup
{
    EGfxRenderType m_RenderType = GFX_RENDER_TYPE_NULL;
    SDL_Window* m_Window = nullptr;
    int32_t m_AdapterIndex = -1;  // the setting "SETTING_GRAPHICS_DEVICE"; -1 is the default adapter
};

struct SGfxMultisampleMode
{
    int32_t m_SampleCount = 0;
    int32_t m_QualityLevels = 0;
};

// Binding groups of the render context.
constexpr int32_t GFX_BIND_GROUP_CONSTANT_BUFFERS = 1;
constexpr int32_t GFX_BIND_GROUP_TEXTURES = 2;
constexpr int32_t GFX_BIND_GROUP_SAMPLERS = 4;
constexpr int32_t GFX_BIND_GROUP_RW_TEXTURES = 8;
constexpr int32_t GFX_BIND_GROUP_BUFFER_TEXTURES = 16;
constexpr int32_t GFX_BIND_GROUP_ALL = 31;

struct SGfxCapabilities
{
    int32_t m_MaxTextureSize = 0;
    int32_t m_MaxAnisotropy = 0;
    int32_t m_Vendor = 0;  // EGfxVendor
    CQelArray<SGfxMultisampleMode> m_MultisampleModes;
    // Each swap chain carries its own context, so the cached state is lost on a switch.
    bool m_StateLostOnSwapChainSwitch = false;
    // Binding groups whose change makes the sampler group be pushed again.
    int32_t m_SamplerRebindMask = GFX_BIND_GROUP_SAMPLERS;
};

// The back end's device. Creation results are new references, or empty after the back end logged its failure.
class CGfxMasterContextInterface
{
public:
    virtual ~CGfxMasterContextInterface() = default;
    // Owned by the caller.
    virtual CGfxRenderContextInterface* CreateRenderContext() = 0;
    virtual bool Init(const SGfxDeviceSetup& setup) = 0;
    virtual void Shutdown() = 0;
    virtual CQelPtr<CGfxSwapChain> CreateSwapChain(const SGfxSwapChainProperties& properties) = 0;
    virtual CQelPtr<CGfxBlendState> CreateBlendState(const SGfxBlendStateProperties& properties) = 0;
    virtual CQelPtr<CGfxDepthStencilState>
    CreateDepthStencilState(const SGfxDepthStencilStateProperties& properties) = 0;
    virtual CQelPtr<CGfxRasterizerState> CreateRasterizerState(const SGfxRasterizerStateProperties& properties) = 0;
    virtual CQelPtr<CGfxVertexBuffer> CreateVertexBuffer(const SGfxVertexBufferProperties& properties, const void* data,
                                                         int32_t dataSize) = 0;
    virtual CQelPtr<CGfxIndexBuffer> CreateIndexBuffer(const SGfxIndexBufferProperties& properties, const void* data,
                                                       int32_t dataSize) = 0;
    virtual CQelPtr<CGfxConstantBuffer> CreateConstantBuffer(const SGfxConstantBufferProperties& properties,
                                                             const void* data, int32_t dataSize) = 0;
    virtual CQelPtr<CGfxRWBuffer> CreateRWBuffer(const SGfxRWBufferProperties& properties, const void* data,
                                                 int32_t dataSize) = 0;
    virtual CQelPtr<CGfxBuffer> CreateBuffer(const SGfxBufferProperties& properties, const void* data,
                                             int32_t dataSize) = 0;
    virtual CQelPtr<CGfxPixelBuffer> CreatePixelBuffer(const SGfxPixelBufferProperties& properties,
                                                       const SGfxPixelBufferData* data, int32_t dataCount) = 0;
    virtual CQelPtr<CGfxRenderTarget> CreateRenderTarget(CGfxPixelBuffer* pixelBuffer,
                                                         const SGfxRenderTargetView& view) = 0;
    virtual CQelPtr<CGfxTexture> CreateTexture(CGfxPixelBuffer* pixelBuffer, const SGfxTextureView& view) = 0;
    virtual CQelPtr<CGfxBufferTexture> CreateBufferTexture(CGfxBuffer* buffer) = 0;
    virtual CQelPtr<CGfxRWTexture> CreateRWTexture(CGfxRWBuffer* buffer, const SGfxRWTextureView& view) = 0;
    // Empties the back end's cached shader prelude text.
    virtual void ClearShaderDefinesCache() = 0;
    virtual CQelPtr<CGfxShaderState> CreateShaderState(const SGfxCreateShaderStateProperties& properties) = 0;
    // Applies the device's maximum anisotropy.
    virtual CQelPtr<CGfxSampler> CreateSampler(const SGfxSamplerProperties& properties) = 0;
    virtual CQelPtr<CGfxFence> CreateFence() = 0;
    virtual CQelPtr<CGfxOcclusionQuery> CreateOcclusionQuery(int32_t kind) = 0;
    virtual CQelPtr<CGfxTimeStamp> CreateTimeStamp() = 0;
    virtual void GetCapabilities(SGfxCapabilities& capabilities) = 0;

    // Set by the device before Init: the debug device and debug shader compilation, and graphics-debugger friendly
    // compilation.
    bool m_Debug = false;
    bool m_Nsight = false;
};

// The back end's shader compiler, a second base of the back ends that compile shaders.
class CGfxMasterContextShaderAPI
{
public:
    virtual ~CGfxMasterContextShaderAPI() = default;
    // Empty when the source does not compile.
    virtual CQelPtr<CGfxShader> CreateShader(const char* source, int32_t length, EGfxShaderStage stage) = 0;
};

// Counted per frame; the render context publishes and clears them at each end of frame.
struct SGfxRenderStatistics
{
    int32_t m_StateRequests = 0;
    int32_t m_StateChanges = 0;
    int32_t m_Clears = 0;
    int32_t m_DrawCalls = 0;
    int32_t m_Primitives = 0;
    int32_t m_BufferUploads = 0;
    int32_t m_BufferUploadBytes = 0;
    int32_t m_TextureUploads = 0;
    int32_t m_TextureUploadBytes = 0;
    int32_t m_ConstantBufferUploads = 0;
    int32_t m_ConstantBufferUploadBytes = 0;
};

struct SGfxViewport
{
    float m_X = 0.0f;
    float m_Y = 0.0f;
    float m_Width = 0.0f;
    float m_Height = 0.0f;
    float m_MinDepth = 0.0f;
    float m_MaxDepth = 0.0f;
};

struct SGfxScissorRect
{
    int32_t m_X = 0;
    int32_t m_Y = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
};

struct SGfxPosition3
{
    int32_t m_X = 0;
    int32_t m_Y = 0;
    int32_t m_Z = 0;
};

struct SGfxSize3
{
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_Depth = 0;
};

struct SGfxMappedSubresource
{
    void* m_Data = nullptr;
    uint32_t m_RowPitch = 0;
    uint32_t m_SlicePitch = 0;
};

// 0 read, 1 write, 2 write discarding the old contents, 3 write without overwriting data in use, other read and
// write.
enum class EGfxMapMode : int32_t
{
    Read = 0,
    Write = 1,
    WriteDiscard = 2,
    WriteNoOverwrite = 3,
    ReadWrite = 4,
};

constexpr int32_t GFX_MAP_DO_NOT_WAIT = 1;

enum class EGfxQueryResult : int32_t
{
    Ready = 0,
    Failed = 1,
    NotReady = 2,
};

constexpr int32_t GFX_CLEAR_DEPTH = 1;
constexpr int32_t GFX_CLEAR_STENCIL = 2;

constexpr int32_t GFX_CONSTANT_BUFFER_SLOTS = 64;
constexpr int32_t GFX_TEXTURE_SLOTS = 64;
constexpr int32_t GFX_SAMPLER_SLOTS = 64;
constexpr int32_t GFX_RW_TEXTURE_SLOTS = 16;
constexpr int32_t GFX_BUFFER_TEXTURE_SLOTS = 16;
constexpr int32_t GFX_MAX_VIEWPORTS = 8;

// The back end's command interface. Implementations count, in the statistics, the changes they make on the device,
// and UpdateConstantBuffer the constant-buffer uploads and their bytes.
class CGfxRenderContextInterface
{
public:
    CGfxRenderContextInterface() = default;
    CGfxRenderContextInterface(const CGfxRenderContextInterface&) = delete;
    CGfxRenderContextInterface& operator=(const CGfxRenderContextInterface&) = delete;
    // Releases the current swap chain.
    virtual ~CGfxRenderContextInterface() = default;

    virtual void SetRenderTargets(CGfxRenderTarget* const* targets, int32_t count, CGfxRenderTarget* depthTarget) = 0;
    virtual void ClearRenderTarget(CGfxRenderTarget* target, const float color[4]) = 0;
    virtual void ClearDepthStencil(CGfxRenderTarget* target, float depth, uint8_t stencil, int32_t flags) = 0;
    virtual void SetVertexBuffers(int32_t firstSlot, CGfxVertexBuffer* const* buffers, int32_t count,
                                  const uint32_t* offsets, const uint32_t* strides) = 0;
    virtual void SetIndexBuffer(CGfxIndexBuffer* buffer, uint32_t offset) = 0;
    virtual void SetPrimitiveTopology(int32_t topology, int32_t controlPoints) = 0;
    // The binding operations get the whole slot arrays: 64 constant buffers, textures and samplers, 16 read-write
    // and buffer textures.
    virtual void SetConstantBuffers(CGfxShaderState* bindingTable, CGfxConstantBuffer* const* buffers) = 0;
    virtual void SetTextures(CGfxShaderState* bindingTable, CGfxTexture* const* textures) = 0;
    virtual void SetRWTextures(CGfxShaderState* bindingTable, CGfxRWTexture* const* textures) = 0;
    virtual void SetSamplers(CGfxShaderState* bindingTable, CGfxSampler* const* samplers) = 0;
    virtual void SetBufferTextures(CGfxShaderState* bindingTable, CGfxBufferTexture* const* textures) = 0;
    virtual void SetBlendState(CGfxBlendState* state, const float blendFactor[4], uint32_t sampleMask) = 0;
    virtual void SetDepthStencilState(CGfxDepthStencilState* state, uint32_t stencilReference) = 0;
    virtual void SetRasterizerState(CGfxRasterizerState* state) = 0;
    virtual void SetViewports(const SGfxViewport* viewports, int32_t count) = 0;
    virtual void SetScissorRects(const SGfxScissorRect* rectangles, int32_t count) = 0;
    virtual void SetShaderState(CGfxShaderState* state) = 0;
    virtual void UpdateVertexBuffer(CGfxVertexBuffer* buffer, const void* data, uint32_t size,
                                    uint32_t destinationOffset) = 0;
    virtual void UpdateIndexBuffer(CGfxIndexBuffer* buffer, const void* data, uint32_t size,
                                   uint32_t destinationOffset) = 0;
    virtual void UpdateConstantBuffer(CGfxConstantBuffer* buffer, const void* data, uint32_t size) = 0;
    virtual void UpdateBuffer(CGfxBuffer* buffer, const void* data, uint32_t size, uint32_t destinationOffset) = 0;
    // Each Map returns a pointer to the byte at the offset, null on failure.
    virtual void* MapVertexBuffer(CGfxVertexBuffer* buffer, uint32_t offset, uint32_t size, EGfxMapMode mode,
                                  int32_t flags) = 0;
    virtual bool UnmapVertexBuffer(CGfxVertexBuffer* buffer) = 0;
    virtual void* MapIndexBuffer(CGfxIndexBuffer* buffer, uint32_t offset, uint32_t size, EGfxMapMode mode,
                                 int32_t flags) = 0;
    virtual bool UnmapIndexBuffer(CGfxIndexBuffer* buffer) = 0;
    virtual void* MapRWBuffer(CGfxRWBuffer* buffer, uint32_t offset, uint32_t size, EGfxMapMode mode,
                              int32_t flags) = 0;
    virtual bool UnmapRWBuffer(CGfxRWBuffer* buffer) = 0;
    virtual void* MapBuffer(CGfxBuffer* buffer, uint32_t offset, uint32_t size, EGfxMapMode mode, int32_t flags) = 0;
    virtual bool UnmapBuffer(CGfxBuffer* buffer) = 0;
    virtual void CopyVertexBufferRegion(CGfxVertexBuffer* destination, CGfxVertexBuffer* source, uint32_t size,
                                        uint32_t destinationOffset, uint32_t sourceOffset) = 0;
    virtual void CopyIndexBufferRegion(CGfxIndexBuffer* destination, CGfxIndexBuffer* source, uint32_t size,
                                       uint32_t destinationOffset, uint32_t sourceOffset) = 0;
    virtual void CopyRWBufferRegion(CGfxRWBuffer* destination, CGfxRWBuffer* source, uint32_t size,
                                    uint32_t destinationOffset, uint32_t sourceOffset) = 0;
    virtual void UpdateTexture(CGfxTexture* texture, const SGfxPixelBufferData& subresource,
                               const SGfxPosition3& offset, const SGfxSize3& size, uint32_t rowPitch,
                               uint32_t slicePitch) = 0;
    // All zero on failure.
    virtual SGfxMappedSubresource MapTexture(CGfxTexture* texture, EGfxMapMode mode, int32_t subresource,
                                             int32_t flags) = 0;
    virtual void UnmapTexture(CGfxTexture* texture, int32_t subresource) = 0;
    virtual void CopyTextureRegion(CGfxTexture* destination, const SGfxPosition3& destinationPosition,
                                   int32_t destinationSubresource, CGfxTexture* source,
                                   const SGfxPosition3& sourcePosition, int32_t sourceSubresource,
                                   const SGfxSize3& size) = 0;
    virtual void CopyTexture(CGfxTexture* destination, CGfxTexture* source) = 0;
    virtual void ResolveTexture(CGfxTexture* destination, int32_t destinationSubresource, CGfxTexture* source,
                                int32_t sourceSubresource) = 0;
    virtual void Draw(uint32_t vertexCount, uint32_t startVertex) = 0;
    virtual void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) = 0;
    virtual void DrawInstanced(uint32_t verticesPerInstance, uint32_t instanceCount, uint32_t startVertex,
                               uint32_t startInstance) = 0;
    virtual void DrawIndexedInstanced(uint32_t indicesPerInstance, uint32_t instanceCount, uint32_t startIndex,
                                      int32_t baseVertex, uint32_t startInstance) = 0;
    virtual void Dispatch(uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) = 0;
    virtual void IssueFence(CGfxFence* fence) = 0;
    // Without flushing.
    virtual bool IsFenceSignalled(CGfxFence* fence) = 0;
    virtual void WaitForFence(CGfxFence* fence) = 0;
    virtual void BeginOcclusionQuery(CGfxOcclusionQuery* query) = 0;
    virtual void EndOcclusionQuery(CGfxOcclusionQuery* query) = 0;
    virtual EGfxQueryResult GetOcclusionQueryResult(CGfxOcclusionQuery* query, uint64_t& samples, bool wait) = 0;
    virtual void BeginPredication(CGfxOcclusionQuery* query, bool value) = 0;
    virtual void EndPredication() = 0;
    virtual void WriteTimeStamp(CGfxTimeStamp* timeStamp) = 0;
    virtual EGfxQueryResult GetTimeStampResult(CGfxTimeStamp* timeStamp, uint64_t& ticks, uint64_t& ticksPerSecond,
                                               bool wait) = 0;
    // Forgets every bound object that is in the lists about to be deleted.
    virtual void UnbindDeletedResources(const SGfxResourceDeletionLists& doomed) = 0;
    virtual void EndFrame(CGfxSwapChain* swapChain, int32_t flags) = 0;
    // Makes the swap chain current for this context.
    virtual void SetSwapChain(CGfxSwapChain* swapChain) = 0;

    CGfxSwapChain* GetSwapChain() const { return m_SwapChain.Get(); }
    SGfxRenderStatistics& GetStatistics() { return m_Statistics; }
    const SGfxRenderStatistics& GetStatistics() const { return m_Statistics; }

protected:
    friend class CGfxRenderContext;

    CQelPtr<CGfxSwapChain> m_SwapChain;
    SGfxRenderStatistics m_Statistics;
};
