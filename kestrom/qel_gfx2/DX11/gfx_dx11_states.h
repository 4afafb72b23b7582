// The four fixed-function states of the Direct3D 11 back end (sampler, blend, depth-stencil, rasterizer) and the
// translation tables from the engine's state codes to Direct3D's.
#pragma once

#include "DX11/dx11_standin.h"
#include "gfx_resources.h"

#include <cstdint>

// Engine code to Direct3D value; a code outside each table gives the value named after it.
uint32_t ToD3DBlend(int32_t factor);           // ZERO
uint32_t ToD3DBlendOp(int32_t operation);      // ADD
uint32_t ToD3DComparison(int32_t comparison);  // NEVER
uint32_t ToD3DStencilOp(int32_t operation);    // KEEP
uint32_t ToD3DAddress(int32_t sampleMode);     // WRAP
uint32_t ToD3DFillMode(int32_t fillMode);      // SOLID
uint32_t ToD3DCullMode(int32_t cullMode);      // NONE
// Patch lists (code 9) take 32 + the control points; codes outside give UNDEFINED.
uint32_t ToD3DTopology(int32_t topology, int32_t controlPoints);
// The filter of a sampler with that anisotropy: anisotropic when it is above 1 and every filter is linear.
uint32_t ToD3DFilter(const SGfxSamplerProperties& properties, int32_t anisotropy);

class CGfxDX11Sampler : public CGfxSampler
{
public:
    using CGfxSampler::CGfxSampler;
    // Exchanges the native samplers.
    void Swap(CGfxSampler& other) override;
    NDx11Standin::CRef<NDx11Standin::CSamplerState> m_Native;
};

class CGfxDX11BlendState : public CGfxBlendState
{
public:
    using CGfxBlendState::CGfxBlendState;
    NDx11Standin::CRef<NDx11Standin::CBlendState> m_Native;
};

class CGfxDX11DepthStencilState : public CGfxDepthStencilState
{
public:
    using CGfxDepthStencilState::CGfxDepthStencilState;
    NDx11Standin::CRef<NDx11Standin::CDepthStencilState> m_Native;
};

class CGfxDX11RasterizerState : public CGfxRasterizerState
{
public:
    using CGfxRasterizerState::CGfxRasterizerState;
    NDx11Standin::CRef<NDx11Standin::CRasterizerState> m_Native;
};

// A negative maximum anisotropy takes the device's current setting.
bool CreateSamplerObject(CGfxDX11Sampler& sampler);
bool CreateBlendStateObject(CGfxDX11BlendState& state);
// The stencil reference is not part of the object: it is given when the state is bound.
bool CreateDepthStencilStateObject(CGfxDX11DepthStencilState& state);
bool CreateRasterizerStateObject(CGfxDX11RasterizerState& state);
