#include "OpenGL4/gfx_gl4_render_context.h"

#include "OpenGL4/gfx_gl4_buffers.h"
#include "OpenGL4/gfx_gl4_formats.h"
#include "OpenGL4/gfx_gl4_master_context.h"
#include "OpenGL4/gfx_gl4_shaderstate.h"
#include "OpenGL4/gfx_gl4_swap_chain.h"
#include "OpenGL4/gfx_gl4_textures.h"
#include "OpenGL4/sdl/gfx_gl4_sdl_platform.h"
#include "gfx_effect.h"
#include "gfx_render_context.h"
#include "log/qel_log.h"

#include <GL/glew.h>
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <thread>

namespace
{
std::atomic<CGfxGL4RenderContext*> s_LiveContext{nullptr};

constexpr uint32_t kUnknownName = 0xFFFFFFFFu;
constexpr int32_t kStreamCount = 16;

// By topology code.
const GLenum kPrimitiveModes[] = {
    GL_POINTS,
    GL_LINES,
    GL_LINES_ADJACENCY,
    GL_LINE_STRIP,
    GL_LINE_STRIP_ADJACENCY,
    GL_TRIANGLES,
    GL_TRIANGLES_ADJACENCY,
    GL_TRIANGLE_STRIP,
    GL_TRIANGLE_STRIP_ADJACENCY,
    GL_PATCHES,
};

// By map mode: read, write, write discarding, write without overwrite; other modes read and write.
GLbitfield GetMapAccess(EGfxMapMode mode)
{
    switch (mode)
    {
    case EGfxMapMode::Read: return GL_MAP_READ_BIT;
    case EGfxMapMode::Write: return GL_MAP_WRITE_BIT;
    case EGfxMapMode::WriteDiscard: return GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
    case EGfxMapMode::WriteNoOverwrite: return GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
    default: return GL_MAP_READ_BIT | GL_MAP_WRITE_BIT;
    }
}

// The blit's triangle: four signed 16-bit values per vertex, the last two carrying its index.
const int16_t kBlitVertices[] = {3, -1, 0, 0, -1, -1, 1, 0, -1, 3, 2, 0};
const SGfxVertexInputLayout kBlitLayout[] = {
    {.m_Offset = 0, .m_Format = EGfxFormat::R16G16B16A16_SINT, .m_Semantic = 0},
};

bool IsStencilFormat(EGfxFormat format)
{
    return format == EGfxFormat::D24_UNORM_S8_UINT || format == EGfxFormat::D32_FLOAT_S8_UINT;
}

uint32_t GetTextureName(CGfxPixelBuffer* pixelBuffer)
{
    return pixelBuffer ? GetGL4PixelBuffer(pixelBuffer)->m_Texture : 0;
}

void ReadView(const SGfxRenderTargetView* view, int32_t (&values)[4])
{
    values[0] = view ? view->m_MipLevel : 0;
    values[1] = view ? view->m_CubeFace : 0;
    values[2] = view ? view->m_FirstDepthSlice : 0;
    values[3] = view ? view->m_FirstArraySlice : 0;
}

bool SameView(const int32_t (&left)[4], const int32_t (&right)[4])
{
    return std::equal(std::begin(left), std::end(left), std::begin(right));
}

uint32_t GetAttachTarget(CGfxPixelBuffer* pixelBuffer)
{
    return pixelBuffer && pixelBuffer->GetProperties().m_SampleCount >= 2 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
}
}  // namespace

CGfxGL4TimeStamp::~CGfxGL4TimeStamp()
{
    if (m_Query != 0 && GetGLCurrentContext() == m_Context && m_Context)
        glDeleteQueries(1, &m_Query);
}

CGfxGL4RenderContext::CGfxGL4RenderContext(CGfxGL4MasterContext* master) : m_Master(master)
{
    ResetShadows();
    s_LiveContext.store(this);
}

CGfxGL4RenderContext::~CGfxGL4RenderContext()
{
    DeleteContextObjects();
    CGfxGL4RenderContext* self = this;
    s_LiveContext.compare_exchange_strong(self, nullptr);
    m_BlitEffect.Reset();
    m_BlitVertexBuffer.Reset();
}

CGfxGL4RenderContext* CGfxGL4RenderContext::GetLive()
{
    return s_LiveContext.load();
}

void CGfxGL4RenderContext::ResetShadows()
{
    for (SGfxGL4FramebufferShadow& shadow : m_Attachments)
    {
        shadow = SGfxGL4FramebufferShadow();
        for (SGfxGL4Attachment& color : shadow.m_Colors)
            color.m_Target = GL_TEXTURE_2D;
        shadow.m_Depth.m_Target = GL_TEXTURE_2D;
        shadow.m_DepthPoint = GL_DEPTH_ATTACHMENT;
    }
    m_PrimitiveMode = GL_INVALID_ENUM;
    m_Blend = SGfxGL4BlendShadow();
    for (SGfxGL4BlendTarget& target : m_Blend.m_Targets)
    {
        target.m_Source = target.m_Destination = target.m_Operation = GL_INVALID_ENUM;
        target.m_SourceAlpha = target.m_DestinationAlpha = target.m_AlphaOperation = GL_INVALID_ENUM;
    }
    std::fill(std::begin(m_BlendColor), std::end(m_BlendColor), -1.0f);
    m_SampleMask = 0;
    m_DepthStencil = SGfxGL4DepthStencilShadow();
    m_DepthStencil.m_DepthFunction = GL_INVALID_ENUM;
    std::fill(std::begin(m_DepthStencil.m_Front), std::end(m_DepthStencil.m_Front), GL_INVALID_ENUM);
    std::fill(std::begin(m_DepthStencil.m_Back), std::end(m_DepthStencil.m_Back), GL_INVALID_ENUM);
    m_Rasterizer = SGfxGL4RasterizerShadow();
    ForgetBindings();
}

void CGfxGL4RenderContext::ForgetBindings()
{
    m_ActiveUnit = -1;
    std::fill(std::begin(m_UnitTextures), std::end(m_UnitTextures), kUnknownName);
    std::fill(std::begin(m_UnitSamplers), std::end(m_UnitSamplers), kUnknownName);
    std::fill(std::begin(m_UniformBlocks), std::end(m_UniformBlocks), kUnknownName);
    m_Program = kUnknownName;
    m_VertexInputDirty = true;
}

void CGfxGL4RenderContext::EnsureContextObjects()
{
    SGfxGL4Context* current = GetGLCurrentContext();
    if (!current || current == m_ObjectsContext)
        return;
    // Framebuffers are not shared between contexts: each context the render context draws in gets its own.
    if (m_ObjectsContext)
        QEL_LOG_DEBUG("The render context moves to another OpenGL context; its framebuffers are made again");
    glGenFramebuffers(FRAMEBUFFER_COUNT, m_Framebuffers);
    glGenBuffers(1, &m_ScratchBuffer);
    m_ObjectsContext = current;
    m_ScratchMapped = false;
    ResetShadows();
}

void CGfxGL4RenderContext::DeleteContextObjects()
{
    if (!m_ObjectsContext || GetGLCurrentContext() != m_ObjectsContext)
        return;
    glDeleteBuffers(1, &m_ScratchBuffer);
    for (int32_t index = FRAMEBUFFER_COUNT - 1; index >= 0; --index)
        glDeleteFramebuffers(1, &m_Framebuffers[index]);
    std::fill(std::begin(m_Framebuffers), std::end(m_Framebuffers), 0u);
    m_ScratchBuffer = 0;
    m_ObjectsContext = nullptr;
}

void CGfxGL4RenderContext::SetSwapChain(CGfxSwapChain* swapChain)
{
    if (!swapChain)
    {
        DeleteContextObjects();
        MakeGLContextCurrent(nullptr);
        // The render thread was not started by SDL, so SDL's records of it are freed here, before it ends.
        SDL_TLSCleanup();
        return;
    }
    SGfxGL4Context* context = static_cast<CGfxGL4SwapChain*>(swapChain)->GetGLContext();
    if (!context)
        return;
    if (GetGLCurrentContext() != context)
    {
        DeleteContextObjects();
        if (!MakeGLContextCurrent(context))
            return;
    }
    EnsureContextObjects();
    Reset();
}

