#include "DX11/gfx_dx11_render_context.h"

#include "DX11/dx11_standin.h"
#include "DX11/gfx_dx11_buffers.h"
#include "DX11/gfx_dx11_master_context.h"
#include "DX11/gfx_dx11_shaderstate.h"
#include "DX11/gfx_dx11_states.h"
#include "DX11/gfx_dx11_views.h"
#include "log/qel_log.h"

#include <algorithm>
#include <cstring>

using namespace NDx11Standin;

namespace
{
constexpr int32_t kStageCount = 3;
constexpr int32_t kComputeStage = 2;
constexpr int32_t kMaxVertexBuffers = 32;
constexpr int32_t kMaxViewports = 16;

const char kSourceFile[] = "kestrom/qel_gfx2/DX11/gfx_dx11_render_context";

// Binds one group for each stage (from the first given) whose list is not empty: the natives of the listed slots are
// assembled in a fixed array of the group's capacity. A longer list is refused: nothing may be written past it.
template <int32_t N, typename TNative, typename TResource, typename TGetNative, typename TSet>
void BindGroup(SGfxRenderStatistics& statistics, const CGfxShaderState* table, EGfxDX11BindingGroup group,
               int32_t firstStage, TResource* const* resources, int32_t slotCount, TGetNative getNative, TSet set)
{
    ++statistics.m_StateRequests;
    if (!table || !resources)
        return;
    const CGfxDX11ShaderState& state = *static_cast<const CGfxDX11ShaderState*>(table);
    for (int32_t stage = firstStage; stage < kStageCount; ++stage)
    {
        const SGfxDX11BindingList& bindings = state.GetBindings(group, stage);
        const int32_t count = bindings.m_Slots.GetSize();
        if (count == 0)
            continue;
        if (count > N)
        {
            QEL_LOG_ERROR("A binding list of %d entries does not fit the %d a stage binds; nothing bound", count, N);
            continue;
        }
        TNative* natives[N];
        for (int32_t index = 0; index < count; ++index)
        {
            const uint32_t slot = bindings.m_Slots[index];
            TResource* resource = slot < static_cast<uint32_t>(slotCount) ? resources[slot] : nullptr;
            natives[index] = resource ? getNative(resource) : nullptr;
        }
        ++statistics.m_StateChanges;
        set(stage, bindings.m_FirstRegister, static_cast<uint32_t>(count), natives);
    }
}

uint32_t ToD3DMapType(EGfxMapMode mode)
{
    switch (mode)
    {
    case EGfxMapMode::Read: return MAP_READ;
    case EGfxMapMode::Write: return MAP_WRITE;
    case EGfxMapMode::WriteDiscard: return MAP_WRITE_DISCARD;
    case EGfxMapMode::WriteNoOverwrite: return MAP_WRITE_NO_OVERWRITE;
    default: return MAP_READ_WRITE;
    }
}

uint32_t ToD3DMapFlags(int32_t flags)
{
    return (flags & GFX_MAP_DO_NOT_WAIT) != 0 ? MAP_FLAG_DO_NOT_WAIT : 0;
}

CView* RenderTargetViewOf(CGfxRenderTarget* target)
{
    return target ? static_cast<CGfxDX11RenderTarget*>(target)->m_RenderTargetView.Get() : nullptr;
}

CView* DepthStencilViewOf(CGfxRenderTarget* target)
{
    return target ? static_cast<CGfxDX11RenderTarget*>(target)->m_DepthStencilView.Get() : nullptr;
}

CResource* PixelsOf(CGfxTexture* texture)
{
    return texture ? GetNativeResource(texture->GetPixelBuffer()) : nullptr;
}

// The subresource a pixel record names: its level in its face or array slice.
uint32_t SubresourceOf(const CGfxTexture* texture, const SGfxPixelBufferData& record)
{
    const CGfxPixelBuffer* pixels = texture->GetPixelBuffer();
    const uint32_t mips = pixels ? std::max(pixels->GetProperties().m_MipLevels, 1u) : 1;
    return static_cast<uint32_t>(record.m_Mip) + static_cast<uint32_t>(record.m_Slice) * mips;
}

// [first, first + size) of a buffer: one row, one slice.
SBox ByteBox(uint32_t first, uint32_t size)
{
    SBox box;
    box.m_Left = first;
    box.m_Right = first + size;
    box.m_Bottom = 1;
    box.m_Back = 1;
    return box;
}

SBox RegionBox(const SGfxPosition3& origin, const SGfxSize3& size)
{
    SBox box;
    box.m_Left = static_cast<uint32_t>(origin.m_X);
    box.m_Top = static_cast<uint32_t>(origin.m_Y);
    box.m_Front = static_cast<uint32_t>(origin.m_Z);
    box.m_Right = box.m_Left + size.m_Width;
    box.m_Bottom = box.m_Top + size.m_Height;
    box.m_Back = box.m_Front + size.m_Depth;
    return box;
}

// The disjoint interval's record as the query hands it over.
struct SDisjointData
{
    uint64_t m_Frequency;
    int32_t m_Disjoint;
    int32_t m_Padding;
};
static_assert(sizeof(SDisjointData) == 16, "the query writes 16 bytes");
}  // namespace

