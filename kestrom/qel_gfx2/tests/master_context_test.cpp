#include "gfx_caches.h"
#include "gfx_master_context.h"
#include "gfx_recording_backend.h"
#include "gfx_render_context.h"
#include "qel_testing.h"
#include "settings/qel_console_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace
{
SConsoleCommandResult RunCommand(const char* name)
{
    SConsoleCommandResult result;
    CConsoleCommandRegistry::CreateGlobal().Execute(result, {name});
    return result;
}

SGfxPixelBufferProperties PixelsOf(uint32_t width, uint32_t height, EGfxFormat format,
                                   EGfxTextureType type = EGfxTextureType::Texture2D)
{
    SGfxPixelBufferProperties properties;
    properties.m_Width = width;
    properties.m_Height = height;
    properties.m_Format = format;
    properties.m_Type = type;
    return properties;
}

// The texture-cache names that are new since the keys before.
std::vector<std::string> NewTextureNames(const CQelArray<SGfxGetTextureProperties>& before)
{
    CQelArray<SGfxGetTextureProperties> after;
    CollectTextureKeys(after);
    std::vector<std::string> names;
    for (const SGfxGetTextureProperties& key : after)
    {
        if (std::find(before.begin(), before.end(), key) == before.end())
            names.push_back(key.m_Path);
    }
    return names;
}

class MasterContext : public CRecordingLoggerTest
{
protected:
    CRecordingDevice m_Device;
};
}  // namespace

TEST(MasterContextSetup, ABackEndThatCannotStartLeavesNothingMade)
{
    CScopedRecordingLogger log;
    CRecordingMasterContext* backEnd = new CRecordingMasterContext;
    backEnd->m_InitSucceeds = false;
    CGfxMasterContext* device = new CGfxMasterContext(backEnd, GFX_RENDER_TYPE_NULL);
    EXPECT_EQ(GetGfxMasterContext(), device);
    EXPECT_FALSE(device->Init(SGfxDeviceSetup()));
    EXPECT_EQ(device->GetMainRenderContext(), nullptr);
    EXPECT_FALSE(device->GetRenderThread().IsRunning());
    EXPECT_EQ(device->GetDefaultBlendState(), nullptr);
    delete device;
    EXPECT_EQ(GetGfxMasterContext(), nullptr);
    EXPECT_TRUE(log.GetTexts(LOG_KESTROM_ERROR).empty()) << log.Dump();
}

TEST_F(MasterContext, TheRenderThreadDrawsWithTheMainContextAndTheDefaultStates)
{
    CGfxRenderContext* current = nullptr;
    bool onRenderThread = false;
    RunOnRenderThread([&](CGfxRenderContext& context) {
        current = &context;
        onRenderThread = IsRenderThread();
    });
    EXPECT_EQ(current, m_Device->GetMainRenderContext());
    EXPECT_TRUE(onRenderThread);
    EXPECT_EQ(CGfxRenderContext::GetCurrent(), nullptr);

    ASSERT_NE(m_Device->GetDefaultBlendState(), nullptr);
    const SGfxBlendStateProperties& blend = m_Device->GetDefaultBlendState()->GetProperties();
    for (const SGfxRenderTargetBlendProperties& target : blend.m_RenderTargets)
    {
        EXPECT_FALSE(target.m_BlendEnable);
        EXPECT_EQ(target.m_SourceBlend, 1);
        EXPECT_EQ(target.m_DestBlend, 0);
        EXPECT_EQ(target.m_WriteMask, 15u);
    }
    const SGfxDepthStencilStateProperties& depth = m_Device->GetDefaultDepthStencilState()->GetProperties();
    EXPECT_TRUE(depth.m_DepthEnable && depth.m_DepthWriteEnable && !depth.m_StencilEnable);
    EXPECT_EQ(depth.m_DepthFunction, 4);
    EXPECT_EQ(depth.m_StencilReadMask, 255);
    EXPECT_EQ(depth.m_BackFace.m_Func, 1);
    const SGfxRasterizerStateProperties& rasterizer = m_Device->GetDefaultRasterizerState()->GetProperties();
    EXPECT_EQ(rasterizer.m_FillMode, 1);
    EXPECT_EQ(rasterizer.m_CullMode, 2);
    EXPECT_EQ((std::vector<bool>{rasterizer.m_FrontCounterClockwise, rasterizer.m_DepthClip, rasterizer.m_Scissor,
                                 rasterizer.m_Multisample}),
              (std::vector<bool>{false, true, false, true}));
    // The device's capabilities start with the sampler group as the only re-bind group.
    EXPECT_EQ(m_Device->GetCapabilities().m_SamplerRebindMask, GFX_BIND_GROUP_SAMPLERS);
    EXPECT_EQ(m_Device->GetMaxAnisotropy(), 16);
}

