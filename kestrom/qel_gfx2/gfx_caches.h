// The process-wide caches through which equal requests for states, samplers, shader states and textures share one
// object.
#pragma once

#include "containers/qel_resource_cache.h"
#include "gfx_resources.h"
#include "gfx_texture.h"

using CGfxBlendStateCache = CQelResourceCache<CGfxBlendState, SGfxBlendStateProperties>;
using CGfxDepthStencilStateCache = CQelResourceCache<CGfxDepthStencilState, SGfxDepthStencilStateProperties>;
using CGfxRasterizerStateCache = CQelResourceCache<CGfxRasterizerState, SGfxRasterizerStateProperties>;
using CGfxSamplerCache = CQelResourceCache<CGfxSampler, SGfxSamplerProperties>;
using CGfxShaderStateCache = CQelResourceCache<CGfxShaderState, SGfxCreateShaderStateProperties>;
using CGfxTextureCache = CQelResourceCache<CGfxTexture, SGfxGetTextureProperties>;

CGfxBlendStateCache& GetBlendStateCache();
CGfxDepthStencilStateCache& GetDepthStencilStateCache();
CGfxRasterizerStateCache& GetRasterizerStateCache();
CGfxSamplerCache& GetSamplerCache();
CGfxShaderStateCache& GetShaderStateCache();
CGfxTextureCache& GetTextureCache();
