# Every kind of block once, keys written in any letter case.
Includes = { "blocks_common.fxh" }

VertexStruct VS_INPUT
{
	float3 vPosition : POSITION;
	@ifdef FLOWING_WATER
	float2 vFlow : TEXCOORD1;
	@else
	float2 vStill : TEXCOORD1;
	@endif
	float4 vColor : COLOR;
}

ConstantBuffer( 2 )
{
	float4x4 WorldMatrix;
	float4 vTints[4];
	float fTime
}

ConstantBuffer( QelConstantBuffer3 )
{
	float4 vWind;
}

TextureSampler HeightMap
{
	Index = 2
	MinFilter = "Point"
	MagFilter = "point"
	MipFilter = "Linear"
	SampleModeU = "Clamp"
	SampleModeV = "Mirror_Once"
	SampleModeW = "border"
	MipMapLodBias = -0.5
	MipMapMinLod = 1
	MipMapMaxLod = 6.5
	MaxAnisotropy = 4
	Border_Color = { 0.25 0.5 0.75 1 }
	CompareFunction = "less_equal"
	SamplerType = "compare"
	File = "gfx/terrain/height.dds"
	Type = "2darray"
	sRGB = yes
}

TextureSampler SceneDepth
{
	Ref = "QelShadowmap"
	Multisampled = yes
}

Buffer Instances
{
	type = "float4"
	index = 3
}

Code
[[
	float Saturate( float x ) { return clamp( x, 0.0, 1.0 ); }
]]
Code [[  int Three() { return 3; } ]]

VertexShader =
{
	RWBuffer Counters
	{
		index = 1
	}
	RWBuffer Written
	{
		ref = "QelRWTexture5"
	}
	Buffer Lights
	{
		ref = "QelBufferTexture2"
		type = "uint"
	}
	MainCode VertexMain
	{
		Input = "VS_INPUT"
		Output = "VS_OUTPUT"
		TextureSampler WaveMap
		{
			Ref = "QelTexture7"
			File = "gfx/water/waves.dds"
		}
		Code
		[[
			VS_OUTPUT Out;
		]]
		Code
		[[
			return Out;
		]]
	}
}

PixelShader =
{
	MainCode PixelMain
	{
		Input = "VS_OUTPUT"
		Output = "PS_COLOR"
		Code
		[[
		PS_COLOR main( VS_OUTPUT In )
		{
			return In.vColor;
		}
		]]
	}
}

ComputeShader =
{
	MainCode Spread
	{
		NumThreads = { 8 8 1 }
		Code [[ Spread(); ]]
	}
}

BlendState AlphaBlend
{
	BlendEnable = yes
	SOURCEBLEND = "src_alpha"
	DestBlend = "inv_src_alpha"
	BlendOp = "add"
	SourceAlpha = "one"
	DestAlpha = "inv_src_alpha"
	BlendOpAlpha = "max"
	WriteMask = "RED|BLUE"
	AlphaToCoverage = yes
}

DepthStencilState StencilMark
{
	DepthEnable = no
	DepthWriteEnable = no
	DepthFunction = "greater_equal"
	StencilEnable = yes
	StencilReadMask = 15
	StencilWriteMask = 'a'
	FrontStencilFailOp = "zero"
	FrontStencilDepthFailOp = "incr_sat"
	FrontStencilPassOp = "replace"
	FrontStencilFunc = "equal"
	BackStencilFailOp = "invert"
	BackStencilDepthFailOp = "decr"
	BackStencilPassOp = "incr"
	BackStencilFunc = "not_equal"
	StencilRef = 3
}

RasterizerState Wire
{
	FillMode = "wireframe"
	CullMode = "none"
	FrontCCW = yes
	DepthBias = -2
	DepthBiasClamp = 0.5
	SlopeScaleDepthBias = 1.25
	DepthClip = no
	Scissor = yes
	Multisample = no
}

Effect Water
{
	VertexShader = "VertexMain"
	PixelShader = "PixelMain"
	Defines = { "FLOWING_WATER" "DEPTH=2" }
	BlendState = "AlphaBlend"
	DepthStencilState = "StencilMark"
	RasterizerState = "Wire"
}

Effect Plain
{
	VertexShader = "VertexMain"
	PixelShader = "PixelMain"
}
