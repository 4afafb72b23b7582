// Samplers and pipeline states of the OpenGL 4 back end. Each state translates its description into GL values once,
// when it is made; applying it is a comparison with the render context's shadow of the GL state and a GL call for
// each value that differs.
#pragma once

#include "gfx_resources.h"

#include <cstdint>
#include <vector>

// The GL value of each engine code; codes outside the tables give the first row's value (GL_NEVER, GL_KEEP,
// GL_ZERO, GL_FUNC_ADD, GL_REPEAT).
uint32_t GetGLComparison(int32_t comparison);
uint32_t GetGLStencilOp(int32_t operation);
uint32_t GetGLBlendFactor(int32_t factor);
uint32_t GetGLBlendOp(int32_t operation);
uint32_t GetGLAddressMode(int32_t mode);

// Every GL call that changes state counts once in the render statistics; a test may record their names on its
// thread.
void SetGL4CallRecorder(std::vector<const char*>* recorder);
std::vector<const char*>* GetGL4CallRecorder();
inline void CountGLCall(int32_t& stateChanges, const char* name)
{
    ++stateChanges;
    if (std::vector<const char*>* recorder = GetGL4CallRecorder())
        recorder->push_back(name);
}

// glEnable or glDisable.
void SetGLEnabled(uint32_t capability, bool enabled);
// The capability switched when it differs from the shadowed flag or forced, counted under the name; the flag is
// stored.
void ApplyGLCapability(uint32_t capability, bool enabled, bool& shadow, bool forced, int32_t& stateChanges,
                       const char* name);

struct SGfxGL4BlendTarget
{
    bool m_Enable = false;
    uint32_t m_Source = 0;
    uint32_t m_Destination = 0;
    uint32_t m_Operation = 0;
    uint32_t m_SourceAlpha = 0;
    uint32_t m_DestinationAlpha = 0;
    uint32_t m_AlphaOperation = 0;
    bool m_Write[4] = {};
};

struct SGfxGL4BlendShadow
{
    bool m_AlphaToCoverage = false;
    bool m_Independent = false;
    SGfxGL4BlendTarget m_Targets[GFX_MAX_RENDER_TARGETS];
};

struct SGfxGL4RasterizerShadow
{
    int32_t m_DepthBias = 0;
    float m_DepthBiasClamp = 0.0f;
    float m_SlopeScaledDepthBias = 0.0f;
    uint32_t m_PolygonMode = 0;
    uint32_t m_CullFace = 0;
    bool m_FrontCounterClockwise = false;
    bool m_DepthClip = false;
    bool m_Scissor = false;
    bool m_Multisample = false;
};

class CGfxGL4Sampler : public CGfxSampler
{
public:
    using CGfxSampler::CGfxSampler;
    ~CGfxGL4Sampler() override;
    // The GL sampler object; a negative maximum anisotropy takes the device's.
    bool Init(int32_t deviceAnisotropy);
    // The GL names and descriptions change places, so that a sampler is re-made in place.
    void Swap(CGfxSampler& other) override;
    // The anisotropy the sampler was given (1 without linear filtering throughout or without the extension).
    float GetAppliedAnisotropy() const { return m_Anisotropy; }

    uint32_t m_Name = 0;

private:
    float m_Anisotropy = 1.0f;
};

class CGfxGL4BlendState : public CGfxBlendState
{
public:
    explicit CGfxGL4BlendState(const SGfxBlendStateProperties& properties);
    // Each target's enums and write-mask bits.
    bool Translate();

    SGfxGL4BlendTarget m_Targets[GFX_MAX_RENDER_TARGETS];
};

class CGfxGL4DepthStencilState : public CGfxDepthStencilState
{
public:
    struct SFace
    {
        uint32_t m_Fail;
        uint32_t m_DepthFail;
        uint32_t m_Pass;
        uint32_t m_Function;
        bool operator==(const SFace& other) const = default;
    };

    explicit CGfxGL4DepthStencilState(const SGfxDepthStencilStateProperties& properties);
    bool Translate();

    uint32_t m_DepthFunction = 0;
    SFace m_Front{};
    SFace m_Back{};
    bool m_FacesEqual = false;
};

class CGfxGL4RasterizerState : public CGfxRasterizerState
{
public:
    explicit CGfxGL4RasterizerState(const SGfxRasterizerStateProperties& properties);

    uint32_t m_PolygonMode = 0;
    uint32_t m_CullFace = 0;
    bool m_PolygonOffset = false;
};

// Applies the state against the shadow (every call when forced), counting each GL call.
void ApplyGLBlendState(const CGfxGL4BlendState& state, SGfxGL4BlendShadow& shadow, bool forced, int32_t& stateChanges);
void ApplyGLRasterizerState(const CGfxGL4RasterizerState& state, SGfxGL4RasterizerShadow& shadow, bool forced,
                            bool nsight, int32_t& stateChanges);
