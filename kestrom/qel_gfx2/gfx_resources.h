// The GPU resources every back end makes, with the records they are created from, and the deferred deletion: a
// resource whose last reference goes is queued by kind and deleted at the next end of frame of the main render
// context, after every binding to it has been forgotten.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_resource.h"
#include "gfx_properties.h"
#include "gfx_types.h"

#include <atomic>
#include <cstdint>
#include <utility>

struct SDL_Window;

// The deletion list of each deletable kind.
enum class EGfxResourceKind : int32_t
{
    PixelBuffer = 0,
    VertexBuffer = 1,
    IndexBuffer = 2,
    ConstantBuffer = 3,
    RWBuffer = 4,
    RenderTarget = 5,
    Texture = 6,
    RWTexture = 7,
    BlendState = 8,
    DepthStencilState = 9,
    RasterizerState = 10,
    Sampler = 11,
    SwapChain = 12,
    ShaderState = 13,
    Effect = 14,
    Buffer = 15,
    BufferTexture = 16,
};

constexpr int32_t GFX_RESOURCE_KIND_COUNT = 17;

// Creation records -------------------------------------------------------------------------------------------------

// The usage and CPU-access codes are read by the back ends.
struct SGfxVertexBufferProperties
{
    int32_t m_Size = 0;
    int32_t m_Stride = 0;
    int32_t m_Usage = 0;
    int32_t m_CpuAccess = 0;
};

struct SGfxIndexBufferProperties
{
    int32_t m_Size = 0;
    EGfxFormat m_IndexFormat = EGfxFormat::R16_UINT;  // R16_UINT or R32_UINT
    int32_t m_Usage = 0;
    int32_t m_CpuAccess = 0;
};

// The back ends align the size up to a multiple of 16.
struct SGfxConstantBufferProperties
{
    int32_t m_Size = 0;
    int32_t m_Usage = 0;
    int32_t m_CpuAccess = 0;
    int32_t m_Reserved = 0;
};

struct SGfxRWBufferProperties
{
    int32_t m_Size = 0;
    int32_t m_Usage = 0;
    int32_t m_CpuAccess = 0;
    int32_t m_ElementStride = 0;
    bool m_ShaderReadable = false;
    bool m_ShaderWritable = false;
    bool m_Structured = false;
    bool m_Raw = false;
};

struct SGfxBufferProperties
{
    EGfxFormat m_ElementFormat = EGfxFormat::Unknown;
    int32_t m_Size = 0;
    int32_t m_CpuAccess = 0;
    int32_t m_Reserved = 0;
};

struct SGfxSwapChainProperties
{
    SDL_Window* m_Window = nullptr;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_SampleCount = 1;
    int32_t m_SampleQuality = 0;
    int32_t m_BufferCount = 2;
    EGfxFormat m_Format = EGfxFormat::Unknown;       // Unknown means B8G8R8A8_UNORM
    EGfxFormat m_DepthFormat = EGfxFormat::Unknown;  // Unknown means no depth target
    bool m_Vsync = false;
};

struct SGfxPixelBufferProperties
{
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_Depth = 1;
    uint32_t m_MipLevels = 1;
    uint32_t m_ArraySize = 1;
    uint32_t m_SampleCount = 1;
    uint32_t m_SampleQuality = 0;
    EGfxFormat m_Format = EGfxFormat::Unknown;
    EGfxTextureType m_Type = EGfxTextureType::Texture2D;
    int32_t m_BindFlags = 0;  // GFX_BIND_ flags
    int32_t m_Usage = 0;
    int32_t m_CpuAccess = 0;
    bool m_Typeless = false;

    // The bytes of every mip level of every face and slice, samples included; products and sums in 64 bits.
    uint64_t GetByteSize() const;
};

// One sub-image of a pixel buffer: a mip level of one face or array slice.
struct SGfxPixelBufferData
{
    int32_t m_Mip = 0;
    int32_t m_Slice = 0;
    const void* m_Reserved = nullptr;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_Depth = 1;
    uint32_t m_Size = 0;
    const void* m_Data = nullptr;
};

struct SGfxPixelBufferDataSpan
{
    const SGfxPixelBufferData* m_Data = nullptr;
    int32_t m_Count = 0;
};

