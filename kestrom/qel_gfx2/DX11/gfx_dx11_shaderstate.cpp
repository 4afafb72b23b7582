#include "DX11/gfx_dx11_shaderstate.h"

#include "DX11/gfx_dx11_error.h"
#include "DX11/gfx_dx11_master_context.h"
#include "gfx_backend.h"
#include "gfx_master_context.h"
#include "gfx_shader_cache.h"
#include "log/qel_log.h"

#include <iterator>

using namespace NDx11Standin;

namespace
{
// feature level, vertex, pixel, compute
struct SProfileRow
{
    int32_t m_FeatureLevel;
    const char* m_Profiles[3];
};
const SProfileRow kProfiles[] = {
    {FEATURE_LEVEL_9_1, {"vs_4_0_level_9_1", "ps_4_0_level_9_1", ""}},
    {FEATURE_LEVEL_9_2, {"vs_4_0_level_9_1", "ps_4_0_level_9_1", ""}},
    {FEATURE_LEVEL_9_3, {"vs_4_0_level_9_3", "ps_4_0_level_9_3", ""}},
    {FEATURE_LEVEL_10_0, {"vs_4_0", "ps_4_0", "cs_4_0"}},
    {FEATURE_LEVEL_10_1, {"vs_4_1", "ps_4_1", "cs_4_1"}},
    {FEATURE_LEVEL_11_0, {"vs_5_0", "ps_5_0", "cs_5_0"}},
    {FEATURE_LEVEL_11_1, {"vs_5_1", "ps_5_1", "cs_5_1"}},
};

// semantic code, name
const char* const kSemanticNames[] = {"POSITION", "COLOR", "TEXCOORD", "NORMAL"};

// group, what its lists name in messages, the state cache's slots of the group
struct SGroupRow
{
    EGfxDX11BindingGroup m_Group;
    const char* m_Name;
    int32_t m_CacheSlots;
};
const SGroupRow kGroups[] = {
    {EGfxDX11BindingGroup::ConstantBuffers, "constant buffers", GFX_CONSTANT_BUFFER_SLOTS},
    {EGfxDX11BindingGroup::Textures, "textures", GFX_TEXTURE_SLOTS},
    {EGfxDX11BindingGroup::RWTextures, "read-write textures", GFX_RW_TEXTURE_SLOTS},
    {EGfxDX11BindingGroup::Samplers, "samplers", GFX_SAMPLER_SLOTS},
    {EGfxDX11BindingGroup::BufferTextures, "buffer textures", GFX_BUFFER_TEXTURE_SLOTS},
};

const std::string& MainCodeName(const SGfxCreateShaderStateProperties& properties, int32_t stage)
{
    const std::string* names[] = {&properties.m_VertexShader, &properties.m_PixelShader, &properties.m_ComputeShader};
    return *names[stage];
}

// A list the render context could not bind in one call, or that names a slot the state cache does not have, is
// refused here, before any frame.
bool CheckBindings(const SGfxHLSLBuilderContext& context, const std::string& mainCode)
{
    for (const SGroupRow& row : kGroups)
    {
        const SGfxDX11BindingList& bindings = context.m_Bindings[static_cast<int32_t>(row.m_Group)];
        const int32_t capacity = GetDX11BindingCapacity(row.m_Group);
        if (bindings.m_Slots.GetSize() > capacity)
        {
            QEL_LOG_ERROR("'%s' binds %d %s in one stage; at most %d can be bound", mainCode.c_str(),
                          bindings.m_Slots.GetSize(), row.m_Name, capacity);
            return false;
        }
        for (uint32_t slot : bindings.m_Slots)
        {
            if (slot >= static_cast<uint32_t>(row.m_CacheSlots))
            {
                QEL_LOG_ERROR("'%s' binds %s at slot %u, outside the %d slots of its kind", mainCode.c_str(),
                              row.m_Name, slot, row.m_CacheSlots);
                return false;
            }
        }
    }
    return true;
}
}  // namespace

std::string GetShaderProfileName(int32_t featureLevel, int32_t stage)
{
    if (stage < 0 || stage >= CGfxDX11ShaderState::STAGE_COUNT)
        return std::string();
    for (const SProfileRow& row : kProfiles)
    {
        if (row.m_FeatureLevel == featureLevel)
            return row.m_Profiles[stage];
    }
    return std::string();
}

