#include "files/virtualfilesystem.h"
#include "gfx_shader_cache.h"
#include "gfx_shaderfile.h"
#include "log/qel_log.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Shader-file fixtures: the folder holds "gfx/FX/..." as the game data would.
const fs::path kFixtures = fs::path(DRAVIK_TEST_DATA_DIR) / "shaders";
const fs::path kDumps = fs::path(DRAVIK_TEST_DATA_DIR) / "shader_dumps";

std::string Number(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
    return text;
}

std::string Flag(bool value)
{
    return value ? "yes" : "no";
}

std::string Members(const CQelArray<SGfxShaderVariable>& members, const std::string& indent)
{
    std::string text;
    for (const SGfxShaderVariable& member : members)
        text += indent + "[" + member.m_Directive + "|" + member.m_Type + "|" + member.m_Name + "|" +
                member.m_Semantic + "|" + member.m_ArraySize + "]\n";
    return text;
}

std::string Declarations(const CQelArray<SGfxTextureSampler>& samplers, const CQelArray<SGfxShaderBuffer>& rwBuffers,
                         const CQelArray<SGfxShaderBuffer>& buffers,
                         const CQelArray<SGfxConstantBufferDecl>& constantBuffers,
                         const CQelArray<SGfxVertexStruct>& vertexStructs, const std::string& indent)
{
    std::string text;
    for (const SGfxTextureSampler& sampler : samplers)
    {
        const SGfxSamplerProperties& s = sampler.m_Sampler;
        text += indent + "texturesampler " + sampler.m_Name + " ref=" + sampler.m_Ref +
                " slot=" + std::to_string(sampler.m_Slot) + " type=" + std::to_string(sampler.m_TextureType) +
                " file=" + sampler.m_File + " srgb=" + Flag(sampler.m_Srgb) +
                " multisampled=" + Flag(sampler.m_Multisampled) + "\n";
        text += indent + "  filters=" + std::to_string(s.m_MinFilter) + "," + std::to_string(s.m_MagFilter) + "," +
                std::to_string(s.m_MipFilter) + " lod=" + Number(s.m_MipLodBias) + "," + Number(s.m_MinLod) + "," +
                Number(s.m_MaxLod) + " anisotropy=" + std::to_string(s.m_MaxAnisotropy) +
                " address=" + std::to_string(s.m_AddressU) + "," + std::to_string(s.m_AddressV) + "," +
                std::to_string(s.m_AddressW) + " border=" + Number(s.m_BorderColor[0]) + "," +
                Number(s.m_BorderColor[1]) + "," + Number(s.m_BorderColor[2]) + "," + Number(s.m_BorderColor[3]) +
                " compare=" + std::to_string(s.m_ComparisonFunction) +
                " samplertype=" + std::to_string(s.m_SamplerType) + "\n";
    }
    for (const SGfxShaderBuffer& buffer : rwBuffers)
        text += indent + "rwbuffer " + buffer.m_Name + " first=" + buffer.m_First + " second=" + buffer.m_Second +
                " slot=" + std::to_string(buffer.m_Slot) + "\n";
    for (const SGfxShaderBuffer& buffer : buffers)
        text += indent + "buffer " + buffer.m_Name + " first=" + buffer.m_First + " second=" + buffer.m_Second +
                " slot=" + std::to_string(buffer.m_Slot) + "\n";
    for (const SGfxConstantBufferDecl& buffer : constantBuffers)
        text += indent + "constantbuffer name=" + buffer.m_Name + " slot=" + std::to_string(buffer.m_Slot) + "\n" +
                Members(buffer.m_Members, indent + "  ");
    for (const SGfxVertexStruct& vertexStruct : vertexStructs)
        text += indent + "vertexstruct " + vertexStruct.m_Name + "\n" + Members(vertexStruct.m_Members, indent + "  ");
    return text;
}

std::string BlendTarget(const SGfxRenderTargetBlendProperties& target)
{
    return "enable=" + Flag(target.m_BlendEnable) + " blend=" + std::to_string(target.m_SourceBlend) + "," +
           std::to_string(target.m_DestBlend) + "," + std::to_string(target.m_BlendOp) +
           " alpha=" + std::to_string(target.m_SourceBlendAlpha) + "," + std::to_string(target.m_DestBlendAlpha) + "," +
           std::to_string(target.m_BlendOpAlpha) + " mask=" + std::to_string(target.m_WriteMask);
}

std::string StencilFace(const SGfxStencilFaceProperties& face)
{
    return std::to_string(face.m_FailOp) + "," + std::to_string(face.m_DepthFailOp) + "," +
           std::to_string(face.m_PassOp) + "," + std::to_string(face.m_Func);
}