void CGfxGL4RenderContext::Reset()
{
    static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (CGfxBlendState* blend = m_Master->GetDefaultBlendState())
        ApplyGLBlendState(static_cast<CGfxGL4BlendState&>(*blend), m_Blend, true, m_Statistics.m_StateChanges);
    SetBlendColorAndMask(kWhite, 0xFFFFFFFFu, true);
    ApplyDepthStencil(m_Master->GetDefaultDepthStencilState(), 0, true);
    if (CGfxRasterizerState* rasterizer = m_Master->GetDefaultRasterizerState())
        ApplyGLRasterizerState(static_cast<CGfxGL4RasterizerState&>(*rasterizer), m_Rasterizer, true,
                               m_Master->m_Nsight, m_Statistics.m_StateChanges);
    // Bindings of a context this one did not set are unknown.
    ForgetBindings();
}

// Framebuffer attachments ---------------------------------------------------------------------------------------------

void CGfxGL4RenderContext::AttachColor(uint32_t target, SGfxGL4Attachment& shadow, int32_t index,
                                       const SAttachRequest& request)
{
    const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(index);
    const uint32_t textureTarget = GetAttachTarget(request.m_PixelBuffer);
    if (textureTarget != shadow.m_Target)
    {
        glFramebufferTexture2D(target, attachment, shadow.m_Target, 0, 0);
        CountCall("glFramebufferTexture2D");
    }
    int32_t view[4];
    ReadView(request.m_PixelBuffer ? request.m_View : nullptr, view);
    glFramebufferTexture2D(target, attachment, textureTarget, GetTextureName(request.m_PixelBuffer),
                           textureTarget == GL_TEXTURE_2D_MULTISAMPLE ? 0 : view[0]);
    CountCall("glFramebufferTexture2D");
    shadow.m_PixelBuffer = request.m_PixelBuffer;
    shadow.m_Target = textureTarget;
    std::copy(std::begin(view), std::end(view), std::begin(shadow.m_View));
}

void CGfxGL4RenderContext::DetachDepth(uint32_t target, SGfxGL4FramebufferShadow& shadow)
{
    glFramebufferTexture2D(target, shadow.m_DepthPoint, shadow.m_Depth.m_Target, 0, 0);
    CountCall("glFramebufferTexture2D");
    shadow.m_Depth = SGfxGL4Attachment();
    shadow.m_Depth.m_Target = GL_TEXTURE_2D;
}

void CGfxGL4RenderContext::Attach(uint32_t target, SGfxGL4FramebufferShadow& shadow, const SAttachRequest* colors,
                                  int32_t count, const SAttachRequest* depth)
{
    bool changed = false;
    for (int32_t index = 0; index < count; ++index)
    {
        const SAttachRequest& request = colors[index];
        SGfxGL4Attachment& attached = shadow.m_Colors[index];
        int32_t view[4];
        ReadView(request.m_PixelBuffer ? request.m_View : nullptr, view);
        if (request.m_PixelBuffer == attached.m_PixelBuffer && SameView(view, attached.m_View))
            continue;
        AttachColor(target, attached, index, request);
        changed = true;
    }
    for (int32_t index = count; index < shadow.m_ColorCount; ++index)
    {
        SGfxGL4Attachment& attached = shadow.m_Colors[index];
        glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(index), attached.m_Target, 0, 0);
        CountCall("glFramebufferTexture2D");
        attached = SGfxGL4Attachment();
        attached.m_Target = GL_TEXTURE_2D;
        changed = true;
    }
    shadow.m_ColorCount = count;
    if (changed && target != GL_READ_FRAMEBUFFER)
    {
        static const GLenum kDrawBuffers[GFX_MAX_RENDER_TARGETS] = {
            GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3,
            GL_COLOR_ATTACHMENT4, GL_COLOR_ATTACHMENT5, GL_COLOR_ATTACHMENT6, GL_COLOR_ATTACHMENT7};
        glDrawBuffers(count, kDrawBuffers);
        CountCall("glDrawBuffers");
    }

    CGfxPixelBuffer* depthBuffer = depth ? depth->m_PixelBuffer : nullptr;
    int32_t depthView[4];
    ReadView(depth ? depth->m_View : nullptr, depthView);
    if (depthBuffer == shadow.m_Depth.m_PixelBuffer && (!depth || SameView(depthView, shadow.m_Depth.m_View)))
        return;
    if (!depthBuffer)
    {
        DetachDepth(target, shadow);
        return;
    }
    const uint32_t point =
        IsStencilFormat(depthBuffer->GetProperties().m_Format) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    const uint32_t textureTarget = GetAttachTarget(depthBuffer);
    if (point != shadow.m_DepthPoint || textureTarget != shadow.m_Depth.m_Target)
        DetachDepth(target, shadow);
    glFramebufferTexture2D(target, point, textureTarget, GetTextureName(depthBuffer),
                           textureTarget == GL_TEXTURE_2D_MULTISAMPLE ? 0 : depthView[0]);
    CountCall("glFramebufferTexture2D");
    shadow.m_Depth.m_PixelBuffer = depthBuffer;
    shadow.m_Depth.m_Target = textureTarget;
    std::copy(std::begin(depthView), std::end(depthView), std::begin(shadow.m_Depth.m_View));
    shadow.m_DepthPoint = point;
}

void CGfxGL4RenderContext::SetRenderTargets(CGfxRenderTarget* const* targets, int32_t count,
                                            CGfxRenderTarget* depthTarget)
{
    if (count < 0 || count > GFX_MAX_RENDER_TARGETS || (count > 0 && !targets))
    {
        QEL_LOG_ERROR("%d render targets cannot be bound", count);
        return;
    }
    EnsureContextObjects();
    SAttachRequest colors[GFX_MAX_RENDER_TARGETS];
    bool srgb = false;
    for (int32_t index = 0; index < GFX_MAX_RENDER_TARGETS; ++index)
    {
        CGfxRenderTarget* target = index < count ? targets[index] : nullptr;
        m_Targets[index] = target;
        colors[index] =
            SAttachRequest{target ? target->GetPixelBuffer() : nullptr, target ? &target->GetView() : nullptr};
        if (colors[index].m_PixelBuffer && IsFormatSrgb(colors[index].m_PixelBuffer->GetProperties().m_Format))
            srgb = true;
    }
    m_TargetCount = count;
    m_DepthTarget = depthTarget;
    SetGLEnabled(GL_FRAMEBUFFER_SRGB, srgb);
    CountCall("GL_FRAMEBUFFER_SRGB");
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_Framebuffers[FRAMEBUFFER_TARGET]);
    CountCall("glBindFramebuffer");
    const SAttachRequest depth{depthTarget ? depthTarget->GetPixelBuffer() : nullptr,
                               depthTarget ? &depthTarget->GetView() : nullptr};
    Attach(GL_DRAW_FRAMEBUFFER, m_Attachments[FRAMEBUFFER_TARGET], colors, count, &depth);
}

void CGfxGL4RenderContext::ClearRenderTarget(CGfxRenderTarget* target, const float color[4])
{
    if (!target || !color)
        return;
    EnsureContextObjects();
    CGLFramebufferBinding framebuffer(GL_DRAW_FRAMEBUFFER, m_Framebuffers[FRAMEBUFFER_CLEAR]);
    const SAttachRequest request{target->GetPixelBuffer(), &target->GetView()};
    Attach(GL_DRAW_FRAMEBUFFER, m_Attachments[FRAMEBUFFER_CLEAR], &request, 1, nullptr);
    const bool* write = m_Blend.m_Targets[0].m_Write;
    const bool masked = !(write[0] && write[1] && write[2] && write[3]);
    if (masked)
    {
        glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        CountCall("glColorMask");
    }
    const bool scissor = m_Rasterizer.m_Scissor;
    if (scissor)
    {
        glDisable(GL_SCISSOR_TEST);
        CountCall("GL_SCISSOR_TEST");
    }
    glClearBufferfv(GL_COLOR, 0, color);
    if (scissor)
    {
        glEnable(GL_SCISSOR_TEST);
        CountCall("GL_SCISSOR_TEST");
    }
    if (masked)
    {
        glColorMaski(0, write[0], write[1], write[2], write[3]);
        CountCall("glColorMask");
    }
}

