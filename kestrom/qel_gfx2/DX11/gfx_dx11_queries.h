// The asynchronous objects of the Direct3D 11 back end: fences, occlusion queries (counting or predicates), time
// stamps and, pooled inside the render context, the disjoint intervals that give a frame's tick frequency and tell
// whether its time stamps can be trusted.
#pragma once

#include "DX11/dx11_standin.h"
#include "containers/qel_refcount.h"
#include "gfx_backend.h"
#include "gfx_resources.h"

#include <cstdint>

class CGfxDX11Fence : public CGfxFence
{
public:
    NDx11Standin::CRef<NDx11Standin::CQuery> m_Native;
};

// Kind 0 counts samples; any other kind is a predicate.
class CGfxDX11OcclusionQuery : public CGfxOcclusionQuery
{
public:
    using CGfxOcclusionQuery::CGfxOcclusionQuery;
    NDx11Standin::CRef<NDx11Standin::CQuery> m_Native;
};

class CGfxDX11TimeStampDisjoint : public CQelRefCounted
{
public:
    NDx11Standin::CRef<NDx11Standin::CQuery> m_Native;
    // Its frame was closed.
    bool m_Ended = false;
    // Not read yet, read and valid, or failed.
    EGfxQueryResult m_State = EGfxQueryResult::NotReady;
    uint64_t m_Frequency = 0;
    int32_t m_Disjoint = 0;
};

class CGfxDX11TimeStamp : public CGfxTimeStamp
{
public:
    // The interval of the frame it was last written in; none before its first write.
    CQelPtr<CGfxDX11TimeStampDisjoint> m_Interval;
    NDx11Standin::CRef<NDx11Standin::CQuery> m_Native;
};

bool CreateFenceQuery(CGfxDX11Fence& fence);
bool CreateOcclusionQueryObject(CGfxDX11OcclusionQuery& query);
bool CreateTimeStampQuery(CGfxDX11TimeStamp& timeStamp);
bool CreateTimeStampDisjointQuery(CGfxDX11TimeStampDisjoint& interval);
