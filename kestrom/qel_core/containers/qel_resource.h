// Reference-counted resources that a shared cache may hold: when the last reference goes, the resource first
// leaves its cache and then ends in the way its class chooses (at once, or queued for a later deletion).
#pragma once

#include "containers/qel_refcount.h"

class CQelResource;

// The owner side of a cache; the resource calls Remove when its count has just reached zero.
class CQelResourceCacheBase
{
public:
    virtual ~CQelResourceCacheBase() = default;
    virtual void Remove(CQelResource* resource) = 0;
};

class CQelResource : public CQelRefCounted
{
public:
    // Called once the count has reached zero and the owning cache (if any) has let go. The default ends the object
    // at once; graphics resources queue themselves for the deferred deletion instead.
    virtual void QueueRelease() { delete this; }

    // Null for a resource that no cache holds. Set by the cache when it publishes the resource.
    CQelResourceCacheBase* GetOwningCache() const { return m_OwningCache; }
    void SetOwningCache(CQelResourceCacheBase* cache) { m_OwningCache = cache; }

    // Drops one reference; the last one takes the resource out of its cache first.
    static void Release(CQelResource* resource)
    {
        if (resource && resource->DropRef())
            OnLastReference(resource);
    }

    // What CQelPtr does with the last reference of every resource.
    static void OnLastReference(CQelResource* resource)
    {
        if (CQelResourceCacheBase* cache = resource->m_OwningCache)
            cache->Remove(resource);
        resource->QueueRelease();
    }

private:
    CQelResourceCacheBase* m_OwningCache = nullptr;
};
