# A shader state of the OpenGL renderer's tests: two vertex streams (the second per instance), two textures and a
# buffer texture read by the stages, and a constant buffer no stage reads beside one the vertex stage reads.

VertexStruct VS_INPUT
{
	float3 vPosition : POSITION;
	float2 vUV : TEXCOORD;
	float4 vColor : COLOR1;
	float4 vOffset : TEXCOORD3;
}

VertexStruct VS_OUTPUT
{
	float4 vPosition : QEL_POSITION;
	float2 vUV : TEXCOORD0;
	float4 vColor : COLOR0;
}

ConstantBuffer( 0 )
{
	float4 Unused;
}

ConstantBuffer( 1 )
{
	float4 Scale;
}

TextureSampler First
{
	Index = 0
}

TextureSampler Second
{
	Index = 1
}

Buffer Values
{
	Type = "float4"
	Index = 0
}

VertexShader =
{
	MainCode StateVertex
	{
		Input = "VS_INPUT"
		Output = "VS_OUTPUT"
		Code
		[[
			QEL_MAIN
			{
				VS_OUTPUT Out;
				Out.vPosition = float4( Input.vPosition * Scale.xyz + Input.vOffset.xyz, 1.0 );
				Out.vUV = Input.vUV;
				Out.vColor = Input.vColor * LoadBuffer( Values, 0 );
				return Out;
			}
		]]
	}
}

PixelShader =
{
	MainCode StatePixel
	{
		Input = "VS_OUTPUT"
		Output = "QEL_COLOR"
		Code
		[[
			QEL_MAIN
			{
				return SampleTexture( First, Input.vUV ) * SampleTexture( Second, Input.vUV ) * Input.vColor;
			}
		]]
	}
}

Effect State
{
	VertexShader = "StateVertex"
	PixelShader = "StatePixel"
}
