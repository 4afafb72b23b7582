#include "files/qel_murmur_hash.h"
#include "gfx_effect.h"
#include "gfx_properties.h"
#include "gfx_texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(HashCombine, MatchesValuesWorkedOutByHand)
{
    struct SCase
    {
        const char* m_Name;
        std::vector<uint64_t> m_Values;
        uint64_t m_Hash;
    };
    // h = h ^ (v + 0x9E3779B9 + (h << 6) + (h >> 2)) from h = 0, modulo 2^64.
    const SCase cases[] = {
        {"one 1", {1}, 0x9E3779BAull},
        {"1 then 2", {1, 2}, 0x28CD94BF13ull},
        {"int32 -1 sign-extended", {HashFieldValue(int32_t(-1))}, 0x9E3779B8ull},
        {"float 1.0 as its bits", {HashFieldValue(1.0f)}, 0xDDB779B9ull},
        {"eight zeros", {0, 0, 0, 0, 0, 0, 0, 0}, 0xEBE54D10660EA4B5ull},
    };
    for (const SCase& c : cases)
    {
        uint64_t seed = 0;
        for (uint64_t value : c.m_Values)
            HashCombine(seed, value);
        EXPECT_EQ(seed, c.m_Hash) << c.m_Name;
    }
    // The all-zero render-target description hashes as its eight zero fields.
    EXPECT_EQ(SGfxRenderTargetBlendProperties().GetHash(), 0xEBE54D10660EA4B5ull);
    EXPECT_EQ(HashFieldValue(uint32_t(0xFFFFFFFFu)), 0xFFFFFFFFull);
    EXPECT_EQ(HashFieldValue(-0.0f), 0u);
}

TEST(StateProperties, BlendStatesCountOnlyTargetZeroUnlessIndependent)
{
    SGfxBlendStateProperties first;
    SGfxBlendStateProperties second;
    second.m_RenderTargets[3].m_BlendEnable = true;
    EXPECT_TRUE(first == second);
    EXPECT_EQ(first.GetHash(), second.GetHash());
    first.m_IndependentBlend = true;
    second.m_IndependentBlend = true;
    EXPECT_FALSE(first == second);
    EXPECT_NE(first.GetHash(), second.GetHash());
    second.m_RenderTargets[3].m_BlendEnable = false;
    second.m_RenderTargets[0].m_WriteMask = 15;
    EXPECT_FALSE(first == second);
}

TEST(StateProperties, TheStencilReferenceIsNoPartOfADepthStencilState)
{
    SGfxDepthStencilStateProperties first;
    SGfxDepthStencilStateProperties second;
    second.m_StencilRef = 3;
    EXPECT_TRUE(first == second);
    EXPECT_EQ(first.GetHash(), second.GetHash());
    second.m_BackFace.m_PassOp = 2;
    EXPECT_FALSE(first == second);
    EXPECT_NE(first.GetHash(), second.GetHash());
}

TEST(StateProperties, FloatsCompareAndHashAsNumbers)
{
    SGfxSamplerProperties positive;
    SGfxSamplerProperties negative;
    negative.m_MipLodBias = -0.0f;
    EXPECT_TRUE(positive == negative);
    EXPECT_EQ(positive.GetHash(), negative.GetHash());
    negative.m_BorderColor[2] = 0.5f;
    EXPECT_FALSE(positive == negative);
    EXPECT_NE(positive.GetHash(), negative.GetHash());

    SGfxRasterizerStateProperties plain;
    SGfxRasterizerStateProperties nan;
    nan.m_DepthBiasClamp = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(nan == nan);
    EXPECT_FALSE(plain == nan);
    SGfxRasterizerStateProperties negativeZero;
    negativeZero.m_SlopeScaledDepthBias = -0.0f;
    EXPECT_TRUE(plain == negativeZero);
    EXPECT_EQ(plain.GetHash(), negativeZero.GetHash());
}

TEST(StateProperties, ShaderStatesAreTheirSerialDefinesNamesAndLayout)
{
    const SGfxVertexInputLayout elements[] = {{.m_Offset = 0, .m_Format = EGfxFormat::R32G32B32_FLOAT},
                                              {.m_Offset = 12, .m_Format = EGfxFormat::R32G32_FLOAT}};
    // Any address stands for a file's sections: the record only carries it.
    const SGfxShaderFileSections* sections = reinterpret_cast<const SGfxShaderFileSections*>(uintptr_t{64});
    SGfxCreateShaderStateProperties base(sections, elements, 2);
    base.m_ShaderFileSerial = 4;
    base.m_Defines.Add("FOG");
    base.m_VertexShader = "VertexMain";
    EXPECT_EQ(base.m_InputLayout.GetSize(), 2);

    // Only the sections pointer differs: the same state.
    SGfxCreateShaderStateProperties otherSections = base;
    otherSections.m_ShaderFile = nullptr;
    EXPECT_TRUE(base == otherSections);
    EXPECT_EQ(base.GetHash(), otherSections.GetHash());

    SGfxCreateShaderStateProperties moreDefines = base;
    moreDefines.m_Defines.Add("SNOW");
    SGfxCreateShaderStateProperties reordered = moreDefines;
    reordered.m_Defines[0] = "SNOW";
    reordered.m_Defines[1] = "FOG";
    SGfxCreateShaderStateProperties reloaded = base;
    reloaded.m_ShaderFileSerial = 5;
    SGfxCreateShaderStateProperties otherLayout = base;
    otherLayout.m_InputLayout[1].m_SemanticIndex = 1;
    for (const SGfxCreateShaderStateProperties* changed : {&moreDefines, &reordered, &reloaded, &otherLayout})
    {
        EXPECT_FALSE(base == *changed);
        EXPECT_NE(base.GetHash(), changed->GetHash());
    }
    EXPECT_NE(moreDefines.GetHash(), reordered.GetHash());
}

TEST(StateProperties, EffectAndTextureKeys)
{
    SGfxEffectProperties effect;
    effect.m_ShaderFile = "gfx/FX/map.shader";
    effect.m_EffectName = "Terrain";
    effect.m_Defines.Add("A");
    effect.m_Defines.Add("B");
    SGfxEffectProperties swapped = effect;
    swapped.m_Defines[0] = "B";
    swapped.m_Defines[1] = "A";
    EXPECT_FALSE(effect == swapped);
    EXPECT_NE(effect.GetHash(), swapped.GetHash());
    SGfxEffectProperties compute = effect;
    compute.m_Compute = true;
    EXPECT_NE(effect.GetHash(), compute.GetHash());

    SGfxGetTextureProperties texture = {"gfx/ui/a.dds", false};
    SGfxGetTextureProperties srgb = {"gfx/ui/a.dds", true};
    EXPECT_FALSE(texture == srgb);
    EXPECT_NE(texture.GetHash(), srgb.GetHash());
    uint64_t expected = 0;
    HashCombine(expected, 0);
    HashCombine(expected, MurmurHash32("gfx/ui/a.dds", 12));
    EXPECT_EQ(texture.GetHash(), expected);
}
