// The monotonic high-resolution counter behind the engine's clocks.
#pragma once

#include <cstdint>

// Nanoseconds of a monotonic counter; only differences between two readings mean anything.
int64_t PlatformMonotonicNanoseconds();
