// The process's render back end: its renderer kind, its master context (none for the test renderer), the main
// view's size and the end of each frame; the registered graphics resource factories; render-thread tasks.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_refcount.h"
#include "gfx_master_context.h"

#include <functional>

class CGfxDevice;
class CGfxRenderContext;

class CGfxRenderBackend
{
public:
    // Takes the master context.
    CGfxRenderBackend(CGfxMasterContextInterface* masterContext, EGfxRenderType kind);
    ~CGfxRenderBackend();
    CGfxRenderBackend(const CGfxRenderBackend&) = delete;
    CGfxRenderBackend& operator=(const CGfxRenderBackend&) = delete;

    // False when the kind differs from the one constructed or the master context cannot start.
    bool Init(const SGfxRenderBackendInit& init);
    bool IsInitialised() const { return m_Initialised; }
    EGfxRenderType GetKind() const { return m_Kind; }
    CGfxMasterContextInterface* GetMasterContext() const { return m_MasterContext.get(); }
    // The master context's device; the test renderer has a device of its own that draws nothing.
    CGfxDevice* GetDevice() const;

    void ResizeMainView(int32_t width, int32_t height);
    int32_t GetMainViewWidth() const { return m_MainViewWidth; }
    int32_t GetMainViewHeight() const { return m_MainViewHeight; }
    // Null before Init.
    CGfxRenderContext* GetRenderContext() const { return m_RenderContext.get(); }
    // Presents the finished frame.
    void EndFrame();
    uint64_t GetFrameCount() const { return m_FrameCount; }

private:
    std::unique_ptr<CGfxMasterContextInterface> m_MasterContext;
    std::unique_ptr<CGfxDevice> m_TestDevice;
    std::unique_ptr<CGfxRenderContext> m_RenderContext;
    EGfxRenderType m_Kind;
    bool m_Initialised = false;
    int32_t m_MainViewWidth = 0;
    int32_t m_MainViewHeight = 0;
    uint64_t m_FrameCount = 0;
};

// Makes the process's back end (an earlier one is released first) and returns it.
CGfxRenderBackend* ConstructRenderBackend(CGfxMasterContextInterface* masterContext, EGfxRenderType kind);
// Initialises the process's back end; false without one or when it fails. On success the registered graphics
// resource factories are collected.
bool InitRenderBackend(const SGfxRenderBackendInit& init);
// Frees the process's back end and forgets the collected factories; nothing without one.
void ReleaseRenderBackend();
// Null while none exists.
CGfxRenderBackend* GetRenderBackend();

// A maker of one kind of graphics resource (textures, effects, ...), registered from a static initialiser.
class CGfxResourceFactory
{
public:
    virtual ~CGfxResourceFactory() = default;
    virtual const char* GetName() const = 0;
};

// The factory stays the caller's and must outlive the back end.
void RegisterGraphicsResourceFactory(CGfxResourceFactory* factory);
void UnregisterGraphicsResourceFactory(CGfxResourceFactory* factory);
// Gathers the registered factories into the process-wide list, in registration order.
void CollectGraphicsResourceFactories();
const CQelArray<CGfxResourceFactory*>& GetGraphicsResourceFactories();

// A function queued for the render thread. There is no render thread yet: a task runs at once on the thread that
// queues it, with the main render target current, so Wait never blocks.
class CGfxTask : public CQelRefCounted
{
public:
    bool IsDone() const { return m_Done; }
    void Wait() const {}

private:
    friend CQelPtr<CGfxTask> QueueRenderThreadTask(std::function<void()> function);
    bool m_Done = false;
};

CQelPtr<CGfxTask> QueueRenderThreadTask(std::function<void()> function);

// The process's render context; null without an initialised back end.
CGfxRenderContext* GetRenderContext();
// Makes the device's main render target current through the render context; nothing without one.
void MakeMainRenderTargetCurrent();
