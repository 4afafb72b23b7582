// The description records of pipeline states, samplers, vertex layouts and shader states. Each comes with the hash
// and the equality that decide when two requests share one GPU object through a resource cache.
#pragma once

#include "containers/qel_array.h"
#include "gfx_types.h"

#include <cstdint>
#include <string>

// One step of every description hash: seed ^= value + 0x9E3779B9 + (seed << 6) + (seed >> 2), modulo 2^64.
inline void HashCombine(uint64_t& seed, uint64_t value)
{
    seed ^= value + 0x9E3779B9ull + (seed << 6) + (seed >> 2);
}

// The value a field contributes: unsigned fields zero-extended, signed ones sign-extended, a float as its 32-bit
// pattern with -0.0 taken as +0.0, a text as the MurmurHash32 of its characters before the terminating zero.
inline uint64_t HashFieldValue(bool value)
{
    return value ? 1u : 0u;
}
inline uint64_t HashFieldValue(uint8_t value)
{
    return value;
}
inline uint64_t HashFieldValue(uint32_t value)
{
    return value;
}
inline uint64_t HashFieldValue(int32_t value)
{
    return static_cast<uint64_t>(static_cast<int64_t>(value));
}
inline uint64_t HashFieldValue(int64_t value)
{
    return static_cast<uint64_t>(value);
}
inline uint64_t HashFieldValue(EGfxFormat value)
{
    return HashFieldValue(static_cast<int32_t>(value));
}
uint64_t HashFieldValue(float value);
uint64_t HashFieldValue(const std::string& text);

// Combines each value in order into the seed.
template <typename... TValues>
void HashCombineFields(uint64_t& seed, const TValues&... values)
{
    (HashCombine(seed, HashFieldValue(values)), ...);
}

struct SGfxRenderTargetBlendProperties
{
    bool m_BlendEnable = false;
    int32_t m_SourceBlend = 0;
    int32_t m_DestBlend = 0;
    int32_t m_BlendOp = 0;
    int32_t m_SourceBlendAlpha = 0;
    int32_t m_DestBlendAlpha = 0;
    int32_t m_BlendOpAlpha = 0;
    uint32_t m_WriteMask = 0;  // 1 red, 2 green, 4 blue, 8 alpha

    uint64_t GetHash() const;
    bool operator==(const SGfxRenderTargetBlendProperties& other) const = default;
};

constexpr int32_t GFX_MAX_RENDER_TARGETS = 8;

struct SGfxBlendStateProperties
{
    bool m_AlphaToCoverage = false;
    // When off, only render target 0 counts.
    bool m_IndependentBlend = false;
    SGfxRenderTargetBlendProperties m_RenderTargets[GFX_MAX_RENDER_TARGETS];

    uint64_t GetHash() const;
    bool operator==(const SGfxBlendStateProperties& other) const;
};

struct SGfxStencilFaceProperties
{
    int32_t m_FailOp = 0;
    int32_t m_DepthFailOp = 0;
    int32_t m_PassOp = 0;
    int32_t m_Func = 0;

    uint64_t GetHash() const;
    bool operator==(const SGfxStencilFaceProperties& other) const = default;
};

struct SGfxDepthStencilStateProperties
{
    bool m_DepthEnable = false;
    bool m_DepthWriteEnable = false;
    int32_t m_DepthFunction = 0;
    bool m_StencilEnable = false;
    uint8_t m_StencilReadMask = 0;
    uint8_t m_StencilWriteMask = 0;
    SGfxStencilFaceProperties m_FrontFace;
    SGfxStencilFaceProperties m_BackFace;
    // Handed to the render context with the state when it is bound; not part of the state's identity.
    uint32_t m_StencilRef = 0;

    uint64_t GetHash() const;
    bool operator==(const SGfxDepthStencilStateProperties& other) const;
};

struct SGfxRasterizerStateProperties
{
    int32_t m_FillMode = 0;
    int32_t m_CullMode = 0;
    int32_t m_DepthBias = 0;
    float m_DepthBiasClamp = 0.0f;
    float m_SlopeScaledDepthBias = 0.0f;
    bool m_FrontCounterClockwise = false;
    bool m_DepthClip = false;
    bool m_Scissor = false;
    bool m_Multisample = false;

    uint64_t GetHash() const;
    // Floats compare as numbers: +0.0 equals -0.0 and a NaN equals nothing.
    bool operator==(const SGfxRasterizerStateProperties& other) const = default;
};

struct SGfxSamplerProperties
{
    int32_t m_MinFilter = 0;
    int32_t m_MagFilter = 0;
    int32_t m_MipFilter = 0;
    float m_MipLodBias = 0.0f;
    float m_MinLod = 0.0f;
    float m_MaxLod = 0.0f;
    int32_t m_MaxAnisotropy = -1;  // -1 when not given: the device's maximum applies
    int32_t m_AddressU = 0;
    int32_t m_AddressV = 0;
    int32_t m_AddressW = 0;
    float m_BorderColor[4] = {};
    int32_t m_ComparisonFunction = 0;
    int32_t m_SamplerType = 0;  // 0 regular, 1 compare

    uint64_t GetHash() const;
    bool operator==(const SGfxSamplerProperties& other) const;
};

// One element of a vertex input layout.
struct SGfxVertexInputLayout
{
    uint32_t m_Slot = 0;
    uint32_t m_Offset = 0;
    EGfxFormat m_Format = EGfxFormat::Unknown;
    int32_t m_Semantic = 0;  // 0 "POSITION", 1 "COLOR", 2 "TEXCOORD", 3 "NORMAL"
    uint32_t m_SemanticIndex = 0;
    int32_t m_PerInstance = 0;
    uint32_t m_StepRate = 0;

    uint64_t GetHash() const;
    bool operator==(const SGfxVertexInputLayout& other) const = default;
};

// The sections of a shader file that the back ends assemble source from.
struct SGfxShaderFileSections;

struct SGfxCreateShaderStateProperties
{
    SGfxCreateShaderStateProperties() = default;
    // A fresh record: serial -1, the sections, no defines or names, a copy of the elements.
    SGfxCreateShaderStateProperties(const SGfxShaderFileSections* sections, const SGfxVertexInputLayout* elements,
                                    int32_t elementCount);

    int64_t m_ShaderFileSerial = -1;
    // Not part of the identity.
    const SGfxShaderFileSections* m_ShaderFile = nullptr;
    CQelArray<std::string> m_Defines;
    std::string m_VertexShader;
    std::string m_PixelShader;
    std::string m_ComputeShader;
    CQelArray<SGfxVertexInputLayout> m_InputLayout;

    uint64_t GetHash() const;
    bool operator==(const SGfxCreateShaderStateProperties& other) const;
};

// Equal length and equal elements in order.
template <typename T>
bool AreArraysEqual(const CQelArray<T>& left, const CQelArray<T>& right)
{
    if (left.GetSize() != right.GetSize())
        return false;
    for (int32_t index = 0; index < left.GetSize(); ++index)
    {
        if (!(left[index] == right[index]))
            return false;
    }
    return true;
}
