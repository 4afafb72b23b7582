# How an OpenGL swap chain shows its frame: one triangle over the whole window samples the frame at its texel
# centres with point filtering. The generated shaders turn clip space over, so the window's top (clip y -1 here)
# reads the frame's first row. Written in the dialect both back ends read, since every shipped effect builds for each.

VertexStruct VS_INPUT
{
	int4 vPosition : POSITION;
}

VertexStruct VS_OUTPUT
{
	float4 vPosition : QEL_POSITION;
	float2 vTexCoord : TEXCOORD0;
}

TextureSampler Frame
{
	Index = 0
	MinFilter = "point"
	MagFilter = "point"
	MipFilter = "point"
	SampleModeU = "clamp"
	SampleModeV = "clamp"
}

VertexShader =
{
	MainCode BlitVertex
	{
		Input = "VS_INPUT"
		Output = "VS_OUTPUT"
		Code
		[[
			QEL_MAIN
			{
				VS_OUTPUT Out;
				float2 vClip = float2( float( Input.vPosition.x ), float( Input.vPosition.y ) );
				Out.vPosition = float4( vClip, 0.0, 1.0 );
				Out.vTexCoord = ( vClip + float2( 1.0, 1.0 ) ) * 0.5;
				return Out;
			}
		]]
	}
}

PixelShader =
{
	MainCode BlitPixel
	{
		Input = "VS_OUTPUT"
		Output = "QEL_COLOR"
		Code
		[[
			QEL_MAIN
			{
				return SampleTextureLod( Frame, Input.vTexCoord, 0.0 );
			}
		]]
	}
}

BlendState Copy
{
	BlendEnable = no
}

DepthStencilState Always
{
	DepthEnable = no
	DepthWriteEnable = no
}

RasterizerState Whole
{
	CullMode = "none"
}

Effect blit
{
	VertexShader = "BlitVertex"
	PixelShader = "BlitPixel"
	BlendState = "Copy"
	DepthStencilState = "Always"
	RasterizerState = "Whole"
}
