#include "gfx_master_context.h"

#include "gfx_caches.h"
#include "gfx_render_context.h"
#include "log/qel_log.h"
#include "settings/qel_commandline.h"
#include "settings/qel_console_command.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace
{
std::atomic<CGfxMasterContext*> s_Device{nullptr};
thread_local int32_t t_LocalCreationScopes = 0;
std::atomic<int32_t> s_UnnamedTextureCounter{0};

// code, name
struct SRenderTypeName
{
    int32_t m_Code;
    const char* m_Name;
};
const SRenderTypeName kRenderTypeNames[] = {
    {GFX_RENDER_TYPE_DX11, "DirectX 11"},
    {GFX_RENDER_TYPE_OPENGL, "OpenGL 4.1"},
    {GFX_RENDER_TYPE_TEST, "Test Renderer"},
    {GFX_RENDER_TYPE_NULL, "Null renderer"},
};

// A flag with its mutex and condition, for the presenting handshake.
struct SEvent
{
    void Set()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Flag = true;
        m_Condition.notify_all();
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Flag = false;
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Condition.wait(lock, [this] { return m_Flag; });
    }

    std::mutex m_Mutex;
    std::condition_variable m_Condition;
    bool m_Flag = false;
};

struct SCallbackPair
{
    TGfxDeviceCreateCallback m_Create;
    TGfxDeviceDestroyCallback m_Destroy;
};

// Static initialisers register their pairs before any device exists.
struct SCallbackRegistry
{
    std::recursive_mutex m_Mutex;
    CQelArray<SCallbackPair> m_Pending;
    CGfxMasterContextCallbackList* m_Running = nullptr;
};

SCallbackRegistry& GetCallbackRegistry()
{
    static SCallbackRegistry registry;
    return registry;
}

CGfxMasterContextCallbackList* s_CallbackList = nullptr;

SConsoleCommandResult* VsyncCommand(SConsoleCommandResult& result, const std::vector<std::string>&)
{
    CGfxMasterContext* device = GetGfxMasterContext();
    CGfxSwapChain* swapChain = device ? device->GetMainSwapChain() : nullptr;
    if (!swapChain)
    {
        result = {false, ""};
        return &result;
    }
    const bool wasOn = swapChain->IsVsync();
    swapChain->SetVsync(!wasOn);
    char message[32];
    std::snprintf(message, sizeof(message), "VSync %s", wasOn ? "disabled" : "enabled");
    result = {true, message};
    return &result;
}

SConsoleCommandResult* RenderTypeCommand(SConsoleCommandResult& result, const std::vector<std::string>&)
{
    CGfxMasterContext* device = GetGfxMasterContext();
    const char* name = device ? GetRenderTypeName(device->GetRenderType()) : nullptr;
    result = name ? SConsoleCommandResult{true, name} : SConsoleCommandResult{false, "Unknown"};
    return &result;
}

struct SDeviceCommandRegistration
{
    SDeviceCommandRegistration()
    {
        // released, name, alias count, aliases, help, handler, argument count, usage texts
        static const SConsoleCommandDefinition kDefinitions[] = {
            {true, "vsync", 0, {}, "Toggle main swapchains vsync", &VsyncCommand, 0, {}},
            {true, "rendertype", 0, {}, "Reports what render backend is used", &RenderTypeCommand, 0, {}},
        };
        CConsoleCommandRegistry::CreateGlobal().RegisterCommandTable(2, kDefinitions);
    }
};
const SDeviceCommandRegistration s_DeviceCommandRegistration;
}  // namespace

const char* GetRenderTypeName(int32_t renderType)
{
    for (const SRenderTypeName& row : kRenderTypeNames)
    {
        if (row.m_Code == renderType)
            return row.m_Name;
    }
    return nullptr;
}

CGfxMasterContext* GetGfxMasterContext()
{
    return s_Device.load(std::memory_order_acquire);
}

CGfxLocalCreationScope::CGfxLocalCreationScope()
{
    ++t_LocalCreationScopes;
}

CGfxLocalCreationScope::~CGfxLocalCreationScope()
{
    --t_LocalCreationScopes;
}

bool IsGfxCreationLocal()
{
    return t_LocalCreationScopes > 0 || GetHeldBlockerCount() > 0;
}

CGfxBlendStateCache& GetBlendStateCache()
{
    static CGfxBlendStateCache cache;
    return cache;
}

CGfxDepthStencilStateCache& GetDepthStencilStateCache()
{
    static CGfxDepthStencilStateCache cache;
    return cache;
}

CGfxRasterizerStateCache& GetRasterizerStateCache()
{
    static CGfxRasterizerStateCache cache;
    return cache;
}

