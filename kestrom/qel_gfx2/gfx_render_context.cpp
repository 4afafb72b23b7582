#include "gfx_render_context.h"

#include "gfx_effect.h"
#include "gfx_master_context.h"
#include "gfx_render_thread.h"
#include "log/qel_log.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

namespace
{
constexpr int32_t kStatisticsCount = 11;
static_assert(sizeof(SGfxRenderStatistics) == kStatisticsCount * sizeof(int32_t), "eleven int32 counters");

// Written by the render thread at each end of frame and read elsewhere without a lock; atomics keep each value
// whole.
std::atomic<int32_t> s_LastFrameStatistics[kStatisticsCount];

// Slots of one kind that hold a resource about to be deleted are emptied.
template <typename T, size_t N>
void ForgetDoomedSlots(T* (&slots)[N], const SGfxResourceDeletionLists& doomed, EGfxResourceKind kind)
{
    if (doomed.GetList(kind).IsEmpty())
        return;
    for (T*& slot : slots)
    {
        if (slot && doomed.Contains(kind, slot))
            slot = nullptr;
    }
}

template <typename T>
void ForgetDoomed(T*& pointer, const SGfxResourceDeletionLists& doomed, EGfxResourceKind kind)
{
    if (pointer && doomed.Contains(kind, pointer))
        pointer = nullptr;
}

bool IsSlot(int32_t slot, int32_t count)
{
    return slot >= 0 && slot < count;
}
}  // namespace

int32_t GetPrimitiveCount(EGfxPrimitiveTopology topology, int32_t count)
{
    int32_t primitives = count;
    switch (topology)
    {
    case EGfxPrimitiveTopology::LineList: primitives = count / 2; break;
    case EGfxPrimitiveTopology::LineStrip: primitives = count - 1; break;
    case EGfxPrimitiveTopology::TriangleList: primitives = count / 3; break;
    case EGfxPrimitiveTopology::TriangleStrip: primitives = count - 2; break;
    default: break;
    }
    // A strip too short for one primitive draws none.
    return std::max(primitives, 0);
}

SGfxRenderStatistics GetLastFrameStatistics()
{
    int32_t values[kStatisticsCount];
    for (int32_t index = 0; index < kStatisticsCount; ++index)
        values[index] = s_LastFrameStatistics[index].load(std::memory_order_relaxed);
    SGfxRenderStatistics statistics;
    std::memcpy(&statistics, values, sizeof(statistics));
    return statistics;
}

CGfxRenderContext::CGfxRenderContext(CGfxRenderContextInterface* backEnd, CGfxMasterContext* device)
    : m_BackEnd(backEnd), m_Device(device)
{
    ResetCachedState();
    std::fill(std::begin(m_ConstantBuffers), std::end(m_ConstantBuffers), nullptr);
    std::fill(std::begin(m_Textures), std::end(m_Textures), nullptr);
    std::fill(std::begin(m_Samplers), std::end(m_Samplers), nullptr);
    std::fill(std::begin(m_RWTextures), std::end(m_RWTextures), nullptr);
    std::fill(std::begin(m_BufferTextures), std::end(m_BufferTextures), nullptr);
}

CGfxRenderContext::~CGfxRenderContext()
{
    delete m_BackEnd;
    m_BackEnd = nullptr;
}

CGfxRenderContext* CGfxRenderContext::GetCurrent()
{
    return GetCurrentRenderContext();
}

void CGfxRenderContext::ResetCachedState()
{
    std::fill(std::begin(m_RenderTargets), std::end(m_RenderTargets), nullptr);
    m_RenderTargetCount = 0;
    m_DepthTarget = nullptr;
    m_IndexBuffer = nullptr;
    m_IndexBufferOffset = 0;
    m_BlendState = nullptr;
    std::fill(std::begin(m_BlendFactor), std::end(m_BlendFactor), 0.0f);
    m_SampleMask = 0;
    m_DepthStencilState = nullptr;
    m_StencilReference = 0;
    m_RasterizerState = nullptr;
    m_Effect = nullptr;
    m_AppliedParts = 0;
    m_ReapplyMask = 0;
    m_Topology = EGfxPrimitiveTopology::None;
    m_ControlPoints = 0;
    std::fill(std::begin(m_Viewports), std::end(m_Viewports), SGfxViewport{});
    m_ViewportCount = 0;
    std::fill(std::begin(m_ScissorRects), std::end(m_ScissorRects), SGfxScissorRect{});
    m_DirtyMask = GFX_BIND_GROUP_ALL;
}

