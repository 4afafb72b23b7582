// The HLSL side of the engine's shader dialect. Every generated Direct3D 11 source starts with this file: it gives
// the semantics the shader files name, the texture-and-sampler pairs and typed buffers the generated declarations
// use, and the sampling calls the shader code writes.

#define QEL_HLSL
#define QEL_POSITION SV_Position
#define QEL_COLOR SV_Target
#define QEL_VertexID SV_VertexID

// A texture travels with the sampler its declaration names; multisampled textures are read without one.
struct QelTextureSampler
{
	Texture1D _Texture;
	SamplerState _Sampler;
};
struct QelTextureSampler2D
{
	Texture2D _Texture;
	SamplerState _Sampler;
};
struct QelTextureSampler2DCmp
{
	Texture2D _Texture;
	SamplerComparisonState _Sampler;
};
struct QelTextureSampler2DArray
{
	Texture2DArray _Texture;
	SamplerState _Sampler;
};
struct QelTextureSampler2DArrayCmp
{
	Texture2DArray _Texture;
	SamplerComparisonState _Sampler;
};
struct QelTextureSampler3D
{
	Texture3D _Texture;
	SamplerState _Sampler;
};
struct QelTextureSamplerCube
{
	TextureCube _Texture;
	SamplerState _Sampler;
};
struct QelTextureSamplerCubeCmp
{
	TextureCube _Texture;
	SamplerComparisonState _Sampler;
};
struct QelTextureSampler2DMS
{
	Texture2DMS<float4> _Texture;
};
// The generated declaration of a multisampled array names the type in the dialect's order.
#define Texture2DArrayMS Texture2DMSArray
struct QelTextureSampler2DArrayMS
{
	Texture2DMSArray<float4> _Texture;
};

// Buffer textures by element type and width.
typedef Buffer<int> QelBufferInt;
typedef Buffer<int2> QelBufferInt2;
typedef Buffer<int3> QelBufferInt3;
typedef Buffer<int4> QelBufferInt4;
typedef Buffer<uint> QelBufferUint;
typedef Buffer<uint2> QelBufferUint2;
typedef Buffer<uint3> QelBufferUint3;
typedef Buffer<uint4> QelBufferUint4;
typedef Buffer<float> QelBufferFloat;
typedef Buffer<float2> QelBufferFloat2;
typedef Buffer<float3> QelBufferFloat3;
typedef Buffer<float4> QelBufferFloat4;

#define SampleTexture( Sampler, Coordinate ) ( Sampler )._Texture.Sample( ( Sampler )._Sampler, Coordinate )
#define SampleTextureLod( Sampler, Coordinate, Lod ) ( Sampler )._Texture.SampleLevel( ( Sampler )._Sampler, Coordinate, Lod )
#define SampleTextureGrad( Sampler, Coordinate, DX, DY ) ( Sampler )._Texture.SampleGrad( ( Sampler )._Sampler, Coordinate, DX, DY )
#define SampleTextureCmp( Sampler, Coordinate, Reference ) ( Sampler )._Texture.SampleCmpLevelZero( ( Sampler )._Sampler, Coordinate, Reference )
#define LoadTexture( Sampler, Coordinate ) ( Sampler )._Texture.Load( Coordinate )
#define LoadTextureMS( Sampler, Coordinate, SampleIndex ) ( Sampler )._Texture.Load( Coordinate, SampleIndex )
#define LoadBuffer( Buffer, Index ) ( Buffer ).Load( Index )