TEST_F(MasterContext, EqualStatesShareOneObjectUntilTheLastHolderGoes)
{
    SGfxBlendStateProperties additive = GetDefaultBlendStateProperties();
    additive.m_RenderTargets[0].m_BlendEnable = true;
    const int made = m_Device.BackEnd().m_BlendStatesMade.load();
    CQelPtr<CGfxBlendState> first = m_Device->GetBlendState(additive);
    CQelPtr<CGfxBlendState> second = m_Device->GetBlendState(additive);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(m_Device.BackEnd().m_BlendStatesMade.load(), made + 1);
    // The default state is shared with the device too.
    EXPECT_EQ(m_Device->GetBlendState(GetDefaultBlendStateProperties()).Get(), m_Device->GetDefaultBlendState());

    first.Reset();
    second.Reset();
    CQelPtr<CGfxBlendState> again = m_Device->GetBlendState(additive);
    EXPECT_EQ(m_Device.BackEnd().m_BlendStatesMade.load(), made + 2);
}

TEST_F(MasterContext, UnnamedTexturesAreNamedByKindSizeFormatAndACounter)
{
    struct SCase
    {
        SGfxPixelBufferProperties m_Pixels;
        const char* m_Name;  // before the counter
    };
    SGfxPixelBufferProperties array = PixelsOf(64, 32, EGfxFormat::R8_UNORM, EGfxTextureType::Texture2DArray);
    array.m_ArraySize = 6;
    SGfxPixelBufferProperties volume = PixelsOf(8, 4, EGfxFormat::R16_FLOAT, EGfxTextureType::Texture3D);
    volume.m_Depth = 2;
    const SCase cases[] = {
        {PixelsOf(256, 128, EGfxFormat::B8G8R8A8_UNORM), "_unnamed_/B8G8R8A8_UNORM/256x128/"},
        {PixelsOf(16, 1, EGfxFormat::R32_FLOAT, EGfxTextureType::Texture1D), "_unnamed_/R32_FLOAT/16/"},
        {array, "_unnamed_/R8_UNORM/64x32[6]/"},
        {volume, "_unnamed_/R16_FLOAT/8x4x2/"},
        {PixelsOf(32, 32, EGfxFormat::DXT5, EGfxTextureType::TextureCube), "_unnamed_/DXT5/32_cube/"},
    };
    std::vector<CQelPtr<CGfxTexture>> kept;
    int previous = -1;
    for (const SCase& c : cases)
    {
        CQelArray<SGfxGetTextureProperties> before;
        CollectTextureKeys(before);
        CQelPtr<CGfxTexture> texture = m_Device->CreateTextureFromPixels(c.m_Pixels, nullptr, 0, SGfxTextureView(), "");
        ASSERT_TRUE(texture) << c.m_Name;
        const std::vector<std::string> names = NewTextureNames(before);
        ASSERT_EQ(names.size(), 1u) << c.m_Name;
        ASSERT_EQ(names[0].rfind(c.m_Name, 0), 0u) << names[0];
        // Each unnamed texture takes the next counter value, whatever its kind.
        const int counter = std::stoi(names[0].substr(std::string(c.m_Name).size()));
        if (previous >= 0)
        {
            EXPECT_EQ(counter, previous + 1) << names[0];
        }
        previous = counter;
        kept.push_back(texture);
    }
    // The view's format names the texture when it has one.
    CQelArray<SGfxGetTextureProperties> before;
    CollectTextureKeys(before);
    SGfxTextureView srgbView;
    srgbView.m_Format = EGfxFormat::B8G8R8A8_UNORM_sRGB;
    kept.push_back(
        m_Device->CreateTextureFromPixels(PixelsOf(4, 4, EGfxFormat::B8G8R8A8_UNORM), nullptr, 0, srgbView, ""));
    const std::vector<std::string> names = NewTextureNames(before);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], "_unnamed_/B8G8R8A8_UNORM_sRGB/4x4/" + std::to_string(previous + 1));
}