CGfxRenderTarget* CGfxRenderContext::GetRenderTarget(int32_t index) const
{
    return IsSlot(index, GFX_MAX_RENDER_TARGETS) ? m_RenderTargets[index] : nullptr;
}

void CGfxRenderContext::SetRenderTargets(CGfxRenderTarget* const* targets, int32_t count, CGfxRenderTarget* depthTarget)
{
    CountStateRequest();
    if (count < 0 || count > GFX_MAX_RENDER_TARGETS || (count > 0 && !targets))
    {
        QEL_LOG_ERROR("%d render targets cannot be bound", count);
        return;
    }
    bool same = count == m_RenderTargetCount && depthTarget == m_DepthTarget;
    for (int32_t index = 0; same && index < count; ++index)
        same = targets[index] == m_RenderTargets[index];
    if (same)
        return;
    m_BackEnd->SetRenderTargets(targets, count, depthTarget);
    for (int32_t index = 0; index < count; ++index)
        m_RenderTargets[index] = targets[index];
    for (int32_t index = count; index < m_RenderTargetCount; ++index)
        m_RenderTargets[index] = nullptr;
    m_RenderTargetCount = count;
    m_DepthTarget = depthTarget;
}

void CGfxRenderContext::ClearRenderTarget(CGfxRenderTarget* target, const float color[4])
{
    ++m_BackEnd->m_Statistics.m_Clears;
    m_BackEnd->ClearRenderTarget(target, color);
}

void CGfxRenderContext::ClearDepthStencil(CGfxRenderTarget* target, float depth, uint8_t stencil, int32_t flags)
{
    ++m_BackEnd->m_Statistics.m_Clears;
    m_BackEnd->ClearDepthStencil(target, depth, stencil, flags);
}

void CGfxRenderContext::SetViewports(const SGfxViewport* viewports, int32_t count)
{
    CountStateRequest();
    if (count < 0 || count > GFX_MAX_VIEWPORTS || (count > 0 && !viewports))
    {
        QEL_LOG_ERROR("%d viewports cannot be set", count);
        return;
    }
    if (count == m_ViewportCount &&
        std::memcmp(viewports, m_Viewports, sizeof(SGfxViewport) * static_cast<size_t>(count)) == 0)
        return;
    m_BackEnd->SetViewports(viewports, count);
    std::copy(viewports, viewports + count, m_Viewports);
    m_ViewportCount = count;
}

void CGfxRenderContext::SetViewportToTarget(CGfxRenderTarget* target)
{
    if (!target)
        return;
    const CGfxPixelBuffer* pixels = target->GetPixelBuffer();
    SGfxViewport viewport;
    viewport.m_Width = pixels ? static_cast<float>(pixels->GetProperties().m_Width) : 0.0f;
    viewport.m_Height = pixels ? static_cast<float>(pixels->GetProperties().m_Height) : 0.0f;
    viewport.m_MaxDepth = 1.0f;
    CountStateRequest();
    if (m_ViewportCount == 1 && std::memcmp(&viewport, &m_Viewports[0], sizeof(viewport)) == 0)
        return;
    m_BackEnd->SetViewports(&viewport, 1);
    m_Viewports[0] = viewport;
    m_ViewportCount = 1;
}

void CGfxRenderContext::SetIndexBuffer(CGfxIndexBuffer* buffer)
{
    CountStateRequest();
    if (buffer == m_IndexBuffer && m_IndexBufferOffset == 0)
        return;
    m_BackEnd->SetIndexBuffer(buffer, 0);
    m_IndexBuffer = buffer;
    m_IndexBufferOffset = 0;
}

void CGfxRenderContext::SetPrimitiveTopology(EGfxPrimitiveTopology topology)
{
    CountStateRequest();
    if (topology == m_Topology && m_ControlPoints == 0)
        return;
    m_BackEnd->SetPrimitiveTopology(static_cast<int32_t>(topology), 0);
    m_Topology = topology;
    m_ControlPoints = 0;
}

