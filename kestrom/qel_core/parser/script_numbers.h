// Number conversions of token texts with the rules of the standard scanf conversions ("%i", "%d", "%u", "%x",
// "%f", "%lli", "%lld"), without the cost of parsing a format each time. Each gives false, leaving its output
// alone, when no number starts the text; out-of-range values come out as the standard conversions leave them.
// The same conversions of a token take a binary token's value directly, with the result its text would give.
// Also the "%.3f" text of binary floats.
#pragma once

#include "parser/keyword_table.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace NScriptNumbers
{
inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Plain decimal integers of up to 18 digits are read here; every other text (white space first, octal,
// hexadecimal, longer numbers) goes to the standard conversion, so the results are the same.
inline bool ScanPlainDecimal(const char* text, bool allowSign, bool octalPrefix, uint64_t& magnitude, bool& negative)
{
    const char* cursor = text;
    negative = false;
    if (*cursor == '-' || *cursor == '+')
    {
        if (!allowSign)
        {
            return false;
        }
        negative = *cursor == '-';
        ++cursor;
    }
    if (!IsDigit(*cursor))
    {
        return false;
    }
    // With base 0 a leading 0 starts an octal or hexadecimal number.
    if (octalPrefix && cursor[0] == '0' && (IsDigit(cursor[1]) || cursor[1] == 'x' || cursor[1] == 'X'))
    {
        return false;
    }
    uint64_t value = 0;
    int32_t digits = 0;
    for (; IsDigit(*cursor); ++cursor)
    {
        if (++digits > 18)
        {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(*cursor - '0');
    }
    magnitude = value;
    return true;
}

inline bool ScanLong(const char* text, int base, long long& value)
{
    uint64_t magnitude;
    bool negative;
    if ((base == 10 || base == 0) && ScanPlainDecimal(text, true, base == 0, magnitude, negative))
    {
        value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
        return true;
    }
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, base);
    if (end == text)
    {
        return false;
    }
    value = parsed;
    return true;
}

// "%i": decimal, "0x" hexadecimal or leading-0 octal.
inline bool ScanInt(const char* text, int32_t& value)
{
    long long parsed;
    if (!ScanLong(text, 0, parsed))
    {
        return false;
    }
    value = static_cast<int32_t>(static_cast<long>(parsed));
    return true;
}

// "%d".
inline bool ScanDecimal(const char* text, int32_t& value)
{
    long long parsed;
    if (!ScanLong(text, 10, parsed))
    {
        return false;
    }
    value = static_cast<int32_t>(parsed);
    return true;
}

// "%u" and "%x": a sign is accepted and the value taken modulo 2^32, as scanf does.
inline bool ScanUnsigned(const char* text, int base, uint32_t& value)
{
    uint64_t magnitude;
    bool negative;
    if (base == 10 && ScanPlainDecimal(text, false, false, magnitude, negative))
    {
        value = static_cast<uint32_t>(magnitude);
        return true;
    }
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text, &end, base);
    if (end == text)
    {
        return false;
    }
    value = static_cast<uint32_t>(parsed);
    return true;
}

// "%lli" (base 0) and "%lld" (base 10).
inline bool ScanInt64(const char* text, int base, int64_t& value)
{
    long long parsed;
    if (!ScanLong(text, base, parsed))
    {
        return false;
    }
    value = static_cast<int64_t>(parsed);
    return true;
}

// "%llu".
inline bool ScanUInt64(const char* text, uint64_t& value)
{
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text, &end, 10);
    if (end == text)
    {
        return false;
    }
    value = static_cast<uint64_t>(parsed);
    return true;
}

// The float nearest to mantissa / 10^fractionDigits, as "%f" reads that decimal. Plain decimals of up to 19
// significant digits are the quotient of two exact doubles, which IEEE division rounds correctly; rounding that
// double to float gives the float the standard conversion gives, except when the double lies exactly halfway
// between two floats (then the decimal may lie on either side). False, writing nothing, for that case and for
// quotients outside the exact range: the caller takes the standard conversion.
inline bool DecimalToFloat(uint64_t mantissa, int32_t fractionDigits, bool negative, float& value)
{
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (mantissa > (1ull << 53) || fractionDigits < 0 || fractionDigits > 22)
    {
        return false;
    }
    const double quotient = static_cast<double>(mantissa) / kPowersOfTen[fractionDigits];
    if (quotient == 0.0)
    {
        value = negative ? -0.0f : 0.0f;
        return true;
    }
    // Within the normal floats the rounding bit of a float is bit 28 of the double's mantissa.
    if (quotient < 1.1754943508222875e-38 || quotient >= 3.4028234663852886e38)
    {
        return false;
    }
    uint64_t bits;
    std::memcpy(&bits, &quotient, sizeof(bits));
    constexpr uint64_t kBelowFloat = (1ull << 29) - 1;
    if ((bits & kBelowFloat) == (1ull << 28))
    {
        return false;
    }
    const float magnitude = static_cast<float>(quotient);
    value = negative ? -magnitude : magnitude;
    return true;
}

