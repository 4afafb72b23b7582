// OpenGL shader states: compiling and linking an effect's generated stages, the binding tables the render context
// uses (uniform blocks, texture units, vertex attributes sorted by stream) and the vertex input it programs.
#include "OpenGL4/gfx_gl4_shaderstate.h"
#include "OpenGL4/gfx_gl4_states.h"
#include "gfx_named_index.h"
#include "gfx_shaderfile.h"
#include "gl4_test_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The elements out of stream order: colour 1 and the per-instance offset on stream 1, position and texture
// coordinate 0 on stream 0.
const SGfxVertexInputLayout kLayout[] = {
    {.m_Slot = 1, .m_Offset = 0, .m_Format = EGfxFormat::R8G8B8A8_UNORM, .m_Semantic = 1, .m_SemanticIndex = 1},
    {.m_Slot = 0, .m_Offset = 0, .m_Format = EGfxFormat::R32G32B32_FLOAT, .m_Semantic = 0},
    {.m_Slot = 1,
     .m_Offset = 4,
     .m_Format = EGfxFormat::R32G32B32A32_FLOAT,
     .m_Semantic = 2,
     .m_SemanticIndex = 3,
     .m_PerInstance = 1,
     .m_StepRate = 1},
    {.m_Slot = 0, .m_Offset = 12, .m_Format = EGfxFormat::R32G32_FLOAT, .m_Semantic = 2},
};

class Gl4ShaderState : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        CRecordingLoggerTest::SetUp();
        m_Gl = std::make_unique<CGl4TestDevice>();
    }
    void TearDown() override
    {
        m_File.Reset();
        m_Gl.reset();
        CRecordingLoggerTest::TearDown();
    }

    CQelPtr<CGfxShaderState> Create()
    {
        m_File = CGfxShaderFile::GetOrLoad("gfx/FX/gl4_state.shader", false);
        EXPECT_TRUE(m_File) << m_Log.Dump();
        if (!m_File)
            return CQelPtr<CGfxShaderState>();
        SGfxCreateShaderStateProperties properties(&m_File->m_Sections, kLayout, 4);
        properties.m_VertexShader = "StateVertex";
        properties.m_PixelShader = "StatePixel";
        return m_Gl->GetMaster().CreateShaderState(properties);
    }

    std::unique_ptr<CGl4TestDevice> m_Gl;
    CQelPtr<CGfxShaderFile> m_File;
};

TEST_F(Gl4ShaderState, BindsWhatTheProgramKeepsInListOrder)
{
    SKIP_WITHOUT_GL4(*m_Gl);
    CQelPtr<CGfxShaderState> created = Create();
    ASSERT_TRUE(created) << m_Log.Dump();
    const CGfxGL4ShaderState& state = static_cast<const CGfxGL4ShaderState&>(*created);
    EXPECT_TRUE(state.m_Shaders[0]);
    EXPECT_TRUE(state.m_Shaders[1]);
    EXPECT_FALSE(state.m_Shaders[2]);
    // Each block the program keeps takes the next binding point in list order (a driver may keep the unused one
    // of std140 layout).
    ASSERT_GE(state.m_ConstantBufferSlots.GetSize(), 1);
    EXPECT_EQ(state.m_ConstantBufferSlots[state.m_ConstantBufferSlots.GetSize() - 1],
              g_QelConstantBufferIndex.Get() + 1);
    for (int32_t point = 0; point < state.m_ConstantBufferSlots.GetSize(); ++point)
    {
        const std::string name = "ConstantBuffer" + std::to_string(state.m_ConstantBufferSlots[point]);
        GLint binding = -1;
        glGetActiveUniformBlockiv(state.m_Program, glGetUniformBlockIndex(state.m_Program, name.c_str()),
                                  GL_UNIFORM_BLOCK_BINDING, &binding);
        EXPECT_EQ(binding, point) << name;
    }
    // Textures from unit 0 in list order, the buffer texture after them.
    ASSERT_EQ(state.m_TextureUnits.GetSize(), 2);
    EXPECT_EQ(state.m_TextureUnits[0], 0);
    EXPECT_EQ(state.m_TextureUnits[1], 1);
    EXPECT_EQ(state.m_TextureSlots[1], g_QelTextureIndex.Get() + 1);
    ASSERT_EQ(state.m_BufferTextureUnits.GetSize(), 1);
    EXPECT_EQ(state.m_BufferTextureUnits[0], 2);
    // Stream 0 first, each stream's elements in layout order; texture coordinate 0 found without its digit.
    ASSERT_EQ(state.m_Attributes.GetSize(), 4);
    const int32_t streams[] = {0, 0, 1, 1};
    const int32_t offsets[] = {0, 12, 0, 4};
    const int32_t divisors[] = {0, 0, 0, 1};
    for (int32_t index = 0; index < 4; ++index)
    {
        EXPECT_EQ(state.m_Attributes[index].m_Stream, streams[index]) << index;
        EXPECT_EQ(state.m_Attributes[index].m_Offset, offsets[index]) << index;
        EXPECT_EQ(state.m_Attributes[index].m_Divisor, divisors[index]) << index;
        EXPECT_GE(state.m_Attributes[index].m_Location, 0) << index;
    }
    EXPECT_TRUE(state.m_Attributes[2].m_Normalized);
    EXPECT_EQ(state.m_Attributes[1].m_Components, 2);
}

