#include "gfx_effect.h"

#include "containers/qel_resource_cache.h"
#include "files/virtualfilesystem.h"
#include "gfx_master_context.h"
#include "log/qel_log.h"

namespace
{
using CGfxEffectCache = CQelResourceCache<CGfxEffect, SGfxEffectProperties>;

CGfxEffectCache& GetEffectCache()
{
    static CGfxEffectCache cache;
    return cache;
}
}  // namespace

uint64_t SGfxEffectProperties::GetHash() const
{
    uint64_t seed = 0;
    HashCombineFields(seed, m_ShaderFile, m_EffectName);
    for (const std::string& define : m_Defines)
        HashCombineFields(seed, define);
    for (const SGfxVertexInputLayout& element : m_InputLayout)
        HashCombine(seed, element.GetHash());
    HashCombineFields(seed, m_Compute);
    return seed;
}

bool SGfxEffectProperties::operator==(const SGfxEffectProperties& other) const
{
    return m_ShaderFile == other.m_ShaderFile && m_EffectName == other.m_EffectName &&
           AreArraysEqual(m_Defines, other.m_Defines) && AreArraysEqual(m_InputLayout, other.m_InputLayout) &&
           m_Compute == other.m_Compute;
}

CQelPtr<CGfxEffect> CreateEffect(const SGfxEffectProperties& properties)
{
    CGfxMasterContext* device = GetGfxMasterContext();
    if (!device)
        return CQelPtr<CGfxEffect>();
    if (!VfsExists(properties.m_ShaderFile.c_str()))
    {
        QEL_LOG_ERROR("Could not find the shader file '%s' of the effect '%s'", properties.m_ShaderFile.c_str(),
                      properties.m_EffectName.c_str());
        return CQelPtr<CGfxEffect>();
    }
    CQelPtr<CGfxEffect> effect(new CGfxEffect(properties));
    SGfxCreateShaderStateProperties shaderState(nullptr, properties.m_InputLayout.GetData(),
                                                properties.m_InputLayout.GetSize());
    shaderState.m_Defines = properties.m_Defines;
    // The effect's main codes stand under its own name until the shader file's records are read.
    if (properties.m_Compute)
    {
        shaderState.m_ComputeShader = properties.m_EffectName;
    }
    else
    {
        shaderState.m_VertexShader = properties.m_EffectName;
        shaderState.m_PixelShader = properties.m_EffectName;
    }
    effect->m_ShaderState = device->GetShaderState(shaderState);
    if (!effect->m_ShaderState)
        return CQelPtr<CGfxEffect>();
    effect->m_BlendState = device->GetBlendState(GetDefaultBlendStateProperties());
    effect->m_DepthStencilState = device->GetDepthStencilState(GetDefaultDepthStencilStateProperties());
    effect->m_RasterizerState = device->GetRasterizerState(GetDefaultRasterizerStateProperties());
    return effect;
}

CQelPtr<CGfxEffect> GetOrCreateEffectByProperties(const SGfxEffectProperties& properties)
{
    return GetOrCreateResource(GetEffectCache(), properties, [&properties] { return CreateEffect(properties); });
}

CQelPtr<CGfxEffect> GetOrCreateEffectFromArray(const std::string& shaderFile, const std::string& effectName,
                                               const SGfxVertexInputLayout* elements, int32_t elementCount,
                                               const CQelArray<std::string>& defines)
{
    SGfxEffectProperties properties;
    properties.m_ShaderFile = shaderFile;
    properties.m_EffectName = effectName;
    properties.m_Defines = defines;
    if (elements && elementCount > 0)
        properties.m_InputLayout.InsertRange(0, elements, elementCount);
    return GetOrCreateEffectByProperties(properties);
}

CQelPtr<CGfxEffect> GetOrCreateEffect(const std::string& shaderFile, const std::string& effectName,
                                      SGfxVertexInputLayoutSpan layout, const CQelArray<std::string>& defines)
{
    return GetOrCreateEffectFromArray(shaderFile, effectName, layout.m_Elements, layout.m_Count, defines);
}
