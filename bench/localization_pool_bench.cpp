// Loading and looking up 100,000 localisation keys in the string pool beside the standard unordered map (and
// Boost's flat map where the installed Boost has it).
#include "qel_localization_pool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#if __has_include(<boost/unordered/unordered_flat_map.hpp>)
#include <boost/unordered/unordered_flat_map.hpp>
#define DRAVIK_HAVE_BOOST_FLAT_MAP 1
#endif

namespace
{
constexpr int kKeyCount = 100000;

struct SDefinitions
{
    std::vector<std::string> m_Keys;
    std::vector<std::string> m_Texts;
    // The keys in a shuffled order, as lookups come.
    std::vector<const char*> m_Probes;
};

const SDefinitions& GetDefinitions()
{
    static const SDefinitions s_Definitions = [] {
        SDefinitions definitions;
        std::mt19937 random(7);
        for (int index = 0; index < kKeyCount; ++index)
        {
            definitions.m_Keys.push_back("building_" + std::to_string(random() % 100000) + "_desc_" +
                                         std::to_string(index));
            definitions.m_Texts.push_back("A text of the province, worth " + std::to_string(random() % 1000) +
                                          " ducats and #Y some markup#! to keep.");
        }
        for (const std::string& key : definitions.m_Keys)
            definitions.m_Probes.push_back(key.c_str());
        std::shuffle(definitions.m_Probes.begin(), definitions.m_Probes.end(), random);
        return definitions;
    }();
    return s_Definitions;
}

void LoadPool(CLocalizationPool& pool)
{
    const SDefinitions& definitions = GetDefinitions();
    CLocalizationTable* table = pool.FindOrCreateLanguage("l_english");
    const int32_t file = table->FindOrAddFileName("localization/bench_l_english.yml");
    for (int index = 0; index < kKeyCount; ++index)
        table->AddKey(definitions.m_Keys[index].c_str(), definitions.m_Texts[index].c_str(), file, false);
    table->SortKeys();
}

template <typename TMap>
void FillMap(TMap& map)
{
    const SDefinitions& definitions = GetDefinitions();
    for (int index = 0; index < kKeyCount; ++index)
        map.emplace(definitions.m_Keys[index], definitions.m_Texts[index]);
}

void BM_PoolLoad(benchmark::State& state)
{
    GetDefinitions();
    for (auto _ : state)
    {
        CLocalizationPool pool(true);
        LoadPool(pool);
        benchmark::DoNotOptimize(pool.GetStorage().data());
    }
    state.SetItemsProcessed(state.iterations() * kKeyCount);
}
BENCHMARK(BM_PoolLoad)->Unit(benchmark::kMillisecond);

template <typename TMap>
void BM_MapLoad(benchmark::State& state)
{
    GetDefinitions();
    for (auto _ : state)
    {
        TMap map;
        FillMap(map);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * kKeyCount);
}
BENCHMARK(BM_MapLoad<std::unordered_map<std::string, std::string>>)->Unit(benchmark::kMillisecond);

void BM_PoolLookup(benchmark::State& state)
{
    CLocalizationPool pool(true);
    LoadPool(pool);
    const CLocalizationTable* table = pool.GetTables().front();
    const std::vector<const char*>& probes = GetDefinitions().m_Probes;
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(table->FindByKey(probes[next]));
        next = next + 1 == probes.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PoolLookup);

template <typename TMap>
void BM_MapLookup(benchmark::State& state)
{
    TMap map;
    FillMap(map);
    const std::vector<const char*>& probes = GetDefinitions().m_Probes;
    size_t next = 0;
    for (auto _ : state)
    {
        // Callers hold the key as a C string, as they do for the pool.
        const auto found = map.find(std::string(probes[next]));
        benchmark::DoNotOptimize(found->second.c_str());
        next = next + 1 == probes.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MapLookup<std::unordered_map<std::string, std::string>>);

#ifdef DRAVIK_HAVE_BOOST_FLAT_MAP
BENCHMARK(BM_MapLoad<boost::unordered_flat_map<std::string, std::string>>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapLookup<boost::unordered_flat_map<std::string, std::string>>);
#endif
}  // namespace

BENCHMARK_MAIN();
