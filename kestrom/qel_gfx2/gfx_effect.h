// Effects: what a draw needs besides its geometry and per-draw data (the shader state, the three render states, the
// stencil reference and per stage the samplers and default textures at their slots), requested by shader file,
// effect name, vertex layout and defines, built once from the shader file, shared through the effect cache and
// rebuilt in place when a shader file, an include file or the global shader defines change.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_refcount.h"
#include "gfx_properties.h"
#include "gfx_resources.h"

#include <cstdint>
#include <string>

// The identity of an effect and the key of the effect cache.
struct SGfxEffectProperties
{
    std::string m_ShaderFile;
    std::string m_EffectName;
    CQelArray<std::string> m_Defines;
    CQelArray<SGfxVertexInputLayout> m_InputLayout;
    bool m_Compute = false;

    uint64_t GetHash() const;
    bool operator==(const SGfxEffectProperties& other) const;
};

struct SGfxVertexInputLayoutSpan
{
    const SGfxVertexInputLayout* m_Elements = nullptr;
    int32_t m_Count = 0;
};

class CGfxEffect : public CGfxResource<CGfxEffect, EGfxResourceKind::Effect>
{
public:
    struct SSampler
    {
        int32_t m_Slot = 0;
        CQelPtr<CGfxSampler> m_Sampler;
    };
    struct STexture
    {
        int32_t m_Slot = 0;
        CQelPtr<CGfxTexture> m_Texture;
    };

    static constexpr int32_t STAGE_COUNT = 3;  // vertex, pixel, compute

    explicit CGfxEffect(const SGfxEffectProperties& properties) : m_Properties(properties) {}

    // Takes copies of the other's samplers, textures, states, stencil reference, shader state and properties.
    void CopyContentFrom(const CGfxEffect& other);

    CQelArray<SSampler> m_Samplers[STAGE_COUNT];
    CQelArray<STexture> m_Textures[STAGE_COUNT];
    CQelPtr<CGfxBlendState> m_BlendState;
    CQelPtr<CGfxDepthStencilState> m_DepthStencilState;
    uint32_t m_StencilReference = 0;
    CQelPtr<CGfxRasterizerState> m_RasterizerState;
    CQelPtr<CGfxShaderState> m_ShaderState;

    const SGfxEffectProperties& GetProperties() const { return m_Properties; }
    bool IsCompute() const { return m_Properties.m_Compute; }

private:
    SGfxEffectProperties m_Properties;
};

// The cached effect, or a new one made and cached; empty when no device exists, the shader file or its effect is
// missing, or its shaders do not compile. A failure is not cached: a later request tries again.
CQelPtr<CGfxEffect> GetOrCreateEffect(const std::string& shaderFile, const std::string& effectName,
                                      SGfxVertexInputLayoutSpan layout, const CQelArray<std::string>& defines);
CQelPtr<CGfxEffect> GetOrCreateEffectFromArray(const std::string& shaderFile, const std::string& effectName,
                                               const SGfxVertexInputLayout* elements, int32_t elementCount,
                                               const CQelArray<std::string>& defines);
CQelPtr<CGfxEffect> GetOrCreateEffectByProperties(const SGfxEffectProperties& properties);
// A new effect, without the cache: complete (a shader state and the three render states) or none.
CQelPtr<CGfxEffect> CreateEffect(const SGfxEffectProperties& properties);
// Effects in the cache now.
int32_t GetCachedEffectCount();

// Rebuilds in place the cached effects the changed name touches: an include file (".fxh") rebuilds the effects
// whose files include it (every effect for a "defines_" include, which also empties the back end's define
// files); "global_defines" rebuilds every effect; any other name the effects of that shader file. An effect whose
// rebuild fails keeps its content. The cache is locked only to collect and to swap.
void ReloadEffects(const std::string& changedName);

// The global shader defines every effect built while they are listed gets. Changing them rebuilds nothing: the
// caller reloads with "global_defines".
void AddGlobalShaderDefine(const std::string& define);
void RemoveGlobalShaderDefine(const std::string& define);
bool HasGlobalShaderDefine(const std::string& define);
