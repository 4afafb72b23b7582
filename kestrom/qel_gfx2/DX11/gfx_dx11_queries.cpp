#include "DX11/gfx_dx11_queries.h"

#include "DX11/gfx_dx11_error.h"
#include "DX11/gfx_dx11_master_context.h"

using namespace NDx11Standin;

namespace
{
SQueryDesc QueryOf(uint32_t kind)
{
    SQueryDesc desc;
    desc.m_Query = kind;
    return desc;
}
}  // namespace

bool CreateFenceQuery(CGfxDX11Fence& fence)
{
    CDevice* device = GetDX11Device();
    if (!device)
        return false;
    const SQueryDesc desc = QueryOf(QUERY_EVENT);
    const HRESULT hr = device->CreateQuery(&desc, fence.m_Native.Put());
    return !DX11_FAILED(hr, "gfx_dx11_fence");
}

bool CreateOcclusionQueryObject(CGfxDX11OcclusionQuery& query)
{
    CDevice* device = GetDX11Device();
    if (!device)
        return false;
    if (query.GetKind() == 0)
    {
        const SQueryDesc desc = QueryOf(QUERY_OCCLUSION);
        const HRESULT hr = device->CreateQuery(&desc, query.m_Native.Put());
        return !DX11_FAILED(hr, "gfx_dx11_occlusionquery");
    }
    const SQueryDesc desc = QueryOf(QUERY_OCCLUSION_PREDICATE);
    const HRESULT hr = device->CreatePredicate(&desc, query.m_Native.Put());
    return !DX11_FAILED(hr, "gfx_dx11_occlusionquery");
}

bool CreateTimeStampQuery(CGfxDX11TimeStamp& timeStamp)
{
    CDevice* device = GetDX11Device();
    if (!device)
        return false;
    const SQueryDesc desc = QueryOf(QUERY_TIMESTAMP);
    const HRESULT hr = device->CreateQuery(&desc, timeStamp.m_Native.Put());
    return !DX11_FAILED(hr, "gfx_dx11_timestamp");
}

bool CreateTimeStampDisjointQuery(CGfxDX11TimeStampDisjoint& interval)
{
    CDevice* device = GetDX11Device();
    if (!device)
        return false;
    const SQueryDesc desc = QueryOf(QUERY_TIMESTAMP_DISJOINT);
    const HRESULT hr = device->CreateQuery(&desc, interval.m_Native.Put());
    return !DX11_FAILED(hr, "gfx_dx11_timestamp");
}
