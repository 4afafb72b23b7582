// CPU time to submit one frame of 2,000 textured quads (two textures taking turns, one vertex buffer) through the
// engine's render context and the OpenGL 4 back end, beside the same frame issued as raw GL calls with one program
// and one vertex array. Both run in the same context on the render thread, on Mesa's software renderer; glFinish
// ends each frame outside the timed part. Run under an X server: xvfb-run -a -s "-screen 0 640x480x24" gl4_bench
#include "OpenGL4/gfx_gl4_buffers.h"
#include "OpenGL4/gfx_gl4_master_context.h"
#include "OpenGL4/gfx_gl4_states.h"
#include "OpenGL4/gfx_gl4_textures.h"
#include "files/virtualfilesystem.h"
#include "gfx_effect.h"
#include "gfx_master_context.h"
#include "gfx_named_index.h"
#include "gfx_render_context.h"

#include <benchmark/benchmark.h>

#include <GL/glew.h>
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kQuads = 2000;
constexpr int32_t kSide = 256;

struct SQuadVertex
{
    float m_X, m_Y, m_Z, m_U, m_V;
    uint8_t m_Color[4];
};

const SGfxVertexInputLayout kLayout[] = {
    {.m_Offset = 0, .m_Format = EGfxFormat::R32G32B32_FLOAT, .m_Semantic = 0},
    {.m_Offset = 12, .m_Format = EGfxFormat::R32G32_FLOAT, .m_Semantic = 2},
    {.m_Offset = 20, .m_Format = EGfxFormat::R8G8B8A8_UNORM, .m_Semantic = 1},
};

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

const char kRawVertex[] = R"(#version 410
layout (std140) uniform Constants { mat4 Transform; };
in vec3 Position;
in vec2 TexCoord;
in vec4 Color;
out vec2 VarTexCoord;
out vec4 VarColor;
void main()
{
    gl_Position = Transform * vec4(Position, 1.0);
    gl_Position.y *= -1.0;
    VarTexCoord = TexCoord;
    VarColor = Color;
}
)";
const char kRawPixel[] = R"(#version 410
uniform sampler2D Picture;
in vec2 VarTexCoord;
in vec4 VarColor;
layout(location = 0) out vec4 Result;
void main() { Result = texture(Picture, VarTexCoord) * VarColor; }
)";

// The device, its swap chain and the frame's resources, made once for both benchmarks.
struct SScene
{
    bool m_Ready = false;
    std::string m_Reason;
    SDL_Window* m_Window = nullptr;
    std::unique_ptr<CGfxMasterContext> m_Device;
    CQelPtr<CGfxSwapChain> m_SwapChain;
    CQelPtr<CGfxEffect> m_Effect;
    CQelPtr<CGfxVertexBuffer> m_Vertices;
    CQelPtr<CGfxTexture> m_Textures[2];
    CQelPtr<CGfxConstantBuffer> m_Constants;

