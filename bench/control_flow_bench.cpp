// The daily tick's hot path of scripts: a trigger block of twenty conditions and an effect block with nested
// if / else, a switch and a while of ten passes, beside the same logic in Lua 5.4 (when the build found it); and
// the lookup of on-actions by name beside a standard unordered map.
#include "bench_memory_script.h"
#include "compare_trigger.h"
#include "control_triggers.h"
#include "files/file.h"
#include "marrun_effect.h"
#include "marrun_event.h"
#include "marrun_top_scope.h"
#include "marrun_trigger.h"
#include "on_action.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "script_system_setup.h"
#include "trigger_registry.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#ifdef DRAVIK_HAVE_LUA
extern "C"
{
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

// Every heap allocation of the program, to show that a tick allocates nothing. The compiler cannot see that the
// replaced operators pair malloc with free, and warns where it inlines them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
std::atomic<int64_t> g_Allocations{0};

void* operator new(size_t size)
{
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, size_t) noexcept
{
    std::free(memory);
}

namespace
{
constexpr uint16_t kCountryType = 5;

// The state the scripts read and change: a country's gold and mode, and the sum the effects add to.
int32_t g_Gold = 50;
int32_t g_Mode = 2;
int64_t g_Sum = 0;

class CBenchGoldTrigger : public CMarrunCompareTrigger<int32_t>
{
public:
    int32_t GetCurrentValue(const CEventScope&, const CEventScope*, const CMarrunTopScope&,
                            CSavedEventTargets&) const override
    {
        return g_Gold;
    }
};

class CBenchModeTrigger : public CMarrunSimpleAssignTrigger
{
public:
    bool ReadSimpleAssign(const SScriptToken& value) override
    {
        m_Mode = std::atoi(value.GetText());
        return true;
    }
    bool DoEvaluate(const CEventScope&, const CEventScope*, const CMarrunTopScope&, CSavedEventTargets&) const override
    {
        return g_Mode == m_Mode;
    }

private:
    int32_t m_Mode = 0;
};

class CBenchAddEffect : public CSimpleAssignEffect
{
public:
    bool AssignValue(const SScriptToken& value) override
    {
        m_Amount = std::atoi(value.GetText());
        return true;
    }
    void Execute(const SScopeContext&, SRandomState&, bool&) const override { g_Sum += m_Amount; }
    // It draws nothing.
    bool UsesRandomState() const override { return false; }

private:
    int32_t m_Amount = 0;
};

const bool s_Registered = [] {
    RegisterTrigger("bench_gold", new CTriggerEntry<CBenchGoldTrigger>("the gold"));
    RegisterTrigger("bench_mode", new CTriggerEntry<CBenchModeTrigger>("the mode"));
    GetEffectRegistry().RegisterEffect("bench_add", new CEffectEntry<CBenchAddEffect>("adds to the sum"));
    return true;
}();

const char* const kTriggerScript = "bench_gold > 1 bench_gold > 2 bench_gold > 3 bench_gold > 4 bench_gold > 5\n"
                                   "bench_gold > 6 bench_gold > 7 bench_gold > 8 bench_gold > 9 bench_gold > 10\n"
                                   "bench_gold < 100 bench_gold < 101 bench_gold < 102 bench_gold < 103\n"
                                   "bench_gold < 104 bench_gold >= 50 bench_gold <= 50 bench_gold != 49\n"
                                   "bench_gold = 50 bench_gold != 51\n";

const char* const kEffectScript = "if = { limit = { bench_gold > 100000 } bench_add = 1 }\n"
                                  "else_if = { limit = { bench_gold > 5 }\n"
                                  "  if = { limit = { bench_gold < 0 } bench_add = 2 }\n"
                                  "  else = { bench_add = 3 }\n"
                                  "}\n"
                                  "else = { bench_add = 4 }\n"
                                  "switch = {\n"
                                  "  trigger = bench_mode\n"
                                  "  1 = { bench_add = 5 }\n"
                                  "  2 = { bench_add = 6 }\n"
                                  "  fallback = { bench_add = 7 }\n"
                                  "}\n"
                                  "while = { count = 10 limit = { bench_gold > 0 } bench_add = 1 }\n";

void InstallCountries()
{
    SScriptSystemSetup setup;
    setup.m_IsGameScopeValid = [](const CScopeObjectReference& scope) { return scope.m_Identity != 0; };
    ResetScriptSystemForTests();
    InitScriptSystem(setup);
}

void BM_DailyTickScript(benchmark::State& state)
{
    InstallCountries();
    CAndTrigger triggers;
    {
        CMemoryScript script(kTriggerScript);
        triggers.ReadBlock(script.Reader(), kCountryType, false);
    }
    CMarrunEffectBlock effects;
    {
        CMemoryScript script(kEffectScript);
        effects.Read(script.Reader(), kCountryType);
    }
    CMarrunTopScope top;
    top.SetRoot(CScopeObjectReference::MakeGame(kCountryType, 17));
    top.SetSeed(5);
    g_Sum = 0;
    const int64_t allocationsBefore = g_Allocations.load();
    for (auto _ : state)
    {
        if (triggers.Evaluate(top))
            effects.ExecuteForTopScopeDiscardingScopes(top);
        benchmark::DoNotOptimize(g_Sum);
    }
    const int64_t allocations = g_Allocations.load() - allocationsBefore;
    state.counters["allocations_per_tick"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    state.counters["sum_per_tick"] = static_cast<double>(g_Sum) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DailyTickScript);

#ifdef DRAVIK_HAVE_LUA
const char* const kLuaScript = R"(
function tick(s)
  local gold = s.gold
  if not (gold > 1 and gold > 2 and gold > 3 and gold > 4 and gold > 5 and gold > 6 and gold > 7 and gold > 8
          and gold > 9 and gold > 10 and gold < 100 and gold < 101 and gold < 102 and gold < 103 and gold < 104
          and gold >= 50 and gold <= 50 and gold ~= 49 and gold == 50 and gold ~= 51) then
    return
  end
  if s.gold > 100000 then
    s.sum = s.sum + 1
  elseif s.gold > 5 then
    if s.gold < 0 then s.sum = s.sum + 2 else s.sum = s.sum + 3 end
  else
    s.sum = s.sum + 4
  end
  local mode = s.mode
  if mode == 1 then s.sum = s.sum + 5
  elseif mode == 2 then s.sum = s.sum + 6
  else s.sum = s.sum + 7 end
  local passes = 0
  while passes < 10 and s.gold > 0 do
    s.sum = s.sum + 1
    passes = passes + 1
  end
end
)";

void BM_DailyTickLua(benchmark::State& state)
{
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    if (luaL_dostring(lua, kLuaScript) != LUA_OK)
    {
        state.SkipWithError(lua_tostring(lua, -1));
        lua_close(lua);
        return;
    }
    lua_createtable(lua, 0, 3);
    lua_pushinteger(lua, g_Gold);
    lua_setfield(lua, -2, "gold");
    lua_pushinteger(lua, g_Mode);
    lua_setfield(lua, -2, "mode");
    lua_pushinteger(lua, 0);
    lua_setfield(lua, -2, "sum");
    const int country = luaL_ref(lua, LUA_REGISTRYINDEX);
    lua_getglobal(lua, "tick");
    const int tick = luaL_ref(lua, LUA_REGISTRYINDEX);
    for (auto _ : state)
    {
        lua_rawgeti(lua, LUA_REGISTRYINDEX, tick);
        lua_rawgeti(lua, LUA_REGISTRYINDEX, country);
        if (lua_pcall(lua, 1, 0, 0) != LUA_OK)
        {
            state.SkipWithError(lua_tostring(lua, -1));
            break;
        }
    }
    lua_rawgeti(lua, LUA_REGISTRYINDEX, country);
    lua_getfield(lua, -1, "sum");
    state.counters["sum_per_tick"] =
        static_cast<double>(lua_tointeger(lua, -1)) / static_cast<double>(state.iterations());
    lua_close(lua);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DailyTickLua);
#endif

// On-actions by name ------------------------------------------------------------------------------------------

class CBenchOnActionDatabase : public CMarrunOnActionDatabase
{
public:
    CMarrunEvent* FindEvent(const char*) const override { return nullptr; }
    uint16_t GetScriptScopeType() const override { return 0; }
    CMarrunEvent* GetNullEvent() const override { return nullptr; }
};

std::vector<std::string> MakeNames()
{
    std::vector<std::string> names;
    for (int32_t index = 0; index < 500; ++index)
        names.push_back("on_bench_action_" + std::to_string(index * 7919 % 1000) + "_pulse");
    return names;
}

void BM_OnActionFind(benchmark::State& state)
{
    const std::vector<std::string> names = MakeNames();
    CBenchOnActionDatabase database;
    for (const std::string& name : names)
        database.GetOrCreate(name);
    database.SortAfterLoad();
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(database.Find(std::string_view(names[next])));
        next = next + 1 == names.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OnActionFind);

void BM_OnActionUnorderedMap(benchmark::State& state)
{
    const std::vector<std::string> names = MakeNames();
    std::unordered_map<std::string, int32_t> map;
    for (size_t index = 0; index < names.size(); ++index)
        map.emplace(names[index], static_cast<int32_t>(index));
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.find(names[next]));
        next = next + 1 == names.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OnActionUnorderedMap);
}  // namespace

BENCHMARK_MAIN();
