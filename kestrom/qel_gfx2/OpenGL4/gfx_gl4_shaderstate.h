// The compiled and linked form of one effect on OpenGL 4: one program made from the generated GLSL stages, the
// binding tables that map engine slots to uniform blocks and texture units, and the vertex attributes the vertex
// streams feed.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_refcount.h"
#include "gfx_resources.h"
#include "gfx_shader_cache.h"

#include <cstdint>

struct SGfxGL4Context;
struct SGfxConstantBufferDecl;
struct SGfxShaderBuffer;
struct SGfxTextureSampler;

class CGfxGL4Shader : public CGfxShader
{
public:
    CGfxGL4Shader(EGfxShaderStage stage, uint32_t name) : CGfxShader(stage), m_Name(name) {}
    ~CGfxGL4Shader() override;
    uint32_t m_Name;
};

// Compiles the source as a fragment shader for stage 1 and a vertex shader otherwise; null, with the compiler's
// log logged as data, when it does not compile.
CQelPtr<CGfxShader> CompileGLShader(const char* source, int32_t length, EGfxShaderStage stage);

struct SGfxGL4VertexAttribute
{
    int32_t m_Stream = 0;
    int32_t m_Location = -1;  // -1: the program does not read it
    int32_t m_Offset = 0;
    int32_t m_Components = 4;
    uint32_t m_Type = 0;
    int32_t m_Divisor = 0;  // 0: per vertex
    bool m_Normalized = false;
    bool m_Integer = false;
};

constexpr int32_t GFX_GL4_VERTEX_ATTRIBUTES = 16;

class CGfxGL4ShaderState : public CGfxShaderState
{
public:
    CGfxGL4ShaderState();
    ~CGfxGL4ShaderState() override;

    // Compiles through the cache (or directly without one), links and reads the bindings. False, logged, when a
    // stage does not build or compile or the program does not link.
    bool Create(const SGfxCreateShaderStateProperties& properties, CGfxShaderCache* cache,
                CGfxMasterContextShaderAPI& compiler, bool hasClipControl);

    CQelPtr<CGfxShader> m_Shaders[3];
    uint32_t m_Program = 0;
    // One engine constant-buffer slot per uniform block binding point.
    CQelArray<int32_t> m_ConstantBufferSlots;
    CQelArray<int32_t> m_TextureSlots;
    CQelArray<int32_t> m_TextureUnits;
    CQelArray<int32_t> m_RWTextureSlots;
    CQelArray<int32_t> m_BufferTextureSlots;
    CQelArray<int32_t> m_BufferTextureUnits;
    int32_t m_NextTextureUnit = 0;
    // Sorted by stream; elements of one stream keep their layout order.
    CQelArray<SGfxGL4VertexAttribute> m_Attributes;

    // Kept by the render context that draws with the state: the vertex array object of its GL context (container
    // objects are not shared), the last divisor per location, the highest location enabled and the start instance
    // the array was last prepared for.
    uint32_t m_VertexArray = 0;
    SGfxGL4Context* m_VertexArrayContext = nullptr;
    int32_t m_Divisors[GFX_GL4_VERTEX_ATTRIBUTES];
    int32_t m_HighestLocation = GFX_GL4_VERTEX_ATTRIBUTES - 1;
    uint32_t m_PreparedStartInstance = 0;

private:
    bool CompileStages(const SGfxCreateShaderStateProperties& properties, CGfxShaderCache* cache,
                       CGfxMasterContextShaderAPI& compiler, bool hasClipControl);
    void BindTextures(const CQelArray<SGfxTextureSampler>& samplers);
    void BindConstantBuffers(const CQelArray<SGfxConstantBufferDecl>& buffers);
    void BindBufferTextures(const CQelArray<SGfxShaderBuffer>& buffers);
    bool BuildVertexAttributes(const SGfxCreateShaderStateProperties& properties);
};