// "%f". Plain decimals go to DecimalToFloat; exponents, hexadecimal, infinities, white space and everything
// else to strtof.
inline bool ScanFloat(const char* text, float& value)
{
    constexpr uint64_t kExactLimit = 1ull << 53;
    const char* cursor = text;
    const bool negative = *cursor == '-';
    if (*cursor == '-' || *cursor == '+')
    {
        ++cursor;
    }
    uint64_t mantissa = 0;
    int32_t fractionDigits = 0;
    bool exact = true;
    bool anyDigit = false;
    for (; IsDigit(*cursor); ++cursor)
    {
        anyDigit = true;
        mantissa = mantissa * 10 + static_cast<uint64_t>(*cursor - '0');
        if (mantissa > kExactLimit)
        {
            exact = false;
            break;
        }
    }
    if (exact && *cursor == '.')
    {
        ++cursor;
        // Trailing zeros of the fraction change nothing and are not counted.
        int32_t pendingZeros = 0;
        for (; IsDigit(*cursor); ++cursor)
        {
            anyDigit = true;
            if (*cursor == '0')
            {
                ++pendingZeros;
                continue;
            }
            for (; pendingZeros > 0 && exact; --pendingZeros)
            {
                mantissa *= 10;
                ++fractionDigits;
                exact = mantissa <= kExactLimit;
            }
            if (!exact)
            {
                break;
            }
            mantissa = mantissa * 10 + static_cast<uint64_t>(*cursor - '0');
            ++fractionDigits;
            if (mantissa > kExactLimit || fractionDigits > 22)
            {
                exact = false;
                break;
            }
        }
    }
    if (exact && anyDigit && *cursor != 'e' && *cursor != 'E' && *cursor != 'x' && *cursor != 'X' &&
        DecimalToFloat(mantissa, fractionDigits, negative, value))
    {
        return true;
    }
    char* end = nullptr;
    const float parsed = std::strtof(text, &end);
    if (end == text)
    {
        return false;
    }
    value = parsed;
    return true;
}

// The thousandths that "%.3f" prints of a float, without its general algorithm: the value is m * 2^e with m
// below 2^24, so its thousandths m * 1000 * 2^e are exact in 64 bits, and rounding them half to even is what the
// printed decimals do. False for infinities, NaN and values of 2^53 and up. negative is the sign bit: "-0.000"
// prints for negative zero and for tiny negative values.
inline bool FloatToThousandths(float value, uint64_t& thousandths, bool& negative)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    const uint32_t exponentBits = (bits >> 23) & 0xFF;
    uint64_t mantissa = bits & 0x7FFFFF;
    if (exponentBits == 0xFF)
    {
        return false;
    }
    int32_t exponent = -149;
    if (exponentBits != 0)
    {
        mantissa |= 0x800000;
        exponent = static_cast<int32_t>(exponentBits) - 150;
    }
    const uint64_t scaled = mantissa * 1000;
    thousandths = 0;
    if (exponent >= 0)
    {
        if (exponent > 29)
        {
            return false;
        }
        thousandths = scaled << exponent;
    }
    else if (exponent >= -40)
    {
        // Smaller values stay below half a thousandth: they print as zero.
        const int32_t shift = -exponent;
        thousandths = scaled >> shift;
        const uint64_t rest = scaled & ((uint64_t(1) << shift) - 1);
        const uint64_t half = uint64_t(1) << (shift - 1);
        if (rest > half || (rest == half && (thousandths & 1)))
        {
            ++thousandths;
        }
    }
    negative = (bits >> 31) != 0;
    return true;
}

// Room for any "%.3f" text of a float: a sign, 39 digits, the point and three decimals.
constexpr size_t kFloatTextRoom = 48;

