#include "OpenGL4/gfx_gl4_states.h"

#include "OpenGL4/sdl/gfx_gl4_sdl_platform.h"

#include <GL/glew.h>

#include <iterator>
#include <utility>

namespace
{
thread_local std::vector<const char*>* t_Recorder = nullptr;

// By engine code.
const GLenum kComparisons[] = {GL_NEVER, GL_ALWAYS, GL_EQUAL, GL_NOTEQUAL, GL_LESS, GL_LEQUAL, GL_GREATER, GL_GEQUAL};
const GLenum kStencilOps[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
const GLenum kBlendFactors[] = {
    GL_ZERO,
    GL_ONE,
    GL_SRC_COLOR,
    GL_ONE_MINUS_SRC_COLOR,
    GL_SRC_ALPHA,
    GL_ONE_MINUS_SRC_ALPHA,
    GL_DST_ALPHA,
    GL_ONE_MINUS_DST_ALPHA,
    GL_DST_COLOR,
    GL_ONE_MINUS_DST_COLOR,
    GL_SRC_ALPHA_SATURATE,
    GL_CONSTANT_COLOR,
    GL_ONE_MINUS_CONSTANT_COLOR,
    GL_SRC1_COLOR,
    GL_ONE_MINUS_SRC1_COLOR,
    GL_SRC1_ALPHA,
    GL_ONE_MINUS_SRC1_ALPHA,
};
const GLenum kBlendOps[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
const GLenum kAddressModes[] = {GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER,
                                GL_MIRROR_CLAMP_TO_EDGE};

template <size_t N>
GLenum Lookup(const GLenum (&table)[N], int32_t code)
{
    return code >= 0 && code < static_cast<int32_t>(N) ? table[code] : table[0];
}

bool SameWriteMask(const SGfxGL4BlendTarget& left, const SGfxGL4BlendTarget& right)
{
    return std::equal(std::begin(left.m_Write), std::end(left.m_Write), std::begin(right.m_Write));
}

// One target: the plain calls for target 0 without independent blending, the indexed ones otherwise.
void ApplyBlendTarget(const SGfxGL4BlendTarget& target, SGfxGL4BlendTarget& shadow, bool forced, bool indexed,
                      GLuint index, int32_t& stateChanges)
{
    if (forced || target.m_Enable != shadow.m_Enable)
    {
        if (indexed)
        {
            if (target.m_Enable)
                glEnablei(GL_BLEND, index);
            else
                glDisablei(GL_BLEND, index);
        }
        else
        {
            SetGLEnabled(GL_BLEND, target.m_Enable);
        }
        CountGLCall(stateChanges, target.m_Enable ? "glEnable(GL_BLEND)" : "glDisable(GL_BLEND)");
        shadow.m_Enable = target.m_Enable;
    }
    if (target.m_Enable)
    {
        if (forced || target.m_Operation != shadow.m_Operation || target.m_AlphaOperation != shadow.m_AlphaOperation)
        {
            if (target.m_Operation == target.m_AlphaOperation)
            {
                if (indexed)
                    glBlendEquationi(index, target.m_Operation);
                else
                    glBlendEquation(target.m_Operation);
                CountGLCall(stateChanges, "glBlendEquation");
            }
            else
            {
                if (indexed)
                    glBlendEquationSeparatei(index, target.m_Operation, target.m_AlphaOperation);
                else
                    glBlendEquationSeparate(target.m_Operation, target.m_AlphaOperation);
                CountGLCall(stateChanges, "glBlendEquationSeparate");
            }
            shadow.m_Operation = target.m_Operation;
            shadow.m_AlphaOperation = target.m_AlphaOperation;
        }
        if (forced || target.m_Source != shadow.m_Source || target.m_Destination != shadow.m_Destination ||
            target.m_SourceAlpha != shadow.m_SourceAlpha || target.m_DestinationAlpha != shadow.m_DestinationAlpha)
        {
            if (target.m_Source == target.m_SourceAlpha && target.m_Destination == target.m_DestinationAlpha)
            {
                if (indexed)
                    glBlendFunci(index, target.m_Source, target.m_Destination);
                else
                    glBlendFunc(target.m_Source, target.m_Destination);
                CountGLCall(stateChanges, "glBlendFunc");
            }
            else
            {
                if (indexed)
                    glBlendFuncSeparatei(index, target.m_Source, target.m_Destination, target.m_SourceAlpha,
                                         target.m_DestinationAlpha);
                else
                    glBlendFuncSeparate(target.m_Source, target.m_Destination, target.m_SourceAlpha,
                                        target.m_DestinationAlpha);
                CountGLCall(stateChanges, "glBlendFuncSeparate");
            }
            shadow.m_Source = target.m_Source;
            shadow.m_Destination = target.m_Destination;
            shadow.m_SourceAlpha = target.m_SourceAlpha;
            shadow.m_DestinationAlpha = target.m_DestinationAlpha;
        }
    }
    // The write mask counts also for a target that does not blend.
    if (forced || !SameWriteMask(target, shadow))
    {
        const bool* write = target.m_Write;
        if (indexed)
            glColorMaski(index, write[0], write[1], write[2], write[3]);
        else
            glColorMask(write[0], write[1], write[2], write[3]);
        CountGLCall(stateChanges, "glColorMask");
        std::copy(std::begin(target.m_Write), std::end(target.m_Write), std::begin(shadow.m_Write));
    }
}
}  // namespace

void SetGLEnabled(uint32_t capability, bool enabled)
{
    if (enabled)
        glEnable(capability);
    else
        glDisable(capability);
}

void ApplyGLCapability(uint32_t capability, bool enabled, bool& shadow, bool forced, int32_t& stateChanges,
                       const char* name)
{
    if (!forced && enabled == shadow)
        return;
    SetGLEnabled(capability, enabled);
    CountGLCall(stateChanges, name);
    shadow = enabled;
}

void SetGL4CallRecorder(std::vector<const char*>* recorder)
{
    t_Recorder = recorder;
}

std::vector<const char*>* GetGL4CallRecorder()
{
    return t_Recorder;
}

uint32_t GetGLComparison(int32_t comparison)
{
    return Lookup(kComparisons, comparison);
}

uint32_t GetGLStencilOp(int32_t operation)
{
    return Lookup(kStencilOps, operation);
}

uint32_t GetGLBlendFactor(int32_t factor)
{
    return Lookup(kBlendFactors, factor);
}

uint32_t GetGLBlendOp(int32_t operation)
{
    return Lookup(kBlendOps, operation);
}

uint32_t GetGLAddressMode(int32_t mode)
{
    return Lookup(kAddressModes, mode);
}

// Samplers ----------------------------------------------------------------------------------------------------------

CGfxGL4Sampler::~CGfxGL4Sampler()
{
    if (m_Name != 0 && GetGLCurrentContext())
        glDeleteSamplers(1, &m_Name);
}

bool CGfxGL4Sampler::Init(int32_t deviceAnisotropy)
{
    const SGfxSamplerProperties& properties = m_Properties;
    glGenSamplers(1, &m_Name);
    const bool linearMin = properties.m_MinFilter == static_cast<int32_t>(EGfxFilter::Linear);
    GLenum minFilter = GL_LINEAR;
    if (properties.m_MipFilter == static_cast<int32_t>(EGfxFilter::Point))
        minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (properties.m_MipFilter == static_cast<int32_t>(EGfxFilter::Linear))
        minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    glSamplerParameteri(m_Name, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    glSamplerParameteri(m_Name, GL_TEXTURE_MAG_FILTER,
                        properties.m_MagFilter == static_cast<int32_t>(EGfxFilter::Point) ? GL_NEAREST : GL_LINEAR);
    glSamplerParameteri(m_Name, GL_TEXTURE_WRAP_S, static_cast<GLint>(GetGLAddressMode(properties.m_AddressU)));
    glSamplerParameteri(m_Name, GL_TEXTURE_WRAP_T, static_cast<GLint>(GetGLAddressMode(properties.m_AddressV)));
    glSamplerParameteri(m_Name, GL_TEXTURE_WRAP_R, static_cast<GLint>(GetGLAddressMode(properties.m_AddressW)));
    glSamplerParameterf(m_Name, GL_TEXTURE_LOD_BIAS, properties.m_MipLodBias);
    glSamplerParameterf(m_Name, GL_TEXTURE_MAX_LOD, properties.m_MaxLod);
    glSamplerParameterf(m_Name, GL_TEXTURE_MIN_LOD, properties.m_MinLod);
    m_Anisotropy = 1.0f;
    if (GLEW_EXT_texture_filter_anisotropic || GLEW_ARB_texture_filter_anisotropic)
    {
        const int32_t wanted = properties.m_MaxAnisotropy < 0 ? deviceAnisotropy : properties.m_MaxAnisotropy;
        const int32_t linear = static_cast<int32_t>(EGfxFilter::Linear);
        const bool allLinear =
            properties.m_MinFilter == linear && properties.m_MagFilter == linear && properties.m_MipFilter == linear;
        m_Anisotropy = allLinear && wanted > 1 ? static_cast<float>(wanted) : 1.0f;
        glSamplerParameterf(m_Name, GL_TEXTURE_MAX_ANISOTROPY_EXT, m_Anisotropy);
    }
    glSamplerParameterfv(m_Name, GL_TEXTURE_BORDER_COLOR, properties.m_BorderColor);
    if (properties.m_SamplerType == static_cast<int32_t>(EGfxSamplerType::Compare))
    {
        glSamplerParameteri(m_Name, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glSamplerParameteri(m_Name, GL_TEXTURE_COMPARE_FUNC,
                            static_cast<GLint>(GetGLComparison(properties.m_ComparisonFunction)));
    }
    return true;
}

void CGfxGL4Sampler::Swap(CGfxSampler& other)
{
    CGfxGL4Sampler& sampler = static_cast<CGfxGL4Sampler&>(other);
    std::swap(m_Name, sampler.m_Name);
    std::swap(m_Anisotropy, sampler.m_Anisotropy);
    std::swap(m_Properties, sampler.m_Properties);
}

// Pipeline states ---------------------------------------------------------------------------------------------------

CGfxGL4BlendState::CGfxGL4BlendState(const SGfxBlendStateProperties& properties) : CGfxBlendState(properties)
{
    for (SGfxGL4BlendTarget& target : m_Targets)
        target = SGfxGL4BlendTarget{false,  GL_ONE,  GL_ZERO,     GL_FUNC_ADD,
                                    GL_ONE, GL_ZERO, GL_FUNC_ADD, {true, true, true, true}};
}

bool CGfxGL4BlendState::Translate()
{
    for (int32_t index = 0; index < GFX_MAX_RENDER_TARGETS; ++index)
    {
        const SGfxRenderTargetBlendProperties& source = GetProperties().m_RenderTargets[index];
        SGfxGL4BlendTarget& target = m_Targets[index];
        target.m_Enable = source.m_BlendEnable;
        target.m_Source = GetGLBlendFactor(source.m_SourceBlend);
        target.m_Destination = GetGLBlendFactor(source.m_DestBlend);
        target.m_Operation = GetGLBlendOp(source.m_BlendOp);
        target.m_SourceAlpha = GetGLBlendFactor(source.m_SourceBlendAlpha);
        target.m_DestinationAlpha = GetGLBlendFactor(source.m_DestBlendAlpha);
        target.m_AlphaOperation = GetGLBlendOp(source.m_BlendOpAlpha);
        target.m_Write[0] = (source.m_WriteMask & GFX_WRITE_RED) != 0;
        target.m_Write[1] = (source.m_WriteMask & GFX_WRITE_GREEN) != 0;
        target.m_Write[2] = (source.m_WriteMask & GFX_WRITE_BLUE) != 0;
        target.m_Write[3] = (source.m_WriteMask & GFX_WRITE_ALPHA) != 0;
    }
    return true;
}

CGfxGL4DepthStencilState::CGfxGL4DepthStencilState(const SGfxDepthStencilStateProperties& properties)
    : CGfxDepthStencilState(properties),
      m_DepthFunction(GL_LESS), m_Front{GL_KEEP, GL_KEEP, GL_KEEP, GL_ALWAYS}, m_Back{GL_KEEP, GL_KEEP, GL_KEEP,
                                                                                      GL_ALWAYS}
{
}

bool CGfxGL4DepthStencilState::Translate()
{
    const SGfxDepthStencilStateProperties& properties = GetProperties();
    m_DepthFunction = GetGLComparison(properties.m_DepthFunction);
    const auto translate = [](const SGfxStencilFaceProperties& face) {
        return SFace{GetGLStencilOp(face.m_FailOp), GetGLStencilOp(face.m_DepthFailOp), GetGLStencilOp(face.m_PassOp),
                     GetGLComparison(face.m_Func)};
    };
    m_Front = translate(properties.m_FrontFace);
    m_Back = translate(properties.m_BackFace);
    m_FacesEqual = m_Front == m_Back;
    return true;
}

CGfxGL4RasterizerState::CGfxGL4RasterizerState(const SGfxRasterizerStateProperties& properties)
    : CGfxRasterizerState(properties)
{
    m_PolygonMode = properties.m_FillMode == static_cast<int32_t>(EGfxFillMode::Wireframe) ? GL_LINE : GL_FILL;
    switch (properties.m_CullMode)
    {
    case static_cast<int32_t>(EGfxCullMode::Front): m_CullFace = GL_FRONT; break;
    case static_cast<int32_t>(EGfxCullMode::Back): m_CullFace = GL_BACK; break;
    default: m_CullFace = 0; break;
    }
    m_PolygonOffset =
        properties.m_DepthBias != 0 || properties.m_DepthBiasClamp != 0.0f || properties.m_SlopeScaledDepthBias != 0.0f;
}

void ApplyGLBlendState(const CGfxGL4BlendState& state, SGfxGL4BlendShadow& shadow, bool forced, int32_t& stateChanges)
{
    const SGfxBlendStateProperties& properties = state.GetProperties();
    forced = forced || properties.m_IndependentBlend != shadow.m_Independent;
    if (!properties.m_IndependentBlend)
    {
        ApplyBlendTarget(state.m_Targets[0], shadow.m_Targets[0], forced, false, 0, stateChanges);
    }
    else
    {
        for (int32_t index = 0; index < GFX_MAX_RENDER_TARGETS; ++index)
            ApplyBlendTarget(state.m_Targets[index], shadow.m_Targets[index], forced, true, static_cast<GLuint>(index),
                             stateChanges);
    }
    ApplyGLCapability(GL_SAMPLE_ALPHA_TO_COVERAGE, properties.m_AlphaToCoverage, shadow.m_AlphaToCoverage, forced,
                      stateChanges, "GL_SAMPLE_ALPHA_TO_COVERAGE");
    shadow.m_Independent = properties.m_IndependentBlend;
}

void ApplyGLRasterizerState(const CGfxGL4RasterizerState& state, SGfxGL4RasterizerShadow& shadow, bool forced,
                            bool nsight, int32_t& stateChanges)
{
    const SGfxRasterizerStateProperties& properties = state.GetProperties();
    if (forced || state.m_PolygonMode != shadow.m_PolygonMode)
    {
        glPolygonMode(GL_FRONT_AND_BACK, state.m_PolygonMode);
        CountGLCall(stateChanges, "glPolygonMode");
    }
    if (forced || state.m_CullFace != shadow.m_CullFace)
    {
        if (state.m_CullFace != 0)
        {
            glEnable(GL_CULL_FACE);
            glCullFace(state.m_CullFace);
            CountGLCall(stateChanges, "glEnable(GL_CULL_FACE)");
            CountGLCall(stateChanges, "glCullFace");
        }
        else
        {
            glDisable(GL_CULL_FACE);
            CountGLCall(stateChanges, "glDisable(GL_CULL_FACE)");
        }
    }
    if (forced || properties.m_DepthBias != shadow.m_DepthBias ||
        properties.m_DepthBiasClamp != shadow.m_DepthBiasClamp ||
        properties.m_SlopeScaledDepthBias != shadow.m_SlopeScaledDepthBias)
    {
        SetGLEnabled(state.m_PolygonMode == GL_FILL ? GL_POLYGON_OFFSET_FILL : GL_POLYGON_OFFSET_LINE,
                     state.m_PolygonOffset);
        CountGLCall(stateChanges,
                    state.m_PolygonOffset ? "glEnable(GL_POLYGON_OFFSET)" : "glDisable(GL_POLYGON_OFFSET)");
        const float bias = static_cast<float>(properties.m_DepthBias);
        if (glPolygonOffsetClampEXT && !nsight)
            glPolygonOffsetClampEXT(properties.m_SlopeScaledDepthBias, bias, properties.m_DepthBiasClamp);
        else
            glPolygonOffset(properties.m_SlopeScaledDepthBias, bias);
        CountGLCall(stateChanges, "glPolygonOffset");
    }
    if (forced || properties.m_FrontCounterClockwise != shadow.m_FrontCounterClockwise)
    {
        glFrontFace(properties.m_FrontCounterClockwise ? GL_CW : GL_CCW);
        CountGLCall(stateChanges, "glFrontFace");
    }
    if (forced || properties.m_DepthClip != shadow.m_DepthClip)
    {
        SetGLEnabled(GL_DEPTH_CLAMP, !properties.m_DepthClip);
        CountGLCall(stateChanges, "GL_DEPTH_CLAMP");
    }
    ApplyGLCapability(GL_SCISSOR_TEST, properties.m_Scissor, shadow.m_Scissor, forced, stateChanges, "GL_SCISSOR_TEST");
    ApplyGLCapability(GL_MULTISAMPLE, properties.m_Multisample, shadow.m_Multisample, forced, stateChanges,
                      "GL_MULTISAMPLE");
    shadow.m_PolygonMode = state.m_PolygonMode;
    shadow.m_CullFace = state.m_CullFace;
    shadow.m_DepthBias = properties.m_DepthBias;
    shadow.m_DepthBiasClamp = properties.m_DepthBiasClamp;
    shadow.m_SlopeScaledDepthBias = properties.m_SlopeScaledDepthBias;
    shadow.m_FrontCounterClockwise = properties.m_FrontCounterClockwise;
    shadow.m_DepthClip = properties.m_DepthClip;
}
