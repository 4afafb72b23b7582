#include "dds_test_picture.h"
#include "gfx_effect.h"
#include "gfx_master_context.h"
#include "gfx_recording_backend.h"
#include "gfx_shaderfile.h"
#include "gfx_texture.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
const char kWaterShader[] = R"(includes = { "water_common.fxh" }
TextureSampler Foam
{
	Index = 5
	File = "gfx/foam.dds"
}
TextureSampler Depth
{
	Ref = "QelShadowmap"
	Multisampled = yes
}
VertexShader =
{
	TextureSampler Heights
	{
		Index = 1
		MinFilter = "point"
	}
	MainCode WaterVertex
	{
		Code [[ vertex ]]
	}
}
PixelShader =
{
	MainCode WaterPixel
	{
		TextureSampler Ripples
		{
			Index = 2
			File = "gfx/ripples.dds"
			sRGB = yes
		}
		Code [[ pixel ]]
	}
}
BlendState Glass
{
	BlendEnable = yes
	SourceBlend = "src_alpha"
	DestBlend = "inv_src_alpha"
}
DepthStencilState MarkThree
{
	StencilEnable = yes
	StencilRef = 3
}
DepthStencilState MarkZero
{
	StencilEnable = yes
}
Effect Water
{
	VertexShader = "WaterVertex"
	PixelShader = "WaterPixel"
	BlendState = "Glass"
	DepthStencilState = "MarkThree"
	Defines = { "FROM_EFFECT" }
}
Effect Still
{
	VertexShader = "WaterVertex"
	PixelShader = "WaterPixel"
	DepthStencilState = "MarkZero"
}
Effect Odd
{
	VertexShader = "WaterVertex"
	PixelShader = "Nowhere"
	BlendState = "Missing"
	DepthStencilState = "AlsoMissing"
	RasterizerState = "NotThere"
}
)";

const char kWaterCommon[] = R"(Code [[ common ]]
)";

const char kSkyShader[] = R"(Effect Sky
{
	VertexShader = "SkyVertex"
}
MainCode SkyVertex
{
	Code [[ sky ]]
}
)";

class Effects : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CMountedFolderTest::SetUp());
        m_Dir.WriteFile("gfx/FX/water.shader", kWaterShader);
        m_Dir.WriteFile("gfx/FX/water_common.fxh", kWaterCommon);
        m_Dir.WriteFile("gfx/FX/sky.shader", kSkyShader);
        m_Dir.WriteFile("gfx/foam.dds", MakeTestDds(4, 4));
        m_Dir.WriteFile("gfx/ripples.dds", MakeTestDds(2, 2));
        m_Device = std::make_unique<CRecordingDevice>();
    }

    void TearDown() override
    {
        for (const char* path :
             {"gfx/FX/water.shader", "gfx/FX/water_common.fxh", "gfx/FX/sky.shader", "gfx/FX/ks/defines_common.fxh"})
            CGfxShaderFile::RemoveFromCache(path);
        m_Device.reset();
        CMountedFolderTest::TearDown();
    }

    static CQelPtr<CGfxEffect> Get(const char* file, const char* name,
                                   const std::vector<std::string>& defines = std::vector<std::string>(),
                                   const std::vector<SGfxVertexInputLayout>& layout = kLayout)
    {
        CQelArray<std::string> defineArray;
        for (const std::string& define : defines)
            defineArray.Add(define);
        return GetOrCreateEffectFromArray(file, name, layout.data(), static_cast<int32_t>(layout.size()), defineArray);
    }

    CQelArray<std::string> LastShaderStateDefines()
    {
        std::lock_guard<std::mutex> lock(m_Device->Recording().m_Mutex);
        return m_Device->BackEnd().m_ShaderStateDefines.back();
    }

    static inline const std::vector<SGfxVertexInputLayout> kLayout = {
        {.m_Offset = 0, .m_Format = EGfxFormat::R32G32B32_FLOAT, .m_Semantic = 0},
        {.m_Offset = 12, .m_Format = EGfxFormat::R32G32_FLOAT, .m_Semantic = 2},
    };

    std::unique_ptr<CRecordingDevice> m_Device;
};

std::vector<int32_t> SlotsOf(const CQelArray<CGfxEffect::STexture>& textures)
{
    std::vector<int32_t> slots;
    for (const CGfxEffect::STexture& texture : textures)
        slots.push_back(texture.m_Slot);
    return slots;
}