CGfxSamplerCache& GetSamplerCache()
{
    static CGfxSamplerCache cache;
    return cache;
}

CGfxShaderStateCache& GetShaderStateCache()
{
    static CGfxShaderStateCache cache;
    return cache;
}

SGfxBlendStateProperties GetDefaultBlendStateProperties()
{
    SGfxBlendStateProperties properties;
    for (SGfxRenderTargetBlendProperties& target : properties.m_RenderTargets)
    {
        target.m_SourceBlend = 1;
        target.m_SourceBlendAlpha = 1;
        target.m_WriteMask = 15;
    }
    return properties;
}

SGfxDepthStencilStateProperties GetDefaultDepthStencilStateProperties()
{
    SGfxDepthStencilStateProperties properties;
    properties.m_DepthEnable = true;
    properties.m_DepthWriteEnable = true;
    properties.m_DepthFunction = 4;
    properties.m_StencilReadMask = 255;
    properties.m_StencilWriteMask = 255;
    properties.m_FrontFace.m_Func = 1;
    properties.m_BackFace.m_Func = 1;
    return properties;
}

SGfxRasterizerStateProperties GetDefaultRasterizerStateProperties()
{
    SGfxRasterizerStateProperties properties;
    properties.m_FillMode = 1;
    properties.m_CullMode = 2;
    properties.m_DepthClip = true;
    properties.m_Multisample = true;
    return properties;
}

CGfxMasterContext::CGfxMasterContext(CGfxMasterContextInterface* backEnd, EGfxRenderType renderType)
    : m_BackEnd(backEnd), m_RenderType(renderType)
{
    s_Device.store(this, std::memory_order_release);
}

CGfxMasterContext::~CGfxMasterContext()
{
    if (m_MainRenderContext)
    {
        QEL_LOG_ERROR("The graphics device was destroyed without its shutdown");
        Shutdown();
    }
    CGfxMasterContext* self = this;
    s_Device.compare_exchange_strong(self, nullptr);
    m_MainSwapChain.Reset();
    CQelArray<SGfxMultisampleMode>().Swap(m_Capabilities.m_MultisampleModes);
    m_PendingDeletions.FreeStorage();
    m_DeletionBatch.FreeStorage();
    m_DefaultBlendState.Reset();
    m_DefaultDepthStencilState.Reset();
    m_DefaultRasterizerState.Reset();
    // Nothing uses the back end after its shutdown.
    delete m_BackEnd;
}

bool CGfxMasterContext::Init(const SGfxDeviceSetup& setup)
{
    const CQelCommandLine* commandLine = GetCommandLine();
    m_BackEnd->m_Debug = commandLine && commandLine->HasOption("gfxdebug");
    m_BackEnd->m_Nsight = commandLine && commandLine->HasOption("nsight");
    if (!m_BackEnd->Init(setup))
        return false;
    m_MainRenderContext = new CGfxRenderContext(m_BackEnd->CreateRenderContext(), this);
    m_BackEnd->GetCapabilities(m_Capabilities);
    m_DefaultBlendState = GetBlendState(GetDefaultBlendStateProperties());
    m_DefaultDepthStencilState = GetDepthStencilState(GetDefaultDepthStencilStateProperties());
    m_DefaultRasterizerState = GetRasterizerState(GetDefaultRasterizerStateProperties());
    m_RenderThread.Start();
    m_RenderThread.QueueTask([this] { BindMainRenderContextToThread(); });
    const char* name = GetRenderTypeName(m_RenderType);
    QEL_LOG_DEBUG("Graphics device: %s", name ? name : "Unknown");
    return true;
}

void CGfxMasterContext::Shutdown()
{
    DestroyMasterContextCallbackList();
    // A window context current on the render thread is let go there, before the thread ends.
    if (CQelPtr<CGfxTask> task = m_RenderThread.TryQueueTask([] {
            if (CGfxRenderContext* context = GetCurrentRenderContext())
                context->SetSwapChain(nullptr);
        }))
        task->Wait();
    m_RenderThread.Stop();
    m_DefaultBlendState.Reset();
    m_DefaultDepthStencilState.Reset();
    m_DefaultRasterizerState.Reset();
    m_MainSwapChain.Reset();
    const uint64_t frames = m_MainRenderContext ? m_MainRenderContext->GetEndedFrameCount() : 0;
    delete m_MainRenderContext;
    m_MainRenderContext = nullptr;
    ReleasePendingResources();
    m_BackEnd->Shutdown();
    QEL_LOG_DEBUG("Graphics device shut down after %llu frames: %lld resources released, %lld deleted",
                  static_cast<unsigned long long>(frames), static_cast<long long>(m_ReleasedResources.load()),
                  static_cast<long long>(m_DeletedResources.load()));
}

