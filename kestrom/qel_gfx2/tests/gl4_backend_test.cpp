// The OpenGL back end's objects and its bookkeeping: which GL calls the state shadows let through (counted by the
// back end's call recorder), where objects are made (the render thread, or the asking thread's own context),
// creation failures, buffers, pixel buffers, samplers, swap-chain resize and vsync, time stamps and debug output.
#include "OpenGL4/gfx_gl4_buffers.h"
#include "OpenGL4/gfx_gl4_debug.h"
#include "OpenGL4/gfx_gl4_states.h"
#include "OpenGL4/gfx_gl4_textures.h"
#include "OpenGL4/sdl/gfx_gl4_sdl_platform.h"
#include "gfx_caches.h"
#include "gl4_test_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
class Gl4BackEnd : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        CRecordingLoggerTest::SetUp();
        m_Gl = std::make_unique<CGl4TestDevice>();
    }
    void TearDown() override
    {
        m_Gl.reset();
        CRecordingLoggerTest::TearDown();
    }

    // The GL calls the job made through the render context's shadows, on the render thread.
    std::vector<std::string> RecordCalls(const std::function<void(CGfxRenderContext&)>& job)
    {
        std::vector<const char*> calls;
        m_Gl->OnRenderThread([&](CGfxRenderContext& context) {
            SetGL4CallRecorder(&calls);
            job(context);
            SetGL4CallRecorder(nullptr);
        });
        return std::vector<std::string>(calls.begin(), calls.end());
    }

    std::unique_ptr<CGl4TestDevice> m_Gl;
};

std::string Join(const std::vector<std::string>& calls)
{
    std::string text;
    for (const std::string& call : calls)
        text += call + " ";
    return text;
}

TEST_F(Gl4BackEnd, StartsWithTheLimitsLoggedAndTheDefaultsMade)
{
    SKIP_WITHOUT_GL4(*m_Gl);
    // 31 limit lines, the viewport ones with two floats and the anisotropy with three decimals.
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, "GL_MAX_TEXTURE_SIZE: "), 1);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, "GL_MAX_COLOR_ATTACHMENTS: "), 1);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, "GL_MAX_VIEWPORT_DIMS: 16384.000, 16384.000"), 1) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, "GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT: "), 1);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, "OpenGL renderer: "), 1);
    CGfxGL4MasterContext& master = m_Gl->GetMaster();
    EXPECT_GT(master.GetCaps().m_MaxTextureSize, 0);
    ASSERT_NE(master.GetDefaultTexture(), nullptr);
    EXPECT_EQ(master.GetDefaultTexture()->GetPixelBuffer()->GetProperties().m_Width, 4u);
    EXPECT_NE(master.GetDefaultBlendState(), nullptr);
    // The main context stays current on the thread that started the renderer.
    EXPECT_EQ(GetGLCurrentContext(), master.GetMainContext());
    EXPECT_GE(GetGLVersionNumber(), 41);
    // Sample counts from the smallest, none above 8.
    const CQelArray<SGfxMultisampleMode>& modes = m_Gl->GetDevice().GetCapabilities().m_MultisampleModes;
    for (int32_t index = 0; index < modes.GetSize(); ++index)
    {
        EXPECT_LE(modes[index].m_SampleCount, 8);
        if (index > 0)
        {
            EXPECT_GT(modes[index].m_SampleCount, modes[index - 1].m_SampleCount);
        }
    }
}

