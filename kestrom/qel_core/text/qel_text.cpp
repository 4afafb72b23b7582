#include "text/qel_text.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#define QEL_DEFINE_FORMAT_TO_BUFFER(size)                                                                              \
    int FormatToBuffer##size(char(&buffer)[size], const char* format, ...)                                             \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, format);                                                                                        \
        const int result = std::vsnprintf(buffer, size, format, args);                                                 \
        va_end(args);                                                                                                  \
        return result;                                                                                                 \
    }

QEL_DEFINE_FORMAT_TO_BUFFER(16)
QEL_DEFINE_FORMAT_TO_BUFFER(32)
QEL_DEFINE_FORMAT_TO_BUFFER(64)
QEL_DEFINE_FORMAT_TO_BUFFER(128)
QEL_DEFINE_FORMAT_TO_BUFFER(256)
QEL_DEFINE_FORMAT_TO_BUFFER(512)
QEL_DEFINE_FORMAT_TO_BUFFER(1024)
QEL_DEFINE_FORMAT_TO_BUFFER(2048)

char* Int64ToDecimal(int64_t value, char* buffer)
{
    // The magnitude is taken in unsigned arithmetic so that the most negative value has one too.
    const bool negative = value < 0;
    uint64_t magnitude = negative ? 0u - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);

    size_t digitCount = 1;
    for (uint64_t rest = magnitude / 10; rest != 0; rest /= 10)
        ++digitCount;

    char* digits = buffer;
    if (negative)
        *digits++ = '-';
    digits[digitCount] = '\0';
    for (size_t position = digitCount; position > 0; --position)
    {
        digits[position - 1] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    return buffer;
}

void ToLowerBuffer(char* buffer, size_t maxLength)
{
    if (!buffer)
        return;
    for (size_t index = 0; index < maxLength && buffer[index] != '\0'; ++index)
    {
        if (buffer[index] >= 'A' && buffer[index] <= 'Z')
            buffer[index] = static_cast<char>(buffer[index] - 'A' + 'a');
    }
}

void ColorToHexText(std::string& out, uint32_t color, bool withAlpha)
{
    const unsigned red = (color >> 16) & 0xFF;
    const unsigned green = (color >> 8) & 0xFF;
    const unsigned blue = color & 0xFF;
    const unsigned alpha = (color >> 24) & 0xFF;
    char text[32];
    if (withAlpha)
        FormatToBuffer32(text, "%02x%02x%02x%02x", red, green, blue, alpha);
    else
        FormatToBuffer32(text, "%02x%02x%02x", red, green, blue);
    out = text;
}

// Channel times 255, truncated toward zero, low 8 bits kept (so 1.5 wraps to 0x7e and -0.5 to 0x81).
static uint32_t FloatChannelToByte(float channel)
{
    const float scaled = channel * 255.0f;
    // Beyond 2^31 a float is a multiple of 256, so its low byte is 0; NaN and infinities count as 0 too
    // instead of an undefined conversion.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 2147483648.0f)
        return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(scaled)) & 0xFF;
}

void ColorFloatsToHexText(std::string& out, const float* rgba, bool withAlpha)
{
    const uint32_t color = FloatChannelToByte(rgba[3]) << 24 | FloatChannelToByte(rgba[0]) << 16 |
                           FloatChannelToByte(rgba[1]) << 8 | FloatChannelToByte(rgba[2]);
    ColorToHexText(out, color, withAlpha);
}

void HexTextToColor(std::string_view text, uint32_t& color)
{
    // Stored colours were read with the standard conversion, so its leniency (blanks, a sign) is kept.
    uint32_t values[4] = {0, 0, 0, 0};
    const size_t length = text.size() < 8 ? text.size() : 8;
    for (size_t index = 0; index < length; index += 2)
    {
        char pair[3] = {text[index], index + 1 < length ? text[index + 1] : '\0', '\0'};
        values[index / 2] = static_cast<uint32_t>(std::strtol(pair, nullptr, 16)) & 0xFF;
    }
    color = values[3] << 24 | values[0] << 16 | values[1] << 8 | values[2];
}

float HexTextToColorFloats(std::string_view text, float* rgba)
{
    uint32_t color = 0;
    HexTextToColor(text, color);
    rgba[0] = static_cast<float>(((color >> 16) & 0xFF) / 255.0);
    rgba[1] = static_cast<float>(((color >> 8) & 0xFF) / 255.0);
    rgba[2] = static_cast<float>((color & 0xFF) / 255.0);
    rgba[3] = static_cast<float>(((color >> 24) & 0xFF) / 255.0);
    return rgba[3];
}

const std::string& GetEmptyString()
{
    static const std::string emptyString;
    return emptyString;
}

const std::string& GetEmptyStringForCopies()
{
    static const std::string emptyString;
    return emptyString;
}

namespace
{
// Creates both strings during static initialisation, so they are destroyed only at exit.
struct SEmptyStringsCreator
{
    SEmptyStringsCreator()
    {
        GetEmptyString();
        GetEmptyStringForCopies();
    }
};
const SEmptyStringsCreator s_EmptyStringsCreator;
}

namespace
{
bool EqualIgnoringCase(const char* left, const char* right, size_t length)
{
    for (size_t index = 0; index < length; ++index)
    {
        char a = left[index];
        char b = right[index];
        a = (a >= 'A' && a <= 'Z') ? static_cast<char>(a - 'A' + 'a') : a;
        b = (b >= 'A' && b <= 'Z') ? static_cast<char>(b - 'A' + 'a') : b;
        if (a != b)
            return false;
    }
    return true;
}
}  // namespace

bool ContainsIgnoringCase(std::string_view text, std::string_view part)
{
    if (part.size() > text.size())
        return false;
    for (size_t start = 0; start + part.size() <= text.size(); ++start)
    {
        if (EqualIgnoringCase(text.data() + start, part.data(), part.size()))
            return true;
    }
    return false;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view end)
{
    return end.size() <= text.size() &&
           EqualIgnoringCase(text.data() + text.size() - end.size(), end.data(), end.size());
}
