// Helpers written once in the engine's shader dialect, after the back end's own macros, for every shader.

#define QEL_PI 3.14159265

// Colours: the gamma curve of sRGB pictures, approximated by its power of 2.2.
float3 ToLinear( float3 vColor )
{
	return pow( max( vColor, float3( 0.0, 0.0, 0.0 ) ), float3( 2.2, 2.2, 2.2 ) );
}

float3 ToGamma( float3 vColor )
{
	return pow( max( vColor, float3( 0.0, 0.0, 0.0 ) ), float3( 1.0 / 2.2, 1.0 / 2.2, 1.0 / 2.2 ) );
}

float GetLuminance( float3 vColor )
{
	return dot( vColor, float3( 0.2126, 0.7152, 0.0722 ) );
}

// A position in window pixels (origin top left) to clip space.
float4 PixelToClip( float2 vPixel, float2 vScreenSize )
{
	return float4( vPixel.x / vScreenSize.x * 2.0 - 1.0, 1.0 - vPixel.y / vScreenSize.y * 2.0, 0.0, 1.0 );
}
