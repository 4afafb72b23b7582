// The OpenGL 4 buffers (one GL buffer name each) and the binding helpers every part of the back end uses: a
// temporary bind is made only when the object is not bound already, and the previous binding comes back at the end
// of the scope, also when the work in between throws.
#pragma once

#include "containers/qel_refcount.h"
#include "gfx_resources.h"

#include <cstdint>

// The current bindings of a target; GL_INVALID_ENUM is queried (a GL error, 0) for targets outside the lists.
uint32_t GetGLBoundBuffer(uint32_t target);
uint32_t GetGLBoundTexture(uint32_t target);
uint32_t GetGLBoundFramebuffer(uint32_t target);

// The restore guards: each binds the object for its scope when it is not bound already.
class CGLBufferBinding
{
public:
    CGLBufferBinding(uint32_t target, uint32_t name);
    ~CGLBufferBinding();
    CGLBufferBinding(const CGLBufferBinding&) = delete;
    CGLBufferBinding& operator=(const CGLBufferBinding&) = delete;

private:
    uint32_t m_Target;
    uint32_t m_Previous;
    bool m_Changed;
};

class CGLTextureBinding
{
public:
    CGLTextureBinding(uint32_t target, uint32_t name);
    ~CGLTextureBinding();
    CGLTextureBinding(const CGLTextureBinding&) = delete;
    CGLTextureBinding& operator=(const CGLTextureBinding&) = delete;

private:
    uint32_t m_Target;
    uint32_t m_Previous;
    bool m_Changed;
};

class CGLFramebufferBinding
{
public:
    CGLFramebufferBinding(uint32_t target, uint32_t name);
    ~CGLFramebufferBinding();
    CGLFramebufferBinding(const CGLFramebufferBinding&) = delete;
    CGLFramebufferBinding& operator=(const CGLFramebufferBinding&) = delete;

private:
    uint32_t m_Target;
    uint32_t m_Previous;
    bool m_Changed;
};

class CGLProgramBinding
{
public:
    explicit CGLProgramBinding(uint32_t program);
    ~CGLProgramBinding();
    CGLProgramBinding(const CGLProgramBinding&) = delete;
    CGLProgramBinding& operator=(const CGLProgramBinding&) = delete;

private:
    uint32_t m_Previous;
    bool m_Changed;
};

// The GL usage hint of a usage kind and CPU access.
uint32_t GetGLBufferUsage(int32_t usage, int32_t cpuAccess);

struct SGfxGL4BufferDescription
{
    int32_t m_Size = 0;
    int32_t m_Usage = 0;
    int32_t m_CpuAccess = 0;
};

// A new GL buffer of the size on the target, filled with the data when there is some (a shorter data block fills
// the start). False, with the name deleted and 0, when GL could not allocate it.
bool InitGLBuffer(uint32_t& name, const SGfxGL4BufferDescription& description, uint32_t target, const void* data,
                  int32_t dataSize);
// Deletes the buffer when the calling thread has a context of ours; names are shared by every context.
void DeleteGLBuffer(uint32_t& name);

class CGfxGL4VertexBuffer : public CGfxVertexBuffer
{
public:
    using CGfxVertexBuffer::CGfxVertexBuffer;
    ~CGfxGL4VertexBuffer() override { DeleteGLBuffer(m_Name); }
    uint32_t m_Name = 0;
};

class CGfxGL4IndexBuffer : public CGfxIndexBuffer
{
public:
    explicit CGfxGL4IndexBuffer(const SGfxIndexBufferProperties& properties);
    ~CGfxGL4IndexBuffer() override { DeleteGLBuffer(m_Name); }
    uint32_t m_Name = 0;
    // 2 for R16_UINT, else 4; GL_UNSIGNED_SHORT or GL_UNSIGNED_INT.
    int32_t m_IndexSize = 4;
    uint32_t m_IndexType = 0;
};

class CGfxGL4ConstantBuffer : public CGfxConstantBuffer
{
public:
    using CGfxConstantBuffer::CGfxConstantBuffer;
    ~CGfxGL4ConstantBuffer() override { DeleteGLBuffer(m_Name); }
    uint32_t m_Name = 0;
};

class CGfxGL4RWBuffer : public CGfxRWBuffer
{
public:
    using CGfxRWBuffer::CGfxRWBuffer;
    ~CGfxGL4RWBuffer() override { DeleteGLBuffer(m_Name); }
    uint32_t m_Name = 0;
};

class CGfxGL4Buffer : public CGfxBuffer
{
public:
    using CGfxBuffer::CGfxBuffer;
    ~CGfxGL4Buffer() override { DeleteGLBuffer(m_Name); }
    uint32_t m_Name = 0;
};

// A GL texture over a buffer's storage, read by shaders as a buffer texture.
class CGfxGL4BufferTexture : public CGfxBufferTexture
{
public:
    ~CGfxGL4BufferTexture() override;
    // False, logged, for an element format without a GL internal format.
    bool Init(CGfxGL4Buffer* buffer);

    CQelPtr<CGfxGL4Buffer> m_Buffer;
    uint32_t m_Texture = 0;
};

// The GL name of a back-end buffer; 0 for null.
inline uint32_t GetGLName(const CGfxVertexBuffer* buffer)
{
    return buffer ? static_cast<const CGfxGL4VertexBuffer*>(buffer)->m_Name : 0;
}
inline uint32_t GetGLName(const CGfxIndexBuffer* buffer)
{
    return buffer ? static_cast<const CGfxGL4IndexBuffer*>(buffer)->m_Name : 0;
}
inline uint32_t GetGLName(const CGfxConstantBuffer* buffer)
{
    return buffer ? static_cast<const CGfxGL4ConstantBuffer*>(buffer)->m_Name : 0;
}
inline uint32_t GetGLName(const CGfxBuffer* buffer)
{
    return buffer ? static_cast<const CGfxGL4Buffer*>(buffer)->m_Name : 0;
}
