#include "OpenGL4/gfx_gl4_buffers.h"

#include "OpenGL4/gfx_gl4_formats.h"
#include "OpenGL4/sdl/gfx_gl4_sdl_platform.h"
#include "log/qel_log.h"

#include <GL/glew.h>

namespace
{
struct SBindingQuery
{
    GLenum m_Target;
    GLenum m_Binding;
};

// target, binding query
const SBindingQuery kBufferBindings[] = {
    {GL_ARRAY_BUFFER, GL_ARRAY_BUFFER_BINDING},           {GL_ELEMENT_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER_BINDING},
    {GL_PIXEL_PACK_BUFFER, GL_PIXEL_PACK_BUFFER_BINDING}, {GL_PIXEL_UNPACK_BUFFER, GL_PIXEL_UNPACK_BUFFER_BINDING},
    {GL_UNIFORM_BUFFER, GL_UNIFORM_BUFFER_BINDING},       {GL_TEXTURE_BUFFER, GL_TEXTURE_BUFFER},
    {GL_COPY_READ_BUFFER, GL_COPY_READ_BUFFER_BINDING},   {GL_COPY_WRITE_BUFFER, GL_COPY_WRITE_BUFFER_BINDING},
};
const SBindingQuery kTextureBindings[] = {
    {GL_TEXTURE_1D, GL_TEXTURE_BINDING_1D},
    {GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D},
    {GL_TEXTURE_3D, GL_TEXTURE_BINDING_3D},
    {GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BINDING_CUBE_MAP},
    {GL_TEXTURE_2D_ARRAY, GL_TEXTURE_BINDING_2D_ARRAY},
    {GL_TEXTURE_BUFFER, GL_TEXTURE_BINDING_BUFFER},
    {GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_BINDING_2D_MULTISAMPLE},
};
const SBindingQuery kFramebufferBindings[] = {
    {GL_READ_FRAMEBUFFER, GL_READ_FRAMEBUFFER_BINDING},
    {GL_DRAW_FRAMEBUFFER, GL_DRAW_FRAMEBUFFER_BINDING},
};

template <size_t N>
uint32_t QueryBinding(const SBindingQuery (&table)[N], GLenum target)
{
    GLenum query = GL_INVALID_ENUM;
    for (const SBindingQuery& row : table)
    {
        if (row.m_Target == target)
            query = row.m_Binding;
    }
    GLint name = 0;
    glGetIntegerv(query, &name);
    return static_cast<uint32_t>(name);
}

void DrainGLErrors()
{
    while (glGetError() != GL_NO_ERROR)
    {
    }
}
}  // namespace

uint32_t GetGLBoundBuffer(uint32_t target)
{
    return QueryBinding(kBufferBindings, target);
}

uint32_t GetGLBoundTexture(uint32_t target)
{
    return QueryBinding(kTextureBindings, target);
}

uint32_t GetGLBoundFramebuffer(uint32_t target)
{
    return QueryBinding(kFramebufferBindings, target);
}

CGLBufferBinding::CGLBufferBinding(uint32_t target, uint32_t name)
    : m_Target(target), m_Previous(GetGLBoundBuffer(target)), m_Changed(m_Previous != name)
{
    if (m_Changed)
        glBindBuffer(m_Target, name);
}

CGLBufferBinding::~CGLBufferBinding()
{
    if (m_Changed)
        glBindBuffer(m_Target, m_Previous);
}

CGLTextureBinding::CGLTextureBinding(uint32_t target, uint32_t name)
    : m_Target(target), m_Previous(GetGLBoundTexture(target)), m_Changed(m_Previous != name)
{
    if (m_Changed)
        glBindTexture(m_Target, name);
}

CGLTextureBinding::~CGLTextureBinding()
{
    if (m_Changed)
        glBindTexture(m_Target, m_Previous);
}

CGLFramebufferBinding::CGLFramebufferBinding(uint32_t target, uint32_t name)
    : m_Target(target), m_Previous(GetGLBoundFramebuffer(target)), m_Changed(m_Previous != name)
{
    if (m_Changed)
        glBindFramebuffer(m_Target, name);
}

