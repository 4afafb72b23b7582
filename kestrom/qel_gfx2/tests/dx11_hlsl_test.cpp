// The HLSL builder: the declarations, registers and binding lists it writes, and, as an independent check of what
// the stand-in cannot compile, every source it builds for the shipped effects and the edge cases below passes the
// HLSL front end of glslangValidator.
#include "DX11/gfx_dx11_hlsl_builder.h"
#include "dx11_test_support.h"
#include "gfx_named_index.h"
#include "platform_child_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
const char kEdgeShader[] = R"(# Edge cases of the HLSL builder.
VertexStruct VS_INPUT
{
	float3 vPosition : POSITION;
	float2 vUV : TEXCOORD0;
}
VertexStruct VS_OUTPUT
{
	float4 vPosition : QEL_POSITION;
	float2 vUV : TEXCOORD0;
}
VertexStruct CS_INPUT
{
	uint3 vThread : SV_DispatchThreadID;
}
ConstantBuffer( 2 )
{
	float4x4 Transform;
	float4 vTints[4];
}
TextureSampler First
{
	Index = 0
	MinFilter = "point"
}
PixelShader =
{
	ConstantBuffer( QelConstantBuffer5 )
	{
		float fFade;
	}
	TextureSampler Second
	{
		Index = 1
		MinFilter = "point"
	}
	TextureSampler Third
	{
		Index = 2
		SampleModeU = "clamp"
	}
	TextureSampler Shadow
	{
		Index = 3
		SamplerType = "compare"
		CompareFunction = "less_equal"
	}
	TextureSampler Depth
	{
		Index = 4
		Multisampled = yes
	}
	Buffer Weights
	{
		Index = 0
		Type = "float4"
	}
	Buffer Counts
	{
		Index = 1
		Type = "uint"
	}
	Buffer Single
	{
		Index = 2
		Type = "float1"
	}
	Buffer Pairs
	{
		Index = 3
		Type = "int2"
	}
	MainCode ManyResources
	{
		Input = "VS_OUTPUT"
		Output = "QEL_COLOR"
		Code
		[[
			QEL_MAIN
			{
				float4 color = SampleTexture( First, Input.vUV ) + SampleTexture( Second, Input.vUV );
				color += SampleTexture( Third, Input.vUV ) * fFade;
				color.a *= SampleTextureCmp( Shadow, Input.vUV, 0.5 );
				color += LoadTextureMS( Depth, int2( Input.vPosition.xy ), 0 );
				color += Weights.Load( 0 ) + float( Counts.Load( 1 ) ) + Single.Load( 2 ) + float( Pairs.Load( 3 ).x );
				return color * Transform[0].x + vTints[1];
			}
		]]
	}
	MainCode WithoutPlaceholder
	{
		Input = "VS_OUTPUT"
		Output = "QEL_COLOR"
		Code [[ float4 main() : SV_Target { return 0; } ]]
	}
	MainCode WithoutOutput
	{
		Input = "VS_OUTPUT"
		Output = "PS_MISSING"
		Code [[ QEL_MAIN { return 0; } ]]
	}
}
VertexShader =
{
	MainCode Plain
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
	MainCode WithoutInput
	{
		Input = "VS_MISSING"
		Output = "VS_OUTPUT"
		Code [[ QEL_MAIN { return (VS_OUTPUT)0; } ]]
	}
}
ComputeShader =
{
	RWBuffer Written
	{
		Index = 0
	}
	MainCode Spread
	{
		Input = "CS_INPUT"
		Output = "void"
		NumThreads = { 8 4 1 }
		Code
		[[
			QEL_MAIN
			{
				Written[Input.vThread.x] = 1.0;
			}
		]]
	}
}
)";

class Dx11Hlsl : public CDx11Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CDx11Test::SetUp());
        m_File = LoadShaderFile("gfx/FX/edge.shader", kEdgeShader);
        ASSERT_TRUE(m_File) << m_Log.Dump();
    }
    void TearDown() override
    {
        m_File.Reset();
        CGfxShaderFile::RemoveFromCache("gfx/FX/edge.shader");
        CDx11Test::TearDown();
    }

    bool Build(int32_t stage, const std::string& mainCode, int32_t vendor = 1)
    {
        m_Context.m_Vendor = vendor;
        return BuildHLSLSource(m_Context, stage, m_File->m_Sections, mainCode, m_Defines);
    }

    const SGfxDX11BindingList& Bindings(EGfxDX11BindingGroup group) const
    {
        return m_Context.m_Bindings[static_cast<int32_t>(group)];
    }

    bool Has(const std::string& text) const { return m_Context.m_Source.find(text) != std::string::npos; }

    CQelPtr<CGfxShaderFile> m_File;
    SGfxHLSLBuilderContext m_Context;
    CQelArray<std::string> m_Defines;
};

