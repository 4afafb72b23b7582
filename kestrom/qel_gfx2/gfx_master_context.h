// The one graphics device object of the process. It owns the chosen back end, the main render context, the render
// thread, the default states and the deferred deletion of GPU resources, and offers the creation operations through
// which the rest of the program makes resources, most of them shared through the resource caches.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_refcount.h"
#include "gfx_backend.h"
#include "gfx_render_thread.h"
#include "gfx_render_type.h"
#include "gfx_resources.h"
#include "gfx_shader_cache.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class CGfxRenderContext;

// The name "rendertype" answers for a render type; null for a code outside the table.
const char* GetRenderTypeName(int32_t renderType);

class CGfxMasterContext
{
public:
    // Takes the back end; publishes the process-wide device pointer.
    CGfxMasterContext(CGfxMasterContextInterface* backEnd, EGfxRenderType renderType);
    // Clears the device pointer first.
    ~CGfxMasterContext();
    CGfxMasterContext(const CGfxMasterContext&) = delete;
    CGfxMasterContext& operator=(const CGfxMasterContext&) = delete;

    // False when the back end cannot start; nothing else is made then.
    bool Init(const SGfxDeviceSetup& setup);
    // Callbacks, render thread, default states, main swap chain, main render context, every pending deletion,
    // then the back end.
    void Shutdown();

    // Pass-through creation; empty pointers after the back end's log line.
    CQelPtr<CGfxSwapChain> CreateSwapChain(const SGfxSwapChainProperties& properties);
    CQelPtr<CGfxVertexBuffer> CreateVertexBuffer(const SGfxVertexBufferProperties& properties, const void* data,
                                                 int32_t dataSize);
    CQelPtr<CGfxIndexBuffer> CreateIndexBuffer(const SGfxIndexBufferProperties& properties, const void* data,
                                               int32_t dataSize);
    CQelPtr<CGfxConstantBuffer> CreateConstantBuffer(const SGfxConstantBufferProperties& properties, const void* data,
                                                     int32_t dataSize);
    CQelPtr<CGfxBuffer> CreateBuffer(const SGfxBufferProperties& properties, const void* data, int32_t dataSize);
    CQelPtr<CGfxPixelBuffer> CreatePixelBuffer(const SGfxPixelBufferProperties& properties,
                                               const SGfxPixelBufferData* data, int32_t dataCount);
    // Uncached and unnamed.
    CQelPtr<CGfxTexture> CreateTexture(CGfxPixelBuffer* pixelBuffer, const SGfxTextureView& view);
    CQelPtr<CGfxBufferTexture> CreateBufferTexture(CGfxBuffer* buffer);

    CQelPtr<CGfxConstantBuffer> CreateConstantBufferOfSize(int32_t size);
    // A pixel buffer without data and a render target over it, which keeps it alive.
    CQelPtr<CGfxRenderTarget> CreateRenderTargetFromProperties(const SGfxPixelBufferProperties& properties,
                                                               const SGfxRenderTargetView& view);
    // Depth-stencil binding for the depth formats, else render-target binding with shader-resource binding added
    // when asked for.
    CQelPtr<CGfxRenderTarget> CreateRenderTarget(int32_t width, int32_t height, EGfxFormat format, int32_t sampleCount,
                                                 bool shaderReadable);
    // A texture over the pixel buffer, shared through the texture cache under the name (an empty name gets a
    // "_unnamed_/" name of its own).
    CQelPtr<CGfxTexture> GetOrCreateNamedTexture(CGfxPixelBuffer* pixelBuffer, const SGfxTextureView& view,
                                                 const std::string& name);
    CQelPtr<CGfxTexture> CreateTextureFromPixels(const SGfxPixelBufferProperties& properties,
                                                 const SGfxPixelBufferData* data, int32_t dataCount,
                                                 const SGfxTextureView& view, const std::string& name);
    CQelPtr<CGfxTexture> CreateTextureFromPixelSpan(const SGfxPixelBufferProperties& properties,
                                                    SGfxPixelBufferDataSpan data, const SGfxTextureView& view,
                                                    const std::string& name)
    {
        return CreateTextureFromPixels(properties, data.m_Data, data.m_Count, view, name);
    }

    // Shared states: the cached object for equal properties, created on the first request.
    CQelPtr<CGfxBlendState> GetBlendState(const SGfxBlendStateProperties& properties);
    CQelPtr<CGfxDepthStencilState> GetDepthStencilState(const SGfxDepthStencilStateProperties& properties);
    CQelPtr<CGfxRasterizerState> GetRasterizerState(const SGfxRasterizerStateProperties& properties);
    CQelPtr<CGfxSampler> GetSampler(const SGfxSamplerProperties& properties);
    CQelPtr<CGfxShaderState> GetShaderState(const SGfxCreateShaderStateProperties& properties);

    // Re-creates every cached sampler with the new maximum in place; every holder keeps its pointer.
    void SetMaxAnisotropy(int32_t maximum);
    int32_t GetMaxAnisotropy() const { return m_MaxAnisotropy.load(); }

    // On the render thread: makes the main render context the thread's current one.
    void BindMainRenderContextToThread();

    // Any thread: queues the resource for the next end of frame of the main render context.
    void QueueResourceRelease(EGfxResourceKind kind, CQelResource* resource);