CGfxDX11RenderContext::CGfxDX11RenderContext(CGfxDX11MasterContext* master, CDeviceContext* context)
    : m_Master(master), m_Context(context), m_UploadScratch(new uint8_t[GFX_DX11_UPLOAD_SCRATCH_BYTES]())
{
}

CGfxDX11RenderContext::~CGfxDX11RenderContext()
{
    m_IntervalPool.Clear();
    m_CurrentInterval.Reset();
    delete[] m_UploadScratch;
}

void CGfxDX11RenderContext::SetRenderTargets(CGfxRenderTarget* const* targets, int32_t count,
                                             CGfxRenderTarget* depthTarget)
{
    if (count < 0 || count > GFX_MAX_RENDER_TARGETS)
    {
        QEL_LOG_ERROR("Cannot bind %d render targets; at most %d", count, GFX_MAX_RENDER_TARGETS);
        return;
    }
    CView* views[GFX_MAX_RENDER_TARGETS] = {};
    for (int32_t index = 0; index < count; ++index)
        views[index] = targets ? RenderTargetViewOf(targets[index]) : nullptr;
    ++m_Statistics.m_StateChanges;
    m_Context->OMSetRenderTargets(static_cast<uint32_t>(count), views, DepthStencilViewOf(depthTarget));
}

void CGfxDX11RenderContext::ClearRenderTarget(CGfxRenderTarget* target, const float color[4])
{
    if (CView* view = RenderTargetViewOf(target))
        m_Context->ClearRenderTargetView(view, color);
}

void CGfxDX11RenderContext::ClearDepthStencil(CGfxRenderTarget* target, float depth, uint8_t stencil, int32_t flags)
{
    CView* view = DepthStencilViewOf(target);
    if (!view)
        return;
    uint32_t clear = 0;
    if (flags & GFX_CLEAR_DEPTH)
        clear |= CLEAR_DEPTH;
    if (flags & GFX_CLEAR_STENCIL)
        clear |= CLEAR_STENCIL;
    m_Context->ClearDepthStencilView(view, clear, depth, stencil);
}

void CGfxDX11RenderContext::SetVertexBuffers(int32_t firstSlot, CGfxVertexBuffer* const* buffers, int32_t count,
                                             const uint32_t* offsets, const uint32_t* strides)
{
    if (firstSlot < 0 || count < 0 || firstSlot + count > kMaxVertexBuffers)
    {
        QEL_LOG_ERROR("Cannot bind %d vertex buffers from slot %d; there are %d slots", count, firstSlot,
                      kMaxVertexBuffers);
        return;
    }
    CBuffer* natives[kMaxVertexBuffers] = {};
    uint32_t bufferStrides[kMaxVertexBuffers] = {};
    uint32_t bufferOffsets[kMaxVertexBuffers] = {};
    for (int32_t index = 0; index < count; ++index)
    {
        CGfxVertexBuffer* buffer = buffers ? buffers[index] : nullptr;
        natives[index] = buffer ? static_cast<CGfxDX11VertexBuffer*>(buffer)->m_Native.Get() : nullptr;
        bufferStrides[index] =
            strides ? strides[index] : (buffer ? static_cast<uint32_t>(buffer->GetProperties().m_Stride) : 0);
        bufferOffsets[index] = offsets ? offsets[index] : 0;
    }
    ++m_Statistics.m_StateChanges;
    m_Context->IASetVertexBuffers(static_cast<uint32_t>(firstSlot), static_cast<uint32_t>(count), natives,
                                  bufferStrides, bufferOffsets);
}

void CGfxDX11RenderContext::SetIndexBuffer(CGfxIndexBuffer* buffer, uint32_t offset)
{
    CGfxDX11IndexBuffer* indices = static_cast<CGfxDX11IndexBuffer*>(buffer);
    ++m_Statistics.m_StateChanges;
    m_Context->IASetIndexBuffer(indices ? indices->m_Native.Get() : nullptr,
                                indices ? indices->m_Format : EDxgiFormat::UNKNOWN, offset);
}

