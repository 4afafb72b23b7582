#include "math/qel_fixed_point_math.h"

#include "log/qel_log.h"

// Every multiplication by a power of ten followed by a division in the original arithmetic is written here as the
// single truncating operation it amounts to (x * 10 / 1000 is x / 100), which gives the same results and cannot
// overflow for large inputs.

namespace
{

// Largest raw input the square root hands to the iteration.
constexpr int64_t kNewtonInputLimit = 199363200;

int64_t SqrtNewtonRaw(int64_t input)
{
    if (input <= 0)
    {
        return 0;
    }
    int64_t estimate = input / 2;
    const int64_t tolerance = input / 100;
    for (;;)
    {
        const int64_t error = estimate * estimate / 1000 - input;
        const int64_t slope = estimate * 2;
        if (slope == 0)
        {
            return estimate;  // only the input 1 starts at 0; the square root never passes it
        }
        const int64_t step = error * 1000 / slope;
        estimate -= step;
        // The test uses the error before this step, so the result has had one more step than the last one tested.
        if ((error >= -tolerance && error <= tolerance) || step == 0)
        {
            return estimate;
        }
    }
}

int64_t SqrtRaw(int64_t value)
{
    if (value <= 0)
    {
        return 0;
    }
    if (value <= 100)
    {
        // Values up to 0.1 are computed at two more decimals and scaled back.
        return SqrtNewtonRaw(value * 100) / 10;
    }
    int64_t reduced = value;
    int32_t reductions = 0;
    while (reduced >= kNewtonInputLimit)
    {
        reduced /= 100;
        ++reductions;
    }
    int64_t root = SqrtNewtonRaw(reduced);
    for (int32_t step = 0; step < reductions; ++step)
    {
        root *= 10;
    }
    return root;
}

}  // namespace

int64_t FixedPointRoundToInt(CFixedPoint value)
{
    // (v + 500) / 1000 and (v - 500) / 1000, without the overflow at the ends of the range.
    const int64_t raw = value.GetRaw();
    const int64_t whole = raw / 1000;
    const int64_t thousandths = raw % 1000;
    if (raw >= 0)
    {
        return thousandths >= 500 ? whole + 1 : whole;
    }
    return thousandths <= -500 ? whole - 1 : whole;
}

CFixedPoint FixedPointSqrt(CFixedPoint value)
{
    return CFixedPoint::FromRaw(SqrtRaw(value.GetRaw()));
}

CFixedPoint FixedPointSqrtNewton(CFixedPoint value)
{
    const int64_t raw = value.GetRaw();
    if (raw >= kNewtonInputLimit)
    {
        // Larger inputs would overflow the iteration's products; the full square root handles them.
        QEL_LOG_ERROR("FixedPointSqrtNewton: input %lld.%03lld is out of range, using FixedPointSqrt",
                      static_cast<long long>(raw / 1000), static_cast<long long>(raw % 1000));
        return FixedPointSqrt(value);
    }
    return CFixedPoint::FromRaw(SqrtNewtonRaw(raw));
}
