#include "DX11/gfx_dx11_views.h"

#include "DX11/gfx_dx11_buffers.h"
#include "DX11/gfx_dx11_error.h"
#include "DX11/gfx_dx11_master_context.h"

#include <algorithm>

using namespace NDx11Standin;

namespace
{
EGfxFormat ViewFormat(EGfxFormat viewFormat, const CGfxPixelBuffer& pixelBuffer)
{
    return viewFormat != EGfxFormat::Unknown ? viewFormat : pixelBuffer.GetProperties().m_Format;
}

// A count of -1 means what is left from the first one on.
uint32_t CountOrRest(int32_t count, uint32_t total, int32_t first)
{
    if (count >= 0)
        return static_cast<uint32_t>(count);
    const uint32_t start = static_cast<uint32_t>(std::max(first, 0));
    return total > start ? total - start : 1;
}
}  // namespace

bool CreateRenderTargetView(CGfxDX11RenderTarget& target)
{
    CDevice* device = GetDX11Device();
    const CGfxPixelBuffer* pixelBuffer = target.GetPixelBuffer();
    if (!device || !pixelBuffer)
        return false;
    const SGfxPixelBufferProperties& pixels = pixelBuffer->GetProperties();
    const SGfxRenderTargetView& view = target.GetView();
    const bool depth = IsDepthFormat(pixels.m_Format);
    const bool multisampled = pixels.m_SampleCount >= 2;
    SViewDesc desc;
    desc.m_Format = GetDXGIFormat(ViewFormat(view.m_Format, *pixelBuffer));
    desc.m_MipSlice = static_cast<uint32_t>(view.m_MipLevel);
    bool array = false;
    switch (pixels.m_Type)
    {
    case EGfxTextureType::Texture1D:
        array = pixels.m_ArraySize >= 2;
        if (depth)
            desc.m_Dimension = array ? DSV_DIMENSION_TEXTURE1DARRAY : DSV_DIMENSION_TEXTURE1D;
        else
            desc.m_Dimension = array ? RTV_DIMENSION_TEXTURE1DARRAY : RTV_DIMENSION_TEXTURE1D;
        break;
    case EGfxTextureType::Texture2D:
        if (depth)
            desc.m_Dimension = multisampled ? DSV_DIMENSION_TEXTURE2DMS : DSV_DIMENSION_TEXTURE2D;
        else
            desc.m_Dimension = multisampled ? RTV_DIMENSION_TEXTURE2DMS : RTV_DIMENSION_TEXTURE2D;
        break;
    case EGfxTextureType::Texture2DArray:
        array = true;
        if (depth)
            desc.m_Dimension = multisampled ? DSV_DIMENSION_TEXTURE2DMSARRAY : DSV_DIMENSION_TEXTURE2DARRAY;
        else
            desc.m_Dimension = multisampled ? RTV_DIMENSION_TEXTURE2DMSARRAY : RTV_DIMENSION_TEXTURE2DARRAY;
        break;
    case EGfxTextureType::Texture3D:
        // A depth-stencil view has no 3D form: the unknown dimension makes its creation fail.
        desc.m_Dimension = depth ? static_cast<int32_t>(DSV_DIMENSION_UNKNOWN) : RTV_DIMENSION_TEXTURE3D;
        desc.m_FirstWSlice = static_cast<uint32_t>(view.m_FirstDepthSlice);
        desc.m_WSize = static_cast<uint32_t>(view.m_DepthSliceCount);
        break;
    case EGfxTextureType::TextureCube:
        desc.m_Dimension = depth ? static_cast<int32_t>(DSV_DIMENSION_TEXTURE2DARRAY) : RTV_DIMENSION_TEXTURE2DARRAY;
        desc.m_FirstArraySlice = static_cast<uint32_t>(view.m_CubeFace + view.m_FirstArraySlice * 6);
        desc.m_ArraySize = static_cast<uint32_t>(view.m_ArraySize);
        break;
    }
    if (array)
    {
        desc.m_FirstArraySlice = static_cast<uint32_t>(view.m_FirstArraySlice);
        desc.m_ArraySize = static_cast<uint32_t>(view.m_ArraySize);
    }
    CResource* resource = GetNativeResource(pixelBuffer);
    if (depth)
    {
        const HRESULT hr = device->CreateDepthStencilView(resource, &desc, target.m_DepthStencilView.Put());
        return !DX11_FAILED(hr, "gfx_dx11_rendertarget");
    }
    const HRESULT hr = device->CreateRenderTargetView(resource, &desc, target.m_RenderTargetView.Put());
    return !DX11_FAILED(hr, "gfx_dx11_rendertarget");
}

