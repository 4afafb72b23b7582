#include "DX11/gfx_dx11_buffers.h"
#include "DX11/gfx_dx11_queries.h"
#include "DX11/gfx_dx11_shaderstate.h"
#include "DX11/gfx_dx11_states.h"
#include "DX11/gfx_dx11_views.h"
#include "dx11_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace NDx11Standin;

namespace
{
// The device's back end with a render context of the test's own, used on the test's thread.
class Dx11RenderContext : public CDx11Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CDx11Test::SetUp());
        ASSERT_TRUE(StartDevice()) << m_Log.Dump();
        m_Context.reset(static_cast<CGfxDX11RenderContext*>(m_BackEnd->CreateRenderContext()));
        Context().TakeCalls();
    }
    void TearDown() override
    {
        m_Context.reset();
        CDx11Test::TearDown();
    }

    CQelPtr<CGfxVertexBuffer> MakeVertexBuffer(int32_t size, int32_t stride, int32_t usage = 1, int32_t access = 0)
    {
        SGfxVertexBufferProperties properties;
        properties.m_Size = size;
        properties.m_Stride = stride;
        properties.m_Usage = usage;
        properties.m_CpuAccess = access;
        return m_BackEnd->CreateVertexBuffer(properties, nullptr, 0);
    }

    CQelPtr<CGfxConstantBuffer> MakeConstantBuffer(int32_t size)
    {
        SGfxConstantBufferProperties properties;
        properties.m_Size = size;
        properties.m_Usage = 1;
        return m_BackEnd->CreateConstantBuffer(properties, nullptr, 0);
    }

    // A compiled shader of the stage, as the compiled-shader cache would hold it.
    CQelPtr<CGfxDX11Shader> MakeShader(EGfxShaderStage stage, const std::string& source)
    {
        static const char* const kProfiles[] = {"vs_5_0", "ps_5_0", "cs_5_0"};
        CRef<CBlob> code;
        CRef<CBlob> errors;
        D3DCompile(source.data(), source.size(), nullptr, nullptr, nullptr, "main",
                   kProfiles[static_cast<int32_t>(stage)], 0, 0, code.Put(), errors.Put());
        CQelPtr<CGfxDX11Shader> shader(new CGfxDX11Shader(stage));
        EXPECT_TRUE(CreateShaderObject(*shader, code->GetBufferPointer(), code->GetBufferSize()));
        return shader;
    }

    std::vector<std::string> Calls() { return Context().TakeCalls(); }

    int32_t CountCallsStartingWith(const std::vector<std::string>& calls, const std::string& start)
    {
        return static_cast<int32_t>(std::count_if(calls.begin(), calls.end(),
                                                  [&](const std::string& call) { return call.rfind(start, 0) == 0; }));
    }

    std::unique_ptr<CGfxDX11RenderContext> m_Context;
};
}  // namespace

