# Includes that include each other and the file itself: each is merged once.
includes = {
	"cycle_b.fxh"
	"cycle_c.fxh"
	"cycle_absent.fxh"
}

MainCode Own
{
	Code [[ own ]]
}

MainCode Shared
{
	Code [[ from the file ]]
}

BlendState Shared
{
	DestBlend = "src_color"
}

Effect Cycle
{
	VertexShader = "Shared"
	PixelShader = "Own"
}
