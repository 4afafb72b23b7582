#include "DX11/gfx_dx11_hlsl_builder.h"

#include "gfx_shaderbuilder.h"
#include "gfx_shaderfile.h"
#include "log/qel_log.h"

#include <cctype>
#include <cstring>
#include <iterator>

namespace
{
constexpr int32_t kComputeStage = 2;
const char kMainPlaceholder[] = "QEL_MAIN";
const char kColorOutput[] = "QEL_COLOR";

// vendor, define
const char* const kVendorDefines[] = {
    "#define VENDOR_UNKNOWN\n", "#define VENDOR_NVIDIA\n",    "#define VENDOR_AMD\n",
    "#define VENDOR_INTEL\n",   "#define VENDOR_MICROSOFT\n",
};

// texture type, suffix of the declared types
const char* const kTextureSuffixes[] = {"", "2D", "2DArray", "3D", "Cube"};

// element type prefix, type name part
struct SBufferElement
{
    const char* m_Prefix;
    const char* m_Name;
};
const SBufferElement kBufferElements[] = {{"int", "Int"}, {"uint", "Uint"}, {"float", "Float"}};

// The three levels of a stage's declarations, in the order they are written: file, stage, main code.
template <typename T>
struct SLevels
{
    const CQelArray<T>* m_Lists[3];
};

// The texture declarations whose samplers this source declared; an entry's index is its sampler register.
using CSamplerMap = CQelInlineBufArray<const SGfxTextureSampler*, 32>;

int32_t FindSampler(const CSamplerMap& samplers, const SGfxTextureSampler& texture)
{
    for (int32_t index = 0; index < samplers.GetSize(); ++index)
    {
        if (samplers[index]->m_Sampler == texture.m_Sampler)
            return index;
    }
    return -1;
}

bool IsComparison(const SGfxTextureSampler& texture)
{
    return texture.m_Sampler.m_SamplerType == static_cast<int32_t>(EGfxSamplerType::Compare);
}

void AppendHLSLDefines(SGfxHLSLBuilderContext& context, int32_t stage, const CQelArray<std::string>& defines)
{
    AppendStageDefine(context.m_Source, stage);
    AppendEffectDefines(context.m_Source, defines);
    const bool known = context.m_Vendor >= 0 && context.m_Vendor < static_cast<int32_t>(std::size(kVendorDefines));
    context.m_Source += kVendorDefines[known ? context.m_Vendor : 0];
}

void AppendHLSLConstantBuffers(SGfxHLSLBuilderContext& context, const CQelArray<SGfxConstantBufferDecl>& buffers)
{
    SGfxDX11BindingList& bindings = context.GetBindings(EGfxDX11BindingGroup::ConstantBuffers);
    for (const SGfxConstantBufferDecl& buffer : buffers)
    {
        if (buffer.m_Slot < 0)
            continue;
        const int32_t index = bindings.m_Slots.GetSize();
        const std::string number = std::to_string(index);
        context.m_Source += "cbuffer dx11_cb" + number + " : register(b" + number + ")\n{\n";
        for (const SGfxShaderVariable& member : buffer.m_Members)
        {
            // A preprocessor line stands as it is.
            if (!member.m_Directive.empty())
            {
                context.m_Source += member.m_Directive + "\n";
                continue;
            }
            context.m_Source += "\t" + member.m_Type + " " + member.m_Name;
            if (!member.m_ArraySize.empty())
                context.m_Source += "[" + member.m_ArraySize + "]";
            context.m_Source += ";\n";
        }
        context.m_Source += "}\n";
        bindings.m_Slots.Add(static_cast<uint32_t>(buffer.m_Slot));
    }
}

void AppendHLSLSamplers(SGfxHLSLBuilderContext& context, CSamplerMap& samplers,
                        const CQelArray<SGfxTextureSampler>& textures)
{
    SGfxDX11BindingList& bindings = context.GetBindings(EGfxDX11BindingGroup::Samplers);
    for (const SGfxTextureSampler& texture : textures)
    {
        if (texture.m_Slot < 0 || FindSampler(samplers, texture) >= 0)
            continue;
        const int32_t index = samplers.GetSize();
        const std::string number = std::to_string(index);
        context.m_Source += IsComparison(texture) ? "SamplerComparisonState" : "SamplerState";
        context.m_Source += " _sampler_" + number + "_ : register(s" + number + ");\n";
        samplers.Add(&texture);
        // The state cache keeps a texture and its sampler under the same slot.
        bindings.m_Slots.Add(static_cast<uint32_t>(texture.m_Slot));
    }
}

void AppendHLSLTextures(SGfxHLSLBuilderContext& context, const CSamplerMap& samplers,
                        const CQelArray<SGfxTextureSampler>& textures)
{
    SGfxDX11BindingList& bindings = context.GetBindings(EGfxDX11BindingGroup::Textures);
    for (const SGfxTextureSampler& texture : textures)
    {
        if (texture.m_Slot < 0)
            continue;
        const int32_t sampler = FindSampler(samplers, texture);
        if (sampler < 0)
        {
            QEL_LOG_ERROR("Failed finding matching sampler for '%s'", texture.m_Name.c_str());
            continue;
        }
        const bool knownType =
            texture.m_TextureType >= 0 && texture.m_TextureType < static_cast<int32_t>(std::size(kTextureSuffixes));
        const std::string suffix = knownType ? kTextureSuffixes[texture.m_TextureType] : "";
        std::string declaration = suffix;
        std::string samplerType = suffix;
        std::string initializer = texture.m_Name + "_Texture";
        if (texture.m_Multisampled)
        {
            declaration += "MS<float4>";
            samplerType += "MS";
        }
        else
        {
            initializer += ", _sampler_" + std::to_string(sampler) + "_";
        }
        const int32_t index = bindings.m_Slots.GetSize();
        context.m_Source +=
            "Texture" + declaration + " " + texture.m_Name + "_Texture : register(t" + std::to_string(index) + ");\n";
        context.m_Source += "static QelTextureSampler" + samplerType + (IsComparison(texture) ? "Cmp" : "") + " " +
                            texture.m_Name + " = { " + initializer + " };\n";
        bindings.m_Slots.Add(static_cast<uint32_t>(texture.m_Slot));
    }
}

void AppendHLSLRWTextures(SGfxHLSLBuilderContext& context, const CQelArray<SGfxShaderBuffer>& textures)
{
    SGfxDX11BindingList& bindings = context.GetBindings(EGfxDX11BindingGroup::RWTextures);
    for (const SGfxShaderBuffer& texture : textures)
    {
        if (texture.m_Slot < 0)
            continue;
        context.m_Source += texture.m_First + "<float> " + texture.m_Name + " : register(u" +
                            std::to_string(bindings.m_Slots.GetSize()) + ");\n";
        bindings.m_Slots.Add(static_cast<uint32_t>(texture.m_Slot));
    }
}

void AppendHLSLBufferTextures(SGfxHLSLBuilderContext& context, const CQelArray<SGfxShaderBuffer>& textures)
{
    SGfxDX11BindingList& bindings = context.GetBindings(EGfxDX11BindingGroup::BufferTextures);
    for (const SGfxShaderBuffer& texture : textures)
    {
        if (texture.m_Slot < 0)
            continue;
        const std::string& elementType = texture.m_Second;
        std::string type = "QelBuffer";
        for (const SBufferElement& element : kBufferElements)
        {
            const size_t length = std::strlen(element.m_Prefix);
            if (elementType.compare(0, length, element.m_Prefix) != 0)
                continue;
            type += element.m_Name;
            const char widthCharacter = elementType.size() > length ? elementType[length] : '\0';
            const int32_t width = std::isdigit(static_cast<unsigned char>(widthCharacter)) ? widthCharacter - '0' : 0;
            if (width > 1)
                type += std::to_string(width);
            break;
        }
        const uint32_t reg = bindings.m_FirstRegister + static_cast<uint32_t>(bindings.m_Slots.GetSize());
        context.m_Source += type + " " + texture.m_Name + " : register(t" + std::to_string(reg) + ");\n";
        bindings.m_Slots.Add(static_cast<uint32_t>(texture.m_Slot));
    }
}

void AppendHLSLVertexStructs(SGfxHLSLBuilderContext& context, const CQelArray<SGfxVertexStruct>& structs)
{
    for (const SGfxVertexStruct& vertexStruct : structs)
    {
        context.m_Source += "struct " + vertexStruct.m_Name + "\n{\n";
        for (const SGfxShaderVariable& member : vertexStruct.m_Members)
        {
            if (!member.m_Directive.empty())
                context.m_Source += member.m_Directive + "\n";
            else
                context.m_Source += "\t" + member.m_Type + " " + member.m_Name + " : " + member.m_Semantic + ";\n";
        }
        context.m_Source += "};\n";
    }
}

bool AppendHLSLMainFunction(SGfxHLSLBuilderContext& context, int32_t stage, const SGfxShaderFileSections& file,
                            const SGfxMainCode& mainCode)
{
    const char* name = mainCode.m_Name.c_str();
    if (!FindShaderVertexStruct(file, mainCode.m_Input, stage))
    {
        QEL_LOG_ERROR("Could not find input structure '%s' for '%s'", mainCode.m_Input.c_str(), name);
        return false;
    }
    const bool color = mainCode.m_Output == kColorOutput;
    if (!color && stage != kComputeStage && !FindShaderVertexStruct(file, mainCode.m_Output, stage))
    {
        QEL_LOG_ERROR("Could not find output structure '%s' for '%s'", mainCode.m_Output.c_str(), name);
        return false;
    }
    std::string header;
    if (stage == kComputeStage)
        header = "[numthreads(" + std::to_string(mainCode.m_NumThreads[0]) + ", " +
                 std::to_string(mainCode.m_NumThreads[1]) + ", " + std::to_string(mainCode.m_NumThreads[2]) + ")]\n";
    header += (color ? std::string("float4") : mainCode.m_Output) + " main( " + mainCode.m_Input + " Input )" +
              (color ? " : QEL_COLOR" : "");
    std::string code = mainCode.m_Code;
    const size_t placeholder = code.find(kMainPlaceholder);
    if (placeholder == std::string::npos)
    {
        QEL_LOG_ERROR("Could not find '%s' for '%s'", kMainPlaceholder, name);
        return false;
    }
    code.replace(placeholder, std::strlen(kMainPlaceholder), header);
    context.m_Source += StripCommonIndent(code);
    return true;
}
}  // namespace

