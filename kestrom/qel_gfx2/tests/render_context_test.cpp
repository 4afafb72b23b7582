#include "gfx_effect.h"
#include "gfx_named_index.h"
#include "gfx_recording_backend.h"
#include "gfx_render_context.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class RenderContext : public CRecordingLoggerTest
{
protected:
    void SetUp() override { m_Device.Recording().TakeCalls(); }

    // An effect with the device's states, a shader state of its own and, in the pixel stage, a sampler and a
    // texture at slot 3.
    CQelPtr<CGfxEffect> MakeEffect(const char* name)
    {
        SGfxEffectProperties properties;
        properties.m_EffectName = name;
        CQelPtr<CGfxEffect> effect(new CGfxEffect(properties));
        SGfxCreateShaderStateProperties shaderState;
        shaderState.m_PixelShader = name;
        effect->m_ShaderState = m_Device->GetShaderState(shaderState);
        effect->m_BlendState = m_Device->GetBlendState(GetDefaultBlendStateProperties());
        effect->m_DepthStencilState = m_Device->GetDepthStencilState(GetDefaultDepthStencilStateProperties());
        effect->m_RasterizerState = m_Device->GetRasterizerState(GetDefaultRasterizerStateProperties());
        effect->m_Samplers[1].Add(CGfxEffect::SSampler{3, m_Device->GetSampler(SGfxSamplerProperties())});
        effect->m_Textures[1].Add(CGfxEffect::STexture{3, MakeTexture()});
        // Entries outside the slots are ignored.
        effect->m_Textures[1].Add(CGfxEffect::STexture{64, MakeTexture()});
        return effect;
    }

    CQelPtr<CGfxTexture> MakeTexture()
    {
        SGfxPixelBufferProperties pixels;
        pixels.m_Width = 4;
        pixels.m_Height = 4;
        pixels.m_Format = EGfxFormat::R8G8B8A8_UNORM;
        CQelPtr<CGfxPixelBuffer> buffer = m_Device->CreatePixelBuffer(pixels, nullptr, 0);
        return m_Device->CreateTexture(buffer.Get(), SGfxTextureView());
    }

    std::vector<std::string> Calls() { return m_Device.Recording().TakeCalls(); }

    CRecordingDevice m_Device;
};

using TCalls = std::vector<std::string>;
}  // namespace