TEST_F(Dx11RenderContext, InputAssemblyViewportsAndScissors)
{
    CQelPtr<CGfxVertexBuffer> first = MakeVertexBuffer(96, 12);
    CQelPtr<CGfxVertexBuffer> second = MakeVertexBuffer(96, 24);
    CGfxVertexBuffer* buffers[] = {first.Get(), second.Get()};
    m_Context->SetVertexBuffers(2, buffers, 2, nullptr, nullptr);
    EXPECT_EQ(Context().m_VertexBuffers[2].m_Stride, 12u);
    EXPECT_EQ(Context().m_VertexBuffers[3].m_Stride, 24u);
    EXPECT_EQ(Context().m_VertexBuffers[3].m_Offset, 0u);
    EXPECT_EQ(Context().m_VertexBuffers[3].m_Buffer.Get(),
              static_cast<CGfxDX11VertexBuffer*>(second.Get())->m_Native.Get());
    const uint32_t offsets[] = {4, 8};
    const uint32_t strides[] = {16, 32};
    m_Context->SetVertexBuffers(0, buffers, 2, offsets, strides);
    EXPECT_EQ(Calls().back(), "IASetVertexBuffers 0 2 16/4 32/8");
    m_Context->SetVertexBuffers(31, buffers, 2, nullptr, nullptr);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Cannot bind 2 vertex buffers from slot 31"), 1);

    struct STopology
    {
        int32_t m_Code;
        int32_t m_ControlPoints;
        uint32_t m_Native;
    };
    const STopology topologies[] = {{0, 0, 1},  {1, 0, 2}, {2, 0, 10}, {3, 0, 3},  {4, 0, 11}, {5, 0, 4},
                                    {6, 0, 12}, {7, 0, 5}, {8, 0, 13}, {9, 3, 35}, {9, 1, 33}, {10, 0, 0}};
    for (const STopology& t : topologies)
    {
        m_Context->SetPrimitiveTopology(t.m_Code, t.m_ControlPoints);
        EXPECT_EQ(Context().m_Topology, t.m_Native) << t.m_Code << "/" << t.m_ControlPoints;
    }

    const SGfxScissorRect rectangles[] = {{10, 20, 30, 40}, {0, 0, 8, 8}};
    m_Context->SetScissorRects(rectangles, 2);
    ASSERT_EQ(Context().m_ScissorRects.size(), 2u);
    EXPECT_EQ(Context().m_ScissorRects[0].m_Left, 10);
    EXPECT_EQ(Context().m_ScissorRects[0].m_Top, 20);
    EXPECT_EQ(Context().m_ScissorRects[0].m_Right, 40);
    EXPECT_EQ(Context().m_ScissorRects[0].m_Bottom, 60);
    const SGfxViewport viewport{1.0f, 2.0f, 640.0f, 480.0f, 0.25f, 0.75f};
    m_Context->SetViewports(&viewport, 1);
    ASSERT_EQ(Context().m_Viewports.size(), 1u);
    EXPECT_EQ(Context().m_Viewports[0].m_TopLeftY, 2.0f);
    EXPECT_EQ(Context().m_Viewports[0].m_Height, 480.0f);
    EXPECT_EQ(Context().m_Viewports[0].m_MaxDepth, 0.75f);

    SGfxIndexBufferProperties indices;
    indices.m_Size = 64;
    indices.m_Usage = 1;
    CQelPtr<CGfxIndexBuffer> indexBuffer = m_BackEnd->CreateIndexBuffer(indices, nullptr, 0);
    m_Context->SetIndexBuffer(indexBuffer.Get(), 6);
    EXPECT_EQ(Context().m_IndexFormat, EDxgiFormat::R16_UINT);
    EXPECT_EQ(Context().m_IndexOffset, 6u);
    // Every call above that reached the device counted one state change.
    EXPECT_EQ(m_Context->GetStatistics().m_StateChanges, 2 + 12 + 1 + 1 + 1);
}

TEST_F(Dx11RenderContext, ClearsTakeTheirFlagsAndTheirKindOfTarget)
{
    CQelPtr<CGfxRenderTarget> depth = m_Device->CreateRenderTarget(16, 16, EGfxFormat::D24_UNORM_S8_UINT, 1, false);
    CQelPtr<CGfxRenderTarget> color = m_Device->CreateRenderTarget(16, 16, EGfxFormat::R8G8B8A8_UNORM, 1, false);
    ASSERT_TRUE(depth && color) << m_Log.Dump();
    struct SCase
    {
        int32_t m_Flags;
        const char* m_Call;
    };
    const SCase cases[] = {{0, "ClearDepthStencilView 0 1 7"},
                           {GFX_CLEAR_DEPTH, "ClearDepthStencilView 1 1 7"},
                           {GFX_CLEAR_STENCIL, "ClearDepthStencilView 2 1 7"},
                           {GFX_CLEAR_DEPTH | GFX_CLEAR_STENCIL, "ClearDepthStencilView 3 1 7"}};
    for (const SCase& c : cases)
    {
        m_Context->ClearDepthStencil(depth.Get(), 1.0f, 7, c.m_Flags);
        EXPECT_EQ(Calls(), std::vector<std::string>{c.m_Call});
    }
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // A colour clear of a depth target, and a depth clear of a colour target, reach nothing.
    m_Context->ClearRenderTarget(depth.Get(), black);
    m_Context->ClearDepthStencil(color.Get(), 1.0f, 0, GFX_CLEAR_DEPTH);
    EXPECT_TRUE(Calls().empty());
    m_Context->ClearRenderTarget(color.Get(), black);
    EXPECT_EQ(Calls(), std::vector<std::string>{"ClearRenderTargetView 0 0 0 1"});

    CGfxRenderTarget* targets[] = {color.Get()};
    m_Context->SetRenderTargets(targets, 1, depth.Get());
    EXPECT_EQ(Context().m_RenderTargets[0].Get(),
              static_cast<CGfxDX11RenderTarget*>(color.Get())->m_RenderTargetView.Get());
    EXPECT_EQ(Context().m_DepthStencilView.Get(),
              static_cast<CGfxDX11RenderTarget*>(depth.Get())->m_DepthStencilView.Get());
    m_Context->SetRenderTargets(nullptr, 0, nullptr);
    EXPECT_FALSE(Context().m_RenderTargets[0]);
    EXPECT_FALSE(Context().m_DepthStencilView);
}