TEST_F(Gl4BackEnd, TheShadowsLetOnlyChangesReachOpenGl)
{
    SKIP_WITHOUT_GL4(*m_Gl);
    CGfxMasterContext& device = m_Gl->GetDevice();
    CQelPtr<CGfxRenderTarget> one = device.CreateRenderTarget(8, 8, EGfxFormat::R8G8B8A8_UNORM, 1, false);
    CQelPtr<CGfxRenderTarget> two = device.CreateRenderTarget(8, 8, EGfxFormat::R8G8B8A8_UNORM, 1, false);
    CQelPtr<CGfxRenderTarget> three = device.CreateRenderTarget(8, 8, EGfxFormat::R8G8B8A8_UNORM, 1, false);
    CQelPtr<CGfxRenderTarget> samples = device.CreateRenderTarget(8, 8, EGfxFormat::R8G8B8A8_UNORM, 4, false);
    CGfxRenderTarget* targets[] = {one.Get(), two.Get(), three.Get()};
    CGfxRenderTarget* multisampled = samples.Get();
    SGfxRasterizerStateProperties scissored = GetDefaultRasterizerStateProperties();
    scissored.m_Scissor = true;
    CQelPtr<CGfxRasterizerState> rasterizer = device.GetRasterizerState(scissored);
    SGfxBlendStateProperties masked = GetDefaultBlendStateProperties();
    masked.m_RenderTargets[0].m_WriteMask = GFX_WRITE_RED;
    CQelPtr<CGfxBlendState> blend = device.GetBlendState(masked);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    struct SCase
    {
        const char* m_Name;
        std::function<void(CGfxRenderContextInterface&)> m_First;
        std::function<void(CGfxRenderContextInterface&)> m_Second;
        const char* m_SecondCalls;
    };
    const SCase kCases[] = {
        {"the same targets again", [&](CGfxRenderContextInterface& gl) { gl.SetRenderTargets(targets, 3, nullptr); },
         [&](CGfxRenderContextInterface& gl) { gl.SetRenderTargets(targets, 3, nullptr); },
         "GL_FRAMEBUFFER_SRGB glBindFramebuffer "},
        {"one target after three", [&](CGfxRenderContextInterface& gl) { gl.SetRenderTargets(targets, 3, nullptr); },
         [&](CGfxRenderContextInterface& gl) { gl.SetRenderTargets(targets, 1, nullptr); },
         "GL_FRAMEBUFFER_SRGB glBindFramebuffer glFramebufferTexture2D glFramebufferTexture2D glDrawBuffers "},
        {"a single-sample target after a multisampled one",
         [&](CGfxRenderContextInterface& gl) { gl.SetRenderTargets(&multisampled, 1, nullptr); },
         [&](CGfxRenderContextInterface& gl) { gl.SetRenderTargets(targets, 1, nullptr); },
         "GL_FRAMEBUFFER_SRGB glBindFramebuffer glFramebufferTexture2D glFramebufferTexture2D glDrawBuffers "},
        {"the full sample mask twice",
         [&](CGfxRenderContextInterface& gl) { gl.SetBlendState(nullptr, white, 0xFFFFFFFFu); },
         [&](CGfxRenderContextInterface& gl) { gl.SetBlendState(nullptr, white, 0xFFFFFFFFu); }, ""},
        {"a partial sample mask twice", [&](CGfxRenderContextInterface& gl) { gl.SetBlendState(nullptr, white, 0x3u); },
         [&](CGfxRenderContextInterface& gl) { gl.SetBlendState(nullptr, white, 0x3u); }, ""},
        {"the same rasterizer state twice",
         [&](CGfxRenderContextInterface& gl) { gl.SetRasterizerState(rasterizer.Get()); },
         [&](CGfxRenderContextInterface& gl) { gl.SetRasterizerState(rasterizer.Get()); }, ""},
        {"a clear under scissor and a colour mask",
         [&](CGfxRenderContextInterface& gl) {
             gl.SetRasterizerState(rasterizer.Get());
             gl.SetBlendState(blend.Get(), white, 0xFFFFFFFFu);
         },
         [&](CGfxRenderContextInterface& gl) { gl.ClearRenderTarget(targets[0], white); },
         "glFramebufferTexture2D glDrawBuffers glColorMask GL_SCISSOR_TEST GL_SCISSOR_TEST glColorMask "},
    };
    for (const SCase& c : kCases)
    {
        std::vector<std::string> second;
        m_Gl->OnRenderThread([&](CGfxRenderContext& context) {
            c.m_First(*context.GetBackEnd());
            std::vector<const char*> calls;
            SetGL4CallRecorder(&calls);
            c.m_Second(*context.GetBackEnd());
            SetGL4CallRecorder(nullptr);
            second.assign(calls.begin(), calls.end());
            // Reset for the next case: every shadow back to the defaults.
            context.GetBackEnd()->SetSwapChain(context.GetBackEnd()->GetSwapChain());
        });
        EXPECT_EQ(Join(second), c.m_SecondCalls) << c.m_Name;
    }
    // After the masked clear, scissor and mask are as the states set them.
    GLboolean scissor = GL_FALSE;
    GLboolean mask[4] = {};
    m_Gl->OnRenderThread([&](CGfxRenderContext& context) {
        context.GetBackEnd()->SetRasterizerState(rasterizer.Get());
        context.GetBackEnd()->SetBlendState(blend.Get(), white, 0xFFFFFFFFu);
        context.GetBackEnd()->ClearRenderTarget(targets[0], white);
        scissor = glIsEnabled(GL_SCISSOR_TEST);
        glGetBooleani_v(GL_COLOR_WRITEMASK, 0, mask);
    });
    EXPECT_EQ(scissor, GL_TRUE);
    EXPECT_EQ(mask[0], GL_TRUE);
    EXPECT_EQ(mask[1], GL_FALSE);
    EXPECT_EQ(mask[3], GL_FALSE);
}

