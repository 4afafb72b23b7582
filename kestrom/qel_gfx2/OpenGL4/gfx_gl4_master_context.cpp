#include "OpenGL4/gfx_gl4_master_context.h"

#include "OpenGL4/gfx_gl4_buffers.h"
#include "OpenGL4/gfx_gl4_debug.h"
#include "OpenGL4/gfx_gl4_render_context.h"
#include "OpenGL4/gfx_gl4_shaderstate.h"
#include "OpenGL4/gfx_gl4_states.h"
#include "OpenGL4/gfx_gl4_swap_chain.h"
#include "OpenGL4/gfx_gl4_textures.h"
#include "OpenGL4/sdl/gfx_gl4_sdl_platform.h"
#include "gfx_master_context.h"
#include "gfx_shaderbuilder.h"
#include "log/qel_log.h"

#include <GL/glew.h>

namespace
{
std::atomic<CGfxGL4MasterContext*> s_Master{nullptr};

SGfxGL4BufferDescription Describe(int32_t size, int32_t usage, int32_t cpuAccess)
{
    return SGfxGL4BufferDescription{size, usage, cpuAccess};
}

// A back-end object that failed its creation step goes with the log line of its kind.
template <typename TResult, typename TObject>
CQelPtr<TResult> Finish(CQelPtr<TObject>& object, bool created, const char* failure)
{
    if (created)
        return CQelPtr<TResult>(object.Get());
    QEL_LOG_ERROR("%s", failure);
    return CQelPtr<TResult>();
}
}  // namespace

CGfxGL4MasterContext::CGfxGL4MasterContext()
{
    s_Master.store(this);
}

CGfxGL4MasterContext::~CGfxGL4MasterContext()
{
    Shutdown();
    CGfxGL4MasterContext* self = this;
    s_Master.compare_exchange_strong(self, nullptr);
}

CGfxGL4MasterContext* CGfxGL4MasterContext::Get()
{
    return s_Master.load();
}

template <typename T>
CQelPtr<T> CGfxGL4MasterContext::CreateOnGLThread(const std::function<CQelPtr<T>()>& create)
{
    if (IsRenderThread() && GetGLCurrentContext())
    {
        ++m_RenderThreadCreations;
        return create();
    }
    CGfxMasterContext* device = GetGfxMasterContext();
    // A thread that holds a lock a render-thread job may need never waits for the render thread.
    if (device && !IsRenderThread() && !IsGfxCreationLocal())
    {
        bool notRun = true;
        CQelPtr<T> result;
        if (CQelPtr<CGfxTask> task = device->GetRenderThread().TryQueueTask([&] {
                // Before it draws with a swap chain the render thread has no context to make objects in.
                if (!GetGLCurrentContext())
                    return;
                notRun = false;
                result = create();
            }))
        {
            task->Wait();
            if (!notRun)
            {
                ++m_RenderThreadCreations;
                return result;
            }
        }
    }
    if (!EnsureThreadContext())
        return CQelPtr<T>();
    CQelPtr<T> result = create();
    // The object reaches the other contexts of the group once its commands are flushed.
    glFlush();
    ++m_LocalCreations;
    return result;
}

bool CGfxGL4MasterContext::EnsureThreadContext()
{
    if (GetGLCurrentContext())
        return true;
    SGfxGL4Context* context = CreateGLThreadContext(m_Window, m_Debug);
    if (!context)
        return false;
    EnableGLDebugOutput(context, m_Debug);
    return true;
}

