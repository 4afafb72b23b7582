// The GLSL sources the builder makes: the generated declarations and main of small shader files, and every effect of
// the shader files the project ships, each of whose sources glslangValidator must accept as GLSL 4.10.
#include "OpenGL4/gfx_gl4_glsl_builder.h"
#include "files/virtualfilesystem.h"
#include "gfx_shaderbuilder.h"
#include "gfx_shaderfile.h"
#include "platform_child_process.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
// glslangValidator's output for the file; false when it could not be started.
bool Validate(const std::string& path, std::string& output)
{
    const char* argv[] = {"glslangValidator", path.c_str(), nullptr};
    SPlatformChild child;
    if (!PlatformSpawnWithOutput(argv, child))
        return false;
    std::string line;
    while (PlatformReadChildLine(child, 60000, line))
        output += line + "\n";
    PlatformStopChild(child);
    return true;
}

const char kShader[] = R"(VertexStruct VS_INPUT
{
	float3 vPosition : POSITION;
	uint vIndex : qel_vertexid;
}
VertexStruct VS_OUTPUT
{
	float4 vPosition : QEL_POSITION;
	uint4 vFlags : FLAGS;
}
ConstantBuffer( 2 )
{
	float4 Tint;
	float4 Weights[3];
}
ConstantBuffer( NoSuchBuffer )
{
	float4 Never;
}
Buffer Data
{
	Type = "float4"
	Index = 0
}
TextureSampler Picture
{
	Index = 0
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
				Out.vPosition = float4( Input.vPosition, 1.0 );
				Out.vFlags = uint4( Input.vIndex, 0, 0, 0 );
				return Out;
			}
		]]
	}
	MainCode NoPlaceholder
	{
		Input = "VS_INPUT"
		Output = "VS_OUTPUT"
		Code [[ VS_OUTPUT main() { } ]]
	}
	MainCode MissingOutput
	{
		Input = "VS_INPUT"
		Output = "NO_SUCH_STRUCT"
		Code [[ QEL_MAIN { } ]]
	}
}
PixelShader =
{
	MainCode Pixel
	{
		Input = "VS_OUTPUT"
		Output = "QEL_COLOR"
		Code
		[[
			QEL_MAIN
			{
				return float4( 1.0, 0.0, 0.0, 1.0 );
			}
		]]
	}
}
)";

const char kDoubleBuffer[] = R"(VertexStruct VS_INPUT
{
	float3 vPosition : POSITION;
}
Buffer Wide
{
	Type = "double"
	Index = 1
}
VertexShader =
{
	MainCode Vertex
	{
		Input = "VS_INPUT"
		Output = "VS_INPUT"
		Code [[ QEL_MAIN { return Input; } ]]
	}
}
)";