TEST_F(MasterContext, ANamedTextureIsMadeOnceAndItsSrgbByteIsPartOfTheName)
{
    const int made = m_Device.BackEnd().m_TexturesMade.load();
    CQelPtr<CGfxTexture> first = m_Device->CreateTextureFromPixels(PixelsOf(8, 8, EGfxFormat::R8G8B8A8_UNORM), nullptr,
                                                                   0, SGfxTextureView(), "ui/flag");
    CQelPtr<CGfxTexture> second = m_Device->CreateTextureFromPixels(PixelsOf(8, 8, EGfxFormat::R8G8B8A8_UNORM), nullptr,
                                                                    0, SGfxTextureView(), "ui/flag");
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(m_Device.BackEnd().m_TexturesMade.load(), made + 1);
    CQelPtr<CGfxTexture> srgb = m_Device->CreateTextureFromPixels(PixelsOf(8, 8, EGfxFormat::R8G8B8A8_UNORM_sRGB),
                                                                  nullptr, 0, SGfxTextureView(), "ui/flag");
    EXPECT_NE(srgb.Get(), first.Get());

    // A failed creation leaves nothing in the cache; the next request tries again.
    m_Device.BackEnd().m_FailTextures = true;
    EXPECT_FALSE(m_Device->CreateTextureFromPixels(PixelsOf(8, 8, EGfxFormat::R8_UNORM), nullptr, 0, SGfxTextureView(),
                                                   "ui/broken"));
    m_Device.BackEnd().m_FailTextures = false;
    EXPECT_TRUE(m_Device->CreateTextureFromPixels(PixelsOf(8, 8, EGfxFormat::R8_UNORM), nullptr, 0, SGfxTextureView(),
                                                  "ui/broken"));
}

TEST_F(MasterContext, RenderTargetsBindAsDepthOrColourAndShaderReadableOnRequest)
{
    struct SCase
    {
        EGfxFormat m_Format;
        bool m_ShaderReadable;
        int32_t m_BindFlags;
    };
    const SCase cases[] = {
        {EGfxFormat::B8G8R8A8_UNORM, false, GFX_BIND_RENDER_TARGET},
        {EGfxFormat::R16G16B16A16_FLOAT, true, GFX_BIND_RENDER_TARGET | GFX_BIND_SHADER_RESOURCE},
        {EGfxFormat::D16_UNORM, false, GFX_BIND_DEPTH_STENCIL},
        {EGfxFormat::D24_UNORM_S8_UINT, true, GFX_BIND_DEPTH_STENCIL | GFX_BIND_SHADER_RESOURCE},
        {EGfxFormat::D32_FLOAT, false, GFX_BIND_DEPTH_STENCIL},
        {EGfxFormat::D32_FLOAT_S8_UINT, false, GFX_BIND_DEPTH_STENCIL},
        {EGfxFormat::R24X8_UNORM, false, GFX_BIND_RENDER_TARGET},
    };
    for (const SCase& c : cases)
    {
        CQelPtr<CGfxRenderTarget> target = m_Device->CreateRenderTarget(640, 360, c.m_Format, 4, c.m_ShaderReadable);
        ASSERT_TRUE(target);
        const SGfxPixelBufferProperties& pixels = target->GetPixelBuffer()->GetProperties();
        EXPECT_EQ(pixels.m_BindFlags, c.m_BindFlags) << GetFormatName(c.m_Format);
        EXPECT_EQ(pixels.m_Width, 640u);
        EXPECT_EQ(pixels.m_Height, 360u);
        EXPECT_EQ(pixels.m_SampleCount, 4u);
        EXPECT_EQ(pixels.m_MipLevels, 1u);
        EXPECT_EQ(pixels.m_Format, c.m_Format);
        // The target keeps its pixel buffer alive; the operation's own reference is gone.
        EXPECT_EQ(target->GetPixelBuffer()->GetRefCount(), 1);
    }
}

