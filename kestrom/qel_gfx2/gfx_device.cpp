#include "gfx_device.h"

void CGfxDevice::SetAnisotropy(uint32_t level)
{
    std::lock_guard<std::recursive_mutex> lock(m_ResourceLock);
    m_Anisotropy = level;
    ++m_SamplerStateBuilds;
    if (m_SamplerStateBuilder)
        m_SamplerStateBuilder(level);
}

uint32_t CGfxDevice::GetAnisotropy() const
{
    std::lock_guard<std::recursive_mutex> lock(m_ResourceLock);
    return m_Anisotropy;
}

uint32_t CGfxDevice::GetSamplerStateBuildCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_ResourceLock);
    return m_SamplerStateBuilds;
}

void CGfxDevice::SetScreenSize(int32_t width, int32_t height)
{
    std::lock_guard<std::recursive_mutex> lock(m_ResourceLock);
    m_ScreenWidth = width;
    m_ScreenHeight = height;
}

void CGfxDevice::SetVsync(bool enabled)
{
    std::lock_guard<std::recursive_mutex> lock(m_ResourceLock);
    m_Vsync = enabled;
    if (m_VsyncApplier)
        m_VsyncApplier(enabled);
}
