// MurmurHash3 (x86, 32-bit) fed in pieces: any split of the same bytes gives the one-piece hash.
#pragma once

#include <cstddef>
#include <cstdint>

struct SMurmurHash3State
{
    // Starts at the seed (0 for MurmurHash32).
    uint32_t m_H1 = 0;
    // The low 2 bits count the pending bytes (0..3); the pending bytes sit in the upper bytes.
    uint32_t m_Carry = 0;
};

// Feeds bytes; the caller keeps the total length.
void MurmurHash3Process(SMurmurHash3State& state, const void* data, size_t length);
// The hash of everything fed, given the total number of bytes; the state is left as it was.
uint32_t MurmurHash3Result(const SMurmurHash3State& state, size_t totalLength);
