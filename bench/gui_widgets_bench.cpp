// Widgets from .gui descriptions: the per-frame update of a window with 500 bound properties whose values do not
// change, beside evaluating the same 500 compiled statements in a plain loop; and a 1,000-widget window created
// from its optimized description, beside building the same widgets in code. The pairs compare directly.
#include "log/qel_log.h"
#include "parser/token_tree.h"
#include "qel_data_factory.h"
#include "qel_gui_context.h"
#include "qel_gui_data_binding.h"
#include "qel_gui_factory.h"
#include "qel_gui_widget.h"
#include "qel_gui_widgets.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kBoundCount = 500;
constexpr int kWidgetCount = 1000;
constexpr const char* kFile = "gui/bench_widgets.gui";

class CQuietLogger : public CLogger
{
public:
    void Log(uint32_t, const std::string&, uint32_t, const std::string&) override {}
    void Flush() override {}
    int GetKind() override { return 0; }
};

struct SBenchData
{
    float m_Alpha = 0.5f;
};

bool GetAlpha(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    value->Set(static_cast<const SBenchData*>(object)->m_Alpha);
    return true;
}

bool RegisterBenchData()
{
    RegisterDataType<SBenchData>("BenchData");
    return RegisterDataGetter<SBenchData>("GetAlpha", 0, GetDataTypeId<float>(), &GetAlpha);
}

[[maybe_unused]] const bool s_BenchDataRegistered = RegisterBenchData();

std::string Position(int index)
{
    return "{ " + std::to_string(index % 40 * 12) + " " + std::to_string(index / 40 * 12) + " }";
}

std::string MakeText()
{
    std::string text = "window = {\n\tname = \"bound\"\n\tsize = { 800 600 }\n";
    for (int index = 0; index < kBoundCount; ++index)
        text += "\twidget = { name = \"b" + std::to_string(index) + "\" position = " + Position(index) +
                " size = { 10 10 } alpha = \"[BenchData.GetAlpha]\" }\n";
    text += "}\nwindow = {\n\tname = \"big\"\n\tsize = { 800 600 }\n";
    for (int index = 0; index < kWidgetCount - 1; ++index)
        text += "\twidget = { name = \"w" + std::to_string(index) + "\" position = " + Position(index) +
                " size = { 10 10 } }\n";
    return text + "}\n";
}

// A context with the benchmark's file loaded and the data object as the layer's context.
struct SBenchSetup
{
    SBenchSetup()
    {
        InstallGlobalLogger(new CQuietLogger());
        m_Context = std::make_unique<CQelGuiContext>();
        const std::string text = MakeText();
        m_Context->ReadGuiFile(kFile, text.data(), text.size(), false);
        m_Context->ApplyLoadedGui(false);
        const int32_t type = GetDataTypeId<SBenchData>();
        SetDataContext(m_Context->GetDefaultLayer(),
                       SQelGuiDataContextValue::FromContext(SQelDataContext{&m_Data, true, type}), type, true);
    }

    ~SBenchSetup()
    {
        m_Context.reset();
        UninstallGlobalLogger();
    }

    SBenchData m_Data;
    std::unique_ptr<CQelGuiContext> m_Context;
};

void BM_BoundWindowUpdate(benchmark::State& state)
{
    SBenchSetup setup;
    CQelGuiContext& context = *setup.m_Context;
    CQelGuiWidget* window = context.GetFactory().CreateWidgetFromFile(kFile, "bound", context.GetDefaultLayer());
    if (!window)
    {
        state.SkipWithError("the bound window was not built");
        return;
    }
    context.Update();
    for (auto _ : state)
        context.Update();
    benchmark::DoNotOptimize(window->GetAlpha());
    state.SetItemsProcessed(state.iterations() * kBoundCount);
}
BENCHMARK(BM_BoundWindowUpdate);

void BM_PlainStatementLoop(benchmark::State& state)
{
    SBenchSetup setup;
    const std::string text = "BenchData.GetAlpha";
    std::vector<SQelDataStatement> statements(kBoundCount);
    for (SQelDataStatement& statement : statements)
        GetDataFactory()->CompileStatement(text.data(), static_cast<int32_t>(text.size()), statement, 0);
    const SQelDataContext context{&setup.m_Data, true, GetDataTypeId<SBenchData>()};
    CQelArray<CQelDataValue> values;
    CQelDataValue out;
    float sum = 0.0f;
    for (auto _ : state)
    {
        for (const SQelDataStatement& statement : statements)
        {
            statement.Evaluate(&context, 1, values, out);
            sum += *out.GetAs<float>();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kBoundCount);
}
BENCHMARK(BM_PlainStatementLoop);

void BM_CreateWindowFromDescription(benchmark::State& state)
{
    SBenchSetup setup;
    CQelGuiContext& context = *setup.m_Context;
    for (auto _ : state)
    {
        CQelGuiWidget* window = context.GetFactory().CreateWidgetFromFile(kFile, "big", context.GetDefaultLayer());
        benchmark::DoNotOptimize(window);
        DestroyWidgetTree(window);
        context.ProcessPendingDeletions();
    }
    state.SetItemsProcessed(state.iterations() * kWidgetCount);
}
BENCHMARK(BM_CreateWindowFromDescription)->Unit(benchmark::kMicrosecond);

void BM_CreateWindowInCode(benchmark::State& state)
{
    SBenchSetup setup;
    CQelGuiContext& context = *setup.m_Context;
    std::vector<std::string> names;
    for (int index = 0; index < kWidgetCount - 1; ++index)
    {
        std::string& name = names.emplace_back("w");
        name += std::to_string(index);
    }
    for (auto _ : state)
    {
        auto* window = new CQelGuiWindow(&context, nullptr);
        window->SetName("big");
        window->Resize({800.0f, 600.0f}, window->GetWidgetAnchor(), true, true);
        window->SetParent(context.GetDefaultLayer());
        for (int index = 0; index < kWidgetCount - 1; ++index)
        {
            auto* widget = new CQelGuiWidget(&context, nullptr);
            widget->SetName(names[static_cast<size_t>(index)]);
            widget->SetPosition({static_cast<float>(index % 40 * 12), static_cast<float>(index / 40 * 12)});
            widget->Resize({10.0f, 10.0f}, widget->GetWidgetAnchor(), true, true);
            widget->SetParent(window);
        }
        benchmark::DoNotOptimize(window);
        DestroyWidgetTree(window);
        context.ProcessPendingDeletions();
    }
    state.SetItemsProcessed(state.iterations() * kWidgetCount);
}
BENCHMARK(BM_CreateWindowInCode)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