void CGfxMasterContext::QueueResourceRelease(EGfxResourceKind kind, CQelResource* resource)
{
    m_PendingDeletions.Append(kind, resource);
    m_ReleasedResources.fetch_add(1, std::memory_order_relaxed);
}

void CGfxMasterContext::ReleasePendingResources()
{
    // A deleted resource may release others, so the loop runs until no new ones appear.
    for (;;)
    {
        m_PendingDeletions.MoveAllTo(m_DeletionBatch);
        if (m_DeletionBatch.IsEmpty())
            break;
        ReleaseDeletionBatch();
    }
}

void CGfxMasterContext::ReleaseDeletionBatch()
{
    m_DeletedResources.fetch_add(m_DeletionBatch.ReleaseAll(), std::memory_order_relaxed);
}

void CGfxMasterContext::BindMainRenderContextToThread()
{
    SetCurrentRenderContext(m_MainRenderContext);
}

CQelPtr<CGfxSwapChain> CGfxMasterContext::CreateSwapChain(const SGfxSwapChainProperties& properties)
{
    return m_BackEnd->CreateSwapChain(properties);
}

CQelPtr<CGfxVertexBuffer> CGfxMasterContext::CreateVertexBuffer(const SGfxVertexBufferProperties& properties,
                                                                const void* data, int32_t dataSize)
{
    return m_BackEnd->CreateVertexBuffer(properties, data, dataSize);
}

CQelPtr<CGfxIndexBuffer> CGfxMasterContext::CreateIndexBuffer(const SGfxIndexBufferProperties& properties,
                                                              const void* data, int32_t dataSize)
{
    return m_BackEnd->CreateIndexBuffer(properties, data, dataSize);
}

CQelPtr<CGfxConstantBuffer> CGfxMasterContext::CreateConstantBuffer(const SGfxConstantBufferProperties& properties,
                                                                    const void* data, int32_t dataSize)
{
    return m_BackEnd->CreateConstantBuffer(properties, data, dataSize);
}

CQelPtr<CGfxBuffer> CGfxMasterContext::CreateBuffer(const SGfxBufferProperties& properties, const void* data,
                                                    int32_t dataSize)
{
    return m_BackEnd->CreateBuffer(properties, data, dataSize);
}

CQelPtr<CGfxPixelBuffer> CGfxMasterContext::CreatePixelBuffer(const SGfxPixelBufferProperties& properties,
                                                              const SGfxPixelBufferData* data, int32_t dataCount)
{
    return m_BackEnd->CreatePixelBuffer(properties, data, dataCount);
}

CQelPtr<CGfxTexture> CGfxMasterContext::CreateTexture(CGfxPixelBuffer* pixelBuffer, const SGfxTextureView& view)
{
    return m_BackEnd->CreateTexture(pixelBuffer, view);
}

CQelPtr<CGfxBufferTexture> CGfxMasterContext::CreateBufferTexture(CGfxBuffer* buffer)
{
    return m_BackEnd->CreateBufferTexture(buffer);
}

CQelPtr<CGfxConstantBuffer> CGfxMasterContext::CreateConstantBufferOfSize(int32_t size)
{
    SGfxConstantBufferProperties properties;
    properties.m_Size = size;
    properties.m_Usage = 0;
    properties.m_CpuAccess = 1;
    return m_BackEnd->CreateConstantBuffer(properties, nullptr, 0);
}

CQelPtr<CGfxRenderTarget>
CGfxMasterContext::CreateRenderTargetFromProperties(const SGfxPixelBufferProperties& properties,
                                                    const SGfxRenderTargetView& view)
{
    CQelPtr<CGfxPixelBuffer> pixelBuffer = m_BackEnd->CreatePixelBuffer(properties, nullptr, 0);
    if (!pixelBuffer)
        return CQelPtr<CGfxRenderTarget>();
    return m_BackEnd->CreateRenderTarget(pixelBuffer.Get(), view);
}

CQelPtr<CGfxRenderTarget> CGfxMasterContext::CreateRenderTarget(int32_t width, int32_t height, EGfxFormat format,
                                                                int32_t sampleCount, bool shaderReadable)
{
    SGfxPixelBufferProperties properties;
    properties.m_Width = static_cast<uint32_t>(width);
    properties.m_Height = static_cast<uint32_t>(height);
    properties.m_SampleCount = static_cast<uint32_t>(sampleCount);
    properties.m_Format = format;
    properties.m_Type = EGfxTextureType::Texture2D;
    properties.m_BindFlags = IsDepthFormat(format) ? GFX_BIND_DEPTH_STENCIL : GFX_BIND_RENDER_TARGET;
    if (shaderReadable)
        properties.m_BindFlags |= GFX_BIND_SHADER_RESOURCE;
    return CreateRenderTargetFromProperties(properties, SGfxRenderTargetView());
}

