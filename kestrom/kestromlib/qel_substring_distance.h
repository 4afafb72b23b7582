// How far a typed pattern is from the closest piece of a name, for finders that forgive typing mistakes.
#pragma once

#include <cstdint>
#include <string_view>

// The fewest single-byte insertions, deletions and substitutions that turn the pattern into some contiguous piece of
// the text (0 when the text holds the pattern as it is; bytes compare case-sensitively). With a limit of 0 or more
// the work stops once the answer is known to reach it, and the result is then only known not to be below the limit;
// a negative limit means none. An empty pattern gives 1, and a limit of 0 gives 0.
int32_t BoundedEditDistance(std::string_view text, std::string_view pattern, int32_t limit);