TEST(PrimitiveCount, FollowsTheTopology)
{
    struct SCase
    {
        EGfxPrimitiveTopology m_Topology;
        int32_t m_Count;
        int32_t m_Primitives;
    };
    const SCase cases[] = {
        {EGfxPrimitiveTopology::TriangleStrip, 4, 2}, {EGfxPrimitiveTopology::LineStrip, 4, 3},
        {EGfxPrimitiveTopology::LineList, 4, 2},      {EGfxPrimitiveTopology::TriangleList, 7, 2},
        {EGfxPrimitiveTopology::PointList, 5, 5},     {EGfxPrimitiveTopology::PatchList, 9, 9},
        {EGfxPrimitiveTopology::None, 3, 3},          {EGfxPrimitiveTopology::TriangleStrip, 1, 0},
        {EGfxPrimitiveTopology::LineStrip, 0, 0},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(GetPrimitiveCount(c.m_Topology, c.m_Count), c.m_Primitives)
            << static_cast<int>(c.m_Topology) << " " << c.m_Count;
}

TEST_F(RenderContext, RequestsThatChangeNothingNeverReachTheBackEnd)
{
    CQelPtr<CGfxRenderTarget> first = m_Device->CreateRenderTarget(64, 32, EGfxFormat::R8G8B8A8_UNORM, 1, false);
    CQelPtr<CGfxRenderTarget> second = m_Device->CreateRenderTarget(64, 32, EGfxFormat::R8G8B8A8_UNORM, 1, false);
    SGfxRenderStatistics statistics;
    RunOnRenderThread([&](CGfxRenderContext& context) {
        CGfxRenderTarget* both[] = {first.Get(), second.Get()};
        context.SetRenderTargets(both, 2, nullptr);
        context.SetRenderTargets(both, 2, nullptr);
        statistics = context.GetBackEnd()->GetStatistics();
        // Fewer targets than before clear the cached ones behind the new count.
        context.SetRenderTargets(both, 1, nullptr);
        EXPECT_EQ(context.GetRenderTarget(1), nullptr);
        EXPECT_EQ(context.GetRenderTargetCount(), 1);
        context.SetViewportToTarget(first.Get());
        context.SetViewportToTarget(second.Get());
        context.SetViewportToTarget(nullptr);
        EXPECT_EQ(context.GetViewport(0).m_Width, 64.0f);
        EXPECT_EQ(context.GetViewport(0).m_MaxDepth, 1.0f);
        context.SetPrimitiveTopology(EGfxPrimitiveTopology::TriangleList);
        context.SetPrimitiveTopology(EGfxPrimitiveTopology::TriangleList);
        context.SetIndexBuffer(nullptr);
        context.SetDepthStencilState(nullptr, 0);
        context.SetDepthStencilState(m_Device->GetDefaultDepthStencilState(), 0);
        context.SetDepthStencilState(nullptr, 2);
    });
    EXPECT_EQ(statistics.m_StateRequests, 2);
    EXPECT_EQ(statistics.m_StateChanges, 1);
    // A fresh context has no index buffer bound, so binding none changes nothing either.
    EXPECT_EQ(Calls(), (TCalls{"SetRenderTargets 2", "SetRenderTargets 1", "SetViewports 1", "SetPrimitiveTopology 5",
                               "SetDepthStencilState 0", "SetDepthStencilState 2"}));
}

TEST_F(RenderContext, AnEffectIsAppliedAgainOnlyForThePartsChangedSince)
{
    CQelPtr<CGfxEffect> effect = MakeEffect("first");
    CQelPtr<CGfxDepthStencilState> other = m_Device->GetDepthStencilState(SGfxDepthStencilStateProperties());
    std::vector<TCalls> rounds;
    RunOnRenderThread([&](CGfxRenderContext& context) {
        context.ApplyShaderState(effect.Get(), GFX_APPLY_ALL);
        EXPECT_EQ(context.GetTextureSlot(3), effect->m_Textures[1][0].m_Texture.Get());
        EXPECT_EQ(context.GetSamplerSlot(3), effect->m_Samplers[1][0].m_Sampler.Get());
        EXPECT_EQ(context.GetDirtyMask(), GFX_BIND_GROUP_ALL);
        rounds.push_back(Calls());
        context.ApplyShaderState(effect.Get(), GFX_APPLY_ALL);
        rounds.push_back(Calls());
        // Another depth-stencil state in between brings the effect's own back.
        context.SetDepthStencilState(other.Get(), 0);
        context.ApplyShaderState(effect.Get(), GFX_APPLY_ALL);
        rounds.push_back(Calls());
        // Engine textures in between bring the effect's textures back; the re-applied parts are now the current
        // ones, so the full mask applies everything again.
        CGfxTexture* textures[] = {nullptr};
        context.SetQelTextures(0, textures, 1);
        EXPECT_EQ(context.GetReapplyMask(), GFX_APPLY_TEXTURES);
        context.ApplyShaderState(effect.Get(), GFX_APPLY_ALL);
        rounds.push_back(Calls());
        context.ApplyShaderState(nullptr, GFX_APPLY_ALL);
        rounds.push_back(Calls());
    });
    ASSERT_EQ(rounds.size(), 5u);
    EXPECT_EQ(rounds[0], (TCalls{"SetShaderState", "SetBlendState", "SetDepthStencilState 0", "SetRasterizerState"}));
    EXPECT_EQ(rounds[1], TCalls{});
    EXPECT_EQ(rounds[2], (TCalls{"SetDepthStencilState 0", "SetDepthStencilState 0"}));
    EXPECT_EQ(rounds[3], (TCalls{"SetShaderState"}));
    EXPECT_EQ(rounds[4], TCalls{});
}

TEST_F(RenderContext, OnlyDirtyBindingGroupsArePushedBeforeADraw)
{
    CQelPtr<CGfxEffect> effect = MakeEffect("bindings");
    CQelPtr<CGfxTexture> texture = MakeTexture();
    std::vector<TCalls> rounds;
    std::vector<CGfxTexture*> pushed;
    RunOnRenderThread([&](CGfxRenderContext& context) {
        context.SetPrimitiveTopology(EGfxPrimitiveTopology::TriangleStrip);
        context.Draw(4, 0);
        rounds.push_back(Calls());
        context.ApplyShaderState(effect.Get(), GFX_APPLY_ALL);
        Calls();
        context.Draw(4, 0);
        rounds.push_back(Calls());
        context.DrawIndexed(6);
        rounds.push_back(Calls());
        CGfxTexture* textures[] = {texture.Get()};
        context.SetQelTextures(1, textures, 1);
        context.DrawIndexedInstanced(6, 3);
        rounds.push_back(Calls());
        pushed = m_Device.Recording().m_PushedTextures;
        EXPECT_EQ(context.GetBackEnd()->GetStatistics().m_Primitives, 2 + 2 + 4 + 12);
        EXPECT_EQ(context.GetBackEnd()->GetStatistics().m_DrawCalls, 4);
    });
    ASSERT_EQ(rounds.size(), 4u);
    // Without an effect nothing is pushed.
    EXPECT_EQ(rounds[0], (TCalls{"SetPrimitiveTopology 7", "Draw 4 0"}));
    EXPECT_EQ(rounds[1], (TCalls{"SetConstantBuffers", "SetTextures", "SetSamplers", "SetRWTextures",
                                 "SetBufferTextures", "Draw 4 0"}));
    EXPECT_EQ(rounds[2], (TCalls{"DrawIndexed 6"}));
    EXPECT_EQ(rounds[3], (TCalls{"SetTextures", "DrawIndexedInstanced 6 3"}));
    ASSERT_EQ(pushed.size(), 64u);
    EXPECT_EQ(pushed[g_QelTextureIndex.Get() + 1], texture.Get());
}

TEST(RenderContextSamplers, TheBackEndsReBindMaskPushesSamplersWithOtherGroups)
{
    CScopedRecordingLogger log;
    SGfxCapabilities capabilities;
    capabilities.m_SamplerRebindMask = GFX_BIND_GROUP_SAMPLERS | GFX_BIND_GROUP_BUFFER_TEXTURES;
    CRecordingDevice device(GFX_RENDER_TYPE_NULL, &capabilities);
    SGfxEffectProperties properties;
    CQelPtr<CGfxEffect> effect(new CGfxEffect(properties));
    CQelPtr<CGfxBufferTexture> bufferTexture = device->CreateBufferTexture(nullptr);
    TCalls calls;
    RunOnRenderThread([&](CGfxRenderContext& context) {
        context.ApplyShaderState(effect.Get(), GFX_APPLY_SHADERS);
        context.FlushDirtyBindings();
        device.Recording().TakeCalls();
        context.SetBufferTextureSlot(2, bufferTexture.Get());
        context.FlushDirtyBindings();
        calls = device.Recording().TakeCalls();
    });
    EXPECT_EQ(calls, (TCalls{"SetSamplers", "SetBufferTextures"}));
}

TEST_F(RenderContext, ConstantDataReusesPooledBuffersBySize)
{
    const float sixteen[4] = {1, 2, 3, 4};
    const float thirtyTwo[8] = {5, 6, 7, 8, 9, 10, 11, 12};
    const int made = m_Device.BackEnd().m_ConstantBuffersMade.load();
    RunOnRenderThread([&](CGfxRenderContext& context) {
        context.SetConstantData(sixteen, 16, g_QelConstantBufferIndex, 2);
        CGfxConstantBuffer* first = context.GetConstantBufferSlot(g_QelConstantBufferIndex.Get() + 2);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(m_Device.Recording().BytesOf(first).size(), 16u);
        // The same size on the same slot uploads into the same buffer.
        context.SetConstantData(thirtyTwo, 16, g_QelConstantBufferIndex, 2);
        EXPECT_EQ(context.GetConstantBufferSlot(g_QelConstantBufferIndex.Get() + 2), first);
        EXPECT_EQ(m_Device.Recording().BytesOf(first)[0], reinterpret_cast<const uint8_t*>(thirtyTwo)[0]);
        // A new size takes another buffer and returns the old one to its pool, where another slot finds it.
        context.SetConstantData(thirtyTwo, 32, g_QelConstantBufferIndex, 2);
        EXPECT_NE(context.GetConstantBufferSlot(g_QelConstantBufferIndex.Get() + 2), first);
        context.SetConstantData(sixteen, 16, g_QelConstantBufferIndex, 5);
        EXPECT_EQ(context.GetConstantBufferSlot(g_QelConstantBufferIndex.Get() + 5), first);
        EXPECT_EQ(context.GetPooledBufferCount(16), 1);
        EXPECT_EQ(context.GetPooledBufferCount(32), 1);
        // Slots outside the registered name's range or the context's slots are ignored.
        context.SetConstantData(sixteen, 16, g_QelConstantBufferIndex, 64);
        context.SetConstantData(sixteen, 16, SQelNamedIndex<>(), 0);
        EXPECT_EQ(context.GetBackEnd()->GetStatistics().m_ConstantBufferUploads, 4);
    });
    EXPECT_EQ(m_Device.BackEnd().m_ConstantBuffersMade.load(), made + 2);
}

TEST_F(RenderContext, ConstantDataWithoutABufferUploadsNothingAndKeepsTheSlot)
{
    const float data[8] = {};
    RunOnRenderThread([&](CGfxRenderContext& context) {
        context.SetConstantData(data, 16, g_QelConstantBufferIndex, 0);
        CGfxConstantBuffer* kept = context.GetConstantBufferSlot(g_QelConstantBufferIndex.Get());
        m_Device.BackEnd().m_FailConstantBuffers = true;
        Calls();
        context.SetConstantData(data, 32, g_QelConstantBufferIndex, 0);
        context.SetConstantData(data, 48, g_QelConstantBufferIndex, 0);
        EXPECT_EQ(Calls(), TCalls{});
        EXPECT_EQ(context.GetConstantBufferSlot(g_QelConstantBufferIndex.Get()), kept);
        // The buffer in use stays: the old size still uploads into it.
        context.SetConstantData(data, 16, g_QelConstantBufferIndex, 0);
        EXPECT_EQ(Calls(), TCalls{"UpdateConstantBuffer 16"});
    });
    m_Device.BackEnd().m_FailConstantBuffers = false;
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "No constant buffer of 32 bytes could be made for constant data"), 1)
        << m_Log.Dump();
    EXPECT_EQ(m_Log.GetTexts(LOG_KESTROM_ERROR).size(), 1u) << m_Log.Dump();
}

