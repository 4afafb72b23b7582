// OpenGL 4.1 core contexts over SDL2: every context of the process is in one share group with the share root, the
// second context made at start-up, which is made current under a lock only while a new context is made. Each thread
// knows which of our contexts is current on it.
#pragma once

#include <cstdint>

struct SDL_Window;

// One GL context of ours. Owned by whoever created it.
struct SGfxGL4Context
{
    // True while the context is current on some thread.
    bool m_Current = false;
    void* m_Context = nullptr;  // SDL_GLContext
    SDL_Window* m_Window = nullptr;
    // The window can be closed under the renderer, so it is looked up by its id before each use.
    uint32_t m_WindowId = 0;
};

struct SGfxGL4SwapChainContext
{
    SGfxGL4Context* m_Context = nullptr;
    SDL_Window* m_Window = nullptr;
};

// The context made current on the calling thread through MakeGLContextCurrent, or null (also after the platform
// was shut down, for a context made before).
SGfxGL4Context* GetGLCurrentContext();
// Makes the context current on the calling thread (null: none), clearing the flag of the thread's previous one.
// False when SDL refused or the context's window is gone.
bool MakeGLContextCurrent(SGfxGL4Context* context);

// Start-up (existing null): the main context and the share root on the window, the entry points loaded, no context
// current afterwards. Otherwise a new context in the share group of the existing ones, current on the calling
// thread afterwards. Null, logged, when SDL gives no OpenGL 4.1 core context or the entry points do not load.
SGfxGL4Context* CreateGLWindowContext(SDL_Window* window, SGfxGL4Context* existing, bool debug);
// A context for a swap chain, in the share group; the calling thread's current context is left as it was.
SGfxGL4SwapChainContext* CreateGLSwapChainContext(SDL_Window* window, SGfxGL4Context* mainContext, bool debug);
// Deletes the context (let go first when it is current on the calling thread) and frees the record.
void DeleteGLContext(SGfxGL4Context* context);
void DeleteGLSwapChainContext(SGfxGL4SwapChainContext* context);
// Deletes the share root and every context made for a thread of its own; threads that still remember one of them
// see no current context afterwards.
void ShutdownGLPlatform();
// A context made for the calling thread's own use; it lives until the platform shuts down.
SGfxGL4Context* CreateGLThreadContext(SDL_Window* window, bool debug);

// The window while it still exists under its id; null once it was destroyed.
SDL_Window* FindLiveGLWindow(SDL_Window* window, uint32_t windowId);

// On the current context: true when the driver took the interval.
bool SetGLSwapInterval(bool vsync);
void SwapGLWindow(SDL_Window* window);
// Keeps the OpenGL driver libraries loaded now mapped until the process ends. A driver unloaded with its display
// would leave what it keeps for the process's life to no known library, and leak reports could no longer tell it
// from ours.
void KeepGLDriversLoaded();
// The "major.minor" the current context reports; 0 when it cannot tell.
int32_t GetGLVersionNumber();
