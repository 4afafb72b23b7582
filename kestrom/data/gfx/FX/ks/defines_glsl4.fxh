// The engine's shader dialect in GLSL 4.10. Shader files are written once for every back end in this dialect;
// here its types, functions and resource kinds become GLSL. Every generated GLSL source starts with this file,
// then defines_common.fxh.

// Vector and matrix types
#define float2 vec2
#define float3 vec3
#define float4 vec4
#define float2x2 mat2
#define float3x3 mat3
#define float4x4 mat4
#define int2 ivec2
#define int3 ivec3
#define int4 ivec4
#define uint2 uvec2
#define uint3 uvec3
#define uint4 uvec4
#define bool2 bvec2
#define bool3 bvec3
#define bool4 bvec4

// Functions under their dialect names
#define mul( a, b ) ( ( a ) * ( b ) )
#define saturate( x ) clamp( ( x ), 0.0, 1.0 )
#define lerp( a, b, t ) mix( ( a ), ( b ), ( t ) )
#define frac( x ) fract( x )
#define rsqrt( x ) inversesqrt( x )
#define atan2( y, x ) atan( ( y ), ( x ) )
#define ddx( x ) dFdx( x )
#define ddy( x ) dFdy( x )

// Textures: a sampler of each kind, plain, multisampled ("MS") and comparing ("Cmp")
#define QelTextureSampler2D sampler2D
#define QelTextureSampler2DMS sampler2DMS
#define QelTextureSampler2DCmp sampler2DShadow
#define QelTextureSampler2DArray sampler2DArray
#define QelTextureSampler2DArrayMS sampler2DMSArray
#define QelTextureSampler2DArrayCmp sampler2DArrayShadow
#define QelTextureSamplerCube samplerCube
#define QelTextureSamplerCubeCmp samplerCubeShadow

#define SampleTexture( Texture, Coordinate ) texture( Texture, Coordinate )
#define SampleTextureLod( Texture, Coordinate, Lod ) textureLod( Texture, Coordinate, Lod )
#define SampleTextureBias( Texture, Coordinate, Bias ) texture( Texture, Coordinate, Bias )
#define SampleTextureGrad( Texture, Coordinate, DX, DY ) textureGrad( Texture, Coordinate, DX, DY )
#define SampleTextureCmp( Texture, Coordinate, Reference ) texture( Texture, vec3( Coordinate, Reference ) )
// Whole texels: x, y from the top left corner of the picture, and the mip level or the sample.
#define LoadTexture( Texture, Texel, Level ) texelFetch( Texture, ivec2( Texel ), Level )
#define LoadTextureMS( Texture, Texel, Sample ) texelFetch( Texture, ivec2( Texel ), Sample )
#define GetTextureSize( Texture, Level ) textureSize( Texture, Level )

// Buffer textures: a structure around the sampler, so that a buffer keeps its element type in its name
struct QelBufferInt { isamplerBuffer _Sampler; };
struct QelBufferInt2 { isamplerBuffer _Sampler; };
struct QelBufferInt3 { isamplerBuffer _Sampler; };
struct QelBufferInt4 { isamplerBuffer _Sampler; };
struct QelBufferUint { usamplerBuffer _Sampler; };
struct QelBufferUint2 { usamplerBuffer _Sampler; };
struct QelBufferUint3 { usamplerBuffer _Sampler; };
struct QelBufferUint4 { usamplerBuffer _Sampler; };
struct QelBufferFloat { samplerBuffer _Sampler; };
struct QelBufferFloat2 { samplerBuffer _Sampler; };
struct QelBufferFloat3 { samplerBuffer _Sampler; };
struct QelBufferFloat4 { samplerBuffer _Sampler; };
// Four components whatever the element type; the shader takes the ones its buffer holds.
#define LoadBuffer( Buffer, Index ) texelFetch( Buffer._Sampler, int( Index ) )

// Without clip control the depth a shader writes runs from -1 to 1 rather than from 0 to 1; depth tests keep
// their order either way.
#ifdef QEL_USE_CLIPCONTROL_WORKAROUND
#define QEL_DEPTH_RANGE_MINUS_ONE_TO_ONE
#endif
