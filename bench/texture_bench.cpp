// Decoding TGA (plain and run-length) and uncompressed DDS pictures of 1024 x 1024 with our decoders beside
// FreeImage_LoadFromMemory on the same bytes, and saving a screenshot as PNG through the virtual file system beside
// FreeImage called directly on a file.
#include "files/virtualfilesystem.h"
#include "gfx_texture_loader.h"
#include "gfx_texture_saver.h"

#include <benchmark/benchmark.h>

#include <FreeImage.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kSide = 1024;

// A picture of flat bands with a little noise, as painted interface art is: long runs and short ones.
std::vector<uint8_t> MakePixels()
{
    std::vector<uint8_t> pixels(static_cast<size_t>(kSide) * kSide * 4);
    uint32_t random = 12345;
    for (uint32_t y = 0; y < kSide; ++y)
    {
        for (uint32_t x = 0; x < kSide; ++x)
        {
            uint8_t* pixel = &pixels[(static_cast<size_t>(y) * kSide + x) * 4];
            random = random * 1664525u + 1013904223u;
            const bool noisy = ((x / 64 + y / 32) % 3) == 0;
            pixel[0] = static_cast<uint8_t>(noisy ? random >> 24 : x / 64 * 16);
            pixel[1] = static_cast<uint8_t>(y / 32 * 8);
            pixel[2] = static_cast<uint8_t>(noisy ? random >> 16 : 200);
            pixel[3] = 255;
        }
    }
    return pixels;
}

void Put16(std::string& bytes, uint16_t value)
{
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>(value >> 8);
}

void Put32(std::string& bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((value >> shift) & 0xFF);
}

// A 32-bit TGA with the bottom-left origin most writers use, plain or run-length encoded.
std::string MakeTga(bool runLength)
{
    const std::vector<uint8_t> pixels = MakePixels();
    std::string bytes(2, '\0');
    bytes += static_cast<char>(runLength ? 10 : 2);
    bytes += std::string(9, '\0');
    Put16(bytes, kSide);
    Put16(bytes, kSide);
    bytes += static_cast<char>(32);
    bytes += static_cast<char>(0x08);
    for (uint32_t row = 0; row < kSide; ++row)
    {
        const uint8_t* line = &pixels[static_cast<size_t>(kSide - 1 - row) * kSide * 4];
        if (!runLength)
        {
            bytes.append(reinterpret_cast<const char*>(line), kSide * 4);
            continue;
        }
        uint32_t x = 0;
        while (x < kSide)
        {
            uint32_t run = 1;
            while (x + run < kSide && run < 128 && std::equal(line + x * 4, line + x * 4 + 4, line + (x + run) * 4))
                ++run;
            if (run > 1)
            {
                bytes += static_cast<char>(0x80 | (run - 1));
                bytes.append(reinterpret_cast<const char*>(line + x * 4), 4);
                x += run;
                continue;
            }
            uint32_t raw = 1;
            while (x + raw < kSide && raw < 128 &&
                   !std::equal(line + (x + raw) * 4, line + (x + raw) * 4 + 4, line + (x + raw - 1) * 4))
                ++raw;
            bytes += static_cast<char>(raw - 1);
            bytes.append(reinterpret_cast<const char*>(line + x * 4), raw * 4);
            x += raw;
        }
    }
    return bytes;
}

std::string MakeDds()
{
    std::string bytes = "DDS ";
    Put32(bytes, 124);
    Put32(bytes, 0x100F);
    Put32(bytes, kSide);
    Put32(bytes, kSide);
    Put32(bytes, kSide * 4);
    Put32(bytes, 0);
    Put32(bytes, 1);
    bytes += std::string(44, '\0');
    Put32(bytes, 32);
    Put32(bytes, 0x41);
    Put32(bytes, 0);
    Put32(bytes, 32);
    for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u})
        Put32(bytes, mask);
    Put32(bytes, 0x1000);
    bytes += std::string(16, '\0');
    const std::vector<uint8_t> pixels = MakePixels();
    bytes.append(reinterpret_cast<const char*>(pixels.data()), pixels.size());
    return bytes;
}

const std::string& Picture(int which)
{
    static const std::string plain = MakeTga(false);
    static const std::string runLength = MakeTga(true);
    static const std::string dds = MakeDds();
    return which == 0 ? plain : which == 1 ? runLength : dds;
}

