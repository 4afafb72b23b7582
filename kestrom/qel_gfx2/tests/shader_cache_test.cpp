#include "files/qel_murmur_hash.h"
#include "files/virtualfilesystem.h"
#include "gfx_backend.h"
#include "gfx_shader_cache.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{
class ShaderDiskCache : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CMountedFolderTest::SetUp());
        ASSERT_TRUE(VfsSetUserDir(m_Dir.GetPath().string().c_str()));
    }

    static CQelArray<uint8_t> Bytes(const std::string& text)
    {
        CQelArray<uint8_t> bytes;
        bytes.InsertRange(0, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
        return bytes;
    }

    static std::string Text(const CQelArray<uint8_t>& bytes)
    {
        return std::string(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize()));
    }

    // The files of the folder, by name.
    std::vector<std::string> FilesIn(const std::string& folder) const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_Dir.GetPath() / folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    const std::string m_Folder = "shadercache/dx11/vs_5_0/";
    const std::string m_Source = "float4 main(float4 p : POSITION) : SV_Position { return p; }";
};

// Counts its compilations; a source holding "broken" does not compile.
class CCountingCompiler : public CGfxMasterContextShaderAPI
{
public:
    CQelPtr<CGfxShader> CreateShader(const char* source, int32_t length, EGfxShaderStage stage) override
    {
        ++m_Compiled;
        if (std::string(source, static_cast<size_t>(length)).find("broken") != std::string::npos)
            return CQelPtr<CGfxShader>();
        return CQelPtr<CGfxShader>(new CGfxShader(stage));
    }
    std::atomic<int> m_Compiled{0};
};
}  // namespace

TEST(ShaderCacheKey, ThreeGroupsOfEightDigitsLowestFirst)
{
    std::string text;
    AppendHex32LowNibbleFirst(text, 0x12AB);
    EXPECT_EQ(text, "BA210000");
    text.clear();
    for (uint32_t value : {0u, 0x64u, 0x1u})
        AppendHex32LowNibbleFirst(text, value);
    EXPECT_EQ(text, "000000004600000010000000");
    // The hash covers the text up to its first zero byte; the length is the one given.
    const std::string source("abc\0def", 7);
    std::string expected;
    AppendHex32LowNibbleFirst(expected, 3);
    AppendHex32LowNibbleFirst(expected, 7);
    AppendHex32LowNibbleFirst(expected, MurmurHash32("abc", 3));
    EXPECT_EQ(BuildShaderCacheKey(source.data(), 7, 3), expected);
}

TEST_F(ShaderDiskCache, AnEntryHitsOnlyWithItsExactSourceAndBytecode)
{
    const int32_t length = static_cast<int32_t>(m_Source.size());
    std::string key;
    CQelArray<uint8_t> bytecode;
    EXPECT_FALSE(ShaderCacheLookup(m_Folder, key, m_Source.c_str(), length, 9, bytecode));
    EXPECT_EQ(key, BuildShaderCacheKey(m_Source.c_str(), length, 9));

    ASSERT_TRUE(ShaderCacheStore(m_Folder + key, m_Source.c_str(), length, Bytes("DXBC compiled")));
    // Every file went to its own name; no temporary one is left.
    EXPECT_EQ(FilesIn(m_Folder), (std::vector<std::string>{key + ".bin", key + ".scache"}));
    EXPECT_TRUE(ShaderCacheLookup(m_Folder, key, m_Source.c_str(), length, 9, bytecode));
    EXPECT_EQ(Text(bytecode), "DXBC compiled");
    // Other flags are another key.
    EXPECT_FALSE(ShaderCacheLookup(m_Folder, key, m_Source.c_str(), length, 10, bytecode));

    // A stored source that differs in its first byte is a miss though the key matches.
    const fs::path stored = m_Dir.GetPath() / m_Folder / (BuildShaderCacheKey(m_Source.c_str(), length, 9) + ".scache");
    std::string changed = m_Source;
    changed[0] = 'F';
    WriteRealFile(stored, changed);
    EXPECT_FALSE(ShaderCacheLookup(m_Folder, key, m_Source.c_str(), length, 9, bytecode));

    // A source without its bytecode is a miss; the next store writes both.
    WriteRealFile(stored, m_Source);
    fs::remove(m_Dir.GetPath() / m_Folder / (key + ".bin"));
    EXPECT_FALSE(ShaderCacheLookup(m_Folder, key, m_Source.c_str(), length, 9, bytecode));
    ASSERT_TRUE(ShaderCacheStore(m_Folder + key, m_Source.c_str(), length, Bytes("DXBC again")));
    EXPECT_TRUE(ShaderCacheLookup(m_Folder, key, m_Source.c_str(), length, 9, bytecode));
    EXPECT_EQ(Text(bytecode), "DXBC again");
}