struct SGfxRenderTargetView
{
    int32_t m_MipLevel = 0;
    int32_t m_CubeFace = 0;
    int32_t m_FirstDepthSlice = 0;
    int32_t m_FirstArraySlice = 0;
    int32_t m_DepthSliceCount = 1;
    int32_t m_ArraySize = 1;
    EGfxFormat m_Format = EGfxFormat::Unknown;  // Unknown: the pixel buffer's own
};

struct SGfxTextureView
{
    int32_t m_MostDetailedMip = 0;
    int32_t m_MipLevels = -1;  // -1: all
    int32_t m_FirstArraySlice = 0;
    int32_t m_ArraySize = -1;                   // -1: all
    EGfxFormat m_Format = EGfxFormat::Unknown;  // Unknown: the pixel buffer's own
};

struct SGfxRWTextureView
{
    int32_t m_FirstElement = 0;
    int32_t m_ElementCount = -1;  // -1: all
    EGfxFormat m_Format = EGfxFormat::Unknown;
};

// Byte totals of the buffers and pixel buffers alive, read by the statistics.
struct SGfxMemoryCounters
{
    std::atomic<int64_t> m_VertexBufferBytes{0};
    std::atomic<int64_t> m_IndexBufferBytes{0};
    std::atomic<int64_t> m_ConstantBufferBytes{0};
    // Pixel buffers bound as render or depth-stencil targets.
    std::atomic<int64_t> m_RenderTargetBytes{0};
    // Pixel buffers only shaders read.
    std::atomic<int64_t> m_TextureBytes{0};
    // Pixel buffers bound to nothing (staging copies).
    std::atomic<int64_t> m_OtherPixelBufferBytes{0};
};

SGfxMemoryCounters& GetGfxMemoryCounters();

// Resources ----------------------------------------------------------------------------------------------------------

// Queues the resource on the device's pending list of its kind; nothing at all when no device exists (after the
// shutdown the resource is neither queued nor deleted).
void QueueGfxResourceRelease(EGfxResourceKind kind, CQelResource* resource);

template <typename T, EGfxResourceKind TKind>
class CGfxResource : public CQelResource
{
public:
    static constexpr EGfxResourceKind kResourceKind = TKind;

    void QueueRelease() override { QueueGfxResourceRelease(TKind, this); }
};

class CGfxVertexBuffer : public CGfxResource<CGfxVertexBuffer, EGfxResourceKind::VertexBuffer>
{
public:
    explicit CGfxVertexBuffer(const SGfxVertexBufferProperties& properties);
    ~CGfxVertexBuffer() override;
    const SGfxVertexBufferProperties& GetProperties() const { return m_Properties; }

private:
    SGfxVertexBufferProperties m_Properties;
};

class CGfxIndexBuffer : public CGfxResource<CGfxIndexBuffer, EGfxResourceKind::IndexBuffer>
{
public:
    explicit CGfxIndexBuffer(const SGfxIndexBufferProperties& properties);
    ~CGfxIndexBuffer() override;
    const SGfxIndexBufferProperties& GetProperties() const { return m_Properties; }

private:
    SGfxIndexBufferProperties m_Properties;
};

class CGfxConstantBuffer : public CGfxResource<CGfxConstantBuffer, EGfxResourceKind::ConstantBuffer>
{
public:
    explicit CGfxConstantBuffer(const SGfxConstantBufferProperties& properties);
    ~CGfxConstantBuffer() override;
    const SGfxConstantBufferProperties& GetProperties() const { return m_Properties; }

private:
    SGfxConstantBufferProperties m_Properties;
};

class CGfxRWBuffer : public CGfxResource<CGfxRWBuffer, EGfxResourceKind::RWBuffer>
{
public:
    explicit CGfxRWBuffer(const SGfxRWBufferProperties& properties) : m_Properties(properties) {}
    const SGfxRWBufferProperties& GetProperties() const { return m_Properties; }

private:
    SGfxRWBufferProperties m_Properties;
};

class CGfxBuffer : public CGfxResource<CGfxBuffer, EGfxResourceKind::Buffer>
{
public:
    explicit CGfxBuffer(const SGfxBufferProperties& properties) : m_Properties(properties) {}
    const SGfxBufferProperties& GetProperties() const { return m_Properties; }

private:
    SGfxBufferProperties m_Properties;
};