// Every record of the file as text, in list order.
std::string Dump(const CGfxShaderFile& file)
{
    std::string text;
    for (const std::string& name : file.m_IncludeNames)
        text += "include " + name + "\n";
    for (const std::string& path : file.m_ResolvedIncludes)
        text += "resolved " + path + "\n";
    const char* const kSections[] = {"common", "vertex", "pixel", "compute"};
    for (int32_t index = 0; index < GFX_SHADER_SECTION_COUNT; ++index)
    {
        const SGfxShaderStage& section = file.m_Sections.m_Sections[index];
        text += std::string("section ") + kSections[index] + "\n";
        text += Declarations(section.m_TextureSamplers, section.m_RWBuffers, section.m_Buffers,
                             section.m_ConstantBuffers, section.m_VertexStructs, "  ");
        for (const SGfxMainCode& mainCode : section.m_MainCodes)
        {
            text += "  maincode " + mainCode.m_Name + " input=" + mainCode.m_Input + " output=" + mainCode.m_Output +
                    " threads=" + std::to_string(mainCode.m_NumThreads[0]) + "," +
                    std::to_string(mainCode.m_NumThreads[1]) + "," + std::to_string(mainCode.m_NumThreads[2]) + "\n";
            text += Declarations(mainCode.m_TextureSamplers, mainCode.m_RWBuffers, mainCode.m_Buffers,
                                 mainCode.m_ConstantBuffers, mainCode.m_VertexStructs, "    ");
            text += "    code <<" + mainCode.m_Code + ">>\n";
        }
        text += "  code <<" + section.m_Code + ">>\n";
    }
    for (const SGfxShaderFileEffect& effect : file.m_Effects)
    {
        text += "effect " + effect.m_Name + " vertex=" + effect.m_VertexShader + " pixel=" + effect.m_PixelShader +
                " compute=" + effect.m_ComputeShader + " states=" + effect.m_BlendState + "," +
                effect.m_DepthStencilState + "," + effect.m_RasterizerState + " defines=";
        for (const std::string& define : effect.m_Defines)
            text += "[" + define + "]";
        text += "\n";
    }
    for (const SGfxShaderFileBlendState& state : file.m_BlendStates)
        text += "blendstate " + state.m_Name + " alphatocoverage=" + Flag(state.m_Properties.m_AlphaToCoverage) +
                " independent=" + Flag(state.m_Properties.m_IndependentBlend) + "\n  target0 " +
                BlendTarget(state.m_Properties.m_RenderTargets[0]) + "\n  target1 " +
                BlendTarget(state.m_Properties.m_RenderTargets[1]) + "\n";
    for (const SGfxShaderFileDepthStencilState& state : file.m_DepthStencilStates)
    {
        const SGfxDepthStencilStateProperties& p = state.m_Properties;
        text += "depthstencilstate " + state.m_Name + " depth=" + Flag(p.m_DepthEnable) + "," +
                Flag(p.m_DepthWriteEnable) + "," + std::to_string(p.m_DepthFunction) +
                " stencil=" + Flag(p.m_StencilEnable) + "," + std::to_string(p.m_StencilReadMask) + "," +
                std::to_string(p.m_StencilWriteMask) + " front=" + StencilFace(p.m_FrontFace) +
                " back=" + StencilFace(p.m_BackFace) + " ref=" + std::to_string(p.m_StencilRef) + "\n";
    }
    for (const SGfxShaderFileRasterizerState& state : file.m_RasterizerStates)
    {
        const SGfxRasterizerStateProperties& p = state.m_Properties;
        text += "rasterizerstate " + state.m_Name + " fill=" + std::to_string(p.m_FillMode) +
                " cull=" + std::to_string(p.m_CullMode) + " bias=" + std::to_string(p.m_DepthBias) + "," +
                Number(p.m_DepthBiasClamp) + "," + Number(p.m_SlopeScaledDepthBias) +
                " frontccw=" + Flag(p.m_FrontCounterClockwise) + " clip=" + Flag(p.m_DepthClip) +
                " scissor=" + Flag(p.m_Scissor) + " multisample=" + Flag(p.m_Multisample) + "\n";
    }
    return text;
}

