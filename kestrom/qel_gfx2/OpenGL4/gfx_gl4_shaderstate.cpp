#include "OpenGL4/gfx_gl4_shaderstate.h"

#include "OpenGL4/gfx_gl4_buffers.h"
#include "OpenGL4/gfx_gl4_formats.h"
#include "OpenGL4/gfx_gl4_glsl_builder.h"
#include "OpenGL4/sdl/gfx_gl4_sdl_platform.h"
#include "gfx_backend.h"
#include "gfx_shaderfile.h"
#include "log/qel_log.h"

#include <GL/glew.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace
{
// Semantic kinds of a vertex element: 0 position, 1 colour, 2 texture coordinate, 3 normal.
const char* const kSemanticNames[] = {"POSITION", "COLOR", "TEXCOORD", "NORMAL"};

std::string UpperCase(std::string text)
{
    for (char& character : text)
        character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    return text;
}

// The program's or shader's info log, or "[no errors]" when it is empty.
template <typename TGetLength, typename TGetLog>
std::string ReadInfoLog(GLuint object, TGetLength getLength, TGetLog getLog)
{
    GLint length = 0;
    getLength(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1)
        return "[no errors]";
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    getLog(object, length, nullptr, text.data());
    return std::string(text.data());
}
}  // namespace

CGfxGL4Shader::~CGfxGL4Shader()
{
    if (m_Name != 0 && GetGLCurrentContext())
        glDeleteShader(m_Name);
}

CQelPtr<CGfxShader> CompileGLShader(const char* source, int32_t length, EGfxShaderStage stage)
{
    if (!source || length < 0)
        return CQelPtr<CGfxShader>();
    const GLuint shader = glCreateShader(stage == EGfxShaderStage::Pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
    const GLint sourceLength = length;
    glShaderSource(shader, 1, &source, &sourceLength);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE)
    {
        const std::string log = ReadInfoLog(shader, glGetShaderiv, glGetShaderInfoLog);
        // The driver's text is data: a "%" in it must not be read as a format.
        QEL_LOG_ERROR("%s", ("Failed to compile GLSL Shader with the following errors: \n" + log + "\n").c_str());
        glDeleteShader(shader);
        return CQelPtr<CGfxShader>();
    }
    return CQelPtr<CGfxShader>(new CGfxGL4Shader(stage, shader));
}

CGfxGL4ShaderState::CGfxGL4ShaderState()
{
    std::fill(std::begin(m_Divisors), std::end(m_Divisors), -1);
}

CGfxGL4ShaderState::~CGfxGL4ShaderState()
{
    const SGfxGL4Context* current = GetGLCurrentContext();
    if (current && m_Program != 0)
        glDeleteProgram(m_Program);
    // The vertex array belongs to the context that drew with it; elsewhere the name means nothing.
    if (m_VertexArray != 0 && current && current == m_VertexArrayContext)
        glDeleteVertexArrays(1, &m_VertexArray);
}