TEST_F(ShaderDiskCache, AStoreNeverLeavesBytecodeBesideASourceItDoesNotBelongTo)
{
    const int32_t length = static_cast<int32_t>(m_Source.size());
    std::string key = BuildShaderCacheKey(m_Source.c_str(), length, 0);
    ASSERT_TRUE(ShaderCacheStore(m_Folder + key, m_Source.c_str(), length, Bytes("old bytecode")));
    // A store of no bytecode takes the old bytecode away with the old source.
    ASSERT_TRUE(ShaderCacheStore(m_Folder + key, m_Source.c_str(), length, CQelArray<uint8_t>()));
    CQelArray<uint8_t> bytecode;
    EXPECT_FALSE(ShaderCacheLookup(m_Folder, key, m_Source.c_str(), length, 0, bytecode));
    EXPECT_EQ(FilesIn(m_Folder), (std::vector<std::string>{key + ".scache"}));

    // A store that cannot write its bytecode leaves no source behind: the entry is a miss.
    ASSERT_TRUE(ShaderCacheStore(m_Folder + key, m_Source.c_str(), length, Bytes("good bytecode")));
    fs::remove(m_Dir.GetPath() / m_Folder / (key + ".bin"));
    fs::create_directory(m_Dir.GetPath() / m_Folder / (key + ".bin"));
    EXPECT_FALSE(ShaderCacheStore(m_Folder + key, m_Source.c_str(), length, Bytes("new bytecode")));
    EXPECT_FALSE(fs::exists(m_Dir.GetPath() / m_Folder / (key + ".scache")));
    EXPECT_FALSE(ShaderCacheLookup(m_Folder, key, m_Source.c_str(), length, 0, bytecode));
}

TEST(ShaderMemoryCache, ThreadsAskingForOneNewSourceCompileItOnce)
{
    CGfxShaderCache cache;
    CCountingCompiler compiler;
    const std::string source = "void main() {}";
    std::vector<CQelPtr<CGfxShader>> shaders(15);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (size_t index = 0; index < shaders.size(); ++index)
        threads.emplace_back([&, index] {
            ++ready;
            while (ready.load() < static_cast<int>(shaders.size()))
                std::this_thread::yield();
            shaders[index] = GetOrCreateShader(cache, compiler, source.c_str(), static_cast<int32_t>(source.size()),
                                               EGfxShaderStage::Pixel);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(compiler.m_Compiled.load(), 1);
    ASSERT_TRUE(shaders[0]);
    EXPECT_EQ(shaders[0]->GetStage(), EGfxShaderStage::Pixel);
    for (const CQelPtr<CGfxShader>& shader : shaders)
        EXPECT_EQ(shader.Get(), shaders[0].Get());

    // Gone with its last holder, then compiled again; a source that fails is not cached.
    shaders.clear();
    EXPECT_EQ(cache.GetSize(), 0);
    EXPECT_TRUE(GetOrCreateShader(cache, compiler, source.c_str(), static_cast<int32_t>(source.size()),
                                  EGfxShaderStage::Pixel));
    EXPECT_EQ(compiler.m_Compiled.load(), 2);
    const std::string broken = "broken";
    EXPECT_FALSE(GetOrCreateShader(cache, compiler, broken.c_str(), 6, EGfxShaderStage::Vertex));
    EXPECT_FALSE(GetOrCreateShader(cache, compiler, broken.c_str(), 6, EGfxShaderStage::Vertex));
    EXPECT_EQ(compiler.m_Compiled.load(), 4);
    EXPECT_EQ(cache.GetInFlightCount(), 0);
}
