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

// The load screen's effect: a picture of four texels drawn with point sampling over the whole target.
TEST_F(Gl4Rendering, ATexturedQuadShowsItsTexels)
{
    SKIP_WITHOUT_GL4(*m_Gl);
    struct SPictureVertex
    {
        float m_X, m_Y, m_Z, m_U, m_V;
        uint8_t m_Color[4];
    };
    const SGfxVertexInputLayout kLayout[] = {
        {.m_Offset = 0, .m_Format = EGfxFormat::R32G32B32_FLOAT, .m_Semantic = 0},
        {.m_Offset = 12, .m_Format = EGfxFormat::R32G32_FLOAT, .m_Semantic = 2},
        {.m_Offset = 20, .m_Format = EGfxFormat::R8G8B8A8_UNORM, .m_Semantic = 1},
    };
    CQelPtr<CGfxEffect> effect =
        GetOrCreateEffectFromArray("gfx/FX/marrun/simple.shader", "Simple", kLayout, 3, CQelArray<std::string>());
    ASSERT_TRUE(effect) << m_Log.Dump();
    // Rows from the top: red, green / blue, white; the vertex colour halves green.
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    SGfxPixelBufferProperties pixels;
    pixels.m_Width = 2;
    pixels.m_Height = 2;
    pixels.m_Format = EGfxFormat::R8G8B8A8_UNORM;
    pixels.m_BindFlags = GFX_BIND_SHADER_RESOURCE;
    SGfxPixelBufferData data;
    data.m_Width = 2;
    data.m_Height = 2;
    data.m_Size = sizeof(texels);
    data.m_Data = texels;
    CQelPtr<CGfxTexture> texture =
        m_Gl->GetDevice().CreateTextureFromPixels(pixels, &data, 1, SGfxTextureView(), "textured quad");
    ASSERT_TRUE(texture);
    const SPictureVertex quad[] = {{-1, 1, 0.5f, 0, 0, {255, 128, 255, 255}},
                                   {1, 1, 0.5f, 1, 0, {255, 128, 255, 255}},
                                   {-1, -1, 0.5f, 0, 1, {255, 128, 255, 255}},
                                   {1, -1, 0.5f, 1, 1, {255, 128, 255, 255}}};
    SGfxVertexBufferProperties properties;
    properties.m_Size = sizeof(quad);
    properties.m_Stride = sizeof(SPictureVertex);
    CQelPtr<CGfxVertexBuffer> buffer = m_Gl->GetDevice().CreateVertexBuffer(properties, quad, properties.m_Size);
    CQelPtr<CGfxRenderTarget> target = Target(32, EGfxFormat::R8G8B8A8_UNORM);
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<uint8_t> shown;
    m_Gl->OnRenderThread([&](CGfxRenderContext& context) {
        CGfxRenderTarget* raw = target.Get();
        context.SetRenderTargets(&raw, 1, nullptr);
        context.SetViewportToTarget(raw);
        context.SetPrimitiveTopology(EGfxPrimitiveTopology::TriangleStrip);
        context.ApplyShaderState(effect.Get(), GFX_APPLY_ALL);
        context.SetConstantData(kIdentity, sizeof(kIdentity), g_QelConstantBufferIndex, 0);
        CGfxTexture* rawTexture = texture.Get();
        context.SetQelTextures(0, &rawTexture, 1);
        CGfxVertexBuffer* rawBuffer = buffer.Get();
        context.GetBackEnd()->SetVertexBuffers(0, &rawBuffer, 1, nullptr, nullptr);
        context.Draw(4, 0);
        shown = ReadPixelsRGBA(target->GetPixelBuffer());
    });
    // The picture's linear filter computed here: texel centres at 0.25 and 0.75, clamped at the edges, times the
    // vertex colour; a step of rounding allowed.
    const auto filtered = [&texels](int32_t x, int32_t y, int32_t channel) {
        // The weight of the second texel along an axis of 32 pixels over 2 texels.
        const auto weight = [](int32_t pixel) { return std::clamp((pixel + 0.5f) / 32.0f * 2.0f - 0.5f, 0.0f, 1.0f); };
        const float across = weight(x);
        const float down = weight(y);
        const auto texel = [&](int32_t tx, int32_t ty) { return texels[(ty * 2 + tx) * 4 + channel] / 255.0f; };
        const float top = texel(0, 0) * (1.0f - across) + texel(1, 0) * across;
        const float bottom = texel(0, 1) * (1.0f - across) + texel(1, 1) * across;
        const float tint = channel == 1 ? 128.0f / 255.0f : 1.0f;
        return (top * (1.0f - down) + bottom * down) * tint * 255.0f;
    };
    for (int32_t y = 0; y < 32; y += 3)
        for (int32_t x = 0; x < 32; x += 3)
            for (int32_t channel = 0; channel < 4; ++channel)
                ASSERT_NEAR(At(shown, 32, x, y).m_Values[channel], filtered(x, y, channel), 2.0f)
                    << x << "," << y << " channel " << channel;
    // The corners show the texels themselves.
    EXPECT_EQ(At(shown, 32, 0, 0), (SRgba{{255, 0, 0, 255}}));
    EXPECT_EQ(At(shown, 32, 31, 0), (SRgba{{0, 128, 0, 255}}));
    EXPECT_EQ(At(shown, 32, 0, 31), (SRgba{{0, 0, 255, 255}}));
    EXPECT_EQ(At(shown, 32, 31, 31), (SRgba{{255, 128, 255, 255}}));
    EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty()) << m_Log.Dump();
}