    SScene()
    {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
        {
            m_Reason = std::string("no display: ") + SDL_GetError();
            return;
        }
        m_Window = SDL_CreateWindow("gl4 bench", 0, 0, kSide, kSide, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        const std::filesystem::path root = std::filesystem::path(__FILE__).parent_path().parent_path();
        const std::string engine = (root / "kestrom/data").string();
        const std::string shared = (root / "marrun/data").string();
        InitVirtualFileSystem(nullptr, false);
        const char* folders[] = {engine.c_str(), shared.c_str()};
        MountArchives(folders, 2);
        m_Device = std::make_unique<CGfxMasterContext>(new CGfxGL4MasterContext, GFX_RENDER_TYPE_OPENGL);
        SGfxDeviceSetup setup;
        setup.m_Window = m_Window;
        if (!m_Window || !m_Device->Init(setup))
        {
            m_Reason = "no OpenGL 4.1 core context";
            return;
        }
        SGfxSwapChainProperties chain;
        chain.m_Window = m_Window;
        chain.m_Width = kSide;
        chain.m_Height = kSide;
        m_SwapChain = m_Device->CreateSwapChain(chain);
        m_Device->SetMainSwapChain(m_SwapChain.Get());
        m_Effect =
            GetOrCreateEffectFromArray("gfx/FX/marrun/simple.shader", "Simple", kLayout, 3, CQelArray<std::string>());
        // Quads of 4 x 4 pixels in rows across the target.
        std::vector<SQuadVertex> vertices;
        for (int32_t quad = 0; quad < kQuads; ++quad)
        {
            const float left = -1.0f + (quad % 60) * (2.0f / 64.0f);
            const float top = 1.0f - (quad / 60) * (2.0f / 64.0f);
            const float size = 2.0f / 64.0f;
            vertices.push_back({left, top, 0.5f, 0, 0, {255, 255, 255, 255}});
            vertices.push_back({left + size, top, 0.5f, 1, 0, {255, 255, 255, 255}});
            vertices.push_back({left, top - size, 0.5f, 0, 1, {255, 255, 255, 255}});
            vertices.push_back({left + size, top - size, 0.5f, 1, 1, {255, 255, 255, 255}});
        }
        SGfxVertexBufferProperties properties;
        properties.m_Size = static_cast<int32_t>(vertices.size() * sizeof(SQuadVertex));
        properties.m_Stride = sizeof(SQuadVertex);
        m_Vertices = m_Device->CreateVertexBuffer(properties, vertices.data(), properties.m_Size);
        for (int32_t index = 0; index < 2; ++index)
        {
            std::vector<uint8_t> texels(16 * 16 * 4, static_cast<uint8_t>(80 + index * 100));
            SGfxPixelBufferProperties pixels;
            pixels.m_Width = 16;
            pixels.m_Height = 16;
            pixels.m_Format = EGfxFormat::R8G8B8A8_UNORM;
            SGfxPixelBufferData data{0, 0, nullptr, 16, 16, 1, static_cast<uint32_t>(texels.size()), texels.data()};
            m_Textures[index] =
                m_Device->CreateTextureFromPixels(pixels, &data, 1, SGfxTextureView(), "bench" + std::to_string(index));
        }
        SGfxConstantBufferProperties constants;
        constants.m_Size = sizeof(kIdentity);
        m_Constants = m_Device->CreateConstantBuffer(constants, kIdentity, sizeof(kIdentity));
        m_Ready = m_Effect && m_Vertices && m_Textures[0] && m_Textures[1] && m_Constants;
        if (!m_Ready)
            m_Reason = "the frame's resources could not be made";
    }

    ~SScene()
    {
        m_Constants.Reset();
        m_Textures[0].Reset();
        m_Textures[1].Reset();
        m_Vertices.Reset();
        m_Effect.Reset();
        m_SwapChain.Reset();
        if (m_Device && m_Device->GetMainRenderContext())
            m_Device->Shutdown();
        m_Device.reset();
        VfsShutdown();
        if (m_Window)
            SDL_DestroyWindow(m_Window);
        SDL_Quit();
    }

    // Runs the job on the render thread with the swap chain bound.
    void OnRenderThread(const std::function<void(CGfxRenderContext&)>& job)
    {
        CGfxSwapChain* swapChain = m_SwapChain.Get();
        QueueWrappedRenderThreadTask([&job, swapChain](CGfxRenderContext* context) {
            context->SetSwapChain(swapChain);
            job(*context);
        })->Wait();
    }
};

SScene& GetScene()
{
    static SScene scene;
    return scene;
}

void SubmitEngineFrame(SScene& scene, CGfxRenderContext& context)
{
    CGfxRenderTarget* target = scene.m_SwapChain->GetBackBuffer();
    context.SetRenderTargets(&target, 1, nullptr);
    context.SetViewportToTarget(target);
    context.SetPrimitiveTopology(EGfxPrimitiveTopology::TriangleStrip);
    context.ApplyShaderState(scene.m_Effect.Get(), GFX_APPLY_ALL);
    context.SetConstantBuffer(scene.m_Constants.Get(), g_QelConstantBufferIndex, 0);
    CGfxVertexBuffer* vertices = scene.m_Vertices.Get();
    context.GetBackEnd()->SetVertexBuffers(0, &vertices, 1, nullptr, nullptr);
    for (int32_t quad = 0; quad < kQuads; ++quad)
    {
        CGfxTexture* texture = scene.m_Textures[quad & 1].Get();
        context.SetQelTextures(0, &texture, 1);
        context.Draw(4, quad * 4);
    }
}

void BM_EngineFrame(benchmark::State& state)
{
    SScene& scene = GetScene();
    if (!scene.m_Ready)
    {
        state.SkipWithError(scene.m_Reason.c_str());
        return;
    }
    int64_t calls = 0;
    // One frame first, so that the vertex array and the shadows are set up as in a running game.
    scene.OnRenderThread([&](CGfxRenderContext& context) {
        SubmitEngineFrame(scene, context);
        glFinish();
        std::vector<const char*> recorded;
        SetGL4CallRecorder(&recorded);
        SubmitEngineFrame(scene, context);
        SetGL4CallRecorder(nullptr);
        calls = static_cast<int64_t>(recorded.size());
        glFinish();
    });
    for (auto _ : state)
    {
        double seconds = 0.0;
        scene.OnRenderThread([&](CGfxRenderContext& context) {
            const auto start = std::chrono::steady_clock::now();
            SubmitEngineFrame(scene, context);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            glFinish();
            context.EndFrame(nullptr, 0);
        });
        state.SetIterationTime(seconds);
    }
    state.counters["gl_state_calls"] = static_cast<double>(calls);
}
BENCHMARK(BM_EngineFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_RawGlFrame(benchmark::State& state)
{
    SScene& scene = GetScene();
    if (!scene.m_Ready)
    {
        state.SkipWithError(scene.m_Reason.c_str());
        return;
    }
    GLuint program = 0;
    GLuint vertexArray = 0;
    GLuint framebuffer = 0;
    GLuint textures[2] = {GetGL4PixelBuffer(scene.m_Textures[0]->GetPixelBuffer())->m_Texture,
                          GetGL4PixelBuffer(scene.m_Textures[1]->GetPixelBuffer())->m_Texture};
    scene.OnRenderThread([&](CGfxRenderContext&) {
        const auto compile = [](GLenum kind, const char* source) {
            const GLuint shader = glCreateShader(kind);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            return shader;
        };
        program = glCreateProgram();
        glAttachShader(program, compile(GL_VERTEX_SHADER, kRawVertex));
        glAttachShader(program, compile(GL_FRAGMENT_SHADER, kRawPixel));
        glBindAttribLocation(program, 0, "Position");
        glBindAttribLocation(program, 1, "TexCoord");
        glBindAttribLocation(program, 2, "Color");
        glLinkProgram(program);
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "Picture"), 0);
        glUniformBlockBinding(program, glGetUniformBlockIndex(program, "Constants"), 0);
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, GetGLName(scene.m_Vertices.Get()));
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SQuadVertex), reinterpret_cast<void*>(0));
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(SQuadVertex), reinterpret_cast<void*>(12));
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(SQuadVertex), reinterpret_cast<void*>(20));
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               GetGL4PixelBuffer(scene.m_SwapChain->GetBackBuffer()->GetPixelBuffer())->m_Texture, 0);
    });
    for (auto _ : state)
    {
        double seconds = 0.0;
        scene.OnRenderThread([&](CGfxRenderContext& context) {
            const auto start = std::chrono::steady_clock::now();
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
            glViewport(0, 0, kSide, kSide);
            glUseProgram(program);
            glBindVertexArray(vertexArray);
            glBindBufferBase(GL_UNIFORM_BUFFER, 0, GetGLName(scene.m_Constants.Get()));
            glActiveTexture(GL_TEXTURE0);
            for (int32_t quad = 0; quad < kQuads; ++quad)
            {
                glBindTexture(GL_TEXTURE_2D, textures[quad & 1]);
                glDrawArrays(GL_TRIANGLE_STRIP, quad * 4, 4);
            }
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            glFinish();
            // The engine's context meets a state it did not set after this frame.
            context.GetBackEnd()->SetSwapChain(scene.m_SwapChain.Get());
        });
        state.SetIterationTime(seconds);
    }
    scene.OnRenderThread([&](CGfxRenderContext& context) {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteProgram(program);
        context.GetBackEnd()->SetSwapChain(scene.m_SwapChain.Get());
    });
}
BENCHMARK(BM_RawGlFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
}  // namespace

BENCHMARK_MAIN();