CQelPtr<CGfxTexture> CGfxMasterContext::GetOrCreateNamedTexture(CGfxPixelBuffer* pixelBuffer,
                                                                const SGfxTextureView& view, const std::string& name)
{
    if (!pixelBuffer)
    {
        QEL_LOG_ERROR("Failed creating texture '%s': no pixel buffer", name.c_str());
        return CQelPtr<CGfxTexture>();
    }
    const SGfxPixelBufferProperties& pixels = pixelBuffer->GetProperties();
    const EGfxFormat format = view.m_Format != EGfxFormat::Unknown ? view.m_Format : pixels.m_Format;
    std::string textureName = name;
    if (textureName.empty())
    {
        const int32_t counter = s_UnnamedTextureCounter.fetch_add(1);
        const char* formatName = GetFormatName(format);
        const int32_t width = static_cast<int32_t>(pixels.m_Width);
        const int32_t height = static_cast<int32_t>(pixels.m_Height);
        char text[160];
        switch (pixels.m_Type)
        {
        case EGfxTextureType::Texture1D:
            std::snprintf(text, sizeof(text), "%s/%d/%d", formatName, width, counter);
            break;
        case EGfxTextureType::Texture2DArray:
            std::snprintf(text, sizeof(text), "%s/%dx%d[%d]/%d", formatName, width, height,
                          static_cast<int32_t>(pixels.m_ArraySize), counter);
            break;
        case EGfxTextureType::Texture3D:
            std::snprintf(text, sizeof(text), "%s/%dx%dx%d/%d", formatName, width, height,
                          static_cast<int32_t>(pixels.m_Depth), counter);
            break;
        case EGfxTextureType::TextureCube:
            std::snprintf(text, sizeof(text), "%s/%d_cube/%d", formatName, width, counter);
            break;
        case EGfxTextureType::Texture2D:
        default: std::snprintf(text, sizeof(text), "%s/%dx%d/%d", formatName, width, height, counter); break;
        }
        textureName = std::string("_unnamed_/") + text;
    }
    SGfxGetTextureProperties key;
    key.m_Path = textureName;
    key.m_Srgb = IsFormatSrgb(format);
    return GetOrCreateResource(GetTextureCache(), key, [&] { return m_BackEnd->CreateTexture(pixelBuffer, view); });
}

CQelPtr<CGfxTexture> CGfxMasterContext::CreateTextureFromPixels(const SGfxPixelBufferProperties& properties,
                                                                const SGfxPixelBufferData* data, int32_t dataCount,
                                                                const SGfxTextureView& view, const std::string& name)
{
    CQelPtr<CGfxPixelBuffer> pixelBuffer = m_BackEnd->CreatePixelBuffer(properties, data, dataCount);
    if (!pixelBuffer)
        return CQelPtr<CGfxTexture>();
    return GetOrCreateNamedTexture(pixelBuffer.Get(), view, name);
}

CQelPtr<CGfxBlendState> CGfxMasterContext::GetBlendState(const SGfxBlendStateProperties& properties)
{
    return GetOrCreateResource(GetBlendStateCache(), properties,
                               [&] { return m_BackEnd->CreateBlendState(properties); });
}

CQelPtr<CGfxDepthStencilState>
CGfxMasterContext::GetDepthStencilState(const SGfxDepthStencilStateProperties& properties)
{
    return GetOrCreateResource(GetDepthStencilStateCache(), properties,
                               [&] { return m_BackEnd->CreateDepthStencilState(properties); });
}

CQelPtr<CGfxRasterizerState> CGfxMasterContext::GetRasterizerState(const SGfxRasterizerStateProperties& properties)
{
    return GetOrCreateResource(GetRasterizerStateCache(), properties,
                               [&] { return m_BackEnd->CreateRasterizerState(properties); });
}

CQelPtr<CGfxSampler> CGfxMasterContext::GetSampler(const SGfxSamplerProperties& properties)
{
    return GetOrCreateResource(GetSamplerCache(), properties, [&] { return m_BackEnd->CreateSampler(properties); });
}

CQelPtr<CGfxShaderState> CGfxMasterContext::GetShaderState(const SGfxCreateShaderStateProperties& properties)
{
    return GetOrCreateResource(GetShaderStateCache(), properties,
                               [&] { return m_BackEnd->CreateShaderState(properties); });
}