void CGfxGL4RenderContext::ClearDepthStencil(CGfxRenderTarget* target, float depth, uint8_t stencil, int32_t flags)
{
    if (!target || (flags & (GFX_CLEAR_DEPTH | GFX_CLEAR_STENCIL)) == 0)
        return;
    EnsureContextObjects();
    CGLFramebufferBinding framebuffer(GL_DRAW_FRAMEBUFFER, m_Framebuffers[FRAMEBUFFER_CLEAR]);
    const SAttachRequest request{target->GetPixelBuffer(), &target->GetView()};
    Attach(GL_DRAW_FRAMEBUFFER, m_Attachments[FRAMEBUFFER_CLEAR], nullptr, 0, &request);
    const bool depthMask = !m_DepthStencil.m_DepthWrite;
    if (depthMask)
    {
        glDepthMask(GL_TRUE);
        CountCall("glDepthMask");
    }
    const bool stencilMask = m_DepthStencil.m_StencilWriteMask != 255;
    if (stencilMask)
    {
        glStencilMask(255);
        CountCall("glStencilMask");
    }
    const bool scissor = m_Rasterizer.m_Scissor;
    if (scissor)
    {
        glDisable(GL_SCISSOR_TEST);
        CountCall("GL_SCISSOR_TEST");
    }
    const GLint stencilValue = stencil;
    if ((flags & GFX_CLEAR_DEPTH) && (flags & GFX_CLEAR_STENCIL))
        glClearBufferfi(GL_DEPTH_STENCIL, 0, depth, stencilValue);
    else if (flags & GFX_CLEAR_DEPTH)
        glClearBufferfv(GL_DEPTH, 0, &depth);
    else
        glClearBufferiv(GL_STENCIL, 0, &stencilValue);
    if (scissor)
    {
        glEnable(GL_SCISSOR_TEST);
        CountCall("GL_SCISSOR_TEST");
    }
    if (depthMask)
    {
        glDepthMask(GL_FALSE);
        CountCall("glDepthMask");
    }
    if (stencilMask)
    {
        glStencilMask(m_DepthStencil.m_StencilWriteMask);
        CountCall("glStencilMask");
    }
}

// Input assembly ------------------------------------------------------------------------------------------------------

void CGfxGL4RenderContext::SetVertexBuffers(int32_t firstSlot, CGfxVertexBuffer* const* buffers, int32_t count,
                                            const uint32_t* offsets, const uint32_t* strides)
{
    ++m_Statistics.m_StateRequests;
    if (firstSlot < 0 || count < 0 || firstSlot + count > kStreamCount || (count > 0 && !buffers))
    {
        QEL_LOG_ERROR("Vertex streams %d to %d cannot be set", firstSlot, firstSlot + count - 1);
        return;
    }
    for (int32_t index = 0; index < count; ++index)
    {
        CGfxVertexBuffer* buffer = buffers[index];
        const SStream stream{buffer, offsets ? static_cast<int32_t>(offsets[index]) : 0,
                             strides ? static_cast<int32_t>(strides[index])
                                     : (buffer ? buffer->GetProperties().m_Stride : 0)};
        SStream& slot = m_Streams[firstSlot + index];
        if (slot.m_Buffer == stream.m_Buffer && slot.m_Offset == stream.m_Offset && slot.m_Stride == stream.m_Stride)
            continue;
        slot = stream;
        m_VertexInputDirty = true;
    }
}

void CGfxGL4RenderContext::SetIndexBuffer(CGfxIndexBuffer* buffer, uint32_t offset)
{
    ++m_Statistics.m_StateRequests;
    if (buffer == m_IndexBuffer && static_cast<int32_t>(offset) == m_IndexOffset)
        return;
    m_IndexBuffer = buffer;
    m_IndexOffset = static_cast<int32_t>(offset);
    m_VertexInputDirty = true;
}

void CGfxGL4RenderContext::SetPrimitiveTopology(int32_t topology, int32_t controlPoints)
{
    m_PrimitiveMode = topology >= 0 && topology < static_cast<int32_t>(std::size(kPrimitiveModes))
                          ? kPrimitiveModes[topology]
                          : GL_INVALID_ENUM;
    if (topology == 9)
    {
        glPatchParameteri(GL_PATCH_VERTICES, controlPoints);
        CountCall("glPatchParameteri");
    }
}

void CGfxGL4RenderContext::SetShaderState(CGfxShaderState* state)
{
    CGfxGL4ShaderState* shaderState = static_cast<CGfxGL4ShaderState*>(state);
    const uint32_t program = shaderState ? shaderState->m_Program : 0;
    if (program != m_Program)
    {
        glUseProgram(program);
        CountCall("glUseProgram");
        m_Program = program;
    }
    if (shaderState != m_ShaderState)
    {
        m_ShaderState = shaderState;
        m_VertexInputDirty = true;
    }
}

// Resource bindings ---------------------------------------------------------------------------------------------------

void CGfxGL4RenderContext::SetConstantBuffers(CGfxShaderState* bindingTable, CGfxConstantBuffer* const* buffers)
{
    ++m_Statistics.m_StateRequests;
    const CGfxGL4ShaderState* state = static_cast<const CGfxGL4ShaderState*>(bindingTable);
    if (!state || !buffers)
        return;
    for (int32_t point = 0; point < state->m_ConstantBufferSlots.GetSize() && point < GFX_CONSTANT_BUFFER_SLOTS;
         ++point)
    {
        const int32_t slot = state->m_ConstantBufferSlots[point];
        CGfxConstantBuffer* buffer = slot >= 0 && slot < GFX_CONSTANT_BUFFER_SLOTS ? buffers[slot] : nullptr;
        if (!buffer)
            continue;
        const uint32_t name = GetGLName(buffer);
        if (m_UniformBlocks[point] == name)
            continue;
        glBindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(point), name);
        CountCall("glBindBufferBase");
        m_UniformBlocks[point] = name;
    }
}

void CGfxGL4RenderContext::BindTextureUnit(int32_t unit, uint32_t target, uint32_t name)
{
    if (unit < 0 || unit >= GFX_TEXTURE_SLOTS)
        return;
    if (m_UnitTextures[unit] == name && name != 0)
        return;
    if (m_ActiveUnit != unit)
    {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        CountCall("glActiveTexture");
        m_ActiveUnit = unit;
    }
    glBindTexture(target, name);
    CountCall("glBindTexture");
    m_UnitTextures[unit] = name;
}

void CGfxGL4RenderContext::SetTextures(CGfxShaderState* bindingTable, CGfxTexture* const* textures)
{
    ++m_Statistics.m_StateRequests;
    const CGfxGL4ShaderState* state = static_cast<const CGfxGL4ShaderState*>(bindingTable);
    if (!state || !textures)
        return;
    CGfxTexture* fallback = m_Master->GetDefaultTexture();
    for (int32_t index = 0; index < state->m_TextureSlots.GetSize(); ++index)
    {
        const int32_t slot = state->m_TextureSlots[index];
        CGfxTexture* texture = slot >= 0 && slot < GFX_TEXTURE_SLOTS ? textures[slot] : nullptr;
        if (!texture)
            texture = fallback;
        CGfxGL4PixelBuffer* pixels = texture ? GetGL4PixelBuffer(texture->GetPixelBuffer()) : nullptr;
        if (!pixels)
            BindTextureUnit(state->m_TextureUnits[index], GL_TEXTURE_2D, 0);
        else
            BindTextureUnit(state->m_TextureUnits[index], pixels->GetGLTarget(), pixels->m_Texture);
    }
}