// "%.3f" of a float into out (kFloatTextRoom characters, no terminator); the length written.
inline size_t FormatFloat(float value, char* out)
{
    uint64_t thousandths;
    bool negative;
    if (!FloatToThousandths(value, thousandths, negative))
    {
        const std::to_chars_result written =
            std::to_chars(out, out + kFloatTextRoom, static_cast<double>(value), std::chars_format::fixed, 3);
        return written.ec == std::errc() ? static_cast<size_t>(written.ptr - out) : 0;
    }
    char* at = out;
    if (negative)
    {
        *at++ = '-';
    }
    at = std::to_chars(at, out + kFloatTextRoom, thousandths / 1000).ptr;
    const uint32_t fraction = static_cast<uint32_t>(thousandths % 1000);
    at[0] = '.';
    at[1] = static_cast<char>('0' + fraction / 100);
    at[2] = static_cast<char>('0' + fraction / 10 % 10);
    at[3] = static_cast<char>('0' + fraction % 10);
    return static_cast<size_t>(at + 4 - out);
}

// ---------------------------------------------------------------------------------------------------------
// Conversions of a token: the conversion of its text, taken from a binary token's value where the result is
// sure to be the same. Every other case reads the text, so the results never differ.

// A binary integer (sign-extended) whose decimal text the integer conversions read back exactly: true for the
// 32-bit kinds and the signed 64-bit kind (an unsigned 64-bit text beyond the signed range saturates).
inline bool GetExactInteger(const SScriptToken& token, int64_t& value)
{
    switch (token.GetValueKind())
    {
    case EScriptTokenValue::Int32:
    case EScriptTokenValue::UInt32:
    case EScriptTokenValue::Int64: value = static_cast<int64_t>(token.GetPayload()); return true;
    default: return false;
    }
}

// The low 32 bits of such an integer, as "%i" and "%d" read its text.
inline bool GetExactInt32(const SScriptToken& token, int32_t& value)
{
    int64_t exact;
    if (!GetExactInteger(token, exact))
    {
        return false;
    }
    value = static_cast<int32_t>(exact);
    return true;
}

inline bool ScanInt(const SScriptToken& token, int32_t& value)
{
    return GetExactInt32(token, value) || ScanInt(token.GetText(), value);
}

inline bool ScanDecimal(const SScriptToken& token, int32_t& value)
{
    return GetExactInt32(token, value) || ScanDecimal(token.GetText(), value);
}

// Decimal "%u": a negative text is taken modulo 2^32, as the value's low bits are.
inline bool ScanUnsigned(const SScriptToken& token, uint32_t& value)
{
    int64_t exact;
    if (GetExactInteger(token, exact) || token.GetValueKind() == EScriptTokenValue::UInt64)
    {
        value = static_cast<uint32_t>(token.GetPayload());
        return true;
    }
    return ScanUnsigned(token.GetText(), 10, value);
}

// "%lld".
inline bool ScanInt64(const SScriptToken& token, int64_t& value)
{
    return GetExactInteger(token, value) || ScanInt64(token.GetText(), 10, value);
}

inline bool ScanFloat(const SScriptToken& token, float& value)
{
    const uint64_t payload = token.GetPayload();
    switch (token.GetValueKind())
    {
    case EScriptTokenValue::Float:
    {
        // What the three decimals of the text read back as.
        const uint32_t bits = static_cast<uint32_t>(payload);
        float number;
        std::memcpy(&number, &bits, sizeof(number));
        uint64_t thousandths;
        bool negative;
        if (FloatToThousandths(number, thousandths, negative) && DecimalToFloat(thousandths, 3, negative, value))
        {
            return true;
        }
        break;
    }
    case EScriptTokenValue::Int32:
    case EScriptTokenValue::Int64:
    {
        const int64_t signedValue = static_cast<int64_t>(payload);
        const uint64_t magnitude = signedValue < 0 ? 0 - payload : payload;
        if (DecimalToFloat(magnitude, 0, signedValue < 0, value))
        {
            return true;
        }
        break;
    }
    case EScriptTokenValue::UInt32:
    case EScriptTokenValue::UInt64:
        if (DecimalToFloat(payload, 0, false, value))
        {
            return true;
        }
        break;
    default: break;
    }
    return ScanFloat(token.GetText(), value);
}
}  // namespace NScriptNumbers
