includes = {
	"cycle_c.fxh"
	"cycle.shader"
}
MainCode Shared
{
	Code [[ from b ]]
}
BlendState Shared
{
	DestBlend = "dest_color"
}
Code [[ b ]]
