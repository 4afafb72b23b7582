// Compiled shaders and shader states of the Direct3D 11 back end: the vertex, pixel and compute programs of one
// effect pass with their input layout and, per stage, the binding lists the render context binds resources by.
#pragma once

#include "DX11/dx11_standin.h"
#include "DX11/gfx_dx11_hlsl_builder.h"
#include "containers/qel_array.h"
#include "gfx_properties.h"
#include "gfx_resources.h"

#include <cstdint>
#include <string>

class CGfxDX11Shader : public CGfxShader
{
public:
    using CGfxShader::CGfxShader;
    NDx11Standin::CRef<NDx11Standin::CShader> m_Native;
    // Kept for vertex shaders only: input layouts are made from it.
    CQelArray<uint8_t> m_Bytecode;
};

class CGfxDX11ShaderState : public CGfxShaderState
{
public:
    static constexpr int32_t STAGE_COUNT = 3;  // vertex, pixel, compute

    CGfxDX11Shader* GetShader(int32_t stage) const { return m_Shaders[stage].Get(); }
    SGfxDX11BindingList& GetBindings(EGfxDX11BindingGroup group, int32_t stage)
    {
        return m_Bindings[static_cast<int32_t>(group)][stage];
    }
    const SGfxDX11BindingList& GetBindings(EGfxDX11BindingGroup group, int32_t stage) const
    {
        return m_Bindings[static_cast<int32_t>(group)][stage];
    }

    // Null for a stage the state does not use.
    CQelPtr<CGfxDX11Shader> m_Shaders[STAGE_COUNT];
    SGfxDX11BindingList m_Bindings[GFX_DX11_BINDING_GROUP_COUNT][STAGE_COUNT];
    // None when it could not be made.
    NDx11Standin::CRef<NDx11Standin::CInputLayout> m_InputLayout;
};

// The profile a stage compiles with at a feature level ("vs_5_0", "ps_4_0_level_9_3"); empty when there is none.
std::string GetShaderProfileName(int32_t featureLevel, int32_t stage);
// The native shader of the shader's stage; a vertex shader keeps a copy of its bytecode.
bool CreateShaderObject(CGfxDX11Shader& shader, const void* bytecode, size_t size);
// Builds, compiles (through the device's compiled-shader cache) and keeps the shader of every stage that names a
// main code, with its bindings, and the input layout of the vertex stage. A binding list longer than its stage's
// fixed array, or naming a slot outside the state cache's, is refused with a log line.
bool CreateShaderStateObjects(CGfxDX11ShaderState& state, const SGfxCreateShaderStateProperties& properties);
// Its failure leaves the state without an input layout.
bool CreateInputLayout(CGfxDX11ShaderState& state, const SGfxCreateShaderStateProperties& properties,
                       const void* bytecode, size_t size);