TEST_F(Dx11RenderContext, ShortConstantUploadsGoThroughTheScratchBlock)
{
    CQelPtr<CGfxConstantBuffer> buffer = MakeConstantBuffer(64);
    ASSERT_TRUE(buffer);
    const std::vector<uint8_t>& bytes = static_cast<CGfxDX11ConstantBuffer*>(buffer.Get())->m_Native->m_Bytes;
    std::vector<uint8_t> earlier(48, 0x11);
    m_Context->UpdateConstantBuffer(buffer.Get(), earlier.data(), 48);
    std::vector<uint8_t> data(16, 0x22);
    m_Context->UpdateConstantBuffer(buffer.Get(), data.data(), 16);
    // The whole buffer came from the scratch: the new 16 bytes, then what the earlier upload left there.
    ASSERT_EQ(bytes.size(), 64u);
    EXPECT_EQ(std::count(bytes.begin(), bytes.begin() + 16, 0x22), 16);
    EXPECT_EQ(std::count(bytes.begin() + 16, bytes.begin() + 48, 0x11), 32);
    EXPECT_EQ(std::count(bytes.begin() + 48, bytes.end(), 0), 16);
    EXPECT_EQ(Context().m_LastUpdate.m_RowPitch, 16u);
    EXPECT_FALSE(Context().m_LastUpdate.m_HasBox);
    EXPECT_EQ(m_Context->GetStatistics().m_ConstantBufferUploads, 2);
    EXPECT_EQ(m_Context->GetStatistics().m_ConstantBufferUploadBytes, 128);

    // A full upload is read from the caller's data; a buffer of 100 bytes holds 112.
    std::vector<uint8_t> full(64, 0x33);
    m_Context->UpdateConstantBuffer(buffer.Get(), full.data(), 64);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0x33), 64);
    CQelPtr<CGfxConstantBuffer> odd = MakeConstantBuffer(100);
    std::vector<uint8_t> hundred(100, 0x44);
    m_Context->UpdateConstantBuffer(odd.Get(), hundred.data(), 100);
    EXPECT_EQ(m_Context->GetStatistics().m_ConstantBufferUploadBytes, 128 + 64 + 112);
    const std::vector<uint8_t>& oddBytes = static_cast<CGfxDX11ConstantBuffer*>(odd.Get())->m_Native->m_Bytes;
    EXPECT_EQ(std::count(oddBytes.begin(), oddBytes.begin() + 100, 0x44), 100);
}

