// Shader states of the Direct3D 11 back end and the compile step through the disk cache of compiled shaders, in a
// temporary user folder.
#include "DX11/gfx_dx11_hlsl_builder.h"
#include "DX11/gfx_dx11_shaderstate.h"
#include "dx11_test_support.h"
#include "gfx_shader_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace NDx11Standin;

namespace
{
const char kShader[] = R"(VertexStruct VS_INPUT
{
	float3 vPosition : POSITION;
	float2 vUV : TEXCOORD0;
}
VertexStruct VS_OUTPUT
{
	float4 vPosition : QEL_POSITION;
	float2 vUV : TEXCOORD0;
}
ConstantBuffer( 0 )
{
	float4x4 Transform;
}
VertexShader =
{
	MainCode Vertex
	{
		Input = "VS_INPUT"
		Output = "VS_OUTPUT"
		Code
		[[
			QEL_MAIN
			{
				VS_OUTPUT Out;
				Out.vPosition = mul( Transform, float4( Input.vPosition, 1.0 ) );
				Out.vUV = Input.vUV;
				return Out;
			}
		]]
	}
}
PixelShader =
{
	TextureSampler Picture
	{
		Index = 1
	}
	MainCode Plain
	{
		Input = "VS_OUTPUT"
		Output = "QEL_COLOR"
		Code
		[[
			QEL_MAIN
			{
				return SampleTexture( Picture, Input.vUV );
			}
		]]
	}
	MainCode Broken
	{
		Input = "VS_OUTPUT"
		Output = "QEL_COLOR"
		Code
		[[
			QEL_MAIN
			{
				return NOT_A_FUNCTION( Input.vUV );
			}
		]]
	}
	MainCode FarSlot
	{
		Input = "VS_OUTPUT"
		Output = "QEL_COLOR"
		TextureSampler Faraway
		{
			Index = 70
		}
		Code [[ QEL_MAIN { return SampleTexture( Faraway, Input.vUV ); } ]]
	}
}
)";

class Dx11Shaders : public CDx11Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CDx11Test::SetUp());
        ASSERT_TRUE(StartDevice()) << m_Log.Dump();
        m_File = LoadShaderFile("gfx/FX/test.shader", kShader);
        ASSERT_TRUE(m_File) << m_Log.Dump();
    }
    void TearDown() override
    {
        m_File.Reset();
        CGfxShaderFile::RemoveFromCache("gfx/FX/test.shader");
        CDx11Test::TearDown();
    }

    SGfxCreateShaderStateProperties Properties(const char* vertex, const char* pixel) const
    {
        static const SGfxVertexInputLayout kLayout[] = {
            {.m_Offset = 0, .m_Format = EGfxFormat::R32G32B32_FLOAT, .m_Semantic = 0},
            {.m_Offset = 12, .m_Format = EGfxFormat::R32G32_FLOAT, .m_Semantic = 2},
        };
        SGfxCreateShaderStateProperties properties(&m_File->m_Sections, kLayout, 2);
        properties.m_ShaderFileSerial = m_File->m_Serial;
        properties.m_VertexShader = vertex;
        properties.m_PixelShader = pixel;
        return properties;
    }

    // The source the back end builds for the stage.
    std::string SourceOf(int32_t stage, const char* mainCode) const
    {
        SGfxHLSLBuilderContext context;
        context.m_Vendor = m_Device->GetCapabilities().m_Vendor;
        EXPECT_TRUE(BuildHLSLSource(context, stage, m_File->m_Sections, mainCode, CQelArray<std::string>()));
        return context.m_Source;
    }

    fs::path EntryPath(const std::string& profile, const std::string& source, uint32_t flags, const char* suffix) const
    {
        return m_Dir.GetPath() / "shadercache/dx11" / profile /
               (BuildShaderCacheKey(source.data(), static_cast<int32_t>(source.size()), flags) + suffix);
    }

    CQelPtr<CGfxShaderFile> m_File;
};
}  // namespace