void CGfxRenderContext::SetDepthStencilState(CGfxDepthStencilState* state, uint32_t stencilReference)
{
    if (!state && m_Device)
        state = m_Device->GetDefaultDepthStencilState();
    CountStateRequest();
    if (state == m_DepthStencilState && stencilReference == m_StencilReference)
        return;
    m_BackEnd->SetDepthStencilState(state, stencilReference);
    // The effect's own state has to come back with its next application.
    m_ReapplyMask |= GFX_APPLY_DEPTH_STENCIL;
    m_DepthStencilState = state;
    m_StencilReference = stencilReference;
}

void CGfxRenderContext::SetBlendState(CGfxBlendState* state)
{
    if (!state && m_Device)
        state = m_Device->GetDefaultBlendState();
    static const float kFactor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const uint32_t sampleMask = 0xFFFFFFFFu;
    CountStateRequest();
    if (state == m_BlendState && std::equal(std::begin(kFactor), std::end(kFactor), m_BlendFactor) &&
        sampleMask == m_SampleMask)
        return;
    m_BackEnd->SetBlendState(state, kFactor, sampleMask);
    m_BlendState = state;
    std::copy(std::begin(kFactor), std::end(kFactor), m_BlendFactor);
    m_SampleMask = sampleMask;
}

void CGfxRenderContext::SetRasterizerState(CGfxRasterizerState* state)
{
    if (!state && m_Device)
        state = m_Device->GetDefaultRasterizerState();
    CountStateRequest();
    if (state == m_RasterizerState)
        return;
    m_BackEnd->SetRasterizerState(state);
    m_RasterizerState = state;
}

void CGfxRenderContext::ApplyShaderState(CGfxEffect* effect, int32_t parts)
{
    if (!effect)
        return;
    CountStateRequest();
    if (effect == m_Effect && parts == m_AppliedParts)
    {
        parts &= m_ReapplyMask;
        if (parts == 0)
            return;
    }
    if (parts & GFX_APPLY_SHADERS)
    {
        m_BackEnd->SetShaderState(effect->m_ShaderState.Get());
        // New programs: every binding group must be pushed again.
        m_DirtyMask = GFX_BIND_GROUP_ALL;
    }
    if (!effect->IsCompute())
    {
        if (parts & GFX_APPLY_BLEND)
            SetBlendState(effect->m_BlendState.Get());
        if (parts & GFX_APPLY_DEPTH_STENCIL)
            SetDepthStencilState(effect->m_DepthStencilState.Get(), effect->m_StencilReference);
        if (parts & GFX_APPLY_RASTERIZER)
            SetRasterizerState(effect->m_RasterizerState.Get());
    }
    if (parts & (GFX_APPLY_SHADERS | GFX_APPLY_TEXTURES))
    {
        static const int32_t kGraphicsStages[] = {0, 1};
        static const int32_t kComputeStages[] = {2};
        const int32_t* stages = effect->IsCompute() ? kComputeStages : kGraphicsStages;
        const int32_t stageCount = effect->IsCompute() ? 1 : 2;
        for (int32_t stageIndex = 0; stageIndex < stageCount; ++stageIndex)
        {
            const int32_t stage = stages[stageIndex];
            if (parts & GFX_APPLY_SHADERS)
            {
                for (const CGfxEffect::SSampler& entry : effect->m_Samplers[stage])
                {
                    if (IsSlot(entry.m_Slot, GFX_SAMPLER_SLOTS) && m_Samplers[entry.m_Slot] != entry.m_Sampler.Get())
                    {
                        m_Samplers[entry.m_Slot] = entry.m_Sampler.Get();
                        m_DirtyMask |= GFX_BIND_GROUP_SAMPLERS;
                    }
                }
            }
            if (parts & GFX_APPLY_TEXTURES)
            {
                for (const CGfxEffect::STexture& entry : effect->m_Textures[stage])
                {
                    if (IsSlot(entry.m_Slot, GFX_TEXTURE_SLOTS) && m_Textures[entry.m_Slot] != entry.m_Texture.Get())
                    {
                        m_Textures[entry.m_Slot] = entry.m_Texture.Get();
                        m_DirtyMask |= GFX_BIND_GROUP_TEXTURES;
                    }
                }
            }
        }
    }
    // After a reduced application the reduced mask is stored, so that a following full request applies all again.
    m_Effect = effect;
    m_AppliedParts = parts;
    m_ReapplyMask = 0;
}

