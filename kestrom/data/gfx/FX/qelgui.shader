# The GUI's quads. Each vertex carries its position in window pixels (origin top left), a texture coordinate, a
# colour of four bytes and a mode (0 the colour alone, 1 the colour times the texture). The first engine constant
# buffer holds the window's size in pixels (x, y); the first engine texture slot the quads' texture.
#
# QelGuiDefault follows the mode of each vertex; QelGuiColored draws the colour alone and QelGuiTextured the colour
# times the texture, whatever the mode.

VertexStruct VS_INPUT
{
	float2 vPosition : POSITION;
	float2 vTexCoord : TEXCOORD0;
	float4 vColor : COLOR;
	float vMode : NORMAL;
}

VertexStruct VS_OUTPUT
{
	float4 vPosition : QEL_POSITION;
	float2 vTexCoord : TEXCOORD0;
	float4 vColor : COLOR0;
	float vMode : TEXCOORD1;
}

ConstantBuffer( QelConstantBuffer0 )
{
	float4 ScreenSize;
}

TextureSampler GuiTexture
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
	MainCode GuiVertex
	{
		Input = "VS_INPUT"
		Output = "VS_OUTPUT"
		Code
		[[
			QEL_MAIN
			{
				VS_OUTPUT Out;
				// A window of no size yet draws nothing rather than dividing by zero.
				float2 vScreen = max( ScreenSize.xy, float2( 1.0, 1.0 ) );
				// Window pixels, origin top left, to clip space.
				float2 vClip = Input.vPosition / vScreen * 2.0 - float2( 1.0, 1.0 );
				Out.vPosition = float4( vClip.x, -vClip.y, 0.0, 1.0 );
				Out.vTexCoord = Input.vTexCoord;
				Out.vColor = Input.vColor;
				Out.vMode = Input.vMode;
				return Out;
			}
		]]
	}
}

PixelShader =
{
	MainCode GuiPixel
	{
		Input = "VS_OUTPUT"
		Output = "QEL_COLOR"
		Code
		[[
			QEL_MAIN
			{
				float4 vColor = Input.vColor;
				if( Input.vMode > 0.5 )
					vColor *= SampleTexture( GuiTexture, Input.vTexCoord );
				return vColor;
			}
		]]
	}

	MainCode GuiColoredPixel
	{
		Input = "VS_OUTPUT"
		Output = "QEL_COLOR"
		Code
		[[
			QEL_MAIN
			{
				return Input.vColor;
			}
		]]
	}

	MainCode GuiTexturedPixel
	{
		Input = "VS_OUTPUT"
		Output = "QEL_COLOR"
		Code
		[[
			QEL_MAIN
			{
				return Input.vColor * SampleTexture( GuiTexture, Input.vTexCoord );
			}
		]]
	}
}

BlendState AlphaBlend
{
	BlendEnable = yes
	SourceBlend = "src_alpha"
	DestBlend = "inv_src_alpha"
	SourceAlpha = "one"
	DestAlpha = "inv_src_alpha"
}

DepthStencilState NoDepth
{
	DepthEnable = no
	DepthWriteEnable = no
}

RasterizerState Clipped
{
	CullMode = "none"
	Scissor = yes
}

Effect QelGuiDefault
{
	VertexShader = "GuiVertex"
	PixelShader = "GuiPixel"
	BlendState = "AlphaBlend"
	DepthStencilState = "NoDepth"
	RasterizerState = "Clipped"
}

Effect QelGuiColored
{
	VertexShader = "GuiVertex"
	PixelShader = "GuiColoredPixel"
	BlendState = "AlphaBlend"
	DepthStencilState = "NoDepth"
	RasterizerState = "Clipped"
}

Effect QelGuiTextured
{
	VertexShader = "GuiVertex"
	PixelShader = "GuiTexturedPixel"
	BlendState = "AlphaBlend"
	DepthStencilState = "NoDepth"
	RasterizerState = "Clipped"
}
