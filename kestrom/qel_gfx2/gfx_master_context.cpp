#include "gfx_master_context.h"

#include "gfx_device.h"

CGfxNullMasterContext::CGfxNullMasterContext() = default;

CGfxNullMasterContext::~CGfxNullMasterContext()
{
    Shutdown();
}

bool CGfxNullMasterContext::Init(const SGfxRenderBackendInit&)
{
    m_Device = std::make_unique<CGfxDevice>();
    // One sample and no anisotropic filtering: the settings offer only "DISABLED".
    CQelArray<uint32_t> counts;
    counts.Add(1);
    m_Device->SetSampleCounts(counts);
    return true;
}

void CGfxNullMasterContext::Shutdown()
{
    m_Device.reset();
}

void CGfxNullMasterContext::ResizeMainView(int32_t width, int32_t height)
{
    if (m_Device)
        m_Device->SetScreenSize(width, height);
}
