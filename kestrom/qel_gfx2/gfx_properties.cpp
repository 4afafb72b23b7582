#include "gfx_properties.h"

#include "files/qel_murmur_hash.h"

#include <cstring>

uint64_t HashFieldValue(float value)
{
    // +0.0 and -0.0 compare equal, so they must hash alike.
    if (value == 0.0f)
        return 0;
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

uint64_t HashFieldValue(const std::string& text)
{
    return MurmurHashCString(text.c_str());
}

uint64_t SGfxRenderTargetBlendProperties::GetHash() const
{
    uint64_t seed = 0;
    HashCombineFields(seed, m_BlendEnable, m_SourceBlend, m_DestBlend, m_BlendOp, m_SourceBlendAlpha, m_DestBlendAlpha,
                      m_BlendOpAlpha, m_WriteMask);
    return seed;
}

uint64_t SGfxBlendStateProperties::GetHash() const
{
    uint64_t seed = 0;
    HashCombineFields(seed, m_AlphaToCoverage, m_IndependentBlend);
    const int32_t targets = m_IndependentBlend ? GFX_MAX_RENDER_TARGETS : 1;
    for (int32_t index = 0; index < targets; ++index)
        HashCombine(seed, m_RenderTargets[index].GetHash());
    return seed;
}

bool SGfxBlendStateProperties::operator==(const SGfxBlendStateProperties& other) const
{
    if (m_AlphaToCoverage != other.m_AlphaToCoverage || m_IndependentBlend != other.m_IndependentBlend)
        return false;
    const int32_t targets = m_IndependentBlend ? GFX_MAX_RENDER_TARGETS : 1;
    for (int32_t index = 0; index < targets; ++index)
    {
        if (!(m_RenderTargets[index] == other.m_RenderTargets[index]))
            return false;
    }
    return true;
}

uint64_t SGfxStencilFaceProperties::GetHash() const
{
    uint64_t seed = 0;
    HashCombineFields(seed, m_FailOp, m_DepthFailOp, m_PassOp, m_Func);
    return seed;
}

uint64_t SGfxDepthStencilStateProperties::GetHash() const
{
    uint64_t seed = 0;
    HashCombineFields(seed, m_DepthEnable, m_DepthWriteEnable, m_DepthFunction, m_StencilEnable, m_StencilReadMask,
                      m_StencilWriteMask);
    HashCombine(seed, m_FrontFace.GetHash());
    HashCombine(seed, m_BackFace.GetHash());
    return seed;
}

bool SGfxDepthStencilStateProperties::operator==(const SGfxDepthStencilStateProperties& other) const
{
    return m_DepthEnable == other.m_DepthEnable && m_DepthWriteEnable == other.m_DepthWriteEnable &&
           m_DepthFunction == other.m_DepthFunction && m_StencilEnable == other.m_StencilEnable &&
           m_StencilReadMask == other.m_StencilReadMask && m_StencilWriteMask == other.m_StencilWriteMask &&
           m_FrontFace == other.m_FrontFace && m_BackFace == other.m_BackFace;
}

uint64_t SGfxRasterizerStateProperties::GetHash() const
{
    uint64_t seed = 0;
    HashCombineFields(seed, m_FillMode, m_CullMode, m_DepthBias, m_DepthBiasClamp, m_SlopeScaledDepthBias,
                      m_FrontCounterClockwise, m_DepthClip, m_Scissor, m_Multisample);
    return seed;
}

uint64_t SGfxSamplerProperties::GetHash() const
{
    uint64_t seed = 0;
    HashCombineFields(seed, m_MinFilter, m_MagFilter, m_MipFilter, m_MipLodBias, m_MinLod, m_MaxLod, m_MaxAnisotropy,
                      m_AddressU, m_AddressV, m_AddressW, m_BorderColor[0], m_BorderColor[1], m_BorderColor[2],
                      m_BorderColor[3], m_ComparisonFunction, m_SamplerType);
    return seed;
}

bool SGfxSamplerProperties::operator==(const SGfxSamplerProperties& other) const
{
    return m_MinFilter == other.m_MinFilter && m_MagFilter == other.m_MagFilter && m_MipFilter == other.m_MipFilter &&
           m_MipLodBias == other.m_MipLodBias && m_MinLod == other.m_MinLod && m_MaxLod == other.m_MaxLod &&
           m_MaxAnisotropy == other.m_MaxAnisotropy && m_AddressU == other.m_AddressU &&
           m_AddressV == other.m_AddressV && m_AddressW == other.m_AddressW &&
           m_BorderColor[0] == other.m_BorderColor[0] && m_BorderColor[1] == other.m_BorderColor[1] &&
           m_BorderColor[2] == other.m_BorderColor[2] && m_BorderColor[3] == other.m_BorderColor[3] &&
           m_ComparisonFunction == other.m_ComparisonFunction && m_SamplerType == other.m_SamplerType;
}

uint64_t SGfxVertexInputLayout::GetHash() const
{
    uint64_t seed = 0;
    HashCombineFields(seed, m_Slot, m_Offset, m_Format, m_Semantic, m_SemanticIndex, m_PerInstance, m_StepRate);
    return seed;
}

SGfxCreateShaderStateProperties::SGfxCreateShaderStateProperties(const SGfxShaderFileSections* sections,
                                                                 const SGfxVertexInputLayout* elements,
                                                                 int32_t elementCount)
    : m_ShaderFile(sections)
{
    if (elements && elementCount > 0)
        m_InputLayout.InsertRange(0, elements, elementCount);
}

uint64_t SGfxCreateShaderStateProperties::GetHash() const
{
    uint64_t seed = 0;
    HashCombineFields(seed, m_ShaderFileSerial);
    for (const std::string& define : m_Defines)
        HashCombineFields(seed, define);
    HashCombineFields(seed, m_VertexShader, m_PixelShader, m_ComputeShader);
    for (const SGfxVertexInputLayout& element : m_InputLayout)
        HashCombine(seed, element.GetHash());
    return seed;
}

bool SGfxCreateShaderStateProperties::operator==(const SGfxCreateShaderStateProperties& other) const
{
    return m_ShaderFileSerial == other.m_ShaderFileSerial && AreArraysEqual(m_Defines, other.m_Defines) &&
           m_VertexShader == other.m_VertexShader && m_PixelShader == other.m_PixelShader &&
           m_ComputeShader == other.m_ComputeShader && AreArraysEqual(m_InputLayout, other.m_InputLayout);
}