void CGfxGL4RenderContext::SetSamplers(CGfxShaderState* bindingTable, CGfxSampler* const* samplers)
{
    ++m_Statistics.m_StateRequests;
    const CGfxGL4ShaderState* state = static_cast<const CGfxGL4ShaderState*>(bindingTable);
    if (!state || !samplers)
        return;
    const auto bind = [this](int32_t unit, uint32_t name) {
        if (unit < 0 || unit >= GFX_TEXTURE_SLOTS || m_UnitSamplers[unit] == name)
            return;
        glBindSampler(static_cast<GLuint>(unit), name);
        CountCall("glBindSampler");
        m_UnitSamplers[unit] = name;
    };
    for (int32_t index = 0; index < state->m_TextureSlots.GetSize(); ++index)
    {
        const int32_t slot = state->m_TextureSlots[index];
        const CGfxSampler* sampler = slot >= 0 && slot < GFX_SAMPLER_SLOTS ? samplers[slot] : nullptr;
        bind(state->m_TextureUnits[index], sampler ? static_cast<const CGfxGL4Sampler*>(sampler)->m_Name : 0);
    }
    for (const int32_t unit : state->m_BufferTextureUnits)
        bind(unit, 0);
}

void CGfxGL4RenderContext::SetBufferTextures(CGfxShaderState* bindingTable, CGfxBufferTexture* const* textures)
{
    ++m_Statistics.m_StateRequests;
    const CGfxGL4ShaderState* state = static_cast<const CGfxGL4ShaderState*>(bindingTable);
    if (!state || !textures)
        return;
    for (int32_t index = 0; index < state->m_BufferTextureSlots.GetSize(); ++index)
    {
        const int32_t slot = state->m_BufferTextureSlots[index];
        const CGfxBufferTexture* texture = slot >= 0 && slot < GFX_BUFFER_TEXTURE_SLOTS ? textures[slot] : nullptr;
        if (texture)
            BindTextureUnit(state->m_BufferTextureUnits[index], GL_TEXTURE_BUFFER,
                            static_cast<const CGfxGL4BufferTexture*>(texture)->m_Texture);
    }
}

// Pipeline states -----------------------------------------------------------------------------------------------------

void CGfxGL4RenderContext::SetBlendColorAndMask(const float factor[4], uint32_t sampleMask, bool forced)
{
    if (forced || !std::equal(factor, factor + 4, m_BlendColor))
    {
        glBlendColor(factor[0], factor[1], factor[2], factor[3]);
        CountCall("glBlendColor");
        std::copy(factor, factor + 4, m_BlendColor);
    }
    if (!forced && sampleMask == m_SampleMask)
        return;
    if (sampleMask == 0xFFFFFFFFu)
    {
        glDisable(GL_SAMPLE_MASK);
        CountCall("glDisable(GL_SAMPLE_MASK)");
    }
    else
    {
        // Enabled already unless the mask was full (or unknown).
        if (forced || m_SampleMask == 0xFFFFFFFFu || m_SampleMask == 0)
        {
            glEnable(GL_SAMPLE_MASK);
            CountCall("glEnable(GL_SAMPLE_MASK)");
        }
        glSampleMaski(0, sampleMask);
        CountCall("glSampleMaski");
    }
    m_SampleMask = sampleMask;
}

void CGfxGL4RenderContext::SetBlendState(CGfxBlendState* state, const float blendFactor[4], uint32_t sampleMask)
{
    if (!state)
        state = m_Master->GetDefaultBlendState();
    if (state)
        ApplyGLBlendState(static_cast<CGfxGL4BlendState&>(*state), m_Blend, false, m_Statistics.m_StateChanges);
    static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    SetBlendColorAndMask(blendFactor ? blendFactor : kWhite, sampleMask, false);
}

void CGfxGL4RenderContext::ApplyDepthStencil(CGfxDepthStencilState* depthStencil, uint32_t reference, bool forced)
{
    if (!depthStencil)
        return;
    const CGfxGL4DepthStencilState& state = static_cast<const CGfxGL4DepthStencilState&>(*depthStencil);
    const SGfxDepthStencilStateProperties& properties = state.GetProperties();
    SGfxGL4DepthStencilShadow& shadow = m_DepthStencil;
    int32_t& changes = m_Statistics.m_StateChanges;
    ApplyGLCapability(GL_DEPTH_TEST, properties.m_DepthEnable, shadow.m_DepthTest, forced, changes, "GL_DEPTH_TEST");
    if (properties.m_DepthEnable && (forced || state.m_DepthFunction != shadow.m_DepthFunction))
    {
        glDepthFunc(state.m_DepthFunction);
        CountCall("glDepthFunc");
        shadow.m_DepthFunction = state.m_DepthFunction;
    }
    if (forced || properties.m_DepthWriteEnable != shadow.m_DepthWrite)
    {
        glDepthMask(properties.m_DepthWriteEnable ? GL_TRUE : GL_FALSE);
        CountCall("glDepthMask");
        shadow.m_DepthWrite = properties.m_DepthWriteEnable;
    }
    ApplyGLCapability(GL_STENCIL_TEST, properties.m_StencilEnable, shadow.m_StencilTest, forced, changes,
                      "GL_STENCIL_TEST");
    if (!properties.m_StencilEnable)
        return;
    const uint32_t front[4] = {state.m_Front.m_Fail, state.m_Front.m_DepthFail, state.m_Front.m_Pass,
                               state.m_Front.m_Function};
    const uint32_t back[4] = {state.m_Back.m_Fail, state.m_Back.m_DepthFail, state.m_Back.m_Pass,
                              state.m_Back.m_Function};
    const bool referenceChanged =
        reference != shadow.m_StencilReference || properties.m_StencilReadMask != shadow.m_StencilReadMask;
    const auto opsDiffer = [](const uint32_t* left, const uint32_t* right) {
        return left[0] != right[0] || left[1] != right[1] || left[2] != right[2];
    };
    const GLint glReference = static_cast<GLint>(reference);
    if (state.m_FacesEqual)
    {
        if (forced || opsDiffer(front, shadow.m_Front) || opsDiffer(front, shadow.m_Back))
        {
            glStencilOp(front[0], front[1], front[2]);
            CountCall("glStencilOp");
        }
        if (forced || referenceChanged || front[3] != shadow.m_Front[3] || front[3] != shadow.m_Back[3])
        {
            glStencilFunc(front[3], glReference, properties.m_StencilReadMask);
            CountCall("glStencilFunc");
        }
    }
    else
    {
        const GLenum faces[2] = {GL_FRONT, GL_BACK};
        const uint32_t* wanted[2] = {front, back};
        const uint32_t* shadowed[2] = {shadow.m_Front, shadow.m_Back};
        for (int32_t face = 0; face < 2; ++face)
        {
            if (forced || opsDiffer(wanted[face], shadowed[face]))
            {
                glStencilOpSeparate(faces[face], wanted[face][0], wanted[face][1], wanted[face][2]);
                CountCall("glStencilOpSeparate");
            }
            if (forced || referenceChanged || wanted[face][3] != shadowed[face][3])
            {
                glStencilFuncSeparate(faces[face], wanted[face][3], glReference, properties.m_StencilReadMask);
                CountCall("glStencilFuncSeparate");
            }
        }
    }
    if (forced || properties.m_StencilWriteMask != shadow.m_StencilWriteMask)
    {
        glStencilMask(properties.m_StencilWriteMask);
        CountCall("glStencilMask");
    }
    shadow.m_StencilReference = reference;
    shadow.m_StencilReadMask = properties.m_StencilReadMask;
    shadow.m_StencilWriteMask = properties.m_StencilWriteMask;
    std::copy(std::begin(front), std::end(front), std::begin(shadow.m_Front));
    std::copy(std::begin(back), std::end(back), std::begin(shadow.m_Back));
}