void CGfxDX11RenderContext::SetPrimitiveTopology(int32_t topology, int32_t controlPoints)
{
    ++m_Statistics.m_StateChanges;
    m_Context->IASetPrimitiveTopology(ToD3DTopology(topology, controlPoints));
}

void CGfxDX11RenderContext::SetConstantBuffers(CGfxShaderState* bindingTable, CGfxConstantBuffer* const* buffers)
{
    BindGroup<GFX_DX11_MAX_CONSTANT_BUFFERS, CBuffer>(
        m_Statistics, bindingTable, EGfxDX11BindingGroup::ConstantBuffers, 0, buffers, GFX_CONSTANT_BUFFER_SLOTS,
        [](CGfxConstantBuffer* buffer) { return static_cast<CGfxDX11ConstantBuffer*>(buffer)->m_Native.Get(); },
        [this](int32_t stage, uint32_t first, uint32_t count, CBuffer* const* natives) {
            m_Context->SetConstantBuffers(stage, first, count, natives);
        });
}

void CGfxDX11RenderContext::SetTextures(CGfxShaderState* bindingTable, CGfxTexture* const* textures)
{
    BindGroup<GFX_DX11_MAX_SHADER_RESOURCES, CView>(
        m_Statistics, bindingTable, EGfxDX11BindingGroup::Textures, 0, textures, GFX_TEXTURE_SLOTS,
        [](CGfxTexture* texture) { return static_cast<CGfxDX11Texture*>(texture)->m_View.Get(); },
        [this](int32_t stage, uint32_t first, uint32_t count, CView* const* natives) {
            m_Context->SetShaderResources(stage, first, count, natives);
        });
}

void CGfxDX11RenderContext::SetRWTextures(CGfxShaderState* bindingTable, CGfxRWTexture* const* textures)
{
    BindGroup<GFX_DX11_MAX_UNORDERED_ACCESS_VIEWS, CView>(
        m_Statistics, bindingTable, EGfxDX11BindingGroup::RWTextures, kComputeStage, textures, GFX_RW_TEXTURE_SLOTS,
        [](CGfxRWTexture* texture) { return static_cast<CGfxDX11RWTexture*>(texture)->m_View.Get(); },
        [this](int32_t, uint32_t first, uint32_t count, CView* const* natives) {
            m_Context->CSSetUnorderedAccessViews(first, count, natives, nullptr);
        });
}

void CGfxDX11RenderContext::SetSamplers(CGfxShaderState* bindingTable, CGfxSampler* const* samplers)
{
    BindGroup<GFX_DX11_MAX_SAMPLERS, CSamplerState>(
        m_Statistics, bindingTable, EGfxDX11BindingGroup::Samplers, 0, samplers, GFX_SAMPLER_SLOTS,
        [](CGfxSampler* sampler) { return static_cast<CGfxDX11Sampler*>(sampler)->m_Native.Get(); },
        [this](int32_t stage, uint32_t first, uint32_t count, CSamplerState* const* natives) {
            m_Context->SetSamplers(stage, first, count, natives);
        });
}

void CGfxDX11RenderContext::SetBufferTextures(CGfxShaderState* bindingTable, CGfxBufferTexture* const* textures)
{
    BindGroup<GFX_DX11_MAX_SHADER_RESOURCES, CView>(
        m_Statistics, bindingTable, EGfxDX11BindingGroup::BufferTextures, 0, textures, GFX_BUFFER_TEXTURE_SLOTS,
        [](CGfxBufferTexture* texture) { return static_cast<CGfxDX11BufferTexture*>(texture)->m_View.Get(); },
        [this](int32_t stage, uint32_t first, uint32_t count, CView* const* natives) {
            m_Context->SetShaderResources(stage, first, count, natives);
        });
}

