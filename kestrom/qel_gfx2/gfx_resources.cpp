#include "gfx_resources.h"

#include "containers/qel_spin_lock.h"
#include "gfx_master_context.h"

#include <algorithm>

SGfxMemoryCounters& GetGfxMemoryCounters()
{
    // Never destroyed: buffers may still go while the process exits.
    static SGfxMemoryCounters* counters = new SGfxMemoryCounters;
    return *counters;
}

void QueueGfxResourceRelease(EGfxResourceKind kind, CQelResource* resource)
{
    if (CGfxMasterContext* device = GetGfxMasterContext())
        device->QueueResourceRelease(kind, resource);
}

CGfxVertexBuffer::CGfxVertexBuffer(const SGfxVertexBufferProperties& properties) : m_Properties(properties)
{
    GetGfxMemoryCounters().m_VertexBufferBytes.fetch_add(m_Properties.m_Size);
}

CGfxVertexBuffer::~CGfxVertexBuffer()
{
    GetGfxMemoryCounters().m_VertexBufferBytes.fetch_sub(m_Properties.m_Size);
}

CGfxIndexBuffer::CGfxIndexBuffer(const SGfxIndexBufferProperties& properties) : m_Properties(properties)
{
    GetGfxMemoryCounters().m_IndexBufferBytes.fetch_add(m_Properties.m_Size);
}

CGfxIndexBuffer::~CGfxIndexBuffer()
{
    GetGfxMemoryCounters().m_IndexBufferBytes.fetch_sub(m_Properties.m_Size);
}

CGfxConstantBuffer::CGfxConstantBuffer(const SGfxConstantBufferProperties& properties) : m_Properties(properties)
{
    GetGfxMemoryCounters().m_ConstantBufferBytes.fetch_add(m_Properties.m_Size);
}

CGfxConstantBuffer::~CGfxConstantBuffer()
{
    GetGfxMemoryCounters().m_ConstantBufferBytes.fetch_sub(m_Properties.m_Size);
}

uint64_t SGfxPixelBufferProperties::GetByteSize() const
{
    const uint64_t bits = uint64_t{GetFormatBitsPerPixel(m_Format)} * m_SampleCount;
    uint64_t width = m_Width;
    uint64_t height = m_Height;
    uint64_t depth = m_Depth;
    uint64_t total = 0;
    for (uint32_t level = 0; level < m_MipLevels; ++level)
    {
        // Once every side is 1 the remaining levels are alike; a level count from a file may be huge.
        if (width <= 1 && height <= 1 && depth <= 1)
        {
            total += bits * width * height * depth * (m_MipLevels - level);
            break;
        }
        total += bits * width * height * depth;
        width = width > 1 ? width / 2 : width;
        height = height > 1 ? height / 2 : height;
        depth = depth > 1 ? depth / 2 : depth;
    }
    total *= m_ArraySize;
    if (m_Type == EGfxTextureType::TextureCube)
        total *= 6;
    return total / 8;
}

namespace
{
std::atomic<int64_t>& PixelBufferCounter(const SGfxPixelBufferProperties& properties)
{
    SGfxMemoryCounters& counters = GetGfxMemoryCounters();
    if (properties.m_BindFlags & (GFX_BIND_RENDER_TARGET | GFX_BIND_DEPTH_STENCIL))
        return counters.m_RenderTargetBytes;
    if (properties.m_BindFlags & GFX_BIND_SHADER_RESOURCE)
        return counters.m_TextureBytes;
    return counters.m_OtherPixelBufferBytes;
}
}  // namespace

CGfxPixelBuffer::CGfxPixelBuffer(const SGfxPixelBufferProperties& properties) : m_Properties(properties)
{
    PixelBufferCounter(m_Properties).fetch_add(static_cast<int64_t>(m_Properties.GetByteSize()));
}

CGfxPixelBuffer::~CGfxPixelBuffer()
{
    PixelBufferCounter(m_Properties).fetch_sub(static_cast<int64_t>(m_Properties.GetByteSize()));
}

void CGfxRWTexture::SetHeldResource(int32_t index, CQelResource* resource)
{
    if (index >= 0 && index < 2)
        m_HeldResources[index] = resource;
}

CQelResource* CGfxRWTexture::GetHeldResource(int32_t index) const
{
    return index >= 0 && index < 2 ? m_HeldResources[index].Get() : nullptr;
}

void SGfxResourceDeletionLists::Append(EGfxResourceKind kind, CQelResource* resource)
{
    SList& list = m_Lists[static_cast<int32_t>(kind)];
    CQelScopedSpinLock lock(list.m_Lock);
    list.m_Resources.Add(resource);
}

void SGfxResourceDeletionLists::MoveAllTo(SGfxResourceDeletionLists& other)
{
    for (int32_t index = 0; index < GFX_RESOURCE_KIND_COUNT; ++index)
    {
        SList& list = m_Lists[index];
        CQelScopedSpinLock lock(list.m_Lock);
        if (&other != this)
            other.m_Lists[index].m_Resources.InsertRange(other.m_Lists[index].m_Resources.GetSize(),
                                                         list.m_Resources.GetData(), list.m_Resources.GetSize());
        list.m_Resources.Clear();
    }
}

bool SGfxResourceDeletionLists::IsEmpty() const
{
    return std::all_of(std::begin(m_Lists), std::end(m_Lists),
                       [](const SList& list) { return list.m_Resources.IsEmpty(); });
}

int64_t SGfxResourceDeletionLists::ReleaseAll()
{
    int64_t deleted = 0;
    for (SList& list : m_Lists)
    {
        for (CQelResource* resource : list.m_Resources)
            delete resource;
        deleted += list.m_Resources.GetSize();
        list.m_Resources.Clear();
    }
    return deleted;
}

void SGfxResourceDeletionLists::FreeStorage()
{
    for (SList& list : m_Lists)
        CQelArray<CQelResource*>().Swap(list.m_Resources);
}

bool SGfxResourceDeletionLists::Contains(EGfxResourceKind kind, const CQelResource* resource) const
{
    const CQelArray<CQelResource*>& list = GetList(kind);
    return resource && std::find(list.begin(), list.end(), resource) != list.end();
}

const CQelArray<CQelResource*>& SGfxResourceDeletionLists::GetList(EGfxResourceKind kind) const
{
    return m_Lists[static_cast<int32_t>(kind)].m_Resources;
}
