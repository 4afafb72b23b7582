#include "OpenGL4/gfx_gl4_caps.h"

#include "log/qel_log.h"

#include <GL/glew.h>

#include <cstddef>

namespace
{
enum class ECapKind : int32_t
{
    Int = 0,
    FloatPair = 1,
    Float = 2,
};

struct SCapRow
{
    const char* m_Name;
    GLenum m_Query;
    size_t m_Offset;
    ECapKind m_Kind;
};

#define QEL_GL_CAP(query, field, kind)                                                                                 \
    {                                                                                                                  \
#query, query, offsetof(SGfxGL4Caps, field), ECapKind::kind                                                    \
    }

// name, query, field, kind; in the record's order
const SCapRow kCapRows[] = {
    QEL_GL_CAP(GL_MAX_TEXTURE_SIZE, m_MaxTextureSize, Int),
    QEL_GL_CAP(GL_MAX_3D_TEXTURE_SIZE, m_Max3DTextureSize, Int),
    QEL_GL_CAP(GL_MAX_CUBE_MAP_TEXTURE_SIZE, m_MaxCubeMapSize, Int),
    QEL_GL_CAP(GL_MAX_ARRAY_TEXTURE_LAYERS, m_MaxArrayLayers, Int),
    QEL_GL_CAP(GL_MAX_SAMPLES, m_MaxSamples, Int),
    QEL_GL_CAP(GL_MAX_DEPTH_TEXTURE_SAMPLES, m_MaxDepthTextureSamples, Int),
    QEL_GL_CAP(GL_MAX_COLOR_TEXTURE_SAMPLES, m_MaxColorTextureSamples, Int),
    QEL_GL_CAP(GL_MAX_DRAW_BUFFERS, m_MaxDrawBuffers, Int),
    QEL_GL_CAP(GL_MAX_SAMPLE_MASK_WORDS, m_MaxSampleMaskWords, Int),
    QEL_GL_CAP(GL_MAX_VIEWPORTS, m_MaxViewports, Int),
    QEL_GL_CAP(GL_MAX_VERTEX_ATTRIBS, m_MaxVertexAttributes, Int),
    QEL_GL_CAP(GL_MAX_PATCH_VERTICES, m_MaxPatchVertices, Int),
    QEL_GL_CAP(GL_MAX_ELEMENTS_VERTICES, m_MaxElementsVertices, Int),
    QEL_GL_CAP(GL_MAX_ELEMENTS_INDICES, m_MaxElementsIndices, Int),
    QEL_GL_CAP(GL_MAX_VIEWPORT_DIMS, m_MaxViewportDimensions, FloatPair),
    QEL_GL_CAP(GL_VIEWPORT_BOUNDS_RANGE, m_ViewportBoundsRange, FloatPair),
    QEL_GL_CAP(GL_VIEWPORT_SUBPIXEL_BITS, m_ViewportSubpixelBits, Int),
    QEL_GL_CAP(GL_MAX_VERTEX_UNIFORM_COMPONENTS, m_MaxVertexUniformComponents, Int),
    QEL_GL_CAP(GL_MAX_VERTEX_UNIFORM_VECTORS, m_MaxVertexUniformVectors, Int),
    QEL_GL_CAP(GL_MAX_COMBINED_VERTEX_UNIFORM_COMPONENTS, m_MaxCombinedVertexUniformComponents, Int),
    QEL_GL_CAP(GL_MAX_VERTEX_UNIFORM_BLOCKS, m_MaxVertexUniformBlocks, Int),
    QEL_GL_CAP(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS, m_MaxFragmentUniformComponents, Int),
    QEL_GL_CAP(GL_MAX_FRAGMENT_UNIFORM_VECTORS, m_MaxFragmentUniformVectors, Int),
    QEL_GL_CAP(GL_MAX_COMBINED_FRAGMENT_UNIFORM_COMPONENTS, m_MaxCombinedFragmentUniformComponents, Int),
    QEL_GL_CAP(GL_MAX_FRAGMENT_UNIFORM_BLOCKS, m_MaxFragmentUniformBlocks, Int),
    QEL_GL_CAP(GL_MAX_UNIFORM_BLOCK_SIZE, m_MaxUniformBlockSize, Int),
    QEL_GL_CAP(GL_MAX_COMBINED_UNIFORM_BLOCKS, m_MaxCombinedUniformBlocks, Int),
    QEL_GL_CAP(GL_MAX_UNIFORM_BUFFER_BINDINGS, m_MaxUniformBufferBindings, Int),
    QEL_GL_CAP(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, m_MaxCombinedTextureImageUnits, Int),
    QEL_GL_CAP(GL_MAX_COLOR_ATTACHMENTS, m_MaxColorAttachments, Int),
    QEL_GL_CAP(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, m_MaxAnisotropy, Float),
};

#undef QEL_GL_CAP
}  // namespace

void ReadGLCaps(SGfxGL4Caps& caps)
{
    caps = SGfxGL4Caps();
    unsigned char* base = reinterpret_cast<unsigned char*>(&caps);
    for (const SCapRow& row : kCapRows)
    {
        void* field = base + row.m_Offset;
        if (row.m_Kind == ECapKind::Int)
            glGetIntegerv(row.m_Query, static_cast<GLint*>(field));
        else
            glGetFloatv(row.m_Query, static_cast<GLfloat*>(field));
    }
    // A limit the driver does not know leaves an error behind, which the renderer must not take for its own.
    while (glGetError() != GL_NO_ERROR)
    {
    }
}

void LogGLCaps(const SGfxGL4Caps& caps)
{
    const unsigned char* base = reinterpret_cast<const unsigned char*>(&caps);
    for (const SCapRow& row : kCapRows)
    {
        const void* field = base + row.m_Offset;
        switch (row.m_Kind)
        {
        case ECapKind::Int: QEL_LOG_DEBUG("%s: %d", row.m_Name, *static_cast<const int32_t*>(field)); break;
        case ECapKind::FloatPair:
        {
            const float* pair = static_cast<const float*>(field);
            QEL_LOG_DEBUG("%s: %.3f, %.3f", row.m_Name, static_cast<double>(pair[0]), static_cast<double>(pair[1]));
            break;
        }
        case ECapKind::Float:
            QEL_LOG_DEBUG("%s: %.3f", row.m_Name, static_cast<double>(*static_cast<const float*>(field)));
            break;
        }
    }
}
