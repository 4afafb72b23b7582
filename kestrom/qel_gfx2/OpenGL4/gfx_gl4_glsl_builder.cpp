#include "OpenGL4/gfx_gl4_glsl_builder.h"

#include "gfx_shaderbuilder.h"
#include "gfx_shaderfile.h"
#include "log/qel_log.h"

#include <strings.h>

#include <cctype>
#include <cstring>

namespace
{
const char kMainPlaceholder[] = "QEL_MAIN";
const char kColorOutput[] = "QEL_COLOR";

// Interface variable prefixes by stage: inputs, outputs.
const char* const kInputPrefixes[] = {"in", "var", "var"};
const char* const kOutputPrefixes[] = {"var", "out", "var"};

bool IsRaw(const SGfxShaderVariable& member)
{
    return !member.m_Directive.empty();
}

bool IsSemantic(const SGfxShaderVariable& member, const char* semantic)
{
    return strcasecmp(member.m_Semantic.c_str(), semantic) == 0;
}

// The lists of one kind at the three levels: file, stage, main code.
template <typename TSelect>
void ForEachLevel(const SGfxShaderFileSections& file, int32_t stage, const SGfxMainCode* mainCode, TSelect&& select)
{
    select(file.m_Sections[0]);
    if (stage >= 0 && stage < 3)
        select(file.m_Sections[stage + 1]);
    if (mainCode)
        select(*mainCode);
}

// Members of a structure or constant buffer: declarations with their array size, raw lines as they stand.
void AppendMembers(std::string& source, const CQelArray<SGfxShaderVariable>& members)
{
    for (const SGfxShaderVariable& member : members)
    {
        if (IsRaw(member))
        {
            source += member.m_Directive + "\n";
            continue;
        }
        source += "\t" + member.m_Type + " " + member.m_Name;
        if (!member.m_ArraySize.empty())
            source += "[" + member.m_ArraySize + "]";
        source += ";\n";
    }
}

void AppendVertexStructs(std::string& source, const CQelArray<SGfxVertexStruct>& structs)
{
    for (const SGfxVertexStruct& entry : structs)
    {
        source += "struct " + entry.m_Name + "\n{\n";
        AppendMembers(source, entry.m_Members);
        source += "}; \n\n";
    }
}

void AppendConstantBuffers(std::string& source, const CQelArray<SGfxConstantBufferDecl>& buffers)
{
    for (const SGfxConstantBufferDecl& buffer : buffers)
    {
        if (buffer.m_Slot < 0)
            continue;
        source += "\nlayout (std140) uniform ConstantBuffer" + std::to_string(buffer.m_Slot) + " \n{\n";
        AppendMembers(source, buffer.m_Members);
        source += "};\n\n";
    }
}

void AppendTextures(std::string& source, const CQelArray<SGfxTextureSampler>& samplers)
{
    for (const SGfxTextureSampler& sampler : samplers)
    {
        std::string type;
        switch (static_cast<EGfxTextureType>(sampler.m_TextureType))
        {
        case EGfxTextureType::Texture2D: type = "QelTextureSampler2D"; break;
        case EGfxTextureType::Texture2DArray: type = "QelTextureSampler2DArray"; break;
        case EGfxTextureType::TextureCube: type = "QelTextureSamplerCube"; break;
        default: break;
        }
        if (sampler.m_Multisampled)
            type += "MS";
        if (sampler.m_Sampler.m_SamplerType == static_cast<int32_t>(EGfxSamplerType::Compare))
            type += "Cmp";
        source += "uniform " + type + " " + sampler.m_Name + ";\n";
    }
}

bool AppendBufferTextures(std::string& source, const CQelArray<SGfxShaderBuffer>& buffers)
{
    static const char* const kBases[][2] = {{"int", "Int"}, {"uint", "Uint"}, {"float", "Float"}};
    static const char* const kSuffixes[] = {"", "2", "3", "4 "};
    for (const SGfxShaderBuffer& buffer : buffers)
    {
        const std::string& element = buffer.m_Second;
        const char* base = nullptr;
        size_t baseLength = 0;
        for (const auto& row : kBases)
        {
            if (element.compare(0, std::strlen(row[0]), row[0]) == 0)
            {
                base = row[1];
                baseLength = std::strlen(row[0]);
                break;
            }
        }
        if (!base)
            return false;
        int32_t components = 1;
        if (element.size() > baseLength)
            components = element[baseLength] - '0';
        if (components < 1 || components > 4)
            return false;
        source += std::string("uniform QelBuffer") + base + kSuffixes[components - 1] + " " + buffer.m_Name + ";\n";
    }
    return true;
}

const SGfxVertexStruct* FindStruct(const SGfxShaderFileSections& file, const SGfxMainCode& mainCode,
                                   const std::string& name, int32_t stage)
{
    if (const SGfxVertexStruct* found = FindShaderVertexStruct(file, name, stage))
        return found;
    for (const SGfxVertexStruct& entry : mainCode.m_VertexStructs)
    {
        if (strcasecmp(entry.m_Name.c_str(), name.c_str()) == 0)
            return &entry;
    }
    return nullptr;
}

bool AppendMainCode(std::string& source, int32_t stage, const SGfxShaderFileSections& file,
                    const SGfxMainCode& mainCode)
{
    const SGfxVertexStruct* input = FindStruct(file, mainCode, mainCode.m_Input, stage);
    if (!input)
    {
        QEL_LOG_ERROR("Could not find input structure '%s' for '%s'", mainCode.m_Input.c_str(),
                      mainCode.m_Name.c_str());
        return false;
    }
    const bool colorOutput = mainCode.m_Output == kColorOutput;
    const SGfxVertexStruct* output = FindStruct(file, mainCode, mainCode.m_Output, stage);
    if (!output && !colorOutput)
    {
        QEL_LOG_ERROR("Could not find output structure '%s' for '%s'", mainCode.m_Output.c_str(),
                      mainCode.m_Name.c_str());
        return false;
    }
    const std::string outputType = colorOutput ? std::string("float4") : mainCode.m_Output;
    std::string code = mainCode.m_Code;
    const size_t placeholder = code.find(kMainPlaceholder);
    if (placeholder == std::string::npos)
    {
        QEL_LOG_ERROR("Could not find '%s' for '%s'", kMainPlaceholder, mainCode.m_Name.c_str());
        return false;
    }
    code.replace(placeholder, sizeof(kMainPlaceholder) - 1,
                 outputType + " glsl_main( " + mainCode.m_Input + " Input )");
    source += StripCommonIndent(code);

    const std::string inputPrefix = kInputPrefixes[stage];
    const std::string outputPrefix = kOutputPrefixes[stage];
    const bool pixel = stage == 1;
    AppendSectionBanner(source, "Input Variables / Vertex Attributes");
    int32_t location = 0;
    for (const SGfxShaderVariable& member : input->m_Members)
    {
        if (IsRaw(member))
        {
            source += member.m_Directive + "\n";
            continue;
        }
        if (IsSemantic(member, "QEL_VertexID"))
            continue;
        if (stage != 0)
        {
            source += "layout(location = " + std::to_string(location++) + ") ";
            if (IsGLSLIntegerType(member.m_Type))
                source += "flat ";
        }
        source += "in " + member.m_Type + " " + MakeGLSLVariableName(inputPrefix, member.m_Semantic) + "; \n";
    }

    AppendSectionBanner(source, "Redeclarations");
    AppendSectionBanner(source, "Output Variables");
    const bool pixelColor = pixel && colorOutput;
    if (pixelColor)
    {
        source += "layout(location = 0) out vec4 PSOutput0; \n";
    }
    else if (output)
    {
        location = 0;
        for (const SGfxShaderVariable& member : output->m_Members)
        {
            if (IsRaw(member))
            {
                source += member.m_Directive + "\n";
                continue;
            }
            source += "layout(location = " + std::to_string(location++) + ") " +
                      (IsGLSLIntegerType(member.m_Type) ? "flat out" : "out") + " " + member.m_Type + " " +
                      MakeGLSLVariableName(outputPrefix, member.m_Semantic) + "; \n";
        }
    }

    AppendSectionBanner(source, "main");
    source += "void main() \n{ \n\t" + mainCode.m_Input + " Input; \n";
    for (const SGfxShaderVariable& member : input->m_Members)
    {
        if (IsRaw(member))
            source += member.m_Directive + "\n";
        else if (IsSemantic(member, "QEL_VertexID"))
            source += "\tInput." + member.m_Name + " = gl_VertexID; \n";
        else if (pixel && IsSemantic(member, "QEL_POSITION"))
            source += "\tInput." + member.m_Name + " = gl_FragCoord; \n";
        else
            source +=
                "\tInput." + member.m_Name + " = " + MakeGLSLVariableName(inputPrefix, member.m_Semantic) + "; \n";
    }
    source += "\n\t" + outputType + " Output = glsl_main( Input ); \n";
    if (pixelColor)
    {
        source += "\tPSOutput0 = Output; \n";
    }
    else if (output)
    {
        for (const SGfxShaderVariable& member : output->m_Members)
        {
            if (IsRaw(member))
            {
                source += member.m_Directive + "\n";
                continue;
            }
            if (IsSemantic(member, "QEL_POSITION"))
            {
                source +=
                    "\tOutput." + member.m_Name + ".y *= -1.0; // Flip clipspace since OpenGL is \"upside down\"\n";
                source += "\tgl_Position = Output." + member.m_Name + "; \n";
            }
            source += '\t';
            source += MakeGLSLVariableName(outputPrefix, member.m_Semantic);
            source += " = Output.";
            source += member.m_Name;
            source += "; \n";
        }
    }
    source += "} \n\n";
    return true;
}
}  // namespace

