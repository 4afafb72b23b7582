// The one template behind every cache of shared resources: it maps a properties record to the live resource, lets
// exactly one thread create a missing resource while other threads asking for the same properties wait, and
// settles the race between a lookup and the release of the last reference on another thread.
//
// Every user follows one pattern:
//     SQelResourceCacheCreateGuard<> guard;
//     CQelPtr<T> resource = cache.Find(properties, guard);
//     if (!resource && (resource = Create(properties)))
//         cache.Insert(properties, resource.Get(), guard);
//     // the guard ends a creation that failed or was not attempted
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_resource.h"
#include "thread/qel_blocker_mutex.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

// The 64-bit hash of a properties record: its GetHash() when it has one, else the standard hash.
template <typename TProperties>
struct SQelResourceKeyHash
{
    uint64_t operator()(const TProperties& properties) const
    {
        if constexpr (requires { properties.GetHash(); })
            return properties.GetHash();
        else
            return std::hash<TProperties>{}(properties);
    }
};

template <typename TMutex>
struct SQelResourceCacheCreateGuard;

// The cache mutex and the creations in flight, matched by hash; the part of a cache a creation guard needs.
template <typename TMutex>
class CQelResourceCreations
{
public:
    using TBlocker = CQelBlockerMutex<TMutex>;

    TMutex& GetMutex() { return m_Mutex; }
    int32_t GetInFlightCount()
    {
        std::lock_guard<TMutex> lock(m_Mutex);
        return static_cast<int32_t>(m_InFlight.size());
    }

protected:
    // Under the cache mutex: forgets the creation of this blocker and lets its waiters go.
    void EndCreationLocked(TBlocker* blocker)
    {
        const auto found = std::find_if(m_InFlight.begin(), m_InFlight.end(),
                                        [blocker](const auto& entry) { return entry.second.Get() == blocker; });
        if (found != m_InFlight.end())
            m_InFlight.erase(found);
        blocker->Unlock();
    }

    template <typename TOtherMutex>
    friend struct SQelResourceCacheCreateGuard;

    TMutex m_Mutex;
    std::vector<std::pair<uint64_t, CQelPtr<TBlocker>>> m_InFlight;
};

// The caller's side of a creation in flight. Empty unless Find made the caller the creator; then it holds the
// locked blocker until Insert publishes the resource or the guard goes.
template <typename TMutex = CQelRecursiveMutex>
struct SQelResourceCacheCreateGuard;

template <typename TMutex>
struct SQelResourceCacheCreateGuard
{
    SQelResourceCacheCreateGuard() = default;
    SQelResourceCacheCreateGuard(const SQelResourceCacheCreateGuard&) = delete;
    SQelResourceCacheCreateGuard& operator=(const SQelResourceCacheCreateGuard&) = delete;

    // A creation that failed or was never attempted: the waiting threads look again and one of them creates.
    ~SQelResourceCacheCreateGuard()
    {
        if (!m_Blocker || !m_Creations)
            return;
        std::lock_guard<TMutex> lock(m_Creations->m_Mutex);
        m_Creations->EndCreationLocked(m_Blocker.Get());
        m_Blocker.Reset();
    }

    bool IsCreating() const { return m_Blocker && m_Creations; }

    CQelPtr<CQelBlockerMutex<TMutex>> m_Blocker;
    CQelResourceCreations<TMutex>* m_Creations = nullptr;
};

template <typename T, typename TProperties, typename TMutex = CQelRecursiveMutex,
          typename THash = SQelResourceKeyHash<TProperties>>
class CQelResourceCache final : public CQelResourceCacheBase, public CQelResourceCreations<TMutex>
{
public:
    using TGuard = SQelResourceCacheCreateGuard<TMutex>;
    using TBlocker = CQelBlockerMutex<TMutex>;

    CQelResourceCache() : m_Map(8) { m_Map.max_load_factor(1.0f); }
    CQelResourceCache(const CQelResourceCache&) = delete;
    CQelResourceCache& operator=(const CQelResourceCache&) = delete;

