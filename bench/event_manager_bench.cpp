// Finding events by id from 8 threads, beside a standard hash map under a mutex.
#include "marrun_event.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <mutex>
#include <random>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int32_t kEventCount = 10000;
constexpr int32_t kEventsPerNamespace = 1000;

class CBenchEvent : public CMarrunEvent
{
public:
    CBenchEvent() : CMarrunEvent(6) {}
};

class CBenchEventManager : public CMarrunEventManager
{
public:
    CBenchEventManager() : CMarrunEventManager(&s_NullEvent) {}
    ~CBenchEventManager() override { DeleteEvents(); }

    CMarrunEvent* CreateEvent(const char* name) override { return nullptr; }
    void OnEventRead(CMarrunEvent* event, const std::string& path) override {}

    // Ten namespaces of a thousand events each, as loading them would give.
    void Fill()
    {
        for (int32_t index = 0; index < kEventCount; ++index)
        {
            const int32_t id = kFirstNamespaceBase + (index / kEventsPerNamespace) * kNamespaceIdStep +
                               index % kEventsPerNamespace + 1;
            CMarrunEvent* event = new CBenchEvent();
            event->SetIdentity(id, std::to_string(id));
            AppendEvent(event);
        }
        FinalizeEvents();
    }

    static inline CBenchEvent s_NullEvent;
};

// The ids asked for, in a random order; one in ten names no event.
const std::vector<int32_t>& Probes()
{
    static const std::vector<int32_t> s_Probes = [] {
        std::mt19937 random(20);
        std::vector<int32_t> probes;
        for (int32_t index = 0; index < 1 << 16; ++index)
        {
            const int32_t event = static_cast<int32_t>(random() % kEventCount);
            const int32_t number = index % 10 == 0 ? kEventsPerNamespace + 1 : event % kEventsPerNamespace + 1;
            probes.push_back(kFirstNamespaceBase + (event / kEventsPerNamespace) * kNamespaceIdStep + number);
        }
        return probes;
    }();
    return s_Probes;
}

CBenchEventManager& Manager()
{
    static CBenchEventManager* s_Manager = [] {
        auto* manager = new CBenchEventManager();
        manager->Fill();
        return manager;
    }();
    return *s_Manager;
}

struct SLockedMap
{
    std::mutex m_Mutex;
    std::unordered_map<int32_t, CMarrunEvent*> m_Events;
};

SLockedMap& LockedMap()
{
    static SLockedMap* s_Map = [] {
        auto* map = new SLockedMap;
        CBenchEventManager& manager = Manager();
        for (int32_t index = 0; index < kEventCount; ++index)
        {
            const int32_t id = kFirstNamespaceBase + (index / kEventsPerNamespace) * kNamespaceIdStep +
                               index % kEventsPerNamespace + 1;
            map->m_Events.emplace(id, manager.GetEvent(id));
        }
        return map;
    }();
    return *s_Map;
}

void BM_GetEvent(benchmark::State& state)
{
    const std::vector<int32_t>& probes = Probes();
    const CBenchEventManager& manager = Manager();
    size_t next = static_cast<size_t>(state.thread_index()) * 4099;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(manager.GetEvent(probes[next & (probes.size() - 1)]));
        ++next;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LockedUnorderedMap(benchmark::State& state)
{
    const std::vector<int32_t>& probes = Probes();
    SLockedMap& map = LockedMap();
    CMarrunEvent* null = Manager().GetNullEvent();
    size_t next = static_cast<size_t>(state.thread_index()) * 4099;
    for (auto _ : state)
    {
        CMarrunEvent* event = null;
        {
            std::lock_guard<std::mutex> lock(map.m_Mutex);
            const auto found = map.m_Events.find(probes[next & (probes.size() - 1)]);
            if (found != map.m_Events.end())
                event = found->second;
        }
        benchmark::DoNotOptimize(event);
        ++next;
    }
    state.SetItemsProcessed(state.iterations());
}
}  // namespace

BENCHMARK(BM_GetEvent)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_LockedUnorderedMap)->Threads(1)->Threads(8)->UseRealTime();

BENCHMARK_MAIN();