void CGfxGL4RenderContext::SetDepthStencilState(CGfxDepthStencilState* state, uint32_t stencilReference)
{
    ApplyDepthStencil(state ? state : m_Master->GetDefaultDepthStencilState(), stencilReference, false);
}

void CGfxGL4RenderContext::SetRasterizerState(CGfxRasterizerState* state)
{
    if (!state)
        state = m_Master->GetDefaultRasterizerState();
    if (state)
        ApplyGLRasterizerState(static_cast<CGfxGL4RasterizerState&>(*state), m_Rasterizer, false, m_Master->m_Nsight,
                               m_Statistics.m_StateChanges);
}

void CGfxGL4RenderContext::SetViewports(const SGfxViewport* viewports, int32_t count)
{
    if (!viewports || count <= 0 || count > GFX_MAX_VIEWPORTS)
        return;
    GLfloat rectangles[GFX_MAX_VIEWPORTS * 4];
    GLdouble ranges[GFX_MAX_VIEWPORTS * 2];
    for (int32_t index = 0; index < count; ++index)
    {
        const SGfxViewport& viewport = viewports[index];
        rectangles[index * 4 + 0] = viewport.m_X;
        rectangles[index * 4 + 1] = viewport.m_Y;
        rectangles[index * 4 + 2] = viewport.m_Width;
        rectangles[index * 4 + 3] = viewport.m_Height;
        ranges[index * 2 + 0] = viewport.m_MinDepth;
        ranges[index * 2 + 1] = viewport.m_MaxDepth;
    }
    glViewportArrayv(0, count, rectangles);
    glDepthRangeArrayv(0, count, ranges);
    CountCall("glViewportArrayv");
    CountCall("glDepthRangeArrayv");
}

void CGfxGL4RenderContext::SetScissorRects(const SGfxScissorRect* rectangles, int32_t count)
{
    if (!rectangles || count <= 0 || count > GFX_MAX_VIEWPORTS)
        return;
    GLint values[GFX_MAX_VIEWPORTS * 4];
    for (int32_t index = 0; index < count; ++index)
    {
        values[index * 4 + 0] = rectangles[index].m_X;
        values[index * 4 + 1] = rectangles[index].m_Y;
        values[index * 4 + 2] = rectangles[index].m_Width;
        values[index * 4 + 3] = rectangles[index].m_Height;
    }
    glScissorArrayv(0, count, values);
    CountCall("glScissorArrayv");
}

// Buffers -------------------------------------------------------------------------------------------------------------

void CGfxGL4RenderContext::UpdateGLBuffer(uint32_t target, uint32_t name, const void* data, uint32_t size,
                                          uint32_t offset)
{
    if (name == 0 || !data || size == 0)
        return;
    CGLBufferBinding binding(target, name);
    glBufferSubData(target, offset, size, data);
}

void* CGfxGL4RenderContext::MapGLBuffer(uint32_t target, uint32_t name, uint32_t offset, uint32_t size,
                                        EGfxMapMode mode)
{
    if (name == 0)
        return nullptr;
    CGLBufferBinding binding(target, name);
    return glMapBufferRange(target, offset, size, GetMapAccess(mode));
}

bool CGfxGL4RenderContext::UnmapGLBuffer(uint32_t target, uint32_t name)
{
    if (name == 0)
        return false;
    CGLBufferBinding binding(target, name);
    return glUnmapBuffer(target) == GL_TRUE;
}

void CGfxGL4RenderContext::CopyGLBuffer(uint32_t destination, uint32_t source, uint32_t size,
                                        uint32_t destinationOffset, uint32_t sourceOffset)
{
    if (destination != 0)
        glBindBuffer(GL_COPY_WRITE_BUFFER, destination);
    if (source != 0)
        glBindBuffer(GL_COPY_READ_BUFFER, source);
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, sourceOffset, destinationOffset, size);
    if (destination != 0)
        glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    if (source != 0)
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
}

void CGfxGL4RenderContext::UpdateVertexBuffer(CGfxVertexBuffer* buffer, const void* data, uint32_t size,
                                              uint32_t destinationOffset)
{
    UpdateGLBuffer(GL_ARRAY_BUFFER, GetGLName(buffer), data, size, destinationOffset);
}

void CGfxGL4RenderContext::UpdateIndexBuffer(CGfxIndexBuffer* buffer, const void* data, uint32_t size,
                                             uint32_t destinationOffset)
{
    UpdateGLBuffer(GL_ELEMENT_ARRAY_BUFFER, GetGLName(buffer), data, size, destinationOffset);
}

void CGfxGL4RenderContext::UpdateConstantBuffer(CGfxConstantBuffer* buffer, const void* data, uint32_t size)
{
    ++m_Statistics.m_ConstantBufferUploads;
    m_Statistics.m_ConstantBufferUploadBytes += static_cast<int32_t>(size);
    UpdateGLBuffer(GL_UNIFORM_BUFFER, GetGLName(buffer), data, size, 0);
}

void CGfxGL4RenderContext::UpdateBuffer(CGfxBuffer* buffer, const void* data, uint32_t size, uint32_t destinationOffset)
{
    UpdateGLBuffer(GL_TEXTURE_BUFFER, GetGLName(buffer), data, size, destinationOffset);
}

void* CGfxGL4RenderContext::MapVertexBuffer(CGfxVertexBuffer* buffer, uint32_t offset, uint32_t size, EGfxMapMode mode,
                                            int32_t)
{
    return MapGLBuffer(GL_ARRAY_BUFFER, GetGLName(buffer), offset, size, mode);
}

bool CGfxGL4RenderContext::UnmapVertexBuffer(CGfxVertexBuffer* buffer)
{
    return UnmapGLBuffer(GL_ARRAY_BUFFER, GetGLName(buffer));
}

void* CGfxGL4RenderContext::MapIndexBuffer(CGfxIndexBuffer* buffer, uint32_t offset, uint32_t size, EGfxMapMode mode,
                                           int32_t)
{
    return MapGLBuffer(GL_ELEMENT_ARRAY_BUFFER, GetGLName(buffer), offset, size, mode);
}

bool CGfxGL4RenderContext::UnmapIndexBuffer(CGfxIndexBuffer* buffer)
{
    return UnmapGLBuffer(GL_ELEMENT_ARRAY_BUFFER, GetGLName(buffer));
}

void* CGfxGL4RenderContext::MapBuffer(CGfxBuffer* buffer, uint32_t offset, uint32_t size, EGfxMapMode mode, int32_t)
{
    return MapGLBuffer(GL_TEXTURE_BUFFER, GetGLName(buffer), offset, size, mode);
}

bool CGfxGL4RenderContext::UnmapBuffer(CGfxBuffer* buffer)
{
    return UnmapGLBuffer(GL_TEXTURE_BUFFER, GetGLName(buffer));
}

void CGfxGL4RenderContext::CopyVertexBufferRegion(CGfxVertexBuffer* destination, CGfxVertexBuffer* source,
                                                  uint32_t size, uint32_t destinationOffset, uint32_t sourceOffset)
{
    CopyGLBuffer(GetGLName(destination), GetGLName(source), size, destinationOffset, sourceOffset);
}

void CGfxGL4RenderContext::CopyIndexBufferRegion(CGfxIndexBuffer* destination, CGfxIndexBuffer* source, uint32_t size,
                                                 uint32_t destinationOffset, uint32_t sourceOffset)
{
    CopyGLBuffer(GetGLName(destination), GetGLName(source), size, destinationOffset, sourceOffset);
}

// Pixel buffers -------------------------------------------------------------------------------------------------------

