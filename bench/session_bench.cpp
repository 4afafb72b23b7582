// The session's Local road beside the bare write-and-read of the same command, and the file-transfer checksum beside
// zlib's Adler-32.
#include "files/file.h"
#include "marrun_command.h"
#include "marrun_file_transfer.h"
#include "marrun_session.h"
#include "parser/reader.h"
#include "parser/writer.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr int32_t kTokenSize = 47;
constexpr int32_t kTokenId = 11;

std::atomic<uint64_t> s_BenchExecuted{0};
std::atomic<int64_t> s_LastExecutedAt{0};

int64_t NowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A command of the size of a typical player action: two numbers of its own.
class CBenchCommand : public CMarrunCommandHelper<CBenchCommand, 10143>
{
public:
    CBenchCommand() : CMarrunCommandHelper(MARRUN_COMMAND_UNRESTRICTED) {}

    bool IsValid(std::string*) const override { return true; }
    void Execute() override
    {
        s_LastExecutedAt.store(NowNanoseconds());
        s_BenchExecuted.fetch_add(1);
    }
    void WriteFields(CWriter& writer) const override
    {
        writer.WriteKeyToken(kTokenSize);
        writer.WriteInt(m_Size);
        writer.WriteKeyToken(kTokenId);
        writer.WriteInt(m_Id);
    }
    bool ReadField(CReader& reader, int32_t key) override
    {
        if (key == kTokenSize)
            return reader.GetIntValue(m_Size);
        if (key == kTokenId)
            return reader.GetIntValue(m_Id);
        reader.ReportUnexpectedToken();
        return false;
    }

    int32_t m_Size = 12;
    int32_t m_Id = 345;
};
const SMarrunCommandRegistrar<CBenchCommand> s_BenchCommand;

// The session with the Local role: no transport, execution on.
CMarrunSession& LocalSession()
{
    static CMarrunSession* s_Session = [] {
        auto* session = new CMarrunSession();
        session->Init();
        session->SetExecuteCommands(true);
        return session;
    }();
    return *s_Session;
}

void WaitForExecuted(uint64_t count)
{
    while (s_BenchExecuted.load() < count)
        std::this_thread::yield();
}
}  // namespace

// What the Local road does with every command besides queueing: one write and one read of its package.
static void BM_CommandWriteReadRoundTrip(benchmark::State& state)
{
    CQelArray<uint8_t> bytes;
    CMemoryFile file(&bytes, FILE_MODE_RAW, 1, false);
    CWriter writer(&file);
    for (auto _ : state)
    {
        CBenchCommand* command = new CBenchCommand();
        file.Reopen(FILE_MODE_RAW, 1);
        WriteCommandPackage(writer, *command);
        delete command;
        file.SetPosition(0);
        CMarrunCommandBase* copy = ReadCommandPackage(file);
        benchmark::DoNotOptimize(copy);
        delete copy;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CommandWriteReadRoundTrip);

// Commands posted in batches and executed on the session thread.
static void BM_LocalRoleThroughput(benchmark::State& state)
{
    CMarrunSession& session = LocalSession();
    const int64_t batch = state.range(0);
    for (auto _ : state)
    {
        const uint64_t target = s_BenchExecuted.load() + static_cast<uint64_t>(batch);
        for (int64_t index = 0; index < batch; ++index)
            session.PostCommand(new CBenchCommand());
        WaitForExecuted(target);
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_LocalRoleThroughput)->Arg(1000)->UseRealTime();

// One command at a time from the posting thread to its execution; the counter is the median.
static void BM_LocalRolePostToExecuteLatency(benchmark::State& state)
{
    CMarrunSession& session = LocalSession();
    std::vector<double> latencies;
    for (auto _ : state)
    {
        const uint64_t target = s_BenchExecuted.load() + 1;
        const int64_t posted = NowNanoseconds();
        session.PostCommand(new CBenchCommand());
        WaitForExecuted(target);
        latencies.push_back(static_cast<double>(s_LastExecutedAt.load() - posted) / 1e6);
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies.empty() ? 0.0 : latencies[latencies.size() / 2];
}
BENCHMARK(BM_LocalRolePostToExecuteLatency)->Iterations(2000)->UseRealTime();

static std::vector<uint8_t> ChecksumInput(size_t size)
{
    std::mt19937 generator(11);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(generator());
    return bytes;
}

static void BM_FileTransferChecksum(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = ChecksumInput(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(FileTransferChecksum(bytes.data(), bytes.size()));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FileTransferChecksum)->Arg(32000)->Arg(1 << 20);

static void BM_ZlibAdler32(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = ChecksumInput(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(adler32(1, bytes.data(), static_cast<uInt>(bytes.size())));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ZlibAdler32)->Arg(32000)->Arg(1 << 20);

BENCHMARK_MAIN();
