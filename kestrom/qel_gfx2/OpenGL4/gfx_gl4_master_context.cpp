#include "OpenGL4/gfx_gl4_master_context.h"

#include "gfx_shaderbuilder.h"
#include "log/qel_log.h"

#include <GL/glew.h>
#include <SDL.h>

namespace
{
constexpr int GL_REQUIRED_MAJOR = 4;

void DrainGlErrors()
{
    while (glGetError() != GL_NO_ERROR)
    {
    }
}

// Core contexts list their extensions differently; GLEW has to ask for every entry point itself.
bool LoadGlFunctions()
{
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    if (result != GLEW_OK)
    {
        QEL_LOG_ERROR("Could not load the OpenGL functions: %s",
                      reinterpret_cast<const char*>(glewGetErrorString(result)));
        return false;
    }
    // GLEW's probing may leave an error behind that the renderer would otherwise find as its own.
    DrainGlErrors();
    return true;
}

// The window when it still exists under its id.
SDL_Window* FindLiveWindow(SDL_Window* window, uint32_t windowId)
{
    if (!window || windowId == 0)
        return nullptr;
    return SDL_GetWindowFromID(windowId) == window ? window : nullptr;
}
}  // namespace

CGfxGL4MasterContext::~CGfxGL4MasterContext()
{
    Shutdown();
}

bool CGfxGL4MasterContext::Init(const SGfxDeviceSetup& setup)
{
    Shutdown();
    if (!setup.m_Window)
    {
        QEL_LOG_ERROR("The OpenGL renderer needs a window");
        return false;
    }
    m_Window = setup.m_Window;
    m_WindowId = SDL_GetWindowID(m_Window);
    // The window's current context is used when it is new enough; a compatibility context of an older version (some
    // drivers give 3.x there while they offer 4.x core) is left to its owner and a core context is made instead.
    if (SDL_GL_GetCurrentWindow() == m_Window && SDL_GL_GetCurrentContext())
    {
        m_Context = SDL_GL_GetCurrentContext();
        m_OwnsContext = false;
        int32_t major = 0;
        if (ActivateContext(major) && major >= GL_REQUIRED_MAJOR)
            return FinishInit();
        QEL_LOG_DEBUG("The window's OpenGL context is version %d; making an OpenGL %d core context", major,
                      GL_REQUIRED_MAJOR);
        m_Context = nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, GL_REQUIRED_MAJOR);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    m_Context = SDL_GL_CreateContext(m_Window);
    if (!m_Context)
    {
        QEL_LOG_ERROR("Could not create an OpenGL %d core context: %s", GL_REQUIRED_MAJOR, SDL_GetError());
        m_Window = nullptr;
        m_WindowId = 0;
        return false;
    }
    m_OwnsContext = true;
    int32_t major = 0;
    if (!ActivateContext(major))
    {
        Shutdown();
        return false;
    }
    if (major < GL_REQUIRED_MAJOR)
    {
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        QEL_LOG_ERROR("OpenGL %d is needed; the driver offers %s", GL_REQUIRED_MAJOR, version ? version : "none");
        Shutdown();
        return false;
    }
    return FinishInit();
}

bool CGfxGL4MasterContext::ActivateContext(int32_t& major)
{
    major = 0;
    if (SDL_GL_MakeCurrent(m_Window, m_Context) != 0 || !LoadGlFunctions())
        return false;
    GLint reported = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &reported);
    // Before 3.0 the query is unknown and leaves an error behind.
    DrainGlErrors();
    major = reported;
    return true;
}

bool CGfxGL4MasterContext::FinishInit()
{
    m_Capabilities = SGfxCapabilities();
    GLint textureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSize);
    m_Capabilities.m_MaxTextureSize = textureSize;
    if (GLEW_EXT_texture_filter_anisotropic || GLEW_ARB_texture_filter_anisotropic)
    {
        GLfloat anisotropy = 0.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
        m_Capabilities.m_MaxAnisotropy = anisotropy > 0.0f ? static_cast<int32_t>(anisotropy) : 0;
    }
    GLint maxSamples = 1;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    for (int32_t count = 1; count <= (maxSamples > 0 ? maxSamples : 1) && count <= 64; count *= 2)
        m_Capabilities.m_MultisampleModes.Add(SGfxMultisampleMode{count, 1});
    DrainGlErrors();
    // Each swap chain carries its own context; samplers are pushed again with the buffer textures.
    m_Capabilities.m_StateLostOnSwapChainSwitch = true;
    m_Capabilities.m_SamplerRebindMask = GFX_BIND_GROUP_SAMPLERS | GFX_BIND_GROUP_BUFFER_TEXTURES;
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    QEL_LOG_DEBUG("OpenGL renderer: %s, version %s", renderer ? renderer : "?", version ? version : "?");
    // The render thread takes the context for its frames; a context is current on one thread at a time.
    SDL_GL_MakeCurrent(m_Window, nullptr);
    return true;
}