TEST_F(Gl4BackEnd, AStencilClearWritesEveryBitAndPutsTheWriteMaskBack)
{
    SKIP_WITHOUT_GL4(*m_Gl);
    CGfxMasterContext& device = m_Gl->GetDevice();
    CQelPtr<CGfxRenderTarget> depth = device.CreateRenderTarget(8, 8, EGfxFormat::D24_UNORM_S8_UINT, 1, false);
    SGfxDepthStencilStateProperties properties = GetDefaultDepthStencilStateProperties();
    properties.m_StencilEnable = true;
    properties.m_StencilWriteMask = 0x0F;
    CQelPtr<CGfxDepthStencilState> state = device.GetDepthStencilState(properties);
    GLint writeMask = 0;
    std::vector<std::string> calls = RecordCalls([&](CGfxRenderContext& context) {
        context.GetBackEnd()->SetDepthStencilState(state.Get(), 0);
        context.GetBackEnd()->ClearDepthStencil(depth.Get(), 1.0f, 0xAB, GFX_CLEAR_STENCIL);
        glGetIntegerv(GL_STENCIL_WRITEMASK, &writeMask);
    });
    const std::string text = Join(calls);
    EXPECT_NE(text.find("glStencilMask glStencilMask"), std::string::npos) << text;
    EXPECT_EQ(writeMask, 0x0F);
}

TEST_F(Gl4BackEnd, ObjectsAreMadeOnTheRenderThreadOnceItDrawsElseInTheAskingThreadsOwnContext)
{
    SKIP_WITHOUT_GL4(*m_Gl);
    CGfxGL4MasterContext& master = m_Gl->GetMaster();
    SGfxVertexBufferProperties properties;
    properties.m_Size = 64;
    properties.m_Stride = 16;
    const auto createOnWorker = [&] {
        CQelPtr<CGfxVertexBuffer> buffer;
        std::thread worker([&] { buffer = master.CreateVertexBuffer(properties, nullptr, 0); });
        worker.join();
        return buffer;
    };
    // The render thread runs but has drawn with no swap chain yet: the worker makes its own context.
    const int64_t localBefore = master.GetLocalCreationCount();
    const int64_t renderBefore = master.GetRenderThreadCreationCount();
    CQelPtr<CGfxVertexBuffer> early = createOnWorker();
    ASSERT_TRUE(early);
    EXPECT_EQ(master.GetLocalCreationCount(), localBefore + 1);
    EXPECT_EQ(master.GetRenderThreadCreationCount(), renderBefore);
    // Once the render thread draws with the swap chain, it makes the objects itself.
    m_Gl->OnRenderThread([](CGfxRenderContext&) {});
    CQelPtr<CGfxVertexBuffer> late = createOnWorker();
    ASSERT_TRUE(late);
    EXPECT_EQ(master.GetRenderThreadCreationCount(), renderBefore + 1);
    // Both are buffers of the share group, usable in the render thread's context.
    GLboolean earlyIsBuffer = GL_FALSE;
    GLboolean lateIsBuffer = GL_FALSE;
    m_Gl->OnRenderThread([&](CGfxRenderContext&) {
        earlyIsBuffer = glIsBuffer(GetGLName(early.Get()));
        lateIsBuffer = glIsBuffer(GetGLName(late.Get()));
    });
    EXPECT_EQ(earlyIsBuffer, GL_TRUE);
    EXPECT_EQ(lateIsBuffer, GL_TRUE);
}

