// Loading a plain text save of about 20 MB: through the delimited file proxy, which the lexers read in place, beside
// the way the game state was loaded before it (the body copied out of the save into an array of its own, then its
// blocks counted and its statements read from the copy).
#include "containers/qel_array.h"
#include "files/file.h"
#include "marrun_save_format.h"
#include "parser/lexer.h"
#include "parser/persistent.h"
#include "parser/reader.h"
#include "parser/writer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

namespace
{
constexpr size_t kBodySize = 20u * 1000u * 1000u;

// The nested blocks of a unit, counted and summed so that reading is not optimised away.
struct SBenchState : public CPersistent
{
    struct SBlock : public CPersistent
    {
        SBenchState* m_Owner = nullptr;
        bool ReadMember(CReader& reader, int32_t key) override { return m_Owner->ReadMember(reader, key); }
    } m_Block;
    int64_t m_Sum = 0;
    int64_t m_Statements = 0;
    const std::string* m_Text = nullptr;

    SBenchState() { m_Block.m_Owner = this; }

    void WriteMembers(CWriter& writer) const override
    {
        if (writer.GetFile()->GetName() == "meta")
            writer.GetFile()->WriteString("date=\"450.1.1\"\nplayer=\"Vessan League\"\n");
        else
            writer.GetFile()->Write(m_Text->data(), m_Text->size());
    }

    bool ReadMember(CReader& reader, int32_t key) override
    {
        ++m_Statements;
        if (reader.GetValue().m_Type == SCRIPT_TOKEN_OPEN_BRACE)
            return m_Block.Read(reader);
        int32_t value = 0;
        if (reader.GetValue().m_Type == SCRIPT_TOKEN_NUMBER && reader.GetIntValue(value))
            m_Sum += value;
        return true;
    }
};

const std::string& SaveBytes()
{
    static const std::string save = [] {
        std::string body;
        body.reserve(kBodySize + 256);
        for (int32_t unit = 0; body.size() < kBodySize; ++unit)
        {
            body += "unit={\n\tid=" + std::to_string(unit) + "\n\tname=\"Regiment " + std::to_string(unit % 977) +
                    "\"\n\towner=VES\n\tstrength=" + std::to_string(unit % 1000) +
                    ".5\n\thistory={\n\t\tflags=" + std::to_string(unit * 7) + "\n\t\tvalue=3\n\t}\n}\n";
        }
        SBenchState state;
        state.m_Text = &body;
        CQelArray<uint8_t> bytes;
        CMemoryFile file(&bytes, FILE_MODE_TEXT, 1, false);
        file.SetName("bench.zarn");
        NSaveGameHelper::WriteSave(file, 0, "bench", state, 8, 5);
        return std::string(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize()));
    }();
    return save;
}

// The way before: the body from the header on copied into an array of its own and read from there.
bool LoadThroughCopy(CFile& file, const SSaveFileHeader& header, CPersistent& state)
{
    CQelArray<uint8_t> bytes;
    const int32_t start = header.m_HeaderOffset + SAVE_HEADER_SIZE;
    file.ReadRange(
        start, -1,
        [](void* user, const uint8_t* data, int32_t count) {
            auto* out = static_cast<CQelArray<uint8_t>*>(user);
            out->InsertRange(out->GetSize(), data, count);
            return true;
        },
        &bytes);
    CMemoryFile body(&bytes, FILE_MODE_TEXT, 0, false);
    int64_t depth = 0;
    {
        CTextLexer lexer(&body);
        while (lexer.NextToken())
        {
            const SScriptToken& token = lexer.GetCurrentToken();
            if (token.m_Quoted)
                continue;
            depth += token.m_Type == SCRIPT_TOKEN_OPEN_BRACE ? 1 : (token.m_Type == SCRIPT_TOKEN_CLOSE_BRACE ? -1 : 0);
        }
    }
    body.Rewind();
    if (depth != 0)
        return false;
    CTextLexer lexer(&body);
    CReader reader(&lexer, false);
    return reader.ReadBlock(&state);
}

template <bool kThroughProxy>
void BM_LoadPlainTextSave(benchmark::State& benchState)
{
    const std::string& save = SaveBytes();
    CQelArray<uint8_t> bytes;
    bytes.Assign(static_cast<int32_t>(save.size()), reinterpret_cast<const uint8_t*>(save.data()));
    int64_t statements = 0;
    for (auto _ : benchState)
    {
        CMemoryFile file(&bytes, FILE_MODE_TEXT, 0, false);
        file.SetName("bench.zarn");
        SSaveFileHeader header;
        NSaveGameHelper::ReadHeader(file, header);
        SBenchState state;
        const bool loaded =
            kThroughProxy ? NSaveGameHelper::ReadGameState(file, header, state) : LoadThroughCopy(file, header, state);
        if (!loaded)
            benchState.SkipWithError("the save did not load");
        statements = state.m_Statements;
        benchmark::DoNotOptimize(state.m_Sum);
    }
    benchState.SetBytesProcessed(static_cast<int64_t>(benchState.iterations()) * static_cast<int64_t>(save.size()));
    benchState.counters["statements"] = static_cast<double>(statements);
    benchState.counters["save_MB"] = static_cast<double>(save.size()) / 1e6;
}

BENCHMARK_TEMPLATE(BM_LoadPlainTextSave, false)->Name("LoadPlainTextSave/CopiedBody")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_LoadPlainTextSave, true)->Name("LoadPlainTextSave/ThroughProxy")->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
