# Effects of the OpenGL renderer's tests: flat-coloured triangles in clip space (x, y, z) with a colour of four
# bytes, under the states each test needs.

VertexStruct VS_INPUT
{
	float3 vPosition : POSITION;
	float4 vColor : COLOR;
}

VertexStruct VS_OUTPUT
{
	float4 vPosition : QEL_POSITION;
	float4 vColor : COLOR;
}

VertexShader =
{
	MainCode FlatVertex
	{
		Input = "VS_INPUT"
		Output = "VS_OUTPUT"
		Code
		[[
			QEL_MAIN
			{
				VS_OUTPUT Out;
				Out.vPosition = float4( Input.vPosition, 1.0 );
				Out.vColor = Input.vColor;
				return Out;
			}
		]]
	}
}

PixelShader =
{
	MainCode FlatPixel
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
}

BlendState Opaque
{
	BlendEnable = no
}

BlendState Alpha
{
	BlendEnable = yes
	SourceBlend = "src_alpha"
	DestBlend = "inv_src_alpha"
}

DepthStencilState NoDepth
{
	DepthEnable = no
	DepthWriteEnable = no
}

DepthStencilState DepthLess
{
	DepthEnable = yes
	DepthWriteEnable = yes
	DepthFunction = "less"
}

DepthStencilState StencilMark
{
	DepthEnable = no
	DepthWriteEnable = no
	StencilEnable = yes
	StencilRef = 1
	FrontStencilPassOp = "replace"
	FrontStencilFunc = "always"
	BackStencilPassOp = "replace"
	BackStencilFunc = "always"
}

DepthStencilState StencilEqual
{
	DepthEnable = no
	DepthWriteEnable = no
	StencilEnable = yes
	StencilRef = 1
	FrontStencilFunc = "equal"
	BackStencilFunc = "equal"
}

RasterizerState Solid
{
	CullMode = "none"
}

RasterizerState Scissored
{
	CullMode = "none"
	Scissor = yes
}

Effect Flat
{
	VertexShader = "FlatVertex"
	PixelShader = "FlatPixel"
	BlendState = "Opaque"
	DepthStencilState = "NoDepth"
	RasterizerState = "Solid"
}

Effect Blended
{
	VertexShader = "FlatVertex"
	PixelShader = "FlatPixel"
	BlendState = "Alpha"
	DepthStencilState = "NoDepth"
	RasterizerState = "Solid"
}

Effect Depth
{
	VertexShader = "FlatVertex"
	PixelShader = "FlatPixel"
	BlendState = "Opaque"
	DepthStencilState = "DepthLess"
	RasterizerState = "Solid"
}

Effect Mark
{
	VertexShader = "FlatVertex"
	PixelShader = "FlatPixel"
	BlendState = "Opaque"
	DepthStencilState = "StencilMark"
	RasterizerState = "Solid"
}

Effect Masked
{
	VertexShader = "FlatVertex"
	PixelShader = "FlatPixel"
	BlendState = "Opaque"
	DepthStencilState = "StencilEqual"
	RasterizerState = "Solid"
}

Effect Scissored
{
	VertexShader = "FlatVertex"
	PixelShader = "FlatPixel"
	BlendState = "Opaque"
	DepthStencilState = "NoDepth"
	RasterizerState = "Scissored"
}