    // The cache never owned its resources; the ones still alive no longer call back into it when they go.
    ~CQelResourceCache() override
    {
        std::lock_guard<TMutex> lock(this->m_Mutex);
        for (auto& [key, resource] : m_Map)
            resource->SetOwningCache(nullptr);
        for (T* resource : m_Dying)
            resource->SetOwningCache(nullptr);
    }

    // The live resource of equal properties, or empty with the guard armed: then the caller creates the resource
    // and publishes it with Insert. Waits while another thread creates a resource whose properties hash alike.
    CQelPtr<T> Find(const TProperties& properties, TGuard& guard)
    {
        // Hashed before the lock, so that the lock is held for the lookup alone.
        const SLookup lookup{m_Hash(properties), &properties};
        const uint64_t hash = lookup.m_Hash;
        std::unique_lock<TMutex> lock(this->m_Mutex);
        CQelPtr<T> found;
        if (FindAlive(lookup, found))
            return found;
        for (;;)
        {
            const auto inFlight = std::find_if(this->m_InFlight.begin(), this->m_InFlight.end(),
                                               [hash](const auto& entry) { return entry.first == hash; });
            if (inFlight == this->m_InFlight.end())
            {
                CQelPtr<TBlocker> blocker = TBlocker::Acquire();
                blocker->Lock();
                this->m_InFlight.emplace_back(hash, blocker);
                guard.m_Blocker = blocker;
                guard.m_Creations = this;
                return found;
            }
            // The cache mutex is never waited for while a blocker is held, and a blocker is never waited for while
            // the cache mutex is held: the creator takes the cache mutex again to publish.
            CQelPtr<TBlocker> waited = inFlight->second;
            lock.unlock();
            waited->Lock();
            lock.lock();
            waited->Unlock();
            waited.Reset();
            if (FindAlive(lookup, found))
                return found;
        }
    }

    // Publishes a created resource under its properties (replacing an entry a dying resource left there) and lets
    // the threads that wait for this creation go.
    void Insert(const TProperties& properties, T* resource, TGuard& guard)
    {
        SKey key{m_Hash(properties), properties};
        std::lock_guard<TMutex> lock(this->m_Mutex);
        m_Map.insert_or_assign(std::move(key), resource);
        resource->SetOwningCache(this);
        if (guard.m_Blocker && guard.m_Creations == this)
        {
            this->EndCreationLocked(guard.m_Blocker.Get());
            guard.m_Blocker.Reset();
            guard.m_Creations = nullptr;
        }
    }

    // Called with a resource whose count has just reached zero; its own release follows.
    void Remove(CQelResource* resource) override
    {
        std::lock_guard<TMutex> lock(this->m_Mutex);
        const auto dying = std::find(m_Dying.begin(), m_Dying.end(), resource);
        if (dying != m_Dying.end())
        {
            *dying = m_Dying.back();
            m_Dying.pop_back();
            return;
        }
        for (auto entry = m_Map.begin(); entry != m_Map.end(); ++entry)
        {
            if (entry->second == resource)
            {
                m_Map.erase(entry);
                return;
            }
        }
    }

    // Takes the entry of the properties out of the map and clears the resource's owner, so that its last release
    // leaves the cache alone; the resource itself is untouched. Null when there is no entry.
    T* Detach(const TProperties& properties)
    {
        const SLookup lookup{m_Hash(properties), &properties};
        std::lock_guard<TMutex> lock(this->m_Mutex);
        const auto entry = m_Map.find(lookup);
        if (entry == m_Map.end())
            return nullptr;
        T* resource = entry->second;
        m_Map.erase(entry);
        resource->SetOwningCache(nullptr);
        return resource;
    }

    // A reference to every live resource, taken under the cache mutex.
    void CollectAlive(CQelArray<CQelPtr<T>>& resources)
    {
        std::lock_guard<TMutex> lock(this->m_Mutex);
        for (auto& [key, resource] : m_Map)
        {
            if (resource->TryAddRef())
                resources.Add(CQelPtr<T>::Adopt(resource));
        }
    }

