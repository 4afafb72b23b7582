# The load screen's effect: one picture over the whole window, tinted by the vertex colour. The vertices carry a
# position, a texture coordinate and a colour of four bytes; the first engine constant buffer holds the transform
# and the first engine texture slot the picture.

VertexStruct VS_INPUT
{
	float3 vPosition : POSITION;
	float2 vTexCoord : TEXCOORD0;
	float4 vColor : COLOR;
}

VertexStruct VS_OUTPUT
{
	float4 vPosition : QEL_POSITION;
	float2 vTexCoord : TEXCOORD0;
	float4 vColor : COLOR;
}

ConstantBuffer( QelConstantBuffer0 )
{
	float4x4 Transform;
}

TextureSampler Picture
{
	Index = 0
	MinFilter = "linear"
	MagFilter = "linear"
	MipFilter = "point"
	SampleModeU = "clamp"
	SampleModeV = "clamp"
}

VertexShader =
{
	MainCode SimpleVertex
	{
		Input = "VS_INPUT"
		Output = "VS_OUTPUT"
		Code
		[[
			QEL_MAIN
			{
				VS_OUTPUT Out;
				Out.vPosition = mul( Transform, float4( Input.vPosition, 1.0 ) );
				Out.vTexCoord = Input.vTexCoord;
				Out.vColor = Input.vColor;
				return Out;
			}
		]]
	}
}

PixelShader =
{
	MainCode SimplePixel
	{
		Input = "VS_OUTPUT"
		Output = "QEL_COLOR"
		Code
		[[
			QEL_MAIN
			{
				return SampleTexture( Picture, Input.vTexCoord ) * Input.vColor;
			}
		]]
	}
}

BlendState Opaque
{
	BlendEnable = no
}

DepthStencilState NoDepth
{
	DepthEnable = no
	DepthWriteEnable = no
}

RasterizerState BothSides
{
	CullMode = "none"
}

Effect Simple
{
	VertexShader = "SimpleVertex"
	PixelShader = "SimplePixel"
	BlendState = "Opaque"
	DepthStencilState = "NoDepth"
	RasterizerState = "BothSides"
}