TEST(Gl4BackEndStart, ObjectsAskedForBeforeTheRenderThreadStartsAreMadeInTheAskingThreadsContext)
{
    CScopedRecordingLogger log;
    CGl4TestDevice gl(64, 64, false);
    SKIP_WITHOUT_GL4(gl);
    CGfxGL4MasterContext& master = gl.GetMaster();
    EXPECT_FALSE(gl.GetDevice().GetRenderThread().IsRunning());
    // On the thread that started the renderer: its main context, no new one.
    SGfxBufferProperties properties;
    properties.m_ElementFormat = EGfxFormat::R32_FLOAT;
    properties.m_Size = 64;
    CQelPtr<CGfxBuffer> here = master.CreateBuffer(properties, nullptr, 0);
    ASSERT_TRUE(here);
    EXPECT_EQ(GetGLCurrentContext(), master.GetMainContext());
    CQelPtr<CGfxBufferTexture> view = master.CreateBufferTexture(here.Get());
    EXPECT_TRUE(view);
    // On a worker: a context of its own in the share group.
    SGfxGL4Context* workerContext = nullptr;
    CQelPtr<CGfxBuffer> there;
    std::thread worker([&] {
        there = master.CreateBuffer(properties, nullptr, 0);
        workerContext = GetGLCurrentContext();
    });
    worker.join();
    ASSERT_TRUE(there);
    EXPECT_NE(workerContext, nullptr);
    EXPECT_NE(workerContext, master.GetMainContext());
    EXPECT_EQ(glIsBuffer(GetGLName(there.Get())), GL_TRUE);
    EXPECT_EQ(master.GetRenderThreadCreationCount(), 0);
}

TEST_F(Gl4BackEnd, ARenderThreadJobAskingForTheKeyBeingCreatedDoesNotDeadlock)
{
    SKIP_WITHOUT_GL4(*m_Gl);
    CGfxMasterContext& device = m_Gl->GetDevice();
    // The render thread draws, so that a creation could be sent to it.
    m_Gl->OnRenderThread([](CGfxRenderContext&) {});
    SGfxSamplerProperties key;
    key.m_MinFilter = 1;
    key.m_MagFilter = 1;
    key.m_MipLodBias = 0.125f;
    std::atomic<bool> jobAsked{false};
    CQelPtr<CGfxSampler> fromJob;
    CQelPtr<CGfxTask> job;
    CQelPtr<CGfxSampler> created = GetOrCreateResource(GetSamplerCache(), key, [&] {
        // While this thread holds the key's creation, a render-thread job asks for the same key and waits for it.
        job = QueueRenderThreadTask([&] {
            jobAsked = true;
            fromJob = device.GetSampler(key);
        });
        EXPECT_TRUE(WaitFor([&] { return jobAsked.load(); }));
        return device.GetBackEnd()->CreateSampler(key);
    });
    ASSERT_TRUE(created);
    job->Wait();
    EXPECT_EQ(fromJob.Get(), created.Get());
    EXPECT_GE(m_Gl->GetMaster().GetLocalCreationCount(), 1);
}

TEST_F(Gl4BackEnd, CreationReportsWhatOpenGlRefuses)
{
    SKIP_WITHOUT_GL4(*m_Gl);
    CGfxGL4MasterContext& master = m_Gl->GetMaster();
    struct SCase
    {
        const char* m_Name;
        EGfxFormat m_Format;
        EGfxTextureType m_Type;
        uint32_t m_Width;
        const char* m_Reason;
    };
    const int32_t tooLarge = master.GetCaps().m_MaxTextureSize + 1;
    const SCase kCases[] = {
        {"no GL format", EGfxFormat::A8_UNORM, EGfxTextureType::Texture2D, 16, "has no OpenGL texture format"},
        {"a 3D kind", EGfxFormat::R8G8B8A8_UNORM, EGfxTextureType::Texture3D, 16, "are not supported by OpenGL 4"},
        {"a 1D kind", EGfxFormat::R8G8B8A8_UNORM, EGfxTextureType::Texture1D, 16, "are not supported by OpenGL 4"},
        {"wider than the largest texture", EGfxFormat::R8_UNORM, EGfxTextureType::Texture2D,
         static_cast<uint32_t>(tooLarge), "outside the sizes OpenGL takes"},
        {"a block-compressed picture without data", EGfxFormat::DXT1, EGfxTextureType::Texture2D, 16, "OpenGL refused"},
    };
    for (const SCase& c : kCases)
    {
        m_Log.Clear();
        SGfxPixelBufferProperties properties;
        properties.m_Width = c.m_Width;
        properties.m_Height = 16;
        properties.m_Format = c.m_Format;
        properties.m_Type = c.m_Type;
        EXPECT_FALSE(master.CreatePixelBuffer(properties, nullptr, 0)) << c.m_Name;
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed creating pixel buffer"), 1) << c.m_Name << m_Log.Dump();
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, c.m_Reason), 1) << c.m_Name << m_Log.Dump();
    }
    // Pixels too few for the picture are refused before GL reads past them.
    m_Log.Clear();
    const uint8_t bytes[8] = {};
    SGfxPixelBufferData data;
    data.m_Width = 16;
    data.m_Height = 16;
    data.m_Size = sizeof(bytes);
    data.m_Data = bytes;
    SGfxPixelBufferProperties properties;
    properties.m_Width = 16;
    properties.m_Height = 16;
    properties.m_Format = EGfxFormat::R8G8B8A8_UNORM;
    EXPECT_FALSE(master.CreatePixelBuffer(properties, &data, 1));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "too few for 16 x 16"), 1) << m_Log.Dump();
    // A buffer GL cannot allocate.
    m_Log.Clear();
    SGfxVertexBufferProperties empty;
    EXPECT_FALSE(master.CreateVertexBuffer(empty, nullptr, 0));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed creating vertex buffer"), 1) << m_Log.Dump();
}