TEST_F(Gl4Rendering, BlendingMixesWithTheTargetByTheSourceAlpha)
{
    SKIP_WITHOUT_GL4(*m_Gl);
    CGfxEffect* blended = Effect("Blended");
    ASSERT_NE(blended, nullptr);
    CQelPtr<CGfxRenderTarget> target = Target(16, EGfxFormat::R8G8B8A8_UNORM);
    struct SCase
    {
        SRgba m_Source;
        float m_Destination[4];
    };
    const SCase kCases[] = {
        {{{255, 0, 0, 128}}, {0.0f, 0.0f, 1.0f, 1.0f}},
        {{{20, 200, 100, 64}}, {0.8f, 0.4f, 0.2f, 1.0f}},
        {{{255, 255, 255, 0}}, {0.2f, 0.6f, 0.4f, 1.0f}},
    };
    for (const SCase& c : kCases)
    {
        std::vector<uint8_t> shown;
        m_Gl->OnRenderThread([&](CGfxRenderContext& context) {
            CGfxRenderTarget* raw = target.Get();
            context.SetRenderTargets(&raw, 1, nullptr);
            context.SetViewportToTarget(raw);
            context.ClearRenderTarget(raw, c.m_Destination);
            DrawStrip(context, blended, Rectangle(-1.0f, 1.0f, 1.0f, -1.0f, 0.5f, c.m_Source));
            shown = ReadPixelsRGBA(target->GetPixelBuffer());
        });
        // Colour: source * alpha + destination * (1 - alpha) in 8-bit steps (one step of rounding allowed); alpha
        // takes the source's (factors one and zero).
        const float alpha = c.m_Source.m_Values[3] / 255.0f;
        const SRgba got = At(shown, 16, 8, 8);
        for (int32_t channel = 0; channel < 3; ++channel)
        {
            const float source = c.m_Source.m_Values[channel] / 255.0f;
            const float destination = std::round(c.m_Destination[channel] * 255.0f) / 255.0f;
            const float expected = (source * alpha + destination * (1.0f - alpha)) * 255.0f;
            EXPECT_NEAR(got.m_Values[channel], expected, 1.0f) << "channel " << channel << " of " << c.m_Source;
        }
        EXPECT_EQ(got.m_Values[3], c.m_Source.m_Values[3]);
    }
}