TEST_F(Dx11RenderContext, MapsPointAtTheOffsetAndFailWhileTheGpuUsesTheBuffer)
{
    CQelPtr<CGfxVertexBuffer> buffer = MakeVertexBuffer(1024, 16, 0, 3);
    ASSERT_TRUE(buffer) << m_Log.Dump();
    CBuffer* native = static_cast<CGfxDX11VertexBuffer*>(buffer.Get())->m_Native.Get();
    uint8_t* mapped =
        static_cast<uint8_t*>(m_Context->MapVertexBuffer(buffer.Get(), 256, 16, EGfxMapMode::WriteDiscard, 0));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped, native->m_Bytes.data() + 256);
    std::memset(mapped, 0x5A, 16);
    EXPECT_TRUE(m_Context->UnmapVertexBuffer(buffer.Get()));
    EXPECT_EQ(native->m_Bytes[256], 0x5A);

    CGfxVertexBuffer* buffers[] = {buffer.Get()};
    m_Context->SetVertexBuffers(0, buffers, 1, nullptr, nullptr);
    m_Context->Draw(3, 0);
    EXPECT_EQ(m_Context->MapVertexBuffer(buffer.Get(), 0, 16, EGfxMapMode::WriteNoOverwrite, GFX_MAP_DO_NOT_WAIT),
              nullptr);

    // map mode, Direct3D map type
    struct SCase
    {
        EGfxMapMode m_Mode;
        uint32_t m_Type;
    };
    const SCase cases[] = {{EGfxMapMode::Read, 1},         {EGfxMapMode::Write, 2},
                           {EGfxMapMode::WriteDiscard, 4}, {EGfxMapMode::WriteNoOverwrite, 5},
                           {EGfxMapMode::ReadWrite, 3},    {static_cast<EGfxMapMode>(9), 3}};
    for (const SCase& c : cases)
    {
        Calls();
        m_Context->MapVertexBuffer(buffer.Get(), 0, 16, c.m_Mode, GFX_MAP_DO_NOT_WAIT);
        m_Context->UnmapVertexBuffer(buffer.Get());
        EXPECT_EQ(Calls().front(), "Map 0 " + std::to_string(c.m_Type) + " 100000") << c.m_Type;
    }

    // A texture of a staging pixel buffer maps its subresource; one that cannot be mapped gives a zero record.
    SGfxPixelBufferProperties pixels;
    pixels.m_Width = 8;
    pixels.m_Height = 8;
    pixels.m_MipLevels = 2;
    pixels.m_Format = EGfxFormat::R8G8B8A8_UNORM;
    pixels.m_Usage = 2;
    pixels.m_CpuAccess = 2;
    CQelPtr<CGfxPixelBuffer> staging = m_BackEnd->CreatePixelBuffer(pixels, nullptr, 0);
    ASSERT_TRUE(staging) << m_Log.Dump();
    CQelPtr<CGfxTexture> view(new CGfxDX11Texture(staging.Get(), SGfxTextureView()));
    const SGfxMappedSubresource read = m_Context->MapTexture(view.Get(), EGfxMapMode::Read, 1, 0);
    EXPECT_NE(read.m_Data, nullptr);
    EXPECT_EQ(read.m_SlicePitch, read.m_RowPitch * 4);
    m_Context->UnmapTexture(view.Get(), 1);
    const SGfxMappedSubresource refused = m_Context->MapTexture(view.Get(), EGfxMapMode::WriteDiscard, 0, 0);
    EXPECT_EQ(refused.m_Data, nullptr);
    EXPECT_EQ(refused.m_RowPitch, 0u);
}

