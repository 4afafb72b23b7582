#include "OpenGL4/gfx_gl4_textures.h"

#include "OpenGL4/gfx_gl4_buffers.h"
#include "OpenGL4/gfx_gl4_formats.h"
#include "OpenGL4/sdl/gfx_gl4_sdl_platform.h"
#include "log/qel_log.h"

#include <GL/glew.h>

#include <algorithm>

namespace
{
uint32_t LevelSize(uint32_t size, int32_t level)
{
    return std::max<uint32_t>(1u, size >> level);
}

// Uncompressed sub-images must hold every pixel GL reads from them.
bool HasEnoughBytes(const SGfxPixelBufferData& entry, EGfxFormat format)
{
    if (IsFormatCompressed(format))
        return true;
    const uint64_t needed = uint64_t{GetFormatBitsPerPixel(format)} * entry.m_Width * entry.m_Height / 8;
    return entry.m_Data && entry.m_Size >= needed;
}

void DrainGLErrors()
{
    while (glGetError() != GL_NO_ERROR)
    {
    }
}
}  // namespace

CGfxGL4PixelBuffer::~CGfxGL4PixelBuffer()
{
    if (GetGLCurrentContext())
    {
        if (m_Texture != 0)
            glDeleteTextures(1, &m_Texture);
        if (m_PackBuffer != 0)
            glDeleteBuffers(1, &m_PackBuffer);
    }
}

uint32_t CGfxGL4PixelBuffer::GetGLTarget() const
{
    switch (m_Properties.m_Type)
    {
    case EGfxTextureType::Texture2D: return m_Properties.m_SampleCount >= 2 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
    case EGfxTextureType::Texture2DArray: return GL_TEXTURE_2D_ARRAY;
    case EGfxTextureType::TextureCube: return GL_TEXTURE_CUBE_MAP;
    default: return GL_INVALID_ENUM;
    }
}

bool CGfxGL4PixelBuffer::Init(const SGfxPixelBufferData* data, int32_t count, int32_t maxTextureSize,
                              int32_t maxSamples)
{
    const SGfxPixelBufferProperties& properties = m_Properties;
    const EGfxTextureType type = properties.m_Type;
    if (type != EGfxTextureType::Texture2D && type != EGfxTextureType::Texture2DArray &&
        type != EGfxTextureType::TextureCube)
    {
        QEL_LOG_ERROR("Pixel buffers of the texture type %d are not supported by OpenGL 4", static_cast<int32_t>(type));
        return false;
    }
    if (properties.m_Width == 0 || properties.m_Height == 0 ||
        (maxTextureSize > 0 && (properties.m_Width > static_cast<uint32_t>(maxTextureSize) ||
                                properties.m_Height > static_cast<uint32_t>(maxTextureSize))))
    {
        QEL_LOG_ERROR("A pixel buffer of %u x %u is outside the sizes OpenGL takes (largest side %d)",
                      properties.m_Width, properties.m_Height, maxTextureSize);
        return false;
    }
    if (count < 0 || (count > 0 && !data))
    {
        QEL_LOG_ERROR("A pixel buffer was given %d sub-images without their records", count);
        return false;
    }
    DrainGLErrors();
    if (IsReadback())
    {
        const uint64_t bytes = uint64_t{properties.m_Width} * properties.m_Height * std::max(properties.m_Depth, 1u) *
                               GetFormatBitsPerPixel(properties.m_Format) / 8;
        if (bytes == 0)
        {
            QEL_LOG_ERROR("A read-back pixel buffer of the format %s has no size", GetFormatName(properties.m_Format));
            return false;
        }
        glGenBuffers(1, &m_PackBuffer);
        CGLBufferBinding binding(GL_PIXEL_PACK_BUFFER, m_PackBuffer);
        glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_READ);
    }
    else
    {
        const int32_t id = static_cast<int32_t>(properties.m_Format);
        const uint32_t internalFormat = id >= 1 && id <= 62 ? GetGLInternalFormat(id - 1) : GL_INVALID_VALUE;
        if (internalFormat == GL_INVALID_VALUE)
        {
            QEL_LOG_ERROR("The format %s has no OpenGL texture format", GetFormatName(properties.m_Format));
            return false;
        }
        for (int32_t index = 0; index < count; ++index)
        {
            if (!HasEnoughBytes(data[index], properties.m_Format))
            {
                QEL_LOG_ERROR("Sub-image %d of a %s pixel buffer holds %u bytes, too few for %u x %u", index,
                              GetFormatName(properties.m_Format), data[index].m_Size, data[index].m_Width,
                              data[index].m_Height);
                return false;
            }
        }
        glGenTextures(1, &m_Texture);
        const bool made = type == EGfxTextureType::Texture2DArray
                              ? InitTextureArray(data, count, internalFormat)
                              : InitTexture2D(data, count, internalFormat, maxSamples);
        if (!made)
            return false;
    }
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
    {
        QEL_LOG_ERROR("OpenGL refused a %u x %u pixel buffer of the format %s (error 0x%X)", properties.m_Width,
                      properties.m_Height, GetFormatName(properties.m_Format), error);
        return false;
    }
    return true;
}

