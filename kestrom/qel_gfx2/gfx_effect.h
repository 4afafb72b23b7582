// Effects: what a draw needs besides its geometry and per-draw data (the shader state, the three render states, the
// stencil reference and per stage the samplers and default textures at their slots), requested by shader file,
// effect name, vertex layout and defines and shared through the effect cache.
//
// Until the shader files are read, an effect carries the device's default states, a shader state named after the
// effect and no bindings of its own.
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

// The cached effect, or a new one made and cached; empty when the shader file does not exist or no device exists.
CQelPtr<CGfxEffect> GetOrCreateEffect(const std::string& shaderFile, const std::string& effectName,
                                      SGfxVertexInputLayoutSpan layout, const CQelArray<std::string>& defines);
CQelPtr<CGfxEffect> GetOrCreateEffectFromArray(const std::string& shaderFile, const std::string& effectName,
                                               const SGfxVertexInputLayout* elements, int32_t elementCount,
                                               const CQelArray<std::string>& defines);
CQelPtr<CGfxEffect> GetOrCreateEffectByProperties(const SGfxEffectProperties& properties);
// A new effect, without the cache.
CQelPtr<CGfxEffect> CreateEffect(const SGfxEffectProperties& properties);