    CGfxMasterContextInterface* GetBackEnd() const { return m_BackEnd; }
    CGfxRenderContext* GetMainRenderContext() const { return m_MainRenderContext; }
    CGfxRenderThread& GetRenderThread() { return m_RenderThread; }
    const SGfxCapabilities& GetCapabilities() const { return m_Capabilities; }
    CGfxSwapChain* GetMainSwapChain() const { return m_MainSwapChain.Get(); }
    void SetMainSwapChain(CGfxSwapChain* swapChain) { m_MainSwapChain = swapChain; }
    EGfxRenderType GetRenderType() const { return m_RenderType; }
    CGfxBlendState* GetDefaultBlendState() const { return m_DefaultBlendState.Get(); }
    CGfxDepthStencilState* GetDefaultDepthStencilState() const { return m_DefaultDepthStencilState.Get(); }
    CGfxRasterizerState* GetDefaultRasterizerState() const { return m_DefaultRasterizerState.Get(); }
    SGfxResourceDeletionLists& GetPendingDeletions() { return m_PendingDeletions; }
    SGfxResourceDeletionLists& GetDeletionBatch() { return m_DeletionBatch; }
    // Deletes everything in the batch; only the thread that ends the main render context's frames, and Shutdown.
    void ReleaseDeletionBatch();
    // Deletes every queued resource and what their deletion releases; once no frames run (Shutdown, and the back
    // end's own shutdown for the objects it kept).
    void ReleasePendingResources();

    // The compiled shaders of this device, shared by all its shader states.
    CGfxShaderCache& GetShaderCache() { return m_ShaderCache; }

    // Resources queued for deletion and deleted since the device was made.
    int64_t GetReleasedResourceCount() const { return m_ReleasedResources.load(); }
    int64_t GetDeletedResourceCount() const { return m_DeletedResources.load(); }

private:
    // Outlives every shader state, whose shaders it owns the entries of.
    CGfxShaderCache m_ShaderCache;
    CGfxMasterContextInterface* m_BackEnd;
    CGfxRenderContext* m_MainRenderContext = nullptr;
    CGfxRenderThread m_RenderThread;
    CQelPtr<CGfxBlendState> m_DefaultBlendState;
    CQelPtr<CGfxDepthStencilState> m_DefaultDepthStencilState;
    CQelPtr<CGfxRasterizerState> m_DefaultRasterizerState;
    SGfxResourceDeletionLists m_PendingDeletions;
    SGfxResourceDeletionLists m_DeletionBatch;
    SGfxCapabilities m_Capabilities;
    CQelPtr<CGfxSwapChain> m_MainSwapChain;
    EGfxRenderType m_RenderType;
    // Read by the back ends when they create samplers, on any thread.
    std::atomic<int32_t> m_MaxAnisotropy{16};
    std::atomic<int64_t> m_ReleasedResources{0};
    std::atomic<int64_t> m_DeletedResources{0};
};

// The device of the process; null before it is made and after it is destroyed.
CGfxMasterContext* GetGfxMasterContext();

// While one lives on a thread, the graphics objects the thread asks for are made on that thread rather than by a
// render-thread job it waits for: the thread holds a lock such a job may need.
class CGfxLocalCreationScope
{
public:
    CGfxLocalCreationScope();
    ~CGfxLocalCreationScope();
    CGfxLocalCreationScope(const CGfxLocalCreationScope&) = delete;
    CGfxLocalCreationScope& operator=(const CGfxLocalCreationScope&) = delete;
};
// True inside such a scope and while the thread holds a resource cache's creation blocker.
bool IsGfxCreationLocal();

// The default state descriptions the device makes at set-up.
SGfxBlendStateProperties GetDefaultBlendStateProperties();
SGfxDepthStencilStateProperties GetDefaultDepthStencilStateProperties();
SGfxRasterizerStateProperties GetDefaultRasterizerStateProperties();

// Queues the job on the device's render thread (on the caller, logged, while no render thread runs).
CQelPtr<CGfxTask> QueueRenderThreadTask(TGfxTaskCallable callable);
// The same with the render thread's current render context as argument. An empty function is refused (logged) and
// its task completes without running anything.
CQelPtr<CGfxTask> QueueWrappedRenderThreadTask(std::function<void(CGfxRenderContext*)> function);
// Presents from the calling thread while the render thread stands aside (gives up the window's context, then takes
// it back). Presents must not overlap; the main thread presents once per frame.
bool PresentWithRenderThread(CGfxSwapChain* swapChain);

// Device-lifetime callbacks: the create function runs once a device exists (at once when one runs), the destroy
// function with the create function's result when the device shuts down.
using TGfxDeviceCreateCallback = std::function<void*()>;
using TGfxDeviceDestroyCallback = std::function<void(void*)>;
void RegisterMasterContextCallbacks(TGfxDeviceCreateCallback create, TGfxDeviceDestroyCallback destroy);

// Made by the application shell right after a successful Init; the device's Shutdown destroys it.
class CGfxMasterContextCallbackList
{
public:
    // Runs every pending create function and keeps its result with its destroy function.
    CGfxMasterContextCallbackList();
    // Runs every kept destroy function in list order.
    ~CGfxMasterContextCallbackList();
    CGfxMasterContextCallbackList(const CGfxMasterContextCallbackList&) = delete;
    CGfxMasterContextCallbackList& operator=(const CGfxMasterContextCallbackList&) = delete;

    void Run(const TGfxDeviceCreateCallback& create, TGfxDeviceDestroyCallback destroy);

private:
    struct SEntry
    {
        void* m_Object;
        TGfxDeviceDestroyCallback m_Destroy;
    };
    CQelArray<SEntry> m_Entries;
};

// Creates the running callback list (once).
void CreateMasterContextCallbackList();
// Destroys the running list, which runs every destroy callback; nothing without one.
void DestroyMasterContextCallbackList();
