// Building blocks of passes that draw into textures of their own and filter them: a render target with a texture
// view of it, the vertex buffers of a full-screen triangle and of a screen rectangle, fixed Poisson-disk kernels and
// the weights of a separable Gaussian blur in the linear-sampling form.
#pragma once

#include "containers/qel_refcount.h"
#include "gfx_types.h"
#include "math/qel_vector.h"

#include <cstdint>

class CGfxRenderTarget;
class CGfxTexture;
class CGfxVertexBuffer;

// A target one pass draws into and a view through which a later pass samples it.
struct SGfxRenderTargetTexture
{
    // Replaces both: a one-sample 2D target shaders may read (a depth-stencil target for the depth formats), and a
    // view of all of it, shared through the texture cache under a "_unnamed_/" name. False (both empty) without a
    // device or when the device cannot make them.
    bool Create(int32_t width, int32_t height, EGfxFormat format);

    CQelPtr<CGfxRenderTarget> m_RenderTarget;
    CQelPtr<CGfxTexture> m_Texture;
};

// Three vertices of four 16-bit integers {x, y, vertex index, 0} whose triangle covers clip space from -1 to 1.
bool CreateFullscreenTriangleBuffer(CQelPtr<CGfxVertexBuffer>& buffer);
// Four vertices of four floats {x, y, corner index, 0} of the rectangle in strip order, y negated.
bool CreateScreenRectBuffer(CQelPtr<CGfxVertexBuffer>& buffer, float x, float y, float width, float height);

// Copies the 8-, 12- or 16-point kernel (the smallest with at least the requested samples, 16 past that), two
// points per vector, into kernel, which must hold 8 vectors; returns the vectors copied.
int32_t GetPoissonDiskKernel(int32_t requestedSamples, CVector4f* kernel);

constexpr int32_t GFX_BLUR_TAPS = 5;
// The centre weight and four bilinear sample weights with their offsets in texels; sampled at the centre and at plus
// and minus each offset, the weights add up to the scale.
void ComputeGaussianBlurKernel(float sigma, float scale, float (&weights)[GFX_BLUR_TAPS],
                               float (&offsets)[GFX_BLUR_TAPS]);
