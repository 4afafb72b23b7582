// Conversions between red, green, blue and hue, saturation, value; every component in 0..1.
#pragma once

// Zero saturation gives three times the value; the hue picks one of six sectors.
void HsvToRgb(float hue, float saturation, float value, float& red, float& green, float& blue);
// All zero for black.
void RgbToHsv(float red, float green, float blue, float& hue, float& saturation, float& value);