TEST_F(RenderContext, ResourcesReleasedDuringAFrameAreDeletedAtItsEndWithNoSlotLeftOnThem)
{
    CQelPtr<CGfxEffect> effect = MakeEffect("doomed");
    CQelPtr<CGfxTexture> texture = MakeTexture();
    CQelPtr<CGfxBufferTexture> bufferTexture = m_Device->CreateBufferTexture(nullptr);
    CQelPtr<CGfxRenderTarget> target = m_Device->CreateRenderTarget(8, 8, EGfxFormat::R8G8B8A8_UNORM, 1, false);
    CQelPtr<CGfxConstantBuffer> constants = m_Device->CreateConstantBufferOfSize(16);
    const int deletedTextures = m_Device.BackEnd().m_TexturesDeleted.load();
    RunOnRenderThread([&](CGfxRenderContext& context) {
        context.ApplyShaderState(effect.Get(), GFX_APPLY_ALL);
        CGfxTexture* textures[] = {texture.Get()};
        context.SetQelTextures(0, textures, 1);
        context.SetBufferTextureSlot(4, bufferTexture.Get());
        CGfxRenderTarget* targets[] = {target.Get()};
        context.SetRenderTargets(targets, 1, target.Get());
        context.SetConstantBuffer(constants.Get(), g_QelConstantBufferIndex, 1);
    });
    CGfxTexture* effectTexture = effect->m_Textures[1][0].m_Texture.Get();
    // Dropped on this thread in the middle of the frame: nothing is deleted yet.
    effect.Reset();
    texture.Reset();
    bufferTexture.Reset();
    target.Reset();
    constants.Reset();
    EXPECT_EQ(m_Device.BackEnd().m_TexturesDeleted.load(), deletedTextures);
    m_Device.EndFrame();
    EXPECT_EQ(m_Device.BackEnd().m_TexturesDeleted.load(), deletedTextures + 1);
    EXPECT_GT(m_Device.Recording().m_UnbindBatchSize, 0);
    // The effect's own textures were released when the effect was deleted: they go with the next frame.
    m_Device.EndFrame();
    EXPECT_EQ(m_Device.BackEnd().m_TexturesDeleted.load(), deletedTextures + 3);
    RunOnRenderThread([&](CGfxRenderContext& context) {
        EXPECT_EQ(context.GetEffect(), nullptr);
        for (int32_t slot = 0; slot < GFX_TEXTURE_SLOTS; ++slot)
            EXPECT_NE(context.GetTextureSlot(slot), effectTexture) << slot;
        EXPECT_EQ(context.GetTextureSlot(g_QelTextureIndex.Get()), nullptr);
        EXPECT_EQ(context.GetBufferTextureSlot(4), nullptr);
        EXPECT_EQ(context.GetRenderTarget(0), nullptr);
        EXPECT_EQ(context.GetDepthTarget(), nullptr);
        EXPECT_EQ(context.GetConstantBufferSlot(g_QelConstantBufferIndex.Get() + 1), nullptr);
    });
}