std::vector<int32_t> SlotsOf(const CQelArray<CGfxEffect::SSampler>& samplers)
{
    std::vector<int32_t> slots;
    for (const CGfxEffect::SSampler& sampler : samplers)
        slots.push_back(sampler.m_Slot);
    return slots;
}
}  // namespace

TEST_F(Effects, EqualRequestsShareOneEffect)
{
    CQelPtr<CGfxEffect> water = Get("gfx/FX/water.shader", "Water", {"A", "B"});
    ASSERT_TRUE(water) << m_Log.Dump();
    EXPECT_EQ(Get("gfx/FX/water.shader", "Water", {"A", "B"}).Get(), water.Get());
    // Defines in another order, another layout or another name are other effects.
    CQelPtr<CGfxEffect> reordered = Get("gfx/FX/water.shader", "Water", {"B", "A"});
    CQelPtr<CGfxEffect> otherLayout = Get("gfx/FX/water.shader", "Water", {"A", "B"}, {kLayout[0]});
    CQelPtr<CGfxEffect> still = Get("gfx/FX/water.shader", "Still");
    for (const CQelPtr<CGfxEffect>& other : {reordered, otherLayout, still})
    {
        ASSERT_TRUE(other);
        EXPECT_NE(other.Get(), water.Get());
    }
    EXPECT_EQ(GetCachedEffectCount(), 4);
    EXPECT_NE(reordered->m_ShaderState.Get(), water->m_ShaderState.Get());
    // Without a file or without the effect nothing is made or cached, and a later request tries again.
    EXPECT_FALSE(Get("gfx/FX/none.shader", "Water"));
    EXPECT_FALSE(Get("gfx/FX/water.shader", "Nothing"));
    EXPECT_EQ(GetCachedEffectCount(), 4);
    EXPECT_EQ(m_Log.GetTexts(LOG_KESTROM_ERROR),
              std::vector<std::string>{"Could not find the shader file 'gfx/FX/none.shader' of the effect 'Water'\n"});
}

TEST_F(Effects, StatesComeFromTheFileAndUndefinedNamesFromTheDevice)
{
    CQelPtr<CGfxEffect> water = Get("gfx/FX/water.shader", "Water");
    CQelPtr<CGfxEffect> still = Get("gfx/FX/water.shader", "Still");
    ASSERT_TRUE(water && still) << m_Log.Dump();
    EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty()) << m_Log.Dump();
    const SGfxRenderTargetBlendProperties& target = water->m_BlendState->GetProperties().m_RenderTargets[0];
    EXPECT_TRUE(target.m_BlendEnable);
    EXPECT_EQ(target.m_SourceBlend, static_cast<int32_t>(EGfxBlendFactor::SrcAlpha));
    // States that differ only in their reference share one object; the effect keeps the reference.
    EXPECT_EQ(water->m_StencilReference, 3u);
    EXPECT_EQ(still->m_StencilReference, 0u);
    EXPECT_EQ(water->m_DepthStencilState.Get(), still->m_DepthStencilState.Get());
    EXPECT_EQ(still->m_BlendState.Get(), (*m_Device)->GetDefaultBlendState());
    EXPECT_EQ(water->m_RasterizerState.Get(), (*m_Device)->GetDefaultRasterizerState());

    CQelPtr<CGfxEffect> odd = Get("gfx/FX/water.shader", "Odd");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->m_BlendState.Get(), (*m_Device)->GetDefaultBlendState());
    EXPECT_EQ(odd->m_DepthStencilState.Get(), (*m_Device)->GetDefaultDepthStencilState());
    EXPECT_EQ(m_Log.GetTexts(LOG_KESTROM_ERROR),
              (std::vector<std::string>{
                  "Undefined blend state 'Missing' in effect 'gfx/FX/water.shader' (Odd)\n",
                  "Undefined depth stencil state 'AlsoMissing' in effect 'gfx/FX/water.shader' (Odd)\n",
                  "Undefined rasterizer state 'NotThere' in effect 'gfx/FX/water.shader' (Odd)\n",
                  "Could not find main code 'Nowhere'\n",
              }));
}