    // A live resource with a copy of its properties.
    struct SAliveEntry
    {
        TProperties m_Properties;
        CQelPtr<T> m_Resource;
    };

    // Appends, with a reference taken under the cache mutex, every live resource whose properties the selector
    // accepts. The references are dropped by the caller after the lock is gone, so that a last release never
    // runs while the map is walked.
    template <typename TArray, typename TSelect>
    void CollectAliveIf(TArray& entries, TSelect&& select)
    {
        std::lock_guard<TMutex> lock(this->m_Mutex);
        for (auto& [key, resource] : m_Map)
        {
            if (select(key.m_Properties) && resource->TryAddRef())
                entries.Add(SAliveEntry{key.m_Properties, CQelPtr<T>::Adopt(resource)});
        }
    }

    // A copy of every key in the map.
    void CollectKeys(CQelArray<TProperties>& keys)
    {
        std::lock_guard<TMutex> lock(this->m_Mutex);
        for (const auto& entry : m_Map)
            keys.Add(entry.first.m_Properties);
    }

    int32_t GetSize()
    {
        std::lock_guard<TMutex> lock(this->m_Mutex);
        return static_cast<int32_t>(m_Map.size());
    }
    int32_t GetDyingCount()
    {
        std::lock_guard<TMutex> lock(this->m_Mutex);
        return static_cast<int32_t>(m_Dying.size());
    }

private:
    // The map's keys carry their hash, so that a lookup hashes its properties once, outside the lock.
    struct SKey
    {
        uint64_t m_Hash;
        TProperties m_Properties;
    };
    struct SLookup
    {
        uint64_t m_Hash;
        const TProperties* m_Properties;
    };
    struct SMapHash
    {
        using is_transparent = void;
        size_t operator()(const SKey& key) const { return static_cast<size_t>(key.m_Hash); }
        size_t operator()(const SLookup& lookup) const { return static_cast<size_t>(lookup.m_Hash); }
    };
    struct SMapEqual
    {
        using is_transparent = void;
        bool operator()(const SKey& left, const SKey& right) const
        {
            return left.m_Hash == right.m_Hash && left.m_Properties == right.m_Properties;
        }
        bool operator()(const SLookup& left, const SKey& right) const
        {
            return left.m_Hash == right.m_Hash && *left.m_Properties == right.m_Properties;
        }
        bool operator()(const SKey& left, const SLookup& right) const { return (*this)(right, left); }
    };

    // Under the cache mutex. A resource whose count already reached zero on another thread (whose Remove is on its
    // way) moves from the map to the dying list, so that a new resource can take its properties meanwhile.
    bool FindAlive(const SLookup& lookup, CQelPtr<T>& found)
    {
        const auto entry = m_Map.find(lookup);
        if (entry == m_Map.end())
            return false;
        T* resource = entry->second;
        // One atomic step, which no concurrent release can make fail and retry.
        if (resource->AddRefAndGetPrevious() > 0)
        {
            found = CQelPtr<T>::Adopt(resource);
            return true;
        }
        resource->UndoAddRef();
        m_Map.erase(entry);
        m_Dying.push_back(resource);
        return false;
    }

    THash m_Hash;
    std::unordered_map<SKey, T*, SMapHash, SMapEqual> m_Map;
    std::vector<T*> m_Dying;
};

// The calling pattern of every cache user: the cached resource, or the one create() makes (published when it
// succeeds). create() runs outside the cache mutex; requests for the same properties wait for it.
template <typename T, typename TProperties, typename TMutex, typename THash, typename TCreate>
CQelPtr<T> GetOrCreateResource(CQelResourceCache<T, TProperties, TMutex, THash>& cache, const TProperties& properties,
                               TCreate&& create)
{
    SQelResourceCacheCreateGuard<TMutex> guard;
    CQelPtr<T> resource = cache.Find(properties, guard);
    if (resource)
        return resource;
    resource = create();
    if (resource)
        cache.Insert(properties, resource.Get(), guard);
    return resource;
}