TEST_F(Gl4BackEnd, BuffersKeepTheirSizeDataAndTheCallersBinding)
{
    SKIP_WITHOUT_GL4(*m_Gl);
    CGfxGL4MasterContext& master = m_Gl->GetMaster();
    std::vector<uint8_t> initial(256);
    for (size_t index = 0; index < initial.size(); ++index)
        initial[index] = static_cast<uint8_t>(index * 7);
    const int64_t bytesBefore = GetGfxMemoryCounters().m_VertexBufferBytes.load();
    GLuint other = 0;
    glGenBuffers(1, &other);
    glBindBuffer(GL_ARRAY_BUFFER, other);
    SGfxVertexBufferProperties properties;
    properties.m_Size = 1024;
    properties.m_Stride = 16;
    CQelPtr<CGfxVertexBuffer> buffer = master.CreateVertexBuffer(properties, initial.data(), 256);
    ASSERT_TRUE(buffer);
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), other);
    EXPECT_EQ(GetGfxMemoryCounters().m_VertexBufferBytes.load(), bytesBefore + 1024);
    GLint size = 0;
    std::vector<uint8_t> stored(256);
    {
        CGLBufferBinding binding(GL_ARRAY_BUFFER, GetGLName(buffer.Get()));
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, 256, stored.data());
    }
    EXPECT_EQ(size, 1024);
    EXPECT_EQ(stored, initial);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &other);

    struct SIndexCase
    {
        EGfxFormat m_Format;
        int32_t m_Size;
        uint32_t m_Type;
    };
    const SIndexCase kIndexCases[] = {{EGfxFormat::R16_UINT, 2, GL_UNSIGNED_SHORT},
                                      {EGfxFormat::R32_UINT, 4, GL_UNSIGNED_INT}};
    for (const SIndexCase& c : kIndexCases)
    {
        SGfxIndexBufferProperties indexProperties;
        indexProperties.m_Size = 60;
        indexProperties.m_IndexFormat = c.m_Format;
        CQelPtr<CGfxIndexBuffer> indices = master.CreateIndexBuffer(indexProperties, nullptr, 0);
        ASSERT_TRUE(indices);
        EXPECT_EQ(static_cast<CGfxGL4IndexBuffer*>(indices.Get())->m_IndexSize, c.m_Size);
        EXPECT_EQ(static_cast<CGfxGL4IndexBuffer*>(indices.Get())->m_IndexType, c.m_Type);
    }
    // A constant buffer keeps the size asked for.
    SGfxConstantBufferProperties constants;
    constants.m_Size = 20;
    CQelPtr<CGfxConstantBuffer> constantBuffer = master.CreateConstantBuffer(constants, nullptr, 0);
    ASSERT_TRUE(constantBuffer);
    EXPECT_EQ(constantBuffer->GetProperties().m_Size, 20);
}

TEST(Gl4BufferUsage, FollowsTheUsageKindAndCpuAccess)
{
    struct SCase
    {
        int32_t m_Usage;
        int32_t m_CpuAccess;
        uint32_t m_Expected;
    };
    const SCase kCases[] = {
        {0, 0, GL_STATIC_DRAW},  {0, 1, GL_DYNAMIC_DRAW}, {1, 0, GL_STATIC_COPY}, {1, 1, GL_DYNAMIC_COPY},
        {1, 2, GL_DYNAMIC_DRAW}, {2, 0, GL_STATIC_READ},  {2, 5, GL_STATIC_READ}, {7, 0, GL_DYNAMIC_DRAW},
    };
    for (const SCase& c : kCases)
        EXPECT_EQ(GetGLBufferUsage(c.m_Usage, c.m_CpuAccess), c.m_Expected) << c.m_Usage << "/" << c.m_CpuAccess;
}