CGLFramebufferBinding::~CGLFramebufferBinding()
{
    if (m_Changed)
        glBindFramebuffer(m_Target, m_Previous);
}

CGLProgramBinding::CGLProgramBinding(uint32_t program) : m_Previous(0), m_Changed(false)
{
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    m_Previous = static_cast<uint32_t>(current);
    m_Changed = m_Previous != program;
    if (m_Changed)
        glUseProgram(program);
}

CGLProgramBinding::~CGLProgramBinding()
{
    if (m_Changed)
        glUseProgram(m_Previous);
}

uint32_t GetGLBufferUsage(int32_t usage, int32_t cpuAccess)
{
    switch (usage)
    {
    case 0: return cpuAccess == 0 ? GL_STATIC_DRAW : GL_DYNAMIC_DRAW;
    case 1:
        if (cpuAccess == 0)
            return GL_STATIC_COPY;
        return cpuAccess == 1 ? GL_DYNAMIC_COPY : GL_DYNAMIC_DRAW;
    case 2: return GL_STATIC_READ;
    default: return GL_DYNAMIC_DRAW;
    }
}

bool InitGLBuffer(uint32_t& name, const SGfxGL4BufferDescription& description, uint32_t target, const void* data,
                  int32_t dataSize)
{
    name = 0;
    if (description.m_Size <= 0)
    {
        QEL_LOG_ERROR("A buffer of %d bytes cannot be made", description.m_Size);
        return false;
    }
    DrainGLErrors();
    glGenBuffers(1, &name);
    const GLenum usage = GetGLBufferUsage(description.m_Usage, description.m_CpuAccess);
    {
        CGLBufferBinding binding(target, name);
        if (data && dataSize > 0 && dataSize < description.m_Size)
        {
            glBufferData(target, description.m_Size, nullptr, usage);
            glBufferSubData(target, 0, dataSize, data);
        }
        else
        {
            glBufferData(target, description.m_Size, dataSize > 0 ? data : nullptr, usage);
        }
    }
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
    {
        QEL_LOG_ERROR("OpenGL could not allocate a buffer of %d bytes (error 0x%X)", description.m_Size, error);
        glDeleteBuffers(1, &name);
        name = 0;
        return false;
    }
    return true;
}

void DeleteGLBuffer(uint32_t& name)
{
    // Without a context of ours the call would reach no context; the name goes with the share group.
    if (name != 0 && GetGLCurrentContext())
        glDeleteBuffers(1, &name);
    name = 0;
}

CGfxGL4IndexBuffer::CGfxGL4IndexBuffer(const SGfxIndexBufferProperties& properties)
    : CGfxIndexBuffer(properties), m_IndexSize(properties.m_IndexFormat == EGfxFormat::R16_UINT ? 2 : 4),
      m_IndexType(properties.m_IndexFormat == EGfxFormat::R16_UINT ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT)
{
}

CGfxGL4BufferTexture::~CGfxGL4BufferTexture()
{
    if (m_Texture != 0 && GetGLCurrentContext())
        glDeleteTextures(1, &m_Texture);
    m_Texture = 0;
}

bool CGfxGL4BufferTexture::Init(CGfxGL4Buffer* buffer)
{
    m_Buffer = buffer;
    const int32_t format = static_cast<int32_t>(buffer->GetProperties().m_ElementFormat);
    const uint32_t internalFormat = format >= 1 && format <= 62 ? GetGLInternalFormat(format - 1) : GL_INVALID_VALUE;
    if (internalFormat == GL_INVALID_VALUE)
    {
        QEL_LOG_ERROR("A buffer texture of the format %s cannot be made",
                      GetFormatName(static_cast<EGfxFormat>(format)));
        return false;
    }
    DrainGLErrors();
    glGenTextures(1, &m_Texture);
    {
        CGLTextureBinding binding(GL_TEXTURE_BUFFER, m_Texture);
        glTexBuffer(GL_TEXTURE_BUFFER, internalFormat, buffer->m_Name);
    }
    return glGetError() == GL_NO_ERROR;
}
