// Hot-key lookups in a resource cache beside a std::unordered_map under one std::mutex, from 1 and 15 threads. The
// key is a sampler description, hashed on every lookup in both.
#include "containers/qel_resource_cache.h"
#include "gfx_properties.h"

#include <benchmark/benchmark.h>

#include <mutex>
#include <unordered_map>

namespace
{
class CBenchResource : public CQelResource
{
};

using CBenchCache = CQelResourceCache<CBenchResource, SGfxSamplerProperties>;

struct SSamplerHash
{
    size_t operator()(const SGfxSamplerProperties& properties) const
    {
        return static_cast<size_t>(properties.GetHash());
    }
};

SGfxSamplerProperties HotKey()
{
    SGfxSamplerProperties properties;
    properties.m_MinFilter = 2;
    properties.m_MagFilter = 2;
    properties.m_MaxLod = 1000.0f;
    properties.m_AddressU = 1;
    return properties;
}

// A cache with 64 other samplers beside the hot one, all kept alive.
struct SCacheSetup
{
    SCacheSetup()
    {
        for (int32_t index = 0; index <= 64; ++index)
        {
            SGfxSamplerProperties properties = HotKey();
            properties.m_MaxAnisotropy = index == 64 ? -1 : index;
            m_Kept.Add(
                GetOrCreateResource(m_Cache, properties, [] { return CQelPtr<CBenchResource>(new CBenchResource); }));
        }
    }

    CBenchCache m_Cache;
    CQelArray<CQelPtr<CBenchResource>> m_Kept;
};

SCacheSetup& GetCacheSetup()
{
    static SCacheSetup* setup = new SCacheSetup;
    return *setup;
}

struct SMapSetup
{
    SMapSetup()
    {
        for (int32_t index = 0; index <= 64; ++index)
        {
            SGfxSamplerProperties properties = HotKey();
            properties.m_MaxAnisotropy = index == 64 ? -1 : index;
            m_Map.emplace(properties, &m_Resources[index]);
        }
    }

    std::mutex m_Mutex;
    std::unordered_map<SGfxSamplerProperties, CBenchResource*, SSamplerHash> m_Map;
    CBenchResource m_Resources[65];
};

SMapSetup& GetMapSetup()
{
    static SMapSetup* setup = new SMapSetup;
    return *setup;
}

void BM_ResourceCacheHotLookup(benchmark::State& state)
{
    CBenchCache& cache = GetCacheSetup().m_Cache;
    const SGfxSamplerProperties key = HotKey();
    for (auto _ : state)
    {
        SQelResourceCacheCreateGuard<> guard;
        CQelPtr<CBenchResource> found = cache.Find(key, guard);
        benchmark::DoNotOptimize(found.Get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ResourceCacheHotLookup)->Threads(1)->Threads(15)->UseRealTime();

void BM_MutexMapHotLookup(benchmark::State& state)
{
    SMapSetup& setup = GetMapSetup();
    const SGfxSamplerProperties key = HotKey();
    for (auto _ : state)
    {
        CBenchResource* found = nullptr;
        {
            std::lock_guard<std::mutex> lock(setup.m_Mutex);
            const auto entry = setup.m_Map.find(key);
            found = entry == setup.m_Map.end() ? nullptr : entry->second;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MutexMapHotLookup)->Threads(1)->Threads(15)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