bool CGfxGL4MasterContext::Init(const SGfxDeviceSetup& setup)
{
    Shutdown();
    if (!setup.m_Window)
    {
        QEL_LOG_ERROR("The OpenGL renderer needs a window");
        return false;
    }
    m_MainContext = CreateGLWindowContext(setup.m_Window, nullptr, m_Debug);
    if (!m_MainContext)
        return false;
    m_Window = setup.m_Window;
    EnableGLDebugOutput(m_MainContext, m_Debug);
    if (!MakeGLContextCurrent(m_MainContext))
    {
        Shutdown();
        return false;
    }
    m_HasClipControl = glClipControl != nullptr;
    ReadGLCaps(m_Caps);
    LogGLCaps(m_Caps);
    m_DefaultBlendState = CreateBlendState(GetDefaultBlendStateProperties());
    m_DefaultDepthStencilState = CreateDepthStencilState(GetDefaultDepthStencilStateProperties());
    m_DefaultRasterizerState = CreateRasterizerState(GetDefaultRasterizerStateProperties());
    static const uint8_t kZeros[64] = {};
    SGfxPixelBufferProperties pixels;
    pixels.m_Width = 4;
    pixels.m_Height = 4;
    pixels.m_Format = EGfxFormat::R8G8B8A8_UNORM;
    pixels.m_Type = EGfxTextureType::Texture2D;
    pixels.m_BindFlags = GFX_BIND_SHADER_RESOURCE;
    SGfxPixelBufferData data;
    data.m_Width = 4;
    data.m_Height = 4;
    data.m_Size = sizeof(kZeros);
    data.m_Data = kZeros;
    CQelPtr<CGfxPixelBuffer> pixelBuffer = CreatePixelBuffer(pixels, &data, 1);
    m_DefaultTexture = CreateTexture(pixelBuffer.Get(), SGfxTextureView());
    if (!m_DefaultBlendState || !m_DefaultDepthStencilState || !m_DefaultRasterizerState || !m_DefaultTexture)
    {
        QEL_LOG_ERROR("The OpenGL renderer could not make its default states");
        Shutdown();
        return false;
    }
    return true;
}

void CGfxGL4MasterContext::Shutdown()
{
    m_DefaultTexture.Reset();
    m_DefaultRasterizerState.Reset();
    m_DefaultDepthStencilState.Reset();
    m_DefaultBlendState.Reset();
    if (!m_MainContext)
        return;
    // The defaults go while a context can still delete their GL objects.
    if (CGfxMasterContext* device = GetGfxMasterContext(); device && EnsureThreadContext())
        device->ReleasePendingResources();
    MakeGLContextCurrent(nullptr);
    DeleteGLContext(m_MainContext);
    m_MainContext = nullptr;
    ShutdownGLPlatform();
    m_Window = nullptr;
}

CGfxRenderContextInterface* CGfxGL4MasterContext::CreateRenderContext()
{
    return new CGfxGL4RenderContext(this);
}

CQelPtr<CGfxSwapChain> CGfxGL4MasterContext::CreateSwapChain(const SGfxSwapChainProperties& properties)
{
    SGfxSwapChainProperties description = properties;
    if (!description.m_Window)
        description.m_Window = m_Window;
    CQelPtr<CGfxGL4SwapChain> swapChain(new CGfxGL4SwapChain(description));
    return Finish<CGfxSwapChain>(swapChain, swapChain->Create(), "Failed creating swap chain");
}

CQelPtr<CGfxBlendState> CGfxGL4MasterContext::CreateBlendState(const SGfxBlendStateProperties& properties)
{
    return CreateOnGLThread<CGfxBlendState>([&] {
        CQelPtr<CGfxGL4BlendState> state(new CGfxGL4BlendState(properties));
        return Finish<CGfxBlendState>(state, state->Translate(), "Failed creating blend state");
    });
}

CQelPtr<CGfxDepthStencilState>
CGfxGL4MasterContext::CreateDepthStencilState(const SGfxDepthStencilStateProperties& properties)
{
    return CreateOnGLThread<CGfxDepthStencilState>([&] {
        CQelPtr<CGfxGL4DepthStencilState> state(new CGfxGL4DepthStencilState(properties));
        return Finish<CGfxDepthStencilState>(state, state->Translate(), "Failed creating depth stencil state");
    });
}

CQelPtr<CGfxRasterizerState>
CGfxGL4MasterContext::CreateRasterizerState(const SGfxRasterizerStateProperties& properties)
{
    return CreateOnGLThread<CGfxRasterizerState>(
        [&] { return CQelPtr<CGfxRasterizerState>(new CGfxGL4RasterizerState(properties)); });
}

CQelPtr<CGfxVertexBuffer> CGfxGL4MasterContext::CreateVertexBuffer(const SGfxVertexBufferProperties& properties,
                                                                   const void* data, int32_t dataSize)
{
    return CreateOnGLThread<CGfxVertexBuffer>([&] {
        CQelPtr<CGfxGL4VertexBuffer> buffer(new CGfxGL4VertexBuffer(properties));
        const bool created =
            InitGLBuffer(buffer->m_Name, Describe(properties.m_Size, properties.m_Usage, properties.m_CpuAccess),
                         GL_ARRAY_BUFFER, data, dataSize);
        return Finish<CGfxVertexBuffer>(buffer, created, "Failed creating vertex buffer");
    });
}