int32_t GetDX11BindingCapacity(EGfxDX11BindingGroup group)
{
    switch (group)
    {
    case EGfxDX11BindingGroup::ConstantBuffers: return GFX_DX11_MAX_CONSTANT_BUFFERS;
    case EGfxDX11BindingGroup::RWTextures: return GFX_DX11_MAX_UNORDERED_ACCESS_VIEWS;
    case EGfxDX11BindingGroup::Samplers: return GFX_DX11_MAX_SAMPLERS;
    case EGfxDX11BindingGroup::Textures:
    case EGfxDX11BindingGroup::BufferTextures:
    default: return GFX_DX11_MAX_SHADER_RESOURCES;
    }
}

bool BuildHLSLSource(SGfxHLSLBuilderContext& context, int32_t stage, const SGfxShaderFileSections& file,
                     const std::string& mainCodeName, const CQelArray<std::string>& defines)
{
    context.m_Source.clear();
    for (SGfxDX11BindingList& bindings : context.m_Bindings)
        bindings = SGfxDX11BindingList();
    if (stage < 0 || stage > kComputeStage)
    {
        QEL_LOG_ERROR("No shader stage %d to build '%s' for", stage, mainCodeName.c_str());
        return false;
    }
    const SGfxMainCode* mainCode = FindShaderMainCode(file, mainCodeName, stage);
    if (!mainCode)
    {
        QEL_LOG_ERROR("Could not find main code '%s'", mainCodeName.c_str());
        return false;
    }
    context.m_Source.reserve(GFX_SHADER_SOURCE_RESERVE);
    const SGfxShaderStage& common = file[EGfxShaderSection::Common];
    const SGfxShaderStage& section = file.m_Sections[stage + 1];
    const SLevels<SGfxConstantBufferDecl> constantBuffers{
        {&common.m_ConstantBuffers, &section.m_ConstantBuffers, &mainCode->m_ConstantBuffers}};
    const SLevels<SGfxTextureSampler> textures{
        {&common.m_TextureSamplers, &section.m_TextureSamplers, &mainCode->m_TextureSamplers}};
    const SLevels<SGfxShaderBuffer> rwTextures{{&common.m_RWBuffers, &section.m_RWBuffers, &mainCode->m_RWBuffers}};
    const SLevels<SGfxShaderBuffer> bufferTextures{{&common.m_Buffers, &section.m_Buffers, &mainCode->m_Buffers}};
    const SLevels<SGfxVertexStruct> vertexStructs{
        {&common.m_VertexStructs, &section.m_VertexStructs, &mainCode->m_VertexStructs}};
    CSamplerMap samplers;

    AppendSectionBanner(context.m_Source, "Defines");
    AppendHLSLDefines(context, stage, defines);
    AppendSectionBanner(context.m_Source, "HLSL Macros");
    bool built = AppendHLSLDefineFiles(context.m_Source);
    AppendSectionBanner(context.m_Source, "Constant Buffers");
    for (const auto* list : constantBuffers.m_Lists)
    {
        if (built)
            AppendHLSLConstantBuffers(context, *list);
    }
    AppendSectionBanner(context.m_Source, "Samplers");
    for (const auto* list : textures.m_Lists)
    {
        if (built)
            AppendHLSLSamplers(context, samplers, *list);
    }
    AppendSectionBanner(context.m_Source, "Textures");
    for (const auto* list : textures.m_Lists)
    {
        if (built)
            AppendHLSLTextures(context, samplers, *list);
    }
    AppendSectionBanner(context.m_Source, "RWTextures");
    for (const auto* list : rwTextures.m_Lists)
    {
        if (built)
            AppendHLSLRWTextures(context, *list);
    }
    AppendSectionBanner(context.m_Source, "Buffer Textures");
    SGfxDX11BindingList& bufferBindings = context.GetBindings(EGfxDX11BindingGroup::BufferTextures);
    bufferBindings.m_FirstRegister =
        static_cast<uint32_t>(context.GetBindings(EGfxDX11BindingGroup::Textures).m_Slots.GetSize());
    for (const auto* list : bufferTextures.m_Lists)
    {
        if (built)
            AppendHLSLBufferTextures(context, *list);
    }
    AppendSectionBanner(context.m_Source, "Vertex Structs");
    for (const auto* list : vertexStructs.m_Lists)
    {
        if (built)
            AppendHLSLVertexStructs(context, *list);
    }
    AppendSectionBanner(context.m_Source, "Shader Code");
    if (built)
    {
        context.m_Source += StripCommonIndent(common.m_Code);
        context.m_Source += "\n";
        context.m_Source += StripCommonIndent(section.m_Code);
    }
    AppendSectionBanner(context.m_Source, "Main Code");
    if (built)
        built = AppendHLSLMainFunction(context, stage, file, *mainCode);
    return built;
}