bool CGfxGL4PixelBuffer::InitTexture2D(const SGfxPixelBufferData* data, int32_t count, uint32_t internalFormat,
                                       int32_t maxSamples)
{
    const SGfxPixelBufferProperties& properties = m_Properties;
    const GLenum target = GetGLTarget();
    const bool cube = properties.m_Type == EGfxTextureType::TextureCube;
    const GLenum format = GetGLPixelFormat(properties.m_Format);
    const GLenum type = GetGLPixelType(properties.m_Format);
    const bool compressed = IsFormatCompressed(properties.m_Format);
    CGLTextureBinding binding(target, m_Texture);
    if (count > 0)
    {
        for (int32_t index = 0; index < count; ++index)
        {
            const SGfxPixelBufferData& entry = data[index];
            const bool validFace = entry.m_Slice >= 0 && entry.m_Slice <= 5;
            const GLenum upload =
                cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(validFace ? entry.m_Slice : 0) : target;
            if (compressed)
            {
                glCompressedTexImage2D(upload, entry.m_Mip, internalFormat, static_cast<GLsizei>(entry.m_Width),
                                       static_cast<GLsizei>(entry.m_Height), 0, static_cast<GLsizei>(entry.m_Size),
                                       entry.m_Data);
            }
            else
            {
                glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                glTexImage2D(upload, entry.m_Mip, static_cast<GLint>(internalFormat),
                             static_cast<GLsizei>(entry.m_Width), static_cast<GLsizei>(entry.m_Height), 0, format, type,
                             entry.m_Data);
                glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            }
        }
    }
    else
    {
        const int32_t mips = static_cast<int32_t>(std::max(properties.m_MipLevels, 1u));
        for (int32_t level = 0; level < mips; ++level)
        {
            const GLsizei width = static_cast<GLsizei>(LevelSize(properties.m_Width, level));
            const GLsizei height = static_cast<GLsizei>(LevelSize(properties.m_Height, level));
            if (cube)
            {
                for (GLenum face = 0; face < 6; ++face)
                    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, static_cast<GLint>(internalFormat),
                                 width, height, 0, format, type, nullptr);
            }
            else if (target == GL_TEXTURE_2D_MULTISAMPLE)
            {
                const GLsizei samples =
                    static_cast<GLsizei>(std::min<uint32_t>(properties.m_SampleCount, std::max(maxSamples, 1)));
                glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, internalFormat, width, height, GL_TRUE);
            }
            else
            {
                glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(internalFormat), width, height, 0, format, type,
                             nullptr);
            }
        }
    }
    if (target != GL_TEXTURE_2D_MULTISAMPLE)
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL,
                        properties.m_MipLevels < 2 ? 0 : static_cast<GLint>(properties.m_MipLevels - 1));
    return true;
}

bool CGfxGL4PixelBuffer::InitTextureArray(const SGfxPixelBufferData* data, int32_t count, uint32_t internalFormat)
{
    const SGfxPixelBufferProperties& properties = m_Properties;
    const bool compressed = IsFormatCompressed(properties.m_Format);
    const GLenum format = compressed ? GL_RGBA : GetGLPixelFormat(properties.m_Format);
    const GLenum type = compressed ? GL_UNSIGNED_BYTE : GetGLPixelType(properties.m_Format);
    CGLTextureBinding binding(GL_TEXTURE_2D_ARRAY, m_Texture);
    const int32_t mips = static_cast<int32_t>(std::max(properties.m_MipLevels, 1u));
    for (int32_t level = 0; level < mips; ++level)
        glTexImage3D(GL_TEXTURE_2D_ARRAY, level, static_cast<GLint>(internalFormat),
                     static_cast<GLsizei>(LevelSize(properties.m_Width, level)),
                     static_cast<GLsizei>(LevelSize(properties.m_Height, level)),
                     static_cast<GLsizei>(properties.m_ArraySize), 0, format, type, nullptr);
    for (int32_t index = 0; index < count; ++index)
    {
        const SGfxPixelBufferData& entry = data[index];
        if (compressed)
        {
            glCompressedTexSubImage3D(GL_TEXTURE_2D_ARRAY, entry.m_Mip, 0, 0, entry.m_Slice,
                                      static_cast<GLsizei>(entry.m_Width), static_cast<GLsizei>(entry.m_Height), 1,
                                      internalFormat, static_cast<GLsizei>(entry.m_Size), entry.m_Data);
        }
        else
        {
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexSubImage3D(GL_TEXTURE_2D_ARRAY, entry.m_Mip, 0, 0, entry.m_Slice, static_cast<GLsizei>(entry.m_Width),
                            static_cast<GLsizei>(entry.m_Height), 1, format, type, entry.m_Data);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        }
    }
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL,
                    properties.m_MipLevels < 2 ? 0 : static_cast<GLint>(properties.m_MipLevels - 1));
    return true;
}