TEST_F(Gl4BackEnd, PixelBuffersAllocateTheirLevelsAndReadBackBuffers)
{
    SKIP_WITHOUT_GL4(*m_Gl);
    CGfxGL4MasterContext& master = m_Gl->GetMaster();
    SGfxPixelBufferProperties properties;
    properties.m_Width = 256;
    properties.m_Height = 128;
    properties.m_MipLevels = 9;
    properties.m_Format = EGfxFormat::R8G8B8A8_UNORM;
    CQelPtr<CGfxPixelBuffer> mipmapped = master.CreatePixelBuffer(properties, nullptr, 0);
    ASSERT_TRUE(mipmapped);
    GLint maxLevel = 0;
    GLint lastWidth = 0;
    GLint lastHeight = 0;
    {
        CGLTextureBinding binding(GL_TEXTURE_2D, GetGL4PixelBuffer(mipmapped.Get())->m_Texture);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 8, GL_TEXTURE_WIDTH, &lastWidth);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 8, GL_TEXTURE_HEIGHT, &lastHeight);
    }
    EXPECT_EQ(maxLevel, 8);
    EXPECT_EQ(lastWidth, 1);
    EXPECT_EQ(lastHeight, 1);

    SGfxPixelBufferProperties readback;
    readback.m_Width = 64;
    readback.m_Height = 64;
    readback.m_Format = EGfxFormat::R8G8B8A8_UNORM;
    readback.m_Usage = GFX_USAGE_READBACK;
    CQelPtr<CGfxPixelBuffer> pack = master.CreatePixelBuffer(readback, nullptr, 0);
    ASSERT_TRUE(pack);
    CGfxGL4PixelBuffer* packPixels = GetGL4PixelBuffer(pack.Get());
    EXPECT_EQ(packPixels->m_Texture, 0u);
    GLint size = 0;
    {
        CGLBufferBinding binding(GL_PIXEL_PACK_BUFFER, packPixels->m_PackBuffer);
        glGetBufferParameteriv(GL_PIXEL_PACK_BUFFER, GL_BUFFER_SIZE, &size);
    }
    EXPECT_EQ(size, 16384);

    // A cube with one picture per face.
    std::vector<uint8_t> face(4 * 4 * 4, 0x55);
    SGfxPixelBufferData faces[6];
    for (int32_t index = 0; index < 6; ++index)
        faces[index] = SGfxPixelBufferData{0, index, nullptr, 4, 4, 1, 64, face.data()};
    SGfxPixelBufferProperties cube;
    cube.m_Width = 4;
    cube.m_Height = 4;
    cube.m_Format = EGfxFormat::R8G8B8A8_UNORM;
    cube.m_Type = EGfxTextureType::TextureCube;
    EXPECT_TRUE(master.CreatePixelBuffer(cube, faces, 6)) << m_Log.Dump();
}

