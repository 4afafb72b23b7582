#include "files/virtualfilesystem.h"
#include "gfx_shaderbuilder.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

TEST(ShaderBuilder, CommonIndentOfNonBlankLinesIsRemoved)
{
    struct SCase
    {
        const char* m_Name;
        std::string m_Block;
        std::string m_Stripped;
    };
    const SCase cases[] = {
        {"two tabs shared", "\t\ta;\n\t\t\tb;\n\t\tc;", "a;\n\tb;\nc;"},
        {"blank lines do not count", "\t\ta;\n\n   \n\t\tb;\n", "a;\n\n   \nb;\n"},
        {"a line without a tab", "\t\ta;\nb;\n\t\tc;", "\t\ta;\nb;\n\t\tc;"},
        {"spaces are no indentation", "    a;\n\tb;", "    a;\n\tb;"},
        {"only blank lines", "\n \t \n", "\n \t \n"},
        {"empty", "", ""},
        {"thirty tabs or more", std::string(30, '\t') + "a;\n" + std::string(31, '\t') + "b;",
         std::string(30, '\t') + "a;\n" + std::string(31, '\t') + "b;"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(StripCommonIndent(c.m_Block), c.m_Stripped) << c.m_Name;
}

TEST(ShaderBuilder, BannersAndDefineLines)
{
    std::string source;
    AppendSectionBanner(source, "Vertex Structs");
    EXPECT_EQ(source, "\n\n// === Vertex Structs === \n\n");
    source.clear();
    for (int32_t stage : {0, 1, 2, 3, -1})
        AppendStageDefine(source, stage);
    EXPECT_EQ(source, "#define VERTEX_SHADER\n#define PIXEL_SHADER\n#define COMPUTE_SHADER\n");
    source.clear();
    CQelArray<std::string> defines;
    defines.Add("FLOWING_WATER");
    defines.Add("DEPTH 2");
    AppendEffectDefines(source, defines);
    EXPECT_EQ(source, "#define FLOWING_WATER\n#define DEPTH 2\n");
}

class ShaderDefineFiles : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CMountedFolderTest::SetUp());
        ClearGLSLDefineFilesCache();
        ClearHLSLDefineFilesCache();
    }
    void TearDown() override
    {
        ClearGLSLDefineFilesCache();
        ClearHLSLDefineFilesCache();
        CMountedFolderTest::TearDown();
    }
};

TEST_F(ShaderDefineFiles, FilesAppendTheirTextUpToAZeroByte)
{
    m_Dir.WriteFile("empty.fxh", "");
    m_Dir.WriteFile("zero.fxh", std::string("#define A 1\0#define B 2", 23));
    std::string target = "x";
    EXPECT_TRUE(LoadShaderDefineFile("empty.fxh", target));
    EXPECT_EQ(target, "x");
    EXPECT_TRUE(LoadShaderDefineFile("zero.fxh", target));
    EXPECT_EQ(target, "x#define A 1\n");
    EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty()) << m_Log.Dump();
    EXPECT_FALSE(LoadShaderDefineFile("absent.fxh", target));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed to load Macros/Defines at: absent.fxh"), 1) << m_Log.Dump();
}

TEST_F(ShaderDefineFiles, EachBackEndReadsItsFilesOnceUntilEmptied)
{
    m_Dir.WriteFile("gfx/FX/ks/defines_glsl4.fxh", "#define GLSL 4");
    m_Dir.WriteFile("gfx/FX/ks/defines_hlsl_dx11.fxh", "#define HLSL 5");
    m_Dir.WriteFile("gfx/FX/ks/defines_common.fxh", "#define COMMON");
    // Fifteen first builds at once read the files once and all get the same text.
    std::vector<std::string> sources(15);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (size_t index = 0; index < sources.size(); ++index)
        threads.emplace_back([&, index] {
            ++ready;
            while (ready.load() < static_cast<int>(sources.size()))
                std::this_thread::yield();
            EXPECT_TRUE(AppendGLSLDefineFiles(sources[index]));
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& source : sources)
        EXPECT_EQ(source, "#define GLSL 4\n#define COMMON\n");
    std::string hlsl;
    EXPECT_TRUE(AppendHLSLDefineFiles(hlsl));
    EXPECT_EQ(hlsl, "#define HLSL 5\n#define COMMON\n");

    // Edited files are seen only after the cache was emptied.
    m_Dir.WriteFile("gfx/FX/ks/defines_glsl4.fxh", "#define GLSL 41");
    std::string cached;
    EXPECT_TRUE(AppendGLSLDefineFiles(cached));
    EXPECT_EQ(cached, sources[0]);
    ClearGLSLDefineFilesCache();
    std::string fresh;
    EXPECT_TRUE(AppendGLSLDefineFiles(fresh));
    EXPECT_EQ(fresh, "#define GLSL 41\n#define COMMON\n");
    // The other back end kept its own.
    std::string hlslAgain;
    EXPECT_TRUE(AppendHLSLDefineFiles(hlslAgain));
    EXPECT_EQ(hlslAgain, hlsl);
}

TEST_F(ShaderDefineFiles, AMissingFileFailsTheBuildAndKeepsWhatLoaded)
{
    m_Dir.WriteFile("gfx/FX/ks/defines_glsl4.fxh", "#define GLSL 4");
    std::string source;
    EXPECT_FALSE(AppendGLSLDefineFiles(source));
    EXPECT_EQ(source, "");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed to load Macros/Defines at: gfx/FX/ks/defines_common.fxh"), 1);
    // The cache holds text now, so it counts as filled until emptied.
    EXPECT_TRUE(AppendGLSLDefineFiles(source));
    EXPECT_EQ(source, "#define GLSL 4\n");
}
