// The implementation limits of the OpenGL driver, read once at start-up and written to the debug log.
#pragma once

#include <cstdint>

struct SGfxGL4Caps
{
    int32_t m_MaxTextureSize = 0;
    int32_t m_Max3DTextureSize = 0;
    int32_t m_MaxCubeMapSize = 0;
    int32_t m_MaxArrayLayers = 0;
    int32_t m_MaxSamples = 0;
    int32_t m_MaxDepthTextureSamples = 0;
    int32_t m_MaxColorTextureSamples = 0;
    int32_t m_MaxDrawBuffers = 0;
    int32_t m_MaxSampleMaskWords = 0;
    int32_t m_MaxViewports = 0;
    int32_t m_MaxVertexAttributes = 0;
    int32_t m_MaxPatchVertices = 0;
    int32_t m_MaxElementsVertices = 0;
    int32_t m_MaxElementsIndices = 0;
    float m_MaxViewportDimensions[2] = {};
    float m_ViewportBoundsRange[2] = {};
    int32_t m_ViewportSubpixelBits = 0;
    int32_t m_MaxVertexUniformComponents = 0;
    int32_t m_MaxVertexUniformVectors = 0;
    int32_t m_MaxCombinedVertexUniformComponents = 0;
    int32_t m_MaxVertexUniformBlocks = 0;
    int32_t m_MaxFragmentUniformComponents = 0;
    int32_t m_MaxFragmentUniformVectors = 0;
    int32_t m_MaxCombinedFragmentUniformComponents = 0;
    int32_t m_MaxFragmentUniformBlocks = 0;
    int32_t m_MaxUniformBlockSize = 0;
    int32_t m_MaxCombinedUniformBlocks = 0;
    int32_t m_MaxUniformBufferBindings = 0;
    int32_t m_MaxCombinedTextureImageUnits = 0;
    int32_t m_MaxColorAttachments = 0;
    float m_MaxAnisotropy = 0.0f;
};

// Zeroes the record and queries every limit on the current context; a limit the driver does not know stays 0.
void ReadGLCaps(SGfxGL4Caps& caps);
// One debug line per limit, in the record's order: "NAME: value".
void LogGLCaps(const SGfxGL4Caps& caps);