TEST_F(Dx11RenderContext, BindingListsMapSlotsToRegistersPerStage)
{
    CQelPtr<CGfxConstantBuffer> constants[3] = {MakeConstantBuffer(16), MakeConstantBuffer(32), MakeConstantBuffer(48)};
    CGfxConstantBuffer* constantSlots[GFX_CONSTANT_BUFFER_SLOTS] = {};
    constantSlots[3] = constants[0].Get();
    constantSlots[5] = constants[1].Get();
    constantSlots[9] = constants[2].Get();
    CQelPtr<CGfxDX11ShaderState> state(new CGfxDX11ShaderState);
    state->GetBindings(EGfxDX11BindingGroup::ConstantBuffers, 0)
        .m_Slots.InsertRange(0, std::vector<uint32_t>{3, 5}.data(), 2);
    // An empty slot binds null; a slot outside the state cache's array as well.
    state->GetBindings(EGfxDX11BindingGroup::ConstantBuffers, 1)
        .m_Slots.InsertRange(0, std::vector<uint32_t>{9, 4, 70}.data(), 3);
    state->GetBindings(EGfxDX11BindingGroup::RWTextures, 0).m_Slots.Add(0);
    m_Context->SetConstantBuffers(state.Get(), constantSlots);
    auto nativeOf = [](const CQelPtr<CGfxConstantBuffer>& buffer) {
        return static_cast<CGfxDX11ConstantBuffer*>(buffer.Get())->m_Native.Get();
    };
    EXPECT_EQ(Context().m_Stages[0].m_ConstantBuffers[0].Get(), nativeOf(constants[0]));
    EXPECT_EQ(Context().m_Stages[0].m_ConstantBuffers[1].Get(), nativeOf(constants[1]));
    EXPECT_EQ(Context().m_Stages[1].m_ConstantBuffers[0].Get(), nativeOf(constants[2]));
    EXPECT_FALSE(Context().m_Stages[1].m_ConstantBuffers[1]);
    EXPECT_FALSE(Context().m_Stages[1].m_ConstantBuffers[2]);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"VSSetConstantBuffers 0 2", "PSSetConstantBuffers 0 3"}));
    EXPECT_EQ(m_Context->GetStatistics().m_StateRequests, 1);
    EXPECT_EQ(m_Context->GetStatistics().m_StateChanges, 2);

    // Read-write textures bind in the compute stage only; buffer textures from their own first register.
    CGfxRWTexture* rwSlots[GFX_RW_TEXTURE_SLOTS] = {};
    m_Context->SetRWTextures(state.Get(), rwSlots);
    EXPECT_TRUE(Calls().empty());
    state->GetBindings(EGfxDX11BindingGroup::RWTextures, 2).m_Slots.Add(0);
    m_Context->SetRWTextures(state.Get(), rwSlots);
    EXPECT_EQ(Calls(), std::vector<std::string>{"CSSetUnorderedAccessViews 0 1"});
    SGfxDX11BindingList& bufferTextures = state->GetBindings(EGfxDX11BindingGroup::BufferTextures, 1);
    bufferTextures.m_FirstRegister = 3;
    bufferTextures.m_Slots.Add(1);
    bufferTextures.m_Slots.Add(2);
    CGfxBufferTexture* bufferSlots[GFX_BUFFER_TEXTURE_SLOTS] = {};
    m_Context->SetBufferTextures(state.Get(), bufferSlots);
    EXPECT_EQ(Calls(), std::vector<std::string>{"PSSetShaderResources 3 2"});

    // A list longer than the stage's fixed array is refused, not written past it.
    SGfxDX11BindingList& tooMany = state->GetBindings(EGfxDX11BindingGroup::ConstantBuffers, 0);
    for (uint32_t slot = 0; slot < 13; ++slot)
        tooMany.m_Slots.Add(slot);
    ASSERT_EQ(tooMany.m_Slots.GetSize(), 15);
    m_Context->SetConstantBuffers(state.Get(), constantSlots);
    EXPECT_EQ(Calls(), std::vector<std::string>{"PSSetConstantBuffers 0 3"});
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "A binding list of 15 entries does not fit the 14 a stage binds"), 1);
    // No shader state: nothing is bound, the request still counts.
    m_Context->SetSamplers(nullptr, nullptr);
    EXPECT_TRUE(Calls().empty());
    Context().ClearState();
}

TEST_F(Dx11RenderContext, ShaderStatesSetOnlyWhatChangesUntilTheirStateIsReleased)
{
    CQelPtr<CGfxDX11Shader> vertex = MakeShader(EGfxShaderStage::Vertex, "vertex");
    CQelPtr<CGfxDX11Shader> red = MakeShader(EGfxShaderStage::Pixel, "red");
    CQelPtr<CGfxDX11Shader> blue = MakeShader(EGfxShaderStage::Pixel, "blue");
    CQelPtr<CGfxDX11ShaderState> first(new CGfxDX11ShaderState);
    first->m_Shaders[0] = vertex;
    first->m_Shaders[1] = red;
    CQelPtr<CGfxDX11ShaderState> second(new CGfxDX11ShaderState);
    second->m_Shaders[0] = vertex;
    second->m_Shaders[1] = blue;
    SGfxCreateShaderStateProperties properties;
    properties.m_InputLayout.Add(SGfxVertexInputLayout{.m_Format = EGfxFormat::R32G32B32_FLOAT});
    ASSERT_TRUE(CreateInputLayout(*first, properties, vertex->m_Bytecode.GetData(), vertex->m_Bytecode.GetSize()));

    m_Context->SetShaderState(first.Get());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"VSSetShader", "IASetInputLayout", "PSSetShader"}));
    m_Context->SetShaderState(second.Get());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"IASetInputLayout null", "PSSetShader"}));
    EXPECT_EQ(Context().m_Stages[1].m_Shader.Get(), blue->m_Native.Get());
    m_Context->SetShaderState(second.Get());
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(m_Context->GetStatistics().m_StateChanges, 5);

    // Releasing another state changes nothing; releasing the bound one makes every stage be set again.
    SGfxResourceDeletionLists doomed;
    doomed.Append(EGfxResourceKind::ShaderState, first.Get());
    m_Context->UnbindDeletedResources(doomed);
    EXPECT_EQ(m_Context->GetShaderState(), second.Get());
    doomed.Append(EGfxResourceKind::ShaderState, second.Get());
    m_Context->UnbindDeletedResources(doomed);
    EXPECT_EQ(m_Context->GetShaderState(), nullptr);
    doomed.FreeStorage();
    m_Context->SetShaderState(second.Get());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"VSSetShader", "PSSetShader"}));
    Context().ClearState();
}

