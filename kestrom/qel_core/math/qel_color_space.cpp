#include "math/qel_color_space.h"

#include <cmath>

void HsvToRgb(float hue, float saturation, float value, float& red, float& green, float& blue)
{
    if (saturation == 0.0f)
    {
        red = green = blue = value;
        return;
    }
    float sector = std::floor(6.0f * hue);
    // Hues from script files may be anything, not a number included: keep the sector a valid index.
    if (!(sector >= 0.0f))
    {
        sector = 0.0f;
    }
    if (sector > 5.0f)
    {
        sector = 5.0f;
    }
    const float fraction = 6.0f * hue - sector;
    const float p = value * (1.0f - saturation);
    const float q = value * (1.0f - saturation * fraction);
    const float t = value * (1.0f - saturation * (1.0f - fraction));
    switch (static_cast<int>(sector))
    {
    case 0:
        red = value;
        green = t;
        blue = p;
        break;
    case 1:
        red = q;
        green = value;
        blue = p;
        break;
    case 2:
        red = p;
        green = value;
        blue = t;
        break;
    case 3:
        red = p;
        green = q;
        blue = value;
        break;
    case 4:
        red = t;
        green = p;
        blue = value;
        break;
    default:
        red = value;
        green = p;
        blue = q;
        break;
    }
}

void RgbToHsv(float red, float green, float blue, float& hue, float& saturation, float& value)
{
    const float maximum = std::fmax(red, std::fmax(green, blue));
    const float minimum = std::fmin(red, std::fmin(green, blue));
    const float range = maximum - minimum;
    value = maximum;
    saturation = maximum > 0.0f ? range / maximum : 0.0f;
    if (!(range > 0.0f))
    {
        hue = 0.0f;
        return;
    }
    float sixths;
    if (maximum == red)
    {
        sixths = (green - blue) / range;
        if (sixths < 0.0f)
        {
            sixths += 6.0f;
        }
    }
    else if (maximum == green)
    {
        sixths = (blue - red) / range + 2.0f;
    }
    else
    {
        sixths = (red - green) / range + 4.0f;
    }
    hue = sixths / 6.0f;
}