void CGfxDX11RenderContext::SetBlendState(CGfxBlendState* state, const float blendFactor[4], uint32_t sampleMask)
{
    static const float kOnes[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    ++m_Statistics.m_StateChanges;
    m_Context->OMSetBlendState(state ? static_cast<CGfxDX11BlendState*>(state)->m_Native.Get() : nullptr,
                               blendFactor ? blendFactor : kOnes, sampleMask);
}

void CGfxDX11RenderContext::SetDepthStencilState(CGfxDepthStencilState* state, uint32_t stencilReference)
{
    ++m_Statistics.m_StateChanges;
    m_Context->OMSetDepthStencilState(state ? static_cast<CGfxDX11DepthStencilState*>(state)->m_Native.Get() : nullptr,
                                      stencilReference);
}

void CGfxDX11RenderContext::SetRasterizerState(CGfxRasterizerState* state)
{
    ++m_Statistics.m_StateChanges;
    m_Context->RSSetState(state ? static_cast<CGfxDX11RasterizerState*>(state)->m_Native.Get() : nullptr);
}

void CGfxDX11RenderContext::SetViewports(const SGfxViewport* viewports, int32_t count)
{
    if (count < 0 || count > kMaxViewports || (count > 0 && !viewports))
    {
        QEL_LOG_ERROR("Cannot set %d viewports; at most %d", count, kMaxViewports);
        return;
    }
    SViewport natives[kMaxViewports];
    for (int32_t index = 0; index < count; ++index)
    {
        const SGfxViewport& from = viewports[index];
        natives[index] = SViewport{from.m_X, from.m_Y, from.m_Width, from.m_Height, from.m_MinDepth, from.m_MaxDepth};
    }
    ++m_Statistics.m_StateChanges;
    m_Context->RSSetViewports(static_cast<uint32_t>(count), natives);
}

void CGfxDX11RenderContext::SetScissorRects(const SGfxScissorRect* rectangles, int32_t count)
{
    if (count < 0 || count > kMaxViewports || (count > 0 && !rectangles))
    {
        QEL_LOG_ERROR("Cannot set %d scissor rectangles; at most %d", count, kMaxViewports);
        return;
    }
    SRect natives[kMaxViewports];
    for (int32_t index = 0; index < count; ++index)
    {
        const SGfxScissorRect& from = rectangles[index];
        natives[index] = SRect{from.m_X, from.m_Y, from.m_X + from.m_Width, from.m_Y + from.m_Height};
    }
    ++m_Statistics.m_StateChanges;
    m_Context->RSSetScissorRects(static_cast<uint32_t>(count), natives);
}

void CGfxDX11RenderContext::SetShaderState(CGfxShaderState* state)
{
    CGfxDX11ShaderState* shaderState = static_cast<CGfxDX11ShaderState*>(state);
    CGfxDX11Shader* shaders[kStageCount] = {};
    for (int32_t stage = 0; stage < kStageCount; ++stage)
        shaders[stage] = shaderState ? shaderState->GetShader(stage) : nullptr;
    CInputLayout* layout = shaderState ? shaderState->m_InputLayout.Get() : nullptr;
    // Vertex shader, input layout, then the pixel and compute shaders; only what changes.
    for (int32_t stage = 0; stage < kStageCount; ++stage)
    {
        if (shaders[stage] != m_StageShaders[stage])
        {
            ++m_Statistics.m_StateChanges;
            m_Context->SetShader(stage, shaders[stage] ? shaders[stage]->m_Native.Get() : nullptr);
            m_StageShaders[stage] = shaders[stage];
        }
        if (stage == 0 && layout != m_InputLayout)
        {
            ++m_Statistics.m_StateChanges;
            m_Context->IASetInputLayout(layout);
            m_InputLayout = layout;
        }
    }
    m_ShaderState = shaderState;
}

void CGfxDX11RenderContext::UpdateNativeBuffer(CBuffer* buffer, const void* data, uint32_t size, uint32_t offset)
{
    if (!buffer || !data)
        return;
    const SBox box = ByteBox(offset, size);
    m_Context->UpdateSubresource(buffer, 0, &box, data, size, 0);
}

void CGfxDX11RenderContext::UpdateVertexBuffer(CGfxVertexBuffer* buffer, const void* data, uint32_t size,
                                               uint32_t destinationOffset)
{
    if (buffer)
        UpdateNativeBuffer(static_cast<CGfxDX11VertexBuffer*>(buffer)->m_Native.Get(), data, size, destinationOffset);
}

void CGfxDX11RenderContext::UpdateIndexBuffer(CGfxIndexBuffer* buffer, const void* data, uint32_t size,
                                              uint32_t destinationOffset)
{
    if (buffer)
        UpdateNativeBuffer(static_cast<CGfxDX11IndexBuffer*>(buffer)->m_Native.Get(), data, size, destinationOffset);
}

void CGfxDX11RenderContext::UpdateBuffer(CGfxBuffer* buffer, const void* data, uint32_t size,
                                         uint32_t destinationOffset)
{
    if (buffer)
        UpdateNativeBuffer(static_cast<CGfxDX11Buffer*>(buffer)->m_Native.Get(), data, size, destinationOffset);
}

void CGfxDX11RenderContext::UpdateConstantBuffer(CGfxConstantBuffer* buffer, const void* data, uint32_t size)
{
    CBuffer* native = buffer ? static_cast<CGfxDX11ConstantBuffer*>(buffer)->m_Native.Get() : nullptr;
    if (!native || !data)
        return;
    // The device reads the buffer's whole width, which it made 16-byte aligned.
    const uint32_t width = native->GetDesc().m_ByteWidth;
    const void* source = data;
    if (size < width)
    {
        std::memcpy(m_UploadScratch, data, std::min<size_t>(size, GFX_DX11_UPLOAD_SCRATCH_BYTES));
        source = m_UploadScratch;
    }
    ++m_Statistics.m_ConstantBufferUploads;
    m_Statistics.m_ConstantBufferUploadBytes += static_cast<int32_t>(width);
    m_Context->UpdateSubresource(native, 0, nullptr, source, size, 0);
}

void* CGfxDX11RenderContext::MapNativeBuffer(CBuffer* buffer, uint32_t offset, EGfxMapMode mode, int32_t flags)
{
    if (!buffer)
        return nullptr;
    SMappedSubresource mapped;
    if (Failed(m_Context->Map(buffer, 0, ToD3DMapType(mode), ToD3DMapFlags(flags), &mapped)))
        return nullptr;
    return static_cast<uint8_t*>(mapped.m_Data) + offset;
}

void* CGfxDX11RenderContext::MapVertexBuffer(CGfxVertexBuffer* buffer, uint32_t offset, uint32_t, EGfxMapMode mode,
                                             int32_t flags)
{
    return buffer ? MapNativeBuffer(static_cast<CGfxDX11VertexBuffer*>(buffer)->m_Native.Get(), offset, mode, flags)
                  : nullptr;
}

bool CGfxDX11RenderContext::UnmapVertexBuffer(CGfxVertexBuffer* buffer)
{
    if (buffer)
        m_Context->Unmap(static_cast<CGfxDX11VertexBuffer*>(buffer)->m_Native.Get(), 0);
    return true;
}

void* CGfxDX11RenderContext::MapIndexBuffer(CGfxIndexBuffer* buffer, uint32_t offset, uint32_t, EGfxMapMode mode,
                                            int32_t flags)
{
    return buffer ? MapNativeBuffer(static_cast<CGfxDX11IndexBuffer*>(buffer)->m_Native.Get(), offset, mode, flags)
                  : nullptr;
}

bool CGfxDX11RenderContext::UnmapIndexBuffer(CGfxIndexBuffer* buffer)
{
    if (buffer)
        m_Context->Unmap(static_cast<CGfxDX11IndexBuffer*>(buffer)->m_Native.Get(), 0);
    return true;
}

void* CGfxDX11RenderContext::MapRWBuffer(CGfxRWBuffer* buffer, uint32_t offset, uint32_t, EGfxMapMode mode,
                                         int32_t flags)
{
    return buffer ? MapNativeBuffer(static_cast<CGfxDX11RWBuffer*>(buffer)->m_Native.Get(), offset, mode, flags)
                  : nullptr;
}

bool CGfxDX11RenderContext::UnmapRWBuffer(CGfxRWBuffer* buffer)
{
    if (buffer)
        m_Context->Unmap(static_cast<CGfxDX11RWBuffer*>(buffer)->m_Native.Get(), 0);
    return true;
}

void* CGfxDX11RenderContext::MapBuffer(CGfxBuffer* buffer, uint32_t offset, uint32_t, EGfxMapMode mode, int32_t flags)
{
    return buffer ? MapNativeBuffer(static_cast<CGfxDX11Buffer*>(buffer)->m_Native.Get(), offset, mode, flags)
                  : nullptr;
}

bool CGfxDX11RenderContext::UnmapBuffer(CGfxBuffer* buffer)
{
    if (buffer)
        m_Context->Unmap(static_cast<CGfxDX11Buffer*>(buffer)->m_Native.Get(), 0);
    return true;
}

void CGfxDX11RenderContext::CopyNativeBufferRegion(CBuffer* destination, CBuffer* source, uint32_t size,
                                                   uint32_t destinationOffset, uint32_t sourceOffset)
{
    if (!destination || !source)
        return;
    const SBox box = ByteBox(sourceOffset, size);
    m_Context->CopySubresourceRegion(destination, 0, destinationOffset, 0, 0, source, 0, &box);
}

void CGfxDX11RenderContext::CopyVertexBufferRegion(CGfxVertexBuffer* destination, CGfxVertexBuffer* source,
                                                   uint32_t size, uint32_t destinationOffset, uint32_t sourceOffset)
{
    if (destination && source)
        CopyNativeBufferRegion(static_cast<CGfxDX11VertexBuffer*>(destination)->m_Native.Get(),
                               static_cast<CGfxDX11VertexBuffer*>(source)->m_Native.Get(), size, destinationOffset,
                               sourceOffset);
}

void CGfxDX11RenderContext::CopyIndexBufferRegion(CGfxIndexBuffer* destination, CGfxIndexBuffer* source, uint32_t size,
                                                  uint32_t destinationOffset, uint32_t sourceOffset)
{
    if (destination && source)
        CopyNativeBufferRegion(static_cast<CGfxDX11IndexBuffer*>(destination)->m_Native.Get(),
                               static_cast<CGfxDX11IndexBuffer*>(source)->m_Native.Get(), size, destinationOffset,
                               sourceOffset);
}

void CGfxDX11RenderContext::CopyRWBufferRegion(CGfxRWBuffer* destination, CGfxRWBuffer* source, uint32_t size,
                                               uint32_t destinationOffset, uint32_t sourceOffset)
{
    if (destination && source)
        CopyNativeBufferRegion(static_cast<CGfxDX11RWBuffer*>(destination)->m_Native.Get(),
                               static_cast<CGfxDX11RWBuffer*>(source)->m_Native.Get(), size, destinationOffset,
                               sourceOffset);
}

void CGfxDX11RenderContext::UpdateTexture(CGfxTexture* texture, const SGfxPixelBufferData& subresource,
                                          const SGfxPosition3& offset, const SGfxSize3& size, uint32_t rowPitch,
                                          uint32_t slicePitch)
{
    CResource* native = PixelsOf(texture);
    if (!native || !subresource.m_Data)
        return;
    const SBox box = RegionBox(offset, size);
    m_Context->UpdateSubresource(native, SubresourceOf(texture, subresource), &box, subresource.m_Data, rowPitch,
                                 slicePitch);
}

SGfxMappedSubresource CGfxDX11RenderContext::MapTexture(CGfxTexture* texture, EGfxMapMode mode, int32_t subresource,
                                                        int32_t flags)
{
    CResource* native = PixelsOf(texture);
    SMappedSubresource mapped;
    if (!native || Failed(m_Context->Map(native, static_cast<uint32_t>(subresource), ToD3DMapType(mode),
                                         ToD3DMapFlags(flags), &mapped)))
        return SGfxMappedSubresource();
    return SGfxMappedSubresource{mapped.m_Data, mapped.m_RowPitch, mapped.m_DepthPitch};
}

void CGfxDX11RenderContext::UnmapTexture(CGfxTexture* texture, int32_t subresource)
{
    if (CResource* native = PixelsOf(texture))
        m_Context->Unmap(native, static_cast<uint32_t>(subresource));
}

void CGfxDX11RenderContext::CopyTextureRegion(CGfxTexture* destination, const SGfxPosition3& destinationPosition,
                                              int32_t destinationSubresource, CGfxTexture* source,
                                              const SGfxPosition3& sourcePosition, int32_t sourceSubresource,
                                              const SGfxSize3& size)
{
    CResource* to = PixelsOf(destination);
    CResource* from = PixelsOf(source);
    if (!to || !from)
        return;
    const SBox box = RegionBox(sourcePosition, size);
    m_Context->CopySubresourceRegion(
        to, static_cast<uint32_t>(destinationSubresource), static_cast<uint32_t>(destinationPosition.m_X),
        static_cast<uint32_t>(destinationPosition.m_Y), static_cast<uint32_t>(destinationPosition.m_Z), from,
        static_cast<uint32_t>(sourceSubresource), &box);
}

void CGfxDX11RenderContext::CopyTexture(CGfxTexture* destination, CGfxTexture* source)
{
    CResource* to = PixelsOf(destination);
    CResource* from = PixelsOf(source);
    if (to && from)
        m_Context->CopyResource(to, from);
}

void CGfxDX11RenderContext::ResolveTexture(CGfxTexture* destination, int32_t destinationSubresource,
                                           CGfxTexture* source, int32_t sourceSubresource)
{
    CResource* to = PixelsOf(destination);
    CResource* from = PixelsOf(source);
    if (!to || !from)
        return;
    const EDxgiFormat format = GetDXGIFormat(destination->GetPixelBuffer()->GetProperties().m_Format);
    m_Context->ResolveSubresource(to, static_cast<uint32_t>(destinationSubresource), from,
                                  static_cast<uint32_t>(sourceSubresource), format);
}

void CGfxDX11RenderContext::Draw(uint32_t vertexCount, uint32_t startVertex)
{
    m_Context->Draw(vertexCount, startVertex);
}

void CGfxDX11RenderContext::DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex)
{
    m_Context->DrawIndexed(indexCount, startIndex, baseVertex);
}