void CGfxGL4RenderContext::UpdateTexture(CGfxTexture* texture, const SGfxPixelBufferData& subresource,
                                         const SGfxPosition3& offset, const SGfxSize3& size, uint32_t, uint32_t)
{
    CGfxGL4PixelBuffer* pixels = texture ? GetGL4PixelBuffer(texture->GetPixelBuffer()) : nullptr;
    if (!pixels || pixels->GetGLTarget() != GL_TEXTURE_2D || !subresource.m_Data)
        return;
    const EGfxFormat format = pixels->GetProperties().m_Format;
    CGLTextureBinding binding(GL_TEXTURE_2D, pixels->m_Texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, subresource.m_Mip, offset.m_X, offset.m_Y, static_cast<GLsizei>(size.m_Width),
                    static_cast<GLsizei>(size.m_Height), GetGLPixelFormat(format), GetGLPixelType(format),
                    subresource.m_Data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

SGfxMappedSubresource CGfxGL4RenderContext::MapTexture(CGfxTexture* texture, EGfxMapMode mode, int32_t, int32_t)
{
    SGfxMappedSubresource mapped;
    CGfxGL4PixelBuffer* pixels = texture ? GetGL4PixelBuffer(texture->GetPixelBuffer()) : nullptr;
    if (!pixels)
        return mapped;
    EnsureContextObjects();
    const SGfxPixelBufferProperties& properties = pixels->GetProperties();
    const uint64_t bytesPerPixel = GetFormatBitsPerPixel(properties.m_Format) / 8;
    const uint64_t rowPitch = bytesPerPixel * properties.m_Width;
    const uint64_t slicePitch = rowPitch * properties.m_Height;
    const uint64_t total = slicePitch * std::max(properties.m_Depth, 1u);
    if (total == 0)
        return mapped;
    void* data = nullptr;
    if (mode == EGfxMapMode::WriteDiscard)
    {
        m_ScratchMapped = true;
        CGLBufferBinding binding(GL_PIXEL_UNPACK_BUFFER, m_ScratchBuffer);
        glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(total), nullptr, GL_STREAM_DRAW);
        data = glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, static_cast<GLsizeiptr>(total),
                                GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    }
    else if (mode == EGfxMapMode::Read && pixels->m_PackBuffer != 0)
    {
        CGLBufferBinding binding(GL_PIXEL_PACK_BUFFER, pixels->m_PackBuffer);
        data = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(total), GL_MAP_READ_BIT);
    }
    pixels->m_MapMode = static_cast<int32_t>(mode);
    if (!data)
        return mapped;
    mapped.m_Data = data;
    mapped.m_RowPitch = static_cast<uint32_t>(rowPitch);
    mapped.m_SlicePitch = static_cast<uint32_t>(slicePitch);
    return mapped;
}

void CGfxGL4RenderContext::UnmapTexture(CGfxTexture* texture, int32_t subresource)
{
    CGfxGL4PixelBuffer* pixels = texture ? GetGL4PixelBuffer(texture->GetPixelBuffer()) : nullptr;
    if (!pixels)
        return;
    const SGfxPixelBufferProperties& properties = pixels->GetProperties();
    if (pixels->m_MapMode == static_cast<int32_t>(EGfxMapMode::WriteDiscard) && m_ScratchMapped)
    {
        CGLBufferBinding binding(GL_PIXEL_UNPACK_BUFFER, m_ScratchBuffer);
        glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
        CGLTextureBinding textureBinding(GL_TEXTURE_2D, pixels->m_Texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, subresource, 0, 0, static_cast<GLsizei>(properties.m_Width),
                        static_cast<GLsizei>(properties.m_Height), GetGLPixelFormat(properties.m_Format),
                        GetGLPixelType(properties.m_Format), nullptr);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        m_ScratchMapped = false;
    }
    else if (pixels->m_MapMode == static_cast<int32_t>(EGfxMapMode::Read) && pixels->m_PackBuffer != 0)
    {
        CGLBufferBinding binding(GL_PIXEL_PACK_BUFFER, pixels->m_PackBuffer);
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    }
    pixels->m_MapMode = GFX_GL4_NOT_MAPPED;
}

void CGfxGL4RenderContext::CopyTextureRegion(CGfxTexture* destination, const SGfxPosition3& destinationPosition,
                                             int32_t destinationSubresource, CGfxTexture* source,
                                             const SGfxPosition3& sourcePosition, int32_t sourceSubresource,
                                             const SGfxSize3& size)
{
    CGfxGL4PixelBuffer* target = destination ? GetGL4PixelBuffer(destination->GetPixelBuffer()) : nullptr;
    CGfxPixelBuffer* from = source ? source->GetPixelBuffer() : nullptr;
    if (!target || !from)
        return;
    EnsureContextObjects();
    CGLFramebufferBinding framebuffer(GL_READ_FRAMEBUFFER, m_Framebuffers[FRAMEBUFFER_COPY]);
    SGfxRenderTargetView view;
    view.m_MipLevel = sourceSubresource;
    const SAttachRequest request{from, &view};
    Attach(GL_READ_FRAMEBUFFER, m_Attachments[FRAMEBUFFER_COPY], &request, 1, nullptr);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    CGLTextureBinding binding(GL_TEXTURE_2D, target->m_Texture);
    glCopyTexSubImage2D(GL_TEXTURE_2D, destinationSubresource, destinationPosition.m_X, destinationPosition.m_Y,
                        sourcePosition.m_X, sourcePosition.m_Y, static_cast<GLsizei>(size.m_Width),
                        static_cast<GLsizei>(size.m_Height));
}

void CGfxGL4RenderContext::CopyTexture(CGfxTexture* destination, CGfxTexture* source)
{
    CGfxGL4PixelBuffer* target = destination ? GetGL4PixelBuffer(destination->GetPixelBuffer()) : nullptr;
    CGfxPixelBuffer* from = source ? source->GetPixelBuffer() : nullptr;
    if (!target || !from)
        return;
    EnsureContextObjects();
    CGLFramebufferBinding framebuffer(GL_READ_FRAMEBUFFER, m_Framebuffers[FRAMEBUFFER_COPY]);
    const SGfxRenderTargetView view;
    const SAttachRequest request{from, &view};
    Attach(GL_READ_FRAMEBUFFER, m_Attachments[FRAMEBUFFER_COPY], &request, 1, nullptr);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    const SGfxPixelBufferProperties& properties = from->GetProperties();
    if (target->IsReadback())
    {
        CGLBufferBinding binding(GL_PIXEL_PACK_BUFFER, target->m_PackBuffer);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, static_cast<GLsizei>(properties.m_Width), static_cast<GLsizei>(properties.m_Height),
                     GetGLPixelFormat(properties.m_Format), GetGLPixelType(properties.m_Format), nullptr);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
    }
    else
    {
        CGLTextureBinding binding(GL_TEXTURE_2D, target->m_Texture);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, static_cast<GLsizei>(target->GetProperties().m_Width),
                            static_cast<GLsizei>(target->GetProperties().m_Height));
    }
}

