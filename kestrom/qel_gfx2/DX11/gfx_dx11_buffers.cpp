#include "DX11/gfx_dx11_buffers.h"

#include "DX11/gfx_dx11_error.h"
#include "DX11/gfx_dx11_master_context.h"
#include "log/qel_log.h"

#include <cstring>
#include <vector>

using namespace NDx11Standin;

uint32_t GetDX11Usage(int32_t usage, int32_t cpuAccess)
{
    if (usage == 0)
        return cpuAccess == 0 ? USAGE_IMMUTABLE : cpuAccess == 3 ? USAGE_DYNAMIC : USAGE_DEFAULT;
    return usage == 2 ? USAGE_STAGING : USAGE_DEFAULT;
}

uint32_t GetDX11CpuAccess(int32_t cpuAccess)
{
    switch (cpuAccess)
    {
    case 2: return CPU_ACCESS_READ;
    case 3: return CPU_ACCESS_WRITE;
    // A value Direct3D does not define; kept as the engine asks for it.
    case 4: return 1;
    default: return 0;
    }
}

bool CreateDX11Buffer(CRef<CBuffer>& buffer, const SGfxBaseBufferDesc& desc, uint32_t bindFlags, const void* data,
                      int32_t dataSize)
{
    CDevice* device = GetDX11Device();
    if (!device)
        return false;
    SBufferDesc native;
    native.m_ByteWidth = static_cast<uint32_t>(desc.m_Size);
    native.m_Usage = GetDX11Usage(desc.m_Usage, desc.m_CpuAccess);
    native.m_BindFlags = native.m_Usage == USAGE_STAGING ? 0 : bindFlags;
    if (desc.m_UnorderedAccess)
        native.m_BindFlags |= BIND_UNORDERED_ACCESS;
    native.m_CpuAccessFlags = GetDX11CpuAccess(desc.m_CpuAccess);
    if (desc.m_Structured)
    {
        native.m_MiscFlags = MISC_BUFFER_STRUCTURED;
        native.m_StructureByteStride = static_cast<uint32_t>(desc.m_Stride);
    }
    if (desc.m_Raw)
        native.m_MiscFlags |= MISC_BUFFER_ALLOW_RAW_VIEWS;

    SSubresourceData initial;
    const SSubresourceData* initialData = nullptr;
    std::vector<uint8_t> padded;
    if (data && dataSize > 0)
    {
        initial.m_SysMem = data;
        // The device reads the buffer's whole width; fewer bytes would be read past their end.
        if (desc.m_Size > dataSize)
        {
            padded.assign(static_cast<size_t>(desc.m_Size), 0);
            std::memcpy(padded.data(), data, static_cast<size_t>(dataSize));
            initial.m_SysMem = padded.data();
        }
        initial.m_SysMemPitch = static_cast<uint32_t>(dataSize);
        initial.m_SysMemSlicePitch = static_cast<uint32_t>(dataSize);
        initialData = &initial;
    }
    const HRESULT hr = device->CreateBuffer(&native, initialData, buffer.Put());
    return !DX11_FAILED(hr, "gfx_dx11_base_buffer");
}

CGfxDX11IndexBuffer::CGfxDX11IndexBuffer(const SGfxIndexBufferProperties& properties)
    : CGfxIndexBuffer(properties), m_Format(GetDXGIFormat(properties.m_IndexFormat))
{
}

bool CreateBufferTextureView(CGfxDX11BufferTexture& texture)
{
    CDevice* device = GetDX11Device();
    const CGfxDX11Buffer* buffer = static_cast<const CGfxDX11Buffer*>(texture.GetBuffer());
    if (!device || !buffer)
        return false;
    const SGfxBufferProperties& properties = buffer->GetProperties();
    const uint32_t bits = GetFormatBitsPerPixel(properties.m_ElementFormat);
    if (bits == 0)
    {
        QEL_LOG_ERROR("A buffer texture cannot view a buffer of format %s: the format has no size",
                      GetFormatName(properties.m_ElementFormat));
        return false;
    }
    SViewDesc desc;
    desc.m_Format = GetDXGIFormat(properties.m_ElementFormat);
    desc.m_Dimension = SRV_DIMENSION_BUFFER;
    desc.m_FirstElement = 0;
    desc.m_NumElements = static_cast<uint32_t>(uint64_t{static_cast<uint32_t>(properties.m_Size)} * 8 / bits);
    const HRESULT hr = device->CreateShaderResourceView(buffer->m_Native.Get(), &desc, texture.m_View.Put());
    return !DX11_FAILED(hr, "gfx_dx11_buffer_texture");
}

CGfxDX11PixelBuffer::~CGfxDX11PixelBuffer()
{
    if (m_Native && m_Owned)
        m_Native->Release();
}

NDx11Standin::CResource* GetNativeResource(const CGfxPixelBuffer* pixelBuffer)
{
    return pixelBuffer ? static_cast<const CGfxDX11PixelBuffer*>(pixelBuffer)->m_Native : nullptr;
}

