#include "gfx_screen_utils.h"

#include "gfx_master_context.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numbers>

namespace
{
// x, y, vertex index, 0
const int16_t kFullscreenTriangle[3][4] = {{3, -1, 0, 0}, {-1, -1, 1, 0}, {-1, 3, 2, 0}};

const CVector4f kPoissonDisk8[] = {
    {0.128781f, -0.181453f, 0.052339f, 0.572982f},
    {-0.528725f, 0.412817f, -0.442524f, -0.507603f},
    {0.653116f, 0.402665f, 0.251695f, -0.776469f},
    {-0.822083f, -0.059667f, 0.824764f, -0.184953f},
};

const CVector4f kPoissonDisk12[] = {
    {-0.373051f, -0.034439f, 0.165182f, 0.389156f},  {0.189919f, -0.466257f, 0.744656f, -0.229545f},
    {-0.557939f, -0.664148f, -0.204585f, 0.877225f}, {-0.087749f, -0.924195f, 0.554264f, 0.757004f},
    {-0.93063f, -0.146895f, -0.837287f, 0.475372f},  {0.919289f, 0.363286f, 0.653426f, -0.744078f},
};

const CVector4f kPoissonDisk16[] = {
    {0.083994f, -0.078361f, 0.062825f, 0.360519f},  {-0.185914f, -0.45507f, -0.554946f, 0.038529f},
    {0.549536f, -0.186896f, -0.395306f, 0.48497f},  {0.583347f, 0.538129f, 0.438881f, -0.736774f},
    {-0.812231f, -0.321008f, 0.206082f, 0.853235f}, {0.057894f, -0.887966f, -0.222552f, 0.865841f},
    {-0.566736f, -0.71145f, -0.847705f, 0.471026f}, {0.96837f, 0.157633f, 0.808707f, -0.570581f},
};

CQelPtr<CGfxVertexBuffer> CreateFilledVertexBuffer(const void* data, int32_t size, int32_t stride)
{
    CGfxMasterContext* device = GetGfxMasterContext();
    if (!device)
        return CQelPtr<CGfxVertexBuffer>();
    SGfxVertexBufferProperties properties;
    properties.m_Size = size;
    properties.m_Stride = stride;
    return device->CreateVertexBuffer(properties, data, size);
}
}  // namespace

bool SGfxRenderTargetTexture::Create(int32_t width, int32_t height, EGfxFormat format)
{
    m_Texture.Reset();
    m_RenderTarget.Reset();
    CGfxMasterContext* device = GetGfxMasterContext();
    if (!device)
        return false;
    m_RenderTarget = device->CreateRenderTarget(width, height, format, 1, true);
    if (!m_RenderTarget)
        return false;
    m_Texture = device->GetOrCreateNamedTexture(m_RenderTarget->GetPixelBuffer(), SGfxTextureView(), std::string());
    if (!m_Texture)
    {
        m_RenderTarget.Reset();
        return false;
    }
    return true;
}

bool CreateFullscreenTriangleBuffer(CQelPtr<CGfxVertexBuffer>& buffer)
{
    buffer = CreateFilledVertexBuffer(kFullscreenTriangle, static_cast<int32_t>(sizeof(kFullscreenTriangle)),
                                      static_cast<int32_t>(sizeof(kFullscreenTriangle[0])));
    return static_cast<bool>(buffer);
}

bool CreateScreenRectBuffer(CQelPtr<CGfxVertexBuffer>& buffer, float x, float y, float width, float height)
{
    // x, y, corner, 0 in strip order; y grows downwards on the screen and upwards in clip space.
    const float vertices[4][4] = {
        {x, -(y + height), 0.0f, 0.0f},
        {x, -y, 1.0f, 0.0f},
        {x + width, -(y + height), 2.0f, 0.0f},
        {x + width, -y, 3.0f, 0.0f},
    };
    buffer = CreateFilledVertexBuffer(vertices, static_cast<int32_t>(sizeof(vertices)),
                                      static_cast<int32_t>(sizeof(vertices[0])));
    return static_cast<bool>(buffer);
}

int32_t GetPoissonDiskKernel(int32_t requestedSamples, CVector4f* kernel)
{
    const CVector4f* first = kPoissonDisk16;
    int32_t count = static_cast<int32_t>(std::size(kPoissonDisk16));
    if (requestedSamples <= 8)
    {
        first = kPoissonDisk8;
        count = static_cast<int32_t>(std::size(kPoissonDisk8));
    }
    else if (requestedSamples <= 12)
    {
        first = kPoissonDisk12;
        count = static_cast<int32_t>(std::size(kPoissonDisk12));
    }
    if (kernel)
        std::copy(first, first + count, kernel);
    return count;
}

void ComputeGaussianBlurKernel(float sigma, float scale, float (&weights)[GFX_BLUR_TAPS],
                               float (&offsets)[GFX_BLUR_TAPS])
{
    constexpr int32_t kTaps = 9;
    const float spread = std::max(2.0f * sigma * sigma, 0.01f);
    const float normaliser = std::sqrt(spread * std::numbers::pi_v<float>);
    float taps[kTaps];
    for (int32_t distance = 0; distance < kTaps; ++distance)
        taps[distance] = std::exp(-static_cast<float>(distance * distance) / spread) / normaliser;
    float total = taps[0];
    for (int32_t distance = 1; distance < kTaps; ++distance)
        total += 2.0f * taps[distance];
    for (float& tap : taps)
        tap = tap / total * scale;
    // Two neighbouring taps become one bilinear sample between them.
    weights[0] = taps[0];
    offsets[0] = 0.0f;
    for (int32_t pair = 1; pair < GFX_BLUR_TAPS; ++pair)
    {
        const float near = taps[2 * pair - 1];
        const float far = taps[2 * pair];
        weights[pair] = near + far;
        offsets[pair] =
            weights[pair] > 0.0f
                ? (static_cast<float>(2 * pair - 1) * near + static_cast<float>(2 * pair) * far) / weights[pair]
                : static_cast<float>(2 * pair - 1);
    }
}