bool CreateTextureView(CGfxDX11Texture& texture)
{
    CDevice* device = GetDX11Device();
    const CGfxPixelBuffer* pixelBuffer = texture.GetPixelBuffer();
    if (!device || !pixelBuffer)
        return false;
    const SGfxPixelBufferProperties& pixels = pixelBuffer->GetProperties();
    const SGfxTextureView& view = texture.GetView();
    const bool multisampled = pixels.m_SampleCount > 1;
    SViewDesc desc;
    desc.m_Format = GetDXGIFormat(ViewFormat(view.m_Format, *pixelBuffer));
    desc.m_MostDetailedMip = static_cast<uint32_t>(view.m_MostDetailedMip);
    // -1 is every level from the most detailed one, as the device reads it.
    desc.m_MipLevels = static_cast<uint32_t>(view.m_MipLevels);
    desc.m_FirstArraySlice = static_cast<uint32_t>(view.m_FirstArraySlice);
    desc.m_ArraySize = CountOrRest(view.m_ArraySize, pixels.m_ArraySize, view.m_FirstArraySlice);
    switch (pixels.m_Type)
    {
    case EGfxTextureType::Texture1D:
        desc.m_Dimension = pixels.m_ArraySize <= 1 ? SRV_DIMENSION_TEXTURE1D : SRV_DIMENSION_TEXTURE1DARRAY;
        break;
    case EGfxTextureType::Texture2D:
        desc.m_Dimension = multisampled ? SRV_DIMENSION_TEXTURE2DMS : SRV_DIMENSION_TEXTURE2D;
        break;
    case EGfxTextureType::Texture2DArray:
        desc.m_Dimension = multisampled ? SRV_DIMENSION_TEXTURE2DMSARRAY : SRV_DIMENSION_TEXTURE2DARRAY;
        break;
    case EGfxTextureType::Texture3D: desc.m_Dimension = SRV_DIMENSION_TEXTURE3D; break;
    case EGfxTextureType::TextureCube:
        if (pixels.m_ArraySize <= 6)
        {
            desc.m_Dimension = SRV_DIMENSION_TEXTURECUBE;
        }
        else
        {
            desc.m_Dimension = SRV_DIMENSION_TEXTURECUBEARRAY;
            desc.m_First2DArrayFace = static_cast<uint32_t>(view.m_FirstArraySlice * 6);
            desc.m_NumCubes = desc.m_ArraySize;
        }
        break;
    }
    const HRESULT hr = device->CreateShaderResourceView(GetNativeResource(pixelBuffer), &desc, texture.m_View.Put());
    return !DX11_FAILED(hr, "gfx_dx11_texture");
}

void CGfxDX11Texture::Swap(CGfxTexture& other)
{
    CGfxDX11Texture& texture = static_cast<CGfxDX11Texture&>(other);
    if (&texture == this)
        return;
    SwapDescriptions(texture);
    m_View.Swap(texture.m_View);
}

bool CreateRWTextureView(CGfxDX11RWTexture& texture, CGfxRWBuffer* buffer)
{
    CDevice* device = GetDX11Device();
    if (!device || !buffer)
        return false;
    if (texture.GetHeldResource(0) != buffer)
        texture.SetHeldResource(0, buffer);
    const SGfxRWBufferProperties& properties = buffer->GetProperties();
    const SGfxRWTextureView& view = texture.GetView();
    SViewDesc desc;
    desc.m_Format = view.m_Format != EGfxFormat::Unknown ? GetDXGIFormat(view.m_Format) : EDxgiFormat::UNKNOWN;
    desc.m_Dimension = UAV_DIMENSION_BUFFER;
    desc.m_FirstElement = static_cast<uint32_t>(view.m_FirstElement);
    if (view.m_ElementCount >= 0)
        desc.m_NumElements = static_cast<uint32_t>(view.m_ElementCount);
    else if (properties.m_Structured && properties.m_ElementStride > 0)
        desc.m_NumElements = static_cast<uint32_t>(properties.m_Size / properties.m_ElementStride);
    else
        desc.m_NumElements = static_cast<uint32_t>(properties.m_Size);
    const HRESULT hr = device->CreateUnorderedAccessView(static_cast<CGfxDX11RWBuffer*>(buffer)->m_Native.Get(), &desc,
                                                         texture.m_View.Put());
    return !DX11_FAILED(hr, "gfx_dx11_rwtexture");
}
