#include "gfx_master_context.h"
#include "gfx_recording_backend.h"
#include "gfx_screen_utils.h"
#include "gfx_texture.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

TEST(RenderTargetTextures, DepthFormatsMakeDepthTargetsAndEveryCallReplacesBoth)
{
    CScopedRecordingLogger log;
    SGfxRenderTargetTexture target;
    EXPECT_FALSE(target.Create(16, 8, EGfxFormat::R8G8B8A8_UNORM));
    EXPECT_FALSE(target.m_RenderTarget || target.m_Texture);

    CRecordingDevice device;
    ASSERT_TRUE(target.Create(16, 8, EGfxFormat::D24_UNORM_S8_UINT));
    const SGfxPixelBufferProperties& depth = target.m_RenderTarget->GetPixelBuffer()->GetProperties();
    EXPECT_EQ(depth.m_BindFlags, GFX_BIND_DEPTH_STENCIL | GFX_BIND_SHADER_RESOURCE);
    EXPECT_EQ(depth.m_SampleCount, 1u);
    // The view reads the target's own pixels and is shared under a generated name.
    EXPECT_EQ(target.m_Texture->GetPixelBuffer(), target.m_RenderTarget->GetPixelBuffer());
    CQelArray<SGfxGetTextureProperties> keys;
    CollectTextureKeys(keys);
    ASSERT_EQ(keys.GetSize(), 1);
    EXPECT_EQ(keys[0].m_Path.rfind("_unnamed_/D24_UNORM_S8_UINT/16x8/", 0), 0u) << keys[0].m_Path;

    CQelPtr<CGfxTexture> oldTexture = target.m_Texture;
    ASSERT_TRUE(target.Create(32, 32, EGfxFormat::R16G16B16A16_FLOAT));
    EXPECT_NE(target.m_Texture.Get(), oldTexture.Get());
    EXPECT_EQ(target.m_RenderTarget->GetPixelBuffer()->GetProperties().m_BindFlags,
              GFX_BIND_RENDER_TARGET | GFX_BIND_SHADER_RESOURCE);
    EXPECT_EQ(target.m_Texture->GetPixelBuffer()->GetProperties().m_Width, 32u);
    // The old pair goes when its last holder does.
    oldTexture.Reset();
    keys.Clear();
    CollectTextureKeys(keys);
    EXPECT_EQ(keys.GetSize(), 1);
    target = SGfxRenderTargetTexture();
    device.EndFrame();
}

TEST(ScreenGeometry, TriangleAndRectangleVertices)
{
    CRecordingDevice device;
    CQelPtr<CGfxVertexBuffer> triangle;
    ASSERT_TRUE(CreateFullscreenTriangleBuffer(triangle));
    EXPECT_EQ(triangle->GetProperties().m_Size, 24);
    EXPECT_EQ(triangle->GetProperties().m_Stride, 8);
    const std::vector<uint8_t> triangleBytes = device.Recording().BytesOf(triangle.Get());
    ASSERT_EQ(triangleBytes.size(), 24u);
    int16_t corners[12];
    std::memcpy(corners, triangleBytes.data(), sizeof(corners));
    EXPECT_EQ(std::vector<int16_t>(corners, corners + 12),
              (std::vector<int16_t>{3, -1, 0, 0, -1, -1, 1, 0, -1, 3, 2, 0}));

    CQelPtr<CGfxVertexBuffer> rectangle;
    ASSERT_TRUE(CreateScreenRectBuffer(rectangle, 10.0f, 20.0f, 30.0f, 40.0f));
    EXPECT_EQ(rectangle->GetProperties().m_Size, 64);
    EXPECT_EQ(rectangle->GetProperties().m_Stride, 16);
    const std::vector<uint8_t> rectangleBytes = device.Recording().BytesOf(rectangle.Get());
    ASSERT_EQ(rectangleBytes.size(), 64u);
    float vertices[16];
    std::memcpy(vertices, rectangleBytes.data(), sizeof(vertices));
    EXPECT_EQ(std::vector<float>(vertices, vertices + 16),
              (std::vector<float>{10, -60, 0, 0, 10, -20, 1, 0, 40, -60, 2, 0, 40, -20, 3, 0}));
    triangle.Reset();
    rectangle.Reset();
    device.EndFrame();
}

TEST(PoissonDisks, TheSmallestKernelWithTheSamplesAsked)
{
    struct SCase
    {
        int32_t m_Requested;
        int32_t m_Vectors;
        float m_FirstX;
    };
    const SCase cases[] = {
        {1, 4, 0.128781f},   {8, 4, 0.128781f},  {9, 6, -0.373051f},
        {12, 6, -0.373051f}, {13, 8, 0.083994f}, {100, 8, 0.083994f},
    };
    for (const SCase& c : cases)
    {
        CVector4f kernel[8];
        EXPECT_EQ(GetPoissonDiskKernel(c.m_Requested, kernel), c.m_Vectors) << c.m_Requested;
        EXPECT_EQ(kernel[0].x, c.m_FirstX) << c.m_Requested;
    }
    CVector4f kernel[8];
    GetPoissonDiskKernel(16, kernel);
    EXPECT_EQ(kernel[7], (CVector4f{0.96837f, 0.157633f, 0.808707f, -0.570581f}));
}

TEST(GaussianBlur, WeightsAddUpToTheScale)
{
    for (const float sigma : {0.0f, 0.5f, 1.0f, 2.5f, 6.0f})
    {
        for (const float scale : {1.0f, 0.5f})
        {
            float weights[GFX_BLUR_TAPS];
            float offsets[GFX_BLUR_TAPS];
            ComputeGaussianBlurKernel(sigma, scale, weights, offsets);
            // The centre once, every other weight at plus and minus its offset.
            const float total = weights[0] + 2.0f * (weights[1] + weights[2] + weights[3] + weights[4]);
            EXPECT_NEAR(total, scale, 1e-5f) << sigma;
            EXPECT_EQ(offsets[0], 0.0f);
            for (int32_t pair = 1; pair < GFX_BLUR_TAPS; ++pair)
            {
                // Each folded sample lies between its two taps and is a number.
                EXPECT_GE(offsets[pair], 2.0f * pair - 1.0f) << sigma;
                EXPECT_LE(offsets[pair], 2.0f * pair) << sigma;
            }
        }
    }
    float weights[GFX_BLUR_TAPS];
    float offsets[GFX_BLUR_TAPS];
    ComputeGaussianBlurKernel(0.0f, 1.0f, weights, offsets);
    EXPECT_NEAR(weights[0], 1.0f, 1e-6f);
    EXPECT_LT(weights[1], 1e-20f);
}
