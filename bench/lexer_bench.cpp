// Throughput of the script lexers beside a plain newline scan over the same bytes.
#include "files/file.h"
#include "parser/keyword_table.h"
#include "parser/lexer.h"
#include "parser/token_tree.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr size_t kScriptBytes = 48u << 20;
constexpr size_t kThreadScriptBytes = 16u << 20;
constexpr int32_t kDynamicTokens = 3000;

void CreateDynamicTokens()
{
    static const bool created = [] {
        for (int32_t i = 0; i < kDynamicTokens; ++i)
        {
            GetOrCreateKeywordToken("bench_modifier_" + std::to_string(i));
        }
        return true;
    }();
    (void)created;
}

// A database-like script: nested blocks of keyword keys, identifiers, numbers, dates, quoted strings and comments.
std::string MakeTextScript(size_t bytes, uint32_t seed)
{
    CreateDynamicTokens();
    std::mt19937 random(seed);
    const SScriptToken* keywords = GetKeywordTokenTable();
    auto keyword = [&]() -> const char* { return keywords[random() % KEYWORD_TOKEN_COUNT].GetText(); };
    std::string text = "\xEF\xBB\xBF";
    text.reserve(bytes + 4096);
    int32_t depth = 0;
    while (text.size() < bytes)
    {
        const std::string indent(static_cast<size_t>(depth), '\t');
        switch (random() % 12)
        {
        case 0: text += indent + "# " + keyword() + " comment text here\n"; break;
        case 1:
        case 2:
            if (depth < 4)
            {
                text += indent + keyword() + " = {\n";
                ++depth;
                break;
            }
            [[fallthrough]];
        case 3:
            if (depth > 0)
            {
                --depth;
                text += std::string(static_cast<size_t>(depth), '\t') + "}\n";
                break;
            }
            [[fallthrough]];
        case 4: text += indent + keyword() + " = " + std::to_string(random() % 100000) + "\n"; break;
        case 5: text += indent + keyword() + " = \"LOC_KEY_" + std::to_string(random() % 5000) + "\"\n"; break;
        case 6:
            text += indent + "bench_modifier_" + std::to_string(random() % kDynamicTokens) + " = -" +
                    std::to_string(random() % 100) + "." + std::to_string(random() % 1000) + "\n";
            break;
        case 7: text += indent + "identifier_" + std::to_string(random() % 20000) + " = yes\n"; break;
        case 8: text += indent + keyword() + " >= " + std::to_string(random() % 50) + "\n"; break;
        case 9:
            text += indent + "date = 1444." + std::to_string(random() % 12 + 1) + "." +
                    std::to_string(random() % 28 + 1) + "\n";
            break;
        default: text += indent + keyword() + " = " + keyword() + "\n"; break;
        }
    }
    return text;
}

void PutCode(std::string& out, uint32_t code)
{
    out += static_cast<char>(code & 0xFF);
    out += static_cast<char>(code >> 8);
}