TEST_F(Dx11Shaders, ShaderStatesCompileEveryNamedStageOnceAndKeepItsBindings)
{
    CQelPtr<CGfxShaderState> state = m_Device->GetShaderState(Properties("Vertex", "Plain"));
    ASSERT_TRUE(state) << m_Log.Dump();
    const CGfxDX11ShaderState& dx11 = *static_cast<CGfxDX11ShaderState*>(state.Get());
    ASSERT_TRUE(dx11.m_Shaders[0] && dx11.m_Shaders[1]);
    EXPECT_FALSE(dx11.m_Shaders[2]);
    EXPECT_EQ(dx11.m_Shaders[0]->m_Native->GetKind(), EObjectKind::VertexShader);
    EXPECT_EQ(dx11.m_Shaders[1]->m_Native->GetKind(), EObjectKind::PixelShader);
    EXPECT_TRUE(dx11.m_Shaders[1]->m_Bytecode.IsEmpty()) << "only vertex shaders keep their bytecode";
    ASSERT_TRUE(dx11.m_InputLayout);
    EXPECT_EQ(dx11.m_InputLayout->GetElements()[1].m_SemanticName, "TEXCOORD");
    EXPECT_EQ(dx11.GetBindings(EGfxDX11BindingGroup::ConstantBuffers, 0).m_Slots.GetSize(), 1);
    EXPECT_EQ(dx11.GetBindings(EGfxDX11BindingGroup::Textures, 1).m_Slots.GetSize(), 1);
    EXPECT_EQ(dx11.GetBindings(EGfxDX11BindingGroup::Samplers, 1).m_Slots.GetSize(), 1);
    EXPECT_EQ(dx11.GetBindings(EGfxDX11BindingGroup::Textures, 0).m_Slots.GetSize(), 0);
    EXPECT_EQ(GetCompileCount(), 2);

    // The compiled bytes and the source they came from are stored per profile.
    const std::string vertexSource = SourceOf(0, "Vertex");
    EXPECT_EQ(ReadRealFile(EntryPath("vs_5_0", vertexSource, 0, ".scache")), vertexSource);
    const std::string bytecode = ReadRealFile(EntryPath("vs_5_0", vertexSource, 0, ".bin"));
    EXPECT_EQ(GetBytecodeProfile(bytecode.data(), bytecode.size()), "vs_5_0");
    EXPECT_TRUE(fs::exists(EntryPath("ps_5_0", SourceOf(1, "Plain"), 0, ".bin")));

    // Another state with the same vertex stage and no pixel stage shares the compiled vertex shader.
    CQelPtr<CGfxShaderState> vertexOnly = m_Device->GetShaderState(Properties("Vertex", ""));
    ASSERT_TRUE(vertexOnly);
    const CGfxDX11ShaderState& second = *static_cast<CGfxDX11ShaderState*>(vertexOnly.Get());
    EXPECT_EQ(second.m_Shaders[0].Get(), dx11.m_Shaders[0].Get());
    EXPECT_FALSE(second.m_Shaders[1]);
    EXPECT_EQ(GetCompileCount(), 2);
    EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty()) << m_Log.Dump();
}

