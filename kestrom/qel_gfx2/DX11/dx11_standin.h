// Our stand-in for the Direct3D 11 and DXGI calls the Direct3D back end makes. Direct3D does not exist here: the
// stand-in creates and tracks the objects the back end asks for and draws nothing, so that the back end's logic
// runs and can be checked (which objects live, what was presented with which sync interval).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace NDx11Standin
{
// Results as the real calls give them: 0 success, negative failure.
constexpr int32_t RESULT_OK = 0;
constexpr int32_t RESULT_INVALID_CALL = -1;
constexpr int32_t RESULT_NOT_FOUND = -2;

enum EObjectKind : int32_t
{
    OBJECT_SWAP_CHAIN,
    OBJECT_RENDER_TARGET_VIEW,
    OBJECT_SAMPLER_STATE,
    OBJECT_KIND_COUNT,
};

struct SAdapter
{
    std::string m_Description;
    uint32_t m_VendorId = 0;
    uint32_t m_DeviceId = 0;
};

struct SSwapChainDesc
{
    void* m_Window = nullptr;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_BufferCount = 2;
};

class CDevice
{
public:
    // The adapter at that index; an index outside the list takes the default adapter, as a null adapter would.
    explicit CDevice(int32_t adapterIndex);
    CDevice(const CDevice&) = delete;
    CDevice& operator=(const CDevice&) = delete;

    // The adapters the stand-in offers, in order.
    static const std::vector<SAdapter>& GetAdapters();

    const SAdapter& GetAdapter() const { return GetAdapters()[m_AdapterIndex]; }
    // Object ids are never 0.
    uint32_t CreateSwapChain(const SSwapChainDesc& desc);
    uint32_t CreateRenderTargetView(uint32_t swapChain);
    uint32_t CreateSamplerState(uint32_t maxAnisotropy);
    int32_t ResizeBuffers(uint32_t swapChain, int32_t width, int32_t height);
    int32_t Present(uint32_t swapChain, uint32_t syncInterval);
    void Release(uint32_t object);
    // Quality levels of a sample count: 0 when the count is not supported.
    uint32_t CheckMultisampleQualityLevels(uint32_t sampleCount) const;

    int32_t GetLiveObjectCount(EObjectKind kind) const;
    int32_t GetLiveObjectCount() const { return static_cast<int32_t>(m_Objects.size()); }
    uint64_t GetPresentCount() const { return m_PresentCount; }
    uint32_t GetLastSyncInterval() const { return m_LastSyncInterval; }
    // The size of a live swap chain's buffers; false for another object.
    bool GetBufferSize(uint32_t swapChain, int32_t& width, int32_t& height) const;

private:
    struct SObject
    {
        EObjectKind m_Kind;
        int32_t m_Width = 0;
        int32_t m_Height = 0;
    };

    bool IsLive(uint32_t object, EObjectKind kind) const;

    int32_t m_AdapterIndex = 0;
    uint32_t m_NextId = 1;
    std::map<uint32_t, SObject> m_Objects;
    uint64_t m_PresentCount = 0;
    uint32_t m_LastSyncInterval = 0;
};
}  // namespace NDx11Standin