std::vector<uint32_t> SlotsOf(const SGfxDX11BindingList& list)
{
    return std::vector<uint32_t>(list.m_Slots.begin(), list.m_Slots.end());
}

uint32_t Texture(int32_t offset)
{
    return static_cast<uint32_t>(g_QelTextureIndex.Get() + offset);
}

// The stage's source passes glslangValidator's HLSL front end; its messages otherwise.
std::string ValidateWithGlslang(const fs::path& folder, const std::string& name, int32_t stage,
                                const std::string& source)
{
    static const char* const kStages[] = {"vert", "frag", "comp"};
    const fs::path file = folder / (name + "." + kStages[stage] + ".hlsl");
    const fs::path output = folder / (name + "." + kStages[stage] + ".spv");
    WriteRealFile(file, source);
    std::error_code ignored;
    fs::remove(output, ignored);
    const std::string filePath = file.string();
    const std::string outputPath = output.string();
    const char* const argv[] = {
        "glslangValidator", "-D",   "-V", "-e", "main", "-S", kStages[stage], filePath.c_str(), "-o",
        outputPath.c_str(), nullptr};
    SPlatformChild child;
    if (!PlatformSpawnWithOutput(argv, child))
        return "glslangValidator could not be started (the package glslang-tools provides it)";
    std::string messages;
    std::string line;
    while (PlatformReadChildLine(child, 60000, line))
        messages += line + "\n";
    PlatformStopChild(child);
    if (messages.find("ERROR") != std::string::npos || !fs::exists(output))
        return messages.empty() ? std::string("no output written") : messages;
    return std::string();
}
}  // namespace

TEST_F(Dx11Hlsl, SectionsDefinesAndVendor)
{
    m_Defines.Add("FROM_EFFECT");
    ASSERT_TRUE(Build(1, "ManyResources")) << m_Log.Dump();
    const std::string& source = m_Context.m_Source;
    const char* const banners[] = {"Defines",    "HLSL Macros",     "Constant Buffers", "Samplers",    "Textures",
                                   "RWTextures", "Buffer Textures", "Vertex Structs",   "Shader Code", "Main Code"};
    size_t last = 0;
    for (const char* banner : banners)
    {
        const size_t at = source.find(std::string("\n\n// === ") + banner + " === \n\n");
        ASSERT_NE(at, std::string::npos) << banner;
        EXPECT_GT(at + 1, last) << banner;
        last = at + 1;
    }
    EXPECT_TRUE(Has("#define PIXEL_SHADER\n#define FROM_EFFECT\n#define VENDOR_NVIDIA\n")) << source;
    EXPECT_TRUE(Has("#define QEL_COLOR SV_Target")) << "the macro files follow";

    // vendor code, define
    struct SCase
    {
        int32_t m_Vendor;
        const char* m_Define;
    };
    const SCase vendors[] = {{0, "#define VENDOR_UNKNOWN\n"},
                             {2, "#define VENDOR_AMD\n"},
                             {3, "#define VENDOR_INTEL\n"},
                             {4, "#define VENDOR_MICROSOFT\n"},
                             {9, "#define VENDOR_UNKNOWN\n"}};
    for (const SCase& c : vendors)
    {
        ASSERT_TRUE(Build(0, "Plain", c.m_Vendor));
        EXPECT_TRUE(Has(std::string("#define VERTEX_SHADER\n#define FROM_EFFECT\n") + c.m_Define)) << c.m_Vendor;
    }
}