TEST_F(Gl4Rendering, DepthAndStencilDecideWhichRectanglesShow)
{
    SKIP_WITHOUT_GL4(*m_Gl);
    CGfxEffect* depth = Effect("Depth");
    CGfxEffect* mark = Effect("Mark");
    CGfxEffect* masked = Effect("Masked");
    ASSERT_TRUE(depth && mark && masked);
    CQelPtr<CGfxRenderTarget> target = Target(32, EGfxFormat::R8G8B8A8_UNORM);
    CQelPtr<CGfxRenderTarget> depthTarget = Target(32, EGfxFormat::D24_UNORM_S8_UINT);
    ASSERT_TRUE(target && depthTarget);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const SRgba red{{255, 0, 0, 255}}, green{{0, 255, 0, 255}}, blue{{0, 0, 255, 255}}, white{{255, 255, 255, 255}};
    std::vector<uint8_t> depthPicture;
    std::vector<uint8_t> stencilPicture;
    m_Gl->OnRenderThread([&](CGfxRenderContext& context) {
        CGfxRenderTarget* raw = target.Get();
        context.SetRenderTargets(&raw, 1, depthTarget.Get());
        context.SetViewportToTarget(raw);
        context.ClearRenderTarget(raw, black);
        context.ClearDepthStencil(depthTarget.Get(), 1.0f, 0, GFX_CLEAR_DEPTH | GFX_CLEAR_STENCIL);
        // Nearer passes "less", farther does not: red at 0.5 everywhere, green behind it on the left, blue in
        // front of it on the right.
        DrawStrip(context, depth, Rectangle(-1.0f, 1.0f, 1.0f, -1.0f, 0.5f, red));
        DrawStrip(context, depth, Rectangle(-1.0f, 1.0f, 0.0f, -1.0f, 0.7f, green));
        DrawStrip(context, depth, Rectangle(0.0f, 1.0f, 1.0f, -1.0f, 0.3f, blue));
        depthPicture = ReadPixelsRGBA(target->GetPixelBuffer());

        context.ClearRenderTarget(raw, black);
        context.ClearDepthStencil(depthTarget.Get(), 1.0f, 0, GFX_CLEAR_STENCIL);
        // The top half is marked with 1; the white rectangle over everything shows only where the mark is.
        DrawStrip(context, mark, Rectangle(-1.0f, 1.0f, 1.0f, 0.0f, 0.5f, blue));
        DrawStrip(context, masked, Rectangle(-1.0f, 1.0f, 1.0f, -1.0f, 0.5f, white));
        stencilPicture = ReadPixelsRGBA(target->GetPixelBuffer());
    });
    EXPECT_EQ(At(depthPicture, 32, 8, 8), red);
    EXPECT_EQ(At(depthPicture, 32, 8, 24), red);
    EXPECT_EQ(At(depthPicture, 32, 24, 8), blue);
    EXPECT_EQ(At(depthPicture, 32, 24, 24), blue);
    EXPECT_EQ(At(stencilPicture, 32, 8, 8), white);
    EXPECT_EQ(At(stencilPicture, 32, 24, 12), white);
    EXPECT_EQ(At(stencilPicture, 32, 8, 24), (SRgba{{0, 0, 0, 255}}));
    EXPECT_EQ(At(stencilPicture, 32, 24, 28), (SRgba{{0, 0, 0, 255}}));
    EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty()) << m_Log.Dump();
}