void CGfxDX11RenderContext::DrawInstanced(uint32_t verticesPerInstance, uint32_t instanceCount, uint32_t startVertex,
                                          uint32_t startInstance)
{
    m_Context->DrawInstanced(verticesPerInstance, instanceCount, startVertex, startInstance);
}

void CGfxDX11RenderContext::DrawIndexedInstanced(uint32_t indicesPerInstance, uint32_t instanceCount,
                                                 uint32_t startIndex, int32_t baseVertex, uint32_t startInstance)
{
    m_Context->DrawIndexedInstanced(indicesPerInstance, instanceCount, startIndex, baseVertex, startInstance);
}

void CGfxDX11RenderContext::Dispatch(uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ)
{
    m_Context->Dispatch(groupsX, groupsY, groupsZ);
}

void CGfxDX11RenderContext::IssueFence(CGfxFence* fence)
{
    if (fence)
        m_Context->End(static_cast<CGfxDX11Fence*>(fence)->m_Native.Get());
}

bool CGfxDX11RenderContext::IsFenceSignalled(CGfxFence* fence)
{
    CQuery* query = fence ? static_cast<CGfxDX11Fence*>(fence)->m_Native.Get() : nullptr;
    if (!query)
        return false;
    int32_t done = 0;
    return m_Context->GetData(query, &done, sizeof(done), ASYNC_GETDATA_DONOTFLUSH) == S_OK && done == 1;
}