std::string MakeGLSLVariableName(const std::string& prefix, const std::string& semantic)
{
    std::string name = prefix + "_" + semantic;
    for (char& character : name)
        character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    return name;
}

bool IsGLSLIntegerType(const std::string& type)
{
    return type.compare(0, 3, "int") == 0 || type.compare(0, 4, "uint") == 0;
}

bool BuildGLSLSource(std::string& source, int32_t stage, const SGfxShaderFileSections& file,
                     const std::string& mainCodeName, const CQelArray<std::string>& defines, bool hasClipControl)
{
    source.clear();
    source.reserve(GFX_SHADER_SOURCE_RESERVE);
    const SGfxMainCode* mainCode = FindShaderMainCode(file, mainCodeName, stage);
    if (!mainCode || stage < 0 || stage > 2)
    {
        QEL_LOG_ERROR("Could not find main code '%s'", mainCodeName.c_str());
        return false;
    }
    source += "#version 410\n";
    source += "#define QEL_OPENGL\n";
    source += "#define QEL_OPENGL_4_1\n";
    if (!hasClipControl)
        source += "#define QEL_USE_CLIPCONTROL_WORKAROUND\n";
    AppendStageDefine(source, stage);
    AppendEffectDefines(source, defines);

    bool built = true;
    AppendSectionBanner(source, "GLSL4 Macros");
    built = AppendGLSLDefineFiles(source) && built;
    AppendSectionBanner(source, "Vertex Structs");
    ForEachLevel(file, stage, mainCode, [&](const auto& level) { AppendVertexStructs(source, level.m_VertexStructs); });
    AppendSectionBanner(source, "Constant Buffers / Uniforms");
    ForEachLevel(file, stage, mainCode,
                 [&](const auto& level) { AppendConstantBuffers(source, level.m_ConstantBuffers); });
    AppendSectionBanner(source, "Textures");
    ForEachLevel(file, stage, mainCode, [&](const auto& level) { AppendTextures(source, level.m_TextureSamplers); });
    AppendSectionBanner(source, "Buffer Textures");
    ForEachLevel(file, stage, mainCode,
                 [&](const auto& level) { built = AppendBufferTextures(source, level.m_Buffers) && built; });
    AppendSectionBanner(source, "Shader Code");
    source += StripCommonIndent(file.m_Sections[0].m_Code);
    source += "\n";
    source += StripCommonIndent(file.m_Sections[stage + 1].m_Code);
    AppendSectionBanner(source, "Main Code");
    if (built)
        built = AppendMainCode(source, stage, file, *mainCode);
    return built;
}