void PutLittle(std::string& out, uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
    {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// The binary form of a similar script: keyword ids, "=", blocks and typed values.
std::string MakeBinaryScript(size_t bytes, uint32_t seed)
{
    CreateDynamicTokens();
    std::mt19937 random(seed);
    const SScriptToken* keywords = GetKeywordTokenTable();
    auto keyword = [&]() { return static_cast<uint32_t>(keywords[random() % KEYWORD_TOKEN_COUNT].m_Type); };
    std::string out;
    out.reserve(bytes + 4096);
    int32_t depth = 0;
    while (out.size() < bytes)
    {
        PutCode(out, keyword());
        PutCode(out, 1);
        switch (random() % 8)
        {
        case 0:
            if (depth < 4)
            {
                PutCode(out, 3);
                ++depth;
                break;
            }
            [[fallthrough]];
        case 1:
            PutCode(out, 12);
            PutLittle(out, random() % 100000, 4);
            break;
        case 2:
        {
            PutCode(out, 13);
            const float value = static_cast<float>(random() % 100000) / 1000.0f;
            uint32_t bits;
            std::memcpy(&bits, &value, sizeof(bits));
            PutLittle(out, bits, 4);
            break;
        }
        case 3:
        {
            const std::string text = "LOC_KEY_" + std::to_string(random() % 5000);
            PutCode(out, 15);
            PutLittle(out, text.size(), 2);
            out += text;
            break;
        }
        case 4:
            PutCode(out, 14);
            out += static_cast<char>(random() % 2);
            break;
        case 5:
            PutCode(out, 359);
            PutLittle(out, random(), 8);
            break;
        default: PutCode(out, keyword()); break;
        }
        if (depth > 0 && random() % 6 == 0)
        {
            PutCode(out, 4);
            --depth;
        }
    }
    return out;
}

const std::string& TextScript()
{
    static const std::string script = MakeTextScript(kScriptBytes, 1);
    return script;
}

const std::string& BinaryScript()
{
    static const std::string script = MakeBinaryScript(kScriptBytes, 2);
    return script;
}

int64_t LexWhole(CLexer& lexer)
{
    int64_t tokens = 0;
    while (lexer.NextToken())
    {
        ++tokens;
    }
    return tokens;
}

void BM_NewlineScan(benchmark::State& state)
{
    const std::string& script = TextScript();
    for (auto _ : state)
    {
        int64_t lines = 0;
        const char* at = script.data();
        const char* end = at + script.size();
        while ((at = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)))) != nullptr)
        {
            ++lines;
            ++at;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(script.size()));
}
BENCHMARK(BM_NewlineScan)->Unit(benchmark::kMillisecond);

void BM_TextLexer(benchmark::State& state)
{
    const std::string& script = TextScript();
    int64_t tokens = 0;
    for (auto _ : state)
    {
        CMemoryFile file(reinterpret_cast<uint8_t*>(const_cast<char*>(script.data())),
                         static_cast<int32_t>(script.size()));
        CTextLexer lexer(&file);
        tokens = LexWhole(lexer);
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(script.size()));
    state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_TextLexer)->Unit(benchmark::kMillisecond);

void BM_BinaryLexer(benchmark::State& state)
{
    const std::string& script = BinaryScript();
    int64_t tokens = 0;
    for (auto _ : state)
    {
        CMemoryFile file(reinterpret_cast<uint8_t*>(const_cast<char*>(script.data())),
                         static_cast<int32_t>(script.size()));
        CBinLexer lexer(&file);
        tokens = LexWhole(lexer);
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(script.size()));
    state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_BinaryLexer)->Unit(benchmark::kMillisecond);

// Every thread lexes a buffer of its own; bytes per second add up over the threads (real time).
template <typename TLexer>
void LexOwnBufferPerThread(benchmark::State& state, std::string (*makeScript)(size_t, uint32_t), uint32_t seed)
{
    static std::vector<std::string> scripts;
    if (state.thread_index() == 0 && scripts.empty())
    {
        for (uint32_t i = 0; i < 15; ++i)
        {
            scripts.push_back(makeScript(kThreadScriptBytes, seed + i));
        }
    }
    // Google Benchmark starts the timed loop of all threads together, after the set-up above.
    const std::string* script = nullptr;
    for (auto _ : state)
    {
        if (!script)
        {
            script = &scripts[static_cast<size_t>(state.thread_index())];
        }
        CMemoryFile file(reinterpret_cast<uint8_t*>(const_cast<char*>(script->data())),
                         static_cast<int32_t>(script->size()));
        TLexer lexer(&file);
        benchmark::DoNotOptimize(LexWhole(lexer));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kThreadScriptBytes));
}

void BM_TextLexerThreads(benchmark::State& state)
{
    LexOwnBufferPerThread<CTextLexer>(state, &MakeTextScript, 100);
}
BENCHMARK(BM_TextLexerThreads)->Threads(1)->Threads(15)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BinaryLexerThreads(benchmark::State& state)
{
    LexOwnBufferPerThread<CBinLexer>(state, &MakeBinaryScript, 200);
}
BENCHMARK(BM_BinaryLexerThreads)->Threads(1)->Threads(15)->UseRealTime()->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