TEST_F(Gl4BackEnd, AReadBackCopyAndAMappedUploadCarryThePixels)
{
    SKIP_WITHOUT_GL4(*m_Gl);
    CGfxMasterContext& device = m_Gl->GetDevice();
    CQelPtr<CGfxRenderTarget> target = device.CreateRenderTarget(4, 4, EGfxFormat::R8G8B8A8_UNORM, 1, true);
    CQelPtr<CGfxTexture> targetTexture = device.CreateTexture(target->GetPixelBuffer(), SGfxTextureView());
    SGfxPixelBufferProperties readback;
    readback.m_Width = 4;
    readback.m_Height = 4;
    readback.m_Format = EGfxFormat::R8G8B8A8_UNORM;
    readback.m_Usage = GFX_USAGE_READBACK;
    CQelPtr<CGfxPixelBuffer> packPixels = device.CreatePixelBuffer(readback, nullptr, 0);
    CQelPtr<CGfxTexture> pack = device.CreateTexture(packPixels.Get(), SGfxTextureView());
    const float color[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    std::vector<uint8_t> copied;
    std::vector<uint8_t> uploaded;
    bool writeGivesNothing = false;
    m_Gl->OnRenderThread([&](CGfxRenderContext& context) {
        CGfxRenderContextInterface& gl = *context.GetBackEnd();
        gl.ClearRenderTarget(target.Get(), color);
        gl.CopyTexture(pack.Get(), targetTexture.Get());
        SGfxMappedSubresource mapped = gl.MapTexture(pack.Get(), EGfxMapMode::Read, 0, 0);
        if (mapped.m_Data)
            copied.assign(static_cast<uint8_t*>(mapped.m_Data), static_cast<uint8_t*>(mapped.m_Data) + 64);
        gl.UnmapTexture(pack.Get(), 0);
        writeGivesNothing = gl.MapTexture(targetTexture.Get(), EGfxMapMode::Write, 0, 0).m_Data == nullptr;
        // Write with discard: the bytes reach the texture at the unmap.
        SGfxMappedSubresource written = gl.MapTexture(targetTexture.Get(), EGfxMapMode::WriteDiscard, 0, 0);
        if (written.m_Data)
        {
            EXPECT_EQ(written.m_RowPitch, 16u);
            for (int32_t index = 0; index < 64; ++index)
                static_cast<uint8_t*>(written.m_Data)[index] = static_cast<uint8_t>(index);
        }
        gl.UnmapTexture(targetTexture.Get(), 0);
        uploaded = ReadPixelsRGBA(target->GetPixelBuffer());
    });
    ASSERT_EQ(copied.size(), 64u);
    for (size_t index = 0; index < 64; index += 4)
        EXPECT_EQ(copied[index + 1], 255) << index;
    EXPECT_TRUE(writeGivesNothing);
    ASSERT_EQ(uploaded.size(), 64u);
    for (size_t index = 0; index < 64; ++index)
        EXPECT_EQ(uploaded[index], index) << index;
}

TEST_F(Gl4BackEnd, SamplersTakeTheirAnisotropyOnlyWithLinearFiltering)
{
    SKIP_WITHOUT_GL4(*m_Gl);
    CGfxGL4MasterContext& master = m_Gl->GetMaster();
    if (!GLEW_EXT_texture_filter_anisotropic && !GLEW_ARB_texture_filter_anisotropic)
        GTEST_SKIP() << "no anisotropic filtering here";
    struct SCase
    {
        int32_t m_MipFilter;
        int32_t m_MaxAnisotropy;
        float m_Expected;
        GLint m_MinFilter;
    };
    m_Gl->GetDevice().SetMaxAnisotropy(16);
    const SCase kCases[] = {
        {1, 8, 8.0f, GL_LINEAR_MIPMAP_LINEAR},
        {0, 8, 1.0f, GL_LINEAR_MIPMAP_NEAREST},
        {1, -1, 16.0f, GL_LINEAR_MIPMAP_LINEAR},
        {1, 1, 1.0f, GL_LINEAR_MIPMAP_LINEAR},
    };
    for (const SCase& c : kCases)
    {
        SGfxSamplerProperties properties;
        properties.m_MinFilter = 1;
        properties.m_MagFilter = 1;
        properties.m_MipFilter = c.m_MipFilter;
        properties.m_MaxAnisotropy = c.m_MaxAnisotropy;
        properties.m_MaxLod = 1000.0f;
        CQelPtr<CGfxSampler> sampler = master.CreateSampler(properties);
        ASSERT_TRUE(sampler);
        const GLuint name = static_cast<CGfxGL4Sampler*>(sampler.Get())->m_Name;
        GLfloat anisotropy = 0.0f;
        GLint minFilter = 0;
        glGetSamplerParameterfv(name, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
        glGetSamplerParameteriv(name, GL_TEXTURE_MIN_FILTER, &minFilter);
        EXPECT_EQ(anisotropy, c.m_Expected) << c.m_MipFilter << "/" << c.m_MaxAnisotropy;
        EXPECT_EQ(minFilter, c.m_MinFilter);
    }
}

TEST_F(Gl4BackEnd, TheSwapChainResizesItsTargetsAndTogglesVsyncWithoutARebuild)
{
    SKIP_WITHOUT_GL4(*m_Gl);
    CGfxGL4SwapChain* swapChain = m_Gl->GetSwapChain();
    ASSERT_NE(swapChain, nullptr);
    m_Gl->OnRenderThread([](CGfxRenderContext&) {});
    SGfxSwapChainProperties properties = swapChain->GetProperties();
    properties.m_Width = 40;
    properties.m_Height = 24;
    ASSERT_TRUE(swapChain->Recreate(properties));
    EXPECT_EQ(swapChain->GetBackBuffer()->GetPixelBuffer()->GetProperties().m_Width, 40u);
    EXPECT_EQ(swapChain->GetTexture()->GetPixelBuffer()->GetProperties().m_Height, 24u);
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    std::vector<uint8_t> shown;
    m_Gl->OnRenderThread([&](CGfxRenderContext& context) {
        context.ClearRenderTarget(swapChain->GetBackBuffer(), blue);
        shown = ReadPixelsRGBA(swapChain->GetBackBuffer()->GetPixelBuffer());
    });
    EXPECT_EQ(shown.size(), 40u * 24u * 4u);
    EXPECT_EQ(shown[2], 255);

    CGfxRenderTarget* backBuffer = swapChain->GetBackBuffer();
    const int32_t calls = swapChain->GetSwapIntervalCallCount();
    swapChain->SetVsync(!swapChain->IsVsyncApplied());
    EXPECT_TRUE(PresentWithRenderThread(swapChain));
    EXPECT_EQ(swapChain->GetSwapIntervalCallCount(), calls + 1);
    EXPECT_EQ(swapChain->IsVsyncApplied(), swapChain->IsVsync());
    EXPECT_TRUE(PresentWithRenderThread(swapChain));
    EXPECT_EQ(swapChain->GetSwapIntervalCallCount(), calls + 1);
    EXPECT_EQ(swapChain->GetBackBuffer(), backBuffer);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, ""), 0) << m_Log.Dump();
}