CQelPtr<CGfxIndexBuffer> CGfxGL4MasterContext::CreateIndexBuffer(const SGfxIndexBufferProperties& properties,
                                                                 const void* data, int32_t dataSize)
{
    return CreateOnGLThread<CGfxIndexBuffer>([&] {
        CQelPtr<CGfxGL4IndexBuffer> buffer(new CGfxGL4IndexBuffer(properties));
        const bool created =
            InitGLBuffer(buffer->m_Name, Describe(properties.m_Size, properties.m_Usage, properties.m_CpuAccess),
                         GL_ELEMENT_ARRAY_BUFFER, data, dataSize);
        return Finish<CGfxIndexBuffer>(buffer, created, "Failed creating index buffer");
    });
}

CQelPtr<CGfxConstantBuffer> CGfxGL4MasterContext::CreateConstantBuffer(const SGfxConstantBufferProperties& properties,
                                                                       const void* data, int32_t dataSize)
{
    return CreateOnGLThread<CGfxConstantBuffer>([&] {
        CQelPtr<CGfxGL4ConstantBuffer> buffer(new CGfxGL4ConstantBuffer(properties));
        // The storage is whole 16-byte rows, as std140 blocks read them; the buffer keeps its own size.
        const int32_t storage = properties.m_Size > 0 ? (properties.m_Size + 15) / 16 * 16 : properties.m_Size;
        const bool created = InitGLBuffer(buffer->m_Name, Describe(storage, properties.m_Usage, properties.m_CpuAccess),
                                          GL_UNIFORM_BUFFER, data, dataSize);
        return Finish<CGfxConstantBuffer>(buffer, created, "Failed creating constant buffer");
    });
}

CQelPtr<CGfxRWBuffer> CGfxGL4MasterContext::CreateRWBuffer(const SGfxRWBufferProperties& properties, const void* data,
                                                           int32_t dataSize)
{
    return CreateOnGLThread<CGfxRWBuffer>([&] {
        CQelPtr<CGfxGL4RWBuffer> buffer(new CGfxGL4RWBuffer(properties));
        const bool created =
            InitGLBuffer(buffer->m_Name, Describe(properties.m_Size, properties.m_Usage, properties.m_CpuAccess),
                         GL_TEXTURE_BUFFER, data, dataSize);
        return Finish<CGfxRWBuffer>(buffer, created, "Failed creating rwbuffer");
    });
}

CQelPtr<CGfxBuffer> CGfxGL4MasterContext::CreateBuffer(const SGfxBufferProperties& properties, const void* data,
                                                       int32_t dataSize)
{
    return CreateOnGLThread<CGfxBuffer>([&] {
        CQelPtr<CGfxGL4Buffer> buffer(new CGfxGL4Buffer(properties));
        const bool created = InitGLBuffer(buffer->m_Name, Describe(properties.m_Size, 0, properties.m_CpuAccess),
                                          GL_TEXTURE_BUFFER, data, dataSize);
        return Finish<CGfxBuffer>(buffer, created, "Failed creating buffer");
    });
}

CQelPtr<CGfxPixelBuffer> CGfxGL4MasterContext::CreatePixelBuffer(const SGfxPixelBufferProperties& properties,
                                                                 const SGfxPixelBufferData* data, int32_t dataCount)
{
    return CreateOnGLThread<CGfxPixelBuffer>([&] {
        CQelPtr<CGfxGL4PixelBuffer> pixels(new CGfxGL4PixelBuffer(properties));
        const bool created = pixels->Init(data, dataCount, m_Caps.m_MaxTextureSize, m_Caps.m_MaxSamples);
        return Finish<CGfxPixelBuffer>(pixels, created, "Failed creating pixel buffer");
    });
}

CQelPtr<CGfxRenderTarget> CGfxGL4MasterContext::CreateRenderTarget(CGfxPixelBuffer* pixelBuffer,
                                                                   const SGfxRenderTargetView& view)
{
    // No GL object: a render target is attached to a framebuffer where it is bound.
    if (!pixelBuffer)
        return CQelPtr<CGfxRenderTarget>();
    if (!Get())
    {
        QEL_LOG_ERROR("Failed creating rendertarget");
        return CQelPtr<CGfxRenderTarget>();
    }
    return CQelPtr<CGfxRenderTarget>(new CGfxGL4RenderTarget(pixelBuffer, view));
}