TEST_F(Gl4ShaderState, AStartInstanceOffsetsPerInstanceAttributesOnce)
{
    SKIP_WITHOUT_GL4(*m_Gl);
    CQelPtr<CGfxShaderState> created = Create();
    ASSERT_TRUE(created) << m_Log.Dump();
    SGfxVertexBufferProperties properties;
    properties.m_Size = 1024;
    properties.m_Stride = 20;
    CQelPtr<CGfxVertexBuffer> vertices = m_Gl->GetDevice().CreateVertexBuffer(properties, nullptr, 0);
    properties.m_Stride = 32;
    CQelPtr<CGfxVertexBuffer> instances = m_Gl->GetDevice().CreateVertexBuffer(properties, nullptr, 0);
    const CGfxGL4ShaderState& state = static_cast<const CGfxGL4ShaderState&>(*created);
    void* pointer = nullptr;
    std::vector<const char*> second;
    m_Gl->OnRenderThread([&](CGfxRenderContext& context) {
        CGfxRenderContextInterface& gl = *context.GetBackEnd();
        CGfxVertexBuffer* streams[] = {vertices.Get(), instances.Get()};
        gl.SetVertexBuffers(0, streams, 2, nullptr, nullptr);
        gl.SetShaderState(created.Get());
        gl.SetPrimitiveTopology(static_cast<int32_t>(EGfxPrimitiveTopology::TriangleList), 0);
        gl.DrawInstanced(3, 1, 0, 5);
        glGetVertexAttribPointerv(static_cast<GLuint>(state.m_Attributes[3].m_Location), GL_VERTEX_ATTRIB_ARRAY_POINTER,
                                  &pointer);
        SetGL4CallRecorder(&second);
        gl.DrawInstanced(3, 1, 0, 5);
        SetGL4CallRecorder(nullptr);
        glFinish();
    });
    // 5 instances of 32 bytes past the element's own offset of 4.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), 5u * 32u + 4u);
    EXPECT_TRUE(second.empty()) << second.size() << " calls, the first " << (second.empty() ? "" : second[0]);
}

TEST_F(Gl4ShaderState, CompilerMessagesAreLoggedAsTheyAre)
{
    SKIP_WITHOUT_GL4(*m_Gl);
    CGfxGL4MasterContext& master = m_Gl->GetMaster();
    const std::string broken = "#version 410\nvoid main() { gl_Position = vec4(0.0) %d %s; }\n";
    EXPECT_FALSE(master.CreateShader(broken.c_str(), static_cast<int32_t>(broken.size()), EGfxShaderStage::Pixel));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed to compile GLSL Shader with the following errors: \n"), 1)
        << m_Log.Dump();
    // A compute stage is compiled as a vertex shader.
    const std::string vertex = "#version 410\nvoid main() { gl_Position = vec4(0.0); }\n";
    CQelPtr<CGfxShader> compute =
        master.CreateShader(vertex.c_str(), static_cast<int32_t>(vertex.size()), EGfxShaderStage::Compute);
    ASSERT_TRUE(compute);
    GLint kind = 0;
    glGetShaderiv(static_cast<CGfxGL4Shader*>(compute.Get())->m_Name, GL_SHADER_TYPE, &kind);
    EXPECT_EQ(kind, GL_VERTEX_SHADER);
}

TEST(Gl4Start, AWindowWithoutOpenGlGivesNoRenderer)
{
    CScopedRecordingLogger log;
    CScopedXvfb server("320x240x24");
    if (!server.IsRunning())
        GTEST_SKIP() << server.GetReason();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("plain", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr);
    {
        CGfxMasterContext device(new CGfxGL4MasterContext, GFX_RENDER_TYPE_OPENGL);
        SGfxDeviceSetup setup;
        setup.m_Window = window;
        EXPECT_FALSE(device.Init(setup));
        EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "Could not create an OpenGL 4.1 core context"), 1) << log.Dump();
        EXPECT_EQ(device.GetMainRenderContext(), nullptr);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
}
}  // namespace