TEST_F(MasterContext, AReleasedResourceIsDeletedAtTheNextEndOfFrameNotAtOnce)
{
    SGfxVertexBufferProperties properties;
    properties.m_Size = 4096;
    std::atomic<int64_t>& vertexBytes = GetGfxMemoryCounters().m_VertexBufferBytes;
    const int64_t bytesBefore = vertexBytes.load();
    CQelPtr<CGfxVertexBuffer> buffer = m_Device->CreateVertexBuffer(properties, nullptr, 0);
    EXPECT_EQ(vertexBytes.load(), bytesBefore + 4096);
    const int64_t deletedBefore = m_Device->GetDeletedResourceCount();
    std::thread worker([&] { buffer.Reset(); });
    worker.join();
    EXPECT_EQ(vertexBytes.load(), bytesBefore + 4096);
    EXPECT_EQ(m_Device->GetPendingDeletions().GetList(EGfxResourceKind::VertexBuffer).GetSize(), 1);
    m_Device.EndFrame();
    EXPECT_EQ(vertexBytes.load(), bytesBefore);
    EXPECT_EQ(m_Device->GetDeletedResourceCount(), deletedBefore + 1);
}

TEST(MasterContextShutdown, EveryReleasedResourceIsDeletedAndNothingAfterwards)
{
    CScopedRecordingLogger log;
    CGfxMasterContext* device = new CGfxMasterContext(new CRecordingMasterContext, GFX_RENDER_TYPE_NULL);
    ASSERT_TRUE(device->Init(SGfxDeviceSetup()));
    CreateMasterContextCallbackList();
    device->SetMainSwapChain(device->CreateSwapChain(SGfxSwapChainProperties()).Get());
    SGfxVertexBufferProperties properties;
    properties.m_Size = 64;
    CQelPtr<CGfxVertexBuffer> kept = device->CreateVertexBuffer(properties, nullptr, 0);
    device->CreateVertexBuffer(properties, nullptr, 0);
    device->GetSampler(SGfxSamplerProperties());
    device->Shutdown();
    EXPECT_GT(device->GetReleasedResourceCount(), 0);
    EXPECT_EQ(device->GetReleasedResourceCount(), device->GetDeletedResourceCount());
    EXPECT_EQ(log.Count(LOG_KESTROM_DEBUG, "Graphics device shut down after 0 frames"), 1) << log.Dump();
    delete device;

    // Without a device a released resource is neither queued nor deleted.
    std::atomic<int64_t>& vertexBytes = GetGfxMemoryCounters().m_VertexBufferBytes;
    const int64_t bytes = vertexBytes.load();
    CGfxVertexBuffer* leftOver = kept.Get();
    kept.Reset();
    EXPECT_EQ(vertexBytes.load(), bytes);
    delete leftOver;
}

TEST_F(MasterContext, RendertypeNamesTheRenderTypeAndVsyncFlipsTheMainSwapChain)
{
    EXPECT_EQ(RunCommand("rendertype").m_Message, "Null renderer");
    const SConsoleCommandResult withoutSwapChain = RunCommand("vsync");
    EXPECT_FALSE(withoutSwapChain.m_Success);
    EXPECT_EQ(withoutSwapChain.m_Message, "");

    SGfxSwapChainProperties properties;
    properties.m_Vsync = true;
    m_Device->SetMainSwapChain(m_Device->CreateSwapChain(properties).Get());
    SConsoleCommandResult result = RunCommand("vsync");
    EXPECT_TRUE(result.m_Success);
    EXPECT_EQ(result.m_Message, "VSync disabled");
    EXPECT_FALSE(m_Device->GetMainSwapChain()->IsVsync());
    result = RunCommand("VSYNC");
    EXPECT_EQ(result.m_Message, "VSync enabled");
    EXPECT_TRUE(m_Device->GetMainSwapChain()->IsVsync());
}

TEST(MasterContextCommands, RendertypeAnswersEachRenderType)
{
    CScopedRecordingLogger log;
    struct SCase
    {
        int32_t m_RenderType;
        bool m_Success;
        const char* m_Message;
    };
    const SCase cases[] = {
        {GFX_RENDER_TYPE_DX11, true, "DirectX 11"},    {GFX_RENDER_TYPE_OPENGL, true, "OpenGL 4.1"},
        {GFX_RENDER_TYPE_TEST, true, "Test Renderer"}, {GFX_RENDER_TYPE_RANDOM, false, "Unknown"},
        {GFX_RENDER_TYPE_NULL, true, "Null renderer"}, {7, false, "Unknown"},
    };
    for (const SCase& c : cases)
    {
        CRecordingDevice device(static_cast<EGfxRenderType>(c.m_RenderType));
        const SConsoleCommandResult result = RunCommand("rendertype");
        EXPECT_EQ(result.m_Success, c.m_Success) << c.m_RenderType;
        EXPECT_EQ(result.m_Message, c.m_Message) << c.m_RenderType;
    }
    EXPECT_EQ(RunCommand("rendertype").m_Message, "Unknown");
}