void CGfxDX11RenderContext::WaitForFence(CGfxFence* fence)
{
    CQuery* query = fence ? static_cast<CGfxDX11Fence*>(fence)->m_Native.Get() : nullptr;
    if (!query)
        return;
    int32_t done = 0;
    if (m_Context->GetData(query, &done, sizeof(done), ASYNC_GETDATA_DONOTFLUSH) == S_OK && done == 1)
        return;
    // The flushing poll makes the GPU reach the fence; any result but "not yet" ends the wait.
    HRESULT hr = m_Context->GetData(query, &done, sizeof(done), 0);
    while (hr == S_FALSE)
    {
        YieldThread();
        hr = m_Context->GetData(query, &done, sizeof(done), 0);
    }
}

void CGfxDX11RenderContext::BeginOcclusionQuery(CGfxOcclusionQuery* query)
{
    if (query)
        m_Context->Begin(static_cast<CGfxDX11OcclusionQuery*>(query)->m_Native.Get());
}

void CGfxDX11RenderContext::EndOcclusionQuery(CGfxOcclusionQuery* query)
{
    if (query)
        m_Context->End(static_cast<CGfxDX11OcclusionQuery*>(query)->m_Native.Get());
}

EGfxQueryResult CGfxDX11RenderContext::GetOcclusionQueryResult(CGfxOcclusionQuery* query, uint64_t& samples, bool wait)
{
    CQuery* native = query ? static_cast<CGfxDX11OcclusionQuery*>(query)->m_Native.Get() : nullptr;
    if (!native)
        return EGfxQueryResult::Failed;
    uint64_t value = 0;
    HRESULT hr = m_Context->GetData(native, &value, sizeof(value), ASYNC_GETDATA_DONOTFLUSH);
    if (hr == S_OK)
    {
        samples = value;
        return EGfxQueryResult::Ready;
    }
    if (!wait)
        return EGfxQueryResult::NotReady;
    do
    {
        YieldThread();
        hr = m_Context->GetData(native, &value, sizeof(value), 0);
    } while (hr == S_FALSE);
    if (hr != S_OK)
        return EGfxQueryResult::Failed;
    samples = value;
    return EGfxQueryResult::Ready;
}