void OurDecoder(benchmark::State& state)
{
    const std::string& bytes = Picture(static_cast<int>(state.range(0)));
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (auto _ : state)
    {
        SGfxTextureLoadData image;
        std::string message;
        const bool decoded = state.range(0) == 2 ? DecodeDds(image, data, bytes.size(), 0)
                                                 : DecodeTga(image, data, bytes.size(), message);
        if (!decoded)
            state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(image.m_SubImages.GetData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 4);
}

void FreeImageDecoder(benchmark::State& state)
{
    const std::string& bytes = Picture(static_cast<int>(state.range(0)));
    const FREE_IMAGE_FORMAT type = state.range(0) == 2 ? FIF_DDS : FIF_TARGA;
    for (auto _ : state)
    {
        FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                                static_cast<DWORD>(bytes.size()));
        FIBITMAP* bitmap = FreeImage_LoadFromMemory(type, memory, 0);
        if (!bitmap)
            state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(bitmap);
        FreeImage_Unload(bitmap);
        FreeImage_CloseMemory(memory);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 4);
}

// Saving: the user folder is a temporary folder; the same 1024 x 1024 screenshot of four-byte pixels each time.
struct SSaveSetup
{
    SSaveSetup()
    {
        m_Folder = std::filesystem::temp_directory_path() / ("dravik_texture_bench_" + std::to_string(std::rand()));
        std::filesystem::create_directories(m_Folder);
        InitVirtualFileSystem(nullptr, false);
        VfsSetUserDir(m_Folder.string().c_str());
        m_Pixels = MakePixels();
    }
    ~SSaveSetup()
    {
        VfsShutdown();
        std::filesystem::remove_all(m_Folder);
    }
    std::filesystem::path m_Folder;
    std::vector<uint8_t> m_Pixels;
};

SSaveSetup& GetSaveSetup()
{
    static SSaveSetup setup;
    return setup;
}

void SavePngThroughVfs(benchmark::State& state)
{
    SSaveSetup& setup = GetSaveSetup();
    SGfxImageSaveDescription description;
    description.m_Width = kSide;
    description.m_Height = kSide;
    description.m_BitsPerPixel = 32;
    description.m_FileType = EGfxImageFileType::Png;
    description.m_Format = EGfxFormat::B8G8R8A8_UNORM;
    for (auto _ : state)
    {
        if (!SaveImageToFile("screenshots/bench.png", setup.m_Pixels.data(), kSide * 4, description))
            state.SkipWithError("not saved");
    }
}

// FreeImage on its own: the same pixels as a 24-bit bitmap, saved to a file.
void SavePngWithFreeImage(benchmark::State& state)
{
    SSaveSetup& setup = GetSaveSetup();
    const std::string path = (setup.m_Folder / "freeimage.png").string();
    for (auto _ : state)
    {
        std::vector<uint8_t> rows(static_cast<size_t>(kSide) * kSide * 3);
        for (size_t pixel = 0; pixel < static_cast<size_t>(kSide) * kSide; ++pixel)
        {
            rows[pixel * 3] = setup.m_Pixels[pixel * 4];
            rows[pixel * 3 + 1] = setup.m_Pixels[pixel * 4 + 1];
            rows[pixel * 3 + 2] = setup.m_Pixels[pixel * 4 + 2];
        }
        FIBITMAP* bitmap =
            FreeImage_ConvertFromRawBits(rows.data(), kSide, kSide, kSide * 3, 24, 0xFF0000, 0x00FF00, 0x0000FF, TRUE);
        if (!FreeImage_Save(FIF_PNG, bitmap, path.c_str(), 0))
            state.SkipWithError("not saved");
        FreeImage_Unload(bitmap);
    }
}
}  // namespace

BENCHMARK(OurDecoder)->Arg(0)->Arg(1)->Arg(2)->ArgName("plain_tga_rle_tga_dds")->Unit(benchmark::kMicrosecond);
BENCHMARK(FreeImageDecoder)->Arg(0)->Arg(1)->Arg(2)->ArgName("plain_tga_rle_tga_dds")->Unit(benchmark::kMicrosecond);
BENCHMARK(SavePngThroughVfs)->Unit(benchmark::kMillisecond);
BENCHMARK(SavePngWithFreeImage)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    FreeImage_Initialise(FALSE);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FreeImage_DeInitialise();
    return 0;
}
