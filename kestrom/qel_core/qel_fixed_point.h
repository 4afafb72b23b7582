// The deterministic number type of game logic: a signed 64-bit count of thousandths.
#pragma once

#include <cstdint>

class CFixedPoint
{
public:
    constexpr CFixedPoint() = default;

    static constexpr CFixedPoint FromRaw(int64_t thousandths)
    {
        CFixedPoint value;
        value.m_Value = thousandths;
        return value;
    }

    constexpr int64_t GetRaw() const { return m_Value; }

    constexpr bool operator==(const CFixedPoint& other) const = default;

private:
    int64_t m_Value = 0;
};