class ShaderFiles : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MountTestContentFolder(kFixtures));
        for (const char* path : kCachedPaths)
            CGfxShaderFile::RemoveFromCache(path);
    }
    void TearDown() override
    {
        for (const char* path : kCachedPaths)
            CGfxShaderFile::RemoveFromCache(path);
        UnmountTestContent();
    }

    // The dump of the file and the log lines its loading wrote, against the golden file; with
    // DRAVIK_UPDATE_GOLDEN set the golden file is written instead.
    void ExpectGolden(const char* path, const char* golden)
    {
        m_Log.Clear();
        CQelPtr<CGfxShaderFile> file = CGfxShaderFile::GetOrLoad(path, false);
        ASSERT_TRUE(file) << path;
        std::string text = Dump(*file) + "log\n";
        for (const std::string& line : m_Log.GetTexts(LOG_KESTROM_ERROR))
            text += line;
        const fs::path goldenPath = kDumps / golden;
        if (std::getenv("DRAVIK_UPDATE_GOLDEN"))
            WriteRealFile(goldenPath, text);
        EXPECT_EQ(text, ReadRealFile(goldenPath)) << path;
    }

    static constexpr const char* kCachedPaths[] = {
        "gfx/FX/blocks.shader", "gfx/FX/blocks_common.fxh", "gfx/FX/cycle.shader", "gfx/FX/cycle_b.fxh",
        "gfx/FX/cycle_c.fxh",   "gfx/FX/cycle_absent.fxh",  "gfx/FX/edge.shader",  "gfx/FX/missing.shader"};
};
}  // namespace

TEST_F(ShaderFiles, EveryBlockKindParsesAsTheGoldenDump)
{
    ExpectGolden("gfx/FX/blocks.shader", "blocks.txt");
}

TEST_F(ShaderFiles, IncludeCyclesMergeEachFileOnceInResolvedOrder)
{
    ExpectGolden("gfx/FX/cycle.shader", "cycle.txt");
    CQelPtr<CGfxShaderFile> file = CGfxShaderFile::GetOrLoad("gfx/FX/cycle.shader", false);
    ASSERT_TRUE(file);
    // The first resolved include's main code comes before the others and the file's own; the file's own blend
    // state comes before the included ones.
    const SGfxMainCode* shared = file->FindMainCode("SHARED", 0);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->m_Code, "from c ");
    ASSERT_TRUE(file->FindBlendState("shared"));
    EXPECT_EQ(file->FindBlendState("shared")->m_Properties.m_RenderTargets[0].m_DestBlend,
              static_cast<int32_t>(EGfxBlendFactor::SrcColor));
    EXPECT_TRUE(file->FindEffect("cycle"));
    EXPECT_FALSE(file->FindEffect("other"));
    EXPECT_FALSE(file->FindMainCode("missing", 1));
}

TEST_F(ShaderFiles, RefusedStatementsAreLoggedAndTheRestIsRead)
{
    ExpectGolden("gfx/FX/edge.shader", "edge.txt");
}

TEST_F(ShaderFiles, LookupsFindByNameInAnyCaseCommonSectionFirst)
{
    CQelPtr<CGfxShaderFile> file = CGfxShaderFile::GetOrLoad("gfx/FX/blocks.shader", false);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->FindMainCode("vertexmain", 0), &file->m_Sections[EGfxShaderSection::Vertex].m_MainCodes[0]);
    // A stage's main code is not found through another stage.
    EXPECT_FALSE(file->FindMainCode("VertexMain", 1));
    EXPECT_EQ(file->FindVertexStruct("vs_input", 2), &file->m_Sections[EGfxShaderSection::Common].m_VertexStructs[0]);
    const SGfxShaderFileEffect* plain = file->FindEffect("PLAIN");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->m_BlendState, "BlendState");
    EXPECT_EQ(plain->m_DepthStencilState, "DepthStencilState");
    EXPECT_EQ(plain->m_RasterizerState, "RasterizerState");
    EXPECT_TRUE(file->FindDepthStencilState("stencilmark"));
    EXPECT_TRUE(file->FindRasterizerState("WIRE"));
}