TEST_F(Dx11Shaders, FailuresOfEachStepAreLogged)
{
    MarkSourceBad("NOT_A_FUNCTION");
    EXPECT_FALSE(m_Device->GetShaderState(Properties("Vertex", "Broken")));
    const std::string source = SourceOf(1, "Broken");
    const size_t at = source.find("NOT_A_FUNCTION");
    const int32_t line = 1 + static_cast<int32_t>(std::count(source.begin(), source.begin() + at, '\n'));
    const std::string message = "memory(" + std::to_string(line) + ",";
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Compile error:\n " + message), 1) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed getting shader for Broken"), 1);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed creating shader state"), 1);
    // The source that failed is written beside the cache entries; the message names its line.
    EXPECT_EQ(ReadRealFile(EntryPath("ps_5_0", source, 0, "_Error.shader")), source);
    EXPECT_FALSE(fs::exists(EntryPath("ps_5_0", source, 0, ".scache")));
    const std::vector<std::string> errors = m_Log.GetTexts(LOG_KESTROM_ERROR);
    const auto compileError = std::find_if(
        errors.begin(), errors.end(), [](const std::string& text) { return text.rfind("Compile error:", 0) == 0; });
    ASSERT_NE(compileError, errors.end());
    EXPECT_EQ(ParseCompilerErrorLine(compileError->c_str()), line);

    struct SCase
    {
        const char* m_Pixel;
        const char* m_Inject;
        const char* m_Message;
    };
    const SCase cases[] = {
        {"Missing", nullptr, "Failed creating HLSL code for Missing"},
        {"Plain", "CreatePixelShader", "Failed creating shader\n"},
        {"FarSlot", nullptr, "binds textures at slot"},
    };
    for (const SCase& c : cases)
    {
        m_Log.Clear();
        if (c.m_Inject)
            InjectResult(c.m_Inject, E_FAIL);
        EXPECT_FALSE(m_Device->GetShaderState(Properties("Vertex", c.m_Pixel))) << c.m_Pixel;
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, c.m_Message), 1) << m_Log.Dump();
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed creating shader state"), 1) << c.m_Pixel;
    }
    // A failed input layout leaves a usable state without one.
    m_Log.Clear();
    InjectResult("CreateInputLayout", E_FAIL);
    CQelPtr<CGfxShaderState> state = m_Device->GetShaderState(Properties("Vertex", "Plain"));
    ASSERT_TRUE(state) << m_Log.Dump();
    EXPECT_FALSE(static_cast<CGfxDX11ShaderState*>(state.Get())->m_InputLayout);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "D3D error (kestrom/qel_gfx2/DX11/gfx_dx11_shaderstate:"), 1);
}

TEST_F(Dx11Shaders, TooManyBindingsInOneStageAreRefused)
{
    std::string text = kShader;
    std::string buffers;
    // With the file's own constant buffer, 15 in the compute stage.
    for (int32_t index = 0; index < 14; ++index)
        buffers += "ConstantBuffer( QelConstantBuffer" + std::to_string(index) + " )\n{\n\tfloat4 v" +
                   std::to_string(index) + ";\n}\n";
    text += "ComputeShader =\n{\n" + buffers +
            "MainCode Crowded\n{\nInput = \"VS_INPUT\"\nOutput = \"void\"\nNumThreads = { 1 1 1 }\nCode [[ QEL_MAIN "
            "{ } ]]\n}\n}\n";
    m_File = LoadShaderFile("gfx/FX/crowded.shader", text);
    ASSERT_TRUE(m_File) << m_Log.Dump();
    ASSERT_EQ(m_File->m_Sections[EGfxShaderSection::Compute].m_MainCodes.GetSize(), 1)
        << m_File->m_Sections[EGfxShaderSection::Compute].m_ConstantBuffers.GetSize() << " "
        << m_File->m_Sections[EGfxShaderSection::Common].m_MainCodes.GetSize() << m_Log.Dump();
    SGfxCreateShaderStateProperties properties = Properties("", "");
    properties.m_ComputeShader = "Crowded";
    EXPECT_FALSE(m_Device->GetShaderState(properties));
    EXPECT_EQ(
        m_Log.Count(LOG_KESTROM_ERROR, "'Crowded' binds 15 constant buffers in one stage; at most 14 can be bound"), 1)
        << m_Log.Dump();
}

TEST_F(Dx11Shaders, DiskCacheHitsStaleEntriesAndEntriesWithoutBytecode)
{
    const std::string source = SourceOf(0, "Vertex");
    const int32_t length = static_cast<int32_t>(source.size());
    auto compile = [&] {
        CQelPtr<CGfxShader> shader = m_BackEnd->CreateShader(source.data(), length, EGfxShaderStage::Vertex);
        EXPECT_TRUE(shader) << m_Log.Dump();
        return GetCompileCount();
    };
    const fs::path scache = EntryPath("vs_5_0", source, 0, ".scache");
    const fs::path bin = EntryPath("vs_5_0", source, 0, ".bin");
    EXPECT_EQ(compile(), 1);
    ASSERT_TRUE(fs::exists(scache) && fs::exists(bin));
    // An unchanged source under the same flags and profile is read, not compiled.
    EXPECT_EQ(compile(), 1);
    // A stored source that differs in one byte is a miss, and the entry is written again.
    std::string stale = source;
    stale[0] = stale[0] == 'x' ? 'y' : 'x';
    WriteRealFile(scache, stale);
    EXPECT_EQ(compile(), 2);
    EXPECT_EQ(ReadRealFile(scache), source);
    // A source without its bytecode, and bytecode that is empty, are misses too.
    fs::remove(bin);
    EXPECT_EQ(compile(), 3);
    EXPECT_TRUE(fs::exists(bin));
    WriteRealFile(bin, "");
    EXPECT_EQ(compile(), 4);
    EXPECT_FALSE(ReadRealFile(bin).empty());
    EXPECT_EQ(compile(), 4);
}

