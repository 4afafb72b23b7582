// The graphics device: what it can do (sample counts, anisotropy), the screen size it draws and the swap chain's
// vsync flag. The back end that made it decides how a new anisotropy level or vsync value reaches the driver.
#pragma once

#include "containers/qel_array.h"
#include "gfx_resources.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class CGfxDevice
{
public:
    CGfxDevice() = default;
    CGfxDevice(const CGfxDevice&) = delete;
    CGfxDevice& operator=(const CGfxDevice&) = delete;
    virtual ~CGfxDevice() = default;

    // Resource makers. This device keeps what it is given and draws nothing; a drawing back end's device derives
    // and makes its driver objects too. Each gives an empty pointer after a log line when it cannot.
    // A zero-filled constant buffer; size 0 is refused.
    virtual CQelPtr<CGfxBuffer> CreateConstantBuffer(uint32_t size);
    // count vertices of stride bytes copied from data; a zero stride or count, or no data, is refused.
    virtual CQelPtr<CGfxBuffer> CreateVertexBuffer(const void* data, uint32_t stride, uint32_t count);
    // The named effect of a shader file of the virtual file system with the vertex layout it reads; refused when
    // the file does not exist or the layout is empty.
    virtual CQelPtr<CGfxEffect> CreateEffect(const char* shaderFile, const char* effectName,
                                             const std::vector<SGfxVertexElement>& layout);
    // A texture of the decoded picture.
    virtual CQelPtr<CGfxTexture> CreateTexture(const SGfxTextureKey& key, const SGfxImage& image);

    // In the device's order.
    const CQelArray<uint32_t>& GetSampleCounts() const { return m_SampleCounts; }
    void SetSampleCounts(const CQelArray<uint32_t>& counts) { m_SampleCounts = counts; }
    uint32_t GetMaxAnisotropy() const { return m_MaxAnisotropy; }
    void SetMaxAnisotropy(uint32_t maximum) { m_MaxAnisotropy = maximum; }

    // Stores the level and rebuilds the sampler states, under the resource lock.
    void SetAnisotropy(uint32_t level);
    uint32_t GetAnisotropy() const;
    // How often the sampler states were rebuilt.
    uint32_t GetSamplerStateBuildCount() const;

    int32_t GetScreenWidth() const { return m_ScreenWidth; }
    int32_t GetScreenHeight() const { return m_ScreenHeight; }
    void SetScreenSize(int32_t width, int32_t height);

    // The swap chain's vsync flag; the back end applies it from the next present on.
    bool GetVsync() const { return m_Vsync; }
    void SetVsync(bool enabled);

    // Set by the back end that owns the device; both run under the resource lock.
    void SetSamplerStateBuilder(std::function<void(uint32_t level)> builder)
    {
        m_SamplerStateBuilder = std::move(builder);
    }
    void SetVsyncApplier(std::function<void(bool enabled)> applier) { m_VsyncApplier = std::move(applier); }

    std::recursive_mutex& GetResourceLock() { return m_ResourceLock; }

private:
    CQelArray<uint32_t> m_SampleCounts;
    uint32_t m_MaxAnisotropy = 0;
    uint32_t m_Anisotropy = 0;
    uint32_t m_SamplerStateBuilds = 0;
    int32_t m_ScreenWidth = 0;
    int32_t m_ScreenHeight = 0;
    bool m_Vsync = true;
    std::function<void(uint32_t)> m_SamplerStateBuilder;
    std::function<void(bool)> m_VsyncApplier;
    mutable std::recursive_mutex m_ResourceLock;
};