TEST_F(Dx11Hlsl, ResourcesTakeRegistersInDeclarationOrder)
{
    ASSERT_TRUE(Build(1, "ManyResources")) << m_Log.Dump();
    // Constant buffers: the file's, then the stage's, numbered by their place.
    EXPECT_TRUE(Has("cbuffer dx11_cb0 : register(b0)\n{\n\tfloat4x4 Transform;\n\tfloat4 vTints[4];\n}\n"));
    EXPECT_TRUE(Has("cbuffer dx11_cb1 : register(b1)\n{\n\tfloat fFade;\n}\n"));
    EXPECT_EQ(SlotsOf(Bindings(EGfxDX11BindingGroup::ConstantBuffers)),
              (std::vector<uint32_t>{static_cast<uint32_t>(g_QelConstantBufferIndex.Get() + 2),
                                     static_cast<uint32_t>(g_QelConstantBufferIndex.Get() + 5)}));

    // First and Second share their sampler; only First's slot enters the sampler list.
    EXPECT_TRUE(Has("SamplerState _sampler_0_ : register(s0);\n"));
    EXPECT_TRUE(Has("SamplerState _sampler_1_ : register(s1);\n"));
    EXPECT_TRUE(Has("SamplerComparisonState _sampler_2_ : register(s2);\n"));
    EXPECT_TRUE(Has("SamplerState _sampler_3_ : register(s3);\n"));
    EXPECT_FALSE(Has("_sampler_4_"));
    EXPECT_EQ(SlotsOf(Bindings(EGfxDX11BindingGroup::Samplers)),
              (std::vector<uint32_t>{Texture(0), Texture(2), Texture(3), Texture(4)}));
    EXPECT_TRUE(Has("Texture2D First_Texture : register(t0);\nstatic QelTextureSampler2D First = { First_Texture, "
                    "_sampler_0_ };\n"));
    EXPECT_TRUE(Has("Texture2D Second_Texture : register(t1);\nstatic QelTextureSampler2D Second = { Second_Texture, "
                    "_sampler_0_ };\n"));
    EXPECT_TRUE(Has("static QelTextureSampler2DCmp Shadow = { Shadow_Texture, _sampler_2_ };\n"));
    EXPECT_TRUE(Has("Texture2DMS<float4> Depth_Texture : register(t4);\nstatic QelTextureSampler2DMS Depth = { "
                    "Depth_Texture };\n"));
    EXPECT_EQ(SlotsOf(Bindings(EGfxDX11BindingGroup::Textures)),
              (std::vector<uint32_t>{Texture(0), Texture(1), Texture(2), Texture(3), Texture(4)}));

    // Buffer textures follow the textures' registers.
    EXPECT_TRUE(Has("QelBufferFloat4 Weights : register(t5);\n"));
    EXPECT_TRUE(Has("QelBufferUint Counts : register(t6);\n"));
    EXPECT_TRUE(Has("QelBufferFloat Single : register(t7);\n"));
    EXPECT_TRUE(Has("QelBufferInt2 Pairs : register(t8);\n"));
    EXPECT_EQ(Bindings(EGfxDX11BindingGroup::BufferTextures).m_FirstRegister, 5u);
    EXPECT_EQ(Bindings(EGfxDX11BindingGroup::BufferTextures).m_Slots.GetSize(), 4);

    EXPECT_TRUE(Has("struct VS_OUTPUT\n{\n\tfloat4 vPosition : QEL_POSITION;\n\tfloat2 vUV : TEXCOORD0;\n};\n"));
    EXPECT_TRUE(Has("float4 main( VS_OUTPUT Input ) : QEL_COLOR\n{\n")) << m_Context.m_Source;
    EXPECT_FALSE(Has("QEL_MAIN"));

    ASSERT_TRUE(Build(2, "Spread")) << m_Log.Dump();
    EXPECT_TRUE(Has("RWBuffer<float> Written : register(u0);\n"));
    // A compute main code needs no output structure.
    EXPECT_TRUE(Has("[numthreads(8, 4, 1)]\nvoid main( CS_INPUT Input )")) << m_Context.m_Source;
    EXPECT_EQ(SlotsOf(Bindings(EGfxDX11BindingGroup::RWTextures)),
              std::vector<uint32_t>{static_cast<uint32_t>(g_QelRWTextureIndex.Get())});
}

TEST_F(Dx11Hlsl, MissingPartsFailWithTheirMessage)
{
    struct SCase
    {
        int32_t m_Stage;
        const char* m_MainCode;
        const char* m_Message;
    };
    const SCase cases[] = {
        {1, "Nowhere", "Could not find main code 'Nowhere'"},
        {1, "WithoutPlaceholder", "Could not find 'QEL_MAIN' for 'WithoutPlaceholder'"},
        {1, "WithoutOutput", "Could not find output structure 'PS_MISSING' for 'WithoutOutput'"},
        {0, "WithoutInput", "Could not find input structure 'VS_MISSING' for 'WithoutInput'"},
        // A main code of another stage is not found for this one.
        {0, "ManyResources", "Could not find main code 'ManyResources'"},
    };
    for (const SCase& c : cases)
    {
        m_Log.Clear();
        EXPECT_FALSE(Build(c.m_Stage, c.m_MainCode)) << c.m_MainCode;
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, c.m_Message), 1) << m_Log.Dump();
    }
    // Without the macro files nothing after them is written, but every banner is.
    ClearHLSLDefineFilesCache();
    fs::remove(m_Dir.GetPath() / "gfx/FX/ks/defines_common.fxh");
    m_Log.Clear();
    EXPECT_FALSE(Build(1, "ManyResources"));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed to load Macros/Defines at: gfx/FX/ks/defines_common.fxh"), 1);
    EXPECT_TRUE(Has("// === Main Code === "));
    EXPECT_FALSE(Has("cbuffer"));
    EXPECT_FALSE(Has("main("));
}