void CGfxDX11RenderContext::BeginPredication(CGfxOcclusionQuery* query, bool value)
{
    if (query)
        m_Context->SetPredication(static_cast<CGfxDX11OcclusionQuery*>(query)->m_Native.Get(), !value);
}

void CGfxDX11RenderContext::EndPredication()
{
    m_Context->SetPredication(nullptr, false);
}

CGfxDX11TimeStampDisjoint* CGfxDX11RenderContext::GetFrameInterval()
{
    if (m_CurrentInterval)
        return m_CurrentInterval.Get();
    for (CQelPtr<CGfxDX11TimeStampDisjoint>& pooled : m_IntervalPool)
    {
        // Held by the pool alone: no time stamp waits on its result any more.
        if (pooled->GetRefCount() != 1)
            continue;
        m_CurrentInterval = pooled;
        break;
    }
    if (!m_CurrentInterval)
    {
        CQelPtr<CGfxDX11TimeStampDisjoint> created(new CGfxDX11TimeStampDisjoint);
        if (!CreateTimeStampDisjointQuery(*created))
        {
            LogPrintf(SLogLocation{kSourceFile, __LINE__, LOG_KESTROM_ERROR}, "Failed creating TimeStampDisjoint");
            return nullptr;
        }
        m_IntervalPool.Add(created);
        m_CurrentInterval = created;
    }
    m_CurrentInterval->m_Ended = false;
    m_CurrentInterval->m_State = EGfxQueryResult::NotReady;
    m_Context->Begin(m_CurrentInterval->m_Native.Get());
    return m_CurrentInterval.Get();
}