void CGfxGL4RenderContext::ResolveTexture(CGfxTexture* destination, int32_t destinationSubresource, CGfxTexture* source,
                                          int32_t sourceSubresource)
{
    CGfxPixelBuffer* target = destination ? destination->GetPixelBuffer() : nullptr;
    CGfxPixelBuffer* from = source ? source->GetPixelBuffer() : nullptr;
    if (!target || !from)
        return;
    EnsureContextObjects();
    CGLFramebufferBinding draw(GL_DRAW_FRAMEBUFFER, m_Framebuffers[FRAMEBUFFER_RESOLVE_DESTINATION]);
    CGLFramebufferBinding read(GL_READ_FRAMEBUFFER, m_Framebuffers[FRAMEBUFFER_RESOLVE_SOURCE]);
    const SGfxPixelBufferProperties& targetProperties = target->GetProperties();
    const SGfxPixelBufferProperties& sourceProperties = from->GetProperties();
    const GLint width = static_cast<GLint>(std::max(targetProperties.m_Width >> destinationSubresource, 1u));
    const GLint height = static_cast<GLint>(std::max(targetProperties.m_Height >> destinationSubresource, 1u));
    SGfxRenderTargetView targetView;
    targetView.m_MipLevel = destinationSubresource;
    SGfxRenderTargetView sourceView;
    sourceView.m_MipLevel = sourceSubresource;
    const SAttachRequest targetRequest{target, &targetView};
    const SAttachRequest sourceRequest{from, &sourceView};
    GLbitfield mask = GL_COLOR_BUFFER_BIT;
    if (IsDepthFormat(sourceProperties.m_Format))
    {
        Attach(GL_DRAW_FRAMEBUFFER, m_Attachments[FRAMEBUFFER_RESOLVE_DESTINATION], nullptr, 0, &targetRequest);
        Attach(GL_READ_FRAMEBUFFER, m_Attachments[FRAMEBUFFER_RESOLVE_SOURCE], nullptr, 0, &sourceRequest);
        mask = IsStencilFormat(sourceProperties.m_Format) ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT
                                                          : GL_DEPTH_BUFFER_BIT;
    }
    else
    {
        Attach(GL_DRAW_FRAMEBUFFER, m_Attachments[FRAMEBUFFER_RESOLVE_DESTINATION], &targetRequest, 1, nullptr);
        Attach(GL_READ_FRAMEBUFFER, m_Attachments[FRAMEBUFFER_RESOLVE_SOURCE], &sourceRequest, 1, nullptr);
    }
    glBlitFramebuffer(0, 0, static_cast<GLint>(sourceProperties.m_Width), static_cast<GLint>(sourceProperties.m_Height),
                      0, 0, width, height, mask, GL_NEAREST);
}

// Draws ---------------------------------------------------------------------------------------------------------------

void CGfxGL4RenderContext::PrepareVertexInput(uint32_t startInstance)
{
    CGfxGL4ShaderState* state = m_ShaderState;
    if (!state)
        return;
    SGfxGL4Context* context = GetGLCurrentContext();
    if (state->m_VertexArray == 0 || state->m_VertexArrayContext != context)
    {
        glGenVertexArrays(1, &state->m_VertexArray);
        state->m_VertexArrayContext = context;
        std::fill(std::begin(state->m_Divisors), std::end(state->m_Divisors), -1);
        state->m_HighestLocation = GFX_GL4_VERTEX_ATTRIBUTES - 1;
    }
    glBindVertexArray(state->m_VertexArray);
    CountCall("glBindVertexArray");
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GetGLName(m_IndexBuffer));
    CountCall("glBindBuffer");
    bool used[GFX_GL4_VERTEX_ATTRIBUTES] = {};
    int32_t highest = -1;
    int32_t boundStream = -1;
    for (const SGfxGL4VertexAttribute& attribute : state->m_Attributes)
    {
        const int32_t location = attribute.m_Location;
        if (location < 0 || location >= GFX_GL4_VERTEX_ATTRIBUTES || attribute.m_Stream < 0 ||
            attribute.m_Stream >= kStreamCount)
            continue;
        const SStream& stream = m_Streams[attribute.m_Stream];
        if (attribute.m_Stream != boundStream)
        {
            glBindBuffer(GL_ARRAY_BUFFER, GetGLName(stream.m_Buffer));
            CountCall("glBindBuffer");
            boundStream = attribute.m_Stream;
        }
        used[location] = true;
        glEnableVertexAttribArray(static_cast<GLuint>(location));
        CountCall("glEnableVertexAttribArray");
        uintptr_t offset = static_cast<uintptr_t>(stream.m_Offset + attribute.m_Offset);
        if (attribute.m_Divisor != 0)
            offset += static_cast<uintptr_t>(startInstance) * static_cast<uintptr_t>(stream.m_Stride);
        const void* pointer = reinterpret_cast<const void*>(offset);
        if (attribute.m_Integer)
            glVertexAttribIPointer(static_cast<GLuint>(location), attribute.m_Components, attribute.m_Type,
                                   stream.m_Stride, pointer);
        else
            glVertexAttribPointer(static_cast<GLuint>(location), attribute.m_Components, attribute.m_Type,
                                  attribute.m_Normalized ? GL_TRUE : GL_FALSE, stream.m_Stride, pointer);
        CountCall("glVertexAttribPointer");
        if (attribute.m_Divisor != state->m_Divisors[location])
        {
            glVertexAttribDivisor(static_cast<GLuint>(location), static_cast<GLuint>(attribute.m_Divisor));
            CountCall("glVertexAttribDivisor");
            state->m_Divisors[location] = attribute.m_Divisor;
        }
        highest = std::max(highest, location);
    }
    for (int32_t location = 0; location <= state->m_HighestLocation; ++location)
    {
        if (!used[location])
        {
            glDisableVertexAttribArray(static_cast<GLuint>(location));
            CountCall("glDisableVertexAttribArray");
        }
    }
    state->m_HighestLocation = highest;
    state->m_PreparedStartInstance = startInstance;
    m_VertexInputDirty = false;
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    CountCall("glBindBuffer");
}

void CGfxGL4RenderContext::Draw(uint32_t vertexCount, uint32_t startVertex)
{
    if (m_VertexInputDirty)
        PrepareVertexInput(0);
    glDrawArrays(m_PrimitiveMode, static_cast<GLint>(startVertex), static_cast<GLsizei>(vertexCount));
}

void CGfxGL4RenderContext::DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex)
{
    if (!m_IndexBuffer)
        return;
    if (m_VertexInputDirty)
        PrepareVertexInput(0);
    const CGfxGL4IndexBuffer* indices = static_cast<const CGfxGL4IndexBuffer*>(m_IndexBuffer);
    const uintptr_t offset = static_cast<uintptr_t>(startIndex) * indices->m_IndexSize + m_IndexOffset;
    const void* pointer = reinterpret_cast<const void*>(offset);
    if (baseVertex != 0)
        glDrawElementsBaseVertex(m_PrimitiveMode, static_cast<GLsizei>(indexCount), indices->m_IndexType, pointer,
                                 baseVertex);
    else
        glDrawElements(m_PrimitiveMode, static_cast<GLsizei>(indexCount), indices->m_IndexType, pointer);
}

void CGfxGL4RenderContext::DrawInstanced(uint32_t verticesPerInstance, uint32_t instanceCount, uint32_t startVertex,
                                         uint32_t startInstance)
{
    if (m_VertexInputDirty || (m_ShaderState && m_ShaderState->m_PreparedStartInstance != startInstance))
        PrepareVertexInput(startInstance);
    glDrawArraysInstanced(m_PrimitiveMode, static_cast<GLint>(startVertex), static_cast<GLsizei>(verticesPerInstance),
                          static_cast<GLsizei>(instanceCount));
}

void CGfxGL4RenderContext::DrawIndexedInstanced(uint32_t indicesPerInstance, uint32_t instanceCount,
                                                uint32_t startIndex, int32_t baseVertex, uint32_t startInstance)
{
    if (!m_IndexBuffer)
        return;
    if (m_VertexInputDirty || (m_ShaderState && m_ShaderState->m_PreparedStartInstance != startInstance))
        PrepareVertexInput(startInstance);
    const CGfxGL4IndexBuffer* indices = static_cast<const CGfxGL4IndexBuffer*>(m_IndexBuffer);
    const uintptr_t offset = static_cast<uintptr_t>(startIndex) * indices->m_IndexSize + m_IndexOffset;
    const void* pointer = reinterpret_cast<const void*>(offset);
    if (baseVertex != 0)
        glDrawElementsInstancedBaseVertex(m_PrimitiveMode, static_cast<GLsizei>(indicesPerInstance),
                                          indices->m_IndexType, pointer, static_cast<GLsizei>(instanceCount),
                                          baseVertex);
    else
        glDrawElementsInstanced(m_PrimitiveMode, static_cast<GLsizei>(indicesPerInstance), indices->m_IndexType,
                                pointer, static_cast<GLsizei>(instanceCount));
}

// Time stamps ---------------------------------------------------------------------------------------------------------