// Counts its bytes, from construction to destruction, in the memory counter its bind flags choose.
class CGfxPixelBuffer : public CGfxResource<CGfxPixelBuffer, EGfxResourceKind::PixelBuffer>
{
public:
    explicit CGfxPixelBuffer(const SGfxPixelBufferProperties& properties);
    ~CGfxPixelBuffer() override;
    const SGfxPixelBufferProperties& GetProperties() const { return m_Properties; }

protected:
    SGfxPixelBufferProperties m_Properties;
};

// A view that renders into a pixel buffer; it keeps the pixel buffer alive.
class CGfxRenderTarget : public CGfxResource<CGfxRenderTarget, EGfxResourceKind::RenderTarget>
{
public:
    CGfxRenderTarget(CGfxPixelBuffer* pixelBuffer, const SGfxRenderTargetView& view)
        : m_PixelBuffer(pixelBuffer), m_View(view)
    {
    }
    CGfxPixelBuffer* GetPixelBuffer() const { return m_PixelBuffer.Get(); }
    const SGfxRenderTargetView& GetView() const { return m_View; }

protected:
    CQelPtr<CGfxPixelBuffer> m_PixelBuffer;
    SGfxRenderTargetView m_View;
};

// A view through which shaders read a pixel buffer; it keeps the pixel buffer alive.
class CGfxTexture : public CGfxResource<CGfxTexture, EGfxResourceKind::Texture>
{
public:
    CGfxTexture(CGfxPixelBuffer* pixelBuffer, const SGfxTextureView& view) : m_PixelBuffer(pixelBuffer), m_View(view) {}
    // Exchanges the native objects and descriptions of two textures of the same back end, so that a texture is
    // replaced in place and every holder keeps a valid pointer.
    virtual void Swap(CGfxTexture& other) = 0;

protected:
    // The descriptions part of Swap: the pixel buffers and views.
    void SwapDescriptions(CGfxTexture& other)
    {
        std::swap(m_PixelBuffer, other.m_PixelBuffer);
        std::swap(m_View, other.m_View);
    }

public:
    CGfxPixelBuffer* GetPixelBuffer() const { return m_PixelBuffer.Get(); }
    const SGfxTextureView& GetView() const { return m_View; }

protected:
    CQelPtr<CGfxPixelBuffer> m_PixelBuffer;
    SGfxTextureView m_View;
};

class CGfxRWTexture : public CGfxResource<CGfxRWTexture, EGfxResourceKind::RWTexture>
{
public:
    explicit CGfxRWTexture(const SGfxRWTextureView& view) : m_View(view) {}
    const SGfxRWTextureView& GetView() const { return m_View; }
    // Up to two resources the back end keeps alive with the view.
    void SetHeldResource(int32_t index, CQelResource* resource);
    CQelResource* GetHeldResource(int32_t index) const;

private:
    CQelPtr<CQelResource> m_HeldResources[2];
    SGfxRWTextureView m_View;
};

class CGfxBufferTexture : public CGfxResource<CGfxBufferTexture, EGfxResourceKind::BufferTexture>
{
};

class CGfxBlendState : public CGfxResource<CGfxBlendState, EGfxResourceKind::BlendState>
{
public:
    explicit CGfxBlendState(const SGfxBlendStateProperties& properties) : m_Properties(properties) {}
    const SGfxBlendStateProperties& GetProperties() const { return m_Properties; }

private:
    SGfxBlendStateProperties m_Properties;
};

class CGfxDepthStencilState : public CGfxResource<CGfxDepthStencilState, EGfxResourceKind::DepthStencilState>
{
public:
    explicit CGfxDepthStencilState(const SGfxDepthStencilStateProperties& properties) : m_Properties(properties) {}
    const SGfxDepthStencilStateProperties& GetProperties() const { return m_Properties; }

private:
    SGfxDepthStencilStateProperties m_Properties;
};

class CGfxRasterizerState : public CGfxResource<CGfxRasterizerState, EGfxResourceKind::RasterizerState>
{
public:
    explicit CGfxRasterizerState(const SGfxRasterizerStateProperties& properties) : m_Properties(properties) {}
    const SGfxRasterizerStateProperties& GetProperties() const { return m_Properties; }

private:
    SGfxRasterizerStateProperties m_Properties;
};

