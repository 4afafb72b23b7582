// The number of script math: a signed 64-bit count of 1/32768, so 48 integer bits and 15 fraction bits. Every
// machine computes it with the same integer operations.
#pragma once

#include <compare>
#include <cstdint>

class CFixedPoint15
{
public:
    static constexpr int64_t ONE = 32768;
    static constexpr int32_t FRACTION_BITS = 15;

    constexpr CFixedPoint15() = default;

    static constexpr CFixedPoint15 FromRaw(int64_t raw)
    {
        CFixedPoint15 value;
        value.m_Raw = raw;
        return value;
    }

    // A whole number; wraps like the raw arithmetic beyond 48 bits.
    static constexpr CFixedPoint15 FromInt(int64_t whole)
    {
        return FromRaw(static_cast<int64_t>(static_cast<uint64_t>(whole) * static_cast<uint64_t>(ONE)));
    }

    constexpr int64_t GetRaw() const { return m_Raw; }

    constexpr bool operator==(const CFixedPoint15& other) const = default;
    constexpr std::strong_ordering operator<=>(const CFixedPoint15& other) const = default;

private:
    int64_t m_Raw = 0;
};
