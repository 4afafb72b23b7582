// Scripted lists and templates: every_in_local_list over 1,000 members with a limit beside the same gather, filter
// and run over an absl::InlinedVector (when the build found Abseil); reading a scripted effect's use, expanded while
// it is read, beside reading the text it expands to.
#include "bench_memory_script.h"
#include "containers/qel_array.h"
#include "files/file.h"
#include "marrun_effect.h"
#include "marrun_saved_variables.h"
#include "marrun_top_scope.h"
#include "marrun_trigger.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "script_argument.h"
#include "script_system_setup.h"
#include "settings/qel_script_names.h"
#include "trigger_registry.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#ifdef DRAVIK_HAVE_ABSL
#include <absl/container/inlined_vector.h>
#endif

namespace
{
constexpr uint16_t kCountryType = 5;
constexpr int32_t kMembers = 1000;

int64_t g_Sum = 0;

// "bench_even = yes": whether the country's id is even.
class CBenchEvenTrigger : public CMarrunTrigger
{
public:
    void Read(CReader& reader, uint16_t) override { reader.GetBoolValue(m_Value); }
    bool DoEvaluate(const CEventScope& scope, const CEventScope*, const CMarrunTopScope&,
                    CSavedEventTargets&) const override
    {
        return (scope.m_Scope.m_Identity % 2 == 0) == m_Value;
    }
    bool m_Value = true;
};

// "bench_add = N": adds N and the country's id to the sum.
class CBenchAddEffect : public CMarrunEffect
{
public:
    void Read(CReader& reader, uint16_t) override { reader.GetIntValue(m_Amount); }
    void Execute(const SScopeContext& context, SRandomState&, bool&) const override
    {
        g_Sum += m_Amount + context.m_Current->m_Scope.m_Identity;
    }
    int32_t m_Amount = 0;
};

const bool s_Registered = [] {
    RegisterTrigger("bench_even", new CTriggerEntry<CBenchEvenTrigger>("an even id"));
    GetEffectRegistry().RegisterEffect("bench_add", new CEffectEntry<CBenchAddEffect>("adds to the sum"));
    return true;
}();

void InstallCountries()
{
    SScriptSystemSetup setup;
    setup.m_IsGameScopeValid = [](const CScopeObjectReference& scope) { return scope.m_Identity != 0; };
    ResetScriptSystemForTests();
    InitScriptSystem(setup);
}

void FillMembers(CMarrunTopScope& top)
{
    top.SetRoot(CScopeObjectReference::MakeGame(kCountryType, 1));
    const uint16_t list = GetOrAssignScriptNameId("bench_members");
    for (int32_t index = 0; index < kMembers; ++index)
        top.GetVariables().AddToVariableList(
            list, CScopeObjectReference::MakeGame(kCountryType, static_cast<uint32_t>(index + 1)));
}

void BM_EveryInListWithLimit(benchmark::State& state)
{
    (void)s_Registered;
    InstallCountries();
    CMarrunTopScope top;
    FillMembers(top);
    CMarrunEffectBlock effects;
    {
        CMemoryScript script("effect = { every_in_local_list = { variable = bench_members limit = { bench_even = yes } "
                             "bench_add = 1 } }");
        script.Reader().ReadNext();
        effects.Read(script.Reader(), kCountryType);
    }
    g_Sum = 0;
    for (auto _ : state)
    {
        effects.ExecuteForTopScopeDiscardingScopes(top);
        benchmark::DoNotOptimize(g_Sum);
    }
    state.counters["sum_per_run"] = static_cast<double>(g_Sum) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_EveryInListWithLimit);

#ifdef DRAVIK_HAVE_ABSL
// The same work written by hand: gather the list's usable members into an inlined vector, keep the even ones and
// add each one's id.
void BM_InlinedVectorLoop(benchmark::State& state)
{
    InstallCountries();
    CMarrunTopScope top;
    FillMembers(top);
    const CScopeObjectReferenceList* list =
        top.GetVariables().FindVariableList(GetOrAssignScriptNameId("bench_members"));
    g_Sum = 0;
    for (auto _ : state)
    {
        absl::InlinedVector<CScopeObjectReference, 1024> members;
        for (const CScopeObjectReference& item : list->m_Items)
        {
            if (item.m_Type != 0)
                members.push_back(item);
        }
        for (const CScopeObjectReference& member : members)
        {
            if (member.m_Identity % 2 == 0)
                g_Sum += 1 + member.m_Identity;
        }
        benchmark::DoNotOptimize(g_Sum);
    }
    state.counters["sum_per_run"] = static_cast<double>(g_Sum) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_InlinedVectorLoop);
#endif

// A scripted effect of a dozen statements with two arguments.
const char* const kTemplate = "bench_template = {\n"
                              "\tif = { limit = { bench_even = yes } bench_add = $FIRST$ }\n"
                              "\telse = { bench_add = $SECOND$ }\n"
                              "\tbench_add = $FIRST$ bench_add = $SECOND$ bench_add = 3 bench_add = 4\n"
                              "\tif = { limit = { bench_even = no } bench_add = 5 bench_add = 6 }\n"
                              "\tbench_add = 7 bench_add = 8 bench_add = 9\n"
                              "}\n";

CMarrunScriptArgument ReadBenchTemplate()
{
    CMemoryScript script(kTemplate);
    script.Reader().ReadNext();
    CMarrunScriptArgument argument(script.Reader().GetKey().GetText());
    argument.Read(script.Reader());
    return argument;
}

CQelArray<SScriptArgumentValue> BenchArguments()
{
    CQelArray<SScriptArgumentValue> arguments;
    arguments.Add(SScriptArgumentValue{"FIRST", "1"});
    arguments.Add(SScriptArgumentValue{"SECOND", "2"});
    return arguments;
}

void BM_ReadTemplateUse(benchmark::State& state)
{
    InstallCountries();
    const CMarrunScriptArgument argument = ReadBenchTemplate();
    const CQelArray<SScriptArgumentValue> arguments = BenchArguments();
    const std::string location = " file: bench.txt line: 1";
    int32_t children = 0;
    for (auto _ : state)
    {
        CMarrunEffectBlock block;
        // As a scripted effect reads its use: the expansion's statements become the block's children.
        ReadTemplateExpansion(argument, arguments, std::string(), location,
                              [&block](CReader& reader) { block.Read(reader, kCountryType); });
        children = block.GetChildren().GetSize();
        benchmark::DoNotOptimize(children);
    }
    state.counters["children"] = children;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadTemplateUse);

void BM_ReadExpandedText(benchmark::State& state)
{
    InstallCountries();
    const CMarrunScriptArgument argument = ReadBenchTemplate();
    std::string expanded;
    argument.Compile(BenchArguments(), "effect", expanded);
    int32_t children = 0;
    for (auto _ : state)
    {
        CMarrunEffectBlock block;
        CMemoryScript script(expanded);
        script.Reader().ReadNext();
        block.Read(script.Reader(), kCountryType);
        children = block.GetChildren().GetSize();
        benchmark::DoNotOptimize(children);
    }
    state.counters["children"] = children;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadExpandedText);
}  // namespace

BENCHMARK_MAIN();
