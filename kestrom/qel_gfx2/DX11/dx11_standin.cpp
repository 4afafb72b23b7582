#include "DX11/dx11_standin.h"

namespace NDx11Standin
{
CDevice::CDevice(int32_t adapterIndex)
{
    const int32_t count = static_cast<int32_t>(GetAdapters().size());
    m_AdapterIndex = adapterIndex >= 0 && adapterIndex < count ? adapterIndex : 0;
}

const std::vector<SAdapter>& CDevice::GetAdapters()
{
    static const std::vector<SAdapter> adapters = {{"Direct3D 11 stand-in", 0x1414, 0x8c}};
    return adapters;
}

bool CDevice::IsLive(uint32_t object, EObjectKind kind) const
{
    const auto found = m_Objects.find(object);
    return found != m_Objects.end() && found->second.m_Kind == kind;
}

uint32_t CDevice::CreateSwapChain(const SSwapChainDesc& desc)
{
    if (desc.m_Width < 0 || desc.m_Height < 0 || desc.m_BufferCount < 1)
        return 0;
    const uint32_t id = m_NextId++;
    m_Objects[id] = SObject{OBJECT_SWAP_CHAIN, desc.m_Width, desc.m_Height};
    return id;
}

uint32_t CDevice::CreateRenderTargetView(uint32_t swapChain)
{
    if (!IsLive(swapChain, OBJECT_SWAP_CHAIN))
        return 0;
    const uint32_t id = m_NextId++;
    m_Objects[id] = SObject{OBJECT_RENDER_TARGET_VIEW};
    return id;
}

uint32_t CDevice::CreateSamplerState(uint32_t maxAnisotropy)
{
    if (maxAnisotropy > 16)
        return 0;
    const uint32_t id = m_NextId++;
    m_Objects[id] = SObject{OBJECT_SAMPLER_STATE};
    return id;
}

int32_t CDevice::ResizeBuffers(uint32_t swapChain, int32_t width, int32_t height)
{
    if (!IsLive(swapChain, OBJECT_SWAP_CHAIN) || width < 0 || height < 0)
        return RESULT_INVALID_CALL;
    // The real call refuses while views of the old buffers live.
    if (GetLiveObjectCount(OBJECT_RENDER_TARGET_VIEW) > 0)
        return RESULT_INVALID_CALL;
    m_Objects[swapChain].m_Width = width;
    m_Objects[swapChain].m_Height = height;
    return RESULT_OK;
}

int32_t CDevice::Present(uint32_t swapChain, uint32_t syncInterval)
{
    if (!IsLive(swapChain, OBJECT_SWAP_CHAIN) || syncInterval > 4)
        return RESULT_INVALID_CALL;
    ++m_PresentCount;
    m_LastSyncInterval = syncInterval;
    return RESULT_OK;
}

void CDevice::Release(uint32_t object)
{
    m_Objects.erase(object);
}

uint32_t CDevice::CheckMultisampleQualityLevels(uint32_t sampleCount) const
{
    switch (sampleCount)
    {
    case 1:
    case 2:
    case 4:
    case 8: return 1;
    default: return 0;
    }
}

int32_t CDevice::GetLiveObjectCount(EObjectKind kind) const
{
    int32_t count = 0;
    for (const auto& [id, object] : m_Objects)
        count += object.m_Kind == kind ? 1 : 0;
    return count;
}

bool CDevice::GetBufferSize(uint32_t swapChain, int32_t& width, int32_t& height) const
{
    if (!IsLive(swapChain, OBJECT_SWAP_CHAIN))
        return false;
    const SObject& object = m_Objects.at(swapChain);
    width = object.m_Width;
    height = object.m_Height;
    return true;
}
}  // namespace NDx11Standin