TEST_F(Effects, BindingsOfEachStageAreCommonThenSectionThenMainCode)
{
    CQelPtr<CGfxEffect> water = Get("gfx/FX/water.shader", "Water");
    ASSERT_TRUE(water) << m_Log.Dump();
    const int32_t foam = 5 + g_QelTextureIndex.Get();
    const int32_t depth = g_QelShadowmapTextureIndex.Get();
    EXPECT_EQ(SlotsOf(water->m_Samplers[0]), (std::vector<int32_t>{foam, depth, 1}));
    EXPECT_EQ(SlotsOf(water->m_Samplers[1]), (std::vector<int32_t>{foam, depth, 2}));
    EXPECT_EQ(SlotsOf(water->m_Samplers[2]), (std::vector<int32_t>{foam, depth}));
    // Textures only where a file is named; the common one in every stage.
    EXPECT_EQ(SlotsOf(water->m_Textures[0]), (std::vector<int32_t>{foam}));
    EXPECT_EQ(SlotsOf(water->m_Textures[1]), (std::vector<int32_t>{foam, 2}));
    EXPECT_EQ(SlotsOf(water->m_Textures[2]), (std::vector<int32_t>{foam}));
    // A multisampled texture is read without a sampler; the others share the device's samplers.
    EXPECT_TRUE(water->m_Samplers[0][0].m_Sampler);
    EXPECT_FALSE(water->m_Samplers[0][1].m_Sampler);
    EXPECT_EQ(water->m_Samplers[0][0].m_Sampler.Get(), water->m_Samplers[1][0].m_Sampler.Get());
    EXPECT_EQ(water->m_Samplers[0][2].m_Sampler->GetProperties().m_MinFilter, 0);
    EXPECT_EQ(water->m_Textures[0][0].m_Texture.Get(), GetOrLoadTextureByPath("gfx/foam.dds").Get());
    EXPECT_EQ(water->m_Textures[1][1].m_Texture->GetPixelBuffer()->GetProperties().m_Format,
              EGfxFormat::B8G8R8A8_UNORM_sRGB);
}

TEST_F(Effects, ShaderStatesGetTheRequestersTheEffectsAndTheGlobalDefines)
{
    AddGlobalShaderDefine("GLOBAL_ONE");
    AddGlobalShaderDefine("GLOBAL_ONE");
    RemoveGlobalShaderDefine("NEVER_ADDED");
    EXPECT_TRUE(HasGlobalShaderDefine("GLOBAL_ONE"));
    ASSERT_TRUE(Get("gfx/FX/water.shader", "Water", {"FROM_REQUEST"}));
    const CQelArray<std::string> defines = LastShaderStateDefines();
    EXPECT_EQ(std::vector<std::string>(defines.begin(), defines.end()),
              (std::vector<std::string>{"FROM_REQUEST", "FROM_EFFECT", "GLOBAL_ONE"}));
    RemoveGlobalShaderDefine("GLOBAL_ONE");
    EXPECT_FALSE(HasGlobalShaderDefine("GLOBAL_ONE"));
}

TEST_F(Effects, ReloadsRebuildExactlyTheEffectsTheyTouchInPlace)
{
    CQelPtr<CGfxEffect> water = Get("gfx/FX/water.shader", "Water");
    CQelPtr<CGfxEffect> sky = Get("gfx/FX/sky.shader", "Sky");
    ASSERT_TRUE(water && sky) << m_Log.Dump();
    CGfxShaderState* waterState = water->m_ShaderState.Get();
    CGfxShaderState* skyState = sky->m_ShaderState.Get();

    // An include rebuilds the effects whose files include it.
    ReloadEffects("gfx/FX/water_common.fxh");
    EXPECT_NE(water->m_ShaderState.Get(), waterState);
    EXPECT_EQ(sky->m_ShaderState.Get(), skyState);
    EXPECT_EQ(m_Device->BackEnd().m_DefinesCacheClears.load(), 0);

    // An edited shader file, reloaded by its path: the object stays, its content is the new file's.
    std::string edited = kWaterShader;
    edited.replace(edited.find("\"inv_src_alpha\""), 15, "\"one\"");
    m_Dir.WriteFile("gfx/FX/water.shader", edited);
    ReloadEffects("gfx/FX/water.shader");
    EXPECT_EQ(Get("gfx/FX/water.shader", "Water").Get(), water.Get());
    EXPECT_EQ(water->m_BlendState->GetProperties().m_RenderTargets[0].m_DestBlend,
              static_cast<int32_t>(EGfxBlendFactor::One));
    EXPECT_EQ(water->GetProperties().m_EffectName, "Water");

    // A defines include rebuilds every effect whose file can be had and empties the back end's define files.
    skyState = sky->m_ShaderState.Get();
    waterState = water->m_ShaderState.Get();
    ReloadEffects("gfx/FX/ks/Defines_Common.FXH");
    EXPECT_NE(sky->m_ShaderState.Get(), skyState);
    EXPECT_NE(water->m_ShaderState.Get(), waterState);
    EXPECT_EQ(m_Device->BackEnd().m_DefinesCacheClears.load(), 1);

    // The global defines rebuild everything with the define.
    const size_t before = m_Device->BackEnd().m_ShaderStateDefines.size();
    AddGlobalShaderDefine("RIPPLES");
    ReloadEffects("global_defines");
    RemoveGlobalShaderDefine("RIPPLES");
    const std::vector<CQelArray<std::string>>& made = m_Device->BackEnd().m_ShaderStateDefines;
    ASSERT_EQ(made.size(), before + 2);
    for (size_t index = before; index < made.size(); ++index)
        EXPECT_EQ(made[index][made[index].GetSize() - 1], "RIPPLES");
    EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty()) << m_Log.Dump();
}