void CGfxGL4MasterContext::Shutdown()
{
    if (m_Context && m_OwnsContext)
        SDL_GL_DeleteContext(m_Context);
    m_Context = nullptr;
    m_OwnsContext = false;
    m_Window = nullptr;
    m_WindowId = 0;
}

SDL_Window* CGfxGL4MasterContext::GetLiveWindow() const
{
    return FindLiveWindow(m_Window, m_WindowId);
}

CGfxRenderContextInterface* CGfxGL4MasterContext::CreateRenderContext()
{
    return new CGfxGL4RenderContext;
}

CQelPtr<CGfxSwapChain> CGfxGL4MasterContext::CreateSwapChain(const SGfxSwapChainProperties& properties)
{
    SGfxSwapChainProperties chain = properties;
    if (chain.m_Format == EGfxFormat::Unknown)
        chain.m_Format = EGfxFormat::B8G8R8A8_UNORM;
    SGfxPixelBufferProperties pixels = GetSwapChainPixels(chain);
    pixels.m_BindFlags = GFX_BIND_RENDER_TARGET;
    CQelPtr<CGfxRenderTarget> backBuffer = CreateTargetWithPixels(*this, pixels);
    SDL_Window* window = properties.m_Window ? properties.m_Window : m_Window;
    if (!window || !m_Context)
    {
        QEL_LOG_ERROR("Failed creating swap chain");
        return CQelPtr<CGfxSwapChain>();
    }
    return CQelPtr<CGfxSwapChain>(new CGfxGL4SwapChain(chain, backBuffer.Get(), window, m_Context));
}

void CGfxGL4MasterContext::GetCapabilities(SGfxCapabilities& capabilities)
{
    capabilities = m_Capabilities;
}

void CGfxGL4MasterContext::ClearShaderDefinesCache()
{
    ClearGLSLDefineFilesCache();
}

void CGfxGL4RenderContext::SetSwapChain(CGfxSwapChain* swapChain)
{
    if (swapChain)
    {
        swapChain->RestoreContext();
        return;
    }
    SDL_GL_MakeCurrent(nullptr, nullptr);
    // The render thread was not started by SDL, so SDL's records of it are freed here, before it ends.
    SDL_TLSCleanup();
}

CGfxGL4SwapChain::CGfxGL4SwapChain(const SGfxSwapChainProperties& properties, CGfxRenderTarget* backBuffer,
                                   SDL_Window* window, void* context)
    : CGfxNullSwapChain(properties, backBuffer), m_Window(window), m_WindowId(window ? SDL_GetWindowID(window) : 0),
      m_Context(context)
{
}

SDL_Window* CGfxGL4SwapChain::GetLiveWindow() const
{
    return FindLiveWindow(m_Window, m_WindowId);
}

bool CGfxGL4SwapChain::Recreate(const SGfxSwapChainProperties& properties)
{
    const EGfxFormat format = m_Properties.m_Format;
    m_Properties = properties;
    if (m_Properties.m_Format == EGfxFormat::Unknown)
        m_Properties.m_Format = format;
    return true;
}

void CGfxGL4SwapChain::ReleaseContext()
{
    if (SDL_GL_GetCurrentContext() == m_Context)
        SDL_GL_MakeCurrent(nullptr, nullptr);
}

void CGfxGL4SwapChain::RestoreContext()
{
    if (SDL_Window* window = GetLiveWindow())
        SDL_GL_MakeCurrent(window, m_Context);
}

bool CGfxGL4SwapChain::Present()
{
    SDL_Window* window = GetLiveWindow();
    if (!window || SDL_GL_MakeCurrent(window, m_Context) != 0)
        return false;
    const int32_t interval = IsVsync() ? 1 : 0;
    // Drivers without swap control refuse; the frames are then shown as they come.
    if (interval != m_AppliedInterval)
    {
        SDL_GL_SetSwapInterval(interval);
        m_AppliedInterval = interval;
    }
    SDL_GL_SwapWindow(window);
    SDL_GL_MakeCurrent(nullptr, nullptr);
    return true;
}