void CGfxRenderContext::SetConstantBuffer(CGfxConstantBuffer* buffer, SQelNamedIndex<> index, int32_t offset)
{
    const int32_t slot = index.Get() + offset;
    if (!index.IsRegistered() || !IsSlot(slot, GFX_CONSTANT_BUFFER_SLOTS))
        return;
    if (m_ConstantBuffers[slot] == buffer)
        return;
    m_ConstantBuffers[slot] = buffer;
    m_DirtyMask |= GFX_BIND_GROUP_CONSTANT_BUFFERS;
}

CGfxConstantBuffer* CGfxRenderContext::TakePooledBuffer(int32_t size)
{
    SGfxConstantBufferPool& pool = m_ConstantPools.FindOrInsert(size).first->m_Value;
    if (pool.m_Free.IsEmpty())
    {
        CQelPtr<CGfxConstantBuffer> created;
        if (m_Device)
            created = m_Device->CreateConstantBufferOfSize(size);
        if (!created)
            return nullptr;
        pool.m_Free.Add(created.Get());
        pool.m_Owned.Add(std::move(created));
    }
    CGfxConstantBuffer* buffer = pool.m_Free[pool.m_Free.GetSize() - 1];
    pool.m_Free.EraseAt(pool.m_Free.GetSize() - 1);
    return buffer;
}

void CGfxRenderContext::SetConstantData(const void* data, int32_t size, SQelNamedIndex<> index, int32_t offset)
{
    const int32_t slot = index.Get() + offset;
    if (!index.IsRegistered() || !IsSlot(slot, GFX_CONSTANT_BUFFER_SLOTS))
        return;
    if (size <= 0 || !data)
    {
        QEL_LOG_ERROR("Constant data of %d bytes cannot be uploaded", size);
        return;
    }
    CGfxConstantBuffer* buffer = m_PooledInUse[slot];
    if (!buffer || buffer->GetProperties().m_Size != size)
    {
        // The new buffer is taken before the old one goes back: without one, the slot keeps what it had.
        CGfxConstantBuffer* taken = TakePooledBuffer(size);
        if (!taken)
        {
            if (!m_PoolFailureLogged)
                QEL_LOG_ERROR("No constant buffer of %d bytes could be made for constant data; nothing is uploaded",
                              size);
            m_PoolFailureLogged = true;
            return;
        }
        if (buffer)
            m_ConstantPools.FindOrInsert(buffer->GetProperties().m_Size).first->m_Value.m_Free.Add(buffer);
        m_PooledInUse[slot] = taken;
        buffer = taken;
    }
    m_BackEnd->UpdateConstantBuffer(buffer, data, static_cast<uint32_t>(size));
    if (m_ConstantBuffers[slot] != buffer)
    {
        m_ConstantBuffers[slot] = buffer;
        m_DirtyMask |= GFX_BIND_GROUP_CONSTANT_BUFFERS;
    }
}

void CGfxRenderContext::SetQelTextures(int32_t first, CGfxTexture* const* textures, int32_t count)
{
    const int32_t base = g_QelTextureIndex.Get();
    if (base >= 0 && count > 0 && textures)
    {
        for (int32_t index = 0; index < count; ++index)
        {
            const int32_t slot = base + first + index;
            if (IsSlot(slot, GFX_TEXTURE_SLOTS) && m_Textures[slot] != textures[index])
            {
                m_Textures[slot] = textures[index];
                m_DirtyMask |= GFX_BIND_GROUP_TEXTURES;
            }
        }
    }
    // The effect's own textures come back with its next application.
    m_ReapplyMask |= GFX_APPLY_TEXTURES;
}

void CGfxRenderContext::SetRWTextureSlot(int32_t slot, CGfxRWTexture* texture)
{
    if (!IsSlot(slot, GFX_RW_TEXTURE_SLOTS) || m_RWTextures[slot] == texture)
        return;
    m_RWTextures[slot] = texture;
    m_DirtyMask |= GFX_BIND_GROUP_RW_TEXTURES;
}

