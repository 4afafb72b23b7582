#include "DX11/gfx_dx11_states.h"

#include "DX11/gfx_dx11_error.h"
#include "DX11/gfx_dx11_master_context.h"
#include "gfx_master_context.h"

#include <iterator>

using namespace NDx11Standin;

namespace
{
// Engine code (the index), Direct3D value.
const uint32_t kBlendFactors[] = {
    1,   // zero
    2,   // one
    3,   // src_color
    4,   // inv_src_color
    5,   // src_alpha
    6,   // inv_src_alpha
    7,   // dest_alpha
    8,   // inv_dest_alpha
    9,   // dest_color
    10,  // inv_dest_color
    11,  // src_alpha_sat
    14,  // blend_factor
    15,  // inv_blend_factor
    16,  // src1_color
    17,  // inv_src1_color
    18,  // src1_alpha
    19,  // inv_src1_alpha
};
const uint32_t kBlendOps[] = {1, 2, 3, 4, 5};  // add, subtract, reverse_subtract, min, max
const uint32_t kComparisons[] = {
    1,  // never
    8,  // always
    3,  // equal
    6,  // not_equal
    2,  // less
    4,  // less_equal
    5,  // greater
    7,  // greater_equal
};
const uint32_t kStencilOps[] = {1, 2, 3, 4, 5, 6, 7, 8};  // keep, zero, replace, incr_sat, decr_sat, invert, incr, decr
const uint32_t kAddresses[] = {1, 2, 3, 4, 5};            // wrap, mirror, clamp, border, mirror_once
const uint32_t kTopologies[] = {
    1,   // point list
    2,   // line list
    10,  // line list with adjacency
    3,   // line strip
    11,  // line strip with adjacency
    4,   // triangle list
    12,  // triangle list with adjacency
    5,   // triangle strip
    13,  // triangle strip with adjacency
};
constexpr int32_t kPatchList = 9;
constexpr uint32_t kPatchListBase = 32;

template <size_t N>
uint32_t Lookup(const uint32_t (&table)[N], int32_t code, uint32_t fallback)
{
    return code >= 0 && static_cast<size_t>(code) < N ? table[code] : fallback;
}

bool IsLinear(int32_t filter)
{
    return filter == static_cast<int32_t>(EGfxFilter::Linear);
}
}  // namespace

uint32_t ToD3DBlend(int32_t factor)
{
    return Lookup(kBlendFactors, factor, 1);
}

uint32_t ToD3DBlendOp(int32_t operation)
{
    return Lookup(kBlendOps, operation, 1);
}

uint32_t ToD3DComparison(int32_t comparison)
{
    return Lookup(kComparisons, comparison, 1);
}

uint32_t ToD3DStencilOp(int32_t operation)
{
    return Lookup(kStencilOps, operation, 1);
}

uint32_t ToD3DAddress(int32_t sampleMode)
{
    return Lookup(kAddresses, sampleMode, 1);
}

uint32_t ToD3DFillMode(int32_t fillMode)
{
    return fillMode == static_cast<int32_t>(EGfxFillMode::Wireframe) ? FILL_WIREFRAME : FILL_SOLID;
}

uint32_t ToD3DCullMode(int32_t cullMode)
{
    if (cullMode == static_cast<int32_t>(EGfxCullMode::Front))
        return CULL_FRONT;
    return cullMode == static_cast<int32_t>(EGfxCullMode::Back) ? CULL_BACK : CULL_NONE;
}

uint32_t ToD3DTopology(int32_t topology, int32_t controlPoints)
{
    if (topology == kPatchList)
        return kPatchListBase + static_cast<uint32_t>(controlPoints);
    return Lookup(kTopologies, topology, TOPOLOGY_UNDEFINED);
}

uint32_t ToD3DFilter(const SGfxSamplerProperties& properties, int32_t anisotropy)
{
    const bool comparison = properties.m_SamplerType == static_cast<int32_t>(EGfxSamplerType::Compare);
    if (anisotropy > 1 && IsLinear(properties.m_MinFilter) && IsLinear(properties.m_MagFilter) &&
        IsLinear(properties.m_MipFilter))
        return comparison ? FILTER_COMPARISON_ANISOTROPIC : FILTER_ANISOTROPIC;
    uint32_t filter = 0;
    if (IsLinear(properties.m_MinFilter))
        filter |= 0x10;
    if (IsLinear(properties.m_MagFilter))
        filter |= 0x04;
    if (IsLinear(properties.m_MipFilter))
        filter |= 0x01;
    return comparison ? filter | 0x80 : filter;
}

void CGfxDX11Sampler::Swap(CGfxSampler& other)
{
    m_Native.Swap(static_cast<CGfxDX11Sampler&>(other).m_Native);
}

