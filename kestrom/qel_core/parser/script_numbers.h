// Number conversions of token texts with the rules of the standard scanf conversions ("%i", "%d", "%u", "%x",
// "%f", "%lli", "%lld"), without the cost of parsing a format each time. Each gives false, leaving its output
// alone, when no number starts the text; out-of-range values come out as the standard conversions leave them.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace NScriptNumbers
{
inline bool ScanLong(const char* text, int base, long long& value)
{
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

// "%f".
inline bool ScanFloat(const char* text, float& value)
{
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
