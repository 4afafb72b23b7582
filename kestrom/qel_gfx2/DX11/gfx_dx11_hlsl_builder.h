// Writes the complete HLSL source of one stage of an effect from a shader file: defines, the engine's HLSL macro
// files, every resource declaration with its register, vertex structs, shared code and the main function. While it
// declares resources it fills the stage's binding lists, which tell the render context which state-cache slot goes
// to which register.
#pragma once

#include "containers/qel_array.h"

#include <cstdint>
#include <string>

struct SGfxShaderFileSections;

// The state-cache slots a stage reads, in register order from the first register.
struct SGfxDX11BindingList
{
    CQelArray<uint32_t> m_Slots;
    uint32_t m_FirstRegister = 0;
};

enum class EGfxDX11BindingGroup : int32_t
{
    ConstantBuffers = 0,
    Textures = 1,
    RWTextures = 2,
    Samplers = 3,
    BufferTextures = 4,
};
constexpr int32_t GFX_DX11_BINDING_GROUP_COUNT = 5;

// What one stage binds in one call at most: 14 constant buffers, 128 shader-resource views (textures and buffer
// textures share them), 64 unordered-access views, 16 samplers.
constexpr int32_t GFX_DX11_MAX_CONSTANT_BUFFERS = 14;
constexpr int32_t GFX_DX11_MAX_SHADER_RESOURCES = 128;
constexpr int32_t GFX_DX11_MAX_UNORDERED_ACCESS_VIEWS = 64;
constexpr int32_t GFX_DX11_MAX_SAMPLERS = 16;

// The capacity of a group's fixed binding array.
int32_t GetDX11BindingCapacity(EGfxDX11BindingGroup group);

struct SGfxHLSLBuilderContext
{
    std::string m_Source;
    SGfxDX11BindingList m_Bindings[GFX_DX11_BINDING_GROUP_COUNT];
    // EGfxVendor of the device, for the vendor define.
    int32_t m_Vendor = 0;

    SGfxDX11BindingList& GetBindings(EGfxDX11BindingGroup group) { return m_Bindings[static_cast<int32_t>(group)]; }
};

// The source of the stage (0 vertex, 1 pixel, 2 compute) for the named main code, with the effect's defines. False
// after a log line when the main code, one of its structures or "QEL_MAIN" in its code is missing, or the macro
// files do not load; the section banners are written regardless.
bool BuildHLSLSource(SGfxHLSLBuilderContext& context, int32_t stage, const SGfxShaderFileSections& file,
                     const std::string& mainCodeName, const CQelArray<std::string>& defines);
