#include "OpenGL4/sdl/gfx_gl4_sdl_platform.h"

#include "log/qel_log.h"

#include <GL/glew.h>
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
constexpr int kRequiredMajor = 4;
constexpr int kRequiredMinor = 1;

// Guards the share root (current on one thread at a time) and SDL's context attributes, which are process-wide.
std::mutex s_CreationMutex;
SGfxGL4Context* s_ShareRoot = nullptr;
std::vector<SGfxGL4Context*> s_ThreadContexts;
// Raised by each shutdown, so that a thread's memory of a context from before it is forgotten.
std::atomic<uint32_t> s_Epoch{1};

thread_local SGfxGL4Context* t_Current = nullptr;
thread_local uint32_t t_Epoch = 0;

// A thread SDL did not start keeps SDL's records of it until SDL_TLSCleanup: they go when the thread ends.
struct SSdlThreadRecords
{
    ~SSdlThreadRecords() { SDL_TLSCleanup(); }
};
thread_local SSdlThreadRecords t_SdlThreadRecords;

void NoteSdlThread()
{
    static_cast<void>(&t_SdlThreadRecords);
}

void SetContextAttributes(bool debug, bool share)
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kRequiredMajor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kRequiredMinor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, debug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, share ? 1 : 0);
}

void DrainGLErrors()
{
    while (glGetError() != GL_NO_ERROR)
    {
    }
}

// On the context just made current: the entry points and the version.
bool LoadEntryPoints()
{
    // Core contexts list their extensions differently; GLEW has to ask for every entry point itself.
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    // GLEW's probing leaves an error behind that the renderer would otherwise find as its own.
    DrainGLErrors();
    if (result != GLEW_OK)
    {
        QEL_LOG_ERROR("GLEW init failed: %s", reinterpret_cast<const char*>(glewGetErrorString(result)));
        return false;
    }
    if (GetGLVersionNumber() < kRequiredMajor * 10 + kRequiredMinor)
    {
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        QEL_LOG_ERROR("OpenGL %d.%d core is needed; the driver offers %s", kRequiredMajor, kRequiredMinor,
                      version ? version : "none");
        return false;
    }
    return true;
}

SGfxGL4Context* NewRecord(SDL_GLContext context, SDL_Window* window)
{
    SGfxGL4Context* record = new SGfxGL4Context;
    record->m_Context = context;
    record->m_Window = window;
    record->m_WindowId = SDL_GetWindowID(window);
    return record;
}

// Under the creation lock, with the share root current on the calling thread: a new context sharing with it.
SDL_GLContext CreateSharedLocked(SDL_Window* window, bool debug)
{
    if (!s_ShareRoot || SDL_GL_MakeCurrent(window, s_ShareRoot->m_Context) != 0)
    {
        QEL_LOG_ERROR("Could not make the OpenGL share root current: %s", s_ShareRoot ? SDL_GetError() : "none");
        return nullptr;
    }
    SetContextAttributes(debug, true);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context)
        QEL_LOG_ERROR("Failed sharing OpenGL resources: %s", SDL_GetError());
    SetContextAttributes(false, false);
    // The share root is never left current: the next creation may be on another thread.
    SDL_GL_MakeCurrent(window, nullptr);
    return context;
}

SGfxGL4Context* CreateStartupContexts(SDL_Window* window, bool debug)
{
    SetContextAttributes(debug, false);
    SDL_GLContext main = SDL_GL_CreateContext(window);
    if (!main)
    {
        QEL_LOG_ERROR("Could not create an OpenGL %d.%d core context: %s", kRequiredMajor, kRequiredMinor,
                      SDL_GetError());
        SetContextAttributes(false, false);
        return nullptr;
    }
    if (!LoadEntryPoints())
    {
        SDL_GL_DeleteContext(main);
        SetContextAttributes(false, false);
        return nullptr;
    }
    KeepGLDriversLoaded();
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    QEL_LOG_DEBUG("OpenGL renderer: %s, version %s", renderer ? renderer : "?", version ? version : "?");
    // The share root shares with the main context, which is current now.
    SetContextAttributes(debug, true);
    SDL_GLContext root = SDL_GL_CreateContext(window);
    SetContextAttributes(false, false);
    if (!root)
    {
        QEL_LOG_ERROR("Failed sharing OpenGL resources: %s", SDL_GetError());
        SDL_GL_DeleteContext(main);
        return nullptr;
    }
    SDL_GL_MakeCurrent(window, nullptr);
    s_ShareRoot = NewRecord(root, window);
    return NewRecord(main, window);
}
}  // namespace

void KeepGLDriversLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (name && std::strstr(name, "/dri/") && std::strstr(name, "_dri.so"))
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

SGfxGL4Context* GetGLCurrentContext()
{
    if (t_Epoch != s_Epoch.load(std::memory_order_acquire))
        t_Current = nullptr;
    // Code outside the renderer (the window's own context) may have changed the thread's context under it; the
    // thread's context is taken back then.
    if (t_Current && SDL_GL_GetCurrentContext() != t_Current->m_Context &&
        (!FindLiveGLWindow(t_Current->m_Window, t_Current->m_WindowId) ||
         SDL_GL_MakeCurrent(t_Current->m_Window, t_Current->m_Context) != 0))
    {
        t_Current->m_Current = false;
        t_Current = nullptr;
    }
    return t_Current;
}