CQelPtr<CGfxTexture> CGfxGL4MasterContext::CreateTexture(CGfxPixelBuffer* pixelBuffer, const SGfxTextureView& view)
{
    if (!pixelBuffer)
        return CQelPtr<CGfxTexture>();
    return CQelPtr<CGfxTexture>(new CGfxGL4Texture(pixelBuffer, view));
}

CQelPtr<CGfxBufferTexture> CGfxGL4MasterContext::CreateBufferTexture(CGfxBuffer* buffer)
{
    if (!buffer)
        return CQelPtr<CGfxBufferTexture>();
    return CreateOnGLThread<CGfxBufferTexture>([&] {
        CQelPtr<CGfxGL4BufferTexture> texture(new CGfxGL4BufferTexture);
        const bool created = texture->Init(static_cast<CGfxGL4Buffer*>(buffer));
        return Finish<CGfxBufferTexture>(texture, created, "Failed creating texture");
    });
}

CQelPtr<CGfxRWTexture> CGfxGL4MasterContext::CreateRWTexture(CGfxRWBuffer* buffer, const SGfxRWTextureView&)
{
    if (buffer)
        QEL_LOG_ERROR("Failed creating rwtexture");
    return CQelPtr<CGfxRWTexture>();
}

void CGfxGL4MasterContext::ClearShaderDefinesCache()
{
    ClearGLSLDefineFilesCache();
}

CQelPtr<CGfxShaderState> CGfxGL4MasterContext::CreateShaderState(const SGfxCreateShaderStateProperties& properties)
{
    return CreateOnGLThread<CGfxShaderState>([&] {
        CQelPtr<CGfxGL4ShaderState> state(new CGfxGL4ShaderState);
        CGfxMasterContext* device = GetGfxMasterContext();
        const bool created =
            state->Create(properties, device ? &device->GetShaderCache() : nullptr, *this, m_HasClipControl);
        return Finish<CGfxShaderState>(state, created, "Failed creating shader state");
    });
}

CQelPtr<CGfxSampler> CGfxGL4MasterContext::CreateSampler(const SGfxSamplerProperties& properties)
{
    return CreateOnGLThread<CGfxSampler>([&] {
        CQelPtr<CGfxGL4Sampler> sampler(new CGfxGL4Sampler(properties));
        CGfxMasterContext* device = GetGfxMasterContext();
        const bool created = sampler->Init(device ? device->GetMaxAnisotropy() : 16);
        return Finish<CGfxSampler>(sampler, created, "Failed creating sampler");
    });
}

CQelPtr<CGfxTimeStamp> CGfxGL4MasterContext::CreateTimeStamp()
{
    // The query name is made by the context that writes the time stamp first.
    return CQelPtr<CGfxTimeStamp>(new CGfxGL4TimeStamp);
}

CQelPtr<CGfxShader> CGfxGL4MasterContext::CreateShader(const char* source, int32_t length, EGfxShaderStage stage)
{
    return CompileGLShader(source, length, stage);
}

void CGfxGL4MasterContext::GetCapabilities(SGfxCapabilities& capabilities)
{
    capabilities.m_MaxTextureSize = m_Caps.m_MaxTextureSize;
    if (GLEW_EXT_texture_filter_anisotropic || GLEW_ARB_texture_filter_anisotropic)
        capabilities.m_MaxAnisotropy = static_cast<int32_t>(m_Caps.m_MaxAnisotropy);
    capabilities.m_MultisampleModes.Clear();
    if (GetGLCurrentContext())
    {
        GLint count = 0;
        glGetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_NUM_SAMPLE_COUNTS, 1, &count);
        if (count > 0)
        {
            GLint samples[256] = {};
            glGetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, 256, samples);
            for (int32_t index = std::min(count, 256) - 1; index >= 0 && samples[index] <= 8; --index)
                capabilities.m_MultisampleModes.Add(SGfxMultisampleMode{samples[index], 0});
        }
    }
    // Each swap chain draws in a context of its own; samplers are pushed again with the buffer textures, whose
    // units they unbind.
    capabilities.m_StateLostOnSwapChainSwitch = true;
    capabilities.m_SamplerRebindMask = GFX_BIND_GROUP_SAMPLERS | GFX_BIND_GROUP_BUFFER_TEXTURES;
}