bool CGfxGL4ShaderState::Create(const SGfxCreateShaderStateProperties& properties, CGfxShaderCache* cache,
                                CGfxMasterContextShaderAPI& compiler, bool hasClipControl)
{
    if (!properties.m_ShaderFile)
    {
        QEL_LOG_ERROR("A shader state needs the sections of its shader file");
        return false;
    }
    m_Program = glCreateProgram();
    if (!CompileStages(properties, cache, compiler, hasClipControl))
        return false;
    glLinkProgram(m_Program);
    GLint linked = GL_FALSE;
    glGetProgramiv(m_Program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
    {
        const std::string log = ReadInfoLog(m_Program, glGetProgramiv, glGetProgramInfoLog);
        QEL_LOG_ERROR("%s", ("Failed to link GLSL Program with the following errors: \n" + log + "\n").c_str());
        return false;
    }
    if (!BuildVertexAttributes(properties))
    {
        QEL_LOG_ERROR("Failed creating input layout");
        return false;
    }
    CGLProgramBinding program(m_Program);
    m_ConstantBufferSlots.Clear();
    m_TextureSlots.Clear();
    m_TextureUnits.Clear();
    m_BufferTextureSlots.Clear();
    m_BufferTextureUnits.Clear();
    m_NextTextureUnit = 0;
    const SGfxShaderFileSections& file = *properties.m_ShaderFile;
    const SGfxShaderStage& common = file[EGfxShaderSection::Common];
    BindTextures(common.m_TextureSamplers);
    BindConstantBuffers(common.m_ConstantBuffers);
    BindBufferTextures(common.m_Buffers);
    const std::string* mainCodes[3] = {&properties.m_VertexShader, &properties.m_PixelShader,
                                       &properties.m_ComputeShader};
    for (int32_t stage = 0; stage < 3; ++stage)
    {
        const SGfxShaderStage& section = file.m_Sections[stage + 1];
        BindTextures(section.m_TextureSamplers);
        BindConstantBuffers(section.m_ConstantBuffers);
        BindBufferTextures(section.m_Buffers);
        if (mainCodes[stage]->empty())
            continue;
        if (const SGfxMainCode* mainCode = FindShaderMainCode(file, *mainCodes[stage], stage))
        {
            BindTextures(mainCode->m_TextureSamplers);
            BindConstantBuffers(mainCode->m_ConstantBuffers);
            BindBufferTextures(mainCode->m_Buffers);
        }
    }
    return true;
}

bool CGfxGL4ShaderState::CompileStages(const SGfxCreateShaderStateProperties& properties, CGfxShaderCache* cache,
                                       CGfxMasterContextShaderAPI& compiler, bool hasClipControl)
{
    const std::string* mainCodes[3] = {&properties.m_VertexShader, &properties.m_PixelShader,
                                       &properties.m_ComputeShader};
    bool compiled = true;
    std::string source;
    for (int32_t stage = 0; stage < 3; ++stage)
    {
        const std::string& name = *mainCodes[stage];
        if (name.empty())
            continue;
        if (!BuildGLSLSource(source, stage, *properties.m_ShaderFile, name, properties.m_Defines, hasClipControl))
        {
            QEL_LOG_ERROR("Failed to generate GLSL code for %s", name.c_str());
            compiled = false;
            continue;
        }
        const EGfxShaderStage kind = static_cast<EGfxShaderStage>(stage);
        const int32_t length = static_cast<int32_t>(source.size());
        CQelPtr<CGfxShader> shader = cache ? GetOrCreateShader(*cache, compiler, source.c_str(), length, kind)
                                           : compiler.CreateShader(source.c_str(), length, kind);
        if (!shader)
        {
            QEL_LOG_ERROR("Failed to create shader for %s", name.c_str());
            compiled = false;
            continue;
        }
        glAttachShader(m_Program, static_cast<CGfxGL4Shader*>(shader.Get())->m_Name);
        m_Shaders[stage] = std::move(shader);
    }
    return compiled;
}

void CGfxGL4ShaderState::BindTextures(const CQelArray<SGfxTextureSampler>& samplers)
{
    for (const SGfxTextureSampler& sampler : samplers)
    {
        const GLint location = glGetUniformLocation(m_Program, sampler.m_Name.c_str());
        if (location < 0)
            continue;
        glUniform1i(location, m_NextTextureUnit);
        m_TextureSlots.Add(sampler.m_Slot);
        m_TextureUnits.Add(m_NextTextureUnit++);
    }
}

void CGfxGL4ShaderState::BindConstantBuffers(const CQelArray<SGfxConstantBufferDecl>& buffers)
{
    for (const SGfxConstantBufferDecl& buffer : buffers)
    {
        if (buffer.m_Slot < 0)
            continue;
        const std::string name = "ConstantBuffer" + std::to_string(buffer.m_Slot);
        const GLuint block = glGetUniformBlockIndex(m_Program, name.c_str());
        if (block == GL_INVALID_INDEX)
            continue;
        glUniformBlockBinding(m_Program, block, static_cast<GLuint>(m_ConstantBufferSlots.GetSize()));
        m_ConstantBufferSlots.Add(buffer.m_Slot);
    }
}

void CGfxGL4ShaderState::BindBufferTextures(const CQelArray<SGfxShaderBuffer>& buffers)
{
    for (const SGfxShaderBuffer& buffer : buffers)
    {
        const std::string name = buffer.m_Name + "._Sampler";
        const GLint location = glGetUniformLocation(m_Program, name.c_str());
        if (location < 0)
            continue;
        glUniform1i(location, m_NextTextureUnit);
        m_BufferTextureSlots.Add(buffer.m_Slot);
        m_BufferTextureUnits.Add(m_NextTextureUnit++);
    }
}

bool CGfxGL4ShaderState::BuildVertexAttributes(const SGfxCreateShaderStateProperties& properties)
{
    m_Attributes.Clear();
    for (const SGfxVertexInputLayout& element : properties.m_InputLayout)
    {
        SGfxGL4VertexAttribute attribute;
        attribute.m_Stream = static_cast<int32_t>(element.m_Slot);
        attribute.m_Offset = static_cast<int32_t>(element.m_Offset);
        attribute.m_Components = GetGLComponentCount(element.m_Format);
        attribute.m_Type = GetGLPixelType(element.m_Format);
        attribute.m_Normalized = IsGLFormatNormalized(element.m_Format);
        attribute.m_Integer = IsGLFormatInteger(element.m_Format);
        attribute.m_Divisor = element.m_PerInstance ? static_cast<int32_t>(std::max(element.m_StepRate, 1u)) : 0;
        const bool known = element.m_Semantic >= 0 && element.m_Semantic < 4;
        const std::string kind = known ? kSemanticNames[element.m_Semantic] : "";
        attribute.m_Location =
            glGetAttribLocation(m_Program, UpperCase("in_" + kind + std::to_string(element.m_SemanticIndex)).c_str());
        if (attribute.m_Location < 0 && element.m_SemanticIndex == 0)
            attribute.m_Location = glGetAttribLocation(m_Program, UpperCase("in_" + kind).c_str());
        m_Attributes.Add(attribute);
    }
    std::stable_sort(m_Attributes.begin(), m_Attributes.end(),
                     [](const SGfxGL4VertexAttribute& left, const SGfxGL4VertexAttribute& right) {
                         return left.m_Stream < right.m_Stream;
                     });
    return true;
}
