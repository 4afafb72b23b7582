// The deterministic number type of game logic: a signed 64-bit count of thousandths.
#pragma once

#include <compare>
#include <cstdint>

class CFixedPoint
{
public:
    static constexpr int64_t ONE = 1000;

    constexpr CFixedPoint() = default;

    static constexpr CFixedPoint FromRaw(int64_t thousandths)
    {
        CFixedPoint value;
        value.m_Value = thousandths;
        return value;
    }

    // A whole number; wraps like the raw arithmetic beyond about 9.2e15.
    static constexpr CFixedPoint FromInt(int64_t whole)
    {
        return FromRaw(static_cast<int64_t>(static_cast<uint64_t>(whole) * static_cast<uint64_t>(ONE)));
    }

    constexpr int64_t GetRaw() const { return m_Value; }

    constexpr bool operator==(const CFixedPoint& other) const = default;
    constexpr std::strong_ordering operator<=>(const CFixedPoint& other) const = default;

    // Sums wrap in two's complement, the same on every machine, instead of being undefined.
    constexpr CFixedPoint operator+(CFixedPoint other) const
    {
        return FromRaw(static_cast<int64_t>(static_cast<uint64_t>(m_Value) + static_cast<uint64_t>(other.m_Value)));
    }
    constexpr CFixedPoint operator-(CFixedPoint other) const
    {
        return FromRaw(static_cast<int64_t>(static_cast<uint64_t>(m_Value) - static_cast<uint64_t>(other.m_Value)));
    }
    constexpr CFixedPoint operator-() const
    {
        return FromRaw(static_cast<int64_t>(0 - static_cast<uint64_t>(m_Value)));
    }

private:
    int64_t m_Value = 0;
};