void CGfxGL4RenderContext::WriteTimeStamp(CGfxTimeStamp* timeStamp)
{
    CGfxGL4TimeStamp* stamp = static_cast<CGfxGL4TimeStamp*>(timeStamp);
    SGfxGL4Context* context = GetGLCurrentContext();
    if (!stamp || !context)
        return;
    if (stamp->m_Query == 0 || stamp->m_Context != context)
    {
        glGenQueries(1, &stamp->m_Query);
        stamp->m_Context = context;
    }
    glQueryCounter(stamp->m_Query, GL_TIMESTAMP);
    stamp->m_Written = true;
}

EGfxQueryResult CGfxGL4RenderContext::GetTimeStampResult(CGfxTimeStamp* timeStamp, uint64_t& ticks,
                                                         uint64_t& ticksPerSecond, bool wait)
{
    CGfxGL4TimeStamp* stamp = static_cast<CGfxGL4TimeStamp*>(timeStamp);
    if (!stamp || !stamp->m_Written || stamp->m_Context != GetGLCurrentContext())
        return EGfxQueryResult::Failed;
    GLint available = GL_FALSE;
    glGetQueryObjectiv(stamp->m_Query, GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available && !wait)
        return EGfxQueryResult::NotReady;
    while (!available)
    {
        std::this_thread::yield();
        glGetQueryObjectiv(stamp->m_Query, GL_QUERY_RESULT_AVAILABLE, &available);
    }
    GLuint64 value = 0;
    glGetQueryObjectui64v(stamp->m_Query, GL_QUERY_RESULT, &value);
    ticks = value;
    ticksPerSecond = 1000000000ull;
    return EGfxQueryResult::Ready;
}

// Releases ------------------------------------------------------------------------------------------------------------

void CGfxGL4RenderContext::UnbindDeletedResources(const SGfxResourceDeletionLists& doomed)
{
    const auto contains = [&doomed](EGfxResourceKind kind, const void* resource) {
        return resource && doomed.Contains(kind, static_cast<const CQelResource*>(resource));
    };
    for (CGfxRenderTarget*& target : m_Targets)
    {
        if (contains(EGfxResourceKind::RenderTarget, target))
            target = nullptr;
    }
    if (contains(EGfxResourceKind::RenderTarget, m_DepthTarget))
        m_DepthTarget = nullptr;
    for (SGfxGL4FramebufferShadow& shadow : m_Attachments)
    {
        for (SGfxGL4Attachment& color : shadow.m_Colors)
        {
            if (contains(EGfxResourceKind::PixelBuffer, color.m_PixelBuffer))
                color.m_PixelBuffer = nullptr;
        }
        if (contains(EGfxResourceKind::PixelBuffer, shadow.m_Depth.m_PixelBuffer))
            shadow.m_Depth.m_PixelBuffer = nullptr;
    }
    // A GL name freed now can come back for a new object, which the unit shadows would take for the old one.
    for (const CQelResource* resource : doomed.GetList(EGfxResourceKind::PixelBuffer))
    {
        const uint32_t name = static_cast<const CGfxGL4PixelBuffer*>(resource)->m_Texture;
        for (uint32_t& unit : m_UnitTextures)
        {
            if (unit == name)
                unit = kUnknownName;
        }
    }
    for (const CQelResource* resource : doomed.GetList(EGfxResourceKind::Sampler))
    {
        const uint32_t name = static_cast<const CGfxGL4Sampler*>(resource)->m_Name;
        for (uint32_t& unit : m_UnitSamplers)
        {
            if (unit == name)
                unit = kUnknownName;
        }
    }
    for (const CQelResource* resource : doomed.GetList(EGfxResourceKind::ConstantBuffer))
    {
        const uint32_t name = static_cast<const CGfxGL4ConstantBuffer*>(resource)->m_Name;
        for (uint32_t& block : m_UniformBlocks)
        {
            if (block == name)
                block = kUnknownName;
        }
    }
    if (contains(EGfxResourceKind::IndexBuffer, m_IndexBuffer))
        m_IndexBuffer = nullptr;
    for (SStream& stream : m_Streams)
    {
        if (contains(EGfxResourceKind::VertexBuffer, stream.m_Buffer))
            stream = SStream();
    }
    if (contains(EGfxResourceKind::ShaderState, m_ShaderState))
    {
        m_ShaderState = nullptr;
        m_Program = kUnknownName;
        m_VertexInputDirty = true;
    }
}

// Presenting ----------------------------------------------------------------------------------------------------------

void CGfxGL4RenderContext::CreateBlitResources()
{
    if (m_BlitEffect)
        return;
    SGfxVertexBufferProperties properties;
    properties.m_Size = static_cast<int32_t>(sizeof(kBlitVertices));
    properties.m_Stride = 8;
    m_BlitVertexBuffer = m_Master->CreateVertexBuffer(properties, kBlitVertices, properties.m_Size);
    m_BlitEffect = GetOrCreateEffectFromArray("gfx/FX/ks/gl_blit.shader", "blit", kBlitLayout,
                                              static_cast<int32_t>(std::size(kBlitLayout)), CQelArray<std::string>());
    if (!m_BlitEffect || !m_BlitVertexBuffer)
        QEL_LOG_ERROR("The OpenGL swap chain has no blit effect; nothing reaches the window");
}

void CGfxGL4RenderContext::BlitToWindow(CGfxGL4SwapChain& swapChain)
{
    CGfxTexture* texture = swapChain.GetTexture();
    if (!m_BlitEffect || !m_BlitVertexBuffer || !texture || !swapChain.GetBackBuffer())
        return;
    EnsureContextObjects();
    CGfxPixelBuffer* colors = swapChain.GetBackBuffer()->GetPixelBuffer();
    const SGfxSwapChainProperties& properties = swapChain.GetProperties();
    if (colors && colors->GetProperties().m_SampleCount >= 2)
    {
        CGfxTexture* multisampled = swapChain.GetMultisampledTexture();
        ResolveTexture(texture, 0, multisampled, 0);
    }
    SGfxViewport viewport;
    viewport.m_Width = static_cast<float>(properties.m_Width);
    viewport.m_Height = static_cast<float>(properties.m_Height);
    viewport.m_MaxDepth = 1.0f;
    if (CGfxRenderContext* front = CGfxRenderContext::GetCurrent(); front && front->GetBackEnd() == this)
    {
        front->SetViewports(&viewport, 1);
        front->ApplyShaderState(m_BlitEffect.Get(), GFX_APPLY_ALL);
        front->SetPrimitiveTopology(EGfxPrimitiveTopology::TriangleList);
    }
    else
    {
        static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        SetViewports(&viewport, 1);
        SetShaderState(m_BlitEffect->m_ShaderState.Get());
        SetBlendState(m_BlitEffect->m_BlendState.Get(), kWhite, 0xFFFFFFFFu);
        SetDepthStencilState(m_BlitEffect->m_DepthStencilState.Get(), 0);
        SetRasterizerState(m_BlitEffect->m_RasterizerState.Get());
        SetPrimitiveTopology(static_cast<int32_t>(EGfxPrimitiveTopology::TriangleList), 0);
    }
    CGfxVertexBuffer* vertices = m_BlitVertexBuffer.Get();
    SetVertexBuffers(0, &vertices, 1, nullptr, nullptr);
    m_VertexInputDirty = true;
    const bool srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB) == GL_TRUE;
    if (srgb)
        glDisable(GL_FRAMEBUFFER_SRGB);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    CGfxGL4PixelBuffer* pixels = GetGL4PixelBuffer(texture->GetPixelBuffer());
    BindTextureUnit(0, GL_TEXTURE_2D, pixels ? pixels->m_Texture : 0);
    PrepareVertexInput(0);
    glDrawArrays(m_PrimitiveMode, 0, 3);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_Framebuffers[FRAMEBUFFER_TARGET]);
    if (srgb)
        glEnable(GL_FRAMEBUFFER_SRGB);
}