class Gl4GlslBuilder : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        CMountedFolderTest::SetUp();
        m_Dir.WriteFile("gfx/FX/ks/defines_glsl4.fxh", "// glsl macros\n");
        m_Dir.WriteFile("gfx/FX/ks/defines_common.fxh", "// common macros\n");
        ClearGLSLDefineFilesCache();
    }
    void TearDown() override
    {
        ClearGLSLDefineFilesCache();
        CMountedFolderTest::TearDown();
    }

    CQelPtr<CGfxShaderFile> Load(const char* name, const char* text)
    {
        m_Dir.WriteFile(std::string("gfx/FX/") + name, text);
        CQelPtr<CGfxShaderFile> file = CGfxShaderFile::GetOrLoad(std::string("gfx/FX/") + name, false);
        EXPECT_TRUE(file) << m_Log.Dump();
        return file;
    }
};

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(Gl4GlslBuilder, WritesTheDeclarationsAndTheMainTheShaderFileAsksFor)
{
    CQelPtr<CGfxShaderFile> file = Load("builder.shader", kShader);
    ASSERT_TRUE(file);
    CQelArray<std::string> defines;
    defines.Add("FROM_EFFECT");
    std::string vertex;
    ASSERT_TRUE(BuildGLSLSource(vertex, 0, file->m_Sections, "Vertex", defines, true)) << m_Log.Dump();
    struct SExpectation
    {
        const char* m_Text;
        bool m_Present;
    };
    const SExpectation kVertex[] = {
        {"#version 410\n#define QEL_OPENGL\n#define QEL_OPENGL_4_1\n#define VERTEX_SHADER\n#define FROM_EFFECT\n",
         true},
        {"#define QEL_USE_CLIPCONTROL_WORKAROUND", false},
        {"// glsl macros\n", true},
        {"struct VS_INPUT\n{\n\tfloat3 vPosition;\n\tuint vIndex;\n}; \n", true},
        {"layout (std140) uniform ConstantBuffer", true},
        {"\tfloat4 Weights[3];\n", true},
        {"Never", false},
        {"uniform QelTextureSampler2D Picture;\n", true},
        {"uniform QelBufferFloat4  Data;\n", true},
        {"VS_OUTPUT glsl_main( VS_INPUT Input )", true},
        // Vertex inputs have no location; the vertex id is GL's own.
        {"in float3 IN_POSITION; \n", true},
        {"IN_QEL_VERTEXID", false},
        {"\tInput.vIndex = gl_VertexID; \n", true},
        {"layout(location = 0) out float4 VAR_QEL_POSITION; \n", true},
        {"layout(location = 1) flat out uint4 VAR_FLAGS; \n", true},
        {"\tOutput.vPosition.y *= -1.0; // Flip clipspace since OpenGL is \"upside down\"\n\tgl_Position = "
         "Output.vPosition; \n",
         true},
    };
    for (const SExpectation& e : kVertex)
        EXPECT_EQ(Contains(vertex, e.m_Text), e.m_Present) << e.m_Text << "\n--- in ---\n" << vertex;

    std::string pixel;
    ASSERT_TRUE(BuildGLSLSource(pixel, 1, file->m_Sections, "Pixel", CQelArray<std::string>(), false));
    EXPECT_TRUE(Contains(pixel, "#define QEL_USE_CLIPCONTROL_WORKAROUND\n"));
    EXPECT_TRUE(Contains(pixel, "#define PIXEL_SHADER\n"));
    EXPECT_EQ(CountOf(pixel, " out "), 1u) << pixel;
    EXPECT_TRUE(Contains(pixel, "layout(location = 0) out vec4 PSOutput0; \n"));
    EXPECT_TRUE(Contains(pixel, "float4 glsl_main( VS_OUTPUT Input )"));
    EXPECT_TRUE(Contains(pixel, "\tPSOutput0 = Output; \n"));
    EXPECT_TRUE(Contains(pixel, "layout(location = 1) flat in uint4 VAR_FLAGS; \n")) << pixel;
    EXPECT_TRUE(Contains(pixel, "\tInput.vPosition = gl_FragCoord; \n"));
}