namespace
{
// What the three dimensions share.
STextureDesc MakeTextureDesc(const SGfxPixelBufferProperties& properties)
{
    STextureDesc desc;
    desc.m_Width = properties.m_Width;
    desc.m_MipLevels = properties.m_MipLevels > 1 ? properties.m_MipLevels : 1;
    desc.m_Format =
        properties.m_Typeless ? GetDXGITypelessFormat(properties.m_Format) : GetDXGIFormat(properties.m_Format);
    desc.m_Usage = GetDX11Usage(properties.m_Usage, properties.m_CpuAccess);
    desc.m_CpuAccessFlags = GetDX11CpuAccess(properties.m_CpuAccess);
    if (properties.m_BindFlags & GFX_BIND_SHADER_RESOURCE)
        desc.m_BindFlags |= BIND_SHADER_RESOURCE;
    if (properties.m_BindFlags & GFX_BIND_RENDER_TARGET)
        desc.m_BindFlags |= BIND_RENDER_TARGET;
    if (properties.m_BindFlags & GFX_BIND_DEPTH_STENCIL)
        desc.m_BindFlags |= BIND_DEPTH_STENCIL;
    // The GPU writes a target, so it is never immutable: the device's render targets ask for usage 0.
    if (desc.m_Usage == USAGE_IMMUTABLE && (desc.m_BindFlags & (BIND_RENDER_TARGET | BIND_DEPTH_STENCIL)) != 0)
        desc.m_Usage = USAGE_DEFAULT;
    return desc;
}

// Takes the created texture as the pixel buffer's own.
bool Adopt(CGfxDX11PixelBuffer& pixelBuffer, CTexture* texture, bool failed)
{
    if (failed)
        return false;
    pixelBuffer.m_Native = texture;
    pixelBuffer.m_Owned = true;
    return true;
}
}  // namespace

bool CreatePixelBufferTexture1D(CGfxDX11PixelBuffer& pixelBuffer)
{
    CDevice* device = GetDX11Device();
    if (!device)
        return false;
    const SGfxPixelBufferProperties& properties = pixelBuffer.GetProperties();
    STextureDesc desc = MakeTextureDesc(properties);
    desc.m_ArraySize = properties.m_ArraySize;
    CTexture* texture = nullptr;
    const HRESULT hr = device->CreateTexture1D(&desc, nullptr, &texture);
    return Adopt(pixelBuffer, texture, DX11_FAILED(hr, "gfx_dx11_pixelbuffer"));
}

bool CreatePixelBufferTexture3D(CGfxDX11PixelBuffer& pixelBuffer)
{
    CDevice* device = GetDX11Device();
    if (!device)
        return false;
    const SGfxPixelBufferProperties& properties = pixelBuffer.GetProperties();
    STextureDesc desc = MakeTextureDesc(properties);
    desc.m_Height = properties.m_Height;
    desc.m_Depth = properties.m_Depth;
    CTexture* texture = nullptr;
    const HRESULT hr = device->CreateTexture3D(&desc, nullptr, &texture);
    return Adopt(pixelBuffer, texture, DX11_FAILED(hr, "gfx_dx11_pixelbuffer"));
}

bool CreatePixelBufferTexture2D(CGfxDX11PixelBuffer& pixelBuffer, const SGfxPixelBufferData* data, int32_t count)
{
    CDevice* device = GetDX11Device();
    if (!device)
        return false;
    const SGfxPixelBufferProperties& properties = pixelBuffer.GetProperties();
    const bool cube = properties.m_Type == EGfxTextureType::TextureCube;
    STextureDesc desc = MakeTextureDesc(properties);
    desc.m_Height = properties.m_Height;
    desc.m_ArraySize = properties.m_ArraySize * (cube ? 6 : 1);
    if (cube)
        desc.m_MiscFlags |= MISC_TEXTURECUBE;
    desc.m_SampleCount = properties.m_SampleCount > 0 ? properties.m_SampleCount : 1;
    desc.m_SampleQuality = properties.m_SampleQuality;

    std::vector<SSubresourceData> initial;
    if (data && count > 0)
    {
        const uint64_t entries = uint64_t{desc.m_MipLevels} * desc.m_ArraySize;
        initial.resize(static_cast<size_t>(entries));
        const uint32_t block = GetFormatInfo(properties.m_Format).m_BlockBytes;
        const uint32_t bits = GetFormatBitsPerPixel(properties.m_Format);
        for (int32_t index = 0; index < count; ++index)
        {
            const SGfxPixelBufferData& record = data[index];
            const uint64_t entry = uint64_t{static_cast<uint32_t>(record.m_Slice)} * desc.m_MipLevels +
                                   static_cast<uint32_t>(record.m_Mip);
            // A record naming a level or slice the pixel buffer does not have would be written past the array.
            if (record.m_Mip < 0 || record.m_Slice < 0 || static_cast<uint32_t>(record.m_Mip) >= desc.m_MipLevels ||
                entry >= entries)
            {
                QEL_LOG_ERROR("Pixel data for mip %d, slice %d lies outside a pixel buffer of %u mips and %u slices",
                              record.m_Mip, record.m_Slice, desc.m_MipLevels, desc.m_ArraySize);
                continue;
            }
            const uint32_t rowPitch = block <= 1 ? bits / 8 * record.m_Width : (record.m_Width + 3) / 4 * block;
            const uint32_t rows = block <= 1 ? record.m_Height : (record.m_Height + 3) / 4;
            initial[static_cast<size_t>(entry)] = SSubresourceData{record.m_Data, rowPitch, rowPitch * rows};
        }
    }
    CTexture* texture = nullptr;
    const HRESULT hr = device->CreateTexture2D(&desc, initial.empty() ? nullptr : initial.data(), &texture);
    return Adopt(pixelBuffer, texture, DX11_FAILED(hr, "gfx_dx11_pixelbuffer"));
}