void CGfxRenderContext::SetBufferTextureSlot(int32_t slot, CGfxBufferTexture* texture)
{
    if (!IsSlot(slot, GFX_BUFFER_TEXTURE_SLOTS) || m_BufferTextures[slot] == texture)
        return;
    m_BufferTextures[slot] = texture;
    m_DirtyMask |= GFX_BIND_GROUP_BUFFER_TEXTURES;
}

int32_t CGfxRenderContext::GetPooledBufferCount(int32_t size) const
{
    const SGfxConstantBufferPool* pool = m_ConstantPools.FindValue(size);
    return pool ? pool->m_Owned.GetSize() : 0;
}

void CGfxRenderContext::UpdateVertexBuffer(CGfxVertexBuffer* buffer, const void* data, uint32_t size)
{
    ++m_BackEnd->m_Statistics.m_BufferUploads;
    m_BackEnd->m_Statistics.m_BufferUploadBytes += static_cast<int32_t>(size);
    m_BackEnd->UpdateVertexBuffer(buffer, data, size, 0);
}

void CGfxRenderContext::UpdateTexture(CGfxTexture* texture, const SGfxPixelBufferData& subresource,
                                      const SGfxPosition3& offset, const SGfxSize3& size)
{
    if (!texture)
        return;
    const CGfxPixelBuffer* pixels = texture->GetPixelBuffer();
    EGfxFormat format = texture->GetView().m_Format;
    if (format == EGfxFormat::Unknown && pixels)
        format = pixels->GetProperties().m_Format;
    const uint64_t bitsPerPixel = GetFormatBitsPerPixel(format);
    const uint64_t rowPitch = bitsPerPixel * size.m_Width / 8;
    const uint64_t slicePitch = rowPitch * size.m_Height;
    ++m_BackEnd->m_Statistics.m_TextureUploads;
    m_BackEnd->m_Statistics.m_TextureUploadBytes +=
        static_cast<int32_t>(bitsPerPixel * size.m_Width * size.m_Height * size.m_Depth / 8);
    m_BackEnd->UpdateTexture(texture, subresource, offset, size, static_cast<uint32_t>(rowPitch),
                             static_cast<uint32_t>(slicePitch));
}

void CGfxRenderContext::UpdateTextureRegion(CGfxTexture* texture, const SGfxTextureRegion& region,
                                            const SGfxPixelBufferData& subresource)
{
    UpdateTexture(texture, subresource, region.m_Offset, region.m_Size);
}

void CGfxRenderContext::ResolveRenderTarget(CGfxTexture* destination, CGfxTexture* multisampledSource)
{
    m_BackEnd->ResolveTexture(destination, 0, multisampledSource, 0);
}

void CGfxRenderContext::PrepareDraw(int32_t primitives)
{
    ++m_BackEnd->m_Statistics.m_DrawCalls;
    m_BackEnd->m_Statistics.m_Primitives += primitives;
    if (m_DirtyMask != 0)
        FlushDirtyBindings();
}

void CGfxRenderContext::Draw(int32_t vertexCount, int32_t startVertex)
{
    PrepareDraw(GetPrimitiveCount(m_Topology, vertexCount));
    m_BackEnd->Draw(static_cast<uint32_t>(vertexCount), static_cast<uint32_t>(startVertex));
}

void CGfxRenderContext::DrawIndexed(int32_t indexCount)
{
    PrepareDraw(GetPrimitiveCount(m_Topology, indexCount));
    m_BackEnd->DrawIndexed(static_cast<uint32_t>(indexCount), 0, 0);
}

void CGfxRenderContext::DrawIndexedInstanced(int32_t indicesPerInstance, int32_t instanceCount)
{
    PrepareDraw(GetPrimitiveCount(m_Topology, indicesPerInstance) * instanceCount);
    m_BackEnd->DrawIndexedInstanced(static_cast<uint32_t>(indicesPerInstance), static_cast<uint32_t>(instanceCount), 0,
                                    0, 0);
}

