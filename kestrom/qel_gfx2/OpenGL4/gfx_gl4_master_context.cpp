#include "OpenGL4/gfx_gl4_master_context.h"

#include "gfx_device.h"
#include "log/qel_log.h"

#include <GL/glew.h>
#include <SDL.h>

namespace
{
constexpr int GL_REQUIRED_MAJOR = 4;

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
    while (glGetError() != GL_NO_ERROR)
    {
    }
    return true;
}

// 1, 2, 4, ... up to the driver's maximum.
CQelArray<uint32_t> ListSampleCounts()
{
    GLint maximum = 1;
    glGetIntegerv(GL_MAX_SAMPLES, &maximum);
    CQelArray<uint32_t> counts;
    for (uint32_t count = 1; count <= static_cast<uint32_t>(maximum > 0 ? maximum : 1) && count <= 64; count *= 2)
        counts.Add(count);
    return counts;
}

uint32_t QueryMaxAnisotropy()
{
    if (!GLEW_EXT_texture_filter_anisotropic && !GLEW_ARB_texture_filter_anisotropic)
        return 0;
    GLfloat maximum = 0.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maximum);
    while (glGetError() != GL_NO_ERROR)
    {
    }
    return maximum > 0.0f ? static_cast<uint32_t>(maximum) : 0;
}
}  // namespace

CGfxGL4MasterContext::CGfxGL4MasterContext() = default;

CGfxGL4MasterContext::~CGfxGL4MasterContext()
{
    Shutdown();
}

bool CGfxGL4MasterContext::Init(const SGfxRenderBackendInit& init)
{
    Shutdown();
    if (!init.m_Window)
    {
        QEL_LOG_ERROR("The OpenGL renderer needs a window");
        return false;
    }
    m_Window = init.m_Window;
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
    while (glGetError() != GL_NO_ERROR)
    {
    }
    major = reported;
    return true;
}

bool CGfxGL4MasterContext::FinishInit()
{
    m_Device = std::make_unique<CGfxDevice>();
    m_Device->SetSampleCounts(ListSampleCounts());
    m_Device->SetMaxAnisotropy(QueryMaxAnisotropy());
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(m_Window, &width, &height);
    m_Device->SetScreenSize(width, height);
    // Drivers without swap control refuse; the frames are then shown as they come.
    m_Device->SetVsyncApplier([](bool enabled) { SDL_GL_SetSwapInterval(enabled ? 1 : 0); });
    glViewport(0, 0, width, height);
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    QEL_LOG_DEBUG("OpenGL renderer: %s, version %s", renderer ? renderer : "?", version ? version : "?");
    return true;
}

void CGfxGL4MasterContext::Shutdown()
{
    m_Device.reset();
    if (m_Context && m_OwnsContext)
        SDL_GL_DeleteContext(m_Context);
    m_Context = nullptr;
    m_OwnsContext = false;
    m_Window = nullptr;
    m_WindowId = 0;
}

SDL_Window* CGfxGL4MasterContext::GetLiveWindow() const
{
    if (!m_Window || m_WindowId == 0)
        return nullptr;
    return SDL_GetWindowFromID(m_WindowId) == m_Window ? m_Window : nullptr;
}

void CGfxGL4MasterContext::ResizeMainView(int32_t width, int32_t height)
{
    if (!m_Device)
        return;
    m_Device->SetScreenSize(width, height);
    if (!GetLiveWindow())
        return;
    MakeMainTargetCurrent();
    glViewport(0, 0, width, height);
}

void CGfxGL4MasterContext::Present()
{
    SDL_Window* window = GetLiveWindow();
    if (window && m_Context)
        SDL_GL_SwapWindow(window);
}

void CGfxGL4MasterContext::MakeMainTargetCurrent()
{
    SDL_Window* window = GetLiveWindow();
    if (window && m_Context && SDL_GL_GetCurrentContext() != m_Context)
        SDL_GL_MakeCurrent(window, m_Context);
}
