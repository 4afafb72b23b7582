#include "gfx_render_context.h"

#include "gfx_master_context.h"
#include "log/qel_log.h"

uint32_t GetPrimitiveCount(EGfxPrimitive primitive, uint32_t vertexCount)
{
    switch (primitive)
    {
    case GFX_PRIMITIVE_TRIANGLE_LIST: return vertexCount / 3;
    case GFX_PRIMITIVE_TRIANGLE_STRIP: return vertexCount >= 3 ? vertexCount - 2 : 0;
    case GFX_PRIMITIVE_LINE_LIST: return vertexCount / 2;
    case GFX_PRIMITIVE_LINE_STRIP: return vertexCount >= 2 ? vertexCount - 1 : 0;
    case GFX_PRIMITIVE_POINT_LIST: return vertexCount;
    }
    return 0;
}

namespace
{
bool IsSlot(int32_t slot)
{
    if (slot >= 0 && slot < SGfxBindings::SLOT_COUNT)
        return true;
    QEL_LOG_ERROR("Binding slot %d does not exist", slot);
    return false;
}
}  // namespace

void CGfxStateCache::SetConstantBuffer(int32_t slot, CGfxBuffer* buffer)
{
    if (!IsSlot(slot))
        return;
    m_Pending.m_ConstantBuffers[slot] = buffer;
    m_Dirty = true;
}

void CGfxStateCache::SetVertexBuffer(int32_t slot, CGfxBuffer* buffer)
{
    if (!IsSlot(slot))
        return;
    m_Pending.m_VertexBuffers[slot] = buffer;
    m_Dirty = true;
}

void CGfxStateCache::SetTexture(int32_t slot, CGfxTexture* texture)
{
    if (!IsSlot(slot))
        return;
    m_Pending.m_Textures[slot] = texture;
    m_Dirty = true;
}

void CGfxStateCache::FlushDirtyBindings()
{
    if (!m_Dirty)
        return;
    m_Flushed = m_Pending;
    m_Dirty = false;
}

void CGfxStateCache::Reset()
{
    m_Pending = SGfxBindings();
    m_Flushed = SGfxBindings();
    m_Primitive = GFX_PRIMITIVE_TRIANGLE_LIST;
    m_Effect.Reset();
    m_Dirty = false;
}

void CGfxRenderContext::MakeMainTargetCurrent()
{
    if (m_MasterContext)
        m_MasterContext->MakeMainTargetCurrent();
    if (!m_MainTargetCurrent)
        m_StateCache.Reset();
    m_MainTargetCurrent = true;
}

bool CGfxRenderContext::UpdateBuffer(CGfxBuffer* buffer, const void* data, uint32_t size)
{
    if (!buffer || (!data && size > 0))
    {
        QEL_LOG_ERROR("A buffer update needs a buffer and its bytes");
        return false;
    }
    if (size > buffer->GetSize())
    {
        QEL_LOG_ERROR("A buffer of %u bytes cannot take %u", buffer->GetSize(), size);
        return false;
    }
    buffer->Write(data, size);
    return true;
}

bool CGfxRenderContext::Draw(uint32_t vertexCount, uint32_t firstVertex)
{
    const SGfxBindings& bindings = m_StateCache.GetFlushed();
    CGfxEffect* effect = m_StateCache.GetEffect();
    const CGfxBuffer* vertices = bindings.m_VertexBuffers[0].Get();
    if (!effect || !vertices)
    {
        QEL_LOG_ERROR("A draw needs an effect and a vertex buffer");
        return false;
    }
    const uint64_t end = static_cast<uint64_t>(firstVertex) + vertexCount;
    if (end > vertices->GetElementCount())
    {
        QEL_LOG_ERROR("A draw of vertices %u to %llu runs past the %u vertices of its buffer", firstVertex,
                      static_cast<unsigned long long>(end), vertices->GetElementCount());
        return false;
    }
    m_LastDraw.m_Effect = effect;
    m_LastDraw.m_Primitive = m_StateCache.GetPrimitive();
    m_LastDraw.m_VertexCount = vertexCount;
    m_LastDraw.m_FirstVertex = firstVertex;
    m_LastDraw.m_PrimitiveCount = GetPrimitiveCount(m_LastDraw.m_Primitive, vertexCount);
    m_LastDraw.m_Bindings = bindings;
    ++m_DrawCount;
    return true;
}

void CGfxRenderContext::BeginPass()
{
    if (m_InPass)
        QEL_LOG_ERROR("A graphics pass began inside another");
    m_InPass = true;
}

void CGfxRenderContext::EndPass()
{
    if (!m_InPass)
    {
        QEL_LOG_ERROR("A graphics pass ended that had not begun");
        return;
    }
    m_InPass = false;
    ++m_PassCount;
}