TEST_F(Dx11Shaders, ProfilesFollowTheFeatureLevelAndFlagsNameTheEntry)
{
    struct SProfile
    {
        int32_t m_Level;
        const char* m_Vertex;
        const char* m_Pixel;
        const char* m_Compute;
    };
    const SProfile profiles[] = {
        {FEATURE_LEVEL_9_1, "vs_4_0_level_9_1", "ps_4_0_level_9_1", ""},
        {FEATURE_LEVEL_9_2, "vs_4_0_level_9_1", "ps_4_0_level_9_1", ""},
        {FEATURE_LEVEL_9_3, "vs_4_0_level_9_3", "ps_4_0_level_9_3", ""},
        {FEATURE_LEVEL_10_0, "vs_4_0", "ps_4_0", "cs_4_0"},
        {FEATURE_LEVEL_10_1, "vs_4_1", "ps_4_1", "cs_4_1"},
        {FEATURE_LEVEL_11_0, "vs_5_0", "ps_5_0", "cs_5_0"},
        {FEATURE_LEVEL_11_1, "vs_5_1", "ps_5_1", "cs_5_1"},
        {0xc000, "", "", ""},
    };
    for (const SProfile& p : profiles)
    {
        EXPECT_EQ(GetShaderProfileName(p.m_Level, 0), p.m_Vertex) << std::hex << p.m_Level;
        EXPECT_EQ(GetShaderProfileName(p.m_Level, 1), p.m_Pixel) << std::hex << p.m_Level;
        EXPECT_EQ(GetShaderProfileName(p.m_Level, 2), p.m_Compute) << std::hex << p.m_Level;
    }
    EXPECT_EQ(GetShaderProfileName(FEATURE_LEVEL_11_0, 3), "");

    struct SCase
    {
        int32_t m_MaxLevel;
        bool m_Debug;
        bool m_Nsight;
        const char* m_Folder;
        const char* m_FlagDigits;
    };
    const SCase cases[] = {
        {FEATURE_LEVEL_9_3, false, false, "vs_4_0_level_9_3", "00000000"},
        {FEATURE_LEVEL_11_0, true, false, "vs_5_0", "10000000"},
        {FEATURE_LEVEL_11_0, false, true, "vs_5_0", "50400000"},
    };
    const std::string source = SourceOf(0, "Vertex");
    for (const SCase& c : cases)
    {
        StopDevice();
        SetMaxFeatureLevel(c.m_MaxLevel);
        ASSERT_TRUE(StartDevice(-1, c.m_Debug, c.m_Nsight)) << m_Log.Dump();
        CQelPtr<CGfxShader> shader =
            m_BackEnd->CreateShader(source.data(), static_cast<int32_t>(source.size()), EGfxShaderStage::Vertex);
        ASSERT_TRUE(shader) << c.m_Folder << m_Log.Dump();
        bool found = false;
        for (const fs::directory_entry& entry :
             fs::directory_iterator(m_Dir.GetPath() / "shadercache/dx11" / c.m_Folder))
            found = found || entry.path().filename().string().rfind(c.m_FlagDigits, 0) == 0;
        EXPECT_TRUE(found) << c.m_Folder << " " << c.m_FlagDigits;
    }
    // A device without compute shaders compiles none.
    StopDevice();
    SetMaxFeatureLevel(FEATURE_LEVEL_9_3);
    ASSERT_TRUE(StartDevice());
    m_Log.Clear();
    const std::string compute = "[numthreads(1, 1, 1)] void main() { }";
    EXPECT_FALSE(
        m_BackEnd->CreateShader(compute.data(), static_cast<int32_t>(compute.size()), EGfxShaderStage::Compute));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Compile error:"), 1) << m_Log.Dump();
}
