// Rounding and square root of fixed-point values in integer arithmetic only, so that every machine of a multiplayer
// session computes the same bits.
#pragma once

#include "math/qel_fixed_point.h"

#include <cstdint>

// Nearest whole number, halves away from zero.
int64_t FixedPointRoundToInt(CFixedPoint value);
// Zero for values of zero or below.
CFixedPoint FixedPointSqrt(CFixedPoint value);
// The Newton iteration behind FixedPointSqrt, meant for values below 199,363.2 (raw 199,363,200).
CFixedPoint FixedPointSqrtNewton(CFixedPoint value);