bool CreateSamplerObject(CGfxDX11Sampler& sampler)
{
    CDevice* device = GetDX11Device();
    if (!device)
        return false;
    const SGfxSamplerProperties& properties = sampler.GetProperties();
    int32_t anisotropy = properties.m_MaxAnisotropy;
    if (anisotropy < 0)
    {
        const CGfxMasterContext* graphics = GetGfxMasterContext();
        anisotropy = graphics ? graphics->GetMaxAnisotropy() : 1;
    }
    SSamplerDesc desc;
    desc.m_Filter = ToD3DFilter(properties, anisotropy);
    desc.m_AddressU = ToD3DAddress(properties.m_AddressU);
    desc.m_AddressV = ToD3DAddress(properties.m_AddressV);
    desc.m_AddressW = ToD3DAddress(properties.m_AddressW);
    desc.m_MipLodBias = properties.m_MipLodBias;
    desc.m_MinLod = properties.m_MinLod;
    desc.m_MaxLod = properties.m_MaxLod;
    desc.m_MaxAnisotropy = anisotropy >= 2 ? static_cast<uint32_t>(anisotropy) : 1;
    desc.m_ComparisonFunc = ToD3DComparison(properties.m_ComparisonFunction);
    for (int32_t channel = 0; channel < 4; ++channel)
        desc.m_BorderColor[channel] = properties.m_BorderColor[channel];
    const HRESULT hr = device->CreateSamplerState(&desc, sampler.m_Native.Put());
    return !DX11_FAILED(hr, "gfx_dx11_sampler");
}

bool CreateBlendStateObject(CGfxDX11BlendState& state)
{
    CDevice* device = GetDX11Device();
    if (!device)
        return false;
    const SGfxBlendStateProperties& properties = state.GetProperties();
    SBlendDesc desc;
    desc.m_AlphaToCoverageEnable = properties.m_AlphaToCoverage;
    desc.m_IndependentBlendEnable = properties.m_IndependentBlend;
    for (int32_t index = 0; index < GFX_MAX_RENDER_TARGETS; ++index)
    {
        const SGfxRenderTargetBlendProperties& from = properties.m_RenderTargets[index];
        SRenderTargetBlendDesc& to = desc.m_RenderTarget[index];
        to.m_BlendEnable = from.m_BlendEnable;
        to.m_SrcBlend = ToD3DBlend(from.m_SourceBlend);
        to.m_DestBlend = ToD3DBlend(from.m_DestBlend);
        to.m_BlendOp = ToD3DBlendOp(from.m_BlendOp);
        to.m_SrcBlendAlpha = ToD3DBlend(from.m_SourceBlendAlpha);
        to.m_DestBlendAlpha = ToD3DBlend(from.m_DestBlendAlpha);
        to.m_BlendOpAlpha = ToD3DBlendOp(from.m_BlendOpAlpha);
        // The engine's mask bits are Direct3D's.
        to.m_RenderTargetWriteMask = static_cast<uint8_t>(from.m_WriteMask & GFX_WRITE_ALL);
    }
    const HRESULT hr = device->CreateBlendState(&desc, state.m_Native.Put());
    return !DX11_FAILED(hr, "gfx_dx11_blendstate");
}

bool CreateDepthStencilStateObject(CGfxDX11DepthStencilState& state)
{
    CDevice* device = GetDX11Device();
    if (!device)
        return false;
    const SGfxDepthStencilStateProperties& properties = state.GetProperties();
    SDepthStencilDesc desc;
    desc.m_DepthEnable = properties.m_DepthEnable;
    desc.m_DepthWriteMask = properties.m_DepthWriteEnable ? DEPTH_WRITE_MASK_ALL : DEPTH_WRITE_MASK_ZERO;
    desc.m_DepthFunc = ToD3DComparison(properties.m_DepthFunction);
    desc.m_StencilEnable = properties.m_StencilEnable;
    desc.m_StencilReadMask = properties.m_StencilReadMask;
    desc.m_StencilWriteMask = properties.m_StencilWriteMask;
    const SGfxStencilFaceProperties* faces[] = {&properties.m_FrontFace, &properties.m_BackFace};
    SDepthStencilOpDesc* targets[] = {&desc.m_FrontFace, &desc.m_BackFace};
    for (int32_t face = 0; face < 2; ++face)
    {
        targets[face]->m_StencilFailOp = ToD3DStencilOp(faces[face]->m_FailOp);
        targets[face]->m_StencilDepthFailOp = ToD3DStencilOp(faces[face]->m_DepthFailOp);
        targets[face]->m_StencilPassOp = ToD3DStencilOp(faces[face]->m_PassOp);
        targets[face]->m_StencilFunc = ToD3DComparison(faces[face]->m_Func);
    }
    const HRESULT hr = device->CreateDepthStencilState(&desc, state.m_Native.Put());
    return !DX11_FAILED(hr, "gfx_dx11_depthstencilstate");
}

bool CreateRasterizerStateObject(CGfxDX11RasterizerState& state)
{
    CDevice* device = GetDX11Device();
    if (!device)
        return false;
    const SGfxRasterizerStateProperties& properties = state.GetProperties();
    SRasterizerDesc desc;
    desc.m_FillMode = ToD3DFillMode(properties.m_FillMode);
    desc.m_CullMode = ToD3DCullMode(properties.m_CullMode);
    desc.m_FrontCounterClockwise = properties.m_FrontCounterClockwise;
    desc.m_DepthBias = properties.m_DepthBias;
    desc.m_DepthBiasClamp = properties.m_DepthBiasClamp;
    desc.m_SlopeScaledDepthBias = properties.m_SlopeScaledDepthBias;
    desc.m_DepthClipEnable = properties.m_DepthClip;
    desc.m_ScissorEnable = properties.m_Scissor;
    desc.m_MultisampleEnable = properties.m_Multisample;
    desc.m_AntialiasedLineEnable = false;
    const HRESULT hr = device->CreateRasterizerState(&desc, state.m_Native.Put());
    return !DX11_FAILED(hr, "gfx_dx11_rasterizerstate");
}