TEST_F(Dx11RenderContext, FencesOcclusionQueriesAndPredication)
{
    CQelPtr<CGfxFence> fence = m_BackEnd->CreateFence();
    ASSERT_TRUE(fence);
    m_Context->IssueFence(fence.Get());
    EXPECT_TRUE(m_Context->IsFenceSignalled(fence.Get()));

    // Three polls pending: one without flushing, then two flushing polls each followed by a yield.
    SetQueryLatency(3);
    m_Context->IssueFence(fence.Get());
    Calls();
    m_Context->WaitForFence(fence.Get());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"GetData 1", "GetData 0", "GetData 0", "GetData 0"}));
    EXPECT_EQ(GetYieldCount(), 2);
    EXPECT_TRUE(m_Context->IsFenceSignalled(fence.Get()));

    SetOcclusionSamples(42);
    SetQueryLatency(1);
    CQelPtr<CGfxOcclusionQuery> counter = m_BackEnd->CreateOcclusionQuery(0);
    ASSERT_TRUE(counter);
    m_Context->BeginOcclusionQuery(counter.Get());
    m_Context->EndOcclusionQuery(counter.Get());
    uint64_t samples = 0;
    EXPECT_EQ(m_Context->GetOcclusionQueryResult(counter.Get(), samples, false), EGfxQueryResult::NotReady);
    EXPECT_EQ(m_Context->GetOcclusionQueryResult(counter.Get(), samples, false), EGfxQueryResult::Ready);
    EXPECT_EQ(samples, 42u);
    m_Context->EndOcclusionQuery(counter.Get());
    samples = 0;
    EXPECT_EQ(m_Context->GetOcclusionQueryResult(counter.Get(), samples, true), EGfxQueryResult::Ready);
    EXPECT_EQ(samples, 42u);
    InjectResult("GetData", E_FAIL, 2);
    EXPECT_EQ(m_Context->GetOcclusionQueryResult(counter.Get(), samples, true), EGfxQueryResult::Failed);

    CQelPtr<CGfxOcclusionQuery> predicate = m_BackEnd->CreateOcclusionQuery(1);
    ASSERT_TRUE(predicate);
    EXPECT_EQ(static_cast<CGfxDX11OcclusionQuery*>(predicate.Get())->m_Native->GetKind(), EObjectKind::Predicate);
    Calls();
    m_Context->BeginPredication(predicate.Get(), true);
    EXPECT_EQ(Context().m_Predicate.Get(), static_cast<CGfxDX11OcclusionQuery*>(predicate.Get())->m_Native.Get());
    EXPECT_FALSE(Context().m_PredicateValue);
    m_Context->EndPredication();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetPredication 0", "SetPredication null 0"}));
}