TEST_F(Dx11Hlsl, EveryStageOfTheEdgeCasesPassesGlslang)
{
    struct SCase
    {
        int32_t m_Stage;
        const char* m_MainCode;
    };
    for (const SCase& c : {SCase{0, "Plain"}, SCase{1, "ManyResources"}, SCase{2, "Spread"}})
    {
        ASSERT_TRUE(Build(c.m_Stage, c.m_MainCode)) << m_Log.Dump();
        EXPECT_EQ(ValidateWithGlslang(m_Dir.GetPath(), c.m_MainCode, c.m_Stage, m_Context.m_Source), "")
            << m_Context.m_Source;
    }
}

TEST_F(Dx11Hlsl, EveryShippedEffectBuildsAndPassesGlslang)
{
    // The data folders the program mounts at the root of its file system, copied here with their shader files.
    int32_t files = 0;
    for (const char* folder : {"kestrom/data", "marrun/data", "game"})
    {
        const fs::path root = Dx11RepositoryRoot() / folder;
        if (!fs::exists(root / "gfx/FX"))
            continue;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / "gfx/FX"))
        {
            const std::string extension = entry.path().extension().string();
            if (extension != ".shader" && extension != ".fxh")
                continue;
            m_Dir.WriteFile(fs::relative(entry.path(), root).generic_string(), ReadRealFile(entry.path()));
            files += extension == ".shader" ? 1 : 0;
        }
    }
    ASSERT_GT(files, 0);
    int32_t stages = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_Dir.GetPath() / "gfx/FX"))
    {
        if (entry.path().extension() != ".shader")
            continue;
        const std::string path = fs::relative(entry.path(), m_Dir.GetPath()).generic_string();
        CQelPtr<CGfxShaderFile> file = CGfxShaderFile::GetOrLoad(path, false);
        ASSERT_TRUE(file) << path << m_Log.Dump();
        for (const SGfxShaderFileEffect& effect : file->m_Effects)
        {
            const std::string* names[] = {&effect.m_VertexShader, &effect.m_PixelShader, &effect.m_ComputeShader};
            for (int32_t stage = 0; stage < 3; ++stage)
            {
                if (names[stage]->empty())
                    continue;
                m_Context.m_Vendor = static_cast<int32_t>(EGfxVendor::NVIDIA);
                ASSERT_TRUE(BuildHLSLSource(m_Context, stage, file->m_Sections, *names[stage], effect.m_Defines))
                    << path << " " << effect.m_Name << m_Log.Dump();
                EXPECT_EQ(ValidateWithGlslang(m_Dir.GetPath(), effect.m_Name, stage, m_Context.m_Source), "")
                    << path << " " << effect.m_Name << "\n"
                    << m_Context.m_Source;
                ++stages;
            }
        }
        CGfxShaderFile::RemoveFromCache(path);
    }
    EXPECT_GT(stages, 0);
    EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty()) << m_Log.Dump();
}

TEST_F(Dx11Hlsl, TheMasterContextMakesTheNextBuildReadTheMacroFilesAgain)
{
    ASSERT_TRUE(Build(0, "Plain"));
    EXPECT_FALSE(Has("EDITED_MACRO"));
    const std::string original = ReadRealFile(m_Dir.GetPath() / "gfx/FX/ks/defines_common.fxh");
    m_Dir.WriteFile("gfx/FX/ks/defines_common.fxh", original + "#define EDITED_MACRO 1\n");
    ASSERT_TRUE(Build(0, "Plain"));
    EXPECT_FALSE(Has("EDITED_MACRO")) << "read once, kept";
    CGfxDX11MasterContext master;
    master.ClearShaderDefinesCache();
    ASSERT_TRUE(Build(0, "Plain"));
    EXPECT_TRUE(Has("#define EDITED_MACRO 1\n"));
}