TEST_F(RenderContext, TheEndOfAFramePublishesAndClearsTheStatistics)
{
    RunOnRenderThread([&](CGfxRenderContext& context) {
        context.SetPrimitiveTopology(EGfxPrimitiveTopology::TriangleList);
        const float color[4] = {};
        context.ClearRenderTarget(nullptr, color);
        context.ClearDepthStencil(nullptr, 1.0f, 0, GFX_CLEAR_DEPTH | GFX_CLEAR_STENCIL);
        context.Draw(9, 0);
        context.UpdateVertexBuffer(nullptr, nullptr, 48);
        context.EndFrame(nullptr, 0);
        const SGfxRenderStatistics& after = context.GetBackEnd()->GetStatistics();
        EXPECT_EQ(after.m_StateRequests + after.m_StateChanges + after.m_Clears + after.m_DrawCalls +
                      after.m_Primitives + after.m_BufferUploads + after.m_BufferUploadBytes,
                  0);
    });
    const SGfxRenderStatistics last = GetLastFrameStatistics();
    EXPECT_EQ(last.m_StateRequests, 1);
    EXPECT_EQ(last.m_StateChanges, 1);
    EXPECT_EQ(last.m_Clears, 2);
    EXPECT_EQ(last.m_DrawCalls, 1);
    EXPECT_EQ(last.m_Primitives, 3);
    EXPECT_EQ(last.m_BufferUploads, 1);
    EXPECT_EQ(last.m_BufferUploadBytes, 48);
}

