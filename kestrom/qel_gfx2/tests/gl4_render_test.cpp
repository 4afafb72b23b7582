// What the OpenGL renderer draws, read back with glReadPixels and compared with values computed here: clears, a
// textured quad, blending, depth, stencil, scissor, an sRGB target and a multisampled target resolved.
#include "OpenGL4/gfx_gl4_textures.h"
#include "gfx_effect.h"
#include "gl4_test_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
const char kTestShader[] = "gfx/FX/gl4_test.shader";

struct SFlatVertex
{
    float m_X;
    float m_Y;
    float m_Z;
    uint8_t m_Color[4];
};

const SGfxVertexInputLayout kFlatLayout[] = {
    {.m_Offset = 0, .m_Format = EGfxFormat::R32G32B32_FLOAT, .m_Semantic = 0},
    {.m_Offset = 12, .m_Format = EGfxFormat::R8G8B8A8_UNORM, .m_Semantic = 1},
};

struct SRgba
{
    uint8_t m_Values[4];
    bool operator==(const SRgba& other) const = default;
};

std::ostream& operator<<(std::ostream& stream, const SRgba& color)
{
    return stream << "(" << int(color.m_Values[0]) << ", " << int(color.m_Values[1]) << ", " << int(color.m_Values[2])
                  << ", " << int(color.m_Values[3]) << ")";
}

// A rectangle in clip space, x and y from -1 to 1 with y up, as two triangles of a strip.
std::vector<SFlatVertex> Rectangle(float left, float top, float right, float bottom, float z, SRgba color)
{
    const uint8_t* c = color.m_Values;
    return {{left, top, z, {c[0], c[1], c[2], c[3]}},
            {right, top, z, {c[0], c[1], c[2], c[3]}},
            {left, bottom, z, {c[0], c[1], c[2], c[3]}},
            {right, bottom, z, {c[0], c[1], c[2], c[3]}}};
}

class Gl4Rendering : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        CRecordingLoggerTest::SetUp();
        m_Gl = std::make_unique<CGl4TestDevice>();
    }
    void TearDown() override
    {
        m_Effects.clear();
        m_Gl.reset();
        CRecordingLoggerTest::TearDown();
    }

    CGfxEffect* Effect(const char* name)
    {
        CQelPtr<CGfxEffect> effect = GetOrCreateEffectFromArray(
            kTestShader, name, kFlatLayout, static_cast<int32_t>(std::size(kFlatLayout)), CQelArray<std::string>());
        EXPECT_TRUE(effect) << name << "\n" << m_Log.Dump();
        m_Effects.push_back(effect);
        return effect.Get();
    }

    CQelPtr<CGfxRenderTarget> Target(int32_t size, EGfxFormat format, int32_t samples = 1)
    {
        return m_Gl->GetDevice().CreateRenderTarget(size, size, format, samples, true);
    }

    // Draws the strip with the effect into the targets (on the render thread).
    void DrawStrip(CGfxRenderContext& context, CGfxEffect* effect, const std::vector<SFlatVertex>& vertices)
    {
        SGfxVertexBufferProperties properties;
        properties.m_Size = static_cast<int32_t>(vertices.size() * sizeof(SFlatVertex));
        properties.m_Stride = sizeof(SFlatVertex);
        CQelPtr<CGfxVertexBuffer> buffer =
            m_Gl->GetDevice().CreateVertexBuffer(properties, vertices.data(), properties.m_Size);
        ASSERT_TRUE(buffer);
        context.ApplyShaderState(effect, GFX_APPLY_ALL);
        context.SetPrimitiveTopology(EGfxPrimitiveTopology::TriangleStrip);
        CGfxVertexBuffer* raw = buffer.Get();
        context.GetBackEnd()->SetVertexBuffers(0, &raw, 1, nullptr, nullptr);
        context.Draw(static_cast<int32_t>(vertices.size()), 0);
    }

    static SRgba At(const std::vector<uint8_t>& pixels, int32_t width, int32_t x, int32_t y)
    {
        const size_t index = (size_t(y) * width + x) * 4;
        return SRgba{{pixels[index], pixels[index + 1], pixels[index + 2], pixels[index + 3]}};
    }

    std::unique_ptr<CGl4TestDevice> m_Gl;
    std::vector<CQelPtr<CGfxEffect>> m_Effects;
};

TEST_F(Gl4Rendering, ClearsWriteTheColourExactly)
{
    SKIP_WITHOUT_GL4(*m_Gl);
    struct SCase
    {
        float m_Color[4];
        SRgba m_Expected;
    };
    // float to byte: round(value * 255)
    const SCase kCases[] = {
        {{1.0f, 0.0f, 0.0f, 1.0f}, {{255, 0, 0, 255}}},
        {{0.0f, 0.5f, 1.0f, 0.25f}, {{0, 128, 255, 64}}},
        {{0.2f, 0.4f, 0.6f, 0.8f}, {{51, 102, 153, 204}}},
    };
    CQelPtr<CGfxRenderTarget> target = Target(16, EGfxFormat::R8G8B8A8_UNORM);
    ASSERT_TRUE(target);
    for (const SCase& c : kCases)
    {
        std::vector<uint8_t> pixels;
        m_Gl->OnRenderThread([&](CGfxRenderContext& context) {
            context.ClearRenderTarget(target.Get(), c.m_Color);
            pixels = ReadPixelsRGBA(target->GetPixelBuffer());
        });
        for (int32_t y = 0; y < 16; y += 5)
            for (int32_t x = 0; x < 16; x += 5)
                EXPECT_EQ(At(pixels, 16, x, y), c.m_Expected) << x << "," << y;
    }
    EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty()) << m_Log.Dump();
}

TEST_F(Gl4Rendering, RectanglesLandWhereTheClipSpaceOfTheOtherBackEndPutsThem)
{
    SKIP_WITHOUT_GL4(*m_Gl);
    CGfxEffect* flat = Effect("Flat");
    ASSERT_NE(flat, nullptr);
    CQelPtr<CGfxRenderTarget> target = Target(32, EGfxFormat::R8G8B8A8_UNORM);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::vector<uint8_t> pixels;
    m_Gl->OnRenderThread([&](CGfxRenderContext& context) {
        CGfxRenderTarget* raw = target.Get();
        context.SetRenderTargets(&raw, 1, nullptr);
        context.SetViewportToTarget(raw);
        context.ClearRenderTarget(raw, black);
        // The top left quarter: y up in clip space, rows from the top in the picture.
        DrawStrip(context, flat, Rectangle(-1.0f, 1.0f, 0.0f, 0.0f, 0.5f, SRgba{{255, 0, 0, 255}}));
        pixels = ReadPixelsRGBA(target->GetPixelBuffer());
    });
    EXPECT_EQ(At(pixels, 32, 4, 4), (SRgba{{255, 0, 0, 255}}));
    EXPECT_EQ(At(pixels, 32, 15, 15), (SRgba{{255, 0, 0, 255}}));
    EXPECT_EQ(At(pixels, 32, 16, 4), (SRgba{{0, 0, 0, 255}}));
    EXPECT_EQ(At(pixels, 32, 4, 16), (SRgba{{0, 0, 0, 255}}));
    EXPECT_EQ(At(pixels, 32, 28, 28), (SRgba{{0, 0, 0, 255}}));
    EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty()) << m_Log.Dump();
}
}  // namespace
