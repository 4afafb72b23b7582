// The script system's hot paths: a trigger tree of value comparisons through event targets beside the same
// comparisons written in C++, and lookups in the script name table from many threads beside a locked standard map.
#include "event_target.h"
#include "marrun_top_scope.h"
#include "marrun_trigger.h"
#include "math/qel_fixed_point.h"
#include "saved_event_targets.h"
#include "settings/qel_script_names.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int32_t kComparisons = 8;

std::string TargetName(int32_t index)
{
    return "bench_value_" + std::to_string(index);
}

// left > right, both sides event targets that yield values.
class CValueGreaterTrigger : public CMarrunTrigger
{
public:
    CValueGreaterTrigger(const std::string& left, const std::string& right)
    {
        const std::string location = " file: bench line: 1";
        m_Left.ConstructFromText(left.c_str(), &location);
        m_Right.ConstructFromText(right.c_str(), &location);
        m_Location = location;
    }

    bool DoEvaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                    CSavedEventTargets& saved) const override
    {
        const CEventScope left = m_Left.Resolve(scope, prev, &top, &saved, &m_Location, false);
        const CEventScope right = m_Right.Resolve(scope, prev, &top, &saved, &m_Location, false);
        return left.GetType() == SCOPE_TYPE_VALUE && right.GetType() == SCOPE_TYPE_VALUE &&
               static_cast<int32_t>(left.m_Scope.m_Identity) > static_cast<int32_t>(right.m_Scope.m_Identity);
    }

private:
    CMarrunEventTarget m_Left;
    CMarrunEventTarget m_Right;
};

// Saved values 10.5, 11.5, ... under eight names; every comparison holds, so the AND runs all eight.
CMarrunTopScope MakeTopScope()
{
    CMarrunTopScope top;
    top.SetRoot(CScopeObjectReference::MakeValue(CFixedPoint::FromInt(1)));
    for (int32_t index = 0; index < kComparisons; ++index)
        top.SaveEventTarget(TargetName(index),
                            CScopeObjectReference::MakeValue(CFixedPoint::FromRaw(10500 + 1000 * index)));
    return top;
}

// Eight comparisons under an AND, through the top-level entry: a fresh scratch, the scope checks, the AND.
class CBenchAndTrigger : public CAndTrigger
{
public:
    void Add(CMarrunTrigger* child) { m_Children.Add(child); }
};

void BM_TriggerEvaluate(benchmark::State& state)
{
    const CMarrunTopScope top = MakeTopScope();
    CBenchAndTrigger tree;
    for (int32_t index = 0; index < kComparisons; ++index)
        tree.Add(new CValueGreaterTrigger("scope:" + TargetName(index), std::to_string(index) + ".25"));
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.Evaluate(top));
    state.SetItemsProcessed(state.iterations());
}

// The comparisons in C++: each saved value looked up by its name id in the top scope and compared.
void BM_CppComparisons(benchmark::State& state)
{
    const CMarrunTopScope top = MakeTopScope();
    uint16_t names[kComparisons];
    int32_t limits[kComparisons];
    for (int32_t index = 0; index < kComparisons; ++index)
    {
        names[index] = FindScriptNameId(TargetName(index));
        limits[index] = index * 1000 + 250;
    }
    benchmark::DoNotOptimize(names);
    benchmark::DoNotOptimize(limits);
    for (auto _ : state)
    {
        bool result = true;
        for (int32_t index = 0; index < kComparisons && result; ++index)
        {
            const SSavedEventTarget* target = top.FindSavedEventTarget(names[index]);
            result = target && target->m_Reference.m_Type == SCOPE_TYPE_VALUE &&
                     static_cast<int32_t>(target->m_Reference.m_Identity) > limits[index];
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}

// ---------------------------------------------------------------------------------------------------------
// Script names

constexpr int32_t kNames = 1000;

std::vector<std::string> MakeNames()
{
    std::vector<std::string> names;
    for (int32_t index = 0; index < kNames; ++index)
        names.push_back("bench_name_" + std::to_string(index * 7919));
    return names;
}

const std::vector<std::string>& Names()
{
    static const std::vector<std::string> s_Names = [] {
        std::vector<std::string> names = MakeNames();
        for (const std::string& name : names)
            GetOrAssignScriptNameId(name);
        return names;
    }();
    return s_Names;
}

void BM_FindScriptNameId(benchmark::State& state)
{
    const std::vector<std::string>& names = Names();
    size_t next = static_cast<size_t>(state.thread_index()) * 131;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(FindScriptNameId(names[next]));
        next = next + 1 == names.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

struct SLockedMap
{
    std::mutex m_Mutex;
    std::unordered_map<std::string, uint16_t> m_Ids;
};

SLockedMap& LockedMap()
{
    static SLockedMap* s_Map = [] {
        auto* map = new SLockedMap;
        uint16_t id = 0;
        for (const std::string& name : MakeNames())
            map->m_Ids.emplace(name, id++);
        return map;
    }();
    return *s_Map;
}

void BM_LockedStdMap(benchmark::State& state)
{
    const std::vector<std::string>& names = Names();
    SLockedMap& map = LockedMap();
    size_t next = static_cast<size_t>(state.thread_index()) * 131;
    for (auto _ : state)
    {
        uint16_t id = 0xFFFF;
        {
            std::lock_guard<std::mutex> lock(map.m_Mutex);
            const auto found = map.m_Ids.find(names[next]);
            if (found != map.m_Ids.end())
                id = found->second;
        }
        benchmark::DoNotOptimize(id);
        next = next + 1 == names.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
}  // namespace

BENCHMARK(BM_TriggerEvaluate);
BENCHMARK(BM_CppComparisons);
BENCHMARK(BM_FindScriptNameId)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_LockedStdMap)->Threads(1)->Threads(8)->UseRealTime();

BENCHMARK_MAIN();