TEST_F(RenderContext, TextureUploadsCountTheirBytesAndPassTheirPitches)
{
    CQelPtr<CGfxTexture> texture = MakeTexture();
    RunOnRenderThread([&](CGfxRenderContext& context) {
        SGfxTextureRegion region;
        region.m_Size = SGfxSize3{3, 2, 1};
        context.UpdateTextureRegion(texture.Get(), region, SGfxPixelBufferData());
        EXPECT_EQ(context.GetBackEnd()->GetStatistics().m_TextureUploads, 1);
        EXPECT_EQ(context.GetBackEnd()->GetStatistics().m_TextureUploadBytes, 3 * 2 * 4);
    });
}

TEST(RenderContextSwapChains, ASwitchResetsTheCachedStateWhereTheBackEndLosesIt)
{
    CScopedRecordingLogger log;
    SGfxCapabilities capabilities;
    capabilities.m_StateLostOnSwapChainSwitch = true;
    CRecordingDevice device(GFX_RENDER_TYPE_NULL, &capabilities);
    CQelPtr<CGfxSwapChain> swapChain = device->CreateSwapChain(SGfxSwapChainProperties());
    RunOnRenderThread([&](CGfxRenderContext& context) {
        context.SetPrimitiveTopology(EGfxPrimitiveTopology::LineList);
        context.FlushDirtyBindings();
        context.SetSwapChain(swapChain.Get());
        EXPECT_EQ(context.GetPrimitiveTopology(), EGfxPrimitiveTopology::None);
        EXPECT_EQ(context.GetDirtyMask(), GFX_BIND_GROUP_ALL);
        EXPECT_EQ(context.GetBackEnd()->GetSwapChain(), swapChain.Get());
        device.Recording().TakeCalls();
        context.SetSwapChain(swapChain.Get());
        EXPECT_TRUE(device.Recording().TakeCalls().empty());
        context.SetSwapChain(nullptr);
    });
}