bool CreateShaderObject(CGfxDX11Shader& shader, const void* bytecode, size_t size)
{
    CDevice* device = GetDX11Device();
    if (!device)
        return false;
    HRESULT hr = S_OK;
    switch (shader.GetStage())
    {
    case EGfxShaderStage::Vertex:
        hr = device->CreateVertexShader(bytecode, size, nullptr, shader.m_Native.Put());
        if (!Failed(hr))
            shader.m_Bytecode.Assign(static_cast<int32_t>(size), static_cast<const uint8_t*>(bytecode));
        break;
    case EGfxShaderStage::Pixel: hr = device->CreatePixelShader(bytecode, size, nullptr, shader.m_Native.Put()); break;
    case EGfxShaderStage::Compute:
        hr = device->CreateComputeShader(bytecode, size, nullptr, shader.m_Native.Put());
        break;
    default: return true;
    }
    return !DX11_FAILED(hr, "gfx_dx11_shaderstate");
}

bool CreateInputLayout(CGfxDX11ShaderState& state, const SGfxCreateShaderStateProperties& properties,
                       const void* bytecode, size_t size)
{
    CDevice* device = GetDX11Device();
    if (!device)
        return false;
    CQelInlineBufArray<SInputElementDesc, 32> elements;
    for (const SGfxVertexInputLayout& element : properties.m_InputLayout)
    {
        SInputElementDesc desc;
        const bool knownSemantic =
            element.m_Semantic >= 0 && element.m_Semantic < static_cast<int32_t>(std::size(kSemanticNames));
        desc.m_SemanticName = knownSemantic ? kSemanticNames[element.m_Semantic] : "";
        desc.m_SemanticIndex = element.m_SemanticIndex;
        desc.m_Format = GetDXGIFormat(element.m_Format);
        desc.m_InputSlot = element.m_Slot;
        desc.m_AlignedByteOffset = element.m_Offset;
        if (element.m_PerInstance != 0)
        {
            desc.m_InputSlotClass = INPUT_PER_INSTANCE_DATA;
            desc.m_InstanceDataStepRate = element.m_StepRate >= 2 ? element.m_StepRate : 1;
        }
        else
        {
            desc.m_InputSlotClass = INPUT_PER_VERTEX_DATA;
            desc.m_InstanceDataStepRate = 0;
        }
        elements.Add(desc);
    }
    const HRESULT hr = device->CreateInputLayout(elements.GetData(), static_cast<uint32_t>(elements.GetSize()),
                                                 bytecode, size, state.m_InputLayout.Put());
    return !DX11_FAILED(hr, "gfx_dx11_shaderstate");
}

bool CreateShaderStateObjects(CGfxDX11ShaderState& state, const SGfxCreateShaderStateProperties& properties)
{
    CGfxDX11MasterContext* master = GetDX11MasterContext();
    CGfxMasterContext* device = GetGfxMasterContext();
    if (!master || !device)
        return false;
    SGfxHLSLBuilderContext context;
    context.m_Vendor = device->GetCapabilities().m_Vendor;
    for (int32_t stage = 0; stage < CGfxDX11ShaderState::STAGE_COUNT; ++stage)
    {
        const std::string& name = MainCodeName(properties, stage);
        if (name.empty())
            continue;
        if (!properties.m_ShaderFile ||
            !BuildHLSLSource(context, stage, *properties.m_ShaderFile, name, properties.m_Defines))
        {
            QEL_LOG_ERROR("Failed creating HLSL code for %s", name.c_str());
            return false;
        }
        if (!CheckBindings(context, name))
            return false;
        for (int32_t group = 0; group < GFX_DX11_BINDING_GROUP_COUNT; ++group)
            state.m_Bindings[group][stage] = std::move(context.m_Bindings[group]);
        CQelPtr<CGfxShader> shader =
            GetOrCreateShader(device->GetShaderCache(), *master, context.m_Source.data(),
                              static_cast<int32_t>(context.m_Source.size()), static_cast<EGfxShaderStage>(stage));
        if (!shader)
        {
            QEL_LOG_ERROR("Failed getting shader for %s", name.c_str());
            return false;
        }
        CGfxDX11Shader* compiled = static_cast<CGfxDX11Shader*>(shader.Get());
        // The state is usable without an input layout.
        if (stage == static_cast<int32_t>(EGfxShaderStage::Vertex))
            CreateInputLayout(state, properties, compiled->m_Bytecode.GetData(),
                              static_cast<size_t>(compiled->m_Bytecode.GetSize()));
        state.m_Shaders[stage] = compiled;
    }
    return true;
}