TEST_F(MasterContext, ANewMaximumAnisotropyReplacesEverySamplerInPlace)
{
    SGfxSamplerProperties linear;
    linear.m_MinFilter = 1;
    SGfxSamplerProperties point;
    CQelPtr<CGfxSampler> first = m_Device->GetSampler(linear);
    CQelPtr<CGfxSampler> second = m_Device->GetSampler(point);
    const int32_t firstNative = static_cast<CRecordingSampler*>(first.Get())->m_Native;
    const int32_t secondNative = static_cast<CRecordingSampler*>(second.Get())->m_Native;
    m_Device->SetMaxAnisotropy(8);
    EXPECT_EQ(m_Device->GetMaxAnisotropy(), 8);
    EXPECT_EQ(m_Device->GetSampler(linear).Get(), first.Get());
    EXPECT_NE(static_cast<CRecordingSampler*>(first.Get())->m_Native, firstNative);
    EXPECT_NE(static_cast<CRecordingSampler*>(second.Get())->m_Native, secondNative);
    EXPECT_EQ(first->GetProperties().m_MinFilter, 1);
}

TEST_F(MasterContext, PresentingLetsTheRenderThreadStandAside)
{
    SGfxSwapChainProperties properties;
    properties.m_Vsync = true;
    CQelPtr<CGfxSwapChain> swapChain = m_Device->CreateSwapChain(properties);
    m_Device.Recording().TakeCalls();
    EXPECT_TRUE(PresentWithRenderThread(swapChain.Get()));
    EXPECT_EQ(m_Device.Recording().TakeCalls(),
              (std::vector<std::string>{"ReleaseContext on render thread", "Present on caller vsync",
                                        "RestoreContext on render thread"}));
    EXPECT_FALSE(PresentWithRenderThread(nullptr));
}

TEST_F(MasterContext, AnEmptyWrappedJobIsRefused)
{
    CQelPtr<CGfxTask> task = QueueWrappedRenderThreadTask(nullptr);
    task->Wait();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "An empty render-thread job was refused"), 1);
}

namespace
{
std::vector<std::string> s_CallbackEvents;
int s_CallbackObject = 7;
}  // namespace

TEST(MasterContextCallbacks, CreatedWithTheListAndDestroyedFirstAtShutdown)
{
    s_CallbackEvents.clear();
    // Pending pairs stay registered for the process, so the test registers its own once.
    static const bool s_Registered = [] {
        RegisterMasterContextCallbacks(
            [] {
                s_CallbackEvents.push_back("create pending");
                return static_cast<void*>(&s_CallbackObject);
            },
            [](void* object) {
                s_CallbackEvents.push_back(object == &s_CallbackObject ? "destroy pending" : "wrong");
            });
        return true;
    }();
    EXPECT_TRUE(s_Registered);
    {
        CRecordingDevice device;
        EXPECT_TRUE(s_CallbackEvents.empty());
        CreateMasterContextCallbackList();
        RegisterMasterContextCallbacks(
            [] {
                s_CallbackEvents.push_back("create late");
                return static_cast<void*>(nullptr);
            },
            [](void*) { s_CallbackEvents.push_back("destroy late"); });
    }
    EXPECT_EQ(s_CallbackEvents,
              (std::vector<std::string>{"create pending", "create late", "destroy pending", "destroy late"}));
}

TEST(MasterContextShutdown, ADeviceDestroyedWithoutItsShutdownShutsDownFirst)
{
    CScopedRecordingLogger log;
    CGfxMasterContext* device = new CGfxMasterContext(new CRecordingMasterContext, GFX_RENDER_TYPE_NULL);
    ASSERT_TRUE(device->Init(SGfxDeviceSetup()));
    CQelPtr<CGfxVertexBuffer> buffer = device->CreateVertexBuffer(SGfxVertexBufferProperties(), nullptr, 0);
    buffer.Reset();
    delete device;
    EXPECT_EQ(GetGfxMasterContext(), nullptr);
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "The graphics device was destroyed without its shutdown"), 1);
    EXPECT_EQ(log.Count(LOG_KESTROM_DEBUG, "Graphics device shut down"), 1) << log.Dump();
}