void CGfxDX11RenderContext::WriteTimeStamp(CGfxTimeStamp* timeStamp)
{
    if (!timeStamp)
        return;
    CGfxDX11TimeStamp* stamp = static_cast<CGfxDX11TimeStamp*>(timeStamp);
    stamp->m_Interval = GetFrameInterval();
    m_Context->End(stamp->m_Native.Get());
}

EGfxQueryResult CGfxDX11RenderContext::GetTimeStampResult(CGfxTimeStamp* timeStamp, uint64_t& ticks,
                                                          uint64_t& ticksPerSecond, bool wait)
{
    CGfxDX11TimeStamp* stamp = static_cast<CGfxDX11TimeStamp*>(timeStamp);
    // Without an interval (never written, or none could be made) there is nothing to trust the ticks by.
    CGfxDX11TimeStampDisjoint* interval = stamp ? stamp->m_Interval.Get() : nullptr;
    if (!interval)
        return EGfxQueryResult::Failed;
    if (!interval->m_Ended)
        return EGfxQueryResult::NotReady;
    const uint32_t flags = wait ? 0 : ASYNC_GETDATA_DONOTFLUSH;
    if (interval->m_State == EGfxQueryResult::NotReady)
    {
        SDisjointData data = {};
        const HRESULT hr = m_Context->GetData(interval->m_Native.Get(), &data, sizeof(data), flags);
        if (hr == S_FALSE && !wait)
            return EGfxQueryResult::NotReady;
        interval->m_State = hr == S_OK ? EGfxQueryResult::Ready : EGfxQueryResult::Failed;
        if (hr == S_OK)
        {
            interval->m_Frequency = data.m_Frequency;
            interval->m_Disjoint = data.m_Disjoint;
        }
    }
    if (interval->m_State == EGfxQueryResult::Failed || interval->m_Disjoint != 0)
        return EGfxQueryResult::Failed;
    uint64_t value = 0;
    const HRESULT hr = m_Context->GetData(stamp->m_Native.Get(), &value, sizeof(value), flags);
    if (hr == S_FALSE)
        return wait ? EGfxQueryResult::Failed : EGfxQueryResult::NotReady;
    if (hr != S_OK)
        return EGfxQueryResult::Failed;
    ticks = value;
    ticksPerSecond = interval->m_Frequency;
    return EGfxQueryResult::Ready;
}

void CGfxDX11RenderContext::UnbindDeletedResources(const SGfxResourceDeletionLists& doomed)
{
    if (!m_ShaderState || !doomed.Contains(EGfxResourceKind::ShaderState, m_ShaderState))
        return;
    // The next SetShaderState sets every stage again.
    m_ShaderState = nullptr;
    m_InputLayout = nullptr;
    for (CGfxDX11Shader*& shader : m_StageShaders)
        shader = nullptr;
}

void CGfxDX11RenderContext::EndFrame(CGfxSwapChain*, int32_t)
{
    if (!m_CurrentInterval)
        return;
    m_Context->End(m_CurrentInterval->m_Native.Get());
    m_CurrentInterval->m_Ended = true;
    m_CurrentInterval.Reset();
}