TEST_F(Dx11RenderContext, TimeStampIntervalsArePooledOverFrames)
{
    auto makeStamp = [&] {
        CQelPtr<CGfxTimeStamp> stamp = m_BackEnd->CreateTimeStamp();
        EXPECT_TRUE(stamp);
        return stamp;
    };
    auto intervalOf = [](const CQelPtr<CGfxTimeStamp>& stamp) {
        return static_cast<CGfxDX11TimeStamp*>(stamp.Get())->m_Interval.Get();
    };
    const auto& pool = m_Context->GetIntervalPool();

    // Frame 1: two time stamps share the frame's interval, which is not read before the frame ends.
    CQelPtr<CGfxTimeStamp> first = makeStamp();
    CQelPtr<CGfxTimeStamp> early = makeStamp();
    m_Context->WriteTimeStamp(first.Get());
    m_Context->WriteTimeStamp(early.Get());
    ASSERT_EQ(pool.GetSize(), 1);
    EXPECT_EQ(intervalOf(first), pool[0].Get());
    EXPECT_EQ(intervalOf(early), pool[0].Get());
    uint64_t ticks = 0;
    uint64_t frequency = 0;
    EXPECT_EQ(m_Context->GetTimeStampResult(first.Get(), ticks, frequency, false), EGfxQueryResult::NotReady);
    m_Context->EndFrame(nullptr, 0);
    EXPECT_EQ(m_Context->GetCurrentInterval(), nullptr);
    EXPECT_EQ(m_Context->GetTimeStampResult(first.Get(), ticks, frequency, false), EGfxQueryResult::Ready);
    EXPECT_EQ(frequency, 1000000000u);
    EXPECT_GT(ticks, 0u);
    early.Reset();

    // Frame 2: the first interval is still held, so a second one is made; a disjoint frame gives no time.
    CQelPtr<CGfxTimeStamp> second = makeStamp();
    m_Context->WriteTimeStamp(second.Get());
    ASSERT_EQ(pool.GetSize(), 2);
    EXPECT_EQ(intervalOf(second), pool[1].Get());
    SetDisjoint(true);
    m_Context->EndFrame(nullptr, 0);
    SetDisjoint(false);
    EXPECT_EQ(m_Context->GetTimeStampResult(second.Get(), ticks, frequency, true), EGfxQueryResult::Failed);

    // Frame 3: both held, a third interval.
    CQelPtr<CGfxTimeStamp> third = makeStamp();
    m_Context->WriteTimeStamp(third.Get());
    m_Context->EndFrame(nullptr, 0);
    ASSERT_EQ(pool.GetSize(), 3);

    // Frame 4: the first two time stamps move to a fourth interval and free theirs.
    m_Context->WriteTimeStamp(first.Get());
    m_Context->WriteTimeStamp(second.Get());
    m_Context->EndFrame(nullptr, 0);
    ASSERT_EQ(pool.GetSize(), 4);
    EXPECT_EQ(intervalOf(first), pool[3].Get());

    // Frame 5 reuses the first free interval in pool order; a time stamp gone before the frame ends lets its
    // interval be reused by the frame after.
    CQelPtr<CGfxTimeStamp> fifth = makeStamp();
    m_Context->WriteTimeStamp(fifth.Get());
    EXPECT_EQ(intervalOf(fifth), pool[0].Get());
    fifth.Reset();
    m_Context->EndFrame(nullptr, 0);
    CQelPtr<CGfxTimeStamp> sixth = makeStamp();
    m_Context->WriteTimeStamp(sixth.Get());
    EXPECT_EQ(intervalOf(sixth), pool[0].Get());
    EXPECT_EQ(pool.GetSize(), 4);
    m_Context->EndFrame(nullptr, 0);

    // Data still pending: not ready without waiting, failed when waiting (there is no retry).
    SetQueryLatency(5);
    m_Context->WriteTimeStamp(sixth.Get());
    m_Context->EndFrame(nullptr, 0);
    EXPECT_EQ(m_Context->GetTimeStampResult(sixth.Get(), ticks, frequency, false), EGfxQueryResult::NotReady);
    EXPECT_EQ(m_Context->GetTimeStampResult(sixth.Get(), ticks, frequency, true), EGfxQueryResult::Failed);
    SetQueryLatency(0);

    // No interval can be made: the time stamp holds none and reads as failed; the next frame tries again.
    CQelPtr<CGfxTimeStamp> lonely = makeStamp();
    CQelPtr<CGfxTimeStamp> holders[4] = {makeStamp(), makeStamp(), makeStamp(), makeStamp()};
    for (int32_t index = 0; index < 4; ++index)
    {
        m_Context->WriteTimeStamp(holders[index].Get());
        m_Context->EndFrame(nullptr, 0);
    }
    InjectResult("CreateQuery", E_FAIL);
    m_Context->WriteTimeStamp(lonely.Get());
    EXPECT_EQ(intervalOf(lonely), nullptr);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed creating TimeStampDisjoint"), 1) << m_Log.Dump();
    EXPECT_EQ(m_Context->GetTimeStampResult(lonely.Get(), ticks, frequency, true), EGfxQueryResult::Failed);
    m_Context->WriteTimeStamp(lonely.Get());
    EXPECT_NE(intervalOf(lonely), nullptr);
    m_Context->EndFrame(nullptr, 0);
}
