// The game-state checksum sink over a large write, beside zlib's adler32 over the same bytes.
#include "files/file.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace
{
constexpr size_t kBytes = 64u << 20;
// Written in pieces of the size a writer hands over for a long line.
constexpr size_t kPiece = 4096;

const std::vector<uint8_t>& Input()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> result(kBytes);
        uint32_t x = 2463534242u;
        for (uint8_t& byte : result)
        {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            byte = static_cast<uint8_t>(x);
        }
        return result;
    }();
    return bytes;
}

void BM_ChecksumFile(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = Input();
    for (auto _ : state)
    {
        CChecksumFile file;
        for (size_t offset = 0; offset < bytes.size(); offset += kPiece)
            file.Write(bytes.data() + offset, kPiece);
        benchmark::DoNotOptimize(file.Checksum(0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}
BENCHMARK(BM_ChecksumFile)->Unit(benchmark::kMillisecond);

void BM_ZlibAdler32(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = Input();
    for (auto _ : state)
    {
        uLong sum = adler32(0L, Z_NULL, 0);
        for (size_t offset = 0; offset < bytes.size(); offset += kPiece)
            sum = adler32(sum, bytes.data() + offset, static_cast<uInt>(kPiece));
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}
BENCHMARK(BM_ZlibAdler32)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