class CGfxSampler : public CGfxResource<CGfxSampler, EGfxResourceKind::Sampler>
{
public:
    explicit CGfxSampler(const SGfxSamplerProperties& properties) : m_Properties(properties) {}
    // Exchanges native objects and descriptions with another sampler of the same back end.
    virtual void Swap(CGfxSampler& other) = 0;
    const SGfxSamplerProperties& GetProperties() const { return m_Properties; }

protected:
    SGfxSamplerProperties m_Properties;
};

// The compiled programs of an effect; the back ends add them. Also the binding table of the Set... operations.
class CGfxShaderState : public CGfxResource<CGfxShaderState, EGfxResourceKind::ShaderState>
{
};

// A window surface with its back-buffer render target (and a depth target, or the same target again).
class CGfxSwapChain : public CGfxResource<CGfxSwapChain, EGfxResourceKind::SwapChain>
{
public:
    explicit CGfxSwapChain(const SGfxSwapChainProperties& properties) : m_Properties(properties) {}

    // Rebuilt after a resize or a mode change.
    virtual bool Recreate(const SGfxSwapChainProperties& properties) = 0;
    // Gives up the window's context on the calling thread, and takes it back.
    virtual void ReleaseContext() {}
    virtual void RestoreContext() {}
    // With vertical sync when the vsync flag is set.
    virtual bool Present() = 0;

    CGfxRenderTarget* GetBackBuffer() const { return m_BackBuffer.Get(); }
    CGfxRenderTarget* GetDepthTarget() const { return m_DepthTarget.Get(); }
    const SGfxSwapChainProperties& GetProperties() const { return m_Properties; }
    // Read by the next present; changed on the main thread, which also presents.
    bool IsVsync() const { return m_Properties.m_Vsync; }
    void SetVsync(bool vsync) { m_Properties.m_Vsync = vsync; }

protected:
    CQelPtr<CGfxRenderTarget> m_BackBuffer;
    CQelPtr<CGfxRenderTarget> m_DepthTarget;
    SGfxSwapChainProperties m_Properties;
};

enum class EGfxShaderStage : int32_t
{
    Vertex = 0,
    Pixel = 1,
    Compute = 2,
};

// A compiled shader; shared through a back end's compiled-shader cache and deleted as soon as it is released.
class CGfxShader : public CQelResource
{
public:
    explicit CGfxShader(EGfxShaderStage stage) : m_Stage(stage) {}
    EGfxShaderStage GetStage() const { return m_Stage; }

private:
    EGfxShaderStage m_Stage;
};

// Queries are deleted as soon as they are released.
class CGfxFence : public CQelRefCounted
{
};

class CGfxOcclusionQuery : public CQelRefCounted
{
public:
    explicit CGfxOcclusionQuery(int32_t kind) : m_Kind(kind) {}
    int32_t GetKind() const { return m_Kind; }

private:
    int32_t m_Kind;
};

class CGfxTimeStamp : public CQelRefCounted
{
};

// Deletion lists ------------------------------------------------------------------------------------------------------

// One list per deletable kind, each under its own spin lock: releases are short and frequent on many threads.
struct SGfxResourceDeletionLists
{
    SGfxResourceDeletionLists() = default;
    SGfxResourceDeletionLists(const SGfxResourceDeletionLists&) = delete;
    SGfxResourceDeletionLists& operator=(const SGfxResourceDeletionLists&) = delete;

    // Any thread.
    void Append(EGfxResourceKind kind, CQelResource* resource);
    // Appends every entry to the same list of the other set and empties this one, list by list, each under its own
    // lock (never two at once). Nothing moves when the other set is this one.
    void MoveAllTo(SGfxResourceDeletionLists& other);
    // The following are for the one thread that owns the set (the deletion batch).
    bool IsEmpty() const;
    // Deletes every entry in list order through its virtual destructor; returns how many went.
    int64_t ReleaseAll();
    // Frees the storage of the lists without deleting their entries.
    void FreeStorage();
    bool Contains(EGfxResourceKind kind, const CQelResource* resource) const;
    const CQelArray<CQelResource*>& GetList(EGfxResourceKind kind) const;

    struct SList
    {
        std::atomic<uint32_t> m_Lock{0};
        CQelArray<CQelResource*> m_Resources;
    };
    SList m_Lists[GFX_RESOURCE_KIND_COUNT];
};
