// The renderer kinds: the value of the renderer setting and of the options that override it.
#pragma once

#include <cstdint>

enum EGfxRenderType : int32_t
{
    GFX_RENDER_TYPE_DX11 = 0,
    GFX_RENDER_TYPE_OPENGL = 1,
    GFX_RENDER_TYPE_TEST = 2,
    GFX_RENDER_TYPE_RANDOM = 3,
    GFX_RENDER_TYPE_NULL = 4,
};
