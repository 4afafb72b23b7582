# Statements the format refuses, and the statements after them, which are still read.
RWBuffer TopLevel
{
	index = 1
}
Texture = { file = "gfx/ignored.dds" }
Sampler Ignored { MinFilter = "point" }
TextureSampler Addressed
{
	AddressU = "clamp"
	SampleModeU = "clamp"
	MinFilter = "bilinear"
	sRGB = maybe
	index = many
}
ConstantBuffer( 1 )
{
	float4 vFirst;
	float4 }
MainCode AfterBuffer
{
	Code [[ still read ]]
}
VertexStruct Cut
{
	float3 vPosition : POSITION;
	float2 vUV }
BlendState AfterStruct
{
	AlphaTest = yes
	WriteMask = "green"
}
Unknown = 5
Effect Last
{
	VertexShader = "AfterBuffer"
	Sampler = "nothing"
}
Code
[[
	this code block is never closed
