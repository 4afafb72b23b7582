#include "gfx_render_backend.h"

#include "gfx_device.h"
#include "gfx_render_context.h"
#include "log/qel_log.h"

#include <algorithm>
#include <mutex>

namespace
{
CGfxRenderBackend* s_RenderBackend = nullptr;

// Registrations come from static initialisers; the list is made on first use.
CQelArray<CGfxResourceFactory*>& GetRegisteredFactories()
{
    static CQelArray<CGfxResourceFactory*> factories;
    return factories;
}

CQelArray<CGfxResourceFactory*> s_CollectedFactories;
}  // namespace

CGfxRenderBackend::CGfxRenderBackend(CGfxMasterContextInterface* masterContext, EGfxRenderType kind)
    : m_MasterContext(masterContext), m_Kind(kind)
{
}

CGfxRenderBackend::~CGfxRenderBackend()
{
    // Bindings may hold the last references of resources of the device.
    m_RenderContext.reset();
    if (m_MasterContext)
        m_MasterContext->Shutdown();
}

bool CGfxRenderBackend::Init(const SGfxRenderBackendInit& init)
{
    if (init.m_Kind != m_Kind)
    {
        QEL_LOG_ERROR("The render back end was made for renderer %d and cannot start as renderer %d", m_Kind,
                      init.m_Kind);
        return false;
    }
    if (m_MasterContext)
    {
        if (m_MasterContext->GetKind() != m_Kind)
        {
            QEL_LOG_ERROR("The master context of renderer %d cannot serve renderer %d", m_MasterContext->GetKind(),
                          m_Kind);
            return false;
        }
        if (!m_MasterContext->Init(init))
            return false;
    }
    else
    {
        m_TestDevice = std::make_unique<CGfxDevice>();
        CQelArray<uint32_t> counts;
        counts.Add(1);
        m_TestDevice->SetSampleCounts(counts);
    }
    if (CGfxDevice* device = GetDevice())
    {
        m_MainViewWidth = device->GetScreenWidth();
        m_MainViewHeight = device->GetScreenHeight();
    }
    m_RenderContext = std::make_unique<CGfxRenderContext>(m_MasterContext.get());
    m_Initialised = true;
    return true;
}

CGfxDevice* CGfxRenderBackend::GetDevice() const
{
    return m_MasterContext ? m_MasterContext->GetDevice() : m_TestDevice.get();
}

void CGfxRenderBackend::ResizeMainView(int32_t width, int32_t height)
{
    if (!m_Initialised || width < 0 || height < 0)
        return;
    m_MainViewWidth = width;
    m_MainViewHeight = height;
    if (m_MasterContext)
        m_MasterContext->ResizeMainView(width, height);
    else if (m_TestDevice)
        m_TestDevice->SetScreenSize(width, height);
}

void CGfxRenderBackend::EndFrame()
{
    if (!m_Initialised)
        return;
    if (m_MasterContext)
        m_MasterContext->Present();
    ++m_FrameCount;
}

CGfxRenderBackend* ConstructRenderBackend(CGfxMasterContextInterface* masterContext, EGfxRenderType kind)
{
    ReleaseRenderBackend();
    s_RenderBackend = new CGfxRenderBackend(masterContext, kind);
    return s_RenderBackend;
}

bool InitRenderBackend(const SGfxRenderBackendInit& init)
{
    if (!s_RenderBackend)
    {
        QEL_LOG_ERROR("No render back end was made before its initialisation");
        return false;
    }
    if (!s_RenderBackend->Init(init))
        return false;
    CollectGraphicsResourceFactories();
    return true;
}

void ReleaseRenderBackend()
{
    s_CollectedFactories.Clear();
    delete s_RenderBackend;
    s_RenderBackend = nullptr;
}

CGfxRenderBackend* GetRenderBackend()
{
    return s_RenderBackend;
}

void RegisterGraphicsResourceFactory(CGfxResourceFactory* factory)
{
    CQelArray<CGfxResourceFactory*>& factories = GetRegisteredFactories();
    if (factory && std::find(factories.begin(), factories.end(), factory) == factories.end())
        factories.Add(factory);
}

void UnregisterGraphicsResourceFactory(CGfxResourceFactory* factory)
{
    GetRegisteredFactories().Remove(factory);
    s_CollectedFactories.Remove(factory);
}

void CollectGraphicsResourceFactories()
{
    s_CollectedFactories = GetRegisteredFactories();
}

const CQelArray<CGfxResourceFactory*>& GetGraphicsResourceFactories()
{
    return s_CollectedFactories;
}

CQelPtr<CGfxTask> QueueRenderThreadTask(std::function<void()> function)
{
    CQelPtr<CGfxTask> task(new CGfxTask);
    if (s_RenderBackend)
    {
        if (CGfxMasterContextInterface* master = s_RenderBackend->GetMasterContext())
            master->MakeMainTargetCurrent();
    }
    if (function)
        function();
    task->m_Done = true;
    return task;
}

CGfxRenderContext* GetRenderContext()
{
    return s_RenderBackend ? s_RenderBackend->GetRenderContext() : nullptr;
}

void MakeMainRenderTargetCurrent()
{
    if (CGfxRenderContext* context = GetRenderContext())
        context->MakeMainTargetCurrent();
}
