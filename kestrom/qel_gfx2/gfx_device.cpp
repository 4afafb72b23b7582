#include "gfx_device.h"

#include "files/virtualfilesystem.h"
#include "log/qel_log.h"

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

CQelPtr<CGfxBuffer> CGfxDevice::CreateConstantBuffer(uint32_t size)
{
    if (size == 0)
    {
        QEL_LOG_ERROR("A constant buffer of 0 bytes cannot be made");
        return CQelPtr<CGfxBuffer>();
    }
    return CQelPtr<CGfxBuffer>(new CGfxBuffer(GFX_BUFFER_CONSTANT, 0, nullptr, size));
}

CQelPtr<CGfxBuffer> CGfxDevice::CreateVertexBuffer(const void* data, uint32_t stride, uint32_t count)
{
    const uint64_t size = static_cast<uint64_t>(stride) * count;
    if (!data || size == 0 || size > UINT32_MAX)
    {
        QEL_LOG_ERROR("A vertex buffer of %u vertices of %u bytes cannot be made", count, stride);
        return CQelPtr<CGfxBuffer>();
    }
    return CQelPtr<CGfxBuffer>(new CGfxBuffer(GFX_BUFFER_VERTEX, stride, data, static_cast<uint32_t>(size)));
}

CQelPtr<CGfxEffect> CGfxDevice::CreateEffect(const char* shaderFile, const char* effectName,
                                             const std::vector<SGfxVertexElement>& layout)
{
    const char* file = shaderFile ? shaderFile : "";
    const char* name = effectName ? effectName : "";
    if (!VfsExists(file))
    {
        QEL_LOG_ERROR("Could not find the shader file '%s' of the effect '%s'", file, name);
        return CQelPtr<CGfxEffect>();
    }
    if (layout.empty())
    {
        QEL_LOG_ERROR("The effect '%s' of '%s' needs a vertex layout", name, file);
        return CQelPtr<CGfxEffect>();
    }
    return CQelPtr<CGfxEffect>(new CGfxEffect(file, name, layout));
}

CQelPtr<CGfxTexture> CGfxDevice::CreateTexture(const SGfxTextureKey& key, const SGfxImage& image)
{
    if (image.m_Width <= 0 || image.m_Height <= 0)
    {
        QEL_LOG_ERROR("The texture '%s' has no pixels", key.m_Path.c_str());
        return CQelPtr<CGfxTexture>();
    }
    return CQelPtr<CGfxTexture>(new CGfxTexture(key, image.m_Width, image.m_Height));
}
