# Shared by the blocks fixture: its section contents come before the file's own.
Code
[[
	// common helpers
]]
PixelShader =
{
	Code
	[[
		float4 Tint;
	]]
}
BlendState Additive
{
	BlendEnable = yes
	DestBlend = "one"
}
