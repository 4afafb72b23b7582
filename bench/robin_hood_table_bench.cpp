// Insert and lookup cost of the robin-hood map against the standard unordered map.
#include "containers/qel_robin_hood_table.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
std::vector<int> MakeIntKeys(int count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<int> keys(static_cast<size_t>(count));
    for (int& key : keys)
        key = static_cast<int>(random());
    return keys;
}

std::vector<std::string> MakeTextKeys(int count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<std::string> keys;
    keys.reserve(static_cast<size_t>(count));
    for (int index = 0; index < count; ++index)
        keys.push_back("province_" + std::to_string(random() % 1000000) + "_" + std::to_string(index));
    return keys;
}

// The standard map hashed with the same function, so the comparison is about the table itself.
struct SStdMurmurHash
{
    size_t operator()(int key) const { return NQelRobinHoodTable::SDefaultHash()(key); }
    size_t operator()(const std::string& key) const { return NQelRobinHoodTable::SDefaultHash()(key); }
};

template <typename TKey>
std::vector<TKey> MakeKeys(int count, uint32_t seed)
{
    if constexpr (std::is_same_v<TKey, int>)
        return MakeIntKeys(count, seed);
    else
        return MakeTextKeys(count, seed);
}

template <typename TKey>
void BM_QelInsert(benchmark::State& state)
{
    const std::vector<TKey> keys = MakeKeys<TKey>(static_cast<int>(state.range(0)), 1u);
    for (auto _ : state)
    {
        CQelUnorderedMap<TKey, int> map;
        for (const TKey& key : keys)
            map.InsertOrAssign(key, 1);
        benchmark::DoNotOptimize(map.GetSize());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <typename TKey>
void BM_StdInsert(benchmark::State& state)
{
    const std::vector<TKey> keys = MakeKeys<TKey>(static_cast<int>(state.range(0)), 1u);
    for (auto _ : state)
    {
        std::unordered_map<TKey, int, SStdMurmurHash> map;
        for (const TKey& key : keys)
            map.insert_or_assign(key, 1);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Half of the lookups hit, half miss.
template <typename TKey>
void BM_QelFind(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::vector<TKey> keys = MakeKeys<TKey>(count, 1u);
    const std::vector<TKey> misses = MakeKeys<TKey>(count, 2u);
    CQelUnorderedMap<TKey, int> map;
    for (const TKey& key : keys)
        map.InsertOrAssign(key, 1);
    for (auto _ : state)
    {
        int found = 0;
        for (int index = 0; index < count; ++index)
        {
            found += map.FindValue(keys[static_cast<size_t>(index)]) != nullptr;
            found += map.FindValue(misses[static_cast<size_t>(index)]) != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * count * 2);
}

template <typename TKey>
void BM_StdFind(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::vector<TKey> keys = MakeKeys<TKey>(count, 1u);
    const std::vector<TKey> misses = MakeKeys<TKey>(count, 2u);
    std::unordered_map<TKey, int, SStdMurmurHash> map;
    for (const TKey& key : keys)
        map.insert_or_assign(key, 1);
    for (auto _ : state)
    {
        int found = 0;
        for (int index = 0; index < count; ++index)
        {
            found += map.find(keys[static_cast<size_t>(index)]) != map.end();
            found += map.find(misses[static_cast<size_t>(index)]) != map.end();
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * count * 2);
}
}  // namespace

BENCHMARK(BM_QelInsert<int>)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdInsert<int>)->Arg(1000)->Arg(100000);
BENCHMARK(BM_QelFind<int>)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdFind<int>)->Arg(1000)->Arg(100000);
BENCHMARK(BM_QelInsert<std::string>)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdInsert<std::string>)->Arg(1000)->Arg(100000);
BENCHMARK(BM_QelFind<std::string>)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdFind<std::string>)->Arg(1000)->Arg(100000);

BENCHMARK_MAIN();
