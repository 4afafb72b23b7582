# How an OpenGL swap chain shows its frame: one triangle over the whole window copies the frame texel for texel.
# The window counts its rows from the bottom and the frame from the top, so the rows are turned over.

VertexStruct VS_INPUT
{
	int4 vPosition : POSITION;
}

VertexStruct VS_OUTPUT
{
	float4 vPosition : QEL_POSITION;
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
				Out.vPosition = float4( float( Input.vPosition.x ), float( Input.vPosition.y ), 0.0, 1.0 );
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
				int2 vSize = GetTextureSize( Frame, 0 );
				int2 vTexel = int2( Input.vPosition.xy );
				return LoadTexture( Frame, int2( vTexel.x, vSize.y - 1 - vTexel.y ), 0 );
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