TEST_F(Gl4Rendering, TheScissorRectangleCountsFromTheTopLeftAndAClearIgnoresIt)
{
    SKIP_WITHOUT_GL4(*m_Gl);
    CGfxEffect* scissored = Effect("Scissored");
    ASSERT_NE(scissored, nullptr);
    CQelPtr<CGfxRenderTarget> target = Target(32, EGfxFormat::R8G8B8A8_UNORM);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    std::vector<uint8_t> shown;
    m_Gl->OnRenderThread([&](CGfxRenderContext& context) {
        CGfxRenderTarget* raw = target.Get();
        context.SetRenderTargets(&raw, 1, nullptr);
        context.SetViewportToTarget(raw);
        context.ApplyShaderState(scissored, GFX_APPLY_ALL);
        const SGfxScissorRect rectangle{4, 2, 8, 6};
        context.GetBackEnd()->SetScissorRects(&rectangle, 1);
        // The clear covers the whole target although the scissor test is on.
        context.ClearRenderTarget(raw, grey);
        DrawStrip(context, scissored, Rectangle(-1.0f, 1.0f, 1.0f, -1.0f, 0.5f, SRgba{{0, 255, 0, 255}}));
        shown = ReadPixelsRGBA(target->GetPixelBuffer());
    });
    for (int32_t y = 0; y < 32; ++y)
    {
        for (int32_t x = 0; x < 32; ++x)
        {
            const bool inside = x >= 4 && x < 12 && y >= 2 && y < 8;
            const SRgba expected = inside ? SRgba{{0, 255, 0, 255}} : SRgba{{128, 128, 128, 255}};
            ASSERT_EQ(At(shown, 32, x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(Gl4Rendering, AnSrgbTargetStoresTheEncodedColour)
{
    SKIP_WITHOUT_GL4(*m_Gl);
    CGfxEffect* flat = Effect("Flat");
    ASSERT_NE(flat, nullptr);
    CQelPtr<CGfxRenderTarget> target = Target(8, EGfxFormat::R8G8B8A8_UNORM_sRGB);
    ASSERT_TRUE(target);
    const uint8_t kLinear[] = {0, 10, 64, 128, 200, 255};
    for (const uint8_t value : kLinear)
    {
        std::vector<uint8_t> shown;
        m_Gl->OnRenderThread([&](CGfxRenderContext& context) {
            CGfxRenderTarget* raw = target.Get();
            context.SetRenderTargets(&raw, 1, nullptr);
            context.SetViewportToTarget(raw);
            DrawStrip(context, flat, Rectangle(-1.0f, 1.0f, 1.0f, -1.0f, 0.5f, SRgba{{value, value, value, 255}}));
            shown = ReadPixelsRGBA(target->GetPixelBuffer());
        });
        // The sRGB encoding of the linear value.
        const double linear = value / 255.0;
        const double encoded = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
        const SRgba got = At(shown, 8, 4, 4);
        EXPECT_NEAR(got.m_Values[0], encoded * 255.0, 1.0) << int(value);
        EXPECT_EQ(got.m_Values[3], 255);
    }
}

TEST_F(Gl4Rendering, AFourSampleTargetResolvesToOneSample)
{
    SKIP_WITHOUT_GL4(*m_Gl);
    CGfxEffect* flat = Effect("Flat");
    ASSERT_NE(flat, nullptr);
    CQelPtr<CGfxRenderTarget> multisampled = Target(32, EGfxFormat::R8G8B8A8_UNORM, 4);
    CQelPtr<CGfxRenderTarget> resolved = Target(32, EGfxFormat::R8G8B8A8_UNORM, 1);
    ASSERT_TRUE(multisampled && resolved);
    ASSERT_EQ(multisampled->GetPixelBuffer()->GetProperties().m_SampleCount, 4u);
    CQelPtr<CGfxTexture> source = m_Gl->GetDevice().CreateTexture(multisampled->GetPixelBuffer(), SGfxTextureView());
    CQelPtr<CGfxTexture> destination = m_Gl->GetDevice().CreateTexture(resolved->GetPixelBuffer(), SGfxTextureView());
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::vector<uint8_t> shown;
    m_Gl->OnRenderThread([&](CGfxRenderContext& context) {
        CGfxRenderTarget* raw = multisampled.Get();
        context.SetRenderTargets(&raw, 1, nullptr);
        context.SetViewportToTarget(raw);
        context.ClearRenderTarget(raw, black);
        // A triangle whose long edge cuts the target's diagonal: pixels on it are partly covered.
        const std::vector<SFlatVertex> triangle = {{-1, 1, 0.5f, {255, 255, 255, 255}},
                                                   {1, 1, 0.5f, {255, 255, 255, 255}},
                                                   {-1, -1, 0.5f, {255, 255, 255, 255}}};
        DrawStrip(context, flat, triangle);
        context.ResolveRenderTarget(destination.Get(), source.Get());
        shown = ReadPixelsRGBA(resolved->GetPixelBuffer());
    });
    // Well inside: white; well outside: black; on the diagonal some pixels blend.
    EXPECT_EQ(At(shown, 32, 4, 4), (SRgba{{255, 255, 255, 255}}));
    EXPECT_EQ(At(shown, 32, 27, 27), (SRgba{{0, 0, 0, 255}}));
    int32_t partial = 0;
    for (int32_t x = 0; x < 32; ++x)
    {
        const uint8_t value = At(shown, 32, x, 31 - x).m_Values[0];
        partial += value > 0 && value < 255 ? 1 : 0;
    }
    EXPECT_GT(partial, 0) << "no edge pixel was partly covered";
    EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty()) << m_Log.Dump();
}
}  // namespace
