// MD5 and Base64 throughput beside OpenSSL's EVP MD5 and EVP_EncodeBlock.
#include "files/qel_md5.h"
#include "text/qel_base_encoding.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <cstdint>
#include <vector>

namespace
{
std::vector<unsigned char> MakeInput(size_t size)
{
    std::vector<unsigned char> bytes(size);
    uint32_t state = 12345;
    for (unsigned char& byte : bytes)
    {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
}

void BM_Md5Qel(benchmark::State& state)
{
    const std::vector<unsigned char> input = MakeInput(static_cast<size_t>(state.range(0)));
    char hex[33];
    for (auto _ : state)
    {
        MD5 digest;
        digest.update(input.data(), static_cast<uint32_t>(input.size()));
        digest.finalize();
        benchmark::DoNotOptimize(digest.hex_digest(hex));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Md5OpenSsl(benchmark::State& state)
{
    const std::vector<unsigned char> input = MakeInput(static_cast<size_t>(state.range(0)));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const EVP_MD* md5 = EVP_md5();
    for (auto _ : state)
    {
        EVP_DigestInit_ex(context, md5, nullptr);
        EVP_DigestUpdate(context, input.data(), input.size());
        EVP_DigestFinal_ex(context, digest, &digestLength);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(context);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Base64EncodeQel(benchmark::State& state)
{
    const std::vector<unsigned char> input = MakeInput(static_cast<size_t>(state.range(0)));
    std::vector<char> output((input.size() + 2) / 3 * 4 + 1);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Base64Encode(output.data(), input.data(), static_cast<int>(input.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Base64EncodeOpenSsl(benchmark::State& state)
{
    const std::vector<unsigned char> input = MakeInput(static_cast<size_t>(state.range(0)));
    std::vector<unsigned char> output((input.size() + 2) / 3 * 4 + 1);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(EVP_EncodeBlock(output.data(), input.data(), static_cast<int>(input.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Base64DecodeQel(benchmark::State& state)
{
    const std::vector<unsigned char> input = MakeInput(static_cast<size_t>(state.range(0)));
    std::vector<char> text((input.size() + 2) / 3 * 4);
    const int textLength = Base64Encode(text.data(), input.data(), static_cast<int>(input.size()));
    std::vector<unsigned char> output(static_cast<size_t>(Base64DecodedSize(static_cast<uint32_t>(textLength))));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Base64Decode(output.data(), text.data(), static_cast<uint32_t>(textLength)));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Base64DecodeOpenSsl(benchmark::State& state)
{
    const std::vector<unsigned char> input = MakeInput(static_cast<size_t>(state.range(0)));
    std::vector<unsigned char> text((input.size() + 2) / 3 * 4 + 1);
    const int textLength = EVP_EncodeBlock(text.data(), input.data(), static_cast<int>(input.size()));
    std::vector<unsigned char> output(text.size());
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(EVP_DecodeBlock(output.data(), text.data(), textLength));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
}  // namespace

BENCHMARK(BM_Md5Qel)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Md5OpenSsl)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Base64EncodeQel)->Arg(48)->Arg(4095)->Arg(1 << 20);
BENCHMARK(BM_Base64EncodeOpenSsl)->Arg(48)->Arg(4095)->Arg(1 << 20);
BENCHMARK(BM_Base64DecodeQel)->Arg(4095)->Arg(1 << 20);
BENCHMARK(BM_Base64DecodeOpenSsl)->Arg(4095)->Arg(1 << 20);

BENCHMARK_MAIN();