void CGfxRenderContext::FlushDirtyBindings()
{
    if (!m_Effect)
        return;
    CGfxShaderState* table = m_Effect->m_ShaderState.Get();
    if (m_DirtyMask & GFX_BIND_GROUP_CONSTANT_BUFFERS)
    {
        m_BackEnd->SetConstantBuffers(table, m_ConstantBuffers);
        m_DirtyMask &= ~GFX_BIND_GROUP_CONSTANT_BUFFERS;
    }
    if (m_DirtyMask & GFX_BIND_GROUP_TEXTURES)
    {
        m_BackEnd->SetTextures(table, m_Textures);
        m_DirtyMask &= ~GFX_BIND_GROUP_TEXTURES;
    }
    const int32_t samplerRebindMask =
        m_Device ? m_Device->GetCapabilities().m_SamplerRebindMask : GFX_BIND_GROUP_SAMPLERS;
    if (m_DirtyMask & samplerRebindMask)
    {
        m_BackEnd->SetSamplers(table, m_Samplers);
        m_DirtyMask &= ~GFX_BIND_GROUP_SAMPLERS;
    }
    if (m_DirtyMask & GFX_BIND_GROUP_RW_TEXTURES)
    {
        m_BackEnd->SetRWTextures(table, m_RWTextures);
        m_DirtyMask &= ~GFX_BIND_GROUP_RW_TEXTURES;
    }
    if (m_DirtyMask & GFX_BIND_GROUP_BUFFER_TEXTURES)
    {
        m_BackEnd->SetBufferTextures(table, m_BufferTextures);
        m_DirtyMask &= ~GFX_BIND_GROUP_BUFFER_TEXTURES;
    }
}

void CGfxRenderContext::SetSwapChain(CGfxSwapChain* swapChain)
{
    if (m_BackEnd->m_SwapChain.Get() == swapChain)
        return;
    m_BackEnd->m_SwapChain = swapChain;
    m_BackEnd->SetSwapChain(swapChain);
    if (m_Device && m_Device->GetCapabilities().m_StateLostOnSwapChainSwitch)
        ResetCachedState();
}

void CGfxRenderContext::EndFrame(CGfxSwapChain* swapChain, int32_t flags)
{
    m_BackEnd->EndFrame(swapChain, flags);
    ++m_EndedFrames;
    if (m_Device)
    {
        SGfxResourceDeletionLists& batch = m_Device->GetDeletionBatch();
        m_Device->GetPendingDeletions().MoveAllTo(batch);
        if (!batch.IsEmpty())
        {
            if (CGfxRenderContext* main = m_Device->GetMainRenderContext())
            {
                main->ForgetDoomedResources(batch);
                main->m_BackEnd->UnbindDeletedResources(batch);
            }
            m_Device->ReleaseDeletionBatch();
        }
    }
    int32_t values[kStatisticsCount];
    std::memcpy(values, &m_BackEnd->m_Statistics, sizeof(values));
    for (int32_t index = 0; index < kStatisticsCount; ++index)
        s_LastFrameStatistics[index].store(values[index], std::memory_order_relaxed);
    m_BackEnd->m_Statistics = SGfxRenderStatistics();
}

void CGfxRenderContext::ForgetDoomedResources(const SGfxResourceDeletionLists& doomed)
{
    ForgetDoomedSlots(m_ConstantBuffers, doomed, EGfxResourceKind::ConstantBuffer);
    ForgetDoomedSlots(m_Textures, doomed, EGfxResourceKind::Texture);
    ForgetDoomedSlots(m_Samplers, doomed, EGfxResourceKind::Sampler);
    ForgetDoomedSlots(m_RWTextures, doomed, EGfxResourceKind::RWTexture);
    // Buffer textures too: a slot left pointing at a deleted one would reach the back end at the next flush.
    ForgetDoomedSlots(m_BufferTextures, doomed, EGfxResourceKind::BufferTexture);
    ForgetDoomedSlots(m_RenderTargets, doomed, EGfxResourceKind::RenderTarget);
    ForgetDoomed(m_DepthTarget, doomed, EGfxResourceKind::RenderTarget);
    ForgetDoomed(m_Effect, doomed, EGfxResourceKind::Effect);
    ForgetDoomed(m_IndexBuffer, doomed, EGfxResourceKind::IndexBuffer);
    ForgetDoomed(m_BlendState, doomed, EGfxResourceKind::BlendState);
    ForgetDoomed(m_DepthStencilState, doomed, EGfxResourceKind::DepthStencilState);
    ForgetDoomed(m_RasterizerState, doomed, EGfxResourceKind::RasterizerState);
}
