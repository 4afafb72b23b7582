// The script system's hot paths: a trigger tree of value comparisons through event targets beside the same
// comparisons written in C++, a block of script math beside the same 48.15 arithmetic in C++, and lookups in the
// script name table from many threads beside a locked standard map.
#include "event_target.h"
#include "files/file.h"
#include "marrun_top_scope.h"
#include "marrun_trigger.h"
#include "math/qel_fixed_point.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "saved_event_targets.h"
#include "script_scope.h"
#include "script_value_math.h"
#include "settings/qel_script_names.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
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
// Script math

// Twelve operations: value, add, multiply, divide, min, max and round.
const char* const kMathBlock = "math = { value = 12.5 add = 3.25 multiply = 1.5 divide = 2.25 min = 4 max = 100 add = "
                               "0.125 multiply = 3 divide = 1.75 max = 50 min = -10 round = yes }";

void BM_ScriptMathBlock(benchmark::State& state)
{
    CQelArray<uint8_t> bytes;
    bytes.Assign(static_cast<int32_t>(std::strlen(kMathBlock)), reinterpret_cast<const uint8_t*>(kMathBlock));
    CMemoryFile file(&bytes, FILE_MODE_TEXT, 0, false);
    CTextLexer lexer(&file);
    CReader reader(&lexer, false);
    reader.ReadNext();
    CMarrunScriptedValueMath math;
    math.Read(reader);
    const std::string location = " file: bench line: 1";
    const SScopeContext context;
    for (auto _ : state)
        benchmark::DoNotOptimize(math.Evaluate(context, nullptr, &location));
    state.SetItemsProcessed(state.iterations());
}

// The same operations on raw 48.15 numbers, with the same 128-bit products and quotients and their checks.
void BM_CppMathBlock(benchmark::State& state)
{
    auto raw = [](double value) { return static_cast<int64_t>(value * 32768); };
    int64_t operands[12] = {raw(12.5),  raw(3.25), raw(1.5),  raw(2.25), raw(4),   raw(100),
                            raw(0.125), raw(3),    raw(1.75), raw(50),   raw(-10), 0};
    benchmark::DoNotOptimize(operands);
    auto saturate = [](__int128 value) {
        return value > INT64_MAX ? INT64_MAX : value < INT64_MIN ? INT64_MIN : static_cast<int64_t>(value);
    };
    auto multiply = [&](int64_t v, int64_t x) { return saturate((__int128{v} * x) >> 15); };
    auto divide = [&](int64_t v, int64_t x) { return x == 0 ? v : saturate((__int128{v} << 15) / x); };
    for (auto _ : state)
    {
        int64_t v = operands[0];
        v += operands[1];
        v = multiply(v, operands[2]);
        v = divide(v, operands[3]);
        v = std::max(v, operands[4]);
        v = std::min(v, operands[5]);
        v += operands[6];
        v = multiply(v, operands[7]);
        v = divide(v, operands[8]);
        v = std::min(v, operands[9]);
        v = std::max(v, operands[10]);
        const __int128 whole = v <= 0 ? (__int128{v} - 1 + 16384) >> 15 : (__int128{v} + 16384) >> 15;
        v = static_cast<int64_t>(whole < INT32_MIN ? INT32_MIN : whole > INT32_MAX ? INT32_MAX : whole) * 32768;
        benchmark::DoNotOptimize(v);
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
BENCHMARK(BM_ScriptMathBlock);
BENCHMARK(BM_CppMathBlock);
BENCHMARK(BM_FindScriptNameId)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_LockedStdMap)->Threads(1)->Threads(8)->UseRealTime();

BENCHMARK_MAIN();
