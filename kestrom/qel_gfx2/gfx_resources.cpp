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