bool MakeGLContextCurrent(SGfxGL4Context* context)
{
    NoteSdlThread();
    if (SGfxGL4Context* previous = GetGLCurrentContext())
        previous->m_Current = false;
    t_Current = nullptr;
    t_Epoch = s_Epoch.load(std::memory_order_acquire);
    if (context && !FindLiveGLWindow(context->m_Window, context->m_WindowId))
    {
        QEL_LOG_ERROR("Could not make an OpenGL context current: its window is gone");
        SDL_GL_MakeCurrent(nullptr, nullptr);
        return false;
    }
    const int result =
        context ? SDL_GL_MakeCurrent(context->m_Window, context->m_Context) : SDL_GL_MakeCurrent(nullptr, nullptr);
    if (result != 0)
    {
        QEL_LOG_ERROR("Could not make an OpenGL context current: %s", SDL_GetError());
        return false;
    }
    t_Current = context;
    if (context)
        context->m_Current = true;
    return true;
}

SGfxGL4Context* CreateGLWindowContext(SDL_Window* window, SGfxGL4Context* existing, bool debug)
{
    if (!window)
    {
        QEL_LOG_ERROR("An OpenGL context needs a window");
        return nullptr;
    }
    NoteSdlThread();
    std::lock_guard<std::mutex> lock(s_CreationMutex);
    if (!existing)
    {
        // Whatever the thread had current is gone once SDL makes the new contexts current.
        t_Current = nullptr;
        return CreateStartupContexts(window, debug);
    }
    SGfxGL4Context* previous = GetGLCurrentContext();
    SDL_GLContext context = CreateSharedLocked(window, debug);
    if (previous)
        previous->m_Current = false;
    t_Current = nullptr;
    if (!context)
        return nullptr;
    SGfxGL4Context* record = NewRecord(context, window);
    MakeGLContextCurrent(record);
    return record;
}

SGfxGL4SwapChainContext* CreateGLSwapChainContext(SDL_Window* window, SGfxGL4Context* mainContext, bool debug)
{
    SGfxGL4Context* previous = GetGLCurrentContext();
    SGfxGL4Context* context = CreateGLWindowContext(window, mainContext, debug);
    MakeGLContextCurrent(previous);
    if (!context)
        return nullptr;
    SGfxGL4SwapChainContext* record = new SGfxGL4SwapChainContext;
    record->m_Context = context;
    record->m_Window = window;
    return record;
}

SGfxGL4Context* CreateGLThreadContext(SDL_Window* window, bool debug)
{
    if (!s_ShareRoot)
    {
        QEL_LOG_ERROR("No OpenGL context can be made before the renderer has started");
        return nullptr;
    }
    SGfxGL4Context* context = CreateGLWindowContext(window, s_ShareRoot, debug);
    if (!context)
        return nullptr;
    std::lock_guard<std::mutex> lock(s_CreationMutex);
    s_ThreadContexts.push_back(context);
    return context;
}

void DeleteGLContext(SGfxGL4Context* context)
{
    if (!context)
        return;
    if (GetGLCurrentContext() == context)
        MakeGLContextCurrent(nullptr);
    // A context still current on another thread is destroyed by the driver once that thread lets it go.
    SDL_GL_DeleteContext(context->m_Context);
    delete context;
}

void DeleteGLSwapChainContext(SGfxGL4SwapChainContext* context)
{
    if (!context)
        return;
    DeleteGLContext(context->m_Context);
    delete context;
}

void ShutdownGLPlatform()
{
    std::lock_guard<std::mutex> lock(s_CreationMutex);
    if (GetGLCurrentContext())
        MakeGLContextCurrent(nullptr);
    for (SGfxGL4Context* context : s_ThreadContexts)
    {
        SDL_GL_DeleteContext(context->m_Context);
        delete context;
    }
    s_ThreadContexts.clear();
    if (s_ShareRoot)
    {
        SDL_GL_DeleteContext(s_ShareRoot->m_Context);
        delete s_ShareRoot;
        s_ShareRoot = nullptr;
    }
    s_Epoch.fetch_add(1, std::memory_order_acq_rel);
}

SDL_Window* FindLiveGLWindow(SDL_Window* window, uint32_t windowId)
{
    if (!window || windowId == 0)
        return nullptr;
    return SDL_GetWindowFromID(windowId) == window ? window : nullptr;
}

bool SetGLSwapInterval(bool vsync)
{
    return SDL_GL_SetSwapInterval(vsync ? 1 : 0) == 0;
}

void SwapGLWindow(SDL_Window* window)
{
    if (window)
        SDL_GL_SwapWindow(window);
}

int32_t GetGLVersionNumber()
{
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Before 3.0 the queries are unknown and leave an error behind.
    DrainGLErrors();
    return major * 10 + minor;
}
