// Number conversions of token texts with the rules of the standard scanf conversions ("%i", "%d", "%u", "%x",
// "%f", "%lli", "%lld"), without the cost of parsing a format each time. Each gives false, leaving its output
// alone, when no number starts the text; out-of-range values come out as the standard conversions leave them.
#pragma once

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

// "%f". Plain decimals of up to 19 significant digits are the quotient of two exact doubles, which IEEE division
// rounds correctly; rounding that double to float gives the float the standard conversion gives, except when the
// double lies exactly halfway between two floats (then the decimal may lie on either side), which goes to strtof
// together with exponents, hexadecimal, infinities, white space and everything else.
inline bool ScanFloat(const char* text, float& value)
{
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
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
    if (exact && anyDigit && *cursor != 'e' && *cursor != 'E' && *cursor != 'x' && *cursor != 'X')
    {
        const double quotient = static_cast<double>(mantissa) / kPowersOfTen[fractionDigits];
        if (quotient == 0.0)
        {
            value = negative ? -0.0f : 0.0f;
            return true;
        }
        // Within the normal floats the rounding bit of a float is bit 28 of the double's mantissa.
        if (quotient >= 1.1754943508222875e-38 && quotient < 3.4028234663852886e38)
        {
            uint64_t bits;
            std::memcpy(&bits, &quotient, sizeof(bits));
            constexpr uint64_t kBelowFloat = (1ull << 29) - 1;
            if ((bits & kBelowFloat) != (1ull << 28))
            {
                const float magnitude = static_cast<float>(quotient);
                value = negative ? -magnitude : magnitude;
                return true;
            }
        }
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
}  // namespace NScriptNumbers