TEST_F(Gl4GlslBuilder, RefusesWhatItCannotWrite)
{
    CQelPtr<CGfxShaderFile> file = Load("builder.shader", kShader);
    CQelPtr<CGfxShaderFile> wide = Load("wide.shader", kDoubleBuffer);
    ASSERT_TRUE(file && wide);
    struct SCase
    {
        const CGfxShaderFile* m_File;
        int32_t m_Stage;
        const char* m_MainCode;
        const char* m_Message;
    };
    const SCase kCases[] = {
        {file.Get(), 0, "NoPlaceholder", "Could not find 'QEL_MAIN' for 'NoPlaceholder'"},
        {file.Get(), 0, "MissingOutput", "Could not find output structure 'NO_SUCH_STRUCT' for 'MissingOutput'"},
        {file.Get(), 0, "NoSuchMain", "Could not find main code 'NoSuchMain'"},
        {file.Get(), 1, "Vertex", "Could not find main code 'Vertex'"},
        // A buffer of an element type GLSL cannot read fails without a line of its own.
        {wide.Get(), 0, "Vertex", nullptr},
    };
    for (const SCase& c : kCases)
    {
        m_Log.Clear();
        std::string source;
        EXPECT_FALSE(
            BuildGLSLSource(source, c.m_Stage, c.m_File->m_Sections, c.m_MainCode, CQelArray<std::string>(), true))
            << c.m_MainCode;
        if (c.m_Message)
        {
            EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, c.m_Message), 1) << c.m_MainCode << m_Log.Dump();
        }
    }
    EXPECT_EQ(MakeGLSLVariableName("var", "TexCoord0"), "VAR_TEXCOORD0");
    EXPECT_TRUE(IsGLSLIntegerType("uint2"));
    EXPECT_TRUE(IsGLSLIntegerType("int"));
    EXPECT_FALSE(IsGLSLIntegerType("float4"));
}

// Every shader file of the engine, the shared library and these tests, every effect, both stages.
TEST(Gl4ShippedShaders, EveryGeneratedSourceIsValidGlsl)
{
    CScopedRecordingLogger log;
    CScopedTempDir scratch("dravik_glsl");
    const std::filesystem::path root = std::filesystem::path(DRAVIK_TEST_DATA_DIR) / "../../../..";
    const std::filesystem::path folders[] = {root / "kestrom/data", root / "marrun/data",
                                             std::filesystem::path(DRAVIK_TEST_DATA_DIR) / "gl4"};
    ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
    std::vector<std::string> mounted;
    for (const std::filesystem::path& folder : folders)
        mounted.push_back(folder.lexically_normal().string());
    std::vector<const char*> paths;
    for (const std::string& folder : mounted)
        paths.push_back(folder.c_str());
    MountArchives(paths.data(), static_cast<int>(paths.size()));
    ClearGLSLDefineFilesCache();
    // The validator is silent on success: a broken source shows that it runs and reports.
    std::string broken;
    if (!Validate(scratch.WriteFile("broken.vert", "#version 410\nvoid main() { nothing }\n").string(), broken))
        GTEST_SKIP() << "glslangValidator is not installed";
    ASSERT_TRUE(Contains(broken, "ERROR")) << broken;
    int32_t sources = 0;
    for (const std::filesystem::path& folder : folders)
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        {
            if (entry.path().extension() != ".shader")
                continue;
            const std::string path = entry.path().lexically_relative(folder).generic_string();
            CQelPtr<CGfxShaderFile> file = CGfxShaderFile::GetOrLoad(path, false);
            ASSERT_TRUE(file) << path;
            for (const SGfxShaderFileEffect& effect : file->m_Effects)
            {
                const std::string* mainCodes[2] = {&effect.m_VertexShader, &effect.m_PixelShader};
                const char* extensions[2] = {"vert", "frag"};
                for (int32_t stage = 0; stage < 2; ++stage)
                {
                    if (mainCodes[stage]->empty())
                        continue;
                    std::string source;
                    ASSERT_TRUE(
                        BuildGLSLSource(source, stage, file->m_Sections, *mainCodes[stage], effect.m_Defines, true))
                        << path << " " << effect.m_Name << log.Dump();
                    const std::string name = "source" + std::to_string(sources++) + "." + extensions[stage];
                    const std::string sourcePath = scratch.WriteFile(name, source).string();
                    std::string output;
                    ASSERT_TRUE(Validate(sourcePath, output));
                    EXPECT_FALSE(Contains(output, "ERROR"))
                        << path << " " << effect.m_Name << " stage " << stage << "\n"
                        << output << "\n"
                        << source;
                }
            }
        }
    }
    ClearGLSLDefineFilesCache();
    VfsShutdown();
    // The engine's blit and GUI effects, the load screen's and the tests' own.
    EXPECT_GE(sources, 12);
}
}  // namespace
