// Reading and resolving .gui files beside the script reader reading the same bytes as a plain script. The
// gui_MB/s counters of both compare directly: the GUI work (descriptions, the file model, registration,
// resolution and typed values) costs the difference.
#include "files/file.h"
#include "log/qel_log.h"
#include "parser/lexer.h"
#include "parser/persistent.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "qel_gui_context.h"
#include "qel_gui_factory.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr size_t kTargetBytes = 2 * 1024 * 1024;

// Drops every line: the reading is measured, not the logging.
class CQuietLogger : public CLogger
{
public:
    void Log(uint32_t, const std::string&, uint32_t, const std::string&) override {}
    void Flush() override {}
    int GetKind() override { return 0; }
};

// Windows of the kind the game's interface files hold: types and templates, children with their properties,
// blocks and overrides, data statements and comments.
std::string MakeGuiText()
{
    std::mt19937 random(17);
    std::string text = "# Benchmark interface\ntypes Bench\n{\n";
    for (int type = 0; type < 40; ++type)
    {
        text += "\ttype bench_type" + std::to_string(type) + " = " + (type % 2 ? "button" : "container") + " {\n";
        text += "\t\tsize = { " + std::to_string(20 + type) + " 30 }\n\t\talpha = 0.75\n";
        text += "\t\tblock \"content\"\n\t\t{\n\t\t\tcolor = { 1 0.5 0.25 1 }\n\t\t}\n\t}\n";
    }
    text += "}\n\n";
    for (int look = 0; look < 40; ++look)
        text += "template bench_look" + std::to_string(look) +
                "\n{\n\tparentanchor = top|hcenter\n\tfontsize = 14\n\tshortcut = \"look\"\n}\n";
    for (int window = 0; text.size() < kTargetBytes; ++window)
    {
        text += "\n# Window " + std::to_string(window) + "\nwindow = {\n\tname = \"window" + std::to_string(window) +
                "\"\n\tusing = bench_look" + std::to_string(window % 40) +
                "\n\tsize = { 50% 600 }\n\tvisible = \"[Bench.IsShown]\"\n";
        for (int child = 0; child < 30; ++child)
        {
            const int type = static_cast<int>(random() % 40);
            text += "\tbench_type" + std::to_string(type) + " = {\n\t\tname = \"child" + std::to_string(child) +
                    "\"\n\t\tposition = { " + std::to_string(random() % 500) + " " + std::to_string(random() % 500) +
                    " }\n\t\ttext = \"BENCH_TEXT_" + std::to_string(child) +
                    "\"\n\t\tlayoutpolicy_horizontal = expanding\n\t\tonclick = \"[Bench.Click]\"\n"
                    "\t\tblockoverride \"content\"\n\t\t{\n\t\t\tscale = 2\n\t\t}\n\t}\n";
        }
        text += "}\n";
    }
    return text;
}

const std::string& GuiText()
{
    static const std::string text = MakeGuiText();
    return text;
}

// Every statement read, every block entered: the script format with no GUI work.
struct SPlainBlock : public CPersistent
{
    int64_t* m_Statements = nullptr;

    bool ReadMember(CReader& reader, int32_t key) override
    {
        ++*m_Statements;
        CLexer* lexer = reader.GetLexer();
        bool block =
            (reader.HasOperator() ? reader.GetValue() : lexer->GetCurrentToken()).m_Type == SCRIPT_TOKEN_OPEN_BRACE;
        // "template name {", "block \"name\" {": the block follows a name.
        if (!block && !reader.HasOperator() && reader.PeekType() == SCRIPT_TOKEN_OPEN_BRACE)
        {
            lexer->NextToken();
            block = true;
        }
        if (block)
        {
            SPlainBlock nested;
            nested.m_Statements = m_Statements;
            return nested.Read(reader);
        }
        return true;
    }
};

void SetBytesCounter(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(GuiText().size()));
    state.counters["gui_MB/s"] = benchmark::Counter(static_cast<double>(GuiText().size()) / (1024.0 * 1024.0),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PlainScriptReader(benchmark::State& state)
{
    std::vector<uint8_t> buffer(GuiText().begin(), GuiText().end());
    int64_t statements = 0;
    for (auto _ : state)
    {
        CMemoryFile file(buffer.data(), static_cast<int32_t>(buffer.size()));
        CTextLexer lexer(&file);
        CReader reader(&lexer, false);
        statements = 0;
        SPlainBlock top;
        top.m_Statements = &statements;
        top.Read(reader);
        benchmark::DoNotOptimize(statements);
    }
    state.counters["statements"] = static_cast<double>(statements);
    SetBytesCounter(state);
}
BENCHMARK(BM_PlainScriptReader)->Unit(benchmark::kMillisecond);

void BM_GuiReadAndResolve(benchmark::State& state)
{
    InstallGlobalLogger(new CQuietLogger());
    const std::string& text = GuiText();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto context = std::make_unique<CQelGuiContext>();
        context->GetFactory().RegisterWidget(LookupKeywordToken("window"), nullptr, nullptr, 0);
        context->GetFactory().RegisterWidget(LookupKeywordToken("button"), nullptr, nullptr, 1);
        context->GetFactory().RegisterWidget(LookupKeywordToken("container"), nullptr, nullptr, 2);
        state.ResumeTiming();
        context->ReadGuiFile("gui/bench.gui", text.data(), text.size(), false);
        context->ApplyLoadedGui(false);
        benchmark::DoNotOptimize(context->GetFactory().FindWidgetDefinition("gui/bench.gui", "window0.child0"));
        state.PauseTiming();
        context.reset();
        state.ResumeTiming();
    }
    UninstallGlobalLogger();
    SetBytesCounter(state);
}
BENCHMARK(BM_GuiReadAndResolve)->Unit(benchmark::kMillisecond);

// Reading alone: descriptions and the file model, without resolution.
void BM_GuiRead(benchmark::State& state)
{
    InstallGlobalLogger(new CQuietLogger());
    const std::string& text = GuiText();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto context = std::make_unique<CQelGuiContext>();
        state.ResumeTiming();
        context->ReadGuiFile("gui/bench.gui", text.data(), text.size(), false);
        state.PauseTiming();
        context.reset();
        state.ResumeTiming();
    }
    UninstallGlobalLogger();
    SetBytesCounter(state);
}
BENCHMARK(BM_GuiRead)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