void CGfxMasterContext::SetMaxAnisotropy(int32_t maximum)
{
    m_MaxAnisotropy = maximum;
    CGfxSamplerCache& cache = GetSamplerCache();
    std::lock_guard<CQelRecursiveMutex> lock(cache.GetMutex());
    // A render-thread job asking for a sampler would wait for the cache mutex held here.
    CGfxLocalCreationScope local;
    CQelArray<CQelPtr<CGfxSampler>> samplers;
    cache.CollectAlive(samplers);
    for (CQelPtr<CGfxSampler>& sampler : samplers)
    {
        // The fresh sampler leaves with the old native object.
        if (CQelPtr<CGfxSampler> fresh = m_BackEnd->CreateSampler(sampler->GetProperties()))
            sampler->Swap(*fresh);
    }
    samplers.Clear();
}

// Render-thread entry points ------------------------------------------------------------------------------------------

CQelPtr<CGfxTask> QueueRenderThreadTask(TGfxTaskCallable callable)
{
    if (CGfxMasterContext* device = GetGfxMasterContext())
        return device->GetRenderThread().QueueTask(std::move(callable));
    QEL_LOG_DEBUG("No graphics device; a render-thread job runs on the calling thread");
    CQelPtr<CGfxTask> task = CGfxTask::Acquire();
    if (callable)
        callable();
    return task;
}

CQelPtr<CGfxTask> QueueWrappedRenderThreadTask(std::function<void(CGfxRenderContext*)> function)
{
    // An empty function would throw on the render thread and end the program there.
    if (!function)
    {
        QEL_LOG_ERROR("An empty render-thread job was refused");
        return CGfxTask::Acquire();
    }
    return QueueRenderThreadTask([function = std::move(function)] { function(CGfxRenderContext::GetCurrent()); });
}

bool PresentWithRenderThread(CGfxSwapChain* swapChain)
{
    if (!swapChain)
        return false;
    static SEvent s_Released;
    static SEvent s_Resume;
    s_Released.Clear();
    s_Resume.Clear();
    CGfxMasterContext* device = GetGfxMasterContext();
    CQelPtr<CGfxTask> task;
    if (device)
    {
        task = device->GetRenderThread().TryQueueTask([swapChain] {
            swapChain->ReleaseContext();
            s_Released.Set();
            s_Resume.Wait();
            swapChain->RestoreContext();
        });
    }
    // No render thread to stand aside (or this is it): present here.
    if (!task)
        return swapChain->Present();
    s_Released.Wait();
    const bool presented = swapChain->Present();
    s_Resume.Set();
    task->Wait();
    return presented;
}

// Device-lifetime callbacks -------------------------------------------------------------------------------------------

void RegisterMasterContextCallbacks(TGfxDeviceCreateCallback create, TGfxDeviceDestroyCallback destroy)
{
    SCallbackRegistry& registry = GetCallbackRegistry();
    std::lock_guard<std::recursive_mutex> lock(registry.m_Mutex);
    if (registry.m_Running)
        registry.m_Running->Run(create, std::move(destroy));
    else
        registry.m_Pending.Add(SCallbackPair{std::move(create), std::move(destroy)});
}

CGfxMasterContextCallbackList::CGfxMasterContextCallbackList()
{
    SCallbackRegistry& registry = GetCallbackRegistry();
    std::lock_guard<std::recursive_mutex> lock(registry.m_Mutex);
    registry.m_Running = this;
    for (const SCallbackPair& pair : registry.m_Pending)
        Run(pair.m_Create, pair.m_Destroy);
}

CGfxMasterContextCallbackList::~CGfxMasterContextCallbackList()
{
    SCallbackRegistry& registry = GetCallbackRegistry();
    std::lock_guard<std::recursive_mutex> lock(registry.m_Mutex);
    for (SEntry& entry : m_Entries)
    {
        if (entry.m_Destroy)
            entry.m_Destroy(entry.m_Object);
    }
    if (registry.m_Running == this)
        registry.m_Running = nullptr;
}

void CGfxMasterContextCallbackList::Run(const TGfxDeviceCreateCallback& create, TGfxDeviceDestroyCallback destroy)
{
    void* object = create ? create() : nullptr;
    m_Entries.Add(SEntry{object, std::move(destroy)});
}

void CreateMasterContextCallbackList()
{
    if (!s_CallbackList)
        s_CallbackList = new CGfxMasterContextCallbackList;
}

void DestroyMasterContextCallbackList()
{
    delete s_CallbackList;
    s_CallbackList = nullptr;
}
