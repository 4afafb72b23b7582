// Writing a large archive entry with deflate level 5, beside zlib's raw deflate alone over the same bytes: the
// archive's own cost (reading pieces, CRC, writing into the file object) should stay small.
#include "containers/qel_array.h"
#include "files/file.h"
#include "files/qel_zip.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr size_t kEntrySize = 64u * 1024 * 1024;
constexpr int kLevel = 5;

// Save-game-like text: repeated keys with varying numbers, so that deflate has real work to do.
const CQelArray<uint8_t>& EntryBytes()
{
    static const CQelArray<uint8_t> bytes = [] {
        std::mt19937 generator(2024);
        std::string text;
        text.reserve(kEntrySize + 256);
        while (text.size() < kEntrySize)
        {
            text += "province=" + std::to_string(generator() % 5000) + " { owner=" + std::to_string(generator() % 900) +
                    " pops=" + std::to_string(generator() % 100000) +
                    " progress=" + std::to_string(generator() % 1000) + "." + std::to_string(generator() % 1000) +
                    " }\n";
        }
        CQelArray<uint8_t> result;
        result.Resize(static_cast<int32_t>(kEntrySize));
        std::memcpy(result.GetData(), text.data(), kEntrySize);
        return result;
    }();
    return bytes;
}

void BM_ZipAddFileDeflate(benchmark::State& state)
{
    CQelArray<uint8_t> source = EntryBytes();
    size_t archiveSize = 0;
    for (auto _ : state)
    {
        CQelArray<uint8_t> archiveBytes;
        CMemoryFile archiveFile(&archiveBytes, FILE_MODE_RAW, 1, false);
        CMemoryFile sourceFile(&source, FILE_MODE_RAW, 0, false);
        CZipArchive archive(archiveFile);
        if (!archive.AddFile(sourceFile, "gamestate", ZIP_METHOD_DEFLATE, kLevel) || !archive.WriteCentralDirectory())
        {
            state.SkipWithError("AddFile failed");
            break;
        }
        archiveSize = static_cast<size_t>(archiveBytes.GetSize());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kEntrySize);
    state.counters["archive_bytes"] = static_cast<double>(archiveSize);
}

void BM_ZlibRawDeflate(benchmark::State& state)
{
    const CQelArray<uint8_t>& source = EntryBytes();
    std::vector<uint8_t> output(deflateBound(nullptr, kEntrySize) + 1024);
    size_t compressedSize = 0;
    for (auto _ : state)
    {
        z_stream stream{};
        deflateInit2(&stream, kLevel, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
        stream.next_in = const_cast<uint8_t*>(source.GetData());
        stream.avail_in = static_cast<uInt>(kEntrySize);
        stream.next_out = output.data();
        stream.avail_out = static_cast<uInt>(output.size());
        if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        {
            state.SkipWithError("deflate failed");
        }
        compressedSize = stream.total_out;
        deflateEnd(&stream);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kEntrySize);
    state.counters["compressed_bytes"] = static_cast<double>(compressedSize);
}
}  // namespace

BENCHMARK(BM_ZipAddFileDeflate)->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK(BM_ZlibRawDeflate)->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK_MAIN();