TEST_F(Effects, AFailedRebuildKeepsTheOldContent)
{
    CQelPtr<CGfxEffect> water = Get("gfx/FX/water.shader", "Water");
    ASSERT_TRUE(water);
    CGfxShaderState* state = water->m_ShaderState.Get();
    m_Device->BackEnd().m_FailShaderStates = true;
    ReloadEffects("gfx/FX/water.shader");
    EXPECT_EQ(water->m_ShaderState.Get(), state);
    EXPECT_EQ(m_Log.GetTexts(LOG_KESTROM_ERROR),
              std::vector<std::string>{"Failed reloading 'gfx/FX/water.shader' (Water)\n"});
    // A shader state that cannot be made gives no effect at all.
    EXPECT_FALSE(Get("gfx/FX/sky.shader", "Sky"));
    m_Device->BackEnd().m_FailShaderStates = false;
}

TEST_F(Effects, FifteenThreadsAskingForOneNewEffectBuildItOnce)
{
    const int made = m_Device->BackEnd().m_ShaderStatesMade.load();
    std::vector<CQelPtr<CGfxEffect>> effects(15);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (size_t index = 0; index < effects.size(); ++index)
        threads.emplace_back([&, index] {
            ++ready;
            while (ready.load() < static_cast<int>(effects.size()))
                std::this_thread::yield();
            effects[index] = Get("gfx/FX/sky.shader", "Sky");
        });
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_TRUE(effects[0]);
    for (const CQelPtr<CGfxEffect>& effect : effects)
        EXPECT_EQ(effect.Get(), effects[0].Get());
    EXPECT_EQ(m_Device->BackEnd().m_ShaderStatesMade.load(), made + 1);
}

TEST_F(Effects, AReloadLetsOtherRequestsThroughWhileItCompiles)
{
    CQelPtr<CGfxEffect> water = Get("gfx/FX/water.shader", "Water", {"SLOW"});
    ASSERT_TRUE(water);
    CGfxShaderState* state = water->m_ShaderState.Get();
    // The rebuilt shader state waits at the gate while it is made.
    CGfxTestGate gate;
    m_Device->BackEnd().m_BeforeShaderState = [&gate](const SGfxCreateShaderStateProperties& properties) {
        if (!properties.m_Defines.IsEmpty() && properties.m_Defines[0] == "SLOW")
            gate.Pass();
    };
    std::thread reload([] { ReloadEffects("gfx/FX/water.shader"); });
    EXPECT_TRUE(WaitFor([&] { return gate.HasArrived(); }));
    std::atomic<bool> served{false};
    std::thread other([&] {
        EXPECT_TRUE(Get("gfx/FX/sky.shader", "Sky"));
        EXPECT_TRUE(Get("gfx/FX/water.shader", "Water", {"SLOW"}));
        served = true;
    });
    EXPECT_TRUE(WaitFor([&] { return served.load(); }));
    gate.Open();
    other.join();
    reload.join();
    m_Device->BackEnd().m_BeforeShaderState = nullptr;
    EXPECT_NE(water->m_ShaderState.Get(), state);
}

TEST(EffectsWithoutDevice, NothingIsBuilt)
{
    CScopedRecordingLogger log;
    EXPECT_FALSE(GetOrCreateEffectFromArray("gfx/FX/water.shader", "Water", nullptr, 0, CQelArray<std::string>()));
    EXPECT_TRUE(log.GetText().empty()) << log.Dump();
}