TEST_F(Gl4BackEnd, TimeStampsAnswerInNanoseconds)
{
    SKIP_WITHOUT_GL4(*m_Gl);
    CQelPtr<CGfxTimeStamp> stamp = m_Gl->GetMaster().CreateTimeStamp();
    EGfxQueryResult unwritten = EGfxQueryResult::Ready;
    EGfxQueryResult written = EGfxQueryResult::Failed;
    uint64_t ticks = 0;
    uint64_t frequency = 0;
    m_Gl->OnRenderThread([&](CGfxRenderContext& context) {
        CGfxRenderContextInterface& gl = *context.GetBackEnd();
        uint64_t unused = 0;
        unwritten = gl.GetTimeStampResult(stamp.Get(), unused, unused, false);
        gl.WriteTimeStamp(stamp.Get());
        written = gl.GetTimeStampResult(stamp.Get(), ticks, frequency, true);
    });
    EXPECT_EQ(unwritten, EGfxQueryResult::Failed);
    EXPECT_EQ(written, EGfxQueryResult::Ready);
    EXPECT_EQ(frequency, 1000000000u);
    EXPECT_GT(ticks, 0u);
}

TEST(Gl4DebugOutput, DriverMessagesAreLinesOfDataWithoutNotifications)
{
    struct SCase
    {
        uint32_t m_Source;
        uint32_t m_Type;
        uint32_t m_Severity;
        const char* m_Message;
        const char* m_Expected;
    };
    const SCase kCases[] = {
        {GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_ERROR, GL_DEBUG_SEVERITY_HIGH, "bad enum",
         "OpenGL: ERROR severity: HIGH\n\tSource: API\n\tbad enum"},
        {GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DEBUG_TYPE_PERFORMANCE, GL_DEBUG_SEVERITY_LOW, "slow",
         "OpenGL: PERFORMANCE severity: LOW\n\tSource: SHADER_COMPILER\n\tslow"},
        {0x1234, 0x5678, GL_DEBUG_SEVERITY_MEDIUM, "odd", "OpenGL:  severity: MEDIUM\n\tSource: \n\todd"},
        {GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_NOTIFICATION, "buffer info", ""},
    };
    for (const SCase& c : kCases)
        EXPECT_EQ(FormatGLDebugMessage(c.m_Source, c.m_Type, c.m_Severity, c.m_Message, -1), c.m_Expected);
    // A driver text is data: its per cent signs reach the log as they are.
    CScopedRecordingLogger log;
    LogGLDebugMessage(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_ERROR, GL_DEBUG_SEVERITY_HIGH, "%s %n %d", 8);
    EXPECT_EQ(log.Count(LOG_KESTROM_DEBUG, "\t%s %n %d"), 1) << log.Dump();
}
}  // namespace
