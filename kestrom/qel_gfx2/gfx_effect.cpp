#include "gfx_effect.h"

#include "containers/qel_resource_cache.h"
#include "gfx_master_context.h"
#include "gfx_shaderfile.h"
#include "gfx_texture.h"
#include "log/qel_log.h"
#include "text/qel_text.h"

#include <strings.h>

#include <algorithm>
#include <mutex>

namespace
{
using CGfxEffectCache = CQelResourceCache<CGfxEffect, SGfxEffectProperties>;
using CEffectEntries = CQelInlineBufArray<CGfxEffectCache::SAliveEntry, 128>;

CGfxEffectCache& GetEffectCache()
{
    static CGfxEffectCache cache;
    return cache;
}

struct SGlobalShaderDefines
{
    CQelRecursiveMutex m_Mutex;
    CQelArray<std::string> m_Defines;
};

SGlobalShaderDefines& GetGlobalShaderDefines()
{
    static SGlobalShaderDefines defines;
    return defines;
}

// The binding lists of a list of texture samplers, appended in list order.
void AppendBindings(CGfxMasterContext& device, const CQelArray<SGfxTextureSampler>& samplers,
                    CQelArray<CGfxEffect::SSampler>& samplerBindings, CQelArray<CGfxEffect::STexture>& textureBindings)
{
    for (const SGfxTextureSampler& sampler : samplers)
    {
        // A multisampled texture is read without a sampler.
        samplerBindings.Add(CGfxEffect::SSampler{
            sampler.m_Slot, sampler.m_Multisampled ? CQelPtr<CGfxSampler>() : device.GetSampler(sampler.m_Sampler)});
        if (!sampler.m_File.empty())
            textureBindings.Add(
                CGfxEffect::STexture{sampler.m_Slot, GetOrLoadTextureByPath(sampler.m_File.c_str(), sampler.m_Srgb)});
    }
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

void CGfxEffect::CopyContentFrom(const CGfxEffect& other)
{
    if (&other == this)
        return;
    for (int32_t stage = 0; stage < STAGE_COUNT; ++stage)
    {
        m_Samplers[stage] = other.m_Samplers[stage];
        m_Textures[stage] = other.m_Textures[stage];
    }
    m_BlendState = other.m_BlendState;
    m_DepthStencilState = other.m_DepthStencilState;
    m_StencilReference = other.m_StencilReference;
    m_RasterizerState = other.m_RasterizerState;
    m_ShaderState = other.m_ShaderState;
    m_Properties = other.m_Properties;
}

CQelPtr<CGfxEffect> CreateEffect(const SGfxEffectProperties& properties)
{
    CGfxMasterContext* device = GetGfxMasterContext();
    if (!device)
        return CQelPtr<CGfxEffect>();
    CQelPtr<CGfxShaderFile> file = CGfxShaderFile::GetOrLoad(properties.m_ShaderFile, false);
    if (!file)
    {
        QEL_LOG_ERROR("Could not find the shader file '%s' of the effect '%s'", properties.m_ShaderFile.c_str(),
                      properties.m_EffectName.c_str());
        return CQelPtr<CGfxEffect>();
    }
    const SGfxShaderFileEffect* record = file->FindEffect(properties.m_EffectName);
    if (!record)
        return CQelPtr<CGfxEffect>();
    CQelPtr<CGfxEffect> effect(new CGfxEffect(properties));

    SGfxCreateShaderStateProperties shaderState(&file->m_Sections, properties.m_InputLayout.GetData(),
                                                properties.m_InputLayout.GetSize());
    shaderState.m_ShaderFileSerial = file->m_Serial;
    shaderState.m_Defines = properties.m_Defines;
    shaderState.m_Defines.InsertRange(shaderState.m_Defines.GetSize(), record->m_Defines.GetData(),
                                      record->m_Defines.GetSize());
    {
        SGlobalShaderDefines& global = GetGlobalShaderDefines();
        std::lock_guard<CQelRecursiveMutex> lock(global.m_Mutex);
        shaderState.m_Defines.InsertRange(shaderState.m_Defines.GetSize(), global.m_Defines.GetData(),
                                          global.m_Defines.GetSize());
    }
    shaderState.m_VertexShader = record->m_VertexShader;
    shaderState.m_PixelShader = record->m_PixelShader;
    shaderState.m_ComputeShader = record->m_ComputeShader;
    effect->m_ShaderState = device->GetShaderState(shaderState);
    if (!effect->m_ShaderState)
        return CQelPtr<CGfxEffect>();

    // A named state the file does not define is reported; the default names are optional.
    const char* path = properties.m_ShaderFile.c_str();
    const char* name = properties.m_EffectName.c_str();
    if (const SGfxShaderFileBlendState* blend = file->FindBlendState(record->m_BlendState))
        effect->m_BlendState = device->GetBlendState(blend->m_Properties);
    if (!effect->m_BlendState)
    {
        if (record->m_BlendState != "BlendState")
            QEL_LOG_ERROR("Undefined blend state '%s' in effect '%s' (%s)", record->m_BlendState.c_str(), path, name);
        effect->m_BlendState = device->GetBlendState(GetDefaultBlendStateProperties());
    }
    if (const SGfxShaderFileDepthStencilState* depth = file->FindDepthStencilState(record->m_DepthStencilState))
    {
        effect->m_DepthStencilState = device->GetDepthStencilState(depth->m_Properties);
        // The shared state object does not carry the reference.
        effect->m_StencilReference = depth->m_Properties.m_StencilRef;
    }
    if (!effect->m_DepthStencilState)
    {
        if (record->m_DepthStencilState != "DepthStencilState")
            QEL_LOG_ERROR("Undefined depth stencil state '%s' in effect '%s' (%s)", record->m_DepthStencilState.c_str(),
                          path, name);
        effect->m_DepthStencilState = device->GetDepthStencilState(GetDefaultDepthStencilStateProperties());
    }
    if (const SGfxShaderFileRasterizerState* rasterizer = file->FindRasterizerState(record->m_RasterizerState))
        effect->m_RasterizerState = device->GetRasterizerState(rasterizer->m_Properties);
    if (!effect->m_RasterizerState)
    {
        if (record->m_RasterizerState != "RasterizerState")
            QEL_LOG_ERROR("Undefined rasterizer state '%s' in effect '%s' (%s)", record->m_RasterizerState.c_str(),
                          path, name);
        effect->m_RasterizerState = device->GetRasterizerState(GetDefaultRasterizerStateProperties());
    }
    // An effect is complete or not made at all.
    if (!effect->m_BlendState || !effect->m_DepthStencilState || !effect->m_RasterizerState)
        return CQelPtr<CGfxEffect>();

    CQelArray<CGfxEffect::SSampler> commonSamplers;
    CQelArray<CGfxEffect::STexture> commonTextures;
    AppendBindings(*device, file->m_Sections[EGfxShaderSection::Common].m_TextureSamplers, commonSamplers,
                   commonTextures);
    const std::string* stageShaders[CGfxEffect::STAGE_COUNT] = {&record->m_VertexShader, &record->m_PixelShader,
                                                                &record->m_ComputeShader};
    for (int32_t stage = 0; stage < CGfxEffect::STAGE_COUNT; ++stage)
    {
        CQelArray<CGfxEffect::SSampler>& samplers = effect->m_Samplers[stage];
        CQelArray<CGfxEffect::STexture>& textures = effect->m_Textures[stage];
        samplers = commonSamplers;
        textures = commonTextures;
        AppendBindings(*device, file->m_Sections.m_Sections[stage + 1].m_TextureSamplers, samplers, textures);
        const std::string& shaderName = *stageShaders[stage];
        if (const SGfxMainCode* mainCode = file->FindMainCode(shaderName, stage))
            AppendBindings(*device, mainCode->m_TextureSamplers, samplers, textures);
        else if (!shaderName.empty())
            QEL_LOG_ERROR("Could not find main code '%s'", shaderName.c_str());
    }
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

int32_t GetCachedEffectCount()
{
    return GetEffectCache().GetSize();
}

void ReloadEffects(const std::string& changedName)
{
    CGfxEffectCache& cache = GetEffectCache();
    CEffectEntries cached;
    cache.CollectAliveIf(cached, [](const SGfxEffectProperties&) { return true; });

    const bool include = EndsWithIgnoringCase(changedName, ".fxh");
    const bool definesInclude = include && ContainsIgnoringCase(changedName, "defines_");
    const bool globalDefines = strcasecmp(changedName.c_str(), "global_defines") == 0;
    CQelInlineBufArray<CGfxEffect*, 32> selected;
    for (const CGfxEffectCache::SAliveEntry& entry : cached)
    {
        const std::string& shaderFile = entry.m_Properties.m_ShaderFile;
        bool select = false;
        if (include)
        {
            // An effect whose file cannot be had is left alone.
            if (CQelPtr<CGfxShaderFile> file = CGfxShaderFile::GetOrLoad(shaderFile, false))
            {
                const CQelArray<std::string>& includes = file->m_ResolvedIncludes;
                select = definesInclude || std::find(includes.begin(), includes.end(), changedName) != includes.end();
            }
        }
        else
        {
            select = globalDefines || shaderFile == changedName;
        }
        if (select)
            selected.Add(entry.m_Resource.Get());
    }

    CGfxShaderFile::RemoveFromCache(changedName);
    CGfxMasterContext* device = GetGfxMasterContext();
    if (definesInclude && device)
        device->GetBackEnd()->ClearShaderDefinesCache();

    // Reading and compiling run without the cache lock, so that other threads' requests go on.
    for (CGfxEffect* effect : selected)
    {
        const SGfxEffectProperties& properties = effect->GetProperties();
        CGfxShaderFile::RemoveFromCache(properties.m_ShaderFile);
        CQelPtr<CGfxEffect> fresh = CreateEffect(properties);
        if (!fresh)
        {
            QEL_LOG_ERROR("Failed reloading '%s' (%s)", properties.m_ShaderFile.c_str(),
                          properties.m_EffectName.c_str());
            continue;
        }
        // The cached object keeps its identity and key; the fresh one leaves with the old content.
        CQelPtr<CGfxEffect> previous(new CGfxEffect(properties));
        std::lock_guard<CQelRecursiveMutex> lock(cache.GetMutex());
        previous->CopyContentFrom(*effect);
        effect->CopyContentFrom(*fresh);
        fresh->CopyContentFrom(*previous);
    }
}

void AddGlobalShaderDefine(const std::string& define)
{
    SGlobalShaderDefines& global = GetGlobalShaderDefines();
    std::lock_guard<CQelRecursiveMutex> lock(global.m_Mutex);
    if (std::find(global.m_Defines.begin(), global.m_Defines.end(), define) == global.m_Defines.end())
        global.m_Defines.Add(define);
}

void RemoveGlobalShaderDefine(const std::string& define)
{
    SGlobalShaderDefines& global = GetGlobalShaderDefines();
    std::lock_guard<CQelRecursiveMutex> lock(global.m_Mutex);
    const auto found = std::find(global.m_Defines.begin(), global.m_Defines.end(), define);
    if (found != global.m_Defines.end())
        global.m_Defines.EraseAt(static_cast<int32_t>(found - global.m_Defines.begin()));
}

bool HasGlobalShaderDefine(const std::string& define)
{
    SGlobalShaderDefines& global = GetGlobalShaderDefines();
    std::lock_guard<CQelRecursiveMutex> lock(global.m_Mutex);
    return std::find(global.m_Defines.begin(), global.m_Defines.end(), define) != global.m_Defines.end();
}