TEST_F(ShaderFiles, FilesAreSharedUntilTakenOutOfTheCache)
{
    EXPECT_FALSE(CGfxShaderFile::GetOrLoad("gfx/FX/missing.shader", false));
    EXPECT_FALSE(CGfxShaderFile::GetOrLoad("", false));
    EXPECT_TRUE(m_Log.GetText().empty()) << m_Log.Dump();

    CQelPtr<CGfxShaderFile> first = CGfxShaderFile::GetOrLoad("gfx/FX/blocks.shader", false);
    CQelPtr<CGfxShaderFile> again = CGfxShaderFile::GetOrLoad("gfx/FX/blocks.shader", false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Get(), again.Get());
    // Read as an include, the same path is the file as it stands, without its includes merged.
    CQelPtr<CGfxShaderFile> asInclude = CGfxShaderFile::GetOrLoad("gfx/FX/blocks.shader", true);
    ASSERT_TRUE(asInclude);
    EXPECT_NE(asInclude.Get(), first.Get());
    EXPECT_TRUE(asInclude->m_ResolvedIncludes.IsEmpty());
    EXPECT_EQ(first->m_ResolvedIncludes.GetSize(), 1);

    CGfxShaderFile::RemoveFromCache("gfx/FX/blocks.shader");
    CQelPtr<CGfxShaderFile> reread = CGfxShaderFile::GetOrLoad("gfx/FX/blocks.shader", false);
    ASSERT_TRUE(reread);
    EXPECT_NE(reread.Get(), first.Get());
    EXPECT_GT(reread->m_Serial, first->m_Serial);
    // The holder of the old file keeps a whole file.
    EXPECT_EQ(first->m_Effects.GetSize(), 2);
}

TEST_F(ShaderFiles, FifteenThreadsReadANewFileOnce)
{
    std::vector<CQelPtr<CGfxShaderFile>> files(15);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (size_t index = 0; index < files.size(); ++index)
        threads.emplace_back([&, index] {
            ++ready;
            while (ready.load() < static_cast<int>(files.size()))
                std::this_thread::yield();
            files[index] = CGfxShaderFile::GetOrLoad("gfx/FX/cycle.shader", false);
        });
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_TRUE(files[0]);
    for (const CQelPtr<CGfxShaderFile>& file : files)
        EXPECT_EQ(file.Get(), files[0].Get());
    // One read: the missing include is reported once.
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Shader include file 'gfx/FX/cycle_absent.fxh' not loaded"), 1)
        << m_Log.Dump();
}

TEST(ShaderErrors, CompilerMessagesGiveTheirLine)
{
    struct SCase
    {
        const char* m_Message;
        int32_t m_Line;
    };
    const SCase cases[] = {
        {"C:\\shaders\\water(42,7): error X3004: undeclared identifier", 42},
        {"water.hlsl(3,1-5): error X3000: syntax error", 3},
        {"memory(12,4): warning X3206: implicit truncation", 0},
        {"(5,2) something: error here", 5},
        {"no position: error X1: bad", 0},
        {"water(17): error X2: no column", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(ParseCompilerErrorLine(c.m_Message), c.m_Line) << (c.m_Message ? c.m_Message : "(null)");
}

TEST(ShaderErrors, TheFailedSourceIsDumpedAndOpenedOnlyWhenWritten)
{
    CScopedRecordingLogger log;
    CScopedTempDir folder("dravik_error_shader");
    ASSERT_TRUE(MountTestContentFolder(folder.GetPath()));
    ASSERT_TRUE(VfsSetUserDir(folder.GetPath().string().c_str()));
    // The editor copies the file it is given, named by the line, so that the test sees it start.
    const fs::path opened = folder.GetPath() / "opened";
    fs::create_directories(opened);
    log.GetLogger().SetEditorOpenFileFormat(("cp {FILE} \"" + opened.string() + "/line {LINE}.txt\"").c_str());

    const std::string source = "float4 main() : SV_Target { return undefined; }";
    const std::string key = BuildShaderCacheKey(source.c_str(), static_cast<int32_t>(source.size()), 5);
    WriteErrorShader("shadercache/dx11/ps_5_0/", source.c_str(), static_cast<int32_t>(source.size()), 5,
                     "memory(1,36): error X3004: undeclared identifier 'undefined'");
    EXPECT_EQ(ReadRealFile(folder.GetPath() / "shadercache/dx11/ps_5_0" / (key + "_Error.shader")), source);
    EXPECT_TRUE(WaitFor([&] { return ReadRealFile(opened / "line 1.txt") == source; }));

    // A folder that cannot be made (a file stands in its place): nothing written, no editor.
    WriteRealFile(folder.GetPath() / "blocked", "a file");
    WriteErrorShader("blocked/", source.c_str(), static_cast<int32_t>(source.size()), 5, "memory(9,1): error X1: bad");
    // A later dump that is written opens its editor; by then an editor of the first would have run too.
    WriteErrorShader("shadercache/", source.c_str(), static_cast<int32_t>(source.size()), 6,
                     "memory(2,1): error X1: bad");
    EXPECT_TRUE(WaitFor([&] { return ReadRealFile(opened / "line 2.txt") == source; }));
    EXPECT_FALSE(fs::exists(opened / "line 9.txt"));
    UnmountTestContent();
}
